#pragma once
// Port discovery: the COM ports the system lists now, and the port list refilled with
// them, with the selection following a newly appeared port while none is open.

#include "platform/combo_box.h"

#include <functional>
#include <vector>

// The system's device-name list (QueryDosDeviceA with no device name).
using DeviceNameQuery = std::function<DWORD(char* buffer, DWORD size)>;

// Port numbers of the names COM<digits> (any case), at most 256 in the system's order,
// then sorted. A list that cannot be read, or grows past any sane size, gives none.
std::vector<int> EnumerateComPorts(const DeviceNameQuery& query);
std::vector<int> EnumerateComPorts();

// Refills `cbPort` with "<Select Port>" (item data 0) and "COM<n>" per port (item data
// n), and selects, in this order of precedence: the lowest port not listed before
// (only with `bSelectNewPort`), the preferred port (0 or less: the one selected now),
// the lowest port, or "<Select Port>". Each port's entry shows its device as a tooltip.
void RefreshPortList(CComboBox& cbPort, int nPreferredPort, bool bSelectNewPort);
