#include "platform/edit/edit_view_accessible.h"

#include "platform/system/code_page.h"
#include "platform/edit/edit_view.h"

#include <algorithm>

namespace platform {

EditViewAccessible::EditViewAccessible(EditView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

// A screen reader speaks text that arrives unprompted only in a terminal.
QAccessible::Role EditViewAccessible::role() const
{
    return View()->IsTerminal() ? QAccessible::Terminal : QAccessible::EditableText;
}

QAccessibleInterface* EditViewAccessible::Create(const QString& /*key*/, QObject* object)
{
    auto* view = qobject_cast<EditView*>(object);
    return view != nullptr ? new EditViewAccessible(view) : nullptr;
}

EditView* EditViewAccessible::View() const
{
    return static_cast<EditView*>(widget());
}

QAccessible::State EditViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = View()->IsReadOnly();
    state.editable = !View()->IsReadOnly();
    state.multiLine = View()->IsMultiLine();
    state.selectableText = true;
    return state;
}

QString EditViewAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return CodePageToQString(View()->Model().GetWindowText());
    return QAccessibleWidget::text(type);
}

void* EditViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The code page has one character for each byte, so offsets here are text positions.

void EditViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && selectionCount() == 1)
        View()->Model().GetSel(*startOffset, *endOffset);
}

int EditViewAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    View()->Model().GetSel(start, end);
    return start != end ? 1 : 0;
}

void EditViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void EditViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        View()->Model().SetSel(-1, 0);
}

void EditViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        View()->Model().SetSel(startOffset, endOffset);
}

int EditViewAccessible::cursorPosition() const
{
    return View()->Model().GetCaret();
}

void EditViewAccessible::setCursorPosition(int position)
{
    View()->Model().SetSel(position, position);
}

QString EditViewAccessible::text(int startOffset, int endOffset) const
{
    return CodePageToQString(View()->Model().TextRange(startOffset, endOffset));
}

int EditViewAccessible::characterCount() const
{
    return View()->Model().GetWindowTextLength();
}

QRect EditViewAccessible::characterRect(int offset) const
{
    const QRect cell = View()->CharacterRect(offset);
    return QRect(View()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

int EditViewAccessible::offsetAtPoint(const QPoint& point) const
{
    return View()->PositionAt(View()->viewport()->mapFromGlobal(point));
}

void EditViewAccessible::scrollToSubstring(int startIndex, int /*endIndex*/)
{
    CEditModel& model = View()->Model();
    const int line = model.LineFromChar(startIndex);
    const int top = model.GetFirstVisibleLine();
    if (line < top || line >= top + model.GetPageLines())
        model.LineScroll(line - top);
}

QString EditViewAccessible::attributes(int /*offset*/, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void InstallEditViewAccessibility()
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&EditViewAccessible::Create);
        return true;
    }();
}

}  // namespace platform
