// The window menu's About item, the About box and its ways out, and the minimised
// window's icon.

#include "platform/window/paint_target.h"
#include "platform/system/string_table.h"
#include "tests/support/terminal_window.h"
#include "ui/version.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The About box, once it is the active modal window.
QDialog* AboutBox(CHalvexTermDlg& dialog)
{
    // The terminal window is modal too, so with no other box open it is the active one itself, and
    // that counts as no About box.
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return box != WidgetOf(&dialog) ? box : nullptr;
}

// Opens the window menu with Alt+Space and picks the item whose text is `text`; `then`
// runs once the menu is gone, inside whatever the choice opened.
void ChooseFromWindowMenu(CHalvexTermDlg& dialog, const QString& text, std::function<void()> then = {})
{
    // Queued before the key goes out, since the menu can run its own loop inside keyClick and hold
    // up the lines after it.
    QTimer::singleShot(0, [text, then] {
        WaitUntil([] { return QApplication::activePopupWidget() != nullptr; });
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);

        // Only highlights the item; the Return below chooses it, as it would for an operator.
        for (QAction* action : menu->actions())
            if (action->text() == text)
                menu->setActiveAction(action);
        // Must be queued before Return: the choice may open a modal box whose loop runs inside
        // that keyClick, and `then` has to fire within it.
        if (then)
            QTimer::singleShot(0, then);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(WidgetOf(&dialog), Qt::Key_Space, Qt::AltModifier);
}

TEST(AboutItem, IsAppendedOnceAfterASeparatorWithItsAccessKey)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        const auto& items = dialog.GetSystemMenu(FALSE)->Items();
        // Guards the `size() - 2` below, which would wrap round on a shorter list.
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items[items.size() - 2].flags, MF_SEPARATOR);
        EXPECT_EQ(items.back().id, IDM_ABOUTBOX);
        EXPECT_EQ(items.back().text, "&About HalvexTerm...");
        EXPECT_EQ(
            std::count_if(items.begin(), items.end(), [](const CMenu::Item& item) { return item.id == IDM_ABOUTBOX; }),
            1);
        // The standard items still lead the menu, so the new one was added to them and did not
        // replace them.
        EXPECT_EQ(items.front().id, SC_RESTORE);
    });
}

TEST(AboutItem, AMissingStringAddsNothing)
{
    CHalvexTermDlg first;  // the string table is registered with the first window
    // Has to follow the registration, which would otherwise put the usual text back, and to
    // precede `dialog`, whose menu is the one looked at.
    RegisterStringResource(IDS_ABOUTBOX, "");
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        const auto& items = dialog.GetSystemMenu(FALSE)->Items();
        EXPECT_EQ(items.back().id, SC_CLOSE);
    });
    // The table belongs to the whole process, and later tests look for the item by this text.
    RegisterStringResource(IDS_ABOUTBOX, "&About HalvexTerm...");
}

using CloseAbout = std::function<void(QDialog*)>;

// One connected window goes through all four ways in turn, so each round also shows that the one
// before left the window able to open the box again.
TEST(AboutBox, OpensFromTheWindowMenuOverTheWindowAndEachWayOutClosesIt)
{
    const std::pair<const char*, CloseAbout> ways[] = {
        {"OK", [](QDialog* box) { QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton); }},
        {"Enter", [](QDialog* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Return); }},
        {"Esc", [](QDialog* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Escape); }},
        {"close box", [](QDialog* box) { box->close(); }},
    };
    MessageRecorder messages;
    auto instrument = StartInstrument(InstrumentOn(8));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        ConnectBlind(dialog);
        for (const auto& [name, close] : ways) {
            SCOPED_TRACE(name);
            // Set only at the callback's end. A failed ASSERT leaves just the callback, and a
            // callback that never ran would report nothing, so the flag is checked outside.
            bool checked = false;
            ChooseFromWindowMenu(dialog, QStringLiteral("&About HalvexTerm..."), [&, close = close] {
                ASSERT_TRUE(WaitUntil([&] { return AboutBox(dialog) != nullptr && AboutBox(dialog)->isVisible(); }));
                QDialog* box = AboutBox(dialog);
                EXPECT_EQ(box->windowTitle(), "About HalvexTerm");
                ASSERT_NE(box->findChild<QPushButton*>(), nullptr);
                EXPECT_EQ(box->findChild<QPushButton*>()->text(), "OK");
                QStringList texts;
                for (QLabel* label : box->findChildren<QLabel*>())
                    texts << label->text();
                EXPECT_TRUE(texts.contains(QStringLiteral("HalvexTerm v") + version::kShortVersion))
                    << texts.join(" | ").toStdString();
                // The box is centred on the window, frames included.
                EXPECT_EQ(box->frameGeometry().center(), WidgetOf(&dialog)->frameGeometry().center());

                // The window behind takes no input, yet its poll goes on.
                EXPECT_EQ(QApplication::activeModalWidget(), box);
                // The text is different in each round, so a find can't be satisfied by what an
                // earlier round left in the transcript.
                instrument->Send(std::string("during ") + name);
                EXPECT_TRUE(
                    WaitUntil([&] { return Transcript(dialog).find(std::string("during ") + name) != CString::npos; }));
                checked = true;
                close(box);
            });
            EXPECT_TRUE(checked);
            // ChooseFromWindowMenu has returned by now, so the box's loop has ended and the
            // terminal window is the active modal one again.
            EXPECT_EQ(AboutBox(dialog), nullptr);
            EXPECT_TRUE(WidgetOf(&dialog)->isVisible());
        }
        // The link was held through all four rounds: a loss would have been recorded as a box.
        EXPECT_THAT(messages.shown, ::testing::IsEmpty());
    });
}

// The About box runs a loop of its own, and the poll and the link supervision go on
// under it: a lost link opens its box above the About box, once, and the banner
// follows when that box is dismissed.
TEST(AboutBox, ALinkLostWhileItIsOpenGetsOneBoxAboveItThenTheBanner)
{
    constexpr char kBanner[] = "== Disconnected ==\r\n\r\n";
    MessageRecorder messages;
    auto instrument = StartInstrument(InstrumentOn(8));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        ConnectBlind(dialog);
        // Taken once connected, so the later comparisons see only what the lost link adds.
        const CString before = Transcript(dialog);
        QDialog* aboutUnderTheBox = nullptr;
        CString duringBox;
        // Runs inside the responder, that is while the disconnect box counts as open. It notes
        // which box lies beneath and what the transcript holds after 100 ms of further polling;
        // equal to `before`, that shows the banner waits for the box to be dismissed.
        messages.whileOpen = [&] {
            aboutUnderTheBox = AboutBox(dialog);
            QTest::qWait(100);  // a real box's loop, in which the poll keeps ticking
            duringBox = Transcript(dialog);
        };
        QDialog* about = nullptr;
        ChooseFromWindowMenu(dialog, QStringLiteral("&About HalvexTerm..."), [&] {
            ASSERT_TRUE(WaitUntil([&] { return AboutBox(dialog) != nullptr && AboutBox(dialog)->isVisible(); }));
            about = AboutBox(dialog);
            instrument->Unplug();
            // The whole transcript is compared, so a second banner would fail here or in the check
            // after the loop.
            EXPECT_TRUE(WaitUntil([&] { return Transcript(dialog) == before + kBanner; }));
            QTest::qWait(100);  // later ticks find nothing more to do
            EXPECT_EQ(AboutBox(dialog), about);
            QTest::keyClick(about->focusWidget(), Qt::Key_Escape);
        });
        ASSERT_THAT(messages.shown, ::testing::SizeIs(1));
        EXPECT_EQ(messages.shown[0].text, "Instrument disconnected.");
        // Checked apart from the comparison below, which two null pointers would pass.
        EXPECT_NE(aboutUnderTheBox, nullptr);
        EXPECT_EQ(aboutUnderTheBox, about);
        EXPECT_EQ(duringBox, before);
        EXPECT_EQ(Transcript(dialog), before + kBanner);
        EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Connect");
    });
}

// Runs the dialog itself, without WithWindow, because that helper ends the dialog with IDCANCEL,
// the very result expected of Close. If Close did nothing, the fallback ends it with IDOK, so the
// two outcomes can't be confused.
TEST(WindowMenu, CloseIsTheExitCommand)
{
    MessageRecorder messages;
    CHalvexTermDlg dialog;
    bool stillOpen = true;
    QTimer::singleShot(0, [&] {
        WaitUntil([&] { return WidgetOf(&dialog) != nullptr && WidgetOf(&dialog)->isVisible(); });
        ChooseFromWindowMenu(dialog, QStringLiteral("&Close"));
        // Choosing Close has been handled by the time the helper returns, so a window still
        // visible means that the command did not end it.
        stillOpen = WidgetOf(&dialog)->isVisible();
        if (stillOpen)
            dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(stillOpen);
}

// The icon lands at ((width - 32 + 1) / 2, (height - 32 + 1) / 2) of the client area,
// painted into an image of the client's size.
TEST(MinimisedWindow, PaintsTheIconCentred)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        QWidget* window = WidgetOf(&dialog);
        window->showMinimized();
        ASSERT_TRUE(WaitUntil([&] { return dialog.IsIconic() == TRUE; }));
        const QImage icon = QIcon(window->windowIcon()).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        QImage client(window->size(), QImage::Format_ARGB32);
        // A colour the window isn't expected to paint, so that any left at the corner shows the
        // background was not erased.
        client.fill(Qt::magenta);
        PaintWindow(dialog.m_hWnd, client);

        // The added 1 rounds an odd remainder up: a width of 640 gives 609 / 2 = 304, and 641
        // gives 610 / 2 = 305.
        const QPoint at((window->width() - 32 + 1) / 2, (window->height() - 32 + 1) / 2);
        EXPECT_NE(client.pixel(0, 0), QColor(Qt::magenta).rgb()) << "the background was not erased";
        const QImage drawn = client.copy(QRect(at, QSize(32, 32)));
        // Counts only the icon's opaque pixels, as the others let the background through and
        // needn't match the icon's own colour.
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(icon.pixel(x, y)) == 255 && drawn.pixel(x, y) != icon.pixel(x, y))
                    ++differing;
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(reinterpret_cast<HICON>(dialog.SendMessage(WM_QUERYDRAGICON)), dialog.m_hIcon);
        window->showNormal();
    });
}

}  // namespace
