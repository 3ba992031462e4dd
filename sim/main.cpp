// halvex-sim: a simulated instrument on a pseudo-terminal, for trying the terminal without
// hardware. See HelpText() for how to use it.

#include "sim/command_line.h"
#include "sim/sim_console.h"
#include "sim/simulator.h"
#include "sim/unique_fd.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int kUsageError = 2;
constexpr int kStartError = 1;
constexpr std::size_t kInputChunkSize = 4096;

enum class EStep
{
    Continue,
    Quit
};

EStep HandleSignal(int signalFd, CSimConsole& console)
{
    signalfd_siginfo info{};
    if (::read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return EStep::Continue;
    switch (static_cast<int>(info.ssi_signo))
    {
    case SIGUSR1: console.Unplug(); return EStep::Continue;
    case SIGUSR2: console.Plug(); return EStep::Continue;
    default: return EStep::Quit;
    }
}

// Returns false once standard input has ended (or was never there).
bool HandleInput(CSimConsole& console, EStep& step)
{
    std::array<char, kInputChunkSize> buffer{};
    const ssize_t length = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (length < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (length <= 0)
    {
        if (!console.EndOfInput())
            step = EStep::Quit;
        return false;
    }
    if (!console.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(length))))
        step = EStep::Quit;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!commandLine)
    {
        std::cerr << "halvex-sim: " << error << " (see --help)\n";
        return kUsageError;
    }
    if (commandLine->showHelp)
    {
        std::cout << HelpText();
        return 0;
    }

    // Blocked before the I/O thread starts so that it inherits the mask and the signals
    // arrive here, through the descriptor, between commands.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGUSR1, SIGUSR2, SIGINT, SIGTERM})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A script that stops reading our messages must not kill us with the link left behind.
    std::signal(SIGPIPE, SIG_IGN);
    const CUniqueFd signalFd(::signalfd(-1, &signals, SFD_CLOEXEC));
    if (!signalFd.IsValid())
    {
        std::cerr << "halvex-sim: cannot receive signals: " << std::strerror(errno) << "\n";
        return kStartError;
    }

    CSimulator simulator(commandLine->options);
    if (!simulator.Start(&error))
    {
        std::cerr << "halvex-sim: " << error << "\n";
        return kStartError;
    }
    CSimConsole console(simulator, std::cout, std::cerr);
    console.AnnouncePlugged();

    bool inputOpen = true;
    EStep step = EStep::Continue;
    while (step == EStep::Continue)
    {
        std::array<pollfd, 2> fds{{{signalFd.Get(), POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), console.MillisecondsToPlug()) < 0 && errno != EINTR)
            break;
        console.OnTimer();
        if (fds[0].revents & POLLIN)
            step = HandleSignal(signalFd.Get(), console);
        if (step == EStep::Continue && fds[1].revents != 0)
            inputOpen = HandleInput(console, step);
    }
    simulator.Stop();
    return 0;
}
