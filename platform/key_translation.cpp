#include "platform/key_translation.h"

#include "platform/code_page.h"

namespace {

constexpr char kEnter = 13;
constexpr char kTab = 9;
constexpr char kBackspace = 8;
constexpr char kEscape = 27;

// Ctrl with a key of the ASCII range @ to _ gives that key's code less 0x40.
bool ControlCode(const QKeyEvent& key, char& code)
{
    const int k = key.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        code = static_cast<char>(k - Qt::Key_A + 1);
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

}  // namespace

std::string CharactersOfKey(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return std::string(1, kEnter);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return std::string(1, kTab);
    case Qt::Key_Backspace: return std::string(1, kBackspace);
    case Qt::Key_Escape: return std::string(1, kEscape);
    default: break;
    }
    const auto modifiers = key.modifiers();
    // AltGr arrives as Ctrl+Alt on some systems and types printable characters.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
        char code = 0;
        return ControlCode(key, code) ? std::string(1, code) : std::string();
    }
    const QString text = key.text();
    if (text.isEmpty() || (text.size() == 1 && text.at(0).unicode() < 0x20))
        return {};
    return platform::QStringToCodePage(text);
}
