#pragma once
// Draws the lines of an edit control that fall in its page, on a grid of fixed-width
// cells. Control bytes show as visible symbols, Tab as blanks up to its stop, bytes
// 0x80-0xFF as their code page characters.
//
// Drawing goes through a copy of the page (EditPage): two copies that compare equal row
// by row draw the same pixels there, which is what lets a view redraw only the rows
// that changed and move the rest.

#include "platform/edit/edit_model.h"

#include <QChar>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QPalette;

namespace platform {

// The symbol drawn for a byte inside a line (line breaks never reach it). A font
// without control pictures gets the control byte's hex code drawn instead.
QChar DisplayGlyph(char byte);

struct EditPaintArea {
    QPoint origin;  // top left of the first visible cell
    QSize size;     // the drawable area, in pixels
    int charWidth = 1;
    int lineHeight = 1;
    int ascent = 0;
    bool focused = false;  // shows the caret and the active selection colours

    bool operator==(const EditPaintArea&) const = default;
    // How many rows the area shows, the last one possibly in part.
    int Rows() const;
    // The row's band across the whole width.
    QRect RowRect(int row) const;
};

// What one row shows: the start of its line, as far as the last column in view can
// reach; the part of that which is selected; the caret's column, -1 for none.
struct EditRow {
    std::string text;
    int selectedFrom = 0;
    int selectedTo = 0;
    int caretColumn = -1;

    bool operator==(const EditRow&) const = default;
};

struct EditPage {
    int firstColumn = 0;
    int topLine = 0;
    std::int64_t topKey = 0;  // CEditModel::LineKey of the top line
    std::vector<EditRow> rows;
};

// Fills `page` with what the model shows in `area`, reusing its storage.
void CaptureEditPage(const CEditModel& model, const EditPaintArea& area, EditPage& page);
// Draws the rows of the page that meet `dirty`.
void PaintEditPage(QPainter& painter, const EditPage& page, const EditPaintArea& area, const QPalette& palette,
                   const QRect& dirty);

}  // namespace platform
