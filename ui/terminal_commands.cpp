// The operator's input to the instrument - command lines, typed keys, pasted text - and
// the way out, which hands the instrument back to local control.

#include "link/instrument_commands.h"
#include "platform/message_box.h"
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
        line += instrument::kLineEnd;
        SendCommand(line.c_str());
        AppendTranscript(line.c_str());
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

    m_port.WriteByte(byte);
    if (bEcho)
        AppendTranscript(echo.c_str());
}

void CHalvexTermDlg::SendText(const char* text, bool bEcho)
{
    m_port.Write(text);
    if (bEcho)
        AppendTranscript(text);
}
