#pragma once
// Builds one template control: the kind's Control with its widget, the window record
// that holds it, and what every kind takes from the template alike (text, place, tab
// stop, enabled and visible).

#include "platform/window/dialog_template.h"
#include "platform/window/dialog_units.h"
#include "platform/window/window_record.h"

HWND CreateControl(const ControlRecord& record, QWidget* dialog, const DialogUnits& units);
