#pragma once
// Line speeds by number. Kept apart from <termios.h> users because the kernel's
// termios2 header, needed for speeds outside the standard table, clashes with it.

namespace platform::serial_speed {

// Sets a speed that has no B-constant (e.g. 250000) through termios2; the rest of the
// line settings stay as they are. On failure errno says why, as after a system call.
bool SetArbitrary(int fd, int baud);

// The output speed in baud as the driver holds it, standard or not; 0 on failure.
int Read(int fd);

}  // namespace platform::serial_speed
