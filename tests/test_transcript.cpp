// The transcript: appends at the end, trims the oldest text in blocks of 1000
// characters to stay under the limit of 60000, and keeps the end in view unless the
// reader moved away from it.

#include "platform/edit/edit_model.h"
#include "tests/support/terminal_window.h"

#include <functional>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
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

// Each row: the transcript holds `old`, `added` is appended, and the first `cut`
// characters of the two together are gone. Lengths count from the limit.
TEST_F(TranscriptTest, TrimsTheOldestTextInBlocksToStayABlockUnderTheLimit)
{
    constexpr std::size_t kBlock = 1000;
    const struct {
        const char* name;
        std::function<CString(std::size_t limit)> old;
        std::function<CString(std::size_t limit)> added;
        std::function<std::size_t(std::size_t limit)> cut;
    } cases[] = {
        {"a block under the limit after the append: nothing is trimmed",
         [](std::size_t limit) { return Filled(limit - kBlock - 1); }, [](std::size_t) { return CString("X"); },
         [](std::size_t) { return std::size_t {0}; }},
        {"a character more: one block goes", [](std::size_t limit) { return Filled(limit - kBlock); },
         [](std::size_t) { return CString("Y"); }, [](std::size_t) { return kBlock; }},
        {"a block that ends inside a line break takes its CR and leaves its LF",
         [](std::size_t limit) { return Filled(kBlock - 1) + "\r\n" + Filled(limit - 3 * kBlock - 1); },
         [](std::size_t) { return Filled(kBlock + 1); }, [](std::size_t) { return kBlock; }},
        {"an old text shorter than a block goes whole, no more", [](std::size_t) { return CString("old text\r\n"); },
         [](std::size_t limit) { return Filled(limit - 1005); }, [](std::size_t) { return std::size_t {10}; }},
        {"a large text trims as many blocks as it needs", [](std::size_t limit) { return Filled(limit / 2); },
         [](std::size_t limit) { return Filled(limit / 2 + 3 * kBlock + kBlock / 2); },
         [](std::size_t) { return 5 * kBlock; }},
        {"a text longer than the limit keeps its newest part", [](std::size_t limit) { return Filled(limit / 2); },
         [](std::size_t limit) {
             CString huge = Filled(limit + 10 * kBlock);
             huge.back() = '!';
             return huge;
         },
         [](std::size_t limit) { return limit / 2 + 10 * kBlock; }},
    };
    Run([&] {
        const std::size_t limit = dialog.m_edTerminal.GetLimitText();
        ASSERT_EQ(limit, 60000u);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            dialog.m_edTerminal.SetWindowText("");
            const CString old = c.old(limit);
            const CString added = c.added(limit);
            dialog.AppendTranscript(old.c_str());
            ASSERT_EQ(Transcript(dialog), old);
            dialog.AppendTranscript(added.c_str());
            EXPECT_EQ(Transcript(dialog), (old + added).substr(c.cut(limit)));
        }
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
        const CEditModel& model = ModelOf(dialog.m_edTerminal);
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

// Clear, Connect, Blind connect and a paste into the transcript bring the view to the
// end and have it follow the end again, from wherever the reader had scrolled to: the
// very top too, where the view stays put through Clear and looks unmoved.
TEST(TranscriptEnd, ClearConnectAndAPasteBringTheViewToTheEnd)
{
    struct EndCase {
        const char* name;
        bool toTop;  // else a page up from the end
        std::function<void(CHalvexTermDlg&)> act;
        int after;          // lines that arrive afterwards
        const char* shown;  // a text the view's lines show then
    };
    const EndCase cases[] = {
        {"Clear, scrolled to the top", true, [](CHalvexTermDlg& dialog) { Click(dialog, IDC_CLEAR); }, 200, "line 400"},
        {"Connect", false, [](CHalvexTermDlg& dialog) { Click(dialog, IDC_CONNECT); }, 0, "== Connected to "},
        {"Blind connect, scrolled to the top", true, [](CHalvexTermDlg& dialog) { ConnectBlind(dialog); }, 0,
         "== Blind connected =="},
        {"a paste into the transcript, scrolled to the top", true,
         [](CHalvexTermDlg& dialog) {
             QApplication::clipboard()->setText(QStringLiteral("pasted\n"));
             QWidget* transcript = Widget(dialog, IDC_TERMINAL);
             transcript->setFocus();
             QTest::keyClick(transcript, Qt::Key_V, Qt::ControlModifier);
         },
         200, "line 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto instrument = StartInstrument(InstrumentOn(3));
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            CEdit& transcript = dialog.m_edTerminal;
            const CEditModel& model = ModelOf(transcript);
            int line = 0;
            const auto arrive = [&](int lines) {
                for (int i = 0; i < lines; ++i, ++line)
                    dialog.AppendTranscript(("line " + std::to_string(line) + "\r\n").c_str());
            };
            arrive(200);
            transcript.LineScroll(c.toTop ? -100000 : -model.GetPageLines());
            arrive(1);
            ASSERT_GT(model.GetLineCount(), model.GetFirstVisibleLine() + model.GetPageLines()) << "scrolled away";

            c.act(dialog);
            arrive(c.after);
            CString last;
            for (int shown = model.GetFirstVisibleLine(); shown < model.GetLineCount(); ++shown) {
                char text[64] = {};
                transcript.GetLine(shown, text, sizeof text - 1);
                last += text;
            }
            EXPECT_GE(model.GetFirstVisibleLine() + model.GetPageLines(), model.GetLineCount()) << "at the end";
            EXPECT_NE(last.find(c.shown), CString::npos) << last;
        });
    }
}

}  // namespace
