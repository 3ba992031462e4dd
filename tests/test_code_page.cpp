// The code page's table and the clipboard's line ends, through the real (offscreen)
// clipboard.

#include "platform/system/clipboard.h"
#include "platform/system/code_page.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::CodePageByte;
using platform::CodePageToQString;
using platform::CodePageToUnicode;
using platform::QStringToCodePage;
using platform::UnicodeToCodePage;

// One row of the table, read in both directions: the byte must give the character and the
// character the byte.
struct MappingCase {
    unsigned char byte;
    char32_t unicode;
};

class CodePageMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(CodePageMappingTest, MapsBothWays)
{
    const MappingCase c = GetParam();
    EXPECT_EQ(CodePageToUnicode(c.byte), c.unicode);
    // The cast makes bytes from 0x80 up compare as 128 to 255 and not as negative chars.
    EXPECT_EQ(static_cast<unsigned char>(UnicodeToCodePage(c.unicode)), c.byte);
}

// Most rows lie in 0x80 to 0x9F, where the page departs from Latin-1: 0x80 is the euro sign,
// U+20AC, while 0x7F, 0xA0 and 0xFF keep their own numbers as characters.
INSTANTIATE_TEST_SUITE_P(Table, CodePageMappingTest,
                         ::testing::Values(MappingCase {0x00, 0x0000}, MappingCase {0x41, U'A'},
                                           MappingCase {0x7F, 0x007F}, MappingCase {0x80, U'€'},
                                           MappingCase {0x82, U'‚'}, MappingCase {0x8A, U'Š'}, MappingCase {0x99, U'™'},
                                           MappingCase {0x9F, U'Ÿ'},
                                           // Undefined in the table: kept as the C1 character.
                                           MappingCase {0x81, 0x0081}, MappingCase {0x8D, 0x008D},
                                           MappingCase {0x8F, 0x008F}, MappingCase {0x90, 0x0090},
                                           MappingCase {0x9D, 0x009D}, MappingCase {0xA0, 0x00A0},
                                           MappingCase {0xE9, U'é'}, MappingCase {0xFF, U'ÿ'}));

TEST(CodePage, CharactersOutsideBecomeQuestionMarks)
{
    // U+0080 and U+0082 are outside although bytes 0x80 and 0x82 exist, because those bytes stand
    // for € and ‚. U+0081 is not in this list: its byte is undefined in the table and so keeps the
    // C1 character.
    for (const char32_t outside : {U'\u0080', U'\u0082', U'\u0100', U'\u4E2D', U'\u2028', U'\U0001F525'}) {
        EXPECT_EQ(UnicodeToCodePage(outside), '?') << std::hex << static_cast<unsigned>(outside);
        // The two functions differ on such a character: one substitutes a question mark, the other
        // returns no value, so that a caller can refuse it.
        EXPECT_EQ(CodePageByte(outside), std::nullopt) << std::hex << static_cast<unsigned>(outside);
    }
    // Typing refuses what has no byte, so a real question mark must stay one.
    EXPECT_EQ(CodePageByte(U'?'), '?');
    // A character beyond the first plane is one character, so one question mark.
    EXPECT_EQ(QStringToCodePage(QString::fromUtf8("a\xF0\x9F\x94\xA5"
                                                  "b")),
              "a?b");
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip)
{
    // Built byte by byte, so the zero byte is part of the string and doesn't end it.
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const QString text = CodePageToQString(all);
    // One UTF-16 unit for each byte, so a position in the text equals the byte's value, as the
    // next check relies on.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(QStringToCodePage(text), all);
}

// --- Clipboard line ends ---

struct LineEndCase {
    std::string in;
    std::string out;
};

// Two fixtures with nothing of their own, since a parameterised suite runs all its tests on all
// its cases, and each direction needs a different list.
class ToCrLfTest : public ::testing::TestWithParam<LineEndCase> {};
class ToLfTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(ToCrLfTest, ReadingGivesCrLf)
{
    EXPECT_EQ(platform::ToCrLfLineEnds(GetParam().in), GetParam().out);
}

TEST_P(ToLfTest, WritingGivesLf)
{
    EXPECT_EQ(platform::ToLfLineEnds(GetParam().in), GetParam().out);
}

// Only an LF without a CR before it gains one; a lone CR stays. So "\r\n\n" keeps its first pair
// and completes the second, and in "\n\r" the trailing CR is left alone.
INSTANTIATE_TEST_SUITE_P(Cases, ToCrLfTest,
                         ::testing::Values(LineEndCase {"a\nb", "a\r\nb"}, LineEndCase {"a\r\nb", "a\r\nb"},
                                           LineEndCase {"a\rb", "a\rb"}, LineEndCase {"\n\n", "\r\n\r\n"},
                                           LineEndCase {"\r\n\n", "\r\n\r\n"}, LineEndCase {"\n\r", "\r\n\r"},
                                           LineEndCase {"", ""}));

// Here a lone CR does count as a line end, but a CR LF pair makes just one: in "\r\r\n" the first
// CR gives an LF and the pair another, two in all and not three.
INSTANTIATE_TEST_SUITE_P(Cases, ToLfTest,
                         ::testing::Values(LineEndCase {"a\r\nb", "a\nb"}, LineEndCase {"a\rb", "a\nb"},
                                           LineEndCase {"a\nb", "a\nb"}, LineEndCase {"\r\r\n", "\n\n"},
                                           LineEndCase {"x\r", "x\n"}, LineEndCase {"", ""}));

TEST(Clipboard, WritesLfAndTheCodePagesCharacters)
{
    // Covers both conversions at once: the pair and the lone CR each become an LF, and bytes 0x80
    // and 0xE9 become € and é.
    platform::WriteClipboardText("line\r\nnext\rlast \x80\xE9");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("line\nnext\nlast €é"));
}

TEST(Clipboard, ReadsCrLfInTheCodePage)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8("one\ntwo\r\nthree\rŸ 中"));
    // Reading is not the mirror of writing: the lone CR after "three" stays as it is, and 中, which
    // has no byte, arrives as a question mark.
    EXPECT_EQ(platform::ReadClipboardText(), std::optional<std::string>("one\r\ntwo\r\nthree\r\x9F ?"));
}

TEST(Clipboard, ReadingWithoutTextSaysSo)
{
    QGuiApplication::clipboard()->clear();
    // No text gives no value at all, which a caller can tell from a text of length zero.
    EXPECT_EQ(platform::ReadClipboardText(), std::nullopt);
}

}  // namespace
