// Preloaded into the peer terminal by bench/side-by-side.sh, so that it keeps a
// pseudo-terminal open as it keeps a serial port. Two things make it close one:
// - it looks its port up in udev and closes it when the device has no sysfs entry,
//   which no pseudo-terminal has. The script lays out entries for the pseudo-terminals
//   on a tmpfs over /sys/dev/char in a private mount namespace; udev accepts an entry
//   only on sysfs, so this reports that tmpfs as sysfs;
// - it closes a port whose modem lines it cannot read (below).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <stdio.h>
#include <string.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <linux/magic.h>
static int fake(const char *path) { return strncmp(path, "/sys/dev/char/", 14) == 0; }
int fstatfs(int fd, struct statfs *buf)
{
    static int (*real)(int, struct statfs *);
    if (!real) real = dlsym(RTLD_NEXT, "fstatfs");
    int result = real(fd, buf);
    if (result == 0 && buf->f_type == TMPFS_MAGIC) {
        char link[64], path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0) { path[n] = 0; if (fake(path)) buf->f_type = SYSFS_MAGIC; }
    }
    return result;
}
int fstatfs64(int fd, struct statfs64 *buf) __attribute__((alias("fstatfs")));

// A pseudo-terminal has no modem lines, and the terminal closes a port whose lines it
// cannot read: they read as all clear, and setting them does nothing.
int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, ...);
    if (!real) real = dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    int result = real(fd, request, argument);
    if (result < 0 && errno == ENOTTY && isatty(fd)) {
        if (request == TIOCMGET) {
            *(int *)argument = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
            return 0;
        }
        if (request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)
            return 0;
    }
    return result;
}
