#include "platform/window/control.h"

#include "platform/system/code_page.h"
#include "platform/window/win_messages.h"

#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstring>

Control::Control(QWidget* widget) : m_widget(widget) {}

Control::~Control() = default;

LRESULT Control::WindowProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT: {
        const char* text = TextOf(lParam);
        SetText(wParam != 0 ? CString(text, wParam) : CString(text));
        return TRUE;
    }
    case WM_GETTEXTLENGTH: return TextLength();
    case WM_GETTEXT: {
        // As much as the buffer holds, and the terminating NUL; the count without it.
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0)
            return 0;
        const CString text = Text();
        const std::size_t copied = std::min<std::size_t>(text.size(), wParam - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
        return static_cast<LRESULT>(copied);
    }
    default: return 0;
    }
}

void Control::Place(const QRect& rect)
{
    m_widget->setGeometry(rect);
}

void Control::SetAccessibleName(const QString& name)
{
    m_widget->setAccessibleName(name);
}

QString Control::ShownTitle(const CString& text)
{
    return platform::CodePageToQString(text)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
