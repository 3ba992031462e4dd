#include "link/port_failure.h"

#include "platform/serial/device_access.h"

#include <filesystem>
#include <system_error>

namespace {

std::string Holders(const CString& device)
{
    std::string list;
    for (const auto& holder : platform::DeviceHolders(device))
        list += (list.empty() ? "" : "; ") + holder.name + ", pid " + std::to_string(holder.pid);
    return list.empty() ? list : " (" + list + ")";
}

}  // namespace

std::string PermissionHint(const std::string& group)
{
    if (group.empty() || group == "root")
        return "Ask for read and write access to it.";
    return "To be allowed, join the group \"" + group + "\" (sudo usermod -aG " + group + " $USER) and log in again.";
}

std::string ExplainPortFailure(const PortFailure& failure)
{
    const std::string port = "COM" + std::to_string(failure.port);
    if (failure.device.empty())
        return port + " names no device now: the adapter may have been pulled out.";

    std::string text = (failure.port > 0 ? port + " is " : std::string()) + failure.device;
    switch (platform::KindOf(failure.error)) {
    case platform::SerialFailure::None: return text + ".";
    case platform::SerialFailure::InUse: return text + ": another program holds it" + Holders(failure.device) + ".";
    case platform::SerialFailure::NoPermission:
        return text + ": you may not open it. " + PermissionHint(platform::GroupToJoin(failure.device));
    case platform::SerialFailure::Gone:
        // A tty whose node is still there failed rather than went.
        if (std::error_code error; !std::filesystem::exists(failure.device, error))
            return text + ": the device is gone; the adapter may have been pulled out.";
        break;
    case platform::SerialFailure::NotSerial: return text + ": it is not a serial port.";
    case platform::SerialFailure::Other: break;
    }
    return text + ": " + failure.error.operation + " failed (" + platform::SerialErrorText(failure.error) + ").";
}
