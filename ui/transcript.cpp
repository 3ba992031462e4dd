// The transcript: what the instrument sends and the operator's echo, appended at the
// end. The oldest text goes in blocks of 1000 characters so that the text stays a block
// under the control's limit, and the view follows the end unless the reader moved it.

#include "ui/halvex_term_dlg.h"

#include <algorithm>
#include <cstring>

namespace {

// Characters dropped from the start at a time, and the room kept free below the limit.
constexpr std::size_t kTrimBlock = 1000;

}  // namespace

void CHalvexTermDlg::AppendTranscript(const char* text)
{
    // The reader's place. The view follows the end until the reader moves it; where it
    // was moved to the end again (by the wheel, by typing, by Clear) it follows again,
    // and elsewhere arriving text leaves it where it is.
    const int top = m_edTerminal.GetFirstVisibleLine();
    const int linesBefore = m_edTerminal.GetLineCount();
    if (top != m_nTopLeft)
        m_bFollowEnd = top + m_edTerminal.GetPageLines() >= linesBefore;

    const std::size_t limit = m_edTerminal.GetLimitText();
    const std::size_t length = static_cast<std::size_t>(m_edTerminal.GetWindowTextLength());
    std::size_t added = text != nullptr ? std::strlen(text) : 0;

    // A text longer than the whole transcript may hold keeps its newest part.
    if (added > limit) {
        text += added - limit;
        added = limit;
    }

    if (length + added + kTrimBlock > limit) {
        // As many blocks as the text needs, usually one; never more than there is.
        const std::size_t needed = length + added + kTrimBlock - limit;
        const std::size_t cut = std::min(length, (needed + kTrimBlock - 1) / kTrimBlock * kTrimBlock);
        m_edTerminal.SetRedraw(FALSE);
        m_edTerminal.SetSel(0, static_cast<int>(cut), TRUE);
        m_edTerminal.ReplaceSel("", FALSE);
        m_edTerminal.LineScroll(m_edTerminal.GetLineCount(), 0);
        m_edTerminal.SetRedraw(TRUE);
        m_edTerminal.ValidateRect(nullptr);
    }
    // Lines the trim took from the top, which the reader's place moves up by.
    const int trimmed = linesBefore - m_edTerminal.GetLineCount();
    const std::size_t kept = static_cast<std::size_t>(m_edTerminal.GetWindowTextLength());

    m_edTerminal.SetSel(static_cast<int>(kept), static_cast<int>(kept), TRUE);
    m_edTerminal.ReplaceSel(text != nullptr ? text : "", FALSE);
    if (m_bFollowEnd) {
        m_edTerminal.LineScroll(m_edTerminal.GetLineCount(), 0);
    } else {
        const int wanted = std::max(0, top - trimmed);
        m_edTerminal.LineScroll(wanted - m_edTerminal.GetFirstVisibleLine(), 0);
    }
    m_nTopLeft = m_edTerminal.GetFirstVisibleLine();
}

void CHalvexTermDlg::ShowTranscriptEnd()
{
    // Said here rather than left to the next append's look at the view: a view that was
    // at the top before (scrolled there, or its place trimmed away) is at the top after
    // Clear too, and would look unmoved.
    m_bFollowEnd = true;
    m_edTerminal.LineScroll(m_edTerminal.GetLineCount(), 0);
    m_nTopLeft = m_edTerminal.GetFirstVisibleLine();
}

void CHalvexTermDlg::TranscriptEcho::Append(const CString& text)
{
    m_dialog.AppendTranscript(text.c_str());
}

bool CHalvexTermDlg::TranscriptEcho::AtLineStart() const
{
    return m_dialog.m_edTerminal.AtLineStart();
}

void CHalvexTermDlg::TranscriptEcho::EraseBackspace()
{
    m_dialog.m_edTerminal.EraseEchoedBackspace();
}
