#include "platform/edit/edit_view.h"

#include "platform/system/clipboard.h"
#include "platform/system/code_page.h"
#include "platform/edit/edit_navigation.h"
#include "platform/edit/edit_painter.h"
#include "platform/edit/edit_announcer.h"
#include "platform/edit/text_columns.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QDropEvent>
#include <QInputMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr int kMargin = 2;  // pixels between the frame and the text
constexpr double kFallbackRefreshRate = 60.0;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr int kWheelNotch = 120;  // angle delta of one wheel step
constexpr int kColumnsPerWheelNotch = 3;
constexpr int kHintColumns = 40;
constexpr int kHintLines = 10;
constexpr int kMinimumColumns = 2;
// The input method sees the caret's line as the surrounding text, at most this many
// characters either side of the caret: a line the instrument never ends can grow to
// megabytes, and some input methods ask for it at every caret move.
constexpr int kSurroundingReach = 256;

// A scroll bar that repaints only when what it shows changes. A transcript growing a
// line at a time moves the handle by less than a pixel most of the time, and a repaint
// of the whole bar for that cost more than drawing the line.
class SteadyScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Range, page and value set together are judged together: on the way, the value
    // may leave the end of the range for a moment.
    void Set(int maximum, int pageStep, int value)
    {
        m_setting = true;
        setRange(0, maximum);
        setPageStep(pageStep);
        setValue(value);
        m_setting = false;
        sliderChange(SliderValueChange);
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderOrientationChange) {
            const Look look = Current();
            if (m_setting || look == m_look)
                return;
            m_look = look;
        }
        QScrollBar::sliderChange(change);
    }

private:
    struct Look {
        QRect handle;
        bool atMinimum = false;  // a style may grey out the arrow at an end
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };

    Look Current() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    Look m_look {{}, true, true};
    bool m_setting = false;
};

}  // namespace

EditView::EditView(Kind kind, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_kind(kind),
      m_commands(m_model, kind == Kind::MultiLine)
{
    setFocusPolicy(Qt::StrongFocus);
    // Whatever the control does with characters, they may come from an input method.
    setAttribute(Qt::WA_InputMethodEnabled);
    // Commands and instrument input: nothing to predict or capitalise.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAcceptDrops(!IsReadOnly());
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(IsMultiLine() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!IsMultiLine())
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    UpdateMetrics();

    m_frameClock.start();
    m_frameTimer.setParent(this);
    m_frameTimer.setObjectName(QStringLiteral("frameTimer"));
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &EditView::ShowChanges);
    m_model.onChanged = [this] { ModelChanged(); };
    m_announceTimer.setParent(this);
    m_announceTimer.setSingleShot(true);
    connect(&m_announceTimer, &QTimer::timeout, this, [this] {
        if (QAccessible::isActive())
            AnnounceChanges();
    });

    QAccessible::installActivationObserver(this);
    if (QAccessible::isActive())
        m_announcer.Reset(m_model);
}

EditView::~EditView()
{
    QAccessible::removeActivationObserver(this);
}

// What assistive technology hears starts from what the view holds when it starts
// listening; while nobody listens, the announcer keeps nothing.
void EditView::accessibilityActiveChanged(bool active)
{
    if (active)
        m_announcer.Reset(m_model);
    else
        m_announcer.Forget();
}

// A terminal's changes may have to wait; the timer tells them when their time comes.
void EditView::AnnounceChanges()
{
    const int waitMs = m_announcer.Announce(this, m_model, m_terminal);
    if (waitMs > 0 && !m_announceTimer.isActive())
        m_announceTimer.start(waitMs);
}

CEditModel& EditView::Model()
{
    return m_model;
}

bool EditView::IsMultiLine() const
{
    return m_kind == Kind::MultiLine;
}

bool EditView::IsReadOnly() const
{
    return m_commands.IsReadOnly();
}

void EditView::SetReadOnly(bool readOnly)
{
    m_commands.SetReadOnly(readOnly);
    viewport()->setAcceptDrops(!readOnly);
}

// --- Showing the model ---

void EditView::ModelChanged()
{
    m_modelAhead = true;
    // Hidden, the view draws nothing, but a screen reader still hears the changes.
    if (m_held && !CanShow() && !QAccessible::isActive())
        return;
    m_held = false;
    ScheduleFrame();
}

// However many changes come, the frame timer runs once: the first change arms it and
// the frame shows them all.
void EditView::ScheduleFrame()
{
    if (m_frameTimer.isActive())
        return;
    const QScreen* display = screen();
    const double rate =
        display != nullptr && display->refreshRate() > 0 ? display->refreshRate() : kFallbackRefreshRate;
    m_frameTimer.start(
        m_framePace.Delay(m_frameClock.elapsed(), static_cast<int>(std::ceil(kMillisecondsPerSecond / rate))));
}

bool EditView::CanShow() const
{
    return isVisible() && !window()->isMinimized();
}

void EditView::ResumeIfShown()
{
    if (m_held && CanShow()) {
        m_held = false;
        ScheduleFrame();
    }
}

// Compares the model's page with the one shown: when the top line is still on the
// page, the pixels move by the lines it moved, and then only the rows that differ from
// what moved onto them are drawn.
void EditView::ShowChanges()
{
    if (!m_model.IsRedrawOn())
        return;
    m_framePace.Shown(m_frameClock.elapsed());
    if (QAccessible::isActive())
        AnnounceChanges();
    // Until the view is back, changes only mark the model ahead.
    if (!CanShow()) {
        m_held = true;
        return;
    }
    SyncScrollBars();
    UpdateInputMethod();
    const EditPaintArea area = CurrentArea();
    if (!m_shownValid || !(area == m_shownArea)) {
        RedrawAll();
        return;
    }

    CaptureEditPage(m_model, area, m_next);
    m_modelAhead = false;
    const int rows = static_cast<int>(m_next.rows.size());
    int moved = rows;  // rows the text moved up; a whole page or more reuses nothing
    const int oldTop = m_model.LineFromKey(m_shown.topKey);
    if (m_next.firstColumn == m_shown.firstColumn && oldTop >= 0)
        moved = m_next.topLine - oldTop;
    if (std::abs(moved) >= rows) {
        std::swap(m_shown, m_next);
        viewport()->update();
        return;
    }
    if (moved != 0) {
        const QRect rowsArea(0, area.origin.y(), area.size.width(), area.size.height() - area.origin.y());
        viewport()->scroll(0, -moved * area.lineHeight, rowsArea);
    }

    QRegion dirty;
    for (int row = 0; row < rows; ++row) {
        const int before = row + moved;
        const bool same = before >= 0 && before < rows &&
                          m_shown.rows[static_cast<std::size_t>(before)] == m_next.rows[static_cast<std::size_t>(row)];
        if (!same)
            dirty += area.RowRect(row);
    }
    std::swap(m_shown, m_next);
    // The composing text sits over the text, not in it: rows moved as pixels took it
    // along, so it is drawn again where the caret is now.
    if (!m_preedit.isEmpty())
        dirty += m_preeditShown.united(PreeditArea());
    if (!dirty.isEmpty())
        viewport()->update(dirty);
    else
        m_model.ValidateRect();
}

void EditView::RedrawAll()
{
    m_shownValid = false;
    viewport()->update();
}

void EditView::TakePage(const EditPaintArea& area)
{
    CaptureEditPage(m_model, area, m_shown);
    m_shownArea = area;
    m_shownValid = true;
    m_modelAhead = false;
}

EditPaintArea EditView::CurrentArea() const
{
    EditPaintArea area;
    area.origin = TextOrigin();
    area.size = viewport()->size();
    area.charWidth = m_charWidth;
    area.lineHeight = m_lineHeight;
    area.ascent = m_ascent;
    area.focused = hasFocus();
    return area;
}

void EditView::SyncScrollBars()
{
    m_syncingScrollBars = true;
    static_cast<SteadyScrollBar*>(verticalScrollBar())
        ->Set(std::max(0, m_model.GetLineCount() - m_model.GetPageLines()), m_model.GetPageLines(),
              m_model.GetFirstVisibleLine());
    QScrollBar* horizontal = horizontalScrollBar();
    const int firstColumn = m_model.GetFirstVisibleColumn();
    horizontal->setRange(0, std::max(firstColumn, WidestVisibleLine() - m_model.GetPageColumns()));
    horizontal->setPageStep(m_model.GetPageColumns());
    horizontal->setValue(firstColumn);
    m_syncingScrollBars = false;
}

int EditView::WidestVisibleLine() const
{
    const int first = m_model.GetFirstVisibleLine();
    const int last = std::min(m_model.GetLineCount(), first + m_model.GetPageLines());
    int widest = 0;
    for (int line = first; line < last; ++line) {
        const std::string_view text = m_model.LineText(line);
        widest = std::max(widest, ColumnOf(text, static_cast<int>(text.size())));
    }
    return widest;
}

void EditView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    if (m_syncingScrollBars)
        return;
    m_model.LineScroll(verticalScrollBar()->value() - m_model.GetFirstVisibleLine(),
                       horizontalScrollBar()->value() - m_model.GetFirstVisibleColumn());
}

// At a fractional scale a frame line drawn with a pen one pixel wide can fall on a
// device pixel the widget does not own, and whole sides of the frame vanish. Drawn
// at whole pixels and laid on as an image, every side covers device pixels it owns.
bool EditView::event(QEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    if (event->type() != QEvent::Paint || frameShape() == QFrame::NoFrame || ratio == std::floor(ratio))
        return QAbstractScrollArea::event(event);
    QPixmap frame(size());
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        drawFrame(&painter);
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), frame);
    return true;
}

void EditView::paintEvent(QPaintEvent* event)
{
    const bool redraw = m_model.IsRedrawOn();
    const EditPaintArea area = CurrentArea();
    if (redraw && (!m_shownValid || !(area == m_shownArea))) {
        TakePage(area);
        // Rows outside this event still show the page before.
        if (!(QRegion(viewport()->rect()) - event->region()).isEmpty())
            viewport()->update();
    }
    QPainter painter(viewport());
    // The background is filled here a row's height at a time rather than by Qt for the
    // whole region: Qt splits a fill of many pixel rows across its painting threads,
    // whose wake-ups cost more than the fill itself.
    const QRect dirty = event->rect();
    const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
    const int band = std::max(1, area.lineHeight);
    for (int y = dirty.top(); y <= dirty.bottom(); y += band)
        painter.fillRect(QRect(dirty.left(), y, dirty.width(), std::min(band, dirty.bottom() + 1 - y)), background);
    if (!m_shownValid)
        return;
    PaintEditPage(painter, m_shown, m_shownArea, palette(), dirty);
    PaintPreedit(painter);
    if (redraw && !m_modelAhead)
        m_model.ValidateRect();
}

void EditView::UpdateMetrics()
{
    const QFontMetrics metrics(font());
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_lineHeight = std::max(1, metrics.lineSpacing());
    m_ascent = metrics.ascent();
}

void EditView::UpdatePageSize()
{
    const QSize size = viewport()->size();
    const int lines = IsMultiLine() ? size.height() / m_lineHeight : 1;
    m_model.SetPageSize(lines, (size.width() - 2 * kMargin) / m_charWidth);
}

void EditView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdatePageSize();
    RedrawAll();
}

void EditView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        UpdateMetrics();
        UpdatePageSize();
        updateGeometry();
        RedrawAll();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange: RedrawAll(); break;
    default: break;
    }
}

// A view shown again, also by its window coming back from minimised (which shows the
// window's widgets again), is drawn whole; the scroll bars catch up with what changed
// while it was away.
void EditView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    RedrawAll();
    ResumeIfShown();
}

// The single line sits in the middle of the box; the transcript starts at the top.
QPoint EditView::TextOrigin() const
{
    const int top = IsMultiLine() ? 0 : std::max(0, (viewport()->height() - m_lineHeight) / 2);
    return {kMargin, top};
}

QSize EditView::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const int width = kHintColumns * m_charWidth + 2 * kMargin + frame;
    if (!IsMultiLine())
        return {width, m_lineHeight + 2 * kMargin + frame};
    return {width + verticalScrollBar()->sizeHint().width(), kHintLines * m_lineHeight + frame};
}

QSize EditView::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    return {kMinimumColumns * m_charWidth + frame, m_lineHeight + frame};
}

// --- Input methods ---

// Once a frame at most: a candidate window follows the caret as the text moves under it.
void EditView::UpdateInputMethod()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

// Positions count characters within the surrounding text; each byte is one character.
QVariant EditView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const int caret = m_model.GetCaret();
    const int line = m_model.LineFromChar(caret);
    const std::string_view lineText = m_model.LineText(line);
    const int lineLength = static_cast<int>(lineText.size());
    const int caretInLine = std::clamp(caret - m_model.LineIndex(line), 0, lineLength);
    const int from = std::max(0, caretInLine - kSurroundingReach);
    const int to = std::min(lineLength, caretInLine + kSurroundingReach);
    const auto inSurrounding = [&](int position) {
        return std::clamp(position - m_model.LineIndex(line) - from, 0, to - from);
    };
    // A thin caret at the left edge of the position's cell, in the view's coordinates.
    const auto caretRect = [this](int position) {
        const QRect cell = CharacterRect(position);
        return QRect(cell.topLeft(), QSize(1, cell.height())).translated(viewport()->geometry().topLeft());
    };
    switch (query) {
    case Qt::ImEnabled: return isEnabled();
    case Qt::ImCursorRectangle: return caretRect(TypingPosition());
    case Qt::ImAnchorRectangle: return caretRect(m_model.GetAnchor());
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition: return inSurrounding(caret);
    case Qt::ImAnchorPosition: return inSurrounding(m_model.GetAnchor());
    case Qt::ImSurroundingText:
        return CodePageToQString(lineText.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    case Qt::ImCurrentSelection: return CodePageToQString(m_model.GetSelectedText());
    case Qt::ImMaximumTextLength: return m_model.GetLimitText();
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void EditView::SetPreedit(const QString& text, int caret)
{
    if (text == m_preedit && caret == m_preeditCaret)
        return;
    m_preedit = text;
    m_preeditCaret = std::clamp(caret, 0, static_cast<int>(text.size()));
    viewport()->update(m_preeditShown.united(PreeditArea()));
}

// Where typed text goes: at the caret, or in a terminal at the end, where its echo
// comes back whatever the caret marks for reading.
int EditView::TypingPosition() const
{
    return m_terminal ? m_model.GetWindowTextLength() : m_model.GetCaret();
}

// The composing text's cells, and the rest of their row, which makes room for them;
// nothing while there is none.
QRect EditView::PreeditArea() const
{
    if (m_preedit.isEmpty())
        return {};
    const QRect cell = CharacterRect(TypingPosition());
    return {cell.topLeft(), QPoint(std::max(cell.left(), viewport()->width() - 1), cell.bottom())};
}

void EditView::PaintPreedit(QPainter& painter)
{
    m_preeditShown = PreeditArea();
    if (m_preeditShown.isEmpty())
        return;
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(m_preedit);
    const QBrush background = viewport()->palette().brush(QPalette::Base);
    // What follows on the row moves right by the composing text, as it will once that
    // is committed, rather than being hidden under it.
    const QRect rest = m_preeditShown;
    QPixmap moved(rest.size() * viewport()->devicePixelRatioF());
    moved.setDevicePixelRatio(viewport()->devicePixelRatioF());
    moved.fill(background.color());
    {
        QPainter movedPainter(&moved);
        movedPainter.setFont(painter.font());
        movedPainter.translate(-rest.topLeft());
        PaintEditPage(movedPainter, m_shown, m_shownArea, palette(), rest);
    }
    painter.fillRect(rest, background);
    painter.drawPixmap(rest.left() + width, rest.top(), moved);

    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rest.left(), rest.top() + m_ascent, m_preedit);
    if (hasFocus()) {
        const int x = rest.left() + metrics.horizontalAdvance(m_preedit.left(m_preeditCaret));
        painter.drawLine(x, rest.top(), x, rest.bottom());
    }
}

// --- Mouse ---

int EditView::PositionAt(QPoint point) const
{
    const QPoint origin = TextOrigin();
    const int row = static_cast<int>(std::floor(static_cast<double>(point.y() - origin.y()) / m_lineHeight));
    const int line = std::clamp(m_model.GetFirstVisibleLine() + row, 0, m_model.GetLineCount() - 1);
    const int column = m_model.GetFirstVisibleColumn() + (point.x() - origin.x() + m_charWidth / 2) / m_charWidth;
    return m_model.LineIndex(line) + OffsetNearColumn(m_model.LineText(line), std::max(0, column));
}

QRect EditView::CharacterRect(int position) const
{
    const int line = m_model.LineFromChar(position);
    const std::string_view text = m_model.LineText(line);
    const int offset = std::clamp(position - m_model.LineIndex(line), 0, static_cast<int>(text.size()));
    const int column = ColumnOf(text, offset);
    const int width = offset < static_cast<int>(text.size()) ? ColumnAfter(column, text[offset]) - column : 1;
    const QPoint origin = TextOrigin();
    return {origin.x() + (column - m_model.GetFirstVisibleColumn()) * m_charWidth,
            origin.y() + (line - m_model.GetFirstVisibleLine()) * m_lineHeight, width * m_charWidth, m_lineHeight};
}

void EditView::mousePressEvent(QMouseEvent* event)
{
    // The middle button pastes the primary selection where it clicks; a read-only view
    // takes nothing.
    if (event->button() == Qt::MiddleButton) {
        if (!IsReadOnly() && HasSelectionClipboard()) {
            if (const std::optional<std::string> text = ReadClipboardText(ClipboardMode::Selection))
                m_commands.InsertAt(PositionAt(event->position().toPoint()), *text);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int position = PositionAt(event->position().toPoint());
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    m_model.SetSel(extend ? m_model.GetAnchor() : position, position);
    m_selecting = true;
}

// Dragging past the edge selects the line beyond it, which scrolls it into view.
void EditView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton))
        m_model.SetSel(m_model.GetAnchor(), PositionAt(event->position().toPoint()));
}

void EditView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        m_commands.OfferSelection();
    }
}

void EditView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto [start, end] = WordAround(m_model, PositionAt(event->position().toPoint()));
    m_model.SetSel(start, end);
    m_selecting = false;
    m_commands.OfferSelection();
}

// Text dragged from elsewhere goes in where it is dropped, as a paste does; a read-only
// view takes no drop.
void EditView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void EditView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!IsReadOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void EditView::dropEvent(QDropEvent* event)
{
    if (IsReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    m_commands.InsertAt(PositionAt(event->position().toPoint()),
                        ToCrLfLineEnds(QStringToCodePage(event->mimeData()->text())));
    event->acceptProposedAction();
}

void EditView::wheelEvent(QWheelEvent* event)
{
    if (!IsMultiLine()) {
        event->ignore();
        return;
    }
    m_wheelRemainder += event->angleDelta();
    const int down = -m_wheelRemainder.y() / kWheelNotch;
    const int right = -m_wheelRemainder.x() / kWheelNotch;
    m_wheelRemainder -= QPoint(-right * kWheelNotch, -down * kWheelNotch);
    if (down != 0 || right != 0)
        m_model.LineScroll(down * QApplication::wheelScrollLines(), right * kColumnsPerWheelNotch);
    event->accept();
}

std::unique_ptr<QMenu> EditView::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>();
    int start = 0;
    int end = 0;
    m_model.GetSel(start, end);
    const bool selection = start != end;
    const bool editable = !IsReadOnly();
    if (editable) {
        menu->addAction(tr("&Undo"), this, [this] { m_commands.Undo(); })->setEnabled(m_commands.CanUndo());
        menu->addSeparator();
        menu->addAction(tr("Cu&t"), this, &EditView::CutSelection)->setEnabled(selection);
    }
    menu->addAction(tr("&Copy"), this, &EditView::CopySelection)->setEnabled(selection);
    if (editable)
        menu->addAction(tr("&Paste"), this, &EditView::Paste)->setEnabled(ReadClipboardText().has_value());
    menu->addSeparator();
    menu->addAction(tr("Select &All"), this, [this] { m_commands.SelectAll(); })
        ->setEnabled(m_model.GetWindowTextLength() > 0);
    return menu;
}

void EditView::contextMenuEvent(QContextMenuEvent* event)
{
    CreateContextMenu()->exec(event->globalPos());
}

void EditView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RedrawAll();
    UpdateInputMethod();
}

void EditView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    RedrawAll();
}

// --- Keys and characters ---

void EditView::DefaultKeyDown(UINT key, bool shift, bool ctrl)
{
    m_commands.KeyDown(key, shift, ctrl);
}

void EditView::DefaultChar(unsigned char ch)
{
    m_commands.Char(ch);
}

void EditView::CopySelection()
{
    m_commands.Copy();
}

void EditView::CutSelection()
{
    m_commands.Cut();
}

void EditView::Paste()
{
    m_commands.Paste();
}

}  // namespace platform
