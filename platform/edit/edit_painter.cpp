/*
 * Draws a page of edit text in two steps: CaptureEditPage copies what shows from the model into an
 * EditPage, and PaintEditPage draws the rows of that copy that a dirty rectangle touches, without
 * going back to the model. LinePainter walks a row's bytes, keeps track of the screen column and
 * gathers neighbouring printable bytes into runs of glyphs. The glyph indexes come from a table
 * kept for each font. Control bytes, and bytes the font has no glyph for, are drawn one by one
 * between the runs.
 */
#include "platform/edit/edit_painter.h"

#include "platform/system/code_page.h"
#include "platform/edit/text_columns.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace platform {
namespace {

// The picture of a control byte lies at this base plus its value; the one for Delete is out of
// that sequence and has its own constant.
constexpr char16_t kControlPictures = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr int kCaretWidth = 1;
constexpr unsigned char kEscape = 0x1B;
constexpr int kMinimumHexPixels = 5;
constexpr int kHexBase = 16;
constexpr float kHexFrameOpacity = 0.4F;

// The first column past those the area can show, in part or whole.
int EndColumn(const EditPaintArea& area, int firstColumn)
{
    // The division drops a partly shown column, and the 1 adds it back: a width of 100 with an
    // origin of 4 and cells of 8 holds 12 columns, so from column 10 the end is 23.
    return firstColumn + (area.size.width() - area.origin.x()) / area.charWidth + 1;
}

constexpr int kByteValues = 256;

// The glyphs of the 256 byte values in one font, looked up once: a frame then draws
// glyphs the font already has without shaping any text. A byte whose symbol the font
// lacks has glyph 0 and is drawn as text, which finds it in another font.
struct ByteGlyphs {
    QRawFont font;
    std::array<quint32, kByteValues> glyphs {};
    bool controlPictures = false;
};

// The reference stays good while other fonts are added, because an unordered_map does not move its
// elements; LinePainter relies on this and holds on to it.
const ByteGlyphs& GlyphsOf(const QFont& font)
{
    // A handful of fonts at most in a run of the program (the two controls' and their
    // sizes), each kept once.
    static std::unordered_map<QString, ByteGlyphs> cache;
    const QString key = font.key();
    const auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    ByteGlyphs& table = cache[key];
    table.font = QRawFont::fromFont(font);
    // The picture for Escape stands in for the whole set: when the font has it, control bytes are
    // drawn as pictures, otherwise in hex.
    table.controlPictures = QFontMetrics(font).inFontUcs4(kControlPictures + kEscape);
    // The table stays cached with all its glyphs 0, so printable bytes are then drawn as text.
    if (!table.font.isValid())
        return table;
    QString symbols;
    symbols.reserve(kByteValues);
    // One UTF-16 unit for each byte value, in order, so that an index in the result is the byte
    // value itself.
    for (int value = 0; value < kByteValues; ++value)
        symbols.append(DisplayGlyph(static_cast<char>(value)));
    const QList<quint32> indexes = table.font.glyphIndexesForString(symbols);
    // With any other count the indexes would not line up with the byte values, so the glyphs stay
    // 0 and the bytes are drawn as text.
    if (indexes.size() == kByteValues)
        std::copy(indexes.begin(), indexes.end(), table.glyphs.begin());
    return table;
}

// One run of cells drawn in one go: printable characters in the same colours.
struct Run {
    int column = 0;
    QList<quint32> glyphs;
    bool selected = false;
};

// Draws the rows of one page with one set of colours and fonts. It keeps references to the painter
// and the area, which must outlive it. Paint sets the row's top, which PaintCaret then uses, so
// Paint comes first for each row.
class LinePainter {
public:
    LinePainter(QPainter& painter, const EditPaintArea& area, const QPalette& palette, int firstColumn)
        : m_painter(painter),
          m_area(area),
          m_firstColumn(firstColumn),
          m_lastColumn(EndColumn(area, firstColumn)),
          m_glyphs(GlyphsOf(painter.font()))
    {
        const QPalette::ColorGroup group = area.focused ? QPalette::Active : QPalette::Inactive;
        m_text = palette.color(group, QPalette::Text);
        m_highlight = palette.color(group, QPalette::Highlight);
        m_highlightedText = palette.color(group, QPalette::HighlightedText);
        m_glyphRun.setRawFont(m_glyphs.font);
        m_hexFont = painter.font();
        // Two hex digits share the height of a line, so each gets half of it, but not less than
        // the minimum size.
        m_hexFont.setPixelSize(std::max(kMinimumHexPixels, area.lineHeight / 2));
    }

    void Paint(std::string_view text, int top, int selectedFrom, int selectedTo)
    {
        m_top = top;
        Run run;
        int column = 0;
        for (std::size_t offset = 0; offset < text.size() && column < m_lastColumn; ++offset) {
            const char byte = text[offset];
            const int next = ColumnAfter(column, byte);
            const bool selected = static_cast<int>(offset) >= selectedFrom && static_cast<int>(offset) < selectedTo;
            // Columns are counted from the start of the line even where it is scrolled out, since
            // the width of a Tab depends on them. A Tab from column 3 to 8 with the first visible
            // column at 5 is highlighted from 5 only.
            if (next > m_firstColumn) {
                const int from = std::max(column, m_firstColumn);
                // The background is filled at once while the glyphs wait for Flush, so no later
                // cell of a run paints over a glyph that leans into it.
                if (selected)
                    m_painter.fillRect(X(from), m_top, (std::min(next, m_lastColumn) - from) * m_area.charWidth,
                                       m_area.lineHeight, m_highlight);
                const auto value = static_cast<unsigned char>(byte);
                if (value < kFirstPrintable || value == kDelete) {
                    Flush(run);
                    // The next run can start only behind this cell, at `next`. A Tab needs nothing
                    // more than its highlight.
                    run = Run {next, {}, selected};
                    if (byte != '\t')
                        PaintControl(column, value, selected);
                } else if (const quint32 glyph = m_glyphs.glyphs[value]; glyph != 0) {
                    // A run goes on only while the colours stay the same and the byte sits right
                    // behind the last glyph. After scrolling to column 10, the first glyph does
                    // not fit the empty run at column 0, so a new run starts at 10.
                    if (selected != run.selected || column != run.column + run.glyphs.size()) {
                        Flush(run);
                        run = Run {column, {}, selected};
                    }
                    run.glyphs.append(glyph);
                } else {
                    Flush(run);
                    run = Run {next, {}, selected};
                    PaintText(column, QString(DisplayGlyph(byte)), selected);
                }
            }
            column = next;
        }
        // The last run has no following byte to end it.
        Flush(run);
    }

    void PaintCaret(int column)
    {
        if (column >= m_firstColumn && column < m_lastColumn)
            m_painter.fillRect(X(column), m_top, kCaretWidth, m_area.lineHeight, m_text);
    }

private:
    int X(int column) const { return m_area.origin.x() + (column - m_firstColumn) * m_area.charWidth; }

    // Its control picture where the font has them; otherwise its code in hex, the two
    // digits one above the other in a frame, so that no control byte looks like another.
    void PaintControl(int column, unsigned char value, bool selected)
    {
        const QColor& colour = selected ? m_highlightedText : m_text;
        m_painter.setPen(colour);
        if (m_glyphs.controlPictures) {
            PaintText(column, QString(DisplayGlyph(static_cast<char>(value))), selected);
            return;
        }
        // Byte 0x1B shows "1" above "B", and 0x07 is padded to "07".
        const QRect cell(X(column), m_top, m_area.charWidth, m_area.lineHeight);
        QColor frame = colour;
        frame.setAlphaF(kHexFrameOpacity);
        m_painter.setPen(frame);
        // An outline one pixel wide reaches one pixel past the rectangle's width and height; the
        // -1 keeps it inside the cell.
        m_painter.drawRect(cell.adjusted(0, 0, -1, -1));
        m_painter.setPen(colour);
        const QFont font = m_painter.font();
        m_painter.setFont(m_hexFont);
        const QString digits = QString::number(value, kHexBase).toUpper().rightJustified(2, QLatin1Char('0'));
        // The lower half takes the odd pixel: a line height of 15 splits into 7 and 8.
        const int half = m_area.lineHeight / 2;
        m_painter.drawText(QRect(cell.left(), cell.top(), cell.width(), half), Qt::AlignCenter, digits.left(1));
        m_painter.drawText(QRect(cell.left(), cell.top() + half, cell.width(), cell.height() - half), Qt::AlignCenter,
                           digits.right(1));
        // PaintText draws with the painter's current font, so the small one must not stay set.
        m_painter.setFont(font);
    }

    // A control picture, or a symbol the font lacks: as text, one cell.
    void PaintText(int column, const QString& text, bool selected)
    {
        m_painter.setPen(selected ? m_highlightedText : m_text);
        m_painter.drawText(X(column), m_top + m_area.ascent, text);
    }

    // The run's glyphs, one a cell.
    void Flush(const Run& run)
    {
        if (run.glyphs.isEmpty())
            return;
        const auto count = run.glyphs.size();
        // Positions count from the run's own start (0, 8, 16 with cells of 8), so one list serves
        // runs at any column. It only grows, and each run takes as many from the front as it
        // needs.
        if (m_positions.size() < count) {
            for (auto i = m_positions.size(); i < count; ++i)
                m_positions.append(QPointF(static_cast<qreal>(i * m_area.charWidth), 0));
        }
        m_glyphRun.setGlyphIndexes(run.glyphs);
        m_glyphRun.setPositions(m_positions.first(count));
        m_painter.setPen(run.selected ? m_highlightedText : m_text);
        m_painter.drawGlyphRun(QPointF(X(run.column), m_top + m_area.ascent), m_glyphRun);
    }

    QPainter& m_painter;
    const EditPaintArea& m_area;
    int m_firstColumn;
    int m_lastColumn;
    int m_top = 0;
    QColor m_text;
    QColor m_highlight;
    QColor m_highlightedText;
    const ByteGlyphs& m_glyphs;
    QGlyphRun m_glyphRun;
    QList<QPointF> m_positions;  // a cell apart, shared by every run
    QFont m_hexFont;
};

}  // namespace

QChar DisplayGlyph(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    // Byte 0x1B gives 0x241B. Values below 0x20 and Delete are handled here, and the rest go
    // through the code page.
    if (value < kFirstPrintable)
        return QChar(static_cast<char16_t>(kControlPictures + value));
    if (value == kDelete)
        return QChar(kDeletePicture);
    return CodePageToQChar(value);
}

int EditPaintArea::Rows() const
{
    // The 1 covers a row cut off at the bottom: a height of 100 with an origin of 2 and lines of
    // 16 gives 7 rows. When the lines fit exactly, the last row lies below the area. The line
    // height must not be 0.
    return (size.height() - origin.y()) / lineHeight + 1;
}

QRect EditPaintArea::RowRect(int row) const
{
    // Spans the full width, with the margin left of the text included.
    return {0, origin.y() + row * lineHeight, size.width(), lineHeight};
}

void CaptureEditPage(const CEditModel& model, const EditPaintArea& area, EditPage& page)
{
    page.firstColumn = model.GetFirstVisibleColumn();
    page.topLine = model.GetFirstVisibleLine();
    page.topKey = model.LineKey(page.topLine);
    const int endColumn = EndColumn(area, page.firstColumn);
    int selectionStart = 0;
    int selectionEnd = 0;
    model.GetSel(selectionStart, selectionEnd);
    const int caret = model.GetCaret();

    // Rows from an earlier capture are reused, so the loop sets text, selection and caret anew
    // even for rows past the last line.
    page.rows.resize(static_cast<std::size_t>(std::max(0, area.Rows())));
    const int lineCount = model.GetLineCount();
    for (std::size_t row = 0; row < page.rows.size(); ++row) {
        EditRow& shown = page.rows[row];
        const int line = page.topLine + static_cast<int>(row);
        if (line >= lineCount) {
            shown.text.clear();
            shown.selectedFrom = shown.selectedTo = 0;
            shown.caretColumn = -1;
            continue;
        }
        const std::string_view text = model.LineText(line);
        const int start = model.LineIndex(line);
        // Every byte takes at least a column, so none past this one can show.
        const int kept = std::min(static_cast<int>(text.size()), endColumn);
        shown.text.assign(text.substr(0, static_cast<std::size_t>(kept)));
        // Positions in the text become offsets on this row: for a line that starts at 100 with 20
        // bytes kept, a selection from 90 to 105 becomes 0 to 5.
        shown.selectedFrom = std::clamp(selectionStart - start, 0, kept);
        shown.selectedTo = std::clamp(selectionEnd - start, 0, kept);
        // A selection wholly behind the row clamps to (kept, kept); it is stored as 0, 0 like that
        // of any other row without a selection.
        if (shown.selectedFrom >= shown.selectedTo)
            shown.selectedFrom = shown.selectedTo = 0;
        shown.caretColumn = -1;
        // The upper end is included so that a caret behind the last character shows. The full
        // length is tested, not `kept`, as the caret's own column decides below whether it is in
        // view.
        if (area.focused && caret >= start && caret <= start + static_cast<int>(text.size())) {
            const int column = ColumnOf(text, caret - start);
            if (column >= page.firstColumn && column < endColumn)
                shown.caretColumn = column;
        }
    }
}

void PaintEditPage(QPainter& painter, const EditPage& page, const EditPaintArea& area, const QPalette& palette,
                   const QRect& dirty)
{
    LinePainter lines(painter, area, palette, page.firstColumn);
    const int rows = static_cast<int>(page.rows.size());
    // A rectangle's bottom() is its last pixel row, still inside it, hence the 1 added for `last`:
    // with an origin of 2 and lines of 16, pixels 20 to 40 give rows 1 and 2. The lower bound
    // `first` keeps the range from turning negative.
    const int first = std::clamp((dirty.top() - area.origin.y()) / area.lineHeight, 0, rows);
    const int last = std::clamp((dirty.bottom() - area.origin.y()) / area.lineHeight + 1, first, rows);
    for (int row = first; row < last; ++row) {
        const EditRow& shown = page.rows[static_cast<std::size_t>(row)];
        // A glyph that reaches past its row (a tilde over a capital) is cut at the row's
        // edge: a row then looks the same whether its neighbours are drawn with it or not.
        painter.save();
        // Intersecting keeps whatever clip the caller has set; the restore at the end of the loop
        // brings it back for the next row.
        painter.setClipRect(area.RowRect(row), Qt::IntersectClip);
        lines.Paint(shown.text, area.origin.y() + row * area.lineHeight, shown.selectedFrom, shown.selectedTo);
        // Comes after the text, so that the caret is drawn on top of the highlight and the glyphs.
        if (shown.caretColumn >= 0)
            lines.PaintCaret(shown.caretColumn);
        painter.restore();
    }
}

}  // namespace platform
