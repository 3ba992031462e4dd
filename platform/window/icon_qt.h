#pragma once
// Layer code: the Qt icon behind a handle. icon_qt.cpp keeps the icons of icon.h as Qt
// images.

#include "platform/window/icon.h"

#include <QIcon>

QIcon QIconOf(HICON icon);
