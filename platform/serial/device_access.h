#pragma once
// Who may use a device and who uses it now, found without opening it: for telling the
// operator why a port cannot be had.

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

// The other processes that have `device` open, as far as /proc lets this user see, by pid.
std::vector<DeviceHolder> DeviceHolders(const std::filesystem::path& device);

}  // namespace platform
