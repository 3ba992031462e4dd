#pragma once
// Port discovery: the COM ports the system lists now, and the port list refilled with
// them, with the selection following a newly appeared port while none is open, and
// waiting for a chosen port that went rather than moving to another.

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
// n). Each port's tooltip shows its device, the adapter behind it, whether it is the
// system console and whether this user may open it.
//
// The list never moves to another instrument by itself. When the preferred port (0 or
// less: the one selected now) was listed and is gone, it becomes `nAwaitedPort`:
// "<Select Port>" is selected until it is listed again, which selects it, or the
// operator selects a port; ports that appear meanwhile are listed, not selected. While
// no port is awaited (0) the selection is, in this order of precedence: the lowest port
// not listed before (only with `bSelectNewPort`), the preferred port, the lowest port,
// or "<Select Port>". A system console is listed but never selected by the list as the
// new or the lowest port: only as the preferred or the awaited one, which the operator
// chose.
void RefreshPortList(CComboBox& cbPort, int nPreferredPort, bool bSelectNewPort, int& nAwaitedPort);
