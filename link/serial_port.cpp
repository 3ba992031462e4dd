#include "link/serial_port.h"

#include "platform/serial/com_names.h"
#include "platform/serial/timer_pace.h"
#include "platform/system/debug_output.h"
#include "platform/system/tick.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>

namespace {

// A text stops going out when no byte of it has left for a second (the stall queued
// output knows too): a slow line frees room in chunks (64 bytes every 67 ms at 9600 baud
// through a USB adapter) and is no stalled instrument.
constexpr int kTextStallMs =
    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(OutgoingQueue::kStall).count());
// WriteByte waits less: a caller that writes key by key waits with it, key after key,
// for an instrument that stopped reading.
constexpr int kKeyWaitMs = 50;
// 8N1: a start bit, eight data bits and a stop bit for each byte.
constexpr int kBitsPerByte = 10;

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
    m_line.SetListener(nullptr);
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
    m_line.Start(nBaud / kBitsPerByte);
    Purge();
    Trace(m_path + " opened.\r\n");
    return true;
}

bool CSerialPort::Close()
{
    if (!m_bOpen || m_hComm == platform::kNoSerialHandle)
        return true;

    // Output nobody stopped ends with the channel, and what the driver holds of it is
    // discarded; else what the driver holds (LOCAL on the way out) leaves first.
    const platform::SerialHandle handle = m_hComm;
    platform::CancelSerialRoom(handle);
    const bool running = m_line.Running();
    if (!running)
        m_line.Settle();
    // What is queued from the run's last report finds the channel closed already.
    m_bOpen = false;
    if (running)
        m_line.Lose(OutputEnd::Stopped, true);
    m_hComm = platform::kNoSerialHandle;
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
    m_line.Wrote(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(m_lastWrite.sent)));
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
    m_line.SetListener(std::move(listener));
}

void CSerialPort::Queue(const void* data, int count)
{
    if (!IsUsable() || count <= 0)
        return;
    // A run under way goes on from its wait for room, or from the turn that called the
    // listener that queued this.
    if (m_line.Add(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(count))))
        Drain();
}

// Turns of the run from the event loop, each when the device may take more; off the
// GUI thread's loop, here, waiting between them. A run that a report of the last one
// started (its listener queued more) goes on here too.
void CSerialPort::Drain()
{
    if (m_draining || !IsUsable())
        return;
    m_draining = true;
    bool hasLoop = true;
    while (m_line.Running() && IsUsable()) {
        const OutputLine::Next next = m_line.Turn(hasLoop);
        if (next.over)
            continue;
        if (!IsUsable())
            break;
        if (platform::AwaitSerialRoom(m_hComm, next.waitMs, next.byPoll, [this] { Drain(); }))
            break;
        hasLoop = false;
        m_device.Wait(next.waitMs, next.byPoll);
    }
    m_draining = false;
    AfterOutput();
}

void CSerialPort::StopQueue()
{
    if (!m_line.Running() || !IsUsable())
        return;
    platform::CancelSerialRoom(m_hComm);
    m_line.Stop();
    AfterOutput();
}

// A write that failed is traced, and a device that went closes the channel.
void CSerialPort::AfterOutput()
{
    const platform::SerialStatus status = m_device.m_status;
    m_device.m_status = platform::SerialStatus::Ok;
    if (IsUsable())
        HandleStatus(status);
}

platform::SerialStatus CSerialPort::Device::Put(std::string_view bytes, int& put)
{
    m_status = platform::SerialWriteNow(m_port.m_hComm, bytes.data(), static_cast<int>(bytes.size()), put,
                                        m_port.m_lastFailure);
    if (put > 0 && m_port.m_bTrace)
        m_port.Trace("Send: " + CString(bytes.substr(0, static_cast<std::size_t>(put))) + "\r\n");
    return m_status;
}

int CSerialPort::Device::Held()
{
    return platform::SerialOutputHeld(m_port.m_hComm);
}

void CSerialPort::Device::Discard()
{
    platform::SerialDiscardOutput(m_port.m_hComm);
}

void CSerialPort::Device::Wait(int ms, bool forRoom)
{
    if (forRoom)
        platform::WaitSerialRoom(m_port.m_hComm, ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int CSerialPort::Read(void* buffer, int maximum)
{
    // One read that never waits takes what is waiting, up to `maximum`, and finishes
    // before it returns, so nothing stays pending on the caller's buffer; asking first
    // how much waits would cost a second system call a step.
    if (!IsUsable())
        return 0;
    // A reply never shows above the command it answers: what has left is told first.
    if (m_line.Running() && !m_draining && !m_line.Look())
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
        m_line.Lose(OutputEnd::Lost, false);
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
