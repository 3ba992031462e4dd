// The connection procedure: the Connect button toggles between connecting (open the
// port, wake the instrument, identify it at 38400 baud or else at 9600, or connect
// anyway or blind) and disconnecting.

#include "link/instrument_commands.h"
#include "link/port_failure.h"
#include "platform/window/message_box.h"
#include "platform/window/win_app.h"
#include "ui/halvex_term_dlg.h"
#include "ui/terminal_dialog_template.h"
#include "ui/terminal_texts.h"

#include <cctype>
#include <string>

namespace {

constexpr char kSelectPortFirst[] = "Please select a COM port first.";
constexpr char kCouldNotOpen[] = "Could not open COM port";
constexpr char kCouldNotReopen[] = "Could not reopen COM port";
constexpr char kConnectAnyway[] = "Could not find an instrument connected to that COM port, connect anyway?";
constexpr char kUnknownInstrument[] = "unknown instrument.";
constexpr char kBannerConnectedStart[] = "== Connected to ";
constexpr char kBannerConnectedEnd[] = " ==\r\n";
constexpr char kBannerBlind[] = "== Blind connected ==\r\n";
// The title while connected: "Halvex Terminal \x97 COM3, 9600 baud" (an em dash in
// Windows-1252).
constexpr char kTitlePortStart[] = " \x97 COM";
constexpr char kTitleBaud[] = " baud";

// The number in a text's leading decimal digits ("115200" of the baud list).
int LeadingNumber(const CString& text)
{
    int number = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        number = number * 10 + (c - '0');
    }
    return number;
}

}  // namespace

void CHalvexTermDlg::OnConnect()
{
    // 1. The wait cursor, ended on every way out.
    CWaitCursor wait;
    // 2. Connected: disconnect, sending nothing but the rest of the line being sent.
    if (m_port.IsOpen()) {
        m_port.StopQueue();
        m_port.Close();
        ShowConnection(0, 0);
        AppendTranscript(kBannerDisconnected);
        return;
    }

    // Whatever the echo said of output not sent was said of a connection before this one.
    m_echo.Reset();

    // 3. The operator's choices.
    const int nPort = static_cast<int>(m_cbPort.GetItemData(m_cbPort.GetCurSel()));
    const bool bBlind = GetDlgItem(IDC_BLIND_CONNECT)->SendMessage(BM_GETCHECK) == BST_CHECKED;
    int nBaud = instrument::kFirstBaud;
    if (bBlind) {
        CString speed;
        m_cbBaud.GetLBText(m_cbBaud.GetCurSel(), speed);
        nBaud = LeadingNumber(speed);
    }

    // 4.
    if (nPort == 0) {
        AfxMessageBox(kSelectPortFirst, MB_OK);
        return;
    }

    // 5.
    m_port.Close();
    if (!m_port.Open(nPort, nBaud)) {
        AfxMessageBox(kCouldNotOpen, MB_OK, ExplainPortFailure(m_port.GetLastFailure()));
        return;
    }

    // The banner to come shows, wherever the operator had scrolled to.
    ShowTranscriptEnd();

    if (bBlind) {
        // 6. Nothing goes to the instrument.
        AppendTranscript(kBannerBlind);
    } else {
        // 7, 8. Wake, drain and identify at the first speed.
        WakeAndDrain();
        CString reply = Query(instrument::kIdentityQuery);

        if (!NamesInstrument(reply)) {
            // 9. The same at the fallback speed.
            m_port.Close();
            nBaud = instrument::kFallbackBaud;
            if (!m_port.Open(nPort, nBaud)) {
                AfxMessageBox(kCouldNotReopen, MB_OK, ExplainPortFailure(m_port.GetLastFailure()));
                return;
            }
            WakeAndDrain();
            reply = Query(instrument::kIdentityQuery);
        }

        if (!NamesInstrument(reply)) {
            // 10. Ask, with the port closed.
            m_port.Close();
            if (AfxMessageBox(kConnectAnyway, MB_YESNO) != IDYES)
                return;
            // 11. Reopened at the first speed, with no wake-up.
            nBaud = instrument::kFirstBaud;
            if (!m_port.Open(nPort, nBaud)) {
                AfxMessageBox(kCouldNotReopen, MB_OK, ExplainPortFailure(m_port.GetLastFailure()));
                return;
            }
            reply = kUnknownInstrument;
        }

        // 12. The banner, the stored setting back in its box, the error queue read.
        AppendTranscript((kBannerConnectedStart + reply + kBannerConnectedEnd).c_str());
        UpdateData(FALSE);
        Query(instrument::kErrorQuery);
    }

    // 13. Connected.
    ShowConnection(nPort, nBaud);
    GetDlgItem(IDC_TERMINAL)->SetFocus();
}

void CHalvexTermDlg::ShowConnection(int nPort, int nBaud)
{
    const bool connected = nPort != 0;
    GetDlgItem(IDC_CONNECT)->SetWindowText(connected ? kCaptionDisconnect : kCaptionConnect);
    GetDlgItem(IDOK)->EnableWindow(connected ? TRUE : FALSE);
    CString title = TerminalDialogTemplate().caption;
    if (connected)
        title += kTitlePortStart + std::to_string(nPort) + ", " + std::to_string(nBaud) + kTitleBaud;
    SetWindowText(title.c_str());
}

CString CHalvexTermDlg::Query(const char* command)
{
    m_port.Write(command);
    return m_port.ReadLine(instrument::kReplyTimeoutMs);
}

int CHalvexTermDlg::SendCommand(const char* text)
{
    return m_port.Write(text);
}

void CHalvexTermDlg::WakeAndDrain()
{
    SendCommand(instrument::kWakeUp);
    SendCommand(instrument::kTerminalOff);
    for (int read = 0; read < instrument::kDrainMaxLines; ++read)
        if (m_port.ReadLine(instrument::kDrainLineTimeoutMs).empty())
            break;
}

bool CHalvexTermDlg::NamesInstrument(const CString& reply)
{
    for (const char* brand : instrument::kBrandWords)
        if (reply.find(brand) != CString::npos)
            return true;
    return false;
}
