#include "platform/serial/device_access.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Whether this process is in `gid`, as its primary or a supplementary group.
bool InGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
    groups.resize(static_cast<std::size_t>(std::max(got, 0)));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool IsNumber(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string GroupToJoin(const fs::path& device)
{
    struct stat info {};
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    if (::stat(device.c_str(), &info) != 0 || (info.st_mode & kGroupReadWrite) != kGroupReadWrite || info.st_gid == 0 ||
        InGroup(info.st_gid))
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner != nullptr ? owner->gr_name : std::string();
}

std::vector<DeviceHolder> DeviceHolders(const fs::path& device)
{
    std::vector<DeviceHolder> holders;
    struct stat wanted {};
    if (::stat(device.c_str(), &wanted) != 0)
        return holders;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (!IsNumber(pid) || pid == self)
            continue;
        std::error_code unseen;  // another user's process, or one that has just ended
        for (fs::directory_iterator fd(process->path() / "fd", unseen), last; !unseen && fd != last;
             fd.increment(unseen)) {
            struct stat open {};
            if (::stat(fd->path().c_str(), &open) != 0 || open.st_dev != wanted.st_dev || open.st_ino != wanted.st_ino)
                continue;
            std::string name;
            std::getline(std::ifstream(process->path() / "comm"), name);
            holders.push_back({std::stoi(pid), name});
            break;
        }
    }
    std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return holders;
}

}  // namespace platform
