// The edit view as a real widget on the offscreen platform: page size and scroll bars,
// repaints held to the frame rate and to the rows that changed, the mouse and the
// wheel, and what assistive technology sees.

#include "platform/system/code_page.h"
#include "platform/edit/edit_painter.h"
#include "platform/edit/edit_view.h"
#include "platform/edit/edit_view_accessible.h"
#include "platform/system/virtual_keys.h"
#include "tests/support/accessibility_listener.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QInputMethodQueryEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Counts the paint events of a widget and the pixels they cover.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    long long pixels = 0;

    void Reset() { paints = 0, pixels = 0; }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                pixels += static_cast<long long>(rect.width()) * rect.height();
        }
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

// --- Drawing only what changed ---

// Shown and every change painted.
bool Settled(EditView& view)
{
    return WaitUntil([&] { return view.isVisible() && !view.Model().IsRepaintPending(); });
}

// The pixels the viewport shows now, read back from the window's backing store rather
// than painted anew.
QImage Shown(EditView& view)
{
    QWidget* top = view.window();
    const QPoint at = view.viewport()->mapTo(top, QPoint(0, 0));
    const QSize size = view.viewport()->size();
    return top->screen()->grabWindow(top->winId(), at.x(), at.y(), size.width(), size.height()).toImage();
}

// Focus changes the colours and shows the caret, so the view is drawn whole; that
// drawing is done here, so that the next change is drawn as a change.
bool GiveFocus(EditView& view)
{
    view.activateWindow();
    view.setFocus();
    if (!WaitUntil([&] { return view.hasFocus(); }))
        return false;
    view.viewport()->repaint();
    return true;
}

// Appends as the terminal's transcript does, trimming the front in blocks to stay under
// a limit, so that the top line survives most trims.
void AppendLikeTheTranscript(CEditModel& model, const std::string& text)
{
    constexpr int kLimit = 900;
    constexpr int kBlock = 100;
    const int length = model.GetWindowTextLength();
    if (length + static_cast<int>(text.size()) + kBlock > kLimit) {
        model.SetRedraw(false);
        model.SetSel(0, kBlock, true);
        model.ReplaceSel("");
        model.LineScroll(model.GetLineCount());
        model.SetRedraw(true);
        model.ValidateRect();
    }
    const int end = model.GetWindowTextLength();
    model.SetSel(end, end, true);
    model.ReplaceSel(text);
    model.LineScroll(model.GetLineCount());
}

// What the view shows against a view made afresh with the same text, selection, scroll
// position, font, size and focus, drawn whole. A view that had the focus has it again
// afterwards.
void ExpectShowsWhatAFreshViewShows(EditView& view, const std::string& step)
{
    SCOPED_TRACE(step);
    ASSERT_TRUE(Settled(view));
    const QImage shown = Shown(view);
    ASSERT_FALSE(shown.isNull());
    const CEditModel& model = view.Model();
    const bool focused = view.hasFocus();
    {
        EditView fresh(view.IsMultiLine() ? EditView::Kind::MultiLine : EditView::Kind::SingleLine);
        fresh.setFont(view.font());
        fresh.resize(view.size());
        if (!focused)
            fresh.setFocusPolicy(Qt::NoFocus);
        fresh.show();
        ASSERT_TRUE(focused ? GiveFocus(fresh) : WaitUntil([&] { return fresh.isVisible(); }));
        CEditModel& copy = fresh.Model();
        copy.SetWindowText(model.GetWindowText());
        copy.SetSel(model.GetAnchor(), model.GetCaret(), true);
        copy.LineScroll(model.GetFirstVisibleLine(), model.GetFirstVisibleColumn());
        fresh.SetPreedit(view.Preedit(), view.PreeditCaret());
        ASSERT_EQ(copy.GetFirstVisibleLine(), model.GetFirstVisibleLine());
        ASSERT_EQ(copy.GetFirstVisibleColumn(), model.GetFirstVisibleColumn());
        ASSERT_TRUE(Settled(fresh));
        const QImage expected = Shown(fresh);
        ASSERT_EQ(shown.size(), expected.size());
        int firstWrongRow = -1;
        for (int y = 0; y < shown.height() && firstWrongRow < 0; ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != expected.pixel(x, y)) {
                    firstWrongRow = y;
                    break;
                }
        EXPECT_EQ(firstWrongRow, -1) << "first pixel row that differs";
    }
    if (focused) {
        ASSERT_TRUE(GiveFocus(view));
    }
    ASSERT_TRUE(Settled(view));
}

class EditViewIncremental : public EditViewShown {
protected:
    void SetUp() override
    {
        EditViewShown::SetUp();
        ASSERT_TRUE(GiveFocus(view));
        ASSERT_TRUE(Settled(view));
    }

    int LineHeight() const { return QFontMetrics(view.font()).lineSpacing(); }
    // An input method's composing text, its caret at its end, drawn.
    void Compose(const QString& text)
    {
        PaintCounter counter(view.viewport());
        view.SetPreedit(text, static_cast<int>(text.size()));
        ASSERT_TRUE(WaitUntil([&] { return counter.paints > 0; }));
    }
    void ExpectShowsWhatAFreshViewShows(const std::string& step) { ::ExpectShowsWhatAFreshViewShows(view, step); }
};

// Every kind of change, one frame each, checked pixel for pixel against a full drawing.
TEST_F(EditViewIncremental, WhatIsDrawnPieceByPieceEqualsAWholeDrawing)
{
    CEditModel& model = view.Model();
    const auto append = [&model](const std::string& text) { AppendLikeTheTranscript(model, text); };
    const auto appendLines = [&append](int from, int count) {
        for (int i = from; i < from + count; ++i)
            append("reading " + std::to_string(i) + "\r\n");
    };
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"a line on an empty page", [&] { append("first\r\n"); }},
        {"more than a page at once", [&] { appendLines(0, 25); }},
        {"three lines scroll by three", [&] { appendLines(25, 3); }},
        {"part of a line", [&] { append("part"); }},
        {"the rest, with a tab and control bytes", [&] { append("ial\tT\x1B\x7F\x80\xE9"); }},
        {"a CR alone", [&] { append("\r"); }},
        {"its LF", [&] { append("\n"); }},
        {"appends that trim the front", [&] { appendLines(28, 40); }},
        {"one line with a trim", [&] { appendLines(68, 1); }},
        {"a selection over three lines",
         [&] {
             const int line = model.GetFirstVisibleLine() + 2;
             model.SetSel(model.LineIndex(line) + 3, model.LineIndex(line + 2) + 5, true);
         }},
        {"the selection deleted", [&] { model.ReplaceSel(""); }},
        {"a line appended", [&] { appendLines(69, 1); }},
        {"the caret moves up",
         [&] {
             const int position = model.LineIndex(model.GetFirstVisibleLine() + 1) + 4;
             model.SetSel(position, position);
         }},
        {"scrolled up two lines", [&] { model.LineScroll(-2); }},
        {"scrolled down one line", [&] { model.LineScroll(1); }},
        {"scrolled right", [&] { model.LineScroll(0, 3); }},
        {"a line wider than the page", [&] { append(std::string(120, 'w') + "!"); }},
        {"back to the first column", [&] { model.LineScroll(0, -1000); }},
        {"text set anew", [&] { model.SetWindowText("alpha\r\nbeta\r\n" + std::string(30, '-')); }},
        {"resized", [&] { view.resize(kWidth + 37, kHeight - 23); }},
        {"a larger font",
         [&] {
             QFont font = view.font();
             font.setPointSize(font.pointSize() + 3);
             view.setFont(font);
         }},
        {"appends in the larger font", [&] { appendLines(70, 12); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        ExpectShowsWhatAFreshViewShows(name);
    }
}

// A line appended at the bottom moves the page's pixels up a line and paints what is
// new: about one line, not the page; text added to a line paints only that line.
// What an input method composes shows at the caret, underlined, follows the caret as
// replies arrive under it, and leaves nothing behind when it ends.
TEST_F(EditViewIncremental, ComposingTextShowsUnderlinedAtTheCaretAndLeavesNoTrace)
{
    CEditModel& model = view.Model();
    AppendLikeTheTranscript(model, NumberedLines(3) + "T=");
    ASSERT_TRUE(Settled(view));
    const QImage before = Shown(view);
    Compose(QStringLiteral("\u00e9e"));
    const QRect cell = view.CharacterRect(model.GetCaret());
    const QImage shown = Shown(view);
    const QRgb ink = view.palette().color(QPalette::Text).rgb();
    const int width = QFontMetrics(view.font()).horizontalAdvance(QStringLiteral("\u00e9e"));
    int underline = -1;
    for (int y = cell.top(); y <= cell.bottom() && underline < 0; ++y) {
        int inked = 0;
        for (int x = cell.left(); x < cell.left() + width; ++x)
            inked += shown.pixel(x, y) == ink ? 1 : 0;
        if (inked >= width - 1)
            underline = y;
    }
    EXPECT_GE(underline, cell.top() + QFontMetrics(view.font()).ascent() - 1) << "no underline under the text";
    ExpectShowsWhatAFreshViewShows("composing");

    AppendLikeTheTranscript(model, "24.9\r\n" + NumberedLines(2));
    ExpectShowsWhatAFreshViewShows("replies arrive while composing");

    Compose(QString());
    ExpectShowsWhatAFreshViewShows("composing given up");
    model.SetWindowText("");
    AppendLikeTheTranscript(model, NumberedLines(3) + "T=");
    ASSERT_TRUE(Settled(view));
    EXPECT_EQ(Shown(view), before);
}

// Composing inside a line makes room: the rest of the row moves right, nothing is
// hidden. A terminal composes at its end, where what is typed comes back, wherever its
// caret was put for reading; the input method is told that place.
TEST_F(EditViewIncremental, ComposingMakesRoomInTheLineAndInATerminalSitsAtTheEnd)
{
    CEditModel& model = view.Model();
    model.SetWindowText("line 0\r\nabcdefgh");
    model.SetSel(10, 10, true);
    ASSERT_TRUE(Settled(view));
    const QImage before = Shown(view);
    const QRect cell = view.CharacterRect(10);
    const int width = QFontMetrics(view.font()).horizontalAdvance(QStringLiteral("\u00b4"));
    const auto sameAsBefore = [&](const QImage& shown, int fromX, int toX, int shift) {
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (shown.pixel(x + shift, y) != before.pixel(x, y))
                    return false;
        return true;
    };

    Compose(QStringLiteral("\u00b4"));
    QImage shown = Shown(view);
    EXPECT_TRUE(sameAsBefore(shown, 0, cell.left(), 0)) << "the row before the caret stays";
    EXPECT_TRUE(sameAsBefore(shown, cell.left() + 1, view.viewport()->width() - width, width))
        << "the rest of the row moves right by the composing text";

    Compose(QString());
    view.SetTerminal(true);
    Compose(QStringLiteral("\u00b4"));
    const QRect end = view.CharacterRect(model.GetWindowTextLength());
    shown = Shown(view);
    EXPECT_TRUE(sameAsBefore(shown, 0, end.left(), 0)) << "the text stays where it is";
    EXPECT_NE(shown.copy(end.left(), end.top(), width, end.height()),
              before.copy(end.left(), end.top(), width, end.height()));
    EXPECT_EQ(view.inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft(),
              end.topLeft() + view.viewport()->geometry().topLeft());
}

TEST_F(EditViewIncremental, AnAppendPaintsAboutTheLinesItChanged)
{
    CEditModel& model = view.Model();
    PaintCounter counter(view.viewport());
    const long long rowPixels = static_cast<long long>(LineHeight()) * view.viewport()->width();
    const long long pagePixels = static_cast<long long>(view.viewport()->height()) * view.viewport()->width();

    AppendLikeTheTranscript(model, "short");
    ASSERT_TRUE(Settled(view));
    counter.Reset();
    AppendLikeTheTranscript(model, " line");
    ASSERT_TRUE(Settled(view));
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(counter.pixels, rowPixels);

    for (int i = 0; i < 40; ++i)
        AppendLikeTheTranscript(model, "line " + std::to_string(i) + "\r\n");
    ASSERT_TRUE(Settled(view));
    counter.Reset();
    AppendLikeTheTranscript(model, "one more line\r\n");  // also trims the front
    ASSERT_TRUE(Settled(view));
    EXPECT_EQ(counter.paints, 1);
    // The row that got the text, the caret's row and the strip scrolled into view.
    EXPECT_GT(counter.pixels, 0);
    EXPECT_LE(counter.pixels, 3 * rowPixels);
    EXPECT_LT(counter.pixels, pagePixels / 3);
    ExpectShowsWhatAFreshViewShows("after the counted append");
}

// In a long transcript a line more leaves the scroll bar's handle where it was, to the
// pixel: the bar is not painted again until it looks different.
TEST_F(EditViewIncremental, TheScrollBarIsPaintedOnlyWhenItLooksDifferent)
{
    CEditModel& model = view.Model();
    model.SetWindowText(NumberedLines(3000));
    model.LineScroll(model.GetLineCount());
    ASSERT_TRUE(Settled(view));
    PaintCounter scrollBar(view.verticalScrollBar());
    for (int i = 0; i < 5; ++i) {
        const int end = model.GetWindowTextLength();
        model.SetSel(end, end, true);
        model.ReplaceSel("more " + std::to_string(i) + "\r\n");
        ASSERT_TRUE(Settled(view));
    }
    EXPECT_EQ(scrollBar.paints, 0);
    ExpectShowsWhatAFreshViewShows("after lines added to a long text");

    model.LineScroll(-1500);
    ASSERT_TRUE(Settled(view));
    EXPECT_GT(scrollBar.paints, 0);
    ExpectShowsWhatAFreshViewShows("scrolled to the middle");
}

TEST_F(EditViewIncremental, ManyAppendsBetweenFramesGiveOnePaint)
{
    CEditModel& model = view.Model();
    PaintCounter counter(view.viewport());
    for (int i = 0; i < 200; ++i)
        AppendLikeTheTranscript(model, "burst " + std::to_string(i) + "\r\n");
    ASSERT_TRUE(Settled(view));
    EXPECT_EQ(counter.paints, 1);
    ExpectShowsWhatAFreshViewShows("after the burst");
}

// A long run of changes of every kind, a few to a frame, each frame checked pixel for
// pixel against a whole drawing: appends of printable text, control bytes, Tabs and the
// code page's upper half, trims of the front, selections, caret moves and scrolls.
TEST_F(EditViewIncremental, ALongRunOfChangesDrawsAsAWholeDrawingDoes)
{
    constexpr int kFrames = 60;
    CEditModel& model = view.Model();
    std::minstd_rand random(19);
    const auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const auto someBytes = [&] {
        std::string text;
        for (int i = pick(1, 70); i > 0; --i) {
            switch (pick(0, 5)) {
            case 0: text += static_cast<char>(pick(0x80, 0xFF)); break;
            case 1: text += static_cast<char>(pick(1, 0x1F)); break;
            case 2: text += '\x7F'; break;
            default: text += static_cast<char>(pick(0x20, 0x7E));
            }
        }
        return text + (pick(0, 3) != 0 ? "\r\n" : "");
    };
    const std::vector<std::function<void()>> changes = {
        [&] { AppendLikeTheTranscript(model, someBytes()); },
        [&] { AppendLikeTheTranscript(model, someBytes() + someBytes() + someBytes()); },
        [&] {
            const int length = model.GetWindowTextLength();
            model.SetSel(pick(0, length), pick(0, length), true);
        },
        [&] { model.LineScroll(pick(-4, 3)); },
        [&] { model.LineScroll(0, pick(-5, 5)); },
        [&] { model.LineScroll(model.GetLineCount(), -1000); },
    };
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int i = pick(1, 4); i > 0; --i)
            changes[static_cast<std::size_t>(pick(0, static_cast<int>(changes.size()) - 1))]();
        ExpectShowsWhatAFreshViewShows("frame " + std::to_string(frame));
        if (HasFailure())
            return;
    }
}

// A line that comes after a quiet spell is shown at the next screen frame; lines that
// keep coming are shown at the steadier stream pace, not at every screen frame.
TEST_F(EditViewIncremental, ALineAfterAQuietSpellShowsAtTheNextFrame)
{
    CEditModel& model = view.Model();
    auto* frameTimer = view.findChild<QTimer*>(QStringLiteral("frameTimer"));
    ASSERT_NE(frameTimer, nullptr);
    const int screenFrameMs = static_cast<int>(std::ceil(1000.0 / view.screen()->refreshRate()));
    PaintCounter counter(view.viewport());

    // A stream: a line as soon as the frame before has been painted.
    for (int i = 0; i < 3; ++i) {
        counter.Reset();
        AppendLikeTheTranscript(model, "streamed " + std::to_string(i) + "\r\n");
        ASSERT_TRUE(frameTimer->isActive());
        if (i > 0) {
            EXPECT_GT(frameTimer->interval(), screenFrameMs) << "line " << i;
        }
        ASSERT_TRUE(WaitUntil([&] { return counter.paints > 0; }));
    }

    QElapsedTimer quiet;
    quiet.start();
    ASSERT_TRUE(WaitUntil([&] { return quiet.elapsed() > platform::FramePace::kStreamFrameMs; }));
    counter.Reset();
    AppendLikeTheTranscript(model, "after a quiet spell\r\n");
    ASSERT_TRUE(frameTimer->isActive());
    EXPECT_LE(frameTimer->interval(), screenFrameMs);
    ASSERT_TRUE(WaitUntil([&] { return counter.paints > 0; }));
    EXPECT_EQ(counter.paints, 1);
    ExpectShowsWhatAFreshViewShows("the line after the quiet spell");
}

// The command box: its line sits in the middle, below a blank band that moving its
// lines must leave alone.
TEST(EditViewIncrementalBox, WhatIsDrawnPieceByPieceEqualsAWholeDrawing)
{
    EditView box(EditView::Kind::SingleLine);
    box.resize(240, 40);
    box.show();
    ASSERT_TRUE(GiveFocus(box));
    CEditModel& model = box.Model();
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"typed", [&] { model.ReplaceSel("*IDN?"); }},
        {"a selection", [&] { model.SetSel(1, 4); }},
        {"replaced", [&] { model.ReplaceSel("RST"); }},
        {"two lines", [&] { model.SetWindowText("first\r\nsecond"); }},
        {"scrolled to the second", [&] { model.LineScroll(1); }},
        {"back to the first", [&] { model.LineScroll(-1); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        ExpectShowsWhatAFreshViewShows(box, name);
    }
}

// While its window is minimised or it is hidden, appends paint nothing; back in view,
// it shows them all. Both for a view that is a window of its own and for one inside a
// window, as the transcript is. The view never has the focus, as the transcript mostly
// has not, so that no focus coming back draws it whole.
TEST(EditViewAway, NothingIsPaintedWhileMinimisedOrHidden)
{
    for (const bool inWindow : {false, true}) {
        SCOPED_TRACE(inWindow ? "inside a window" : "a window of its own");
        QWidget host;
        EditView* view = new EditView(EditView::Kind::MultiLine, inWindow ? &host : nullptr);
        const std::unique_ptr<EditView> alone(inWindow ? nullptr : view);
        view->resize(320, 200);
        view->setFocusPolicy(Qt::NoFocus);
        QWidget* window = inWindow ? &host : view;
        window->show();
        ASSERT_TRUE(Settled(*view));

        CEditModel& model = view->Model();
        PaintCounter counter(view->viewport());
        const int frameMs = static_cast<int>(std::ceil(1000.0 / view->screen()->refreshRate()));
        int next = 0;
        const auto appendForFrames = [&] {
            for (int frame = 0; frame < 5; ++frame) {
                for (int i = 0; i < 3; ++i)
                    AppendLikeTheTranscript(model, "away " + std::to_string(next++) + "\r\n");
                QTest::qWait(frameMs);
            }
        };

        window->showMinimized();
        ASSERT_TRUE(WaitUntil([&] { return window->isMinimized(); }));
        QTest::qWait(2 * frameMs);
        counter.Reset();
        appendForFrames();
        EXPECT_EQ(counter.paints, 0);
        window->showNormal();
        ASSERT_TRUE(WaitUntil([&] { return !window->isMinimized(); }));
        ExpectShowsWhatAFreshViewShows(*view, "restored");
        EXPECT_TRUE(WaitUntil([&] { return view->verticalScrollBar()->value() == model.GetFirstVisibleLine(); }));

        view->hide();
        counter.Reset();
        appendForFrames();
        EXPECT_EQ(counter.paints, 0);
        view->show();
        ExpectShowsWhatAFreshViewShows(*view, "shown again");
    }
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
    platform::InstallEditViewAccessibility();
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

// An input method places its candidate window at the caret and reads the text around
// it; without ImEnabled it gives the control nothing at all. A read-only transcript
// still types to the instrument, so it takes input methods too.
TEST_F(EditViewShown, AnswersTheInputMethodAboutTheCaret)
{
    view.SetReadOnly(true);
    view.Model().SetWindowText("first\r\nsecond line");
    view.Model().SetSel(10, 10);  // after "sec"
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImSurroundingText | Qt::ImCursorPosition |
                                 Qt::ImFont);
    QApplication::sendEvent(&view, &query);

    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
    EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), QStringLiteral("second line"));
    EXPECT_EQ(query.value(Qt::ImCursorPosition).toInt(), 3);
    EXPECT_EQ(query.value(Qt::ImFont).value<QFont>(), view.font());
    const QFontMetrics metrics(view.font());
    const QRect cursor = query.value(Qt::ImCursorRectangle).toRect();
    const QPoint cell(2 + 3 * metrics.horizontalAdvance(QLatin1Char('M')), metrics.lineSpacing());
    EXPECT_EQ(cursor.topLeft(), view.viewport()->mapTo(&view, cell));
    EXPECT_EQ(cursor.height(), metrics.lineSpacing());

    // Of a long line, only a stretch around the caret, the caret's place counted in it.
    view.Model().SetWindowText(std::string(1000, 'a') + "^" + std::string(1000, 'b'));
    view.Model().SetSel(1000, 1000);
    QInputMethodQueryEvent longLine(Qt::ImSurroundingText | Qt::ImCursorPosition);
    QApplication::sendEvent(&view, &longLine);
    const QString around = longLine.value(Qt::ImSurroundingText).toString();
    EXPECT_LT(around.size(), 1000);
    EXPECT_EQ(around.mid(longLine.value(Qt::ImCursorPosition).toInt(), 2), QStringLiteral("^b"));

    view.setEnabled(false);
    QInputMethodQueryEvent disabled(Qt::ImEnabled);
    QApplication::sendEvent(&view, &disabled);
    EXPECT_FALSE(disabled.value(Qt::ImEnabled).toBool());
}

// --- What a screen reader hears ---

using Heard = AccessibilityListener::Event;

Heard Inserted(int at, const QString& text)
{
    return {QAccessible::TextInserted, at, {}, text};
}
Heard Removed(int at, const QString& text)
{
    return {QAccessible::TextRemoved, at, text, {}};
}
Heard Replaced(int at, const QString& removed, const QString& inserted)
{
    return {QAccessible::TextUpdated, at, removed, inserted};
}
Heard Caret(int at)
{
    return {QAccessible::TextCaretMoved, at, {}, {}};
}
Heard Selected(int start, int end)
{
    return {QAccessible::TextSelectionChanged, start, {}, {}, end};
}

// Every frame that tells a change ends with the caret: once the caret where it is now
// has been heard, the frame that shows the last change is done.
bool HeardTheCaret(const AccessibilityListener& listener, EditView& view)
{
    return WaitUntil([&] {
        const std::vector<Heard> heard = listener.Of(&view);
        return !heard.empty() && heard.back() == Caret(view.Model().GetCaret());
    });
}

// What `change` makes the listener hear of the view, and only that.
std::vector<Heard> HeardAfter(AccessibilityListener& listener, EditView& view, const std::function<void()>& change)
{
    listener.Clear();
    change();
    if (!HeardTheCaret(listener, view) || !Settled(view))
        return {};
    return listener.Of(&view);
}

// The transcript as it grows: what a frame shows is told once, a trim of the front
// apart from the text appended.
class EditViewHeard : public EditViewShown {
protected:
    void SetUp() override
    {
        platform::InstallEditViewAccessibility();
        EditViewShown::SetUp();
    }

    std::vector<Heard> HeardAfter(const std::function<void()>& change) { return ::HeardAfter(listener, view, change); }

    AccessibilityListener listener;
};

TEST_F(EditViewHeard, TextAppendedInAFrameIsToldOnce)
{
    CEditModel& model = view.Model();
    EXPECT_THAT(HeardAfter([&] { AppendLikeTheTranscript(model, "T=24.990\r\n"); }),
                ::testing::ElementsAre(Inserted(0, "T=24.990\r\n"), Caret(10)));

    std::string burst;
    for (int i = 0; i < 40; ++i)
        burst += "reading " + std::to_string(i) + "\r\n";
    EXPECT_THAT(HeardAfter([&] {
                    for (int i = 0; i < 40; ++i)
                        AppendLikeTheTranscript(model, "reading " + std::to_string(i) + "\r\n");
                }),
                ::testing::ElementsAre(Inserted(10, QString::fromStdString(burst)),
                                       Caret(10 + static_cast<int>(burst.size()))));
}

// Near its limit the transcript drops its oldest text as it takes more: a screen reader
// hears the two changes, not the whole text replaced.
TEST_F(EditViewHeard, ATrimOfTheFrontIsToldApartFromTheAppend)
{
    const struct {
        const char* name;
        bool numbered;      // lines that differ, or one line over and over
        int fillTo;         // bytes before the append
        std::string added;  // more than the room left
    } cases[] = {
        {"lines that differ", true, 780,
         "T=25.001\xB0"
         "C  T=25.002\xB0"
         "C\r\n"},
        // Trimmed and appended, the text looks much like it was with a line cut out near
        // the end: told that way, the reply would go unheard.
        {"one line over and over", false, 800, "OK\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEditModel& model = view.Model();
        model.SetWindowText("");
        while (model.GetWindowTextLength() < c.fillTo)
            AppendLikeTheTranscript(model,
                                    c.numbered ? "line " + std::to_string(model.GetLineCount()) + "\r\n" : "OK\r\n");
        ASSERT_TRUE(HeardTheCaret(listener, view));
        const std::string before = model.GetWindowText();
        const std::vector<Heard> heard = HeardAfter([&] { AppendLikeTheTranscript(model, c.added); });
        const int kept = static_cast<int>(before.size()) - 100;
        EXPECT_THAT(heard, ::testing::ElementsAre(Removed(0, QString::fromStdString(before.substr(0, 100))),
                                                  Inserted(kept, platform::CodePageToQString(c.added)),
                                                  Caret(model.GetWindowTextLength())));
    }
}

// A terminal is told what arrives so that a screen reader speaks it unprompted: a reply
// that comes alone at once and whole; a stream as its newest line, a line a second.
TEST_F(EditViewHeard, ATerminalIsToldAReplyAtOnceAndAStreamALineASecond)
{
    view.SetTerminal(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Terminal);
    CEditModel& model = view.Model();
    EXPECT_THAT(HeardAfter([&] { AppendLikeTheTranscript(model, "OK\r\n"); }),
                ::testing::ElementsAre(Inserted(0, "OK\r\n"), Caret(4)));

    listener.Clear();
    QElapsedTimer clock;
    clock.start();
    std::string newest;
    for (int line = 0; clock.elapsed() < 2500; ++line) {
        newest = "reading " + std::to_string(line) + "\r\n";
        AppendLikeTheTranscript(model, newest);
        QTest::qWait(20);
    }
    // What waited is told a second after the last: the newest line.
    ASSERT_TRUE(HeardTheCaret(listener, view));
    std::vector<QString> lines;
    for (const Heard& heard : listener.Of(&view))
        if (heard.type == QAccessible::TextInserted)
            lines.push_back(heard.inserted);
    EXPECT_GE(lines.size(), 2u);
    EXPECT_LE(lines.size(), 4u) << "a line a second, not one a line";
    for (const QString& line : lines)
        EXPECT_THAT(line.toStdString(), ::testing::MatchesRegex("reading [0-9]+\r\n"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().toStdString(), newest);
}

// More than the whole transcript arriving between two announcements replaces all of
// it: a terminal hears that as a removal, then the newest line, not the whole text.
TEST_F(EditViewHeard, ATerminalOverrunInOneFrameIsToldItsNewestLine)
{
    view.SetTerminal(true);
    CEditModel& model = view.Model();
    ASSERT_FALSE(HeardAfter([&] { AppendLikeTheTranscript(model, "OK\r\n"); }).empty());
    std::string newest;
    const std::vector<Heard> heard = HeardAfter([&] {
        for (int line = 0; line < 200; ++line)
            AppendLikeTheTranscript(model, newest = "reading " + std::to_string(line) + "\r\n");
    });
    const QString text = platform::CodePageToQString(model.GetWindowText());
    // The old text and the new end alike, in a line end: that is neither removed nor told.
    const std::string newestLine = newest.substr(0, newest.size() - 2);
    EXPECT_THAT(heard, ::testing::ElementsAre(
                           Removed(0, "OK"),
                           Inserted(static_cast<int>(text.size() - newest.size()), QString::fromStdString(newestLine)),
                           Caret(static_cast<int>(text.size()))));
}

// A stream caught in mid-line: the few characters of its newest line come with the
// whole line before them.
TEST_F(EditViewHeard, ATerminalStreamCaughtMidLineIsToldWithTheLineBefore)
{
    view.SetTerminal(true);
    CEditModel& model = view.Model();
    ASSERT_FALSE(HeardAfter([&] { AppendLikeTheTranscript(model, "OK\r\n"); }).empty());
    const std::vector<Heard> heard = HeardAfter([&] { AppendLikeTheTranscript(model, NumberedLines(5) + "L000"); });
    const int at = static_cast<int>(model.GetWindowTextLength() - std::string("line 4\r\nL000").size());
    EXPECT_THAT(heard, ::testing::ElementsAre(Inserted(at, "line 4\r\nL000"), Caret(model.GetWindowTextLength())));
}

// The command box: each edit as the text that changed, the caret after it; a caret or
// a selection that only moves, as that.
TEST(EditBoxHeard, EditsCaretMovesAndSelectionsAreTold)
{
    platform::InstallEditViewAccessibility();
    EditView box(EditView::Kind::SingleLine);
    box.resize(240, 40);
    box.show();
    ASSERT_TRUE(Settled(box));
    AccessibilityListener listener;
    QGuiApplication::clipboard()->setText("ERR?");
    const std::vector<std::pair<std::function<void()>, std::vector<Heard>>> steps = {
        {[&] { box.DefaultChar('A'); }, {Inserted(0, "A"), Caret(1)}},
        {[&] { box.DefaultChar(0xE9); }, {Inserted(1, QString::fromUtf8("\u00e9")), Caret(2)}},
        {[&] { box.DefaultChar('\b'); }, {Removed(1, QString::fromUtf8("\u00e9")), Caret(1)}},
        {[&] { box.DefaultKeyDown(VK_LEFT, false, false); }, {Caret(0)}},
        {[&] { box.DefaultKeyDown(VK_END, true, false); }, {Selected(0, 1), Caret(1)}},
        {[&] { box.DefaultChar(22); }, {Replaced(0, "A", "ERR?"), Selected(4, 4), Caret(4)}},
        {[&] {
             box.DefaultKeyDown(VK_HOME, false, false);
             box.DefaultChar('*');
         },
         {Inserted(0, "*"), Caret(1)}},
        {[&] { box.DefaultChar('\b'); }, {Removed(0, "*"), Caret(0)}},
        {[&] {
             box.DefaultChar(1);
             box.DefaultChar('x');
         },
         {Replaced(0, "ERR?", "x"), Caret(1)}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(HeardAfter(listener, box, steps[i].first), steps[i].second);
    }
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

// The frame has all four sides wherever the view sits, also at a fractional scale, where
// a line drawn one pixel wide can miss the device pixels the view owns. Each side is
// found where a line through the view's middle passes from the window's background to
// the text's: the pixel before the text must not be the background.
TEST(EditViewFrame, EverySideIsDrawnWhereverTheViewSits)
{
    QWidget window;
    window.resize(200, 260);
    std::vector<EditView*> views;
    for (int offset = 0; offset < 4; ++offset) {
        auto* view = new EditView(EditView::Kind::SingleLine, &window);
        view->setFrameShape(QFrame::StyledPanel);
        view->setGeometry(10 + offset, 10 + offset * 61, 101 + offset, 31 + offset);
        views.push_back(view);
    }
    window.show();
    ASSERT_TRUE(
        WaitUntil([&] { return std::all_of(views.begin(), views.end(), [](EditView* v) { return Settled(*v); }); }));
    const qreal ratio = window.devicePixelRatioF();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    const QRgb background = window.palette().color(QPalette::Window).rgb();
    const QRgb text = views.front()->viewport()->palette().color(QPalette::Base).rgb();
    ASSERT_NE(background, text);

    for (EditView* view : views) {
        SCOPED_TRACE("view at " + std::to_string(view->x()) + "," + std::to_string(view->y()));
        const QRect at(QPoint(static_cast<int>(view->x() * ratio), static_cast<int>(view->y() * ratio)),
                       QPoint(static_cast<int>((view->geometry().right() + 1) * ratio),
                              static_cast<int>((view->geometry().bottom() + 1) * ratio)));
        const QPoint middle = at.center();
        // From a few pixels outside toward the middle, the pixel before the first of the
        // text's colour.
        const auto beforeText = [&](QPoint from, QPoint step) {
            QRgb before = shown.pixel(from);
            for (QPoint p = from; p != middle && shown.rect().contains(p); p += step) {
                if (shown.pixel(p) == text)
                    return before;
                before = shown.pixel(p);
            }
            return text;
        };
        const int reach = 4;
        EXPECT_NE(beforeText({middle.x(), at.top() - reach}, {0, 1}), background) << "top";
        EXPECT_NE(beforeText({middle.x(), at.bottom() + reach}, {0, -1}), background) << "bottom";
        EXPECT_NE(beforeText({at.left() - reach, middle.y()}, {1, 0}), background) << "left";
        EXPECT_NE(beforeText({at.right() + reach, middle.y()}, {-1, 0}), background) << "right";
    }
}
