#include "platform/session_end.h"

#include "platform/win_app.h"
#include "platform/win_messages.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalStatus = 0;
constexpr int kDisplayLostStatus = 1;
// What the X11 display plugin says just before it calls exit() from inside the event
// loop; by then nothing has been torn down, so this is the moment to end cleanly.
constexpr char kDisplayLost[] = "The X11 connection broke";

int g_signalPipe[2] = {-1, -1};
QtMessageHandler g_nextHandler = nullptr;

void NoteSignal(int number)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// The main window hears of it first, then the process ends without unwinding: the
// display may be gone, and a message box may be open in a nested loop.
[[noreturn]] void EndSession(int status)
{
    static bool ending = false;
    if (!ending) {
        ending = true;
        if (CWinApp* app = AfxGetApp()) {
            if (app->m_pMainWnd != nullptr && app->m_pMainWnd->m_hWnd != nullptr)
                app->m_pMainWnd->SendMessage(WM_ENDSESSION, TRUE, 0);
            app->ExitInstance();
        }
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

void WatchDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_nextHandler(type, context, message);
    if (message.startsWith(QLatin1String(kDisplayLost)))
        EndSession(kDisplayLostStatus);
}

}  // namespace

void WatchSessionEnd()
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        sigaction(number, &action, nullptr);

    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { EndSession(kSignalStatus); });
    g_nextHandler = qInstallMessageHandler(WatchDisplay);
}

}  // namespace platform
