#pragma once
// The system's list of device names, with the COM names that exist now, and the last
// error of a failed call on this thread.

#include "platform/win_types.h"

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

DWORD GetLastError();
void SetLastError(DWORD error);

// With no device name: fills `targetPath` with the device names, each ending in a NUL,
// the list ended by an empty name; returns the count of characters stored. When they
// do not fit in `maxChars`, returns 0 with the last error ERROR_INSUFFICIENT_BUFFER.
DWORD QueryDosDeviceA(const char* deviceName, char* targetPath, DWORD maxChars);
