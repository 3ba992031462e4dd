#include "platform/clipboard.h"

#include "platform/code_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

std::optional<std::string> ReadClipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    return ToCrLfLineEnds(QStringToCodePage(data->text()));
}

void WriteClipboardText(std::string_view text)
{
    QGuiApplication::clipboard()->setText(CodePageToQString(ToLfLineEnds(text)));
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
