// The edit control's own handling of characters and keys, as the window layer hands
// them to the view, with the real (offscreen) clipboard and the context menu's commands.

#include "platform/edit_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::EditView;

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
    int anchor;
    int caret;
    unsigned char ch;
    std::string result;
    int resultAnchor;
    int resultCaret;
};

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
    view.Model().SetWindowText(c.text);
    view.Model().SetSel(c.anchor, c.caret);
    view.DefaultChar(c.ch);
    EXPECT_EQ(view.Model().GetWindowText(), c.result);
    EXPECT_EQ(view.Model().GetAnchor(), c.resultAnchor);
    EXPECT_EQ(view.Model().GetCaret(), c.resultCaret);
}

constexpr auto kSingle = EditView::Kind::SingleLine;
constexpr auto kMulti = EditView::Kind::MultiLine;

INSTANTIATE_TEST_SUITE_P(Cases, DefaultCharTest,
                         ::testing::Values(CharCase {kSingle, false, "abc", 3, 3, 'x', "abcx", 4, 4},
                                           CharCase {kSingle, false, "abc", 1, 2, 'x', "axc", 2, 2},
                                           CharCase {kSingle, false, "abc", 3, 3, 0xE9, "abc\xE9", 4, 4},
                                           CharCase {kSingle, false, "abc", 3, 3, 8, "ab", 2, 2},
                                           CharCase {kSingle, false, "abc", 0, 0, 8, "abc", 0, 0},
                                           CharCase {kSingle, false, "abc", 3, 1, 8, "a", 1, 1},
                                           CharCase {kSingle, false, "abc", 1, 1, 1, "abc", 0, 3},
                                           CharCase {kSingle, false, "abc", 3, 3, 0x1B, "abc", 3, 3},
                                           CharCase {kSingle, false, "abc", 3, 3, 13, "abc", 3, 3},
                                           CharCase {kSingle, false, "abc", 3, 3, 9, "abc", 3, 3},
                                           CharCase {kMulti, true, "abc", 1, 1, 'x', "abc", 1, 1},
                                           CharCase {kMulti, true, "abc", 1, 1, 8, "abc", 1, 1},
                                           CharCase {kMulti, true, "abc", 0, 2, 24, "abc", 0, 2},
                                           CharCase {kMulti, true, "abc", 1, 1, 22, "abc", 1, 1},
                                           CharCase {kMulti, true, "abc", 1, 1, 1, "abc", 0, 3}));

TEST(EditCommandClipboard, CutCopyAndPasteGoThroughTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    EditView box(EditView::Kind::SingleLine);
    CEditModel& model = box.Model();
    model.SetWindowText("hello world");

    model.SetSel(0, 6);
    box.DefaultChar(24);
    EXPECT_EQ(model.GetWindowText(), "world");
    EXPECT_EQ(clipboard->text(), "hello ");

    model.SetSel(5, 5);
    box.DefaultChar(22);
    EXPECT_EQ(model.GetWindowText(), "worldhello ");

    // The command box takes only the first line of what is pasted.
    clipboard->setText(QString::fromUtf8("first\nsecond"));
    model.SetSel(0, -1);
    box.DefaultChar(22);
    EXPECT_EQ(model.GetWindowText(), "first");

    box.DefaultChar(1);
    box.DefaultChar(3);
    EXPECT_EQ(clipboard->text(), "first");

    EditView transcript(EditView::Kind::MultiLine);
    transcript.SetReadOnly(true);
    transcript.Model().SetWindowText("one\r\ntwo");
    transcript.Model().SetSel(0, -1);
    transcript.CopySelection();
    EXPECT_EQ(clipboard->text(), "one\ntwo");
    transcript.DefaultChar(24);
    EXPECT_EQ(transcript.Model().GetWindowText(), "one\r\ntwo");
}

// --- Keys ---

struct KeyCase {
    const char* name;
    EditView::Kind kind;
    int anchor;
    int caret;
    int key;
    Qt::KeyboardModifiers modifiers;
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
    view.SetReadOnly(true);
    view.Model().SetWindowText("one two\r\nthree\r\nxy");
    view.Model().SetSel(c.anchor, c.caret);
    view.DefaultKeyDown(c.key, c.modifiers);
    EXPECT_EQ(view.Model().GetAnchor(), c.resultAnchor);
    EXPECT_EQ(view.Model().GetCaret(), c.resultCaret);
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultKeyDownTest,
    ::testing::Values(KeyCase {"Right", kMulti, 0, 0, Qt::Key_Right, kNone, 1, 1},
                      KeyCase {"RightOverLineBreak", kMulti, 7, 7, Qt::Key_Right, kNone, 9, 9},
                      KeyCase {"LeftOverLineBreak", kMulti, 9, 9, Qt::Key_Left, kNone, 7, 7},
                      KeyCase {"LeftAtStart", kMulti, 0, 0, Qt::Key_Left, kNone, 0, 0},
                      KeyCase {"DownKeepsColumn", kMulti, 2, 2, Qt::Key_Down, kNone, 11, 11},
                      KeyCase {"DownToShorterLine", kMulti, 13, 13, Qt::Key_Down, kNone, 18, 18},
                      KeyCase {"DownOnLastLine", kMulti, 17, 17, Qt::Key_Down, kNone, 17, 17},
                      KeyCase {"Up", kMulti, 11, 11, Qt::Key_Up, kNone, 2, 2},
                      KeyCase {"WordRight", kMulti, 0, 0, Qt::Key_Right, kCtrl, 4, 4},
                      KeyCase {"WordLeft", kMulti, 6, 6, Qt::Key_Left, kCtrl, 4, 4},
                      KeyCase {"WordLeftOverLineBreak", kMulti, 9, 9, Qt::Key_Left, kCtrl, 7, 7},
                      KeyCase {"Home", kMulti, 12, 12, Qt::Key_Home, kNone, 9, 9},
                      KeyCase {"End", kMulti, 10, 10, Qt::Key_End, kNone, 14, 14},
                      KeyCase {"TextEnd", kMulti, 0, 0, Qt::Key_End, kCtrl, 18, 18},
                      KeyCase {"TextStart", kMulti, 17, 17, Qt::Key_Home, kCtrl, 0, 0},
                      KeyCase {"ShiftExtends", kMulti, 0, 0, Qt::Key_Right, kShift, 0, 1},
                      KeyCase {"ShiftDownExtends", kMulti, 0, 0, Qt::Key_Down, kShift, 0, 9},
                      KeyCase {"ShiftLeftShrinks", kMulti, 2, 5, Qt::Key_Left, kShift, 2, 4},
                      KeyCase {"LeftDropsSelectionAtStart", kMulti, 5, 2, Qt::Key_Left, kNone, 2, 2},
                      KeyCase {"RightDropsSelectionAtEnd", kMulti, 2, 5, Qt::Key_Right, kNone, 5, 5},
                      KeyCase {"SingleLineUpIsLeft", kSingle, 2, 2, Qt::Key_Up, kNone, 1, 1},
                      KeyCase {"SingleLineDownIsRight", kSingle, 2, 2, Qt::Key_Down, kNone, 3, 3}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST(EditCommandKeys, PageDownMovesCaretAndViewByAPage)
{
    EditView view(EditView::Kind::MultiLine);
    CEditModel& model = view.Model();
    model.SetWindowText(NumberedLines(40));
    model.SetPageSize(5, 40);
    view.DefaultKeyDown(Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_EQ(model.LineFromChar(model.GetCaret()), 5);
    EXPECT_EQ(model.GetFirstVisibleLine(), 5);
    view.DefaultKeyDown(Qt::Key_PageUp, Qt::NoModifier);
    EXPECT_EQ(model.GetCaret(), 0);
    EXPECT_EQ(model.GetFirstVisibleLine(), 0);
}

TEST(EditCommandKeys, DeleteEditsOnlyWhenEditable)
{
    EditView box(EditView::Kind::SingleLine);
    CEditModel& model = box.Model();
    model.SetWindowText("one two");
    model.SetSel(3, 3);
    box.DefaultKeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(model.GetWindowText(), "onetwo");
    model.SetSel(6, 6);
    box.DefaultKeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(model.GetWindowText(), "onetwo");

    model.SetSel(0, 3);
    box.DefaultKeyDown(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(model.GetWindowText(), "two");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one");

    EditView transcript(EditView::Kind::MultiLine);
    transcript.SetReadOnly(true);
    transcript.Model().SetWindowText("one\r\ntwo");
    transcript.Model().SetSel(0, 3);
    transcript.DefaultKeyDown(Qt::Key_Delete, Qt::NoModifier);
    transcript.DefaultKeyDown(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(transcript.Model().GetWindowText(), "one\r\ntwo");
}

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
    QGuiApplication::clipboard()->setText("pasted");
    EditView box(EditView::Kind::SingleLine);
    box.Model().SetWindowText("text");
    box.Model().SetSel(0, 2);
    std::unique_ptr<QMenu> menu = box.CreateContextMenu();
    EXPECT_EQ(EnabledActions(*menu), (std::vector<QString> {"Cu&t", "&Copy", "&Paste", "Select &All"}));
    menu->actions().at(2)->trigger();
    EXPECT_EQ(box.Model().GetWindowText(), "pastedxt");

    EditView transcript(EditView::Kind::MultiLine);
    transcript.SetReadOnly(true);
    transcript.Model().SetWindowText("text");
    menu = transcript.CreateContextMenu();
    EXPECT_EQ(EnabledActions(*menu), (std::vector<QString> {"Select &All"}));
    menu->actions().back()->trigger();
    EXPECT_EQ(transcript.Model().GetSelectedText(), "text");
}

}  // namespace
