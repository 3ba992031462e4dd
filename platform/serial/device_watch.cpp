#include "platform/serial/device_watch.h"

#include "platform/serial/com_names.h"

#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kArrivals = IN_CREATE | IN_MOVED_TO;
// An entry's owner, group or mode (or times) changed. For a character device it counts
// as an arrival: the kernel makes a node for root alone, and udev gives it its group
// and mode a moment (up to seconds) later, so to this user a port arrives when it may
// be opened. Other entries' changes (a disk's node touched by udev) are no news.
constexpr uint32_t kChanges = IN_ATTRIB;
constexpr uint32_t kRemovals = IN_DELETE | IN_MOVED_FROM;
// The watched folder itself went: deleted, renamed away or unmounted. The kernel drops
// the watch then and says so with IN_IGNORED.
constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// One mask for every watch: the kernel keeps one watch per folder, and a folder watched
// for its own entries may also be the ancestor another folder is awaited in.
constexpr uint32_t kMask = kArrivals | kChanges | kRemovals | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::filesystem::path Absolute(const std::filesystem::path& folder)
{
    std::error_code ignored;
    auto path = std::filesystem::absolute(folder, ignored).lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();  // "ports/" is "ports"
    return path;
}

}  // namespace

DeviceWatch::DeviceWatch(std::function<void(bool arrived)> changed, const std::vector<std::filesystem::path>& folders,
                         QObject* parent)
    : QObject(parent),
      m_changed(std::move(changed))
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    for (const auto& folder : folders)
        m_followed.push_back({Absolute(folder), -1, {}});
    for (auto& followed : m_followed)
        Arm(followed);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceWatch::ReadEvents);
}

DeviceWatch::~DeviceWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<std::filesystem::path> DeviceWatch::SystemFolders()
{
    // Without detection only the ports folder names ports, so only it is watched.
    const auto source = platform::SystemComNameSource();
    std::vector<std::filesystem::path> folders;
    if (source.detectDevices)
        folders = {source.devRoot, source.devRoot / "pts"};
    if (!source.portsFolder.empty())
        folders.push_back(source.portsFolder);
    return folders;
}

bool DeviceWatch::Arm(Followed& followed)
{
    std::vector<int> passed {followed.wd};
    // Up to the nearest folder that can be watched...
    std::filesystem::path watched = followed.folder;
    int wd = inotify_add_watch(m_fd, watched.c_str(), kMask);
    // Only a folder that is not there is awaited above; one that cannot be watched
    // (no access, the watch limit reached) is left unwatched, as it would never appear.
    while (wd < 0 && (errno == ENOENT || errno == ENOTDIR) && watched.has_relative_path()) {
        watched = watched.parent_path();
        wd = inotify_add_watch(m_fd, watched.c_str(), kMask);
    }
    // ...and back down as far as folders exist now: one made before the watch above it
    // was in place gave no event.
    while (wd >= 0 && watched != followed.folder) {
        const auto next = watched / *followed.folder.lexically_relative(watched).begin();
        const int nextWd = inotify_add_watch(m_fd, next.c_str(), kMask);
        if (nextWd < 0)
            break;
        passed.push_back(wd);
        watched = next;
        wd = nextWd;
    }
    followed.wd = wd;
    const bool itself = wd >= 0 && watched == followed.folder;
    followed.awaited = itself || wd < 0 ? std::string() : followed.folder.lexically_relative(watched).begin()->string();
    DropUnused(passed);
    return itself;
}

// A watch left on a folder nothing waits in would wake the program for nothing.
void DeviceWatch::DropUnused(const std::vector<int>& watches)
{
    for (const int wd : watches) {
        const bool used = std::any_of(m_followed.begin(), m_followed.end(),
                                      [wd](const Followed& followed) { return followed.wd == wd; });
        if (wd >= 0 && !used)
            inotify_rm_watch(m_fd, wd);  // fails harmlessly if the kernel dropped it already
    }
}

// Each batch of events becomes at most one arrival and one removal message: the window
// only learns that something changed, not what.
void DeviceWatch::ReadEvents()
{
    alignas(inotify_event) std::array<char, 16 * 1024> buffer {};
    bool arrived = false;
    bool removed = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer.data(), buffer.size());
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost: anything may have changed, the folders as well.
                arrived = removed = true;
                for (auto& followed : m_followed)
                    Arm(followed);
                continue;
            }
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
            const bool gone = (event->mask & kGone) != 0;
            for (auto& followed : m_followed) {
                if (event->wd != followed.wd)
                    continue;
                if (followed.awaited.empty()) {
                    arrived = arrived || (event->mask & kArrivals) != 0 ||
                              ((event->mask & kChanges) != 0 && !name.empty() &&
                               platform::IsCharacterDevice(followed.folder / name));
                    removed = removed || (event->mask & kRemovals) != 0 || gone;
                    if (gone)
                        arrived = Arm(followed) || arrived;  // already made again
                } else if (gone || ((event->mask & kArrivals) != 0 && name == followed.awaited)) {
                    arrived = Arm(followed) || arrived;
                }
            }
        }
    }
    if (arrived)
        m_changed(true);
    if (removed)
        m_changed(false);
}
