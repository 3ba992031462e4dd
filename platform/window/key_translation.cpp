#include "platform/window/key_translation.h"

#include "platform/system/code_page.h"
#include "platform/system/virtual_keys.h"
#include "platform/window/wnd.h"

namespace {

constexpr char16_t kEnter = 13;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kTab = 9;
constexpr char16_t kBackspace = 8;
constexpr char16_t kDelete = 127;
constexpr char16_t kEscape = 27;

// Ctrl with a key of the ASCII range @ to _ gives that key's code less 0x40.
bool ControlCode(const QKeyEvent& key, char16_t& code)
{
    const int k = key.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        code = static_cast<char16_t>(k - Qt::Key_A + 1);
        return true;
    }
    switch (k) {
    case Qt::Key_BracketLeft: code = 27; return true;
    case Qt::Key_Backslash: code = 28; return true;
    case Qt::Key_BracketRight: code = 29; return true;
    case Qt::Key_AsciiCircum: code = 30; return true;
    case Qt::Key_Underscore: code = 31; return true;
    default: return false;
    }
}

// Qt numbers keys that type a character by that character; the rest (Delete, arrows,
// function keys, dead keys, ...) from Key_Escape up. Key_unknown is a key Qt cannot
// name, which may still type something.
bool TypesNoCharacter(int key)
{
    return key >= Qt::Key_Escape && key != Qt::Key_unknown;
}

// C0 controls, DEL and C1 controls: what a keyboard attaches to keys that type nothing.
bool IsControl(QChar ch)
{
    const char16_t code = ch.unicode();
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

QString WithoutControls(QString text)
{
    text.removeIf(IsControl);
    return text;
}

QString One(char16_t code)
{
    return QString(QChar(code));
}

// The modifiers of the key being handled, as NoteKeyState left them.
Qt::KeyboardModifiers g_keyState;

}  // namespace

QString CharactersOfKey(const QKeyEvent& key)
{
    const auto modifiers = key.modifiers();
    const bool control = (modifiers & Qt::ControlModifier) != 0;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return One(control ? kLineFeed : kEnter);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return One(kTab);
    case Qt::Key_Backspace: return One(control ? kDelete : kBackspace);
    case Qt::Key_Escape: return One(kEscape);
    default: break;
    }
    if (TypesNoCharacter(key.key()))
        return {};
    // AltGr arrives as Ctrl+Alt on some systems and types printable characters.
    if (control && !(modifiers & Qt::AltModifier)) {
        char16_t code = 0;
        return ControlCode(key, code) ? One(code) : QString();
    }
    return WithoutControls(key.text());
}

QString CharactersOfCommit(const QString& commit)
{
    return WithoutControls(commit);
}

TypedBytes ToTypedBytes(const QString& characters)
{
    TypedBytes typed;
    // Code points, so that a character beyond the first plane is one refusal, not two.
    for (const char32_t character : characters.toUcs4()) {
        if (const auto byte = platform::CodePageByte(character))
            typed.bytes.push_back(*byte);
        else
            typed.refused = true;
    }
    return typed;
}

UINT VirtualKeyOf(const QKeyEvent& key)
{
    const int k = key.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<UINT>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return static_cast<UINT>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Cancel: return VK_CANCEL;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

void NoteKeyState(const QKeyEvent& key)
{
    g_keyState = key.modifiers();
    if (key.key() == Qt::Key_Backtab)
        g_keyState |= Qt::ShiftModifier;
}

SHORT GetKeyState(int virtualKey)
{
    constexpr SHORT kDown = static_cast<SHORT>(0x8000);
    switch (static_cast<UINT>(virtualKey)) {
    case VK_SHIFT: return (g_keyState & Qt::ShiftModifier) ? kDown : SHORT {0};
    case VK_CONTROL: return (g_keyState & Qt::ControlModifier) ? kDown : SHORT {0};
    case VK_MENU: return (g_keyState & Qt::AltModifier) ? kDown : SHORT {0};
    default: return 0;
    }
}
