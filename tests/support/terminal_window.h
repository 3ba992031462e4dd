#pragma once
// The terminal window driven as an operator would: it runs in its own modal loop, the
// test acts inside that loop, message boxes are answered by a responder that records
// them, and a simulated instrument is published in the run's ports folder.

#include "platform/edit/edit_model.h"
#include "sim/simulator.h"
#include "platform/window/window_record.h"
#include "ui/halvex_term_dlg.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ShownMessage {
    std::string text;
    UINT type;
    std::string details;  // the informative text under it
};

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    std::vector<ShownMessage> shown;
    // The first line of each box shown, in turn.
    std::vector<std::string> Texts() const;
    int beeps = 0;  // MessageBeep, which refuses a key
    int yesNoAnswer = IDNO;
    // Runs while a box is "open", inside its modal loop.
    std::function<void()> whileOpen;
};

// The run's ports folder ($HALVEXTERM_PORTS).
std::filesystem::path PortsFolder();

// Starts a simulated instrument on COM<number> in the ports folder.
std::unique_ptr<CSimulator> StartInstrument(SimOptions options);
SimOptions InstrumentOn(int comNumber);
// Forgets what the instrument has received once the last line sent to it has wholly
// arrived: it answers on CR, so the LF may still be on the wire.
void ClearReceivedLines(CSimulator& instrument);

// Opens the window, runs `body` inside its modal loop once it shows, then ends it.
void WithWindow(CDialog& dialog, const std::function<void()>& body);

// Ticks "Blind connect" and presses "Connect": the port opens at the chosen speed and
// nothing goes to the instrument.
void ConnectBlind(CHalvexTermDlg& dialog);

// Widgets of the window, to post real input to.
QWidget* Widget(CWnd& dialog, int id);
void Click(CWnd& dialog, int id);
// What an input method does with a composed character: commits it to the focus object,
// which must be one that takes input methods. False when it does not.
bool CommitToFocus(const QString& text);
CString Transcript(CHalvexTermDlg& dialog);
// The model behind an edit control: its lines, page and scroll position as drawn.
CEditModel& ModelOf(CEdit& edit);
CString Caption(CWnd& dialog, int id);

// Pumps events until `condition` holds or the time runs out.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

// Acts on the next real message box once it shows (no responder may be set): `look` sees
// it, and it is then ended with `answer`; or `act` answers it itself, as a key would.
class NextBox {
public:
    NextBox(std::function<void(QMessageBox&)> look, int answer);
    explicit NextBox(std::function<void(QMessageBox&)> act);

private:
    QTimer m_timer;
};
