#include "platform/window/static_control.h"

#include "platform/system/code_page.h"
#include "platform/window/icon_qt.h"
#include "platform/window/paint_dc.h"

#include <QLabel>

StaticControl::StaticControl(const ControlRecord& record, QWidget* parent)
    : Control(new QLabel(parent)),
      m_label(static_cast<QLabel*>(Widget())),
      m_icon(record.kind == ControlKind::Icon)
{
    if (!m_icon) {
        m_label->setTextFormat(Qt::PlainText);
        return;
    }
    const int size = GetSystemMetrics(SM_CXICON);
    m_label->setPixmap(QIconOf(LoadIconResource(record.image)).pixmap(size, size));
    m_label->setFixedSize(size, size);
}

void StaticControl::Place(const QRect& rect)
{
    Control::Place(m_icon ? QRect(rect.topLeft(), m_label->size()) : rect);
}

CString StaticControl::Text() const
{
    return platform::QStringToCodePage(m_label->text());
}

// An icon's picture is its content; a text would take its place.
void StaticControl::SetText(const CString& text)
{
    if (m_icon)
        return;
    m_label->setText(ShownTitle(text));
}
