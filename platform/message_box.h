#pragma once
// Message boxes: the application name as caption, a warning icon on OK boxes and a
// question icon on Yes/No boxes. They run a nested event loop while they wait.
// Tests put a responder in place of the box; it gets the texts and type, may pump
// events, and returns the answer.

#include "platform/win_messages.h"

#include <functional>
#include <string>

// Returns IDOK, IDYES or IDNO. `details`, when given, is a second, smaller paragraph
// under the text (the box's informative text), in UTF-8: it carries what the system
// says (device paths, program names).
int AfxMessageBox(const CString& text, UINT type = MB_OK, const std::string& details = {});

using MessageBoxResponder = std::function<int(const CString& text, UINT type, const std::string& details)>;
// An empty responder brings the real box back.
void SetMessageBoxResponder(MessageBoxResponder responder);
