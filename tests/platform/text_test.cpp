/*
 * Checks the text helpers: UTF-8 to and from Windows-1252 with '?' for what the code page lacks,
 * UTF-16 as code units and as little-endian bytes, decoding a file's bytes by its byte order mark,
 * reading 32-bit integers, trimming, ASCII-only case folding and splitting into lines.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace tresk::platform {
namespace {

TEST(Text, Windows1252MapsWhatItHasAndQuestionMarksTheRest) {
    EXPECT_EQ(Utf8ToCp1252("caf\xC3\xA9 \xE2\x82\xAC 5"), "caf\xE9 \x80 5");
    // Each multi-byte sequence here has no Windows-1252 byte and becomes one '?'.
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD \xF0\x9F\x98\x80 \xC5\x81"), "? ? ?");
    // A byte the code page leaves undefined passes through as the code point of its own value, not
    // as '?'.
    EXPECT_EQ(Cp1252ToUtf8("caf\xE9 \x80 \x81"), "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81");
}

// The shortcut for ASCII gives what both conversions give, wherever the first other byte is.
TEST(Text, ThroughWindows1252IsBothConversions) {
    // Invalid, cut and NUL-holding input must come out alike whether or not the ASCII shortcut is
    // taken.
    const std::string cases[] = {
        "",
        "plain ASCII <a&b>\r\n\t\x01\x7f",
        "caf\xC3\xA9 \xE2\x82\xAC 5",
        "\xE4\xB8\xAD \xF0\x9F\x98\x80 \xC5\x81 \xC2\x81",
        "ascii first, then invalid: \xFF\xC3(\xE2\x82",
        "cut sequence at the end \xC3",
        std::string("NUL\0inside \xC3\xA9", 13),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ThroughCp1252(text), Cp1252ToUtf8(Utf8ToCp1252(text)));
    }
    // Only the character Windows-1252 lacks turns into '?'.
    EXPECT_EQ(ThroughCp1252("x \xE2\x82\xAC \xE4\xB8\xAD"), "x \xE2\x82\xAC ?");
}

TEST(Text, Utf16RoundTripsIncludingSurrogatePairs) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // The four-byte sequence becomes a surrogate pair of two units.
    EXPECT_EQ(Utf8ToUtf16(text), (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_EQ(Utf8ToUtf16LEBytes("@"), std::string("@\0", 2));
    // A stray odd byte at the end is dropped when decoding.
    EXPECT_EQ(Utf16LEBytesToUtf8(Utf8ToUtf16LEBytes(text) + "x"), text);
}

TEST(Text, FilesAreDecodedByTheirByteOrderMark) {
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBFok"), "ok");
    EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFEo\0k\0", 6)), "ok");
    EXPECT_EQ(DecodeTextFile(std::string("\xFE\xFF\0o\0k", 6)), "ok");
    // Bytes that are neither valid UTF-8 nor marked are read as Windows-1252.
    EXPECT_EQ(DecodeTextFile("caf\xE9"), "caf\xC3\xA9");  // not UTF-8: Windows-1252
    EXPECT_EQ(DecodeTextFile("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Text, IntegersAsTheRuntimeReadsThem) {
    // '$' and '0x' mark hexadecimal; '$FFFFFFFF' wraps to -1, while decimal 2147483648 is out of
    // range.
    const std::pair<const char*, int32_t> good[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {"$1F", 31},
        {"0x10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
    };
    for (const auto& [text, value] : good) {
        int32_t out = 0;
        EXPECT_TRUE(TryStrToInt(text, out)) << text;
        EXPECT_EQ(out, value) << text;
    }
    // Empty text, trailing letters, decimals, and a sign or '$' without digits all fail.
    for (const char* bad : {"", "abc", "12abc", "2147483648", "1.5", "-", "$"}) {
        int32_t out = 0;
        EXPECT_FALSE(TryStrToInt(bad, out)) << bad;
    }
}

TEST(Text, TrimAndCase) {
    EXPECT_EQ(Trim(" \t\r\nx y\r\n "), "x y");
    // Only ASCII letters change case; other bytes stay.
    EXPECT_EQ(UpperCase("abc\xC3\xA9"), "ABC\xC3\xA9");
    EXPECT_TRUE(SameText("Download", "DOWNLOAD"));
    // Only ASCII letters fold; a prefix or a differently cased non-ASCII byte differs.
    EXPECT_FALSE(SameText("Download", "DOWNLOADS"));
    EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89"));
    // '[' and '{' differ only in the bit that tells letter cases apart, so folding must keep to
    // letters.
    EXPECT_FALSE(SameText("[", "{"));
}

TEST(Text, TrimViewPointsIntoTheText) {
    // Control bytes below the space are trimmed from the front, but DEL at the end stays.
    const std::string text = "\x01 name \x7F";
    const std::string_view view = TrimView(text);
    EXPECT_EQ(view, "name \x7F");
    // The view points into text and must not outlive it.
    EXPECT_EQ(view.data(), text.data() + 2);
    EXPECT_TRUE(TrimView(" \t\r\n").empty());
}

TEST(Text, LinesEndAtCrLfLfOrALoneCr) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitTextLines(""), Lines{});
    EXPECT_EQ(SplitTextLines("one"), Lines{"one"});
    EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd\r\n"), (Lines{"a", "b", "c", "d"}));
    // CRLF is one break and a final break adds no line: 'a', LF, CRLF, CR, CR gives 'a' and three
    // empty lines.
    EXPECT_EQ(SplitTextLines("a\n\r\n\r\r"), (Lines{"a", "", "", ""}));
    // LF followed by CR is two breaks, not one.
    EXPECT_EQ(SplitTextLines("\n\r"), (Lines{"", ""}));
}

}  // namespace
}  // namespace tresk::platform
