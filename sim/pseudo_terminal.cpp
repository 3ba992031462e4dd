#include "sim/pseudo_terminal.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <utility>

namespace {

constexpr std::size_t kDevicePathCapacity = 128;

bool Fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool CPseudoTerminal::Open(std::string* error)
{
    Close();
    CUniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master.IsValid())
        return Fail(error, "cannot create a pseudo-terminal");
    if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0)
        return Fail(error, "cannot unlock the pseudo-terminal");
    std::array<char, kDevicePathCapacity> name{};
    if (::ptsname_r(master.Get(), name.data(), name.size()) != 0)
        return Fail(error, "cannot name the pseudo-terminal");
    CUniqueFd slave(::open(name.data(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave.IsValid())
        return Fail(error, std::string("cannot open ") + name.data());
    termios settings{};
    if (::tcgetattr(slave.Get(), &settings) != 0)
        return Fail(error, "cannot read the pseudo-terminal's settings");
    ::cfmakeraw(&settings);
    if (::tcsetattr(slave.Get(), TCSANOW, &settings) != 0)
        return Fail(error, "cannot make the pseudo-terminal raw");
    m_master = std::move(master);
    m_slave = std::move(slave);
    m_devicePath = name.data();
    return true;
}

void CPseudoTerminal::Close()
{
    m_slave.Reset();
    m_master.Reset();
    m_devicePath.clear();
}
