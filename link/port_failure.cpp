#include "link/port_failure.h"

#include "link/outside_text.h"
#include "platform/serial/device_access.h"

#include <filesystem>
#include <system_error>

namespace {

// A box lists this many holders at most, so that it always fits on the screen.
constexpr std::size_t kHoldersListed = 5;

// " (python3, pid 1234; minicom, pid 99 … and 3 more)", or nothing when none was seen.
std::string Holders(const CString& device)
{
    const platform::DeviceHolders holders = platform::FindDeviceHolders(device);
    std::string list;
    for (std::size_t i = 0; i < holders.found.size() && i < kHoldersListed; ++i)
        list += (list.empty() ? "" : "; ") + ShownText(holders.found[i].name) + ", pid " +
                std::to_string(holders.found[i].pid);
    if (list.empty())
        return list;
    // A search that gave up (a busy machine, thousands of processes) may have missed some.
    if (!holders.complete)
        list += " \u2026 and perhaps more";
    else if (holders.found.size() > kHoldersListed)
        list += " \u2026 and " + std::to_string(holders.found.size() - kHoldersListed) + " more";
    return " (" + list + ")";
}

}  // namespace

std::string PermissionHint(const std::string& group)
{
    if (group.empty() || group == "root")
        return "Ask for read and write access to it.";
    const std::string command = ShellWord(group);
    return "To be allowed, join the group \"" + ShownText(group) + "\"" +
           (command.empty() ? std::string() : " (sudo usermod -aG " + command + " $USER)") + " and log in again.";
}

std::string ExplainPortFailure(const PortFailure& failure)
{
    const std::string port = "COM" + std::to_string(failure.port);
    if (failure.device.empty())
        return port + " names no device now: the adapter may have been pulled out.";

    std::string text = (failure.port > 0 ? port + " is " : std::string()) + ShownText(failure.device);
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
