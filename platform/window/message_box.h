#pragma once
// Message boxes: the application name as caption, a warning icon on OK boxes and a
// question icon on Yes/No boxes. They run a nested event loop while they wait.
// Tests put a responder in place of the box; it gets the texts and type, may pump
// events, and returns the answer. The beep, which refuses a key, can be listened to
// the same way.

#include "platform/window/win_messages.h"

#include <functional>
#include <string>

// Returns IDOK, IDYES or IDNO. `details`, when given, is a second, smaller paragraph
// under the text (the box's informative text), in UTF-8: it carries what the system
// says (device paths, program names).
int AfxMessageBox(const CString& text, UINT type = MB_OK, const std::string& details = {});

using MessageBoxResponder = std::function<int(const CString& text, UINT type, const std::string& details)>;
// An empty responder brings the real box back.
void SetMessageBoxResponder(MessageBoxResponder responder);

// The system's alert sound; the type is that of the box it would go with.
BOOL MessageBeep(UINT type = MB_OK);

using MessageBeepListener = std::function<void(UINT type)>;
// A listener hears the beeps in place of the speaker; an empty one brings the sound back.
void SetMessageBeepListener(MessageBeepListener listener);
