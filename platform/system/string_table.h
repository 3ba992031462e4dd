#pragma once
// The program's string table: texts registered under resource ids.

#include "platform/system/win_types.h"

void RegisterStringResource(UINT id, const CString& text);

// The text under `id`; FALSE (and an empty text) when there is none.
BOOL LoadStringResource(UINT id, CString& text);
