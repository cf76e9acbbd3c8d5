/*
 * Tests the string helpers: splitting on a separator, stripping control bytes from both ends,
 * UTF-8 and UTF-16 conversion with '?' for bad input, printf-style formatting that grows as
 * needed, and lowering case in place.
 */
#include "core/string_utils.h"

#include <gtest/gtest.h>

TEST(String_utils, split_keeps_empty_pieces)
{
    const struct
    {
        const char* text;
        Stringvec pieces;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"", {""}},
        {",", {"", ""}},
        {"abc", {"abc"}},
        {"a,b,", {"a", "b", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(string_split(c.text, ','), c.pieces) << "text: " << c.text;
}

TEST(String_utils, strip_whitespace_drops_control_bytes_only)
{
    // Tab and newline are stripped at either end, but a space is kept and stops the stripping, so
    // "\n " survives at the end.
    EXPECT_EQ(strip_whitespace("\tvalue\n "), "value\n ");
    EXPECT_EQ(strip_whitespace("\tvalue \n"), "value ");
    EXPECT_EQ(strip_whitespace("\r\n\t"), "");
    EXPECT_EQ(strip_whitespace(" a b "), " a b ");
    // Bytes 128-255 compare as negative, so they count as control bytes.
    EXPECT_EQ(strip_whitespace("\xC3\xA4x\xC3\xA4"), "x");
}

TEST(String_utils, utf_conversions_round_trip)
{
    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a, ä, €, 😀, z
    const std::u16string wide = utf8_to_utf16(text);
    // Five characters make six UTF-16 units because the four-byte sequence becomes a surrogate
    // pair, checked at indexes 3 and 4.
    ASSERT_EQ(wide.size(), 6u);
    EXPECT_EQ(wide[3], 0xD83D);
    EXPECT_EQ(wide[4], 0xDE00);
    EXPECT_EQ(utf16_to_utf8(wide), text);
}

TEST(String_utils, invalid_sequences_become_question_marks)
{
    // An invalid byte becomes one '?', and a cut-off sequence gives one '?' for each byte left.
    EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a?b");
    EXPECT_EQ(utf8_to_utf16("\xC3"), u"?");
    EXPECT_EQ(utf8_to_utf16("\xE2\x82"), u"??");
    // A surrogate without its partner becomes a single '?'.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'x', static_cast<char16_t>(0xD800), u'y'}), "x?y");
    EXPECT_EQ(utf16_to_utf8(std::u16string{static_cast<char16_t>(0xDC00)}), "?");
}

TEST(String_utils, format_grows_past_any_buffer)
{
    const std::string long_text(10000, 'x');
    // All 10000 characters must come through whole.
    EXPECT_EQ(str_format("<%s>", long_text.c_str()), "<" + long_text + ">");
    EXPECT_EQ(str_format("%d-%s", 42, "a"), "42-a");
    std::string upper = "MiXeD 123";
    to_lower(upper);
    EXPECT_EQ(upper, "mixed 123");
}
