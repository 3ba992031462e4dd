#pragma once
// Why a port could not be opened or was lost, in the operator's words: which device the
// COM number names and what stood in the way, as the channel's last failure says.

#include "link/serial_port.h"

#include <string>

// "COM4 is /dev/ttyUSB0: another program holds it (python3, pid 1234)." In UTF-8, as the
// system gives device paths and program names.
std::string ExplainPortFailure(const PortFailure& failure);

// How to be allowed to open a device this user may not open: the group to join when
// joining one would be enough (empty: none is), else whom to ask.
std::string PermissionHint(const std::string& group);
