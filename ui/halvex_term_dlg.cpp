/*
 * Sets up the terminal window and handles its system menu, painting, sizing and simple buttons.
 * The constructor registers the resources, loads the icon and reads the saved setting;
 * OnInitDialog then binds the controls and gives them their first state, on which the handlers
 * rely. The destructor detaches the port's listener and writes the setting back.
 */
#include "ui/halvex_term_dlg.h"

#include "link/port_list.h"
#include "platform/window/paint_dc.h"
#include "platform/system/string_table.h"
#include "ui/about_dlg.h"
#include "ui/string_table.h"
#include "platform/window/data_exchange.h"
#include "platform/window/win_app.h"
#include "ui/app_icon.h"
#include "ui/terminal_dialog_template.h"

namespace {

constexpr char kSettingsSection[] = "Settings";
constexpr char kQuietDisconnectEntry[] = "QuietDisconnect";
constexpr UINT kPollPeriodMs = 1;
constexpr int kBaudListDefault = 1;  // "38400"
constexpr UINT kTranscriptLimit = 60000;
// What a screen reader calls the two text controls (the group box and the hint beside
// them are no labels it can tie to them), and what it says of the transcript, which
// keeps every key but Ctrl+Tab.
constexpr char kPortName[] = "Port";
constexpr char kCommandName[] = "Command";
constexpr char kTranscriptName[] = "Transcript";
constexpr char kTranscriptHelp[] = "Keys typed here go to the instrument. Ctrl+Tab leaves.";
// How far the window's right and bottom edges keep from "Send" and "Exit", and the
// transcript's from the window's.
constexpr int kSizingMargin = 20;

}  // namespace

// A dialog sends IDCANCEL for Esc too, so OnExit answers that key as well as the button.
BEGIN_MESSAGE_MAP(CHalvexTermDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_DEVICECHANGE()
    ON_BN_CLICKED(IDOK, &CHalvexTermDlg::OnSend)
    ON_BN_CLICKED(IDCANCEL, &CHalvexTermDlg::OnExit)
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_CONNECT, &CHalvexTermDlg::OnConnect)
    ON_WM_SIZING()
    ON_BN_CLICKED(IDC_BLIND_CONNECT, &CHalvexTermDlg::OnBlindConnect)
    ON_BN_CLICKED(IDC_CLEAR, &CHalvexTermDlg::OnClear)
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

CHalvexTermDlg::CHalvexTermDlg(CWnd* pParent) : CDialog(TerminalDialogTemplate(), pParent)
{
    m_bQuietDisconnect = FALSE;
    // Must come before LoadIcon below, which finds IDR_MAINFRAME only once it is registered.
    RegisterAppIcon();
    RegisterStringTable();
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
    m_bQuietDisconnect = static_cast<BOOL>(AfxGetApp()->GetProfileInt(kSettingsSection, kQuietDisconnectEntry, 0));
    // The lambda holds this, so the destructor has to clear the listener before the window object
    // goes.
    m_port.SetOutputListener([this](const OutputReport& report) { OnOutput(report); });
}

CHalvexTermDlg::~CHalvexTermDlg()
{
    // The controls the echo goes to are gone before the channel is.
    m_port.SetOutputListener(nullptr);
    SaveSettings();
}

void CHalvexTermDlg::SaveSettings()
{
    // Writes the member and does not read the check box, whose state reaches it through DDX_Check.
    AfxGetApp()->WriteProfileInt(kSettingsSection, kQuietDisconnectEntry, m_bQuietDisconnect ? 1 : 0);
}

void CHalvexTermDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PORT, m_cbPort);
    DDX_Control(pDX, IDC_TERMINAL, m_edTerminal);
    DDX_Control(pDX, IDC_COMMAND, m_edCommand);
    DDX_Control(pDX, IDC_BAUD, m_cbBaud);
    DDX_Check(pDX, IDC_QUIET_DISCONNECT, m_bQuietDisconnect);
}

BOOL CHalvexTermDlg::OnInitDialog()
{
    // Comes first because the base class runs DoDataExchange, which ties the control members used
    // below to their windows.
    CDialog::OnInitDialog();

    // FALSE asks for this window's own copy of the menu, which can be changed; TRUE would reset it
    // to the standard one.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        LoadStringResource(IDS_ABOUTBOX, strAboutMenu);
        if (!strAboutMenu.empty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    RefreshPortList(m_cbPort, 0, true);
    SetSerialPollTimer(TIMER_POLL, kPollPeriodMs);
    m_cbBaud.SetCurSel(kBaudListDefault);
    // Until this is set, CEchoEdit drops typed characters and pasted text instead of sending them.
    m_edTerminal.m_pOwner = this;
    m_edTerminal.SetLimitText(kTranscriptLimit);
    m_cbPort.SetAccessibleName(kPortName);
    m_edCommand.SetAccessibleName(kCommandName);
    m_edTerminal.SetAccessibleName(kTranscriptName);
    m_edTerminal.SetAccessibleDescription(kTranscriptHelp);
    // So that a screen reader speaks replies as they arrive, as it does in terminals.
    m_edTerminal.SetAccessibleTerminal();
    // TRUE leaves the first focus to the dialog; FALSE would mean it had been set here.
    return TRUE;
}

void CHalvexTermDlg::OnSysCommand(UINT nID, LPARAM)
{
    // The system uses the low four bits of nID itself, so they are masked off: 0xF012 compares as
    // 0xF010. IDM_ABOUTBOX must therefore have those bits clear to match.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    Default();
}

// Where the platform paints a minimised window, it shows the icon centred.
void CHalvexTermDlg::OnPaint()
{
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    // Adding 1 rounds an odd gap up: a width of 37 with a 32-pixel icon gives (37 - 32 + 1) / 2 =
    // 3.
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CHalvexTermDlg::OnQueryDragIcon()
{
    return m_hIcon;
}

// Adds m_nAwaitedPort to the caller's arguments. The leading :: picks the free function; the bare
// name would find this member.
void CHalvexTermDlg::RefreshPortList(CComboBox& cbPort, int nPreferredPort, bool bSelectNewPort)
{
    ::RefreshPortList(cbPort, nPreferredPort, bSelectNewPort, m_nAwaitedPort);
}

// pRect is the proposed window in screen coordinates, as are the rectangles read below, so they
// compare directly. Changes to it become the size the window takes.
void CHalvexTermDlg::OnSizing(UINT, RECT* pRect)
{
    RECT send {};
    RECT exit {};
    RECT terminal {};
    GetDlgItem(IDOK)->GetWindowRect(&send);
    GetDlgItem(IDCANCEL)->GetWindowRect(&exit);
    m_edTerminal.GetWindowRect(&terminal);

    // With "Send" ending at 700, a right edge dragged to 650 is put back to 720.
    if (pRect->right < send.right + kSizingMargin)
        pRect->right = send.right + kSizingMargin;
    if (pRect->bottom < exit.bottom + kSizingMargin)
        pRect->bottom = exit.bottom + kSizingMargin;

    Default();

    // Runs after the limits so it uses the corrected edges. With the right edge at 900 and the
    // transcript's left at 110, the width is 900 - 110 - 20 = 770. SWP_NOMOVE makes the two zeros
    // count for nothing.
    m_edTerminal.SetWindowPos(nullptr, 0, 0, pRect->right - terminal.left - kSizingMargin,
                              pRect->bottom - terminal.top - kSizingMargin, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CHalvexTermDlg::OnBlindConnect()
{
    // The baud list is only hidden, so its selection outlasts unticking the box.
    const int show = IsDlgButtonChecked(IDC_BLIND_CONNECT) == BST_CHECKED ? SW_SHOW : SW_HIDE;
    m_cbBaud.ShowWindow(show);
    GetDlgItem(IDC_BAUD_LABEL)->ShowWindow(show);
}

void CHalvexTermDlg::OnClear()
{
    m_edTerminal.SetWindowText("");
    ShowTranscriptEnd();
}
