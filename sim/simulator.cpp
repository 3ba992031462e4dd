#include "sim/simulator.h"

#include "sim/garble.h"
#include "sim/line_speed.h"
#include "sim/numbered_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t kReadChunkSize = 4096;
// Bounds on the work done per wake-up, so a busy line cannot starve control requests.
constexpr int kMaxReadsPerWake = 16;
constexpr int kMaxWritesPerWake = 64;
// What a slow reader takes at a time: a USB adapter's packet.
constexpr std::size_t kPacedReadChunk = 64;
// Status lines are made in batches so that each write call carries a useful amount.
constexpr std::size_t kChatterBatchBytes = 1024;
constexpr int kUnknownSpeed = -1;

std::string SpeedText(int speed)
{
    return (speed > 0 ? std::to_string(speed) : std::string("?")) + " baud";
}

} // namespace

CSimulator::CSimulator(SimOptions options)
    : m_options(std::move(options)),
      m_link(m_options.portsFolder, m_options.comNumber),
      m_model(m_options.identity.empty() ? DefaultIdentity(m_options.brand) : m_options.identity,
              [] { return std::chrono::steady_clock::now(); }),
      m_chatter(m_options.chatter)
{
}

CSimulator::~CSimulator()
{
    Stop();
}

bool CSimulator::Start(std::string* error)
{
    std::lock_guard lifecycle(m_lifecycle);
    std::lock_guard lock(m_mutex);
    if (m_running)
    {
        if (error)
            *error = "the simulator is already running";
        return false;
    }
    if (!m_log.Open(m_options.logFile, error))
        return false;
    CUniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.IsValid())
    {
        if (error)
            *error = std::string("cannot create an event descriptor: ") + std::strerror(errno);
        return false;
    }
    if (!PlugLocked(error))
        return false;
    m_wake = std::move(wake);
    m_running = true;
    m_stopRequested = false;
    m_thread = std::thread(&CSimulator::IoLoop, this);
    return true;
}

void CSimulator::Stop()
{
    std::lock_guard lifecycle(m_lifecycle);
    if (m_thread.joinable())
    {
        RunOnIoThread([this] { m_stopRequested = true; });
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    UnplugLocked();
    m_wake.Reset();
}

std::string CSimulator::DevicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_pty.DevicePath();
}

std::filesystem::path CSimulator::LinkPath() const
{
    return m_link.Path();
}

void CSimulator::Unplug()
{
    RunOnIoThread([this] { UnplugLocked(); });
}

bool CSimulator::Plug(std::string* error)
{
    bool plugged = false;
    RunOnIoThread([&] { plugged = PlugLocked(error); });
    return plugged;
}

bool CSimulator::IsPlugged() const
{
    std::lock_guard lock(m_mutex);
    return m_pty.IsOpen();
}

void CSimulator::Stream(long lines)
{
    RunOnIoThread([this, lines] { m_output.AppendStream(lines); });
}

void CSimulator::StreamPaced(long lines, double bytesPerSecond)
{
    RunOnIoThread([this, lines, bytesPerSecond] {
        m_paced = {};
        if (lines <= 0 || bytesPerSecond <= 0)
            return;
        m_paced.linesLeft = lines;
        m_paced.interval = std::max(std::chrono::nanoseconds(1),
                                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(
                                        static_cast<double>(kNumberedLineLength) / bytesPerSecond)));
        m_paced.nextDue = std::chrono::steady_clock::now();
    });
}

void CSimulator::SetChatter(bool on)
{
    RunOnIoThread([this, on] { m_chatter = on; });
}

void CSimulator::Send(std::string bytes)
{
    RunOnIoThread([this, &bytes] { m_output.Append(bytes); });
}

std::string CSimulator::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool CSimulator::WaitForReceived(std::string_view needle, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_received.find(needle) != std::string::npos; });
}

void CSimulator::ClearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

void CSimulator::SetReceiveHook(ReceiveHook hook)
{
    RunOnIoThread([this, &hook] { m_receiveHook = std::move(hook); });
}

int CSimulator::LineSpeed() const
{
    std::lock_guard lock(m_mutex);
    return m_pty.IsOpen() ? ReadLineSpeed(m_pty.SlaveFd()) : 0;
}

long CSimulator::StreamedLines() const
{
    std::lock_guard lock(m_mutex);
    return m_output.StreamedLines();
}

bool CSimulator::IsRemote() const
{
    std::lock_guard lock(m_mutex);
    return m_model.IsRemote();
}

bool CSimulator::IsLaserOn() const
{
    std::lock_guard lock(m_mutex);
    return m_model.IsLaserOn();
}

double CSimulator::LaserCurrentMilliamps() const
{
    std::lock_guard lock(m_mutex);
    return m_model.LaserCurrentMilliamps();
}

double CSimulator::ActualCelsius() const
{
    std::lock_guard lock(m_mutex);
    return m_model.ActualCelsius();
}

void CSimulator::RunOnIoThread(std::function<void()> task)
{
    std::unique_lock lock(m_mutex);
    if (!m_running)
    {
        task();
        return;
    }
    const std::uint64_t ticket = ++m_tasksPosted;
    m_tasks.push_back(std::move(task));
    WakeIoThread();
    m_changed.wait(lock, [&] { return m_tasksDone >= ticket; });
}

void CSimulator::WakeIoThread() const
{
    const std::uint64_t one = 1;
    // A failed write means the counter is already non-zero: the thread wakes anyway.
    [[maybe_unused]] const ssize_t written = ::write(m_wake.Get(), &one, sizeof one);
}

void CSimulator::IoLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;)
    {
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        fds[count++] = {m_wake.Get(), POLLIN, 0};
        // A slow reader looks at its input only when its next chunk is due.
        const auto now = std::chrono::steady_clock::now();
        const bool readPaced = m_options.readBytesPerSecond > 0 || now < m_nextRead;
        const bool readDue = !readPaced || now >= m_nextRead;
        if (m_pty.IsOpen())
        {
            const bool wantsToWrite = m_terminalOpens > 0 && (m_chatter || !m_output.IsEmpty());
            const short events = static_cast<short>((readDue ? POLLIN : 0) | (wantsToWrite ? POLLOUT : 0));
            if (events != 0)
                fds[count++] = {m_pty.MasterFd(), events, 0};
            fds[count++] = {m_openWatch.Fd(), POLLIN, 0};
        }
        // Sleeps until the next paced line or read is due, or for good while none waits.
        timespec untilDue{};
        const bool readWaits = m_pty.IsOpen() && !readDue;
        const bool pacing = m_paced.linesLeft > 0 || readWaits;
        if (pacing)
        {
            auto due = m_paced.linesLeft > 0 ? m_paced.nextDue : m_nextRead;
            if (readWaits)
                due = std::min(due, m_nextRead);
            const auto wait = std::max(due - now, std::chrono::steady_clock::duration::zero());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
            untilDue.tv_sec = static_cast<time_t>(seconds.count());
            untilDue.tv_nsec = static_cast<long>(std::chrono::nanoseconds(wait - seconds).count());
        }
        lock.unlock();
        ::ppoll(fds.data(), count, pacing ? &untilDue : nullptr, nullptr);
        lock.lock();

        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t drained = ::read(m_wake.Get(), &wakes, sizeof wakes);
        // Opens first: a request or a chunk that follows a terminal's open must see it.
        TrackOpens();
        RunTasks();
        if (m_stopRequested)
            break;
        if (m_pty.IsOpen())
        {
            ReadInput();
            ReleasePacedLines();
            WriteOutput();
        }
        m_changed.notify_all();
    }
    m_running = false;
    m_changed.notify_all();
}

void CSimulator::RunTasks()
{
    while (!m_tasks.empty())
    {
        const std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        task();
        ++m_tasksDone;
    }
}

bool CSimulator::PlugLocked(std::string* error)
{
    if (m_pty.IsOpen())
        return true;
    std::string reason;
    if (!m_pty.Open(&reason) || !m_openWatch.Watch(m_pty.DevicePath(), &reason) ||
        !m_link.Publish(m_pty.DevicePath(), &reason))
    {
        m_openWatch.Close();
        m_pty.Close();
        m_log.Event("plugging in failed: " + reason);
        if (error)
            *error = reason;
        return false;
    }
    m_terminalOpens = 0;
    m_loggedSpeed = kUnknownSpeed;
    m_log.Event("plugged in: COM" + std::to_string(m_options.comNumber) + " -> " + m_pty.DevicePath() + " (link " +
                m_link.Path().string() + ")");
    return true;
}

void CSimulator::UnplugLocked()
{
    if (!m_pty.IsOpen())
        return;
    m_link.Remove(m_pty.DevicePath());
    m_openWatch.Close();
    m_pty.Close();
    m_output.Clear();
    m_paced = {};
    m_terminalOpens = 0;
    m_log.Event("unplugged: COM" + std::to_string(m_options.comNumber));
}

bool CSimulator::AnswersAt(int speed) const
{
    return m_options.answerAnySpeed ||
           std::find(m_options.speeds.begin(), m_options.speeds.end(), speed) != m_options.speeds.end();
}

void CSimulator::TrackOpens()
{
    m_openWatch.Drain([this](bool opened) {
        if (opened)
        {
            if (m_terminalOpens++ == 0)
                StartSession();
        }
        else if (m_terminalOpens > 0)
        {
            --m_terminalOpens;
        }
    });
}

void CSimulator::StartSession()
{
    // Nothing queued is dropped: the terminal's open purged what came before it, and this
    // notice can come late, when the terminal is already reading the line in progress.
    m_model.ArmConnectStream(m_options.streamAfterConnect);
}

void CSimulator::PauseReading(std::chrono::milliseconds pause)
{
    RunOnIoThread([this, pause] { m_nextRead = std::max(m_nextRead, std::chrono::steady_clock::now() + pause); });
}

void CSimulator::ReadInput()
{
    std::array<char, kReadChunkSize> buffer{};
    const int rate = m_options.readBytesPerSecond;
    for (int i = 0; i < kMaxReadsPerWake; ++i)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextRead)
            return;
        const ssize_t length = ::read(m_pty.MasterFd(), buffer.data(), rate > 0 ? kPacedReadChunk : buffer.size());
        if (length <= 0)
            return;
        if (rate > 0)
        {
            // On a grid, so late wake-ups do not slow the rate; a pause banks no time.
            const auto interval = std::chrono::nanoseconds(length * 1'000'000'000LL / rate);
            m_nextRead = (now - m_nextRead < interval ? m_nextRead : now) + interval;
        }
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(length));
        if (m_receiveHook)
            m_receiveHook(chunk, std::chrono::steady_clock::now());
        // The terminal opened the device before writing, so its open is visible by now.
        TrackOpens();
        HandleChunk(chunk);
    }
}

void CSimulator::HandleChunk(std::string_view chunk)
{
    const int speed = ReadLineSpeed(m_pty.SlaveFd());
    const bool answering = AnswersAt(speed);
    if (speed != m_loggedSpeed)
    {
        m_loggedSpeed = speed;
        const char* reaction = answering                      ? "answering"
                               : m_options.garbleAtWrongSpeed ? "wrong speed, replying with garbage"
                                                              : "wrong speed, staying silent";
        m_log.Event("line speed " + SpeedText(speed) + ": " + reaction);
    }
    m_log.Received(speed, chunk);
    m_received.append(chunk);
    if (!answering)
    {
        if (m_options.garbleAtWrongSpeed)
            m_output.Append(GarbledReply(chunk));
        return;
    }
    for (const auto& piece : m_model.Receive(chunk))
    {
        m_output.Append(piece.bytes);
        m_output.AppendStream(piece.streamLines);
    }
}

void CSimulator::ReleasePacedLines()
{
    if (m_paced.linesLeft == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_paced.nextDue)
        return;
    const long due = std::min(m_paced.linesLeft, static_cast<long>((now - m_paced.nextDue) / m_paced.interval) + 1);
    m_paced.nextDue += due * m_paced.interval;
    // Lines that fall due while no terminal listens are lost with the rest of the output.
    m_output.AppendStream(due, m_paced.nextSequence);
    m_paced.nextSequence += due;
    m_paced.linesLeft -= due;
}

void CSimulator::WriteOutput()
{
    if (m_terminalOpens == 0)
    {
        m_output.Clear();
        return;
    }
    for (int i = 0; i < kMaxWritesPerWake; ++i)
    {
        if (m_chatter && m_output.IsEmpty())
        {
            std::string batch;
            while (batch.size() < kChatterBatchBytes)
                batch += m_model.StatusLine();
            m_output.Append(batch);
        }
        const std::string_view pending = m_output.Front();
        if (pending.empty())
            return;
        const ssize_t written = ::write(m_pty.MasterFd(), pending.data(), pending.size());
        if (written <= 0)
            return;
        m_output.Consume(static_cast<std::size_t>(written));
    }
}
