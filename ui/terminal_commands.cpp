// The operator's input to the instrument - command lines, typed keys, pasted text - and
// the way out, which hands the instrument back to local control.

#include "link/instrument_commands.h"
#include "platform/system/tick.h"
#include "platform/window/message_box.h"
#include "ui/halvex_term_dlg.h"

#include <algorithm>
#include <string>

namespace {

constexpr char kMustConnect[] = "You must select a COM port and Connect before you can send a command.";
constexpr char kConfirmExit[] = "You are presently connected, are you sure you want to disconnect and exit?";
constexpr BYTE CR = '\r';
constexpr BYTE BS = '\b';
// A text this long takes a while on any slow line (a driver holds about 4 KB): the
// transcript says when it starts, how far it has gone, and when it is done.
constexpr std::size_t kLongText = 4096;
// How often at most a long text's count is shown as it goes.
constexpr DWORD kProgressEveryMs = 5000;

// "== 3 of 7 bytes not sent: the instrument stopped reading ==".
CString NotSentBanner(int notSent, int count, OutputEnd end)
{
    const char* why = end == OutputEnd::Stalled  ? "the instrument stopped reading"
                      : end == OutputEnd::Failed ? "the write failed"
                      : end == OutputEnd::Lost   ? "the link was lost"
                                                 : "stopped by the operator";
    return "== " + std::to_string(notSent) + " of " + std::to_string(count) + " bytes not sent: " + why + " ==\r\n";
}

}  // namespace

void CHalvexTermDlg::OnSend()
{
    // 1. Connect first when needed.
    if (!m_port.IsOpen())
        OnConnect();

    // 2. Send the whole line, echo it, and leave it selected for the next Enter.
    if (m_port.IsOpen()) {
        CString line;
        m_edCommand.GetWindowText(line);
        m_edCommand.Remember(line);
        line += instrument::kLineEnd;
        QueueOutput(line, line, false, true);
        m_edCommand.SetSel(0, m_edCommand.GetWindowTextLength(), FALSE);
        return;
    }

    // 3.
    AfxMessageBox(kMustConnect, MB_OK);
}

void CHalvexTermDlg::OnExit()
{
    // What still waits to go is dropped first, so LOCAL never waits behind it.
    StopOutput();

    // 1. The Quiet disconnect box into its member, whatever the answer below.
    UpdateData(TRUE);

    // 2.
    if (m_port.IsOpen() && AfxMessageBox(kConfirmExit, MB_YESNO) == IDNO)
        return;

    // 3-5. Back to local control, on every exit; with the port closed nothing goes out.
    SendCommand(instrument::kLocal);
    m_port.Close();
    CDialog::OnCancel();
}

// The session ends from outside (a signal, the display gone): leave as Exit answered Yes
// does, without the question, since nobody may be there to answer it. The process ends
// right after this, so the window object is never destroyed: the setting is saved here.
void CHalvexTermDlg::OnEndSession(BOOL bEnding)
{
    if (!bEnding)
        return;
    UpdateData(TRUE);
    StopOutput();
    SendCommand(instrument::kLocal);
    m_port.Close();
    SaveSettings();
}

void CHalvexTermDlg::TypeChar(UINT nChar, bool bEcho)
{
    const BYTE byte = static_cast<BYTE>(nChar & 0xFF);
    CString echo;
    if (byte == CR) {
        // Only Enter starts a connection.
        if (!m_port.IsOpen())
            OnConnect();
        echo = instrument::kLineEnd;
    } else if (byte != 0) {
        echo.assign(1, static_cast<char>(byte));
    }

    m_bLastCharEchoed = false;
    if (!m_port.IsOpen()) {
        // Disconnected, the key is echoed but goes nowhere.
        if (bEcho)
            AppendTranscript(echo.c_str());
        m_bLastCharEchoed = bEcho;
        return;
    }
    // Its echo, if it goes at once, is this call's; a key that waits behind queued output
    // is echoed when it leaves.
    m_bTyping = true;
    QueueOutput(CString(1, static_cast<char>(byte)), echo, true, bEcho);
    m_bTyping = false;
}

void CHalvexTermDlg::SendText(const char* text, bool bEcho)
{
    // Disconnected, the text is echoed but goes nowhere, as typed keys are.
    if (!m_port.IsOpen()) {
        if (bEcho)
            AppendTranscript(text);
        return;
    }
    QueueOutput(text, text, false, bEcho);
}

// Keys, lines and texts go out in the order given, after whatever is queued; each is
// echoed as it leaves, never before.
void CHalvexTermDlg::QueueOutput(const CString& bytes, const CString& echo, bool bKey, bool bEcho)
{
    if (bytes.empty())
        return;
    if (!bKey && bytes.size() >= kLongText && !m_bRunShown) {
        m_bRunShown = true;
        m_nShownFrom = m_run.sent;
        m_nShownAt = GetTickCount();
        AppendBannerLine("== Sending " + std::to_string(m_run.count - m_run.sent + static_cast<int>(bytes.size())) +
                         " bytes; Disconnect stops it ==\r\n");
    }
    m_outgoing.push_back({static_cast<int>(bytes.size()), echo, bKey, bEcho});
    m_bRunKeysOnly = m_bRunKeysOnly && bKey;
    m_run.count += static_cast<int>(bytes.size());
    m_port.Queue(bytes.data(), static_cast<int>(bytes.size()));
}

void CHalvexTermDlg::OnOutput(const OutputReport& report)
{
    if (report.sent > 0) {
        m_run.sent += report.sent;
        m_bNotSentShown = false;
        EchoOutput(report.sent);
    }
    if (!report.ended)
        return;

    const WriteOutcome run = m_run;
    const bool shown = m_bRunShown;
    const bool keysOnly = m_bRunKeysOnly;
    m_bRunKeysOnly = true;
    m_outgoing.clear();
    m_nFrontGone = 0;
    m_run = {};
    m_bRunShown = false;
    if (report.whole) {
        if (shown)
            AppendBannerLine("== " + std::to_string(run.sent - m_nShownFrom) + " bytes sent ==\r\n");
        return;
    }
    // A run of keys that met a stall already told gets no banner of its own; a text
    // always does.
    if (m_bNotSentShown && run.sent == 0 && keysOnly)
        return;
    AppendBannerLine(NotSentBanner(run.count - run.sent, run.count, report.end));
    m_bNotSentShown = true;
}

// The bytes that left, in the order queued: a text's own, a key's echo once its byte went.
void CHalvexTermDlg::EchoOutput(int sent)
{
    int goneBefore = m_run.sent - sent;  // of the run, before these
    while (sent > 0 && !m_outgoing.empty()) {
        const Outgoing& front = m_outgoing.front();
        const int take = std::min(sent, front.bytes - m_nFrontGone);
        if (front.bEcho && !front.bKey) {
            CString piece = front.echo.substr(static_cast<std::size_t>(m_nFrontGone), static_cast<std::size_t>(take));
            // A long text's count as it goes, now and then, after one of its lines.
            const std::size_t lineEnd = piece.find('\n');
            if (m_bRunShown && GetTickCount() - m_nShownAt >= kProgressEveryMs && lineEnd != CString::npos &&
                goneBefore + static_cast<int>(lineEnd) + 1 < m_run.count) {
                AppendTranscript(piece.substr(0, lineEnd + 1).c_str());
                m_nShownAt = GetTickCount();
                AppendTranscript(("== " + std::to_string(goneBefore + static_cast<int>(lineEnd) + 1 - m_nShownFrom) +
                                  " of " + std::to_string(m_run.count - m_nShownFrom) + " bytes sent ==\r\n")
                                     .c_str());
                piece.erase(0, lineEnd + 1);
            }
            AppendTranscript(piece.c_str());
        }
        goneBefore += take;
        m_nFrontGone += take;
        sent -= take;
        if (m_nFrontGone < front.bytes)
            break;
        if (front.bKey && front.bEcho)
            EchoKey(front.echo);
        m_outgoing.pop_front();
        m_nFrontGone = 0;
    }
}

// A key typed now is erased by the transcript itself when it is a Backspace; one that
// waited behind other output is erased here, unless what it would take along is no
// longer the character typed before it but a line's end (a reply came meanwhile).
void CHalvexTermDlg::EchoKey(const CString& echo)
{
    const bool backspace = echo.size() == 1 && static_cast<BYTE>(echo[0]) == BS;
    if (m_bTyping) {
        AppendTranscript(echo.c_str());
        m_bLastCharEchoed = true;
        return;
    }
    if (!backspace) {
        AppendTranscript(echo.c_str());
        return;
    }
    CString shown;
    m_edTerminal.GetWindowText(shown);
    if (shown.empty() || shown.back() == '\n' || shown.back() == '\r')
        return;
    AppendTranscript(echo.c_str());
    m_edTerminal.EraseEchoedBackspace();
}

void CHalvexTermDlg::StopOutput()
{
    m_port.DropQueue();
}

// A banner stands on a line of its own, whatever the transcript ends with.
void CHalvexTermDlg::AppendBannerLine(const CString& banner)
{
    CString shown;
    m_edTerminal.GetWindowText(shown);
    // The view takes a lone CR for a line end too.
    const bool lineStart = shown.empty() || shown.back() == '\n' || shown.back() == '\r';
    AppendTranscript(((lineStart ? "" : "\r\n") + banner).c_str());
}
