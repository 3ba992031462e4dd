// The edit control's model against a plain recomputation of its lines: selection,
// limit, line splitting across edits, scrolling, and the notifications a view gets.

#include "platform/edit/column_tracker.h"
#include "platform/edit/edit_model.h"
#include "platform/edit/text_columns.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Where every line starts, found the slow way.
std::vector<int> NaiveLineStarts(const std::string& text)
{
    // An empty text still has one line, so the list begins with 0 before any byte is looked at.
    std::vector<int> starts {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR with an LF behind it is passed over and the LF ends the break, so the pair gives
        // one start: in "a\r\nb" only index 2 counts and adds 3. A CR that is the last byte counts
        // as a break of its own.
        const bool breakEnds = text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        if (breakEnds)
            starts.push_back(static_cast<int>(i + 1));
    }
    return starts;
}

std::vector<std::string> Lines(const CEditModel& model)
{
    std::vector<std::string> lines;
    for (int i = 0; i < model.GetLineCount(); ++i)
        lines.emplace_back(model.LineText(i));
    return lines;
}

// An ASSERT here returns from this helper only, so a caller goes on with its own steps after a
// mismatch.
void ExpectLinesMatchNaive(const CEditModel& model)
{
    const std::string text = model.GetWindowText();
    const std::vector<int> starts = NaiveLineStarts(text);
    // The counts are compared first, so the loop below asks the model only for lines it has.
    ASSERT_EQ(model.GetLineCount(), static_cast<int>(starts.size()));
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const int start = starts[line];
        ASSERT_EQ(model.LineIndex(static_cast<int>(line)), start) << "line " << line;
        // The range up to the next start includes the line's terminator; the last line runs to the
        // text's end.
        const int next = line + 1 < starts.size() ? starts[line + 1] : static_cast<int>(text.size());
        std::string content = text.substr(start, next - start);
        // Only the terminator can be stripped here, since any earlier CR or LF would have ended
        // the line before this point.
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
            content.pop_back();
        ASSERT_EQ(model.LineText(static_cast<int>(line)), content) << "line " << line;
        ASSERT_EQ(model.LineFromChar(start), static_cast<int>(line));
        if (next > start) {
            ASSERT_EQ(model.LineFromChar(next - 1), static_cast<int>(line));
        }
    }
}

CEditModel WithText(const std::string& text)
{
    CEditModel model;
    model.SetWindowText(text);
    return model;
}

// Drops the selection, puts the caret at the end and inserts there, so nothing already in the text
// is replaced. Neither SetSel asks for no scrolling, so the caret is brought into view; the
// scrolling and column checks below depend on that.
void Append(CEditModel& model, std::string_view text)
{
    model.SetSel(-1, -1);
    model.SetSel(model.GetWindowTextLength(), model.GetWindowTextLength());
    model.ReplaceSel(text);
}

// --- Selection ---

struct SelCase {
    // The first two fields go to SetSel as they are. The next two are what GetSel gives back,
    // lower end first, and the caret is expected where the second argument landed.
    int start;
    int end;
    int selStart;
    int selEnd;
    int caret;
};

class SetSelTest : public ::testing::TestWithParam<SelCase> {};

TEST_P(SetSelTest, SelectsAndPlacesCaret)
{
    const SelCase c = GetParam();
    CEditModel model = WithText("hello world");
    model.SetSel(c.start, c.end);
    int start = 0;
    int end = 0;
    model.GetSel(start, end);
    EXPECT_EQ(start, c.selStart);
    EXPECT_EQ(end, c.selEnd);
    EXPECT_EQ(model.GetCaret(), c.caret);
}

// The text is 11 bytes long. An end of -1 means the text's end, and 100 is cut to 11 for either
// argument. For 7 and 2 the selection reads 2 to 7, but the caret stays at 2.
INSTANTIATE_TEST_SUITE_P(Cases, SetSelTest,
                         ::testing::Values(SelCase {2, 5, 2, 5, 5}, SelCase {0, -1, 0, 11, 11},
                                           SelCase {3, 100, 3, 11, 11}, SelCase {100, 100, 11, 11, 11},
                                           SelCase {7, 2, 2, 7, 2}, SelCase {4, 4, 4, 4, 4}));

TEST(EditModelSelection, StartOfMinusOneDropsSelectionAndKeepsCaret)
{
    CEditModel model = WithText("hello world");
    // Selecting backwards puts the caret at 3 and the anchor at 8, so the result below shows that
    // the selection collapses onto the caret and not onto its anchor or upper end.
    model.SetSel(8, 3);
    // With a start of -1 the second argument has no effect: the caret stays at 3 although 0 is
    // passed.
    model.SetSel(-1, 0);
    int start = 0;
    int end = 0;
    model.GetSel(start, end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(model.GetSelectedText(), "");
}

TEST(EditModelSelection, ReversedSelectionCoversTheRangeBetween)
{
    CEditModel model = WithText("hello world");
    model.SetSel(8, 3);
    EXPECT_EQ(model.GetAnchor(), 8);
    EXPECT_EQ(model.GetSelectedText(), "lo wo");
    // Bytes 3 to 7 give way to one byte at the lower end, so the caret lands at 3 + 1 = 4
    // whichever way the selection was made.
    model.ReplaceSel("_");
    EXPECT_EQ(model.GetWindowText(), "hel_rld");
    EXPECT_EQ(model.GetCaret(), 4);
}

// --- Replacing and the limit ---

struct ReplaceCase {
    std::string text;
    int limit;  // 0: leave the default
    int selStart;
    int selEnd;
    std::string insert;
    std::string result;
    int caret;
};

// GoogleTest finds this overload through the struct's namespace, so it has to stay beside the
// type; without it a failing case would be printed as raw bytes.
void PrintTo(const ReplaceCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.text) << " [" << c.selStart << ", " << c.selEnd << ") <- "
         << ::testing::PrintToString(c.insert);
}

class ReplaceSelTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceSelTest, ReplacesWithinTheLimit)
{
    const ReplaceCase& c = GetParam();
    CEditModel model = WithText(c.text);
    // The limit is set after the text, so a case can begin with more text than its limit allows.
    // Zero has to be skipped, because SetLimitText(0) would raise the limit instead of leaving the
    // default.
    if (c.limit > 0)
        model.SetLimitText(c.limit);
    model.SetSel(c.selStart, c.selEnd);
    model.ReplaceSel(c.insert);
    EXPECT_EQ(model.GetWindowText(), c.result);
    EXPECT_EQ(model.GetCaret(), c.caret);
    EXPECT_EQ(model.GetAnchor(), c.caret);
}

// The room for new text is the limit less what remains once the selection is gone. "abcd" with
// limit 4 and 1 to 3 selected keeps 2 bytes, so 2 of "XYZ" fit. "abcdef" with limit 5 and 0 to 2
// selected keeps 4, so one byte of "123" goes in. With limit 3 and nothing selected there is no
// room, and the text stays whole.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceSelTest,
                         ::testing::Values(ReplaceCase {"abc", 0, 1, 2, "XYZ", "aXYZc", 4},
                                           ReplaceCase {"abc", 0, 0, 3, "", "", 0},
                                           ReplaceCase {"", 0, 0, 0, "hi", "hi", 2},
                                           // Cut where the text reaches the limit.
                                           ReplaceCase {"abcdef", 8, 6, 6, "12345", "abcdef12", 8},
                                           ReplaceCase {"abcd", 4, 1, 3, "XYZ", "aXYd", 3},
                                           // A text already past the limit only lets the selection go.
                                           ReplaceCase {"abcdef", 5, 0, 2, "123", "1cdef", 1},
                                           ReplaceCase {"abcdef", 3, 6, 6, "x", "abcdef", 6}));

TEST(EditModelLimit, DefaultsZeroAndTextOverTheLimit)
{
    CEditModel model;
    EXPECT_EQ(model.GetLimitText(), 32767);
    // Zero asks for the largest limit, not for an empty control.
    model.SetLimitText(0);
    EXPECT_EQ(model.GetLimitText(), 0x7FFFFFFE);
    model.SetLimitText(4);
    // The limit holds for ReplaceSel but not for text set whole: all 16 bytes stay under a limit
    // of 4.
    model.SetWindowText("longer than four");
    EXPECT_EQ(model.GetWindowTextLength(), 16);
}

// --- Lines ---

struct LinesCase {
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.text);
}

class LineSplitTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineSplitTest, SplitsAtEveryKindOfBreak)
{
    const CEditModel model = WithText(GetParam().text);
    // The lines written out by hand guard against the model and the plain recomputation making the
    // same mistake; the second check adds the index lookups.
    EXPECT_EQ(Lines(model), GetParam().lines);
    ExpectLinesMatchNaive(model);
}

// "\r\r\n\n" holds three breaks, a lone CR, a pair and a lone LF, with starts at 0, 1, 3 and 4.
// "\n\r" is two breaks, since only CR followed by LF makes a pair.
INSTANTIATE_TEST_SUITE_P(Cases, LineSplitTest,
                         ::testing::Values(LinesCase {"", {""}}, LinesCase {"abc", {"abc"}},
                                           LinesCase {"abc\r\n", {"abc", ""}}, LinesCase {"abc\r", {"abc", ""}},
                                           LinesCase {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                                           LinesCase {"\r\r\n\n", {"", "", "", ""}}, LinesCase {"\n\r", {"", "", ""}},
                                           LinesCase {"x\n\r\ny", {"x", "", "y"}}));

// Each edit is applied to the text, then the line index is checked against the text.
struct EditCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char* name;
    std::string text;
    int start;
    int end;
    std::string insert;
    std::vector<std::string> lines;
};

void PrintTo(const EditCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditTest, KeepsLineIndexRightAcrossBreakBoundaries)
{
    const EditCase& c = GetParam();
    CEditModel model = WithText(c.text);
    model.SetSel(c.start, c.end);
    model.ReplaceSel(c.insert);
    EXPECT_EQ(Lines(model), c.lines);
    ExpectLinesMatchNaive(model);
}

// An edit can change breaks it does not touch itself. "abc\r" has its second line at 4; an LF
// added there joins the CR, and that line now starts at 5. Putting X into the pair of "a\r\nb"
// turns one break into two, with starts at 2 and 4. Removing 3 bytes from "ab\r\ncd\r\n" leaves a
// lone LF in front, hence the empty first line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditTest,
    ::testing::Values(EditCase {"LfJoinsTrailingCr", "abc\r", 4, 4, "\n", {"abc", ""}},
                      EditCase {"LfAndTextJoinTrailingCr", "abc\r", 4, 4, "\nxy", {"abc", "xy"}},
                      EditCase {"TextBehindTrailingCr", "abc\r", 4, 4, "x", {"abc", "x"}},
                      EditCase {"InsertBetweenCrAndLf", "a\r\nb", 2, 2, "X", {"a", "X", "b"}},
                      EditCase {"RemoveBetweenCrAndLf", "a\rX\nb", 2, 3, "", {"a", "b"}},
                      EditCase {"TrimSplitsPairLeavingLoneLf", "ab\r\ncd\r\n", 0, 3, "", {"", "cd", ""}},
                      EditCase {"TrimWholeFirstLine", "ab\r\ncd\r\n", 0, 4, "", {"cd", ""}},
                      EditCase {"RemoveLfLeavesLoneCr", "ab\r\n", 3, 4, "", {"ab", ""}},
                      EditCase {"RemoveCrLeavesLoneLf", "ab\r\ncd", 2, 3, "", {"ab", "cd"}},
                      EditCase {"ReplaceAtFrontWithBreaks", "ab\ncd", 0, 1, "1\r\n2\r", {"1", "2", "b", "cd"}},
                      EditCase {"CrInsertedBeforeLf", "ab\ncd", 2, 2, "\r", {"ab", "cd"}}),
    [](const ::testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST(EditModelLines, GetLineCopiesAtMostMaximumWithoutTerminator)
{
    const CEditModel model = WithText("hello\r\nworld\r\n\r\nend");
    char buffer[8];
    // The filler shows that GetLine writes only the bytes it counts: the byte after them is still
    // '#', not a terminating zero.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(model.GetLine(1, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 4), "wor#");
    EXPECT_EQ(model.GetLine(0, buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 6), "hello#");
    EXPECT_EQ(model.GetLine(2, buffer, 8), 0);
    EXPECT_EQ(model.GetLine(4, buffer, 8), 0);
    EXPECT_EQ(model.GetLine(-1, buffer, 8), 0);
    EXPECT_EQ(model.GetLine(3, buffer, 0), 0);
}

TEST(EditModelLines, LineIndexAndLineFromCharOutsideTheText)
{
    const CEditModel model = WithText("ab\r\ncd\r\nef");
    // An unknown line gives -1, whereas a position outside the text, as in the two checks below,
    // is drawn to the nearest line.
    EXPECT_EQ(model.LineIndex(3), -1);
    EXPECT_EQ(model.LineIndex(-1), -1);
    EXPECT_EQ(model.LineFromChar(1000), 2);
    EXPECT_EQ(model.LineFromChar(-1), 0);
}

// --- Scrolling ---

TEST(EditModelScroll, LineScrollClampsSoTheLastLineEndsThePage)
{
    CEditModel model = WithText("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    EXPECT_EQ(model.GetLineCount(), 10);
    model.LineScroll(model.GetLineCount());
    EXPECT_EQ(model.GetFirstVisibleLine(), 9);  // no view: a page of one line

    // A new page size clamps the scroll position at once: with ten lines and a page of four, 9
    // falls back to 10 - 4 = 6.
    model.SetPageSize(4, 20);
    EXPECT_EQ(model.GetFirstVisibleLine(), 6);
    model.LineScroll(-100);
    EXPECT_EQ(model.GetFirstVisibleLine(), 0);
    model.LineScroll(3);
    EXPECT_EQ(model.GetFirstVisibleLine(), 3);
    model.LineScroll(model.GetLineCount());
    EXPECT_EQ(model.GetFirstVisibleLine(), 6);

    // Columns are held at 0 on the left only; column 7 stands although each line is one character
    // wide.
    model.LineScroll(0, 7);
    EXPECT_EQ(model.GetFirstVisibleColumn(), 7);
    model.LineScroll(0, -20);
    EXPECT_EQ(model.GetFirstVisibleColumn(), 0);

    model.SetPageSize(40, 20);
    EXPECT_EQ(model.GetFirstVisibleLine(), 0);
}

TEST(EditModelScroll, CaretIsScrolledIntoViewUnlessAskedNot)
{
    CEditModel model;
    model.SetPageSize(4, 10);
    for (int i = 0; i < 10; ++i)
        Append(model, "line\r\n");
    EXPECT_EQ(model.GetFirstVisibleLine(), 7);  // the caret's empty last line at the bottom

    // The third argument set to true moves the caret without scrolling to it.
    model.SetSel(0, 0, true);
    EXPECT_EQ(model.GetFirstVisibleLine(), 7);
    model.SetSel(0, 0);
    EXPECT_EQ(model.GetFirstVisibleLine(), 0);

    // Sideways in screen columns: the tab runs to column 8.
    Append(model, "\tabcdefghijklmnop");
    // Sixteen letters after the tab put the caret at column 24, and a page of ten columns ending
    // there begins at 15.
    EXPECT_EQ(model.GetFirstVisibleColumn(), 8 + 16 - 10 + 1);
    model.SetSel(model.LineIndex(10), model.LineIndex(10));
    EXPECT_EQ(model.GetFirstVisibleColumn(), 0);
}

// --- Notifications ---

TEST(EditModelRedraw, ChangesNotifyOnlyWhileRedrawIsOn)
{
    CEditModel model = WithText("abc");
    int notified = 0;
    // Hooked up after the text is set, so that first change is not counted.
    model.onChanged = [&notified] { ++notified; };

    model.SetSel(1, 2);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(model.IsRepaintPending());
    model.ValidateRect();
    EXPECT_FALSE(model.IsRepaintPending());

    model.SetRedraw(false);
    EXPECT_FALSE(model.IsRedrawOn());
    model.ReplaceSel("xyz");
    model.LineScroll(1);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(model.IsRepaintPending());
    model.SetRedraw(true);
    EXPECT_EQ(notified, 2);  // the changes made meanwhile still need showing

    model.ValidateRect();
    model.SetRedraw(false);
    model.ReplaceSel("!");
    // Validating while redraw is off discards the pending change, so turning redraw on again has
    // nothing to announce.
    model.ValidateRect();
    model.SetRedraw(true);
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(model.IsRepaintPending());
}

// --- The transcript's pattern of use ---

// Random chunks appended the way the transcript appends them and trimmed from the
// front in blocks of 1000, checked against the text. With line breaks the chunks often
// split CR LF pairs; without, one endless line with tabs is trimmed again and again.
class EditModelAppendTrim : public ::testing::TestWithParam<std::string> {};

TEST_P(EditModelAppendTrim, LineIndexAndCaretColumnStayRightOverManyAppendTrimCycles)
{
    constexpr int kAppends = 6000;
    constexpr int kTrimAbove = 60000;
    constexpr int kTrimBlock = 1000;
    constexpr int kMaxChunk = 127;
    constexpr int kCheckEvery = 40;
    const std::string alphabet = GetParam();
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> chunkSize(1, kMaxChunk);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> lineBreakOdds(0, 20);

    CEditModel model;
    // The default limit of 32767 would cut the appends long before the text reached the trimming
    // threshold of 60000.
    model.SetLimitText(0);
    model.SetPageSize(30, 1);
    std::string mirror;
    int trims = 0;
    bool trimmed = false;
    for (int n = 0; n < kAppends; ++n) {
        std::string chunk;
        const int size = chunkSize(random);
        for (int i = 0; i < size; ++i)
            chunk.push_back(lineBreakOdds(random) == 0 ? alphabet[pick(random)] : 'x');
        Append(model, chunk);
        mirror += chunk;
        // With a page one column wide, the first column is the caret's column.
        if (trimmed || n % kCheckEvery == 0) {
            const std::string_view last = model.LineText(model.GetLineCount() - 1);
            ASSERT_EQ(model.GetFirstVisibleColumn(), platform::ColumnOf(last, static_cast<int>(last.size())));
        }

        // The flag is read in the next round, so the first append after each trim has its caret
        // column checked.
        trimmed = model.GetWindowTextLength() > kTrimAbove;
        if (trimmed) {
            model.SetSel(0, kTrimBlock);
            model.ReplaceSel("");
            // The copy loses the same bytes even when the cut falls between a CR and its LF.
            mirror.erase(0, kTrimBlock);
            ++trims;
            ExpectLinesMatchNaive(model);
        }
        model.LineScroll(model.GetLineCount());
        ASSERT_EQ(model.GetFirstVisibleLine(), std::max(0, model.GetLineCount() - 30));
        if (n % kCheckEvery == 0)
            ExpectLinesMatchNaive(model);
    }
    EXPECT_EQ(model.GetWindowText(), mirror);
    // Chunks average 64 bytes, so 6000 of them bring about 384000 and call for some 320 trims; far
    // fewer would mean the trimming path was hardly tried.
    EXPECT_GT(trims, 100);
    ExpectLinesMatchNaive(model);
}

// The second alphabet has no CR or LF, so its text stays a single line.
INSTANTIATE_TEST_SUITE_P(Alphabets, EditModelAppendTrim,
                         ::testing::Values(std::string("abc \t\r\n\r\n\x01\xE9"), std::string("abc \t\t\x01\xE9")));

// Edits anywhere, including inside CR LF pairs, against the text.
TEST(EditModelTranscript, RandomEditsAnywhereKeepLineIndexRight)
{
    constexpr int kEdits = 3000;
    const std::string alphabet = "ab\r\n\t";
    std::mt19937 random(777);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> insertSize(0, 6);

    CEditModel model = WithText("start\r\n");
    model.SetPageSize(5, 1);
    for (int n = 0; n < kEdits; ++n) {
        const int length = model.GetWindowTextLength();
        // Built anew for each edit because the length changes; both ends are included, so an edit
        // can also fall at the very end.
        std::uniform_int_distribution<int> position(0, length);
        const int a = position(random);
        // Equal ends make a plain insertion, and an empty insert below makes a plain deletion.
        const int b = std::min(length, a + insertSize(random));
        std::string insert;
        for (int i = insertSize(random); i > 0; --i)
            insert.push_back(alphabet[pick(random)]);
        model.SetSel(a, b);
        model.ReplaceSel(insert);
        ExpectLinesMatchNaive(model);
        const int caret = model.GetCaret();
        const int line = model.LineFromChar(caret);
        const int column = platform::ColumnOf(model.LineText(line), caret - model.LineIndex(line));
        // The page is one column wide, so its first column has to be the caret's own.
        ASSERT_EQ(model.GetFirstVisibleColumn(), column) << "edit " << n;
    }
}

// Dropping any number of a line's first bytes leaves the column that counting the rest
// afresh gives.
TEST(ColumnTracker, DroppingTheFrontKeepsTheColumnRight)
{
    for (const std::string line : {"no tabs here", "ab\tcd\tef", "\t\tx", "abcdefghij\tk\t", "1234567\t8\t"}) {
        // Runs up to and including the full length, so dropping the whole line is tried too.
        for (std::size_t dropped = 0; dropped <= line.size(); ++dropped) {
            platform::ColumnTracker tracker;
            tracker.Start(100);
            tracker.Advance(line);
            // The column does not simply fall by the bytes dropped: without its first byte,
            // "ab\tcd\tef" keeps its column, because the first tab still runs to column 8.
            tracker.DropFront(std::string_view(line).substr(0, dropped));
            const std::string rest = line.substr(dropped);
            EXPECT_EQ(tracker.Column(), platform::ColumnOf(rest, static_cast<int>(rest.size())))
                << ::testing::PrintToString(line) << " less " << dropped;
            // The line's start moves on by the bytes dropped, whatever columns they filled.
            EXPECT_EQ(tracker.LineStart(), 100 + static_cast<std::int64_t>(dropped));
        }
    }
}

}  // namespace
