#include "platform/window/combo_box.h"

#include "platform/system/code_page.h"
#include "platform/window/window_record.h"

#include <QComboBox>
#include <QTextDocument>

namespace {

QComboBox* ComboOf(const CWnd& window)
{
    return qobject_cast<QComboBox*>(WidgetOf(&window));
}

bool IsIndex(const QComboBox* combo, int index)
{
    return combo != nullptr && index >= 0 && index < combo->count();
}

}  // namespace

int CComboBox::AddString(const CString& text)
{
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CComboBox::GetCount() const
{
    const QComboBox* combo = ComboOf(*this);
    return combo != nullptr ? combo->count() : 0;
}

int CComboBox::GetCurSel() const
{
    const QComboBox* combo = ComboOf(*this);
    return combo != nullptr ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    QComboBox* combo = ComboOf(*this);
    if (combo == nullptr)
        return CB_ERR;
    if (!IsIndex(combo, index)) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(index);
    return index;
}

void CComboBox::ResetContent()
{
    if (QComboBox* combo = ComboOf(*this))
        combo->clear();
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    const QComboBox* combo = ComboOf(*this);
    if (!IsIndex(combo, index))
        return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(combo->itemData(index).toULongLong());
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    QComboBox* combo = ComboOf(*this);
    if (!IsIndex(combo, index))
        return CB_ERR;
    combo->setItemData(index, QVariant::fromValue(static_cast<qulonglong>(data)));
    return 0;
}

void CComboBox::GetLBText(int index, CString& text) const
{
    const QComboBox* combo = ComboOf(*this);
    text = IsIndex(combo, index) ? platform::QStringToCodePage(combo->itemText(index)) : CString();
}

void CComboBox::SetItemToolTip(int index, const std::string& utf8)
{
    QComboBox* combo = ComboOf(*this);
    if (!IsIndex(combo, index))
        return;
    // A tooltip is shown as markup when it looks like markup; plain text that does is
    // handed over as markup that shows it as it is.
    QString tip = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (Qt::mightBeRichText(tip))
        tip = Qt::convertFromPlainText(tip, Qt::WhiteSpacePre);
    combo->setItemData(index, tip, Qt::ToolTipRole);
}
