#pragma once
// CHalvexTermDlg: the terminal window. It owns the serial channel to the instrument,
// the controls' objects and the "Quiet disconnect" setting; its handlers connect,
// poll, send and leave.

#include "link/output_echo.h"
#include "link/serial_port.h"
#include "platform/window/combo_box.h"
#include "platform/window/dialog.h"
#include "platform/window/edit.h"
#include "ui/command_edit.h"
#include "ui/echo_edit.h"
#include "ui/resource.h"

inline constexpr UINT_PTR TIMER_PORT_RESCAN = 2;
inline constexpr UINT_PTR TIMER_POLL = 3;

class CHalvexTermDlg : public CDialog {
public:
    explicit CHalvexTermDlg(CWnd* pParent = nullptr);
    ~CHalvexTermDlg() override;

    // Adds text at the end of the transcript, keeping it under its limit by dropping the
    // oldest text, and brings the end into view.
    void AppendTranscript(const char* text);
    // Brings the transcript's end into view, and has the view follow it again.
    void ShowTranscriptEnd();
    // Refills the port list; a chosen port that went is awaited back, and nothing else
    // is selected by itself meanwhile.
    void RefreshPortList(CComboBox& cbPort, int nPreferredPort, bool bSelectNewPort);

    // A typed character to the instrument (CR connects first when needed), echoed when
    // asked; pasted text likewise, unchanged.
    void TypeChar(UINT nChar, bool bEcho);
    void SendText(const char* text, bool bEcho);

    // Writes a command (which carries its own line end) and reads one reply line.
    CString Query(const char* command);
    int SendCommand(const char* text);

    CSerialPort m_port;
    HICON m_hIcon;
    CComboBox m_cbPort;
    CEchoEdit m_edTerminal;
    CCommandEdit m_edCommand;
    CComboBox m_cbBaud;
    BOOL m_bQuietDisconnect;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
    void OnSend();
    void OnExit();
    void OnEndSession(BOOL bEnding);
    void OnTimer(UINT_PTR nIDEvent);
    void OnConnect();
    void OnSizing(UINT fwSide, RECT* pRect);
    void OnBlindConnect();
    void OnClear();

    DECLARE_MESSAGE_MAP()

private:
    void SaveSettings();
    void WakeAndDrain();
    void ReceivePending();
    void SuperviseLink();
    // Output to the instrument goes through the channel's queue and is echoed as it
    // leaves (m_echo), so a long text never holds the window.
    void QueueOutput(const CString& bytes);
    void OnOutput(const OutputReport& report);
    // Lets the line being sent finish, hands the instrument back to local control on a
    // line of its own, and closes the port: every way out does this.
    void LeaveInstrument();
    static bool NamesInstrument(const CString& reply);
    // Connected to COMn at nBaud, or not (nPort 0): the Connect button's caption, "Send",
    // and the window's title, which names the port and the line while connected so that
    // the task bar, Alt+Tab and a screen reader tell two instruments' windows apart.
    void ShowConnection(int nPort, int nBaud);

    // The transcript as the echo of output sees it.
    class TranscriptEcho : public EchoTranscript {
    public:
        explicit TranscriptEcho(CHalvexTermDlg& dialog) : m_dialog(dialog) {}
        void Append(const CString& text) override;
        bool AtLineStart() const override;
        void EraseBackspace() override;

    private:
        CHalvexTermDlg& m_dialog;
    };
    TranscriptEcho m_transcriptEcho {*this};
    OutputEcho m_echo {m_transcriptEcho};
    bool m_bFollowEnd = true;  // the transcript's view follows its end
    int m_nTopLeft = 0;        // its first visible line as the last append left it
    int m_nAwaitedPort = 0;    // the chosen port that went, until it is back or another is chosen
};
