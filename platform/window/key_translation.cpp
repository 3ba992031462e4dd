#include "platform/window/key_translation.h"

#include "platform/system/code_page.h"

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
