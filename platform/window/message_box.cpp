#include "platform/window/message_box.h"

#include "platform/system/code_page.h"
#include "platform/window/win_app.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>

namespace {

constexpr int kDetailsWidthChars = 60;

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

int AfxMessageBox(const CString& text, UINT type, const std::string& details)
{
    if (Responder())
        return Responder()(text, type, details);

    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    const CWinApp* app = AfxGetApp();
    QMessageBox box(yesNo ? QMessageBox::Question : QMessageBox::Warning,
                    platform::CodePageToQString(app != nullptr ? app->m_pszAppName : CString()),
                    platform::CodePageToQString(text), yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    // A question's default is Yes, its first button, as the design's boxes have it: a
    // theme that puts No first (GNOME's order) would otherwise focus No, and Enter would
    // answer the opposite of what it answers elsewhere.
    if (yesNo)
        box.setDefaultButton(QMessageBox::Yes);
    // Both texts are plain text always: the second names what the system said (device
    // paths, program and group names), which anyone may choose to look like markup.
    box.setTextFormat(Qt::PlainText);
    if (!details.empty()) {
        box.setInformativeText(QString::fromUtf8(details.data(), static_cast<qsizetype>(details.size())));
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            // As wide as a line of prose, so that a device path or a command to type is not
            // broken over several short lines under a short first line.
            label->setMinimumWidth(label->fontMetrics().averageCharWidth() * kDetailsWidthChars);
        }
    }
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
