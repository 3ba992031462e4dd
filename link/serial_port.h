#pragma once
// CSerialPort: the terminal's one path to the instrument. Opens one COM port by number
// at a given speed (8N1, no flow control, DTR and RTS raised), writes text and single
// bytes, reads what has arrived, reads reply lines with a time-out, and closes.
//
// Every call but Queue returns when its own I/O is done, within a bounded wait, so
// callers see plain blocking calls; queued output goes out from the event loop, and a
// listener hears how it goes. Results are booleans, counts or text, never exceptions. When
// the device vanishes (an adapter pulled), the next Read or write closes the channel
// and IsOpen turns false. With m_bTrace on, a failed call is traced with the system
// call and its cause, e.g. "open /dev/ttyUSB0: Permission denied".

#include "link/output_line.h"
#include "platform/serial/serial_device.h"
#include "platform/system/win_types.h"

#include <chrono>
#include <functional>
#include <string>

// Why the last call that failed did so, and on which port and device.
struct PortFailure {
    int port = 0;    // the COM number of the last Open; 0 when the device was named directly
    CString device;  // the device of the last open; empty when the number named none
    platform::SerialError error;
};

// What became of the bytes of the last Write or WriteByte on an open channel.
struct WriteOutcome {
    int count = 0;         // handed over
    int sent = 0;          // went out; fewer when the bytes found no room in time or the device failed
    bool stalled = false;  // no room came in time: the instrument stopped reading
};

class CSerialPort {
public:
    CSerialPort();
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the device that COMn names. On an open channel: true, and nothing changes
    // (a new speed needs Close first).
    bool Open(int nPort, int nBaud);
    bool OpenDevice(const char* path, int nBaud);
    bool Close();  // always true
    bool IsOpen() const;

    // False on a closed channel, else true whatever became of the byte, which waits at
    // most 50 ms for room.
    bool WriteByte(BYTE byte);
    // The bytes of a zero-terminated text, or `count` bytes from `data`, as fast as the
    // line takes them; returns the count handed over (0 on a closed channel). Adds no
    // line end. A second with no byte leaving ends the write: only a prefix of the text
    // goes out.
    int Write(const char* text);
    int Write(const CString& text) { return Write(text.c_str()); }
    int Write(const void* data, int count);

    // Output that goes out while the caller goes on: bytes are queued after those
    // waiting, what the line takes at once goes before Queue returns, and the rest as the
    // line takes it, from the GUI thread's event loop (off that thread, Queue waits as
    // Write does). The driver is handed only a little more than has left, and nothing it
    // was handed is taken back. The listener hears of every byte once it is known to
    // have left (OutgoingQueue says when), of bytes that will never go, and of the end of
    // the run. Output is cut only at a line end: when no byte has left for a second, the
    // rest of the line under way stays first in line and what follows it is dropped.
    // Write goes out now, ahead of anything queued: stop the queue first.
    void SetOutputListener(std::function<void(const OutputReport&)> listener);
    void Queue(const void* data, int count);
    int Queued() const { return m_line.Queued(); }
    // Ends the run under way at the end of the line being sent: the rest of that line
    // goes, what follows it is dropped, and the call returns once the driver has let go
    // of all of it. Where no byte leaves for a second meanwhile, the rest is dropped and
    // what the driver holds discarded.
    void StopQueue();
    // The last byte written ended a line: what is written next starts a line of its own.
    bool AtLineStart() const { return m_line.AtLineStart(); }

    // At most `maximum` of the bytes already waiting; 0 when none, when closed or on failure.
    int Read(void* buffer, int maximum);
    // One line without its CR (and without LF bytes), or what came before more than
    // `timeout` ms had passed; with a timeout below 1, what was waiting.
    CString ReadLine(int timeout);
    void Purge();

    PortFailure GetLastFailure() const;
    const WriteOutcome& GetLastWrite() const { return m_lastWrite; }

    bool m_bEndLineOnLf;  // an LF also ends a line in ReadLine
    bool m_bTrace;        // write trace texts to the debug output
    int m_nPort;          // number given to the last Open; informational

private:
    platform::SerialHandle m_hComm;  // the device, kNoSerialHandle while closed
    bool m_bOpen;
    CString m_path;                       // the device given to the last open, for the trace
    platform::SerialError m_lastFailure;  // why the last call that failed did so
    int m_nLastPort = 0;                  // unlike m_nPort, kept after Close, to say where a failure was
    WriteOutcome m_lastWrite;

    // The open device as queued output sees it.
    class Device : public OutputDriver {
    public:
        explicit Device(CSerialPort& port) : m_port(port) {}
        platform::SerialStatus Put(std::string_view bytes, int& put) override;
        int Held() override;
        void Discard() override;
        void Wait(int ms, bool forRoom) override;
        Clock::time_point Now() override { return Clock::now(); }
        platform::SerialStatus m_status = platform::SerialStatus::Ok;  // of the last Put

    private:
        CSerialPort& m_port;
    };
    Device m_device {*this};
    OutputLine m_line {m_device};
    bool m_draining = false;

    bool OpenPath(const char* path, int nPort, int nBaud);  // nPort: the COM number, 0 for none
    bool IsUsable() const;
    void WriteRaw(const BYTE* bytes, int count, int stallMs);  // into m_lastWrite
    void Drain();
    void AfterOutput();
    void HandleStatus(platform::SerialStatus status);
    void TraceFailure() const;
    void Trace(const CString& text) const;
};
