#pragma once
// OutputEcho: what the transcript shows of the operator's output, without a window. Each
// command line, pasted text and typed key is recorded as it is queued; the channel's
// reports then say which bytes left, which will never go, and when a run is over. From
// them it appends the echo (a byte is shown once it has left, never before), erases what
// an echoed Backspace takes, and adds the banners: a long text's start, its progress and
// its end, and how much did not go and why.

#include "link/serial_port.h"
#include "platform/system/win_types.h"

#include <deque>

// The transcript, as the echo sees it.
class EchoTranscript {
public:
    virtual void Append(const CString& text) = 0;
    // Empty, or its last line is: it ends with CR or LF.
    virtual bool AtLineStart() const = 0;
    // Removes the Backspace just appended and the character before it.
    virtual void EraseBackspace() = 0;

protected:
    ~EchoTranscript() = default;
};

class OutputEcho {
public:
    explicit OutputEcho(EchoTranscript& transcript) : m_transcript(transcript) {}

    // A command line or a text about to be queued, shown as it leaves when `echo`.
    // Returns the bytes to queue: CR LF first when the line before was cut short.
    CString Text(const CString& bytes, bool echo, DWORD now);
    // A typed key about to be queued, shown as `shown` once it leaves when `echo` ("\r\n"
    // for Enter, nothing for NUL). Returns the bytes to queue, as Text does; nothing when
    // the key is refused: the start of the line it belongs to was dropped at a stall.
    CString Key(BYTE byte, const CString& shown, bool echo);
    // A key shown now (it goes nowhere: no port is open). A Backspace takes the character
    // before it off the view, as it does off the instrument's line; on an empty last line
    // there is nothing to take, and it shows nothing.
    void ShowKey(const CString& shown);

    // What the channel says became of the queued bytes; `now` paces the progress lines.
    void OnReport(const OutputReport& report, DWORD now);
    // A connection ends: nothing of its output is pending any more.
    void Reset();

private:
    // Queued and not yet gone or dropped: what to show when it goes.
    struct Item {
        int bytes = 0;
        CString shown;  // a text: its bytes; a key: what it shows
        bool key = false;
        bool echo = false;
        int gone = 0;
        int dropped = 0;  // the last of its bytes, which will never go
        int Pending() const { return bytes - gone - dropped; }
    };

    CString Record(Item item, const CString& bytes);
    void ShowGone(int sent, DWORD now);
    void ShowDropped(const OutputReport& report);
    void EndRun();
    void ClearRun();
    void AppendBanner(const CString& banner);
    int PendingBytes() const;

    EchoTranscript& m_transcript;
    std::deque<Item> m_items;
    // The run of output under way: from the first byte queued until nothing is pending.
    int m_runCount = 0;               // bytes queued
    int m_runSent = 0;                // of those, gone
    bool m_runWhole = true;           // nothing of it dropped
    bool m_runShown = false;          // a long text's run has its lines: started, going, done
    int m_shownFrom = 0;              // bytes of the run gone before its first line
    DWORD m_shownAt = 0;              // when its last line went into the transcript
    bool m_notSentShown = false;      // a banner says bytes did not go, and none went since
    bool m_lineCut = false;           // the instrument's line was cut short: the next output ends it first
    bool m_typedLineDropped = false;  // typed keys were dropped short of their line's end
};
