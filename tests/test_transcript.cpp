// The transcript: appends at the end, trims the oldest text in blocks of 1000
// characters to stay under the limit of 60000, and keeps the end in view.

#include "platform/edit/edit_model.h"
#include "tests/support/terminal_window.h"

#include <gtest/gtest.h>

namespace {

CString Filled(std::size_t length)
{
    CString text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

class TranscriptTest : public ::testing::Test {
protected:
    CHalvexTermDlg dialog;

    void Run(const std::function<void()>& body) { WithWindow(dialog, body); }
    std::size_t Length() { return static_cast<std::size_t>(dialog.m_edTerminal.GetWindowTextLength()); }
};

TEST_F(TranscriptTest, TrimsOnlyWhenTheTextWouldComeWithin1000OfTheLimit)
{
    Run([&] {
        ASSERT_EQ(dialog.m_edTerminal.GetLimitText(), 60000u);
        const CString old = Filled(58999);
        dialog.AppendTranscript(old.c_str());
        dialog.AppendTranscript("X");
        EXPECT_EQ(Length(), 59000u);  // 58,999 + 1 + 1000 is not past 60000

        dialog.AppendTranscript("Y");
        EXPECT_EQ(Length(), 58001u);
        EXPECT_EQ(Transcript(dialog), old.substr(1000) + "XY");
    });
}

TEST_F(TranscriptTest, ATrimCutsAtExactly1000CharactersEvenInsideALineBreak)
{
    Run([&] {
        const CString old = Filled(999) + "\r\n" + Filled(58000 - 1001);
        ASSERT_EQ(old.size(), 58000u);
        dialog.AppendTranscript(old.c_str());
        dialog.AppendTranscript(Filled(1001).c_str());
        const CString text = Transcript(dialog);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text[0], '\n');  // the CR went with the first block
        EXPECT_EQ(Length(), 58000u - 1000 + 1001);
    });
}

TEST_F(TranscriptTest, ATrimOfFewerThan1000CharactersTakesTheWholeOldText)
{
    Run([&] {
        dialog.AppendTranscript("old text\r\n");
        const CString big = Filled(58995);
        dialog.AppendTranscript(big.c_str());
        EXPECT_EQ(Transcript(dialog), big);
    });
}

// A paste larger than one trim makes room for itself; one larger than the limit keeps
// its newest part.
TEST_F(TranscriptTest, ALargeTextTrimsAsManyBlocksAsItNeedsAndKeepsItsNewestPart)
{
    Run([&] {
        const CString old = Filled(30000);
        dialog.AppendTranscript(old.c_str());
        const CString paste = Filled(33500);
        dialog.AppendTranscript(paste.c_str());
        EXPECT_EQ(Transcript(dialog), old.substr(5000) + paste);  // 4,500 over: 5 blocks

        CString huge = Filled(70000);
        huge.back() = '!';
        dialog.AppendTranscript(huge.c_str());
        EXPECT_EQ(Transcript(dialog), huge.substr(10000));
    });
}

TEST_F(TranscriptTest, ShowsTextUpToItsFirstNulAndKeepsTheEndInView)
{
    Run([&] {
        const char withNul[] = "AB\0CD";
        dialog.AppendTranscript(withNul);
        EXPECT_EQ(Transcript(dialog), "AB");

        dialog.m_edTerminal.LineScroll(-1000);
        for (int line = 0; line < 200; ++line)
            dialog.AppendTranscript(("line " + std::to_string(line) + "\r\n").c_str());
        const CEditModel& model = *dialog.m_edTerminal.Model();
        EXPECT_GT(model.GetFirstVisibleLine(), 0);
        const int lastLine = model.GetLineCount() - 1;
        EXPECT_GE(model.GetFirstVisibleLine(), lastLine - 40);  // the last line is on the page
        dialog.m_edTerminal.LineScroll(-1000);
        dialog.AppendTranscript("end");
        EXPECT_GE(model.GetFirstVisibleLine(), lastLine - 40);
    });
}

}  // namespace
