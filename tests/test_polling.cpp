// The poll: what the instrument sends lands in the transcript in order, at most 127
// bytes a step, steps run only while input arrives or waits; a lost link resets the
// window with one box and one banner.

#include "platform/edit/edit_model.h"
#include "platform/window/message_box.h"
#include "tests/support/terminal_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Le;
using ::testing::SizeIs;

// The real window, counting the ticks of its poll: each is a receive step, or a look at
// the link while the port is closed.
class CCountingDlg : public CHalvexTermDlg {
public:
    int pollTicks = 0;

    // Runs the window's loop for `milliseconds` and tells how often the poll ticked.
    // QTest::qWait would sleep between its rounds and fold a fast timer's ticks together.
    int PollTicksOver(int milliseconds)
    {
        pollTicks = 0;
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        return pollTicks;
    }

    // Lets what is still on the way in arrive, until the poll stays still for a while.
    bool WaitForQuiet()
    {
        for (int spell = 0; spell < 20; ++spell)
            if (PollTicksOver(150) == 0)
                return true;
        return false;
    }

protected:
    void OnTimer(UINT_PTR nIDEvent)
    {
        if (nIDEvent == TIMER_POLL)
            ++pollTicks;
        CHalvexTermDlg::OnTimer(nIDEvent);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingDlg, CHalvexTermDlg)
    ON_WM_TIMER()
END_MESSAGE_MAP()

// The transcript's growth at each change: what each receive step brought.
class GrowthRecorder {
public:
    explicit GrowthRecorder(CHalvexTermDlg& dialog)
        : m_transcript(dialog.m_edTerminal),
          m_model(ModelOf(m_transcript)),
          m_view(m_model.onChanged)
    {
        m_model.onChanged = [this] {
            m_view();
            growth.push_back(m_model.GetWindowTextLength() - m_length);
            m_length = m_model.GetWindowTextLength();
        };
    }
    ~GrowthRecorder() { m_model.onChanged = m_view; }
    GrowthRecorder(const GrowthRecorder&) = delete;
    GrowthRecorder& operator=(const GrowthRecorder&) = delete;

    // Empties the transcript and forgets what was recorded.
    void Restart()
    {
        m_transcript.SetWindowText("");
        m_length = 0;
        growth.clear();
    }

    std::vector<int> growth;

private:
    CEdit& m_transcript;
    CEditModel& m_model;
    std::function<void()> m_view;
    int m_length = 0;
};

CString Pattern(std::size_t length)
{
    CString text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('!' + i % 90);
    return text;
}

TEST(Receiving, BytesArriveInOrderAtMost127ATickWithNulsDropped)
{
    const struct {
        const char* name;
        CString sent;
        CString shown;
        int lines;
    } cases[] = {
        {"more than one tick's worth", Pattern(300), Pattern(300), 1},
        {"CR LF split across two reads", CString(126, 'a') + "\r\nb", CString(126, 'a') + "\r\nb", 2},
        {"NUL inside", CString("AB\0CD", 5), "ABCD", 1},
        {"NUL first", CString("\0XY", 3), "XY", 1},
        {"NUL alone", CString(1, '\0'), "", 1},
    };
    auto instrument = StartInstrument(InstrumentOn(2));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        ConnectBlind(dialog);
        GrowthRecorder steps(dialog);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            steps.Restart();
            instrument->Send(c.sent + "|");
            ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog).find('|') != CString::npos; }));
            EXPECT_EQ(Transcript(dialog), c.shown + "|");
            EXPECT_EQ(dialog.m_edTerminal.GetLineCount(), c.lines);
            EXPECT_THAT(steps.growth, Each(Le(127)));
        }
    });
}

// Receive steps follow the data: a burst is moved in steps of at most 127 bytes, then
// nothing wakes the poll while the line is quiet, and a byte arriving after that is
// picked up at once rather than at some clock's next tick.
TEST(Receiving, StepsRunWhileBytesArriveOrWaitAndNotWhileTheLineIsQuiet)
{
    // Far more than the moment the byte takes, which is well under a millisecond; the
    // margin is for a loaded test machine. The benchmark measures the real figure.
    constexpr qint64 kShowsWithinMs = 10;
    constexpr int kTries = 3;

    auto instrument = StartInstrument(InstrumentOn(2));
    CCountingDlg dialog;
    WithWindow(dialog, [&] {
        EXPECT_EQ(dialog.PollTicksOver(300), 0) << "not connected: nothing to poll";
        ConnectBlind(dialog);
        ASSERT_TRUE(dialog.WaitForQuiet());
        GrowthRecorder steps(dialog);
        steps.Restart();

        const CString burst = Pattern(1000);
        dialog.pollTicks = 0;
        instrument->Send(burst);
        ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog).size() >= burst.size(); }));
        EXPECT_EQ(Transcript(dialog), burst);
        EXPECT_THAT(steps.growth, Each(Le(127)));
        EXPECT_GE(dialog.pollTicks, 8);

        EXPECT_EQ(dialog.PollTicksOver(1000), 0) << "the burst is in: nothing wakes the poll";

        // The best of a few, each after a quiet spell, so that one stall of the machine
        // does not decide.
        qint64 fastestMs = -1;
        for (int i = 0; i < kTries; ++i) {
            const CString expected = Transcript(dialog) + "#";
            QElapsedTimer clock;
            clock.start();
            instrument->Send("#");
            ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog) == expected; }));
            const qint64 ms = clock.elapsed();
            fastestMs = fastestMs < 0 ? ms : std::min(fastestMs, ms);
            EXPECT_EQ(dialog.PollTicksOver(300), 0);
        }
        EXPECT_LE(fastestMs, kShowsWithinMs);
    });
}

constexpr char kBanner[] = "== Disconnected ==\r\n\r\n";

class SupervisionTest : public ::testing::Test {
protected:
    MessageRecorder messages;
    std::unique_ptr<CSimulator> instrument = StartInstrument(InstrumentOn(2));
    CCountingDlg dialog;

    // Connected, and the line quiet: nothing but the loss itself wakes the window.
    void Connect()
    {
        Click(dialog, IDC_CONNECT);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        ASSERT_TRUE(dialog.WaitForQuiet());
        messages.shown.clear();
    }
};

// The loss is seen however the port came to close on a quiet line: the hang-up wakes the
// poll, whose read closes the port; or a key typed after the loss closes it before the
// window has looked at its input at all.
TEST(Supervision, ALinkLostWhileQuietShowsOneBoxThenTheBanner)
{
    const struct {
        const char* name;
        bool typeAKey;
        const char* echo;
    } cases[] = {
        {"the far side closes", false, ""},
        // The key never went out, so it is not shown as typed.
        {"a write fails first", true, "== 1 of 1 bytes not sent: the link was lost ==\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder recorder;
        auto far = StartInstrument(InstrumentOn(2));
        CCountingDlg window;
        WithWindow(window, [&] {
            Click(window, IDC_CONNECT);
            ASSERT_TRUE(window.m_port.IsOpen());
            ASSERT_TRUE(window.WaitForQuiet());
            recorder.shown.clear();
            const CString before = Transcript(window);
            CString duringBox;
            CString captionDuringBox;
            BOOL sendEnabledDuringBox = TRUE;
            recorder.whileOpen = [&] {
                captionDuringBox = Caption(window, IDC_CONNECT);
                sendEnabledDuringBox = window.GetDlgItem(IDOK)->IsWindowEnabled();
                QTest::qWait(100);  // the window keeps running while the box waits
                duringBox = Transcript(window);
            };

            far->Unplug();
            if (c.typeAKey) {
                QTest::keyClick(Widget(window, IDC_TERMINAL), 'x');
                ASSERT_FALSE(window.m_port.IsOpen()) << "closed by the write";
            }
            ASSERT_TRUE(WaitUntil([&] { return Transcript(window) == before + c.echo + kBanner; }));

            ASSERT_THAT(recorder.shown, SizeIs(1));
            EXPECT_EQ(recorder.shown[0].text, "Instrument disconnected.");
            EXPECT_EQ(recorder.shown[0].type, MB_OK);
            EXPECT_EQ(recorder.shown[0].details, "COM2 is " + window.m_port.GetLastFailure().device +
                                                     ": the device is gone; the adapter may have been pulled out.");
            EXPECT_THAT(window.m_port.GetLastFailure().device, ::testing::StartsWith("/dev/pts/"));
            EXPECT_EQ(captionDuringBox, "Connect");
            EXPECT_FALSE(sendEnabledDuringBox);
            EXPECT_EQ(duringBox, before + c.echo);
            window.PollTicksOver(100);
            EXPECT_THAT(recorder.shown, SizeIs(1));
            EXPECT_EQ(Transcript(window), before + c.echo + kBanner);
        });
    }
}

TEST_F(SupervisionTest, QuietDisconnectTickedJustBeforeShowsNoBox)
{
    WithWindow(dialog, [&] {
        Connect();
        Click(dialog, IDC_QUIET_DISCONNECT);
        const CString before = Transcript(dialog);
        instrument->Unplug();
        ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog) == before + kBanner; }));
        EXPECT_THAT(messages.shown, IsEmpty());
        EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Connect");
        EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
    });
}

TEST_F(SupervisionTest, AManualDisconnectNeverShowsTheBox)
{
    WithWindow(dialog, [&] {
        Connect();
        Click(dialog, IDC_CONNECT);
        QTest::qWait(100);
        EXPECT_THAT(messages.shown, IsEmpty());
        EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Connect");
    });
}

TEST_F(SupervisionTest, ALinkLostWhileAnotherBoxIsOpenGetsItsOwnBoxAboveIt)
{
    WithWindow(dialog, [&] {
        Connect();
        messages.whileOpen = [&] {
            if (messages.shown.size() != 1)
                return;
            instrument->Unplug();
            WaitUntil([&] { return messages.shown.size() == 2; });
        };
        AfxMessageBox("Another question", MB_OK);
        ASSERT_THAT(messages.shown, SizeIs(2));
        EXPECT_EQ(messages.shown[1].text, "Instrument disconnected.");
        EXPECT_THAT(Transcript(dialog), ::testing::EndsWith("== Disconnected ==\r\n\r\n"));
    });
}

}  // namespace
