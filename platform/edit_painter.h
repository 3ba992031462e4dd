#pragma once
// Draws the lines of an edit control that fall in its page, on a grid of fixed-width
// cells. Control bytes show as visible symbols, Tab as blanks up to its stop, bytes
// 0x80-0xFF as their code page characters.

#include "platform/edit_model.h"

#include <QChar>
#include <QPoint>
#include <QSize>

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
};

void PaintEditText(QPainter& painter, const CEditModel& model, const EditPaintArea& area, const QPalette& palette);

}  // namespace platform
