#pragma once
// Port discovery: the COM ports the system lists now, and the port list refilled with
// them, with the selection following a newly appeared port while none is open.

#include "platform/serial/com_names.h"
#include "platform/window/combo_box.h"

#include <functional>
#include <string>
#include <vector>

// The system's device-name list (QueryDosDeviceA with no device name).
using DeviceNameQuery = std::function<DWORD(char* buffer, DWORD size)>;

// Port numbers of the names COM<digits> (any case), at most 256 in the system's order,
// then sorted. A list that cannot be read, or grows past any sane size, gives none.
std::vector<int> EnumerateComPorts(const DeviceNameQuery& query);

// What an operator needs to tell ports apart and to open one: the device, the adapter
// behind it (maker, product, serial number), and, when this user may not read and write
// it, how to be allowed; in UTF-8, as the system gives paths and descriptor strings.
std::string PortToolTip(const platform::ComDevice& device);

// Refills `cbPort` with "<Select Port>" (item data 0) and "COM<n>" per port (item data
// n), and selects, in this order of precedence: the lowest port not listed before
// (only with `bSelectNewPort`), the preferred port (0 or less: the one selected now),
// the lowest port, or "<Select Port>". Each port's tooltip shows its device, the adapter
// behind it and whether this user may open it.
void RefreshPortList(CComboBox& cbPort, int nPreferredPort, bool bSelectNewPort);
