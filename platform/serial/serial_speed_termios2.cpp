/*
 * Sets and reads line speeds as plain numbers through termios2 ioctls, changing only the speed
 * fields of the settings the driver already holds.
 */
#include "platform/serial/serial_speed.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace platform::serial_speed {

bool SetArbitrary(int fd, int baud)
{
    // Refused here because the cast to unsigned below would turn -1 into a huge speed.
    if (baud <= 0) {
        errno = EINVAL;
        return false;
    }
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return false;
    // The old codes for both directions must go first, or BOTHER would merge with their bits into
    // another speed code.
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = static_cast<speed_t>(baud);
    settings.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &settings) == 0;
}

int Read(int fd)
{
    // The kernel fills c_ospeed for B-constant speeds too, so one path serves both.
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return 0;
    return static_cast<int>(settings.c_ospeed);
}

}  // namespace platform::serial_speed
