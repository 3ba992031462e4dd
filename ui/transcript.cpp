#include "ui/halvex_term_dlg.h"

#include <algorithm>
#include <cstring>

namespace {

// Characters dropped from the start at a time, and the room kept free below the limit.
constexpr std::size_t kTrimBlock = 1000;

}  // namespace

void CHalvexTermDlg::AppendTranscript(const char* text)
{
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

    m_edTerminal.SetSel(static_cast<int>(length), static_cast<int>(length), TRUE);
    m_edTerminal.ReplaceSel(text != nullptr ? text : "", FALSE);
    m_edTerminal.LineScroll(m_edTerminal.GetLineCount(), 0);
}
