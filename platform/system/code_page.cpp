#include "platform/system/code_page.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace platform {
namespace {

constexpr unsigned char kTableFirst = 0x80;
constexpr unsigned char kTableLast = 0x9F;
constexpr char32_t kLatin1Last = 0xFF;

// 0x80-0x9F; the undefined bytes keep their own value.
constexpr std::array<char16_t, kTableLast - kTableFirst + 1> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t CodePageToUnicode(unsigned char byte)
{
    if (byte >= kTableFirst && byte <= kTableLast)
        return kHighTable[byte - kTableFirst];
    return byte;
}

QChar CodePageToQChar(unsigned char byte)
{
    return QChar(static_cast<char16_t>(CodePageToUnicode(byte)));
}

QString CodePageToQString(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes)
        text.append(CodePageToQChar(static_cast<unsigned char>(byte)));
    return text;
}

std::optional<char> CodePageByte(char32_t character)
{
    const bool outsideTable = character < kTableFirst || (character > kTableLast && character <= kLatin1Last);
    if (outsideTable)
        return static_cast<char>(character);
    const auto found = std::find(kHighTable.begin(), kHighTable.end(), character);
    if (found == kHighTable.end())
        return std::nullopt;
    return static_cast<char>(kTableFirst + std::distance(kHighTable.begin(), found));
}

char UnicodeToCodePage(char32_t character)
{
    return CodePageByte(character).value_or(kUnmappableChar);
}

std::string QStringToCodePage(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes.push_back(kUnmappableChar);
            ++i;
            continue;
        }
        bytes.push_back(UnicodeToCodePage(unit.unicode()));
    }
    return bytes;
}

}  // namespace platform
