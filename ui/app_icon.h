#pragma once
// The application icon: a laser beam leaving a diode across a dark panel. The windows
// use it at 16, 32 and 48 pixels; the desktop gets it as theme PNGs of any size and as
// an SVG drawing of the same design.

#include "platform/window/icon.h"

#include <string>

// Registers the windows' sizes as the resource IDR_MAINFRAME (once; later calls do
// nothing).
void RegisterAppIcon();

// The icon drawn at size x size pixels.
IconImage DrawAppIcon(int size);

// The icon as a scalable SVG document, drawn from the same shapes and colours.
std::string AppIconSvg();
