#pragma once
// A simulated instrument on a pseudo-terminal, published in a ports folder as COM<n>.
// All public calls are thread-safe; the I/O runs on the simulator's own thread, and calls
// that change the link wait until that thread has carried them out.

#include "sim/instrument_model.h"
#include "sim/open_watch.h"
#include "sim/output_queue.h"
#include "sim/port_link.h"
#include "sim/pseudo_terminal.h"
#include "sim/sim_log.h"
#include "sim/sim_options.h"
#include "sim/unique_fd.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class CSimulator
{
public:
    explicit CSimulator(SimOptions options);
    ~CSimulator();
    CSimulator(const CSimulator&) = delete;
    CSimulator& operator=(const CSimulator&) = delete;

    // Creates the device, publishes the link and starts the I/O thread.
    bool Start(std::string* error);
    // Stops the thread, closes the device and removes the link if it is still ours.
    void Stop();

    // The current /dev/pts/N; empty while unplugged.
    std::string DevicePath() const;
    std::filesystem::path LinkPath() const;

    // Unplugging closes the device, so a terminal holding it sees the line hang up, and
    // removes the link. Plugging in again makes a new device under the same COM number.
    void Unplug();
    bool Plug(std::string* error = nullptr);
    bool IsPlugged() const;

    // Output while no terminal holds the device is lost, as on a real line.
    void Stream(long lines);
    // Numbered lines at an average of `bytesPerSecond`, each leaving once its share of the
    // time is up, as an instrument reporting at a fixed rate sends them; not in bursts.
    // Replaces a paced stream still running; 0 stops it.
    void StreamPaced(long lines, double bytesPerSecond);
    void SetChatter(bool on);
    // Reads nothing for `pause`, as an instrument busy with something else (or stopped)
    // does: what the terminal writes meanwhile waits in the line.
    void PauseReading(std::chrono::milliseconds pause);
    void Send(std::string bytes);

    // Every byte received so far, across plug cycles.
    std::string Received() const;
    bool WaitForReceived(std::string_view needle, std::chrono::milliseconds timeout) const;
    void ClearReceived();
    // Called on the I/O thread with each chunk read from the terminal and the time it was
    // read. It runs under the simulator's lock: keep it short, and call nothing of the
    // simulator from it.
    using ReceiveHook = std::function<void(std::string_view chunk, std::chrono::steady_clock::time_point readAt)>;
    void SetReceiveHook(ReceiveHook hook);

    // The speed set on the line: the terminal's, or the device's default before a terminal
    // sets one; 0 while unplugged.
    int LineSpeed() const;
    long StreamedLines() const;

    bool IsRemote() const;
    bool IsLaserOn() const;
    double LaserCurrentMilliamps() const;
    double ActualCelsius() const;

private:
    struct SPacedStream
    {
        long linesLeft = 0;
        long nextSequence = 1;
        std::chrono::steady_clock::time_point nextDue;
        std::chrono::nanoseconds interval{};
    };

    void RunOnIoThread(std::function<void()> task);
    void WakeIoThread() const;
    void IoLoop();
    void RunTasks();

    bool PlugLocked(std::string* error);
    void UnplugLocked();
    bool AnswersAt(int speed) const;
    void TrackOpens();
    void StartSession();
    void ReadInput();
    void HandleChunk(std::string_view chunk);
    void ReleasePacedLines();
    void WriteOutput();

    const SimOptions m_options;
    const CPortLink m_link;

    mutable std::mutex m_lifecycle;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;

    std::thread m_thread;
    bool m_running = false;
    bool m_stopRequested = false;
    CUniqueFd m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::uint64_t m_tasksPosted = 0;
    std::uint64_t m_tasksDone = 0;

    CPseudoTerminal m_pty;
    COpenWatch m_openWatch;
    int m_terminalOpens = 0;
    CInstrumentModel m_model;
    COutputQueue m_output;
    CSimLog m_log;
    bool m_chatter = false;
    std::string m_received;
    ReceiveHook m_receiveHook;
    SPacedStream m_paced;
    // With a read rate, or while reading is paused: when the next chunk may be read.
    std::chrono::steady_clock::time_point m_nextRead;
    // The speed last noted in the log, so a change is logged once.
    int m_loggedSpeed = -1;
};
