#pragma once
// Message boxes: the application name as caption, a warning icon on OK boxes and a
// question icon on Yes/No boxes. They run a nested event loop while they wait.
// Tests put a responder in place of the box; it gets the text and type, may pump
// events, and returns the answer.

#include "platform/win_messages.h"

#include <functional>

// Returns IDOK, IDYES or IDNO.
int AfxMessageBox(const CString& text, UINT type = MB_OK);

using MessageBoxResponder = std::function<int(const CString& text, UINT type)>;
// An empty responder brings the real box back.
void SetMessageBoxResponder(MessageBoxResponder responder);
