// The edit view as a real widget on the offscreen platform: page size and scroll bars,
// repaints held to the frame rate, the mouse and the wheel, and what assistive
// technology sees.

#include "platform/edit_painter.h"
#include "platform/edit_view.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::EditView;

// Runs the event loop until `condition` holds; false if it never does. The wake timer
// only makes sure the loop looks at the condition again.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    constexpr int kGiveUpMs = 10000;
    constexpr int kWakeMs = 5;
    QTimer wake;
    wake.start(kWakeMs);
    const QDeadlineTimer deadline(kGiveUpMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

std::string NumberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

class EditViewShown : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    void SetUp() override
    {
        view.resize(kWidth, kHeight);
        view.show();
        ASSERT_TRUE(WaitUntil([this] { return view.isVisible(); }));
    }

    // The middle of the cell at `column` on the `row`-th visible line.
    QPoint Cell(int row, int column) const
    {
        const QFontMetrics metrics(view.font());
        const int charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
        return {2 + column * charWidth + charWidth / 4, row * metrics.lineSpacing() + metrics.lineSpacing() / 2};
    }

    EditView view {EditView::Kind::MultiLine};
};

TEST_F(EditViewShown, PageSizeFollowsTheViewport)
{
    const QFontMetrics metrics(view.font());
    EXPECT_EQ(view.Model().GetPageLines(), view.viewport()->height() / metrics.lineSpacing());
    EXPECT_GT(view.Model().GetPageColumns(), 10);

    const int before = view.Model().GetPageLines();
    view.resize(kWidth, kHeight * 2);
    EXPECT_TRUE(WaitUntil([&] { return view.Model().GetPageLines() > before; }));
    EXPECT_EQ(view.Model().GetPageLines(), view.viewport()->height() / metrics.lineSpacing());
}

TEST_F(EditViewShown, ScrollBarFollowsTheModelAndScrollsIt)
{
    CEditModel& model = view.Model();
    model.SetWindowText(NumberedLines(100));
    model.LineScroll(30);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_TRUE(WaitUntil([&] { return bar->value() == 30; }));
    EXPECT_EQ(bar->maximum(), model.GetLineCount() - model.GetPageLines());
    EXPECT_EQ(bar->pageStep(), model.GetPageLines());

    model.LineScroll(model.GetLineCount());
    ASSERT_TRUE(WaitUntil([&] { return bar->value() == bar->maximum(); }));

    bar->setValue(10);
    EXPECT_EQ(model.GetFirstVisibleLine(), 10);
}

TEST_F(EditViewShown, ManyChangesPaintAtMostOncePerFrame)
{
    constexpr int kChanges = 500;
    PaintCounter counter(view.viewport());
    CEditModel& model = view.Model();
    ASSERT_TRUE(WaitUntil([&] { return !model.IsRepaintPending(); }));
    counter.paints = 0;

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kChanges; ++i) {
        model.SetSel(-1, -1);
        model.SetSel(model.GetWindowTextLength(), -1);
        model.ReplaceSel("reading " + std::to_string(i) + "\r\n");
        model.LineScroll(model.GetLineCount());
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitUntil([&] { return !model.IsRepaintPending(); }));
    const double frameMs = 1000.0 / view.screen()->refreshRate();

    EXPECT_GE(counter.paints, 1);
    EXPECT_LE(counter.paints, 2 + static_cast<int>(static_cast<double>(clock.elapsed()) / frameMs));
    EXPECT_EQ(view.verticalScrollBar()->value(), model.GetFirstVisibleLine());
}

TEST_F(EditViewShown, NothingIsDrawnWhileRedrawIsOff)
{
    CEditModel& model = view.Model();
    ASSERT_TRUE(WaitUntil([&] { return !model.IsRepaintPending(); }));
    model.SetRedraw(false);
    model.SetWindowText(NumberedLines(50));
    view.viewport()->repaint();
    EXPECT_TRUE(model.IsRepaintPending());

    model.SetRedraw(true);
    EXPECT_TRUE(WaitUntil([&] { return !model.IsRepaintPending(); }));
}

TEST_F(EditViewShown, WheelScrollsByWholeNotches)
{
    view.Model().SetWindowText(NumberedLines(100));
    const auto turn = [this](int angle) {
        QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
    };
    const int step = QApplication::wheelScrollLines();
    turn(-120);
    EXPECT_EQ(view.Model().GetFirstVisibleLine(), step);
    turn(-60);
    EXPECT_EQ(view.Model().GetFirstVisibleLine(), step);
    turn(-60);
    EXPECT_EQ(view.Model().GetFirstVisibleLine(), 2 * step);
    turn(240);
    EXPECT_EQ(view.Model().GetFirstVisibleLine(), 0);
}

TEST_F(EditViewShown, MouseSelects)
{
    CEditModel& model = view.Model();
    model.SetWindowText("alpha beta\r\ngamma delta\r\n");
    QWidget* area = view.viewport();
    int start = 0;
    int end = 0;

    QTest::mousePress(area, Qt::LeftButton, {}, Cell(0, 2));
    QTest::mouseMove(area, Cell(1, 3));
    QTest::mouseRelease(area, Qt::LeftButton, {}, Cell(1, 3));
    model.GetSel(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 15);
    EXPECT_EQ(model.GetCaret(), 15);

    QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, Cell(0, 8));
    EXPECT_EQ(model.GetSelectedText(), "pha be");

    QTest::mouseDClick(area, Qt::LeftButton, {}, Cell(1, 7));
    EXPECT_EQ(model.GetSelectedText(), "delta");

    // Past the last line's end lands at the text's end.
    QTest::mouseClick(area, Qt::LeftButton, {}, Cell(6, 30));
    EXPECT_EQ(model.GetCaret(), model.GetWindowTextLength());
}

// --- Accessibility and drawing ---

TEST(EditViewAccessibility, ExposesTextCaretAndSelection)
{
    EditView box(EditView::Kind::SingleLine);
    box.Model().SetWindowText("caf\xE9 ok");
    box.Model().SetSel(1, 4);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
    EXPECT_TRUE(face->state().editable);
    EXPECT_FALSE(face->state().multiLine);

    QAccessibleTextInterface* text = face->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 7);
    EXPECT_EQ(text->text(2, 6), QString::fromUtf8("fé o"));
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(text->cursorPosition(), 4);
    text->setSelection(0, 0, 3);
    EXPECT_EQ(box.Model().GetSelectedText(), "caf");

    EditView transcript(EditView::Kind::MultiLine);
    transcript.SetReadOnly(true);
    const QAccessible::State state = QAccessible::queryAccessibleInterface(&transcript)->state();
    EXPECT_TRUE(state.readOnly);
    EXPECT_TRUE(state.multiLine);
}

TEST(EditViewDrawing, ControlBytesShowAsSymbols)
{
    using platform::DisplayGlyph;
    EXPECT_EQ(DisplayGlyph('\0'), QChar(0x2400));
    EXPECT_EQ(DisplayGlyph('\x1B'), QChar(0x241B));
    EXPECT_EQ(DisplayGlyph('\x7F'), QChar(0x2421));
    EXPECT_EQ(DisplayGlyph('A'), QChar('A'));
    EXPECT_EQ(DisplayGlyph('\x80'), QChar(0x20AC));
    EXPECT_EQ(DisplayGlyph('\xE9'), QChar(0xE9));
}

}  // namespace
