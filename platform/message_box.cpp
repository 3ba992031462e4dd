#include "platform/message_box.h"

#include "platform/code_page.h"
#include "platform/win_app.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

namespace {

MessageBoxResponder& Responder()
{
    static MessageBoxResponder responder;
    return responder;
}

MessageBeepListener& BeepListener()
{
    static MessageBeepListener listener;
    return listener;
}

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder)
{
    Responder() = std::move(responder);
}

int AfxMessageBox(const CString& text, UINT type)
{
    if (Responder())
        return Responder()(text, type);

    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    const CWinApp* app = AfxGetApp();
    QMessageBox box(yesNo ? QMessageBox::Question : QMessageBox::Warning,
                    platform::CodePageToQString(app != nullptr ? app->m_pszAppName : CString()),
                    platform::CodePageToQString(text), yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    // A wait cursor begun by the caller would otherwise hang over a box that waits for
    // the operator.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    const int answer = box.exec();
    if (waiting)
        QApplication::restoreOverrideCursor();
    switch (answer) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return yesNo ? IDNO : IDOK;
    }
}

BOOL MessageBeep(UINT type)
{
    if (BeepListener())
        BeepListener()(type);
    else
        QApplication::beep();
    return TRUE;
}

void SetMessageBeepListener(MessageBeepListener listener)
{
    BeepListener() = std::move(listener);
}
