#include "platform/edit/edit_commands.h"

#include "platform/system/clipboard.h"
#include "platform/edit/edit_navigation.h"
#include "platform/system/virtual_keys.h"

#include <algorithm>
#include <optional>
#include <string>

namespace platform {
namespace {

constexpr unsigned char kSelectAll = 1;
constexpr unsigned char kCopy = 3;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kPaste = 22;
constexpr unsigned char kCut = 24;
constexpr unsigned char kUndo = 26;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastAscii = 0x7E;
constexpr unsigned char kFirstHigh = 0x80;

bool IsPrintable(unsigned char ch)
{
    return (ch >= kFirstPrintable && ch <= kLastAscii) || ch >= kFirstHigh;
}

std::optional<CaretMove> MoveOfKey(UINT key, bool ctrl, bool multiLine)
{
    switch (key) {
    case VK_LEFT: return ctrl ? CaretMove::WordLeft : CaretMove::Left;
    case VK_RIGHT: return ctrl ? CaretMove::WordRight : CaretMove::Right;
    // A single-line edit control takes Up and Down as Left and Right.
    case VK_UP: return multiLine ? CaretMove::Up : CaretMove::Left;
    case VK_DOWN: return multiLine ? CaretMove::Down : CaretMove::Right;
    case VK_PRIOR: return CaretMove::PageUp;
    case VK_NEXT: return CaretMove::PageDown;
    case VK_HOME: return ctrl ? CaretMove::TextStart : CaretMove::LineStart;
    case VK_END: return ctrl ? CaretMove::TextEnd : CaretMove::LineEnd;
    default: return std::nullopt;
    }
}

// The part of pasted or dropped text that goes into a line: up to its first line break,
// or a NUL, where the text ends for whoever reads the line.
std::string_view FirstLine(std::string_view text)
{
    return text.substr(0, std::min(text.size(), text.find_first_of(std::string_view("\r\n\0", 3))));
}

}  // namespace

EditCommands::EditCommands(CEditModel& model, bool multiLine) : m_model(model), m_multiLine(multiLine), m_undo(model) {}

bool EditCommands::IsReadOnly() const
{
    return m_readOnly;
}

void EditCommands::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void EditCommands::KeyDown(UINT key, bool shift, bool ctrl)
{
    const int caret = m_model.GetCaret();
    if (key == VK_DELETE) {
        if (shift)
            Cut();
        else if (ctrl)
            RemoveAsEdit(EditUndo::Kind::Other, {caret, CaretTarget(m_model, CaretMove::WordRight)});
        else
            RemoveAsEdit(EditUndo::Kind::Delete, CharAfter(m_model, caret));
        return;
    }
    // Backspace alone comes as a character; with Ctrl it takes the word before the caret.
    if (key == VK_BACK) {
        if (ctrl)
            RemoveAsEdit(EditUndo::Kind::Other, {CaretTarget(m_model, CaretMove::WordLeft), caret});
        return;
    }
    if (key == VK_INSERT) {
        if (ctrl)
            Copy();
        else if (shift)
            Paste();
        return;
    }
    const std::optional<CaretMove> move = MoveOfKey(key, ctrl, m_multiLine);
    if (!move)
        return;
    int start = 0;
    int end = 0;
    m_model.GetSel(start, end);
    // Left and Right without Shift first drop a selection at its near side.
    const bool sideways = *move == CaretMove::Left || *move == CaretMove::Right;
    if (!shift && start != end && sideways) {
        MoveCaret(*move == CaretMove::Left ? start : end, false);
        return;
    }
    // Paging moves the view by a page as well as the caret.
    if (m_multiLine && (*move == CaretMove::PageUp || *move == CaretMove::PageDown)) {
        const int page = m_model.GetPageLines();
        m_model.LineScroll(*move == CaretMove::PageUp ? -page : page);
    }
    MoveCaret(CaretTarget(m_model, *move), shift);
    if (shift)
        OfferSelection();
}

bool EditCommands::TakesChar(unsigned char ch) const
{
    if (ch == kSelectAll || ch == kCopy)
        return true;
    if (m_readOnly)
        return false;
    return ch == kPaste || ch == kCut || ch == kUndo || ch == kBackspace || IsPrintable(ch);
}

void EditCommands::Char(unsigned char ch)
{
    if (!TakesChar(ch))
        return;
    switch (ch) {
    case kSelectAll: SelectAll(); break;
    case kCopy: Copy(); break;
    case kPaste: Paste(); break;
    case kCut: Cut(); break;
    case kUndo: Undo(); break;
    case kBackspace: RemoveAsEdit(EditUndo::Kind::Backspace, CharBefore(m_model, m_model.GetCaret())); break;
    default: Type(static_cast<char>(ch)); break;
    }
}

void EditCommands::Type(char ch)
{
    m_undo.Record(EditUndo::Kind::Typing, [&] { m_model.ReplaceSel(std::string_view(&ch, 1)); });
}

void EditCommands::Copy()
{
    const std::string selected = m_model.GetSelectedText();
    if (!selected.empty())
        WriteClipboardText(selected);
}

void EditCommands::Cut()
{
    if (m_readOnly || m_model.GetSelectedText().empty())
        return;
    Copy();
    ReplaceSelection("");
}

void EditCommands::Paste()
{
    if (m_readOnly)
        return;
    const std::optional<std::string> text = ReadClipboardText();
    if (!text)
        return;
    int start = 0;
    int end = 0;
    m_model.GetSel(start, end);
    const std::string_view line = FirstLine(*text);
    if (Fits(line, end - start))
        ReplaceSelection(line);
}

bool EditCommands::CanUndo() const
{
    return !m_readOnly && m_undo.CanUndo();
}

void EditCommands::Undo()
{
    if (!m_readOnly)
        m_undo.Undo();
}

void EditCommands::SelectAll()
{
    m_model.SetSel(0, -1);
    OfferSelection();
}

void EditCommands::InsertAt(int position, std::string_view text)
{
    if (m_readOnly || !Fits(FirstLine(text), 0))
        return;
    m_undo.Record(EditUndo::Kind::Other, [&] {
        m_model.SetSel(position, position);
        m_model.ReplaceSel(FirstLine(text));
    });
}

// A text the line cannot take whole, in place of `replaced` characters, is refused
// whole, as a character outside the code page is: cut at the limit, it would go out cut
// without a word.
bool EditCommands::Fits(std::string_view text, int replaced)
{
    const int room = m_model.GetLimitText() - (m_model.GetWindowTextLength() - replaced);
    if (static_cast<int>(text.size()) <= room)
        return true;
    if (m_refuse)
        m_refuse();
    return false;
}

void EditCommands::OfferSelection()
{
    if (!HasSelectionClipboard())
        return;
    const std::string selected = m_model.GetSelectedText();
    if (!selected.empty())
        WriteClipboardText(selected, ClipboardMode::Selection);
}

void EditCommands::ReplaceSelection(std::string_view text)
{
    m_undo.Record(EditUndo::Kind::Other, [&] { m_model.ReplaceSel(text); });
}

void EditCommands::RemoveAsEdit(EditUndo::Kind kind, std::pair<int, int> range)
{
    if (!m_readOnly)
        m_undo.Record(kind, [&] { Remove(range); });
}

void EditCommands::Remove(std::pair<int, int> range)
{
    int start = 0;
    int end = 0;
    m_model.GetSel(start, end);
    if (start == end)
        m_model.SetSel(range.first, range.second, true);
    m_model.ReplaceSel("");
}

void EditCommands::MoveCaret(int target, bool extend)
{
    m_model.SetSel(extend ? m_model.GetAnchor() : target, target);
}

}  // namespace platform
