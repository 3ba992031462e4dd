// The poll: what the instrument sends lands in the transcript in order, at most 127
// bytes a tick; a lost link resets the window with one box and one banner.

#include "platform/edit_model.h"
#include "platform/message_box.h"
#include "tests/support/terminal_window.h"

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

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
        CEditModel& model = *dialog.m_edTerminal.Model();
        std::vector<int> growth;
        int length = 0;
        const auto view = model.onChanged;
        model.onChanged = [&] {
            view();
            growth.push_back(model.GetWindowTextLength() - length);
            length = model.GetWindowTextLength();
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            dialog.m_edTerminal.SetWindowText("");
            length = 0;
            growth.clear();
            instrument->Send(c.sent + "|");
            ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog).find('|') != CString::npos; }));
            EXPECT_EQ(Transcript(dialog), c.shown + "|");
            EXPECT_EQ(model.GetLineCount(), c.lines);
            for (const int added : growth)
                EXPECT_LE(added, 127);
        }
        model.onChanged = view;
    });
}

class SupervisionTest : public ::testing::Test {
protected:
    MessageRecorder messages;
    std::unique_ptr<CSimulator> instrument = StartInstrument(InstrumentOn(2));
    CHalvexTermDlg dialog;

    void Connect()
    {
        Click(dialog, IDC_CONNECT);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        messages.shown.clear();
    }
    static constexpr char kBanner[] = "== Disconnected ==\r\n\r\n";
};

TEST_F(SupervisionTest, ALostLinkShowsOneBoxThenTheBanner)
{
    WithWindow(dialog, [&] {
        Connect();
        const CString before = Transcript(dialog);
        CString duringBox;
        CString captionDuringBox;
        BOOL sendEnabledDuringBox = TRUE;
        messages.whileOpen = [&] {
            captionDuringBox = Caption(dialog, IDC_CONNECT);
            sendEnabledDuringBox = dialog.GetDlgItem(IDOK)->IsWindowEnabled();
            QTest::qWait(100);  // ticks keep coming while the box waits
            duringBox = Transcript(dialog);
        };
        instrument->Unplug();
        ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog) != before; }));

        ASSERT_THAT(messages.shown, SizeIs(1));
        EXPECT_EQ(messages.shown[0].text, "Instrument disconnected.");
        EXPECT_EQ(messages.shown[0].type, MB_OK);
        EXPECT_EQ(captionDuringBox, "Connect");
        EXPECT_FALSE(sendEnabledDuringBox);
        EXPECT_EQ(duringBox, before);
        EXPECT_EQ(Transcript(dialog), before + kBanner);
        QTest::qWait(50);
        EXPECT_THAT(messages.shown, SizeIs(1));
        EXPECT_EQ(Transcript(dialog), before + kBanner);
    });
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
