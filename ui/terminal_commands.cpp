// The operator's input to the instrument - command lines, typed keys, pasted text - and
// the way out, which hands the instrument back to local control.

#include "link/instrument_commands.h"
#include "platform/system/tick.h"
#include "platform/window/message_box.h"
#include "ui/halvex_term_dlg.h"

namespace {

constexpr char kMustConnect[] = "You must select a COM port and Connect before you can send a command.";
constexpr char kConfirmExit[] = "You are presently connected, are you sure you want to disconnect and exit?";
constexpr BYTE CR = '\r';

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
        QueueOutput(m_echo.Text(line + instrument::kLineEnd, true, GetTickCount()));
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

    // 2. No leaves everything as it was, output going out included.
    if (m_port.IsOpen() && AfxMessageBox(kConfirmExit, MB_YESNO) == IDNO)
        return;

    // 3-5.
    LeaveInstrument();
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
    LeaveInstrument();
    SaveSettings();
}

// Back to local control, on every exit; with the port closed nothing goes out. The line
// being sent finishes first, and LOCAL stands on a line of its own, whatever the
// instrument's line held.
void CHalvexTermDlg::LeaveInstrument()
{
    m_port.StopQueue();
    const CString local = (m_port.AtLineStart() ? "" : instrument::kLineEnd) + CString(instrument::kLocal);
    SendCommand(local.c_str());
    m_port.Close();
}

void CHalvexTermDlg::TypeChar(UINT nChar, bool bEcho)
{
    // 1-3. The byte, and its echo.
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

    // 4-5. Disconnected, the key is echoed but goes nowhere; connected, it is echoed once
    // it has gone.
    if (!m_port.IsOpen()) {
        if (bEcho)
            m_echo.ShowKey(echo);
        return;
    }
    const CString bytes = m_echo.Key(byte, echo, bEcho);
    if (bytes.empty())
        MessageBeep(MB_OK);  // the rest of a typed line that did not go
    QueueOutput(bytes);
}

void CHalvexTermDlg::SendText(const char* text, bool bEcho)
{
    // Disconnected, the text is echoed but goes nowhere, as typed keys are.
    if (!m_port.IsOpen()) {
        if (bEcho)
            AppendTranscript(text);
        return;
    }
    QueueOutput(m_echo.Text(text, bEcho, GetTickCount()));
}

// Keys, lines and texts go out in the order given, after whatever is queued.
void CHalvexTermDlg::QueueOutput(const CString& bytes)
{
    m_port.Queue(bytes.data(), static_cast<int>(bytes.size()));
}

void CHalvexTermDlg::OnOutput(const OutputReport& report)
{
    m_echo.OnReport(report, GetTickCount());
}
