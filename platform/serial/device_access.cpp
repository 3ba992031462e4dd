/*
 * Answers two questions about a device node without opening it: which group would let this user
 * in, and which processes hold it now. The first compares the node's mode and group with the
 * process's own groups; the second walks the descriptor links under /proc. Neither throws for a
 * missing device: the result is then empty.
 */
#include "platform/serial/device_access.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <grp.h>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Whether this process is in `gid`, as its primary or a supplementary group.
bool InGroup(gid_t gid)
{
    // Asked apart, since getgroups need not list the effective group.
    if (::getegid() == gid)
        return true;
    // A size of 0 only asks for the count; a failure in either call leaves an empty list.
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
    // A group id without an entry in the group database has no name to offer, so the result is
    // empty.
    return owner != nullptr ? owner->gr_name : std::string();
}

DeviceHolders FindDeviceHolders(const fs::path& device, std::chrono::milliseconds budget)
{
    DeviceHolders holders;
    std::error_code error;
    // The device as the kernel names it in an opener's descriptor links.
    const fs::path wanted = fs::canonical(device, error);
    if (error)
        return holders;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const std::string self = std::to_string(::getpid());
    for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
        if (std::chrono::steady_clock::now() > deadline) {
            holders.complete = false;
            break;
        }
        const std::string pid = process->path().filename().string();
        if (!IsNumber(pid) || pid == self)
            continue;
        // Kept apart from `error`, so an unreadable process is skipped and the outer walk goes on.
        std::error_code unseen;  // another user's process, or one that has just ended
        for (fs::directory_iterator fd(process->path() / "fd", unseen), last; !unseen && fd != last;
             fd.increment(unseen)) {
            std::error_code unread;
            // A link that cannot be read gives an empty path, which never equals the canonical
            // one.
            if (fs::read_symlink(fd->path(), unread) != wanted)
                continue;
            std::string name;
            std::getline(std::ifstream(process->path() / "comm"), name);
            holders.found.push_back({std::stoi(pid), name});
            // One match is enough: a process with several descriptors on the device is listed
            // once.
            break;
        }
    }
    std::sort(holders.found.begin(), holders.found.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return holders;
}

}  // namespace platform
