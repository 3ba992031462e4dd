#include "link/serial_port.h"

#include "platform/serial/com_names.h"
#include "platform/serial/timer_pace.h"
#include "platform/system/debug_output.h"
#include "platform/system/tick.h"

#include <algorithm>
#include <string>

namespace {

// A text stops going out when no byte of it has left for a second, the longest the
// channel waits for a written byte: a slow line frees room in chunks (64 bytes every
// 67 ms at 9600 baud through a USB adapter) and is no stalled instrument.
constexpr int kTextStallMs = 1000;
// WriteByte waits less: a caller that writes key by key waits with it, key after key,
// for an instrument that stopped reading.
constexpr int kKeyWaitMs = 50;
// While the line is full, queued output tries for room this often (a pseudo-terminal
// frees room without telling).
constexpr int kRoomRetryMs = 20;
// A turn of the event loop hands the driver at most this much, or for this long, so
// that the window stays live on a line that takes bytes as fast as they come.
constexpr int kTurnBytes = 16384;
constexpr auto kTurnTime = std::chrono::milliseconds(5);

using Clock = std::chrono::steady_clock;

constexpr char CR = '\r';
constexpr char LF = '\n';

}  // namespace

CSerialPort::CSerialPort()
    : m_bEndLineOnLf(false),
      m_bTrace(false),
      m_nPort(0),
      m_hComm(platform::kNoSerialHandle),
      m_bOpen(false)
{
}

CSerialPort::~CSerialPort()
{
    m_outputListener = nullptr;
    Close();
}

bool CSerialPort::Open(int nPort, int nBaud)
{
    if (m_bOpen)
        return true;
    const auto path = platform::ComDevicePath(platform::SystemComNameSource(), nPort);
    m_nPort = nPort;
    return OpenPath(path.c_str(), nPort, nBaud);
}

bool CSerialPort::OpenDevice(const char* path, int nBaud)
{
    return m_bOpen || OpenPath(path, 0, nBaud);
}

bool CSerialPort::OpenPath(const char* path, int nPort, int nBaud)
{
    m_nLastPort = nPort;

    m_path = path != nullptr ? path : "";
    m_lastFailure = {};
    m_hComm = platform::OpenSerialDevice(m_path, m_lastFailure);
    if (m_hComm == platform::kNoSerialHandle) {
        TraceFailure();
        return false;
    }

    if (!platform::ConfigureSerialLine(m_hComm, nBaud, m_lastFailure)) {
        TraceFailure();
        platform::CloseSerialDevice(m_hComm);
        m_hComm = platform::kNoSerialHandle;
        return false;
    }

    m_bOpen = true;
    Purge();
    Trace(m_path + " opened.\r\n");
    return true;
}

bool CSerialPort::Close()
{
    if (!m_bOpen || m_hComm == platform::kNoSerialHandle)
        return true;

    // Queued output ends with the channel; what is queued from the end's report finds it
    // closed already.
    const platform::SerialHandle handle = m_hComm;
    platform::CancelSerialRoom(handle);
    if (m_running)
        platform::SerialDiscardOutput(handle);
    m_bOpen = false;
    m_hComm = platform::kNoSerialHandle;
    EndQueue(false, OutputEnd::Dropped);
    platform::CloseSerialDevice(handle);
    m_nPort = 0;
    Trace("COM port closed.\r\n");
    return true;
}

bool CSerialPort::IsOpen() const
{
    return m_bOpen;
}

bool CSerialPort::IsUsable() const
{
    return m_bOpen && m_hComm != platform::kNoSerialHandle;
}

void CSerialPort::WriteRaw(const BYTE* bytes, int count, int stallMs)
{
    m_lastWrite = {count, 0, false};
    const auto status = platform::SerialWrite(m_hComm, bytes, count, stallMs, m_lastWrite.sent, m_lastFailure);
    m_lastWrite.stalled = status == platform::SerialStatus::TimedOut;
    HandleStatus(status);
}

bool CSerialPort::WriteByte(BYTE byte)
{
    if (!IsUsable())
        return false;
    WriteRaw(&byte, 1, kKeyWaitMs);
    if (m_lastWrite.sent == 0)
        Trace("1 of 1 bytes not sent.\r\n");
    return true;
}

int CSerialPort::Write(const char* text)
{
    const CString bytes = text != nullptr ? text : "";
    return Write(bytes.data(), static_cast<int>(bytes.size()));
}

int CSerialPort::Write(const void* data, int count)
{
    if (!IsUsable())
        return 0;

    // A stall ends the write: an instrument that stops reading must never be handed a
    // command with a byte missing from its middle, and the window is free again instead
    // of waiting out every byte left.
    WriteRaw(static_cast<const BYTE*>(data), count, kTextStallMs);
    const int sent = m_lastWrite.sent;

    if (m_bTrace) {
        OutputDebugStringA("Send: ");
        OutputDebugStringA(CString(static_cast<const char*>(data), sent));
        OutputDebugStringA("\r\n");
        if (sent < count)
            OutputDebugStringA(std::to_string(count - sent) + " of " + std::to_string(count) + " bytes not sent.\r\n");
    }
    return count > 0 ? count : 0;
}

void CSerialPort::SetOutputListener(std::function<void(const OutputReport&)> listener)
{
    m_outputListener = std::move(listener);
}

void CSerialPort::Queue(const void* data, int count)
{
    if (!IsUsable() || count <= 0)
        return;
    const bool running = m_running;
    if (!m_running) {
        m_queue.clear();
        m_queueHead = 0;
        m_accepted = 0;
        m_told = 0;
        m_lastHeld = 0;
        m_lastProgress = Clock::now();
        m_running = true;
    }
    m_queue.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
    // A run under way goes on from its wait for room, or from the drain that called the
    // listener that queued this.
    if (!running)
        Drain();
}

void CSerialPort::DropQueue()
{
    EndQueue(false, OutputEnd::Dropped);
}

void CSerialPort::Drain()
{
    if (!m_running || m_draining)
        return;
    m_draining = true;
    const auto turnEnd = Clock::now() + kTurnTime;
    bool progressed = false;
    for (;;) {
        bool full = false;
        if (Queued() > 0) {
            const int count = std::min(Queued(), kTurnBytes);
            int put = 0;
            const auto status =
                platform::SerialWriteNow(m_hComm, m_queue.data() + m_queueHead, count, put, m_lastFailure);
            if (put > 0) {
                if (m_bTrace)
                    Trace("Send: " + m_queue.substr(m_queueHead, static_cast<std::size_t>(put)) + "\r\n");
                m_queueHead += static_cast<std::size_t>(put);
                m_accepted += put;
                m_lastProgress = Clock::now();
                progressed = true;
                Compact();
            }
            if (status != platform::SerialStatus::Ok) {
                m_draining = false;
                EndQueue(false, status == platform::SerialStatus::DeviceGone ? OutputEnd::Lost : OutputEnd::Failed);
                HandleStatus(status);
                return;
            }
            full = put < count;
        }
        // Bytes are told as gone once they have left the driver too, where it says how
        // many it holds (a pseudo-terminal says none: handed over is gone).
        const int held = std::min(platform::SerialOutputHeld(m_hComm), m_accepted - m_told);
        if (held < m_lastHeld)
            m_lastProgress = Clock::now();
        m_lastHeld = held;
        if (m_accepted - held > m_told) {
            const int gone = m_accepted - held - m_told;
            m_told += gone;
            Tell({gone});
            // The listener may have closed the channel or ended the run.
            if (!m_running || !IsUsable()) {
                m_draining = false;
                return;
            }
        }
        if (Queued() == 0 && held == 0)
            break;
        int waitMs = 0;
        if (full || Queued() == 0) {
            // Nothing more fits, or only the driver's queue is left to leave: a second
            // in which no byte left is a stall. Until then, look again soon.
            const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastProgress);
            if (quiet.count() >= kTextStallMs) {
                m_draining = false;
                EndQueue(false, OutputEnd::Stalled);
                return;
            }
            waitMs = std::min<int>(kRoomRetryMs, kTextStallMs - static_cast<int>(quiet.count()));
        } else if (Clock::now() < turnEnd) {
            continue;
        }
        // After a turn that found room, a poll that says there is room is believed;
        // after one that found none, only the retry wakes it, so a poll that says room
        // where there is none cannot spin. Poll says nothing of the driver's queue.
        const bool byPoll = progressed && Queued() > 0;
        if (platform::AwaitSerialRoom(m_hComm, waitMs, byPoll, [this] { Drain(); })) {
            m_draining = false;
            return;
        }
        // No event loop to come back from: wait here.
        platform::WaitSerialRoom(m_hComm, waitMs);
        progressed = false;
    }
    m_draining = false;
    EndQueue(true, OutputEnd::Dropped);
}

// What went is let go of now and then, so a long run does not keep all it ever queued.
void CSerialPort::Compact()
{
    constexpr std::size_t kKeepGoneBytes = 1 << 20;
    if (m_queueHead >= kKeepGoneBytes && m_queueHead * 2 >= m_queue.size()) {
        m_queue.erase(0, m_queueHead);
        m_queueHead = 0;
    }
}

void CSerialPort::EndQueue(bool whole, OutputEnd end)
{
    if (!m_running)
        return;
    m_running = false;
    const int notSent = Queued() + (m_accepted - m_told);
    if (IsUsable()) {
        platform::CancelSerialRoom(m_hComm);
        // What the driver still holds goes too, so that what is written next is next on
        // the line: always when dropped (a pseudo-terminal's share is unknown, and was
        // told as gone), else when the driver says it holds some (a stall).
        if (!whole && (end == OutputEnd::Dropped || m_accepted > m_told))
            platform::SerialDiscardOutput(m_hComm);
    }
    m_queue.clear();
    m_queueHead = 0;
    if (!whole)
        Trace(std::to_string(notSent) + " bytes not sent.\r\n");
    Tell({0, true, whole, end});
}

void CSerialPort::Tell(const OutputReport& report)
{
    if (m_outputListener)
        m_outputListener(report);
}

int CSerialPort::Read(void* buffer, int maximum)
{
    // One read that never waits takes what is waiting, up to `maximum`, and finishes
    // before it returns, so nothing stays pending on the caller's buffer; asking first
    // how much waits would cost a second system call a step.
    if (!IsUsable())
        return 0;

    int delivered = 0;
    HandleStatus(platform::SerialRead(m_hComm, buffer, maximum, delivered, m_lastFailure));
    return delivered;
}

CString CSerialPort::ReadLine(int timeout)
{
    CString line;
    const DWORD start = GetTickCount();
    for (;;) {
        char byte = 0;
        if (Read(&byte, 1) == 1) {
            if (byte == CR)
                break;
            if (byte == LF) {
                if (m_bEndLineOnLf)
                    break;
                // Dropped; the time test below still applies, so a peer sending nothing
                // but LF cannot hold the call past its time-out.
            } else {
                line += byte;
            }
        } else {
            if (timeout < 1)
                break;
            Sleep(1);
        }
        if (timeout >= 1 && static_cast<DWORD>(GetTickCount() - start) > static_cast<DWORD>(timeout))
            break;
    }
    Trace("Receive: " + line + "\r\n");
    return line;
}

PortFailure CSerialPort::GetLastFailure() const
{
    return {m_nLastPort, m_path, m_lastFailure};
}

void CSerialPort::Purge()
{
    if (IsUsable())
        platform::SerialPurge(m_hComm);
}

// A failed call is traced with its cause; a device that is gone leaves only closing.
void CSerialPort::HandleStatus(platform::SerialStatus status)
{
    if (status == platform::SerialStatus::Failed || status == platform::SerialStatus::DeviceGone)
        TraceFailure();
    if (status == platform::SerialStatus::DeviceGone) {
        EndQueue(false, OutputEnd::Lost);
        Close();
    }
}

// "open /dev/ttyUSB0: Permission denied". The cause's text is looked up only here.
void CSerialPort::TraceFailure() const
{
    if (m_bTrace)
        OutputDebugStringA(CString(m_lastFailure.operation) + " " + m_path + ": " +
                           platform::SerialErrorText(m_lastFailure) + "\r\n");
}

void CSerialPort::Trace(const CString& text) const
{
    if (m_bTrace)
        OutputDebugStringA(text);
}
