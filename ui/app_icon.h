#pragma once
// The application icon: a laser beam leaving a diode across a dark panel, drawn at
// 16, 32 and 48 pixels.

// Registers the icon as the resource IDR_MAINFRAME (once; later calls do nothing).
void RegisterAppIcon();
