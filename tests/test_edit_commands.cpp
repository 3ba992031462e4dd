// The edit control's own handling of characters and keys, as the window layer hands
// them to the view, with the real (offscreen) clipboard and the context menu's commands;
// undo, the primary selection, middle clicks and drops.

#include "platform/edit/edit_view.h"
#include "platform/system/selection_stand_in.h"
#include "platform/system/virtual_keys.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::EditView;

// Drives an EditView with character codes, virtual keys, Qt mouse and drop events and its context
// menu's actions, then reads text, anchor and caret back from its CEditModel. Tables give a
// starting text and selection and what must come out. Positions count bytes from 0, with CR LF as
// two of them. The clipboard is one for the whole process, so a test that expects a paste to
// change text fills it first. The tests of the primary selection share a fixture that holds a
// replacement for it and shows the view, since mouse positions need a laid out widget.
std::string NumberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

// --- Characters ---

struct CharCase {
    EditView::Kind kind;
    bool readOnly;
    std::string text;
    // The end of the selection that stays put; the caret is the end that moves and may lie before
    // it. Equal values mean that nothing is selected.
    int anchor;
    int caret;
    // A byte as the window layer delivers it. Ctrl with a letter arrives as a control code, so 1
    // is Ctrl+A and 8 is Backspace.
    unsigned char ch;
    std::string result;
    int resultAnchor;
    int resultCaret;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CharCase. The character is printed as a number because control codes would garble the output.
void PrintTo(const CharCase& c, std::ostream* out)
{
    *out << (c.kind == EditView::Kind::MultiLine ? "multi-line " : "single-line ") << (c.readOnly ? "read-only " : "")
         << ::testing::PrintToString(c.text) << " char " << int {c.ch};
}

class DefaultCharTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(DefaultCharTest, TakesTheCharacterAsTheEditControlDoes)
{
    const CharCase& c = GetParam();
    EditView view(c.kind);
    view.SetReadOnly(c.readOnly);
    // Goes straight to the model, so the text and the selection can be set up although the view is
    // read-only.
    view.Model().SetWindowText(c.text);
    view.Model().SetSel(c.anchor, c.caret);
    view.DefaultChar(c.ch);
    EXPECT_EQ(view.Model().GetWindowText(), c.result);
    EXPECT_EQ(view.Model().GetAnchor(), c.resultAnchor);
    EXPECT_EQ(view.Model().GetCaret(), c.resultCaret);
}

constexpr auto kSingle = EditView::Kind::SingleLine;
constexpr auto kMulti = EditView::Kind::MultiLine;

// With "abc", anchor 3 and caret 1, Backspace removes "bc" and leaves the caret at 1; with nothing
// selected at 0 it changes nothing. A byte above 127 goes in as one character. Escape, Enter and
// Tab add nothing to a single line. The read-only rows refuse typing, Backspace, cut, paste and
// undo, while Ctrl+A still selects from 0 to 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultCharTest,
    ::testing::Values(
        CharCase {kSingle, false, "abc", 3, 3, 'x', "abcx", 4, 4},
        CharCase {kSingle, false, "abc", 1, 2, 'x', "axc", 2, 2},
        CharCase {kSingle, false, "abc", 3, 3, 0xE9, "abc\xE9", 4, 4},
        CharCase {kSingle, false, "abc", 3, 3, 8, "ab", 2, 2}, CharCase {kSingle, false, "abc", 0, 0, 8, "abc", 0, 0},
        CharCase {kSingle, false, "abc", 3, 1, 8, "a", 1, 1}, CharCase {kSingle, false, "abc", 1, 1, 1, "abc", 0, 3},
        CharCase {kSingle, false, "abc", 3, 3, 0x1B, "abc", 3, 3},
        CharCase {kSingle, false, "abc", 3, 3, 13, "abc", 3, 3}, CharCase {kSingle, false, "abc", 3, 3, 9, "abc", 3, 3},
        CharCase {kMulti, true, "abc", 1, 1, 'x', "abc", 1, 1}, CharCase {kMulti, true, "abc", 1, 1, 8, "abc", 1, 1},
        CharCase {kMulti, true, "abc", 0, 2, 24, "abc", 0, 2}, CharCase {kMulti, true, "abc", 1, 1, 22, "abc", 1, 1},
        CharCase {kMulti, true, "abc", 1, 1, 1, "abc", 0, 3}, CharCase {kMulti, true, "abc", 1, 1, 26, "abc", 1, 1}));

TEST(EditCommandClipboard, CutCopyAndPasteGoThroughTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    EditView box(EditView::Kind::SingleLine);
    CEditModel& model = box.Model();
    model.SetWindowText("hello world");

    // The range includes the blank after "hello", so the cut leaves "world" with no blank before
    // it.
    model.SetSel(0, 6);
    box.DefaultChar(24);
    EXPECT_EQ(model.GetWindowText(), "world");
    EXPECT_EQ(clipboard->text(), "hello ");

    model.SetSel(5, 5);
    box.DefaultChar(22);
    EXPECT_EQ(model.GetWindowText(), "worldhello ");

    // The command box takes only the first line of what is pasted.
    clipboard->setText(QString::fromUtf8("first\nsecond"));
    // An end of -1 means the end of the text, so the paste replaces all of it.
    model.SetSel(0, -1);
    box.DefaultChar(22);
    EXPECT_EQ(model.GetWindowText(), "first");

    // Select all, then copy. The clipboard still held both lines, so finding "first" alone there
    // proves that the copy took place.
    box.DefaultChar(1);
    box.DefaultChar(3);
    EXPECT_EQ(clipboard->text(), "first");

    EditView transcript(EditView::Kind::MultiLine);
    transcript.SetReadOnly(true);
    transcript.Model().SetWindowText("one\r\ntwo");
    transcript.Model().SetSel(0, -1);
    // Copying works in a read-only view, and CR LF becomes a plain line feed on the clipboard.
    transcript.CopySelection();
    EXPECT_EQ(clipboard->text(), "one\ntwo");
    // The whole text is still selected, so a cut that ignored the read-only state would empty it.
    transcript.DefaultChar(24);
    EXPECT_EQ(transcript.Model().GetWindowText(), "one\r\ntwo");
}

// --- Keys ---

// Shift and Ctrl held with a key.
struct Held {
    bool shift;
    bool ctrl;
};

struct KeyCase {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits,
    // without blanks.
    const char* name;
    EditView::Kind kind;
    int anchor;
    int caret;
    UINT key;
    Held modifiers;
    int resultAnchor;
    int resultCaret;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class DefaultKeyDownTest : public ::testing::TestWithParam<KeyCase> {};

// "one two" [0, 7), CR LF, "three" [9, 14), CR LF, "xy" [16, 18).
TEST_P(DefaultKeyDownTest, MovesTheCaret)
{
    const KeyCase& c = GetParam();
    EditView view(c.kind);
    // Read-only for the whole table: moving the caret and selecting must work without the right to
    // edit.
    view.SetReadOnly(true);
    view.Model().SetWindowText("one two\r\nthree\r\nxy");
    view.Model().SetSel(c.anchor, c.caret);
    view.DefaultKeyDown(c.key, c.modifiers.shift, c.modifiers.ctrl);
    EXPECT_EQ(view.Model().GetAnchor(), c.resultAnchor);
    EXPECT_EQ(view.Model().GetCaret(), c.resultCaret);
}

constexpr Held kNone {false, false};
constexpr Held kShift {true, false};
constexpr Held kCtrl {false, true};

// Down keeps the column: 2 is column 2 of the first line, and 9 + 2 = 11. From 13, column 4, the
// last line has just two characters, so the caret stops at its end, 18. Left and Right pass CR LF
// in one step, 7 to 9 and back. With a selection and no Shift they go to its near end and no
// further: 2 to 5 becomes 5 with Right. Ctrl+Left from the start of a line stops at the end of the
// line before.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultKeyDownTest,
                         ::testing::Values(KeyCase {"Right", kMulti, 0, 0, VK_RIGHT, kNone, 1, 1},
                                           KeyCase {"RightOverLineBreak", kMulti, 7, 7, VK_RIGHT, kNone, 9, 9},
                                           KeyCase {"LeftOverLineBreak", kMulti, 9, 9, VK_LEFT, kNone, 7, 7},
                                           KeyCase {"LeftAtStart", kMulti, 0, 0, VK_LEFT, kNone, 0, 0},
                                           KeyCase {"DownKeepsColumn", kMulti, 2, 2, VK_DOWN, kNone, 11, 11},
                                           KeyCase {"DownToShorterLine", kMulti, 13, 13, VK_DOWN, kNone, 18, 18},
                                           KeyCase {"DownOnLastLine", kMulti, 17, 17, VK_DOWN, kNone, 17, 17},
                                           KeyCase {"Up", kMulti, 11, 11, VK_UP, kNone, 2, 2},
                                           KeyCase {"WordRight", kMulti, 0, 0, VK_RIGHT, kCtrl, 4, 4},
                                           KeyCase {"WordLeft", kMulti, 6, 6, VK_LEFT, kCtrl, 4, 4},
                                           KeyCase {"WordLeftOverLineBreak", kMulti, 9, 9, VK_LEFT, kCtrl, 7, 7},
                                           KeyCase {"Home", kMulti, 12, 12, VK_HOME, kNone, 9, 9},
                                           KeyCase {"End", kMulti, 10, 10, VK_END, kNone, 14, 14},
                                           KeyCase {"TextEnd", kMulti, 0, 0, VK_END, kCtrl, 18, 18},
                                           KeyCase {"TextStart", kMulti, 17, 17, VK_HOME, kCtrl, 0, 0},
                                           KeyCase {"ShiftExtends", kMulti, 0, 0, VK_RIGHT, kShift, 0, 1},
                                           KeyCase {"ShiftDownExtends", kMulti, 0, 0, VK_DOWN, kShift, 0, 9},
                                           KeyCase {"ShiftLeftShrinks", kMulti, 2, 5, VK_LEFT, kShift, 2, 4},
                                           KeyCase {"LeftDropsSelectionAtStart", kMulti, 5, 2, VK_LEFT, kNone, 2, 2},
                                           KeyCase {"RightDropsSelectionAtEnd", kMulti, 2, 5, VK_RIGHT, kNone, 5, 5},
                                           KeyCase {"SingleLineUpIsLeft", kSingle, 2, 2, VK_UP, kNone, 1, 1},
                                           KeyCase {"SingleLineDownIsRight", kSingle, 2, 2, VK_DOWN, kNone, 3, 3}),
                         [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST(EditCommandKeys, PageDownMovesCaretAndViewByAPage)
{
    EditView view(EditView::Kind::MultiLine);
    CEditModel& model = view.Model();
    model.SetWindowText(NumberedLines(40));
    model.SetPageSize(5, 40);
    view.DefaultKeyDown(VK_NEXT, false, false);
    EXPECT_EQ(model.LineFromChar(model.GetCaret()), 5);
    EXPECT_EQ(model.GetFirstVisibleLine(), 5);
    view.DefaultKeyDown(VK_PRIOR, false, false);
    EXPECT_EQ(model.GetCaret(), 0);
    EXPECT_EQ(model.GetFirstVisibleLine(), 0);
}

TEST(EditCommandKeys, DeleteEditsOnlyWhenEditable)
{
    EditView box(EditView::Kind::SingleLine);
    CEditModel& model = box.Model();
    model.SetWindowText("one two");
    // The caret stands before the blank, which is what Delete takes.
    model.SetSel(3, 3);
    box.DefaultKeyDown(VK_DELETE, false, false);
    EXPECT_EQ(model.GetWindowText(), "onetwo");
    // At the end of the text there is nothing after the caret to delete.
    model.SetSel(6, 6);
    box.DefaultKeyDown(VK_DELETE, false, false);
    EXPECT_EQ(model.GetWindowText(), "onetwo");

    model.SetSel(0, 3);
    // Shift+Delete cuts: the selected "one" leaves the text and lands on the clipboard.
    box.DefaultKeyDown(VK_DELETE, true, false);
    EXPECT_EQ(model.GetWindowText(), "two");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one");

    EditView transcript(EditView::Kind::MultiLine);
    transcript.SetReadOnly(true);
    transcript.Model().SetWindowText("one\r\ntwo");
    transcript.Model().SetSel(0, 3);
    transcript.DefaultKeyDown(VK_DELETE, false, false);
    transcript.DefaultKeyDown(VK_DELETE, true, false);
    // Position 5 is the start of "two", with text on both sides, so Ctrl+Delete and Ctrl+Backspace
    // would both find something to remove if the view could be edited.
    transcript.Model().SetSel(5, 5);
    transcript.DefaultKeyDown(VK_DELETE, false, true);
    transcript.DefaultKeyDown(VK_BACK, false, true);
    EXPECT_EQ(transcript.Model().GetWindowText(), "one\r\ntwo");
}

// Ctrl+Backspace and Ctrl+Delete take the word before or after the caret, with the
// blanks Ctrl+Left or Ctrl+Right would pass; a selection goes instead, alone.
struct WordCase {
    const char* name;
    int anchor;
    int caret;
    UINT key;
    std::string result;
    int resultCaret;
};

TEST(EditCommandKeys, CtrlBackspaceAndCtrlDeleteTakeAWord)
{
    // "one two  three": one [0, 3), two [4, 7), three [9, 14).
    const WordCase cases[] = {
        {"Ctrl+Backspace at the end", 14, 14, VK_BACK, "one two  ", 9},
        {"Ctrl+Backspace inside a word", 6, 6, VK_BACK, "one o  three", 4},
        {"Ctrl+Backspace after blanks", 9, 9, VK_BACK, "one three", 4},
        {"Ctrl+Backspace at the start", 0, 0, VK_BACK, "one two  three", 0},
        {"Ctrl+Delete at the start", 0, 0, VK_DELETE, "two  three", 0},
        {"Ctrl+Delete inside a word", 5, 5, VK_DELETE, "one tthree", 5},
        {"Ctrl+Delete at the end", 14, 14, VK_DELETE, "one two  three", 14},
        {"Ctrl+Backspace with a selection", 1, 5, VK_BACK, "owo  three", 1},
        {"Ctrl+Delete with a selection", 5, 1, VK_DELETE, "owo  three", 1},
    };
    // From 6, Ctrl+Backspace removes [4, 6) and leaves "one o  three"; from 9 it removes "two"
    // with both blanks. From 5, Ctrl+Delete removes [5, 9), which gives "one tthree". The
    // selection from 1 to 5 loses "ne t" whichever end the caret is at.
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditView box(EditView::Kind::SingleLine);
        box.Model().SetWindowText("one two  three");
        box.Model().SetSel(c.anchor, c.caret);
        box.DefaultKeyDown(c.key, false, true);
        EXPECT_EQ(box.Model().GetWindowText(), c.result);
        EXPECT_EQ(box.Model().GetCaret(), c.resultCaret);
    }
}

// --- Undo ---

constexpr unsigned char kCtrlZ = 26;
// Ctrl with a letter gives the letter's place in the alphabet: V is the 22nd and Z the 26th.
constexpr unsigned char kCtrlV = 22;

// Makes one DefaultChar call per character, as keys arrive, so the undo cases can tell whether a
// run is joined. A "\b" in the text acts as Backspace.
void TypeText(EditView& box, const std::string& text)
{
    for (const char ch : text)
        box.DefaultChar(static_cast<unsigned char>(ch));
}

// Ctrl+Z takes back the last edit, as one level; a second Ctrl+Z brings it back. Keys
// typed in a row, and Backspaces or Deletes in a row, are one edit.
struct UndoCase {
    const char* name;
    std::string text;
    // The edit starts with no selection; the cases that need one set it inside their edit.
    int caret;
    // Has to make the edit through the view's characters and keys, because text set on the model
    // cannot be undone.
    std::function<void(EditView&)> edit;
    std::string edited;
    std::string undone;
};

TEST(EditCommandUndo, CtrlZTakesBackTheLastEditAndASecondBringsItBack)
{
    // The inner lambda captures by value, since it runs long after this call's parameters are
    // gone.
    const auto key = [](UINT code, bool shift = false, bool ctrl = false) {
        return [=](EditView& box) { box.DefaultKeyDown(code, shift, ctrl); };
    };
    // A run ends when the kind of edit changes: after "\bX" on "abc", undo takes back the X and
    // leaves "ab", not "abc".
    const UndoCase cases[] = {
        {"keys typed in a row", "LAS:", 4, [](EditView& box) { TypeText(box, "LDI 1"); }, "LAS:LDI 1", "LAS:"},
        {"keys typed after the caret moved", "", 0,
         [](EditView& box) {
             // "ab" leaves the caret at 2 and Left moves it to 1, so "xy" goes in between. The
             // move ends the first run, and undo removes "xy" alone.
             TypeText(box, "ab");
             box.DefaultKeyDown(VK_LEFT, false, false);
             TypeText(box, "xy");
         },
         "axyb", "ab"},
        {"Backspaces in a row", "abcdef", 6, [](EditView& box) { TypeText(box, "\b\b\b"); }, "abc", "abcdef"},
        {"Deletes in a row", "abcdef", 1,
         [](EditView& box) {
             box.DefaultKeyDown(VK_DELETE, false, false);
             box.DefaultKeyDown(VK_DELETE, false, false);
         },
         "adef", "abcdef"},
        {"typing after Backspace", "abc", 3, [](EditView& box) { TypeText(box, "\bX"); }, "abX", "ab"},
        {"Ctrl+Backspace", "one two", 7, key(VK_BACK, false, true), "one ", "one two"},
        {"Ctrl+Delete", "one two", 0, key(VK_DELETE, false, true), "two", "one two"},
        {"a key that changes nothing keeps the last edit", "", 0,
         [](EditView& box) {
             // Home puts the caret at 0, where Backspace finds nothing to remove. Such a key must
             // not replace the stored edit, so undo still takes back "ab".
             TypeText(box, "ab");
             box.DefaultKeyDown(VK_HOME, false, false);
             TypeText(box, "\b");
         },
         "ab", ""},
        {"a paste", "*IDN?", 0,
         [](EditView& box) {
             // The paste replaces a selection, and the removal and the insertion must come back in
             // one undo.
             QGuiApplication::clipboard()->setText("ERR?");
             box.Model().SetSel(0, -1);
             box.DefaultChar(22);
         },
         "ERR?", "*IDN?"},
        {"a cut", "*IDN?", 0,
         [](EditView& box) {
             box.Model().SetSel(0, 1);
             box.DefaultChar(24);
         },
         "IDN?", "*IDN?"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditView box(EditView::Kind::SingleLine);
        // Setting the text also leaves nothing to undo, so the first Ctrl+Z can reach no further
        // back than the edit of this case.
        box.Model().SetWindowText(c.text);
        box.Model().SetSel(c.caret, c.caret);
        c.edit(box);
        // If the edit itself went wrong, the undo checks below would say nothing, so the test
        // stops here.
        ASSERT_EQ(box.Model().GetWindowText(), c.edited);
        box.DefaultChar(kCtrlZ);
        EXPECT_EQ(box.Model().GetWindowText(), c.undone);
        box.DefaultChar(kCtrlZ);
        EXPECT_EQ(box.Model().GetWindowText(), c.edited);
    }
}

TEST(EditCommandUndo, UndoBringsBackTheSelectionAndNothingSetByTheWindow)
{
    EditView box(EditView::Kind::SingleLine);
    CEditModel& model = box.Model();
    model.SetWindowText("LAS:LDI 120");
    // Selects "120", from 8 to 11. The "9" replaces it and the "5" joins the same edit, so one
    // undo restores the text and the selection.
    model.SetSel(8, 11);
    TypeText(box, "95");
    box.DefaultChar(kCtrlZ);
    EXPECT_EQ(model.GetWindowText(), "LAS:LDI 120");
    EXPECT_EQ(model.GetSelectedText(), "120");

    // Text the window sets is no edit, and leaves nothing to undo.
    model.SetWindowText("ERR?");
    box.DefaultChar(kCtrlZ);
    EXPECT_EQ(model.GetWindowText(), "ERR?");
    std::unique_ptr<QMenu> menu = box.CreateContextMenu();
    // Undo is the first entry of the menu, and with nothing to undo it is there but disabled.
    EXPECT_FALSE(menu->actions().front()->isEnabled());

    // The context menu's Undo is Ctrl+Z.
    model.SetSel(4, 4);
    TypeText(box, "!");
    // A new menu is needed: the one above was made when there was nothing to undo, and its entries
    // show the state at that moment.
    menu = box.CreateContextMenu();
    ASSERT_EQ(menu->actions().front()->text(), "&Undo");
    ASSERT_TRUE(menu->actions().front()->isEnabled());
    menu->actions().front()->trigger();
    EXPECT_EQ(model.GetWindowText(), "ERR?");
}

// Keeps the menu's order, so the comparisons check the order as well as what is offered.
std::vector<QString> EnabledActions(QMenu& menu)
{
    std::vector<QString> names;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->isEnabled())
            names.push_back(action->text());
    }
    return names;
}

TEST(EditCommandMenu, OffersWhatAppliesNow)
{
    // Paste is expected among the enabled entries, so the clipboard must hold text before the menu
    // is made.
    QGuiApplication::clipboard()->setText("pasted");
    EditView box(EditView::Kind::SingleLine);
    box.Model().SetWindowText("text");
    box.Model().SetSel(0, 2);
    std::unique_ptr<QMenu> menu = box.CreateContextMenu();
    EXPECT_EQ(EnabledActions(*menu), (std::vector<QString> {"Cu&t", "&Copy", "&Paste", "Select &All"}));
    // The index counts disabled entries and separators too. It is Paste, which replaces the
    // selected "te" and gives "pastedxt".
    menu->actions().at(4)->trigger();
    EXPECT_EQ(box.Model().GetWindowText(), "pastedxt");

    EditView transcript(EditView::Kind::MultiLine);
    transcript.SetReadOnly(true);
    transcript.Model().SetWindowText("text");
    menu = transcript.CreateContextMenu();
    // Paste is missing although the clipboard still has text, because the view is read-only; with
    // nothing selected there is nothing to copy either.
    EXPECT_EQ(EnabledActions(*menu), (std::vector<QString> {"Select &All"}));
    menu->actions().back()->trigger();
    EXPECT_EQ(transcript.Model().GetSelectedText(), "text");
}

}  // namespace

// --- The primary selection, middle clicks and drops ---

// A shown box or transcript, with the primary selection stood in for: Qt's offscreen
// platform has none.
class EditSelectionTest : public ::testing::Test {
protected:
    // Must return void, as the ASSERT macros require. A failure in here ends this helper and is
    // reported, but the calling test goes on.
    void Show(EditView& view)
    {
        view.resize(300, view.IsMultiLine() ? 120 : 30);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // A point on the cell of `column` in the first line.
    static QPoint At(const EditView& view, int column)
    {
        // The width of one letter serves for all columns, so the positions hold for a fixed-pitch
        // font.
        const QFontMetrics metrics(view.font());
        const int charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
        const int y = view.IsMultiLine() ? metrics.lineSpacing() / 2 : view.viewport()->height() / 2;
        // A quarter of the way into the cell, so that the nearest gap between characters is the
        // one before the column. With a width of 8, column 4 gives x = 2 + 32 + 2 = 36. The y is
        // the middle of the first line in the transcript and of the viewport in the box.
        return {2 + column * charWidth + charWidth / 4, y};
    }
    static void MiddleClick(EditView& view, int column)
    {
        // Sent to the viewport, the child widget that receives the mouse events of a scroll area.
        QTest::mouseClick(view.viewport(), Qt::MiddleButton, {}, At(view, column));
    }
    // A drag that enters the view and drops there: Qt hands the drop to the widget that
    // took the drag when it entered. True when the view took both.
    static bool Drop(EditView& view, int column, const QString& text)
    {
        // May live on the stack: sendEvent returns after the event has been handled, so the data
        // outlasts both events.
        QMimeData data;
        data.setText(text);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(At(view, column), actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &enter);
        QDropEvent drop(At(view, column), actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &drop);
        return enter.isAccepted() && drop.isAccepted();
    }

    // Declared before the views, so it is built before them and destroyed after them. Its text can
    // also be absent, which means that nothing is selected anywhere, and writes counts how often
    // it was set.
    platform::SelectionStandIn selection;
    EditView box {EditView::Kind::SingleLine};
    EditView transcript {EditView::Kind::MultiLine};
};

TEST_F(EditSelectionTest, WhatTheUserSelectsBecomesThePrimarySelection)
{
    Show(transcript);
    transcript.SetReadOnly(true);
    transcript.Model().SetWindowText("T=24.990 C");

    // In "T=24.990 C" the number takes [2, 8), so dragging from column 2 to column 8 selects
    // exactly that.
    QTest::mousePress(transcript.viewport(), Qt::LeftButton, {}, At(transcript, 2));
    QTest::mouseMove(transcript.viewport(), At(transcript, 8));
    EXPECT_EQ(selection.writes, 0);  // not while the drag goes on
    QTest::mouseRelease(transcript.viewport(), Qt::LeftButton, {}, At(transcript, 8));
    EXPECT_EQ(selection.text, "24.990");

    // A double click takes the word under it; column 9 is the "C" after the blank.
    QTest::mouseDClick(transcript.viewport(), Qt::LeftButton, {}, At(transcript, 9));
    EXPECT_EQ(selection.text, "C");

    // The model is set directly to bring the caret to 0; Shift+Right twice then selects [0, 2).
    transcript.Model().SetSel(0, 0);
    transcript.DefaultKeyDown(VK_RIGHT, true, false);
    transcript.DefaultKeyDown(VK_RIGHT, true, false);
    EXPECT_EQ(selection.text, "T=");

    transcript.DefaultChar(1);  // Ctrl+A
    EXPECT_EQ(selection.text, "T=24.990 C");

    // What the program selects, and a click that selects nothing, leave it alone.
    const int writes = selection.writes;
    transcript.Model().SetSel(0, 5);
    QTest::mouseClick(transcript.viewport(), Qt::LeftButton, {}, At(transcript, 3));
    transcript.DefaultKeyDown(VK_RIGHT, false, false);
    // The count is checked as well as the text, because writing the same text again would not show
    // in the text.
    EXPECT_EQ(selection.writes, writes);
    EXPECT_EQ(selection.text, "T=24.990 C");
}

// A middle click pastes the primary selection where it clicks, as Ctrl+V pastes: the
// first line only, and a character the code page cannot hold as '?'. It is one edit.
TEST_F(EditSelectionTest, AMiddleClickPastesThePrimarySelectionWhereItClicks)
{
    Show(box);
    box.Model().SetWindowText("LAS: 1");
    // The selection must not matter: the paste goes in at the click and leaves "LAS" standing.
    box.Model().SetSel(0, 3);
    selection.text = QStringLiteral("LDI\nLAS:OUT 1");
    // Column 4 is just after the colon. "LDI" goes in there, the part after the line break is
    // dropped, and the caret ends at 4 + 3 = 7.
    MiddleClick(box, 4);
    EXPECT_EQ(box.Model().GetWindowText(), "LAS:LDI 1");
    EXPECT_EQ(box.Model().GetCaret(), 7);
    box.DefaultChar(kCtrlZ);
    EXPECT_EQ(box.Model().GetWindowText(), "LAS: 1");

    // The degree sign has a byte in the code page, 0xB0; the arrow has none and becomes '?'.
    selection.text = QStringLiteral("\u00b0C \u2192 K");
    MiddleClick(box, 30);  // past the end
    // The literal is split because a hex escape takes in all hex digits that follow, and the "C"
    // would be read as one.
    EXPECT_EQ(box.Model().GetWindowText(),
              "LAS: 1\xb0"
              "C ? K");

    // Nothing selected anywhere: nothing pasted.
    selection.text.reset();
    MiddleClick(box, 0);
    EXPECT_EQ(box.Model().GetWindowText(),
              "LAS: 1\xb0"
              "C ? K");
}

TEST_F(EditSelectionTest, TextDroppedOnTheBoxGoesInWhereItDrops)
{
    Show(box);
    box.Model().SetWindowText("LAS:LDI");
    // The text ends at the CR, so "TEC:" goes in at 4 and the caret lands after it, at 8.
    EXPECT_TRUE(Drop(box, 4, QStringLiteral("TEC:\r\nignored")));
    EXPECT_EQ(box.Model().GetWindowText(), "LAS:TEC:LDI");
    EXPECT_EQ(box.Model().GetCaret(), 8);
    // One Ctrl+Z removes the whole drop, so it was stored as a single edit.
    box.DefaultChar(kCtrlZ);
    EXPECT_EQ(box.Model().GetWindowText(), "LAS:LDI");
}

// However text comes into the box, it goes in up to its first line break or NUL (the
// box sends what it shows), and a text the box cannot take whole is refused whole, with
// the refusal told, rather than cut at the limit without a word.
TEST_F(EditSelectionTest, TextComesInUpToANulAndWholeOrNotAtAll)
{
    enum class Way { CtrlV, MiddleClick, Drop };
    struct Case {
        const char* name;
        Way way;
        QString text;
        std::string shown;
        int refusals;
    };
    // More characters than the box takes. The text is cut to its first line before the length is
    // judged, which is why the last case, a short line followed by this one, goes in without a
    // refusal.
    const QString tooLong(40000, QLatin1Char('7'));
    const Case cases[] = {
        {"Ctrl+V, a NUL", Way::CtrlV, QString::fromLatin1("AB\0CD", 5), "LAS:AB", 0},
        {"middle click, a NUL", Way::MiddleClick, QString::fromLatin1("AB\0CD", 5), "LAS:AB", 0},
        {"drop, a NUL", Way::Drop, QString::fromLatin1("AB\0CD", 5), "LAS:AB", 0},
        {"Ctrl+V, longer than the box takes", Way::CtrlV, tooLong, "LAS:", 1},
        {"middle click, longer than the box takes", Way::MiddleClick, tooLong, "LAS:", 1},
        {"drop, longer than the box takes", Way::Drop, tooLong, "LAS:", 1},
        {"Ctrl+V, a long first line of a longer text", Way::CtrlV, QStringLiteral("LDI 1\n") + tooLong, "LAS:LDI 1", 0},
    };
    Show(box);
    int refusals = 0;
    // Set once for all cases; the counter is put back to 0 before each of them.
    box.SetRefusal([&] { ++refusals; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refusals = 0;
        box.Model().SetWindowText("LAS:");
        // Puts the caret at the end for Ctrl+V. The click and the drop aim at column 30, far past
        // the four characters, and so go in at the same place.
        box.Model().SetSel(4, 4);
        switch (c.way) {
        case Way::CtrlV:
            QApplication::clipboard()->setText(c.text);
            box.DefaultChar(kCtrlV);
            break;
        case Way::MiddleClick:
            selection.text = c.text;
            MiddleClick(box, 30);
            break;
        case Way::Drop: Drop(box, 30, c.text); break;
        }
        EXPECT_EQ(box.Model().GetWindowText(), c.shown);
        EXPECT_EQ(refusals, c.refusals);
    }
}

// The transcript is read-only: a middle click or a drop changes nothing.
TEST_F(EditSelectionTest, TheTranscriptTakesNoMiddleClickAndNoDrop)
{
    Show(transcript);
    transcript.SetReadOnly(true);
    transcript.Model().SetWindowText("reading");
    // The caret is at the end, away from column 2, so a click that moved it without pasting would
    // show too.
    transcript.Model().SetSel(7, 7);
    selection.text = QStringLiteral("pasted");
    MiddleClick(transcript, 2);
    EXPECT_FALSE(Drop(transcript, 2, QStringLiteral("dropped")));
    EXPECT_EQ(transcript.Model().GetWindowText(), "reading");
    EXPECT_EQ(transcript.Model().GetCaret(), 7);
    // The read-only view does not offer itself as a drop target at all, while the editable box,
    // not even shown in this test, does.
    EXPECT_FALSE(transcript.viewport()->acceptDrops());
    EXPECT_TRUE(box.viewport()->acceptDrops());
}
