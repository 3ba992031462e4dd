#pragma once
// Builds the widget of one template control and gives it the processing of its window
// class: buttons and check boxes report clicks to the dialog as WM_COMMAND, combo boxes
// and edit controls answer their messages.

#include "platform/window/dialog_template.h"
#include "platform/window/dialog_units.h"
#include "platform/window/window_record.h"

HWND CreateControl(const ControlRecord& record, QWidget* dialog, HWND dialogHwnd, const DialogUnits& units);
