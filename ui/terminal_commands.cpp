// The operator's input to the instrument - command lines, typed keys, pasted text - and
// the way out, which hands the instrument back to local control.

#include "link/instrument_commands.h"
#include "platform/window/message_box.h"
#include "ui/halvex_term_dlg.h"

#include <string>

namespace {

constexpr char kMustConnect[] = "You must select a COM port and Connect before you can send a command.";
constexpr char kConfirmExit[] = "You are presently connected, are you sure you want to disconnect and exit?";
constexpr BYTE CR = '\r';

// "== 3 of 7 bytes not sent: the instrument stopped reading ==", a banner line of its own.
CString NotSentBanner(const WriteOutcome& write, bool open)
{
    const char* why = write.stalled ? "the instrument stopped reading"
                      : open        ? "the write failed"
                                    : "the link was lost";
    return "== " + std::to_string(write.count - write.sent) + " of " + std::to_string(write.count) +
           " bytes not sent: " + why + " ==\r\n";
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
        line += instrument::kLineEnd;
        SendCommand(line.c_str());
        EchoWritten(line);
        m_edCommand.SetSel(0, m_edCommand.GetWindowTextLength(), FALSE);
        return;
    }

    // 3.
    AfxMessageBox(kMustConnect, MB_OK);
}

void CHalvexTermDlg::OnExit()
{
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
    const bool open = m_port.IsOpen();
    m_port.WriteByte(byte);
    // A key that did not go out is not shown as typed; a run of them, one banner.
    if (open && m_port.GetLastWrite().sent == 0) {
        if (!m_bNotSentShown)
            ReportNotSent();
        return;
    }
    if (open)
        m_bNotSentShown = false;
    if (bEcho)
        AppendTranscript(echo.c_str());
    m_bLastCharEchoed = bEcho;
}

void CHalvexTermDlg::SendText(const char* text, bool bEcho)
{
    const bool open = m_port.IsOpen();
    m_port.Write(text);
    // Disconnected, the text is echoed but goes nowhere, as typed keys are.
    if (!open) {
        if (bEcho)
            AppendTranscript(text);
        return;
    }
    if (bEcho)
        EchoWritten(text);
    else if (m_port.GetLastWrite().sent < m_port.GetLastWrite().count)
        ReportNotSent();
}

// The transcript shows only what went out: a write that ended early (the instrument
// stopped reading, or the link went) is echoed up to there and followed by a banner that
// says how much did not go.
void CHalvexTermDlg::EchoWritten(const CString& text)
{
    const WriteOutcome& write = m_port.GetLastWrite();
    if (write.sent >= write.count) {
        m_bNotSentShown = false;
        AppendTranscript(text.c_str());
        return;
    }
    AppendTranscript(text.substr(0, static_cast<std::size_t>(write.sent)).c_str());
    ReportNotSent();
}

void CHalvexTermDlg::ReportNotSent()
{
    // The banner stands on a line of its own, whatever the transcript ends with.
    CString shown;
    m_edTerminal.GetWindowText(shown);
    // The view takes a lone CR for a line end too.
    const bool lineStart = shown.empty() || shown.back() == '\n' || shown.back() == '\r';
    AppendTranscript(((lineStart ? "" : "\r\n") + NotSentBanner(m_port.GetLastWrite(), m_port.IsOpen())).c_str());
    m_bNotSentShown = true;
}
