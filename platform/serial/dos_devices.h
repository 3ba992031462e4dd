#pragma once
// The system's list of device names, as the COM names of one scan, and the last error
// of a failed call on this thread.

#include "platform/serial/com_names.h"
#include "platform/system/win_types.h"

#include <map>

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

DWORD GetLastError();
void SetLastError(DWORD error);

// Fills `targetPath` with the names of `devices` (one scan's, so that a refresh scans
// once), each ending in a NUL, the list ended by an empty name; returns the count of
// characters stored. When they do not fit in `maxChars`, returns 0 with the last error
// ERROR_INSUFFICIENT_BUFFER.
DWORD QueryDosDeviceA(const std::map<int, platform::ComDevice>& devices, char* targetPath, DWORD maxChars);
