#include "sim/line_speed.h"

// The kernel's termios2 carries the numeric rate; its header clashes with <termios.h>,
// which is why this lives in a file of its own.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int ReadLineSpeed(int ttyFd)
{
    struct termios2 settings
    {
    };
    if (::ioctl(ttyFd, TCGETS2, &settings) != 0)
        return 0;
    return static_cast<int>(settings.c_ospeed);
}
