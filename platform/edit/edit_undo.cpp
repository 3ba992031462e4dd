/*
 * Record runs each edit and notes the text revision it leaves; CanUndo compares that number with
 * the model's, and Undo exchanges the saved state for the present one.
 */
#include "platform/edit/edit_undo.h"

#include <utility>

namespace platform {

EditUndo::EditUndo(CEditModel& model) : m_model(model) {}

EditUndo::State EditUndo::Current() const
{
    return {m_model.GetWindowText(), m_model.GetAnchor(), m_model.GetCaret()};
}

bool EditUndo::Continues(Kind kind) const
{
    // A caret moved elsewhere or a selection ends the run, so the next edit saves a new state.
    return CanUndo() && kind != Kind::Other && kind == m_lastKind && m_model.GetCaret() == m_lastCaret &&
           m_model.GetAnchor() == m_lastCaret;
}

void EditUndo::Record(Kind kind, const std::function<void()>& edit)
{
    const std::uint64_t revision = m_model.TextRevision();
    const bool continues = Continues(kind);
    // Typing "abc" copies the text once, before "a"; the later characters keep that copy.
    State before = continues ? State {} : Current();
    edit();
    if (m_model.TextRevision() == revision)
        return;
    if (!continues) {
        m_before = std::move(before);
        m_valid = true;
    }
    m_lastKind = kind;
    m_lastCaret = m_model.GetCaret();
    m_revision = m_model.TextRevision();
}

bool EditUndo::CanUndo() const
{
    return m_valid && m_model.TextRevision() == m_revision;
}

void EditUndo::Undo()
{
    if (!CanUndo())
        return;
    State after = Current();
    m_model.SetWindowText(m_before.text);
    m_model.SetSel(m_before.anchor, m_before.caret);
    m_before = std::move(after);
    // What follows starts an edit of its own, even typing where the undo left the caret.
    m_lastKind = Kind::Other;
    // Taking the new revision keeps CanUndo true, so the next Undo can redo.
    m_revision = m_model.TextRevision();
}

}  // namespace platform
