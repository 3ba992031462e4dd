#pragma once
// What the terminal says to the instrument, and what it relies on in the replies.
// Every command line ends with CR LF; a reply line ends at CR and LF bytes are dropped.

namespace instrument {

// Line end of every command line the terminal composes.
inline constexpr char kLineEnd[] = "\r\n";

// Wake-up on connect: an empty line, then echo and prompt off, so that replies come back
// as bare lines.
inline constexpr char kWakeUp[] = "\r\n";
inline constexpr char kTerminalOff[] = "TERMINAL OFF\r\n";

// Identity query; the reply names the instrument.
inline constexpr char kIdentityQuery[] = "*IDN?\r\n";

// Error query after connecting; its reply is read and discarded.
inline constexpr char kErrorQuery[] = "ERR?\r\n";

// Sent on exit while connected: back to front-panel control.
inline constexpr char kLocal[] = "LOCAL\r\n";

// An identity reply holding one of these (exact case, anywhere) is an instrument of ours.
inline constexpr const char* kBrandWords[] = {"Halvex", "Quendal"};

// Line speeds: the first try, and the fallback while identifying.
inline constexpr int kFirstBaud = 38400;
inline constexpr int kFallbackBaud = 9600;

// Reply time-outs and the wake-up drain.
inline constexpr int kDrainLineTimeoutMs = 100;
inline constexpr int kDrainMaxLines = 10;
inline constexpr int kReplyTimeoutMs = 500;

}  // namespace instrument
