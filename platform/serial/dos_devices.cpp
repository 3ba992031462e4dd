/*
 * Builds the whole name list in a string first and copies it out only if it fits, leaving the
 * outcome in a per-thread error code.
 */
#include "platform/serial/dos_devices.h"

#include <cstring>
#include <string>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;

}  // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

DWORD QueryDosDeviceA(const std::map<int, platform::ComDevice>& devices, char* targetPath, DWORD maxChars)
{
    if (targetPath == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::string list;
    for (const auto& [port, device] : devices) {
        list += "COM" + std::to_string(port);
        list += '\0';
    }
    // Ports 3 and 12 give 5 + 6 + 1 = 12 characters; no devices give a lone NUL and a return of 1.
    list += '\0';
    if (list.size() > maxChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(targetPath, list.data(), list.size());
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(list.size());
}
