#pragma once
// CHalvexTermDlg: the terminal window. It owns the serial channel to the instrument,
// the controls' objects and the "Quiet disconnect" setting; its handlers connect,
// poll, send and leave.

#include "link/serial_port.h"
#include "platform/window/combo_box.h"
#include "platform/window/dialog.h"
#include "platform/window/edit.h"
#include "ui/command_edit.h"
#include "ui/echo_edit.h"
#include "ui/resource.h"

#include <deque>

inline constexpr UINT_PTR TIMER_PORT_RESCAN = 2;
inline constexpr UINT_PTR TIMER_POLL = 3;

class CHalvexTermDlg : public CDialog {
public:
    explicit CHalvexTermDlg(CWnd* pParent = nullptr);
    ~CHalvexTermDlg() override;

    // Adds text at the end of the transcript, keeping it under its limit by dropping the
    // oldest text, and brings the end into view.
    void AppendTranscript(const char* text);
    // Refills the port list; a chosen port that went is awaited back, and nothing else
    // is selected by itself meanwhile.
    void RefreshPortList(CComboBox& cbPort, int nPreferredPort, bool bSelectNewPort);

    // A typed character to the instrument (CR connects first when needed), echoed when
    // asked; pasted text likewise, unchanged.
    void TypeChar(UINT nChar, bool bEcho);
    // Whether the last TypeChar echoed its character: one that did not go out is not.
    bool LastCharEchoed() const { return m_bLastCharEchoed; }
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
    // leaves, so a long text never holds the window.
    void QueueOutput(const CString& bytes, const CString& echo, bool bKey, bool bEcho);
    void OnOutput(const OutputReport& report);
    void EchoOutput(int sent);
    void EchoKey(const CString& echo);
    void StopOutput();  // what waits is dropped, and the banner says so
    void AppendBannerLine(const CString& banner);
    static bool NamesInstrument(const CString& reply);

    // Queued, not yet gone: what to echo when it goes.
    struct Outgoing {
        int bytes = 0;  // on the line
        CString echo;   // a text: its bytes; a key: what it shows ("\r\n" for CR)
        bool bKey = false;
        bool bEcho = false;
    };
    std::deque<Outgoing> m_outgoing;
    int m_nFrontGone = 0;          // bytes of the front one that went
    WriteOutcome m_run;            // the run of queued output under way: handed over, and gone
    bool m_bTyping = false;        // inside TypeChar's hand-over: its echo is the key's own
    bool m_bRunShown = false;      // a long text's run has its lines: started, going, done
    bool m_bRunKeysOnly = true;    // the run holds typed keys alone
    int m_nShownFrom = 0;          // bytes of the run gone before its first line
    DWORD m_nShownAt = 0;          // when its last line went into the transcript
    bool m_bNotSentShown = false;  // a banner already says that bytes did not go out
    bool m_bFollowEnd = true;      // the transcript's view follows its end
    int m_nTopLeft = 0;            // its first visible line as the last append left it
    bool m_bLastCharEchoed = false;
    int m_nAwaitedPort = 0;  // the chosen port that went, until it is back or another is chosen
};
