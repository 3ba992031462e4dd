#include "platform/system/clipboard.h"

#include "platform/system/code_page.h"
#include "platform/system/selection_stand_in.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {
namespace {

SelectionStandIn* g_selectionStandIn = nullptr;

QClipboard::Mode QtMode(ClipboardMode mode)
{
    return mode == ClipboardMode::Selection ? QClipboard::Selection : QClipboard::Clipboard;
}

std::optional<QString> TextOf(ClipboardMode mode)
{
    if (mode == ClipboardMode::Selection && g_selectionStandIn != nullptr)
        return g_selectionStandIn->text;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QtMode(mode));
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    return data->text();
}

}  // namespace

SelectionStandIn::SelectionStandIn()
{
    g_selectionStandIn = this;
}

SelectionStandIn::~SelectionStandIn()
{
    g_selectionStandIn = nullptr;
}

bool HasSelectionClipboard()
{
    return g_selectionStandIn != nullptr || QGuiApplication::clipboard()->supportsSelection();
}

std::optional<std::string> ReadClipboardText(ClipboardMode mode, bool* whole)
{
    const std::optional<QString> text = TextOf(mode);
    if (whole != nullptr)
        *whole = true;
    if (!text)
        return std::nullopt;
    if (whole != nullptr)
        for (const char32_t character : text->toUcs4())
            if (!CodePageByte(character)) {
                *whole = false;
                break;
            }
    return ToCrLfLineEnds(QStringToCodePage(*text));
}

void WriteClipboardText(std::string_view text, ClipboardMode mode)
{
    const QString unicode = CodePageToQString(ToLfLineEnds(text));
    if (mode == ClipboardMode::Selection && g_selectionStandIn != nullptr) {
        g_selectionStandIn->text = unicode;
        ++g_selectionStandIn->writes;
        return;
    }
    QGuiApplication::clipboard()->setText(unicode, QtMode(mode));
}

std::string ToCrLfLineEnds(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool loneLf = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        if (loneLf)
            result.push_back('\r');
        result.push_back(text[i]);
    }
    return result;
}

std::string ToLfLineEnds(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        result.push_back(text[i]);
    }
    return result;
}

}  // namespace platform
