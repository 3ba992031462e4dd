#pragma once
// The line speed a terminal set on a tty, as a number of bits per second.

// Works for custom rates as well as the standard ones; 0 when it cannot be read.
int ReadLineSpeed(int ttyFd);
