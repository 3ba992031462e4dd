#pragma once
// The end of the session from outside the window: a termination signal (SIGTERM,
// SIGHUP, SIGINT: a logout, `kill`, Ctrl+C in the shell that started the program) or
// the loss of the display connection (the X server or the Wayland compositor gone), or
// exit() called from inside the window's loop. Each reaches the application (which
// tells its main window, WM_ENDSESSION) on the main thread, and the process then ends at
// once, as the desktop ends a program after that message: with status 0 for a signal, 1 for a lost display,
// and exit's own status otherwise. Signals the program was started with ignored (nohup)
// stay ignored.

#include <functional>

namespace platform {

// Starts watching; call once, after the GUI application exists. The signals are
// handled in the event loop (a self-pipe watched by a notifier), so the window's
// handler runs as it would for any other message, even inside a message box's loop. The
// display plugins' warnings are watched whatever the logging rules say, and shown only
// when the rules show them. `ending` runs once, on the main thread, before the process
// ends.
void WatchSessionEnd(std::function<void()> ending);

}  // namespace platform
