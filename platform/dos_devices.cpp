#include "platform/dos_devices.h"

#include "platform/com_names.h"

#include <cstring>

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

DWORD QueryDosDeviceA(const char* deviceName, char* targetPath, DWORD maxChars)
{
    // Only the whole list is asked for here; a single name has no mapping to report.
    if (deviceName != nullptr || targetPath == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::string list;
    for (const auto& name : platform::ListComNames(platform::SystemComNameSource())) {
        list += name;
        list += '\0';
    }
    list += '\0';
    if (list.size() > maxChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(targetPath, list.data(), list.size());
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(list.size());
}
