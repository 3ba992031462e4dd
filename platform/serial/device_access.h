#pragma once
// Who may use a device and who uses it now, found without opening it: for telling the
// operator why a port cannot be had.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The group whose members may read and write `device`, when joining it would be enough:
// its mode bits allow both, it is not root's, and this process is not in it already.
// Empty otherwise.
std::string GroupToJoin(const std::filesystem::path& device);

struct DeviceHolder {
    int pid = 0;
    std::string name;  // the program's, as the kernel keeps it (at most 15 characters)
};

struct DeviceHolders {
    std::vector<DeviceHolder> found;  // by pid
    bool complete = true;             // false when the search gave up before the end
};

// The other processes that have `device` open, as far as /proc lets this user see. Their
// descriptors are compared by the path each names, never by looking at the files they
// name (a hung filesystem would hold the search), and the search gives up after `budget`.
DeviceHolders FindDeviceHolders(const std::filesystem::path& device,
                                std::chrono::milliseconds budget = std::chrono::milliseconds(500));

}  // namespace platform
