#pragma once
// The widget that shows and edits one CEditModel: either the multi-line transcript
// (vertical scroll bar, sideways scrolling, no word wrap) or the single-line command
// box. Only the lines in view are ever laid out, and however often the model changes,
// the view repaints at most once per screen frame (less often while changes stream in,
// see FramePace), and then only the rows that changed:
// rows that only moved (appends at the end scroll the page up) are moved as pixels.
// Nothing is drawn while the window is minimised or the view hidden; the changes wait
// and show when it is back. At the same frames, while assistive technology listens, it
// is told what changed in the text, the selection and the caret (EditAnnouncer), also
// while nothing is drawn.
//
// A selection the user makes becomes the primary selection where the platform has one;
// a middle click pastes it into an editable view where it clicks, and text dropped on
// one goes in where it drops. A read-only view takes neither.
//
// The view has no key handling of its own: the dialog manager sees every key and every
// input-method commit of its controls first and hands an edit its keys as WM_KEYDOWN and
// WM_CHAR, which reach DefaultKeyDown and DefaultChar. The view takes input methods
// (dead keys and Compose need one on X11) and answers their questions about the caret's
// line and place; what an input method is still composing shows at the caret,
// underlined, until it commits or gives up.

#include "platform/edit/edit_commands.h"
#include "platform/edit/edit_model.h"
#include "platform/edit/edit_painter.h"
#include "platform/edit/edit_announcer.h"
#include "platform/edit/frame_pace.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <memory>

class QMenu;
class QPainter;

namespace platform {

class EditView : public QAbstractScrollArea, private QAccessible::ActivationObserver {
    Q_OBJECT

public:
    enum class Kind { MultiLine, SingleLine };

    explicit EditView(Kind kind, QWidget* parent = nullptr);
    ~EditView() override;

    CEditModel& Model();

    bool IsMultiLine() const;
    bool IsReadOnly() const;
    void SetReadOnly(bool readOnly);
    // A terminal to assistive technology: a screen reader speaks what arrives in it
    // unprompted; under a stream it hears the newest line at most once a second. What
    // is typed in a terminal comes back at its end, so an input method composes there.
    bool IsTerminal() const { return m_terminal; }
    void SetTerminal(bool terminal) { m_terminal = terminal; }

    // The edit control's handling of a key press: caret movement (Shift extends the
    // selection, Ctrl moves by words and, with Home and End, to the text's ends), and
    // when editable Delete, Ctrl+Delete and Ctrl+Backspace (the word after or before the
    // caret), Shift+Delete (cut), Ctrl+Insert (copy), Shift+Insert (paste). The key is a
    // virtual-key code.
    void DefaultKeyDown(UINT key, bool shift, bool ctrl);
    // The edit control's handling of a character: 1 selects all, 3 copies; when
    // editable 22 pastes, 24 cuts, 26 undoes (or redoes what it undid), 8 deletes
    // backwards and printable characters replace the selection.
    void DefaultChar(unsigned char ch);

    void CopySelection();
    void CutSelection();
    // Takes the clipboard's text only up to its first line break or NUL; one the line
    // cannot take whole is refused, and `refuse` is called (by a drop or a middle click too).
    void Paste();
    void SetRefusal(std::function<void()> refuse) { m_commands.SetRefusal(std::move(refuse)); }

    // The context menu with the commands that apply now. It has no parent, so that the
    // caller alone owns it.
    std::unique_ptr<QMenu> CreateContextMenu();

    // The text position nearest to a point of the viewport, and the cell of the
    // character at a position, in viewport coordinates.
    int PositionAt(QPoint point) const;
    QRect CharacterRect(int position) const;

    // The text an input method is composing, shown over the caret's cell, and where its
    // own caret is within it; an empty text ends the composing.
    void SetPreedit(const QString& text, int caret);
    const QString& Preedit() const { return m_preedit; }
    int PreeditCaret() const { return m_preeditCaret; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void accessibilityActiveChanged(bool active) override;
    void ModelChanged();
    void ScheduleFrame();
    void ShowChanges();
    void AnnounceChanges();
    bool CanShow() const;
    void ResumeIfShown();
    // What is shown can no longer be worked out from what was: the whole viewport is
    // drawn again from the model.
    void RedrawAll();
    void TakePage(const EditPaintArea& area);
    EditPaintArea CurrentArea() const;
    void SyncScrollBars();
    void UpdateInputMethod();
    void UpdateMetrics();
    void UpdatePageSize();
    QPoint TextOrigin() const;
    int TypingPosition() const;
    QRect PreeditArea() const;
    void PaintPreedit(QPainter& painter);
    int WidestVisibleLine() const;

    CEditModel m_model;
    Kind m_kind;
    EditCommands m_commands;
    EditAnnouncer m_announcer;
    QTimer m_announceTimer;  // tells what a terminal's held announcement waits to say
    bool m_terminal = false;
    QTimer m_frameTimer;
    FramePace m_framePace;
    QElapsedTimer m_frameClock;
    // What the viewport shows once the updates asked for are painted, and in what area.
    // Paint events draw from it, never from the model, so that pixels and page agree
    // however the model changes between an update and its paint.
    EditPage m_shown;
    EditPaintArea m_shownArea;
    bool m_shownValid = false;
    EditPage m_next;            // the page being compared, kept for its storage
    bool m_modelAhead = false;  // the model changed since m_shown was taken
    bool m_held = false;        // changes wait for the window to show again
    int m_charWidth = 1;
    int m_lineHeight = 1;
    int m_ascent = 0;
    bool m_syncingScrollBars = false;
    bool m_selecting = false;
    QPoint m_wheelRemainder;
    QString m_preedit;
    int m_preeditCaret = 0;
    QRect m_preeditShown;  // where the composing text and the rest of its row were drawn
};

}  // namespace platform
