// Between the operator's actions: the poll moves what the instrument sent into the
// transcript and notices a lost link; device changes refresh the port list. The poll's
// 1 ms timer ticks when input arrives, 1 ms apart while bytes still wait, and once after
// the port closes, whatever closed it; on a quiet line it does not tick at all.

#include "link/port_failure.h"
#include "platform/window/message_box.h"
#include "ui/halvex_term_dlg.h"
#include "ui/terminal_texts.h"

#include <algorithm>

namespace {

constexpr int kReceiveMax = 127;  // bytes a receive step moves at most
constexpr UINT kRescanDelayMs = 500;
constexpr char kInstrumentDisconnected[] = "Instrument disconnected.";

}  // namespace

void CHalvexTermDlg::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_POLL:
        if (m_port.IsOpen())
            ReceivePending();
        else
            SuperviseLink();
        return;
    case TIMER_PORT_RESCAN:
        KillTimer(TIMER_PORT_RESCAN);
        RefreshPortList(m_cbPort, 0, !m_port.IsOpen());
        return;
    default: Default();
    }
}

void CHalvexTermDlg::ReceivePending()
{
    char buffer[kReceiveMax + 1];
    const int received = m_port.Read(buffer, kReceiveMax);
    if (received == 0)
        return;
    // A NUL would end the text there and hide what follows it; it is dropped instead, so
    // nothing else received is lost.
    char* end = std::remove(buffer, buffer + received, '\0');
    *end = '\0';
    if (end != buffer)
        AppendTranscript(buffer);
}

// The port closed itself while the caption still says Disconnect: the link was lost.
// The caption changes before the box opens, so ticks inside the box find nothing to do.
void CHalvexTermDlg::SuperviseLink()
{
    if (GetDlgItem(IDC_CONNECT)->GetWindowText() != kCaptionDisconnect)
        return;
    ShowConnection(0, 0);
    m_echo.Reset();
    // The list left on "<Select Port>" while connected chose no other port: the lost one
    // is awaited, so that the next refresh does not fall to the lowest port, another
    // instrument.
    if (m_cbPort.GetItemData(m_cbPort.GetCurSel()) == 0)
        m_nAwaitedPort = m_port.GetLastFailure().port;
    if (IsDlgButtonChecked(IDC_QUIET_DISCONNECT) != BST_CHECKED)
        AfxMessageBox(kInstrumentDisconnected, MB_OK, ExplainPortFailure(m_port.GetLastFailure()));
    AppendTranscript(kBannerDisconnected);
}

BOOL CHalvexTermDlg::OnDeviceChange(UINT nEventType, DWORD_PTR)
{
    // Each arrival or removal restarts the countdown: a burst gives one refresh.
    if (nEventType == DBT_DEVICEARRIVAL || nEventType == DBT_DEVICEREMOVECOMPLETE) {
        KillTimer(TIMER_PORT_RESCAN);
        SetTimer(TIMER_PORT_RESCAN, kRescanDelayMs, nullptr);
    }
    return static_cast<BOOL>(Default());
}
