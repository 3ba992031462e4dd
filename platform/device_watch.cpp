#include "platform/device_watch.h"

#include "platform/com_names.h"
#include "platform/win_messages.h"
#include "platform/wnd.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kArrivals = IN_CREATE | IN_MOVED_TO;
constexpr uint32_t kRemovals = IN_DELETE | IN_MOVED_FROM;

}  // namespace

DeviceWatch::DeviceWatch(HWND hWnd, const std::vector<std::filesystem::path>& folders, QObject* parent)
    : QObject(parent), m_hWnd(hWnd)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    for (const auto& folder : folders)
        inotify_add_watch(m_fd, folder.c_str(), kArrivals | kRemovals | IN_ONLYDIR);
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
            arrived = arrived || (event->mask & kArrivals) != 0;
            removed = removed || (event->mask & kRemovals) != 0;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (arrived)
        SendMessage(m_hWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL);
    if (removed)
        SendMessage(m_hWnd, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE);
}
