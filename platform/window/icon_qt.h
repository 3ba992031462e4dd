#pragma once
// Layer code: the Qt icon behind a handle.

#include "platform/window/icon.h"

#include <QIcon>

QIcon QIconOf(HICON icon);
