#include "platform/window/session_end.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalStatus = 0;
constexpr int kDisplayLostStatus = 1;
// Longer than the longest the main thread is busy without looking at its events (a
// connection attempt waits about 3.5 s for the instrument).
constexpr std::chrono::seconds kMainThreadPatience {10};
// What the display plugins say just before they end the process; by then nothing has
// been torn down, so this is the moment to end cleanly. The X11 plugin then calls exit()
// on the main thread. The Wayland plugin says it on one of its event threads and then
// calls _exit(), which runs no exit handler: only its warning gives us the chance.
constexpr const char* kDisplayLost[] = {
    "The X11 connection broke",
    "The Wayland connection broke",
    "The Wayland connection experienced a fatal error",
};

int g_signalPipe[2] = {-1, -1};
QtMessageHandler g_nextHandler = nullptr;
// Set once, on the main thread, while other threads may already be making categories.
std::atomic<QLoggingCategory::CategoryFilter> g_nextFilter {nullptr};
// Whether the logging rules show plain qWarning() messages (the "default" category).
std::atomic<bool> g_defaultWarningsShown {true};

void NoteSignal(int number)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// What the application does before the end.
std::function<void()> g_ending;

// The application hears of it first, then the process ends without unwinding: the
// display may be gone, and a message box may be open in a nested loop.
[[noreturn]] void EndSession(int status)
{
    static bool ending = false;
    if (!ending) {
        ending = true;
        if (g_ending)
            g_ending();
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

bool IsDefaultCategory(const char* name)
{
    return name == nullptr || std::strcmp(name, "default") == 0;
}

bool SaysDisplayLost(const QString& message)
{
    return std::any_of(std::begin(kDisplayLost), std::end(kDisplayLost),
                       [&](const char* text) { return message.startsWith(QLatin1String(text)); });
}

// The plugins' warnings are plain qWarning() messages, which logging rules can turn off
// (default.warning=false) before they reach a handler. They are always let through to
// WatchDisplay, which shows them only when the rules would.
void KeepDefaultWarnings(QLoggingCategory* category)
{
    // Null while installFilter applies this filter to the categories that exist; their
    // flags then still hold what the rules set.
    if (const auto next = g_nextFilter.load())
        next(category);
    if (IsDefaultCategory(category->categoryName())) {
        g_defaultWarningsShown = category->isWarningEnabled();
        category->setEnabled(QtWarningMsg, true);
    }
}

void WatchDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtWarningMsg || !IsDefaultCategory(context.category) || g_defaultWarningsShown)
        g_nextHandler(type, context, message);
    if (type != QtWarningMsg || !SaysDisplayLost(message))
        return;
    if (OnMainThread())
        EndSession(kDisplayLostStatus);
    // Another thread ends the process as soon as this returns. It waits here while the
    // main thread ends the session, which needs nothing from this thread; but not for
    // ever, so that a main thread that never gets there cannot keep the process alive.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [] { EndSession(kDisplayLostStatus); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(kMainThreadPatience);
    }
}

// exit() called by anyone while the window runs (a display plugin, a library) ends the
// session the same way, with exit's own status, before anything is torn down. Objects
// made before this handler was registered are destroyed after it runs, so it is
// registered once the window's loop runs, when everything the window needs exists.
void EndSessionAtExit(int status, void*)
{
    if (OnMainThread())
        EndSession(status);
}

// A signal the program was started with ignored (nohup, a background job) stays ignored.
void CatchUnlessIgnored(int number, const struct sigaction& action)
{
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    sigaction(number, &action, nullptr);
}

}  // namespace

void WatchSessionEnd(std::function<void()> ending)
{
    g_ending = std::move(ending);
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        CatchUnlessIgnored(number, action);

    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { EndSession(kSignalStatus); });
    g_nextHandler = qInstallMessageHandler(WatchDisplay);
    g_nextFilter = QLoggingCategory::installFilter(KeepDefaultWarnings);
    QTimer::singleShot(0, QCoreApplication::instance(), [] { ::on_exit(EndSessionAtExit, nullptr); });
}

}  // namespace platform
