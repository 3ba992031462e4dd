#include "platform/serial/serial_device.h"

#include "platform/serial/serial_speed.h"
#include "platform/serial/timer_pace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <system_error>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// The errors by which a tty tells that its device is gone: a hung-up tty answers EIO,
// a vanished USB device ENXIO or ENODEV.
bool IsDeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

// Both the exclusive flag (open answers EBUSY) and the lock (flock answers EWOULDBLOCK)
// mean that someone else has the device; errno's own texts would not say so.
constexpr const char* kInUse = "in use by another program";
constexpr const char* kHungUp = "hung up";
constexpr const char* kNotTerminal = "not a terminal device";

// Hands why a call failed to the caller; false, for the calls that answer yes or no.
bool Refuse(SerialError& failure, const SerialError& why)
{
    failure = why;
    return false;
}

// Hands why a call failed to the caller and tells whether the device is gone.
SerialStatus Report(SerialError& failure, const SerialError& why)
{
    failure = why;
    return IsDeviceGone(why.error) ? SerialStatus::DeviceGone : SerialStatus::Failed;
}

struct StandardSpeed {
    int baud;
    speed_t code;
};

constexpr StandardSpeed kStandardSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

const speed_t* FindStandardSpeed(int baud)
{
    for (const auto& speed : kStandardSpeeds)
        if (speed.baud == baud)
            return &speed.code;
    return nullptr;
}

// Raw 8N1 without flow control. cfmakeraw leaves parity checking, software flow control
// on input and the hardware handshake alone, so those are cleared here too.
void MakeRaw8N1(termios& settings)
{
    cfmakeraw(&settings);
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF | IXANY | IMAXBEL);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
}

// A driver may take only part of a change without an error, so what it holds is
// compared with what was asked for. The speed bits are compared separately by number.
bool SameLineSettings(const termios& asked, const termios& held)
{
    constexpr tcflag_t kSpeedBits = CBAUD | CIBAUD;
    return asked.c_iflag == held.c_iflag && asked.c_oflag == held.c_oflag && asked.c_lflag == held.c_lflag &&
           (asked.c_cflag & ~kSpeedBits) == (held.c_cflag & ~kSpeedBits) && asked.c_cc[VMIN] == held.c_cc[VMIN] &&
           asked.c_cc[VTIME] == held.c_cc[VTIME];
}

// A terminal device, and this process's alone. TIOCEXCL turns away later openers but
// not root; the flock turns away anyone who asks for it, root included. The lock comes
// first, so a device that another program holds never gets its exclusive flag touched
// by us.
bool ClaimTerminal(int fd, SerialError& failure)
{
    if (!isatty(fd))
        return Refuse(failure, {"isatty", errno, kNotTerminal});
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return Refuse(failure, {"flock", errno, errno == EWOULDBLOCK ? kInUse : nullptr});
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL)
        return Refuse(failure, {"ioctl(TIOCEXCL)", errno});
    return true;
}

}  // namespace

std::string SerialErrorText(const SerialError& failure)
{
    return failure.reason != nullptr ? failure.reason : std::generic_category().message(failure.error);
}

SerialFailure KindOf(const SerialError& failure)
{
    if (failure.operation == nullptr)
        return SerialFailure::None;
    if (failure.reason == kInUse)
        return SerialFailure::InUse;
    if (failure.reason == kHungUp || IsDeviceGone(failure.error) || failure.error == ENOENT)
        return SerialFailure::Gone;
    if (failure.error == EACCES || failure.error == EPERM)
        return SerialFailure::NoPermission;
    if (failure.reason == kNotTerminal || failure.error == ENOTTY)
        return SerialFailure::NotSerial;
    return SerialFailure::Other;
}

SerialHandle OpenSerialDevice(const std::string& path, SerialError& failure)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Refuse(failure, {"open", errno, errno == EBUSY ? kInUse : nullptr});
        return kNoSerialHandle;
    }
    if (!ClaimTerminal(fd, failure)) {
        ::close(fd);
        return kNoSerialHandle;
    }
    WatchSerialInput(fd);
    return fd;
}

bool ConfigureSerialLine(SerialHandle handle, int baud, SerialError& failure)
{
    termios settings {};
    if (tcgetattr(handle, &settings) != 0)
        return Refuse(failure, {"tcgetattr", errno});
    MakeRaw8N1(settings);
    const speed_t* standard = FindStandardSpeed(baud);
    if (standard != nullptr)
        cfsetspeed(&settings, *standard);
    if (tcsetattr(handle, TCSANOW, &settings) != 0)
        return Refuse(failure, {"tcsetattr", errno});
    const char* const setSpeed = standard != nullptr ? "tcsetattr" : "ioctl(TCSETS2)";
    if (standard == nullptr && !serial_speed::SetArbitrary(handle, baud))
        return Refuse(failure, {setSpeed, errno});

    termios held {};
    if (tcgetattr(handle, &held) != 0)
        return Refuse(failure, {"tcgetattr", errno});
    if (!SameLineSettings(settings, held))
        return Refuse(failure, {"tcsetattr", 0, "the driver kept other line settings"});
    if (serial_speed::Read(handle) != baud)
        return Refuse(failure, {setSpeed, 0, "the driver kept another speed"});

    // Raised after the settings, since some drivers drop them while changing speed.
    // A pseudo-terminal has no modem lines and says so with ENOTTY or EINVAL.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(handle, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return Refuse(failure, {"ioctl(TIOCMBIS)", errno});
    return true;
}

SerialStatus SerialRead(SerialHandle handle, void* buffer, int maximum, int& count, SerialError& failure)
{
    count = 0;
    if (maximum <= 0)
        return SerialStatus::Ok;
    for (;;) {
        const ssize_t got = ::read(handle, buffer, static_cast<size_t>(maximum));
        if (got > 0) {
            count = static_cast<int>(got);
            return SerialStatus::Ok;
        }
        // With VMIN 1 a live tty never reads 0 bytes: 0 means it hung up.
        if (got == 0) {
            failure = {"read", 0, kHungUp};
            return SerialStatus::DeviceGone;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return SerialStatus::Ok;
        return Report(failure, {"read", errno});
    }
}

SerialStatus SerialWriteNow(SerialHandle handle, const void* data, int count, int& written, SerialError& failure)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    written = 0;
    while (written < count) {
        const int piece = std::min(kSerialWritePiece, count - written);
        ssize_t put = ::write(handle, bytes + written, static_cast<std::size_t>(piece));
        // A driver may turn away a larger piece where a byte still fits: only a byte that
        // finds no room makes the line full.
        if (put < 0 && errno == EAGAIN && piece > 1)
            put = ::write(handle, bytes + written, 1);
        if (put > 0) {
            written += static_cast<int>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN)
            return Report(failure, {"write", errno});
        break;
    }
    return SerialStatus::Ok;
}

SerialStatus SerialWrite(SerialHandle handle, const void* data, int count, int stallMs, int& written,
                         SerialError& failure)
{
    using Clock = std::chrono::steady_clock;
    // A pseudo-terminal frees room without waking a poll for it, so the wait is cut short
    // and the write tried again.
    constexpr int kLongestPollMs = 10;
    const auto* bytes = static_cast<const unsigned char*>(data);
    written = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(stallMs);
    for (;;) {
        int put = 0;
        const SerialStatus status = SerialWriteNow(handle, bytes + written, count - written, put, failure);
        written += put;
        if (status != SerialStatus::Ok || written == count)
            return status;
        if (put > 0)
            deadline = Clock::now() + std::chrono::milliseconds(stallMs);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return SerialStatus::TimedOut;
        // A hang-up shows as POLLHUP or POLLERR; the next write then reports its error.
        pollfd room {handle, POLLOUT, 0};
        if (poll(&room, 1, static_cast<int>(std::min<long long>(left.count(), kLongestPollMs))) < 0 && errno != EINTR)
            return Report(failure, {"poll", errno});
    }
}

void WaitSerialRoom(SerialHandle handle, int ms)
{
    pollfd room {handle, POLLOUT, 0};
    poll(&room, 1, ms);
}

int SerialOutputHeld(SerialHandle handle)
{
    int held = 0;
    if (ioctl(handle, TIOCOUTQ, &held) != 0)
        return -1;
    return held > 0 ? held : 0;
}

void SerialDiscardOutput(SerialHandle handle)
{
    tcflush(handle, TCOFLUSH);
}

void SerialPurge(SerialHandle handle)
{
    tcflush(handle, TCIOFLUSH);
}

void CloseSerialDevice(SerialHandle handle)
{
    // The exclusive flag belongs to the tty, not to this descriptor: left set, it would
    // turn away the next opener for as long as anyone else keeps the tty open.
    UnwatchSerialInput(handle);
    ioctl(handle, TIOCNXCL);
    ::close(handle);
}

}  // namespace platform
