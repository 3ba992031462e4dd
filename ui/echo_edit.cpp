#include "ui/echo_edit.h"

#include "platform/system/clipboard.h"
#include "platform/window/message_box.h"
#include "ui/halvex_term_dlg.h"

#include <algorithm>

namespace {

constexpr UINT kCtrlA = 1;
constexpr UINT kCtrlC = 3;
constexpr UINT kCtrlV = 22;
constexpr UINT kBackspace = 8;
// How much of the last line the Backspace test looks at: enough to tell it from empty.
constexpr int kLastLineBuffer = 32;

}  // namespace

BEGIN_MESSAGE_MAP(CEchoEdit, CEdit)
    ON_WM_GETDLGCODE()
    ON_WM_CHAR()
END_MESSAGE_MAP()

CEchoEdit::CEchoEdit() : m_pOwner(nullptr) {}

CEchoEdit::~CEchoEdit() = default;

UINT CEchoEdit::OnGetDlgCode()
{
    return static_cast<UINT>(Default()) | DLGC_WANTALLKEYS;
}

void CEchoEdit::OnChar(UINT nChar, UINT, UINT)
{
    switch (nChar) {
    // The control selects all, and offers it as the primary selection too.
    case kCtrlA: Default(); return;
    case kCtrlC: SendMessage(WM_COPY); return;
    case kCtrlV: Paste(); return;
    default: break;
    }

    // 1. Whatever was selected, the caret goes to the end.
    const int length = GetWindowTextLength();
    SetSel(length, length, FALSE);

    // 2. Backspace on an empty last line: sent, but nothing to echo or erase.
    if (nChar == kBackspace) {
        char line[kLastLineBuffer] = {};
        if (GetLine(std::max(0, GetLineCount() - 1), line, kLastLineBuffer - 1) == 0) {
            if (m_pOwner != nullptr)
                m_pOwner->TypeChar(nChar, false);
            return;
        }
    }

    // 3.
    if (m_pOwner != nullptr)
        m_pOwner->TypeChar(nChar & 0xFF, true);

    // 4. The echoed Backspace and the character before it leave the view, as the
    // character left the instrument's line. A Backspace that did not go out was not
    // echoed, and erases nothing.
    if (nChar == kBackspace && m_pOwner != nullptr && m_pOwner->LastCharEchoed())
        EraseEchoedBackspace();

    // 5. The control is read-only: its own handling changes no text.
    Default();
}

void CEchoEdit::EraseEchoedBackspace()
{
    const int end = GetWindowTextLength();
    SetSel(end - 2, end, FALSE);
    ReplaceSel("", FALSE);
}

void CEchoEdit::Paste()
{
    // A text the code page cannot hold whole is refused whole, as a typed character
    // outside it is: the instrument never gets a '?' it was not given.
    bool whole = true;
    CString text = platform::ReadClipboardText(platform::ClipboardMode::Clipboard, &whole).value_or(CString());
    if (!whole) {
        MessageBeep(MB_OK);
        return;
    }
    text.resize(std::min(text.size(), text.find('\0')));
    if (m_pOwner != nullptr)
        m_pOwner->SendText(text.c_str(), true);
}
