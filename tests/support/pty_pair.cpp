/*
 * Holds both ends of a pseudo-terminal: Send writes to the master and the Receive methods read
 * from it, while a second descriptor on the device serves to look at its settings and count its
 * waiting input without taking any. Both are non-blocking, so a read or write that can't proceed
 * returns at once and the methods wait in poll or short sleeps. After Vanish the master is gone
 * and only the looks at the device still work.
 */
#include "tests/support/pty_pair.h"

#include "platform/serial/serial_speed.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

PtyPair::PtyPair()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    m_devicePath = ptsname(m_master);
    // Kept open for the object's life, so the master stays readable while the channel under test
    // opens and closes the device: on Linux a master with no device descriptor left fails its
    // reads with EIO.
    m_device = ::open(m_devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_device < 0)
        throw std::runtime_error("cannot open " + m_devicePath);
    // A fresh pseudo-terminal echoes and cooks its input until the channel sets it raw;
    // start raw, as a serial device would.
    termios settings {};
    tcgetattr(m_device, &settings);
    cfmakeraw(&settings);
    tcsetattr(m_device, TCSANOW, &settings);
}

PtyPair::~PtyPair()
{
    if (m_device >= 0)
        ::close(m_device);
    if (m_master >= 0)
        ::close(m_master);
}

void PtyPair::Send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else {
            // The driver has no room: wait up to 100 ms, then offer the rest again. Only a reader
            // on the device side makes room, so a text longer than the driver's buffer needs one
            // running.
            pollfd room {m_master, POLLOUT, 0};
            poll(&room, 1, 100);
        }
    }
}

bool PtyPair::WaitForInput(int count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int waiting = 0;
        // FIONREAD counts the bytes without taking them, so they stay there for the channel to
        // read.
        if (ioctl(m_device, FIONREAD, &waiting) == 0 && waiting >= count)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string PtyPair::Receive(std::size_t count, std::chrono::milliseconds timeout)
{
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready {m_master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[256];
        // Takes whatever waits, up to 256 bytes, so the result can be longer than `count`: asked
        // for 3 with 10 waiting, it returns all 10.
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0)
            received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

std::string PtyPair::ReceiveInChunks(std::size_t count, std::size_t chunk, std::chrono::milliseconds gap,
                                     std::chrono::milliseconds timeout, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string received;
    std::string buffer(chunk, '\0');
    while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
        // Whether the writer was done is asked before the look, so its last bytes are read.
        const bool writerDone = done && done();
        pollfd ready {m_master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            if (writerDone)
                break;
            continue;
        }
        // Asks for no more than is still wanted: with `count` 10 and `chunk` 4, full reads take 4,
        // 4 and 2 bytes.
        const ssize_t got = ::read(m_master, buffer.data(), std::min(chunk, count - received.size()));
        if (got > 0)
            received.append(buffer, 0, static_cast<std::size_t>(got));
        std::this_thread::sleep_for(gap);
    }
    return received;
}

termios PtyPair::LineSettings() const
{
    termios settings {};
    tcgetattr(m_device, &settings);
    return settings;
}

int PtyPair::LineSpeed() const
{
    return platform::serial_speed::Read(m_device);
}

void PtyPair::Vanish()
{
    ::close(m_master);
    // The destructor then skips it; the process may have given the same number to another
    // descriptor since.
    m_master = -1;
}

int OpenDescriptorCount()
{
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(folder);
    return count - 1;  // the listing's own descriptor
}
