#include "platform/edit_view.h"

#include "platform/clipboard.h"
#include "platform/edit_navigation.h"
#include "platform/edit_painter.h"
#include "platform/edit_view_accessible.h"
#include "platform/text_columns.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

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

}  // namespace

EditView::EditView(Kind kind, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_kind(kind),
      m_commands(m_model, kind == Kind::MultiLine)
{
    [[maybe_unused]] static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&EditViewAccessible::Create);
        return true;
    }();

    setFocusPolicy(Qt::StrongFocus);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setVerticalScrollBarPolicy(IsMultiLine() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!IsMultiLine())
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    UpdateMetrics();

    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &EditView::ShowChanges);
    m_model.onChanged = [this] { ModelChanged(); };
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
}

// --- Showing the model ---

// However many changes come, the frame timer runs once: the first change arms it and
// the paint shows them all.
void EditView::ModelChanged()
{
    if (m_frameTimer.isActive())
        return;
    const QScreen* display = screen();
    const double rate =
        display != nullptr && display->refreshRate() > 0 ? display->refreshRate() : kFallbackRefreshRate;
    m_frameTimer.start(static_cast<int>(std::ceil(kMillisecondsPerSecond / rate)));
}

void EditView::ShowChanges()
{
    if (!m_model.IsRedrawOn())
        return;
    SyncScrollBars();
    if (m_model.IsRepaintPending())
        viewport()->update();
}

void EditView::SyncScrollBars()
{
    m_syncingScrollBars = true;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, m_model.GetLineCount() - m_model.GetPageLines()));
    vertical->setPageStep(m_model.GetPageLines());
    vertical->setValue(m_model.GetFirstVisibleLine());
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

void EditView::paintEvent(QPaintEvent* /*event*/)
{
    if (!m_model.IsRedrawOn())
        return;
    QPainter painter(viewport());
    EditPaintArea area;
    area.origin = TextOrigin();
    area.size = viewport()->size();
    area.charWidth = m_charWidth;
    area.lineHeight = m_lineHeight;
    area.ascent = m_ascent;
    area.focused = hasFocus();
    PaintEditText(painter, m_model, area, palette());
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
}

void EditView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateMetrics();
        UpdatePageSize();
        updateGeometry();
    }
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
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
}

void EditView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto [start, end] = WordAround(m_model, PositionAt(event->position().toPoint()));
    m_model.SetSel(start, end);
    m_selecting = false;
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
    if (editable)
        menu->addAction(tr("Cu&t"), this, &EditView::CutSelection)->setEnabled(selection);
    menu->addAction(tr("&Copy"), this, &EditView::CopySelection)->setEnabled(selection);
    if (editable)
        menu->addAction(tr("&Paste"), this, &EditView::Paste)->setEnabled(ReadClipboardText().has_value());
    menu->addSeparator();
    menu->addAction(tr("Select &All"), this, [this] { m_model.SetSel(0, -1); })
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
    viewport()->update();
}

void EditView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// --- Keys and characters ---

void EditView::DefaultKeyDown(int qtKey, Qt::KeyboardModifiers modifiers)
{
    m_commands.KeyDown(qtKey, modifiers);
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
