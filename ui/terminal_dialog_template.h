#pragma once
// The terminal window's template: caption, size, font, and its controls in tab order.

#include "platform/window/dialog_template.h"

const DialogTemplate& TerminalDialogTemplate();
