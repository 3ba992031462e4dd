// The transcript: appends at the end, trims the oldest text in blocks of 1000
// characters to stay under the limit of 60000, and keeps the end in view unless the
// reader moved away from it.

#include "platform/edit/edit_model.h"
#include "tests/support/terminal_window.h"

#include <gtest/gtest.h>

#include <QTest>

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

TEST_F(TranscriptTest, ShowsTextUpToItsFirstNul)
{
    Run([&] {
        const char withNul[] = "AB\0CD";
        dialog.AppendTranscript(withNul);
        EXPECT_EQ(Transcript(dialog), "AB");
    });
}

// The view follows the end while the reader leaves it there. Scrolled up to read, the
// reader keeps the place while text arrives (and the trim takes the oldest lines);
// scrolling back to the end, typing into the transcript or Clear follow the end again.
TEST_F(TranscriptTest, TheViewFollowsTheEndUnlessTheReaderMovedAwayFromIt)
{
    Run([&] {
        const CEditModel& model = *dialog.m_edTerminal.Model();
        int line = 0;
        const auto arrive = [&](int lines) {
            for (int i = 0; i < lines; ++i, ++line)
                dialog.AppendTranscript(("line " + std::to_string(line) + std::string(90, '.') + "\r\n").c_str());
        };
        const auto atEnd = [&] { return model.GetFirstVisibleLine() + model.GetPageLines() >= model.GetLineCount(); };
        arrive(200);
        EXPECT_GT(model.GetFirstVisibleLine(), 0);
        EXPECT_TRUE(atEnd());

        dialog.m_edTerminal.LineScroll(-100);
        const int reading = model.GetFirstVisibleLine();
        arrive(50);
        EXPECT_EQ(model.GetFirstVisibleLine(), reading) << "the reader's place stays";

        dialog.m_edTerminal.LineScroll(1000);
        arrive(10);
        EXPECT_TRUE(atEnd()) << "back at the end, it follows";

        // 60 KB arrive while the reader reads: the trim takes lines from the top, and the
        // reader's lines move up with them.
        dialog.m_edTerminal.LineScroll(-100);
        const int readTop = model.GetFirstVisibleLine();
        const int linesBefore = model.GetLineCount();
        char first[32] = {};
        dialog.m_edTerminal.GetLine(readTop, first, sizeof first - 1);
        arrive(400);
        char shown[32] = {};
        dialog.m_edTerminal.GetLine(model.GetFirstVisibleLine(), shown, sizeof shown - 1);
        ASSERT_LT(model.GetLineCount(), linesBefore + 400) << "a trim took lines";
        EXPECT_STREQ(shown, first) << "the same line at the top";
        arrive(5000);
        EXPECT_FALSE(atEnd());

        QWidget* transcript = Widget(dialog, IDC_TERMINAL);
        transcript->setFocus();
        QTest::keyClick(transcript, Qt::Key_X);
        arrive(10);
        EXPECT_TRUE(atEnd()) << "typing follows the end";

        dialog.m_edTerminal.LineScroll(-100);
        Click(dialog, IDC_CLEAR);
        arrive(200);
        EXPECT_TRUE(atEnd()) << "Clear follows the end";
    });
}

}  // namespace
