#pragma once
// Millisecond clock and sleep for bounded waits.

#include "platform/system/win_types.h"

// Monotonic milliseconds since an arbitrary start, as a count that wraps at 2^32;
// differences taken as unsigned 32-bit values stay right across the wrap.
DWORD GetTickCount();

// Suspends the calling thread for at least the given number of milliseconds.
void Sleep(DWORD milliseconds);
