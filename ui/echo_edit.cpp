#include "ui/echo_edit.h"

#include "platform/system/clipboard.h"
#include "platform/window/message_box.h"
#include "ui/halvex_term_dlg.h"

#include <algorithm>

namespace {

constexpr UINT kCtrlA = 1;
constexpr UINT kCtrlC = 3;
constexpr UINT kCtrlV = 22;
// How much of the last line AtLineStart looks at: enough to tell it from empty.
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

    // 2-4. To the instrument, with its echo. An echoed Backspace takes the character
    // before it off the view as it took it off the instrument's line, and on an empty
    // last line takes nothing and shows nothing: the echo does both, when the key goes.
    if (m_pOwner != nullptr)
        m_pOwner->TypeChar(nChar & 0xFF, true);

    // 5. The control is read-only: its own handling changes no text.
    Default();
}

bool CEchoEdit::AtLineStart()
{
    char line[kLastLineBuffer] = {};
    return GetLine(std::max(0, GetLineCount() - 1), line, kLastLineBuffer - 1) == 0;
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
    // As a typed key does, a paste takes the caret and the view to the end, where its
    // echo goes.
    const int length = GetWindowTextLength();
    SetSel(length, length, FALSE);
    if (m_pOwner != nullptr)
        m_pOwner->SendText(text.c_str(), true);
}
