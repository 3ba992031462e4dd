/*
 * Wraps a QGroupBox as a control whose window text is the box's title, converted between the
 * program's code page and Qt's Unicode in each direction.
 */
#include "platform/window/group_box_control.h"

#include "platform/system/code_page.h"

#include <QGroupBox>

GroupBoxControl::GroupBoxControl(const ControlRecord&, QWidget* parent)
    : Control(new QGroupBox(parent)),
      m_group(static_cast<QGroupBox*>(Widget()))
{
    m_group->setFocusPolicy(Qt::NoFocus);
}

CString GroupBoxControl::Text() const
{
    return platform::QStringToCodePage(m_group->title());
}

void GroupBoxControl::SetText(const CString& text)
{
    m_group->setTitle(platform::CodePageToQString(text));
}
