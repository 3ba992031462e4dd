#include "platform/window/combo_box_control.h"

#include "platform/system/code_page.h"
#include "platform/window/win_messages.h"

#include <QComboBox>
#include <QLabel>
#include <QTextDocument>
#include <cstring>

ComboBoxControl::ComboBoxControl(const ControlRecord&, QWidget* parent)
    : Control(new QComboBox(parent)),
      m_combo(static_cast<QComboBox*>(Widget()))
{
    m_combo->setEditable(false);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
}

LRESULT ComboBoxControl::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CB_ADDSTRING: return AddString(TextOf(lParam));
    case CB_GETCOUNT: return m_combo->count();
    case CB_GETCURSEL: return m_combo->currentIndex();
    case CB_SETCURSEL: return SetCurSel(wParam);
    case CB_RESETCONTENT: m_combo->clear(); return 0;
    case CB_GETITEMDATA:
        return IsIndex(wParam) ? static_cast<LRESULT>(m_combo->itemData(static_cast<int>(wParam)).toULongLong())
                               : CB_ERR;
    case CB_SETITEMDATA:
        if (!IsIndex(wParam))
            return CB_ERR;
        m_combo->setItemData(static_cast<int>(wParam), QVariant::fromValue(static_cast<qulonglong>(lParam)));
        return 0;
    case CB_GETLBTEXTLEN:
        return IsIndex(wParam) ? static_cast<LRESULT>(
                                     platform::QStringToCodePage(m_combo->itemText(static_cast<int>(wParam))).size())
                               : CB_ERR;
    case CB_GETLBTEXT: return GetLBText(wParam, reinterpret_cast<char*>(lParam));
    case CB_SETITEMTOOLTIP: SetItemToolTip(wParam, reinterpret_cast<const char*>(lParam)); return 0;
    default: return Control::WindowProc(hWnd, message, wParam, lParam);
    }
}

bool ComboBoxControl::IsIndex(WPARAM index) const
{
    return index < static_cast<WPARAM>(m_combo->count());
}

LRESULT ComboBoxControl::AddString(const char* text)
{
    // Adding never selects: a list that had no selection keeps none.
    const int selected = m_combo->currentIndex();
    m_combo->addItem(platform::CodePageToQString(text));
    m_combo->setCurrentIndex(selected);
    return m_combo->count() - 1;
}

LRESULT ComboBoxControl::SetCurSel(WPARAM index)
{
    if (!IsIndex(index)) {
        m_combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    m_combo->setCurrentIndex(static_cast<int>(index));
    return static_cast<LRESULT>(index);
}

// The item's text and a terminating NUL: the buffer holds CB_GETLBTEXTLEN bytes and one.
LRESULT ComboBoxControl::GetLBText(WPARAM index, char* buffer) const
{
    if (!IsIndex(index) || buffer == nullptr)
        return CB_ERR;
    const CString text = platform::QStringToCodePage(m_combo->itemText(static_cast<int>(index)));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

void ComboBoxControl::SetItemToolTip(WPARAM index, const char* utf8)
{
    if (!IsIndex(index) || utf8 == nullptr)
        return;
    // A tooltip is shown as markup when it looks like markup; plain text that does is
    // handed over as markup that shows it as it is.
    QString tip = QString::fromUtf8(utf8);
    if (Qt::mightBeRichText(tip))
        tip = Qt::convertFromPlainText(tip, Qt::WhiteSpacePre);
    m_combo->setItemData(static_cast<int>(index), tip, Qt::ToolTipRole);
}

void ComboBoxControl::Place(const QRect& rect)
{
    m_combo->setGeometry(QRect(rect.topLeft(), QSize(rect.width(), m_combo->sizeHint().height())));
}

CString ComboBoxControl::Text() const
{
    return platform::QStringToCodePage(m_combo->currentText());
}

void ComboBoxControl::SetAccessibleName(const QString& name)
{
    Control::SetAccessibleName(name);
    // Qt names a drop-down list by its current entry where assistive technology speaks
    // AT-SPI, and takes the list's own name from a label that points at it. So the list
    // gets one, never shown.
    QWidget* parent = m_combo->parentWidget();
    if (parent == nullptr)
        return;
    QLabel* label = nullptr;
    for (QLabel* sibling : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (sibling->buddy() == m_combo)
            label = sibling;
    if (label == nullptr) {
        label = new QLabel(parent);
        label->setBuddy(m_combo);
        label->hide();
        // A reader then says the label, and of the list no value: Qt gives a closed list
        // none it can read. Its description is read with it and again when it changes,
        // so it carries the entry shown.
        m_combo->setAccessibleDescription(m_combo->currentText());
        QObject::connect(m_combo, &QComboBox::currentTextChanged, m_combo, &QWidget::setAccessibleDescription);
    }
    label->setText(name);
}
