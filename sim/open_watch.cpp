#include "sim/open_watch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t kEventBufferSize = 4096;

} // namespace

bool COpenWatch::Watch(const std::string& devicePath, std::string* error)
{
    CUniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify.IsValid() || ::inotify_add_watch(inotify.Get(), devicePath.c_str(), IN_OPEN | IN_CLOSE) < 0)
    {
        if (error)
            *error = "cannot watch " + devicePath + " for opens: " + std::strerror(errno);
        return false;
    }
    m_inotify = std::move(inotify);
    return true;
}

void COpenWatch::Close()
{
    m_inotify.Reset();
}

void COpenWatch::Drain(const std::function<void(bool opened)>& report)
{
    alignas(inotify_event) std::array<char, kEventBufferSize> buffer{};
    for (;;)
    {
        const ssize_t length = ::read(m_inotify.Get(), buffer.data(), buffer.size());
        if (length <= 0)
            return;
        for (ssize_t offset = 0; offset < length;)
        {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof event);
            if (event.mask & IN_OPEN)
                report(true);
            if (event.mask & IN_CLOSE)
                report(false);
            offset += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}
