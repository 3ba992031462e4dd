#include "platform/window/edit.h"

#include "platform/edit/edit_view.h"
#include "platform/window/window_record.h"

void CEdit::SetAccessibleTerminal()
{
    if (auto* view = dynamic_cast<platform::EditView*>(WidgetOf(this)))
        view->SetTerminal(true);
}

CEditModel* CEdit::Model() const
{
    auto* view = dynamic_cast<platform::EditView*>(WidgetOf(this));
    return view != nullptr ? &view->Model() : nullptr;
}

int CEdit::GetWindowTextLength() const
{
    const CEditModel* model = Model();
    return model != nullptr ? model->GetWindowTextLength() : 0;
}

UINT CEdit::GetLimitText() const
{
    const CEditModel* model = Model();
    return model != nullptr ? static_cast<UINT>(model->GetLimitText()) : 0;
}

void CEdit::SetLimitText(UINT limit)
{
    SendMessage(EM_SETLIMITTEXT, limit);
}

void CEdit::SetSel(int start, int end, BOOL noScroll)
{
    if (CEditModel* model = Model())
        model->SetSel(start, end, noScroll != FALSE);
}

// The control keeps no undo, so `canUndo` changes nothing.
void CEdit::ReplaceSel(const char* text, BOOL /*canUndo*/)
{
    if (CEditModel* model = Model())
        model->ReplaceSel(text != nullptr ? text : "");
}

int CEdit::GetLineCount() const
{
    const CEditModel* model = Model();
    return model != nullptr ? model->GetLineCount() : 1;
}

int CEdit::GetLine(int index, char* buffer, int maxLength) const
{
    const CEditModel* model = Model();
    return model != nullptr ? model->GetLine(index, buffer, maxLength) : 0;
}

void CEdit::LineScroll(int lines, int characters)
{
    if (CEditModel* model = Model())
        model->LineScroll(lines, characters);
}
