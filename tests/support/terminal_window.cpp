/*
 * Drives a modal dialog from inside its own event loop and stands in for the operator at its
 * message boxes. WithWindow queues the test's body and starts the loop; within the body, clicks
 * and committed text go to the real widgets, and WaitUntil pumps events until their effect shows.
 * MessageRecorder answers boxes without opening them, whereas NextBox watches for a real one, so
 * the two aren't used for the same box.
 */
#include "tests/support/terminal_window.h"

#include "platform/edit/edit_view.h"
#include "platform/window/message_box.h"
#include "platform/window/window_record.h"
#include "ui/version.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdlib>
#include <stdexcept>

MessageRecorder::MessageRecorder()
{
    SetMessageBoxResponder([this](const CString& text, UINT type, const std::string& details) {
        // Recorded before `whileOpen` runs, so that the callback already finds its own box last in
        // `shown`.
        shown.push_back({text, type, details});
        if (whileOpen)
            whileOpen();
        // The mask drops the icon and default-button flags, so a yes/no box with an icon still
        // gets `yesNoAnswer`.
        return (type & MB_TYPEMASK) == MB_YESNO ? yesNoAnswer : IDOK;
    });
    SetMessageBeepListener([this](UINT) { ++beeps; });
}

std::vector<std::string> MessageRecorder::Texts() const
{
    std::vector<std::string> texts;
    for (const auto& message : shown)
        texts.push_back(message.text);
    return texts;
}

MessageRecorder::~MessageRecorder()
{
    // Both callbacks hold `this`, so they must be taken back before the recorder goes.
    SetMessageBoxResponder({});
    SetMessageBeepListener({});
}

std::filesystem::path PortsFolder()
{
    return std::getenv(version::kPortsVariable);
}

SimOptions InstrumentOn(int comNumber)
{
    SimOptions options;
    options.portsFolder = PortsFolder();
    options.comNumber = comNumber;
    return options;
}

std::unique_ptr<CSimulator> StartInstrument(SimOptions options)
{
    auto instrument = std::make_unique<CSimulator>(std::move(options));
    std::string error;
    if (!instrument->Start(&error))
        throw std::runtime_error("simulator: " + error);
    return instrument;
}

void WithWindow(CDialog& dialog, const std::function<void()>& body)
{
    // The timer can't fire until DoModal runs its loop, and DoModal doesn't return before
    // EndDialog, so the captured references stay valid. A failed ASSERT in `body` only leaves
    // `body`; the dialog is still ended.
    QTimer::singleShot(0, [&dialog, &body] {
        WaitUntil([&] {
            QWidget* window = WidgetOf(&dialog);
            return window != nullptr && window->isVisible() && QApplication::activeWindow() == window &&
                   QApplication::focusWidget() != nullptr;
        });
        body();
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
}

void ConnectBlind(CHalvexTermDlg& dialog)
{
    Click(dialog, IDC_BLIND_CONNECT);
    Click(dialog, IDC_CONNECT);
    // A failure here returns from this function only, and the caller's body goes on.
    ASSERT_TRUE(dialog.m_port.IsOpen());
}

QWidget* Widget(CWnd& dialog, int id)
{
    return WidgetOf(dialog.GetDlgItem(id));
}

void Click(CWnd& dialog, int id)
{
    QTest::mouseClick(Widget(dialog, id), Qt::LeftButton);
}

bool CommitToFocus(const QString& text)
{
    QObject* focus = QApplication::focusObject();
    if (focus == nullptr || !QGuiApplication::inputMethod()->queryFocusObject(Qt::ImEnabled, {}).toBool())
        return false;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(focus, &commit);
    return true;
}

CString Transcript(CHalvexTermDlg& dialog)
{
    return dialog.m_edTerminal.GetWindowText();
}

CEditModel& ModelOf(CEdit& edit)
{
    auto* view = qobject_cast<platform::EditView*>(WidgetOf(&edit));
    if (view == nullptr)
        throw std::logic_error("not an edit control's widget");
    return view->Model();
}

CString Caption(CWnd& dialog, int id)
{
    return dialog.GetDlgItem(id)->GetWindowText();
}

void ClearReceivedLines(CSimulator& instrument)
{
    // Either nothing has come or the last line is complete: after "X\r" it waits for the "\n",
    // which would otherwise arrive after the clearing and lead the next test's text.
    WaitUntil([&] {
        const std::string received = instrument.Received();
        return received.empty() || received.back() == '\n';
    });
    instrument.ClearReceived();
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tried before the clock, so one that already holds succeeds without any
    // event being handled.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

NextBox::NextBox(std::function<void(QMessageBox&)> look, int answer)
    : NextBox([look = std::move(look), answer](QMessageBox& box) {
          look(box);
          box.done(answer);
      })
{
}

NextBox::NextBox(std::function<void(QMessageBox&)> act)
{
    QObject::connect(&m_timer, &QTimer::timeout, [this, act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        // Stopped first, because `act` may run an event loop in which another tick would act on
        // the box a second time.
        m_timer.stop();
        act(*box);
    });
    m_timer.start(10);
}
