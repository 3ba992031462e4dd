#pragma once
// The serial device seam: exclusive open, raw 8N1 line set-up, reads that never block
// and writes that wait while the line takes bytes, on a Linux terminal device. A lost
// device (an unplugged USB adapter, a pseudo-terminal whose other side closed) is
// reported as DeviceGone by whichever call meets it first. A call that fails says why
// in a SerialError.

#include <string>

namespace platform {

using SerialHandle = int;
inline constexpr SerialHandle kNoSerialHandle = -1;

enum class SerialStatus {
    Ok,
    TimedOut,    // a write found no room in time; the bytes left were not written
    Failed,      // the call failed; the device is still there
    DeviceGone,  // the device hung up or vanished; only closing is left to do
};

// Why a call failed: the system call and its errno, kept as numbers so that nothing is
// looked up or formatted unless someone asks for the text.
struct SerialError {
    const char* operation = nullptr;  // the call that failed, e.g. "open", "read"
    int error = 0;                    // its errno; 0 when the call worked but its outcome is the failure
    const char* reason = nullptr;     // says it better than the errno's text, or in its place
};

// "Permission denied", "in use by another program", ...
std::string SerialErrorText(const SerialError& failure);

// What a failure means to the operator.
enum class SerialFailure {
    None,          // no call has failed
    InUse,         // another program holds the device
    NoPermission,  // this user may not open it
    Gone,          // the device vanished or hung up (an adapter pulled)
    NotSerial,     // the path names something that is no terminal device
    Other,         // anything else: the errno's or the reason's own text says it
};
SerialFailure KindOf(const SerialError& failure);

// Each call below that can fail fills `failure` when it does and leaves it alone otherwise.

// Opens a terminal device for this process alone. Returns kNoSerialHandle when the path
// names no terminal device, another opener holds it or it cannot be opened; nothing is
// left open then.
SerialHandle OpenSerialDevice(const std::string& path, SerialError& failure);

// Raw mode, 8 data bits, no parity, one stop bit, no flow control, the given speed in
// baud (standard or not), DTR and RTS raised. True only when the driver took exactly
// these settings.
bool ConfigureSerialLine(SerialHandle handle, int baud, SerialError& failure);

// Reads at most `maximum` of the waiting bytes into `buffer`; never waits.
SerialStatus SerialRead(SerialHandle handle, void* buffer, int maximum, int& count, SerialError& failure);

// Bytes a write hands the driver at most. A pseudo-terminal gives room back only when
// a whole buffer it took has been read, and its buffers are as large as the writes that
// filled them: small pieces make room come back in small steps, often enough that a
// slow reader is never taken for one that stopped.
inline constexpr int kSerialWritePiece = 256;

// Writes what the driver takes of `count` bytes now, without waiting: Ok with `written`
// below `count` when the line is full. `written` is always a prefix of the bytes.
SerialStatus SerialWriteNow(SerialHandle handle, const void* data, int count, int& written, SerialError& failure);

// Writes `count` bytes, waiting for room while they keep leaving: a slow line, whose
// driver frees room in chunks, is no stall. When none has left for `stallMs`, it gives
// up with TimedOut, which is not a failure: `failure` stays as it was. `written` is how
// many went out, always a prefix of the bytes.
SerialStatus SerialWrite(SerialHandle handle, const void* data, int count, int stallMs, int& written,
                         SerialError& failure);

// Waits at most `ms` for room to write (a pseudo-terminal may have room without saying).
void WaitSerialRoom(SerialHandle handle, int ms);

// How many written bytes the driver holds, not yet on the line; 0 where it cannot tell
// (a pseudo-terminal); -1 where it cannot be asked (a device that hung up).
int SerialOutputHeld(SerialHandle handle);

// Discards what was written but has not left yet.
void SerialDiscardOutput(SerialHandle handle);

// Discards everything queued in both directions.
void SerialPurge(SerialHandle handle);

// Gives up exclusive use and closes; DTR and RTS fall.
void CloseSerialDevice(SerialHandle handle);

}  // namespace platform
