/*
 * Tests Config_file, which reads sectioned key=value text, answers typed queries by "section.key"
 * addresses and writes the text back. Most tests feed text to read_buffer, query or change
 * entries, then compare write_buffer against an exact string. That pins down the written form byte
 * for byte, including where comments go and the blank lines between sections. Parse errors and bad
 * addresses go to the log, and Log_capture collects the messages logged while it is alive so they
 * can be compared in order.
 */
#include "config/config_file.h"

#include "log_capture.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::string>;

// Ignores the bool from read_buffer, so tests that check success call read_buffer themselves;
// parse errors are still logged to any live Log_capture.
Config_file parsed(const std::string& text)
{
    Config_file config;
    config.read_buffer(text);
    return config;
}

} // namespace

TEST(Config_file, comments_quotes_escapes_and_order_survive_a_write)
{
    // The input mixes a file-head comment, a comment above a key, a trailing comment after a
    // value, a quoted '#', and escapes both outside and inside quotes.
    const std::string text = "# Settings of the demo\n"
                             "# second line\n"
                             "\n"
                             "[graphics]\n"
                             "# full screen or window\n"
                             "fullscreen=true\n"
                             "width = 1024   # pixels\n"
                             "title=\"Harbour #1\"\n"
                             "path=a\\nb\n"
                             "quote=\"say \\\"hi\\\"\"\n"
                             "[sound]\n"
                             "volume_music=-2000\n";
    Config_file config;
    EXPECT_TRUE(config.read_buffer(text));

    // The quotes keep '#' from starting a trailing comment.
    EXPECT_EQ(config.get_value("graphics.title"), "Harbour #1");
    // The two-character escape in the unquoted value becomes a real line break.
    EXPECT_EQ(config.get_value("graphics.path"), "a\nb");
    EXPECT_EQ(config.get_value("graphics.quote"), "say \"hi\"");
    // Blanks around '=' and before the trailing comment are dropped, so the value is exactly 1024.
    EXPECT_EQ(config.get_value_int("graphics.width"), 1024);

    // The trailing comment of "width" belongs to the entry after it; the
    // sections get their blank line.
    const std::string written = "# Settings of the demo\n"
                                "# second line\n"
                                "\n"
                                "[graphics]\n"
                                "# full screen or window\n"
                                "fullscreen=true\n"
                                "width=1024\n"
                                "# pixels\n"
                                "title=\"Harbour #1\"\n"
                                "path=\"a\\nb\"\n"
                                "quote=\"say \\\"hi\\\"\"\n"
                                "\n"
                                "[sound]\n"
                                "volume_music=-2000\n";
    // The value holding a line break is written quoted with its escape, although it was read
    // unquoted.
    EXPECT_EQ(config.write_buffer(), written);
    // Reading the written text and writing again gives the same text, so the written form is
    // stable.
    EXPECT_EQ(parsed(written).write_buffer(), written);
}

TEST(Config_file, crlf_lines_read_and_comments_keep_their_breaks)
{
    // Every line here ends in CR LF.
    Config_file config = parsed("[a]\r\nk=v\r\n# c\r\nj = \"w \" \r\n");
    EXPECT_EQ(config.get_value("a.k"), "v");
    // Blanks inside the quotes stay; the blank after the closing quote is dropped.
    EXPECT_EQ(config.get_value("a.j"), "w ");
    // Key and section lines lose their CR, but the comment line keeps it in front of the written
    // break.
    EXPECT_EQ(config.write_buffer(), "[a]\nk=v\n# c\r\nj=\"w \"\n");
}

TEST(Config_file, malformed_lines_are_reported_by_number_and_dropped)
{
    // Each case holds the input, the log messages expected in order, and the text written once the
    // bad lines are dropped.
    const struct
    {
        const char* text;
        Messages reports;
        const char* written;
    } cases[] = {
        {"k=1\n[s]\nk=2", {"line 1: key 'k' not in a section"}, "[s]\nk=2\n"},
        {"[]\nk=1\n[s]\nj=2", {"line 2: key 'k' not in a section"}, "[]\n\n[s]\nj=2\n"},
        {"[s]\nk=\"a#b\" # note\nj=1", {}, "[s]\nk=\"a#b\"\n# note\nj=1\n"},
        {"[s]\nk=\"open # x\nj=1", {"line 2: missing quotation mark"}, "[s]\nj=1\n"},
        {"[s]\nk=\"a\" b # gone\nj=1", {"line 2: missing quotation mark in key 'k'"}, "[s]\nk=\nj=1\n"},
        {"[s]\nk=\"a\\\"\nj=1", {"line 2: missing quotation mark"}, "[s]\nj=1\n"},
        {"[s]\nno assignment here\nj=2", {"line 2: missing assignment in 'no assignment here'"}, "[s]\nj=2\n"},
        // The comment before a dropped line waits for the next entry.
        {"[s]\n# about j\nKey=1\nj=2", {"line 3: illegal character in key name 'Key'"}, "[s]\n# about j\nj=2\n"},
        // Entries under a rejected header are not taken into the section before it.
        {"[s]\n[Bad]\nk=1\n[t]\nj=2",
         {"line 2: illegal character in section name 'Bad'", "line 3: key 'k' not in a section"},
         "[s]\n\n[t]\nj=2\n"},
        {"[s]\nk=1\nk=2", {"line 3: key 'k' used twice in section 's'"}, "[s]\nk=1\n"},
        {"[s]\nk=1\n[t]\n[s]\nk=2\n[u]\nm=4",
         {"line 4: section id 's' used twice", "line 5: key 'k' not in a section"},
         "[s]\nk=1\n\n[t]\n\n[u]\nm=4\n"},
    };
    for (const auto& c : cases)
    {
        Log_capture capture;
        Config_file config;
        // In every case read_buffer returns true exactly when no message is expected, so any
        // report marks the read as failed while the good lines are still taken.
        EXPECT_EQ(config.read_buffer(c.text), c.reports.empty()) << c.text;
        EXPECT_EQ(capture.messages(), c.reports) << c.text;
        EXPECT_EQ(config.write_buffer(), c.written) << c.text;
    }
}

TEST(Config_file, reports_go_to_the_config_file_module_as_critical)
{
    Log_capture capture;
    // The second line has no '=', which gives one report.
    parsed("[s]\nx");
    // The message arrives inside a log entry whose module and severity lines come first, each
    // indented by a tab.
    EXPECT_TRUE(capture.contains("<log:module>config_file</log:module>\n"
                                 "\t<log:severity>CRITICAL</log:severity>\n"
                                 "\t<log:message>line 2: missing assignment in 'x'</log:message>"));
}

TEST(Config_file, getters_create_missing_entries_with_empty_values)
{
    Config_file config = parsed("[a]\nk=1\n");
    // Asking with has_value does not create the entry.
    EXPECT_FALSE(config.has_value("a.missing"));
    // get_value on an absent key adds it with an empty value, which has_value finds afterwards.
    EXPECT_EQ(config.get_value("a.missing"), "");
    // The typed getters do the same and read the empty text as 0, 0.0 and false; section b did not
    // exist and is created as well.
    EXPECT_EQ(config.get_value_int("b.count"), 0);
    EXPECT_EQ(config.get_value_float("b.scale"), 0.0f);
    EXPECT_FALSE(config.get_value_bool("b.flag"));
    EXPECT_TRUE(config.has_value("a.missing"));
    // Created entries are written in the order the getters added them, with nothing after '='.
    EXPECT_EQ(config.write_buffer(), "[a]\nk=1\nmissing=\n\n[b]\ncount=\nscale=\nflag=\n");
}

TEST(Config_file, integers_read_like_stream_extraction)
{
    const struct
    {
        const char* value;
        int expected;
    } cases[] = {
        {"42", 42},        {" -42 ", -42}, {"+7", 7},          {"abc", 0},
        {"", 0},           {"-", 0},       {"2147483647", INT_MAX}, {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN}, {"12\t\n", 12},
    };
    for (const auto& c : cases)
    {
        Log_capture capture;
        Config_file config;
        // set_value with a string stores it unchanged, so get_value_int parses the raw text.
        config.set_value("s.k", std::string(c.value));
        // Leading and trailing blanks are skipped, text without digits gives 0, and values beyond
        // int are clamped to INT_MAX or INT_MIN, all without a log message.
        EXPECT_EQ(config.get_value_int("s.k"), c.expected) << c.value;
        EXPECT_EQ(capture.messages(), Messages()) << c.value;
    }

    Log_capture capture;
    Config_file config = parsed("[s]\nk=12abc\n");
    EXPECT_EQ(config.get_value_int("s.k"), 0);
    // Digits followed by other characters are refused: two messages are logged, the content report
    // and the failed check on the leftover text, and the result is 0, not 12.
    EXPECT_EQ(capture.messages(), (Messages{"illegal content s.k", "Assertion failed! (remainder.empty())."}));
}

TEST(Config_file, floats_read_digit_by_digit_without_blanks)
{
    const struct
    {
        const char* value;
        float expected;
    } cases[] = {
        {"1.5e2", 150.0f}, {".5", 0.5f},         {"-2.25", -2.25f},  {"+3", 3.0f},
        {"", 0.0f},        {"1e-3", 1.0f * 0.1f * 0.1f * 0.1f}, {"1.23457e+06", 1234570.0f},
        {"2E1", 20.0f},    {"0.1234567890123456789012345", 0.12345679f},
    };
    for (const auto& c : cases)
    {
        Log_capture capture;
        Config_file config;
        // The float reader skips no blanks, so each case here is bare text.
        config.set_value("s.k", std::string(c.value));
        // EXPECT_FLOAT_EQ allows a few units in the last place, so the 1e-3 case, built from three
        // products with 0.1f, and the 25-digit fraction only need to come close.
        EXPECT_FLOAT_EQ(config.get_value_float("s.k"), c.expected) << c.value;
        EXPECT_EQ(capture.messages(), Messages()) << c.value;
    }

    Config_file config;
    config.set_value("s.minus", "-");
    const float minus = config.get_value_float("s.minus");
    // A lone minus sign with no digits gives zero carrying the sign.
    EXPECT_TRUE(minus == 0.0f && std::signbit(minus));
    config.set_value("s.huge", "1e999999999999");
    // Exponents far out of range give infinity or zero.
    EXPECT_TRUE(std::isinf(config.get_value_float("s.huge")));
    config.set_value("s.tiny", "1e-999999999999");
    EXPECT_EQ(config.get_value_float("s.tiny"), 0.0f);

    // Surrounding blanks, named values, trailing junk, a doubled sign and a fractional exponent
    // are all refused.
    for (const char* illegal : {" 1", "1 ", "inf", "nan", "1.5x", "--1", "1e5.5"})
    {
        Log_capture capture;
        // The same key is overwritten each round, so only the current bad text is read.
        config.set_value("s.bad", std::string(illegal));
        EXPECT_EQ(config.get_value_float("s.bad"), 0.0f) << illegal;
        // A refused float logs one message, where the refused integer also logs the failed check.
        EXPECT_EQ(capture.messages(), Messages{"illegal content s.bad"}) << illegal;
    }
}

TEST(Config_file, booleans_are_false_only_for_false_empty_and_zero)
{
    const struct
    {
        const char* value;
        bool expected;
    } cases[] = {
        {"true", true}, {"off", true},  {"yes", true},   {"1", true},    {"-1", true},  {"10", true},
        {"007", true},  {"FALSE", false}, {"False", false}, {"", false}, {"0", false}, {"00", false},
        {" 0", false},  {"-0", false},  {"0abc", false}, {"0.5", false},
    };
    for (const auto& c : cases)
    {
        Config_file config;
        config.set_value("s.k", std::string(c.value));
        // In this table a value is false when it is "false" in any letter case, empty, or text
        // whose leading number reads as zero, such as "0abc", " 0", "-0" or "0.5"; other words,
        // "off" included, count as true.
        EXPECT_EQ(config.get_value_bool("s.k"), c.expected) << c.value;
    }
}

TEST(Config_file, set_value_stores_text_forms)
{
    Config_file config;
    config.set_value("s.text", "plain");
    // Integers are stored in decimal.
    config.set_value("s.int", -17);
    // The float forms below match printf's %g: six significant digits, exponent notation for
    // 1234567 and 0.00001, and no trailing zeros for 100000.
    config.set_value("s.float_small", 0.1f);
    config.set_value("s.float_big", 1234567.0f);
    config.set_value("s.float_tiny", 0.00001f);
    config.set_value("s.float_whole", 100000.0f);
    config.set_value("s.yes", true);
    config.set_value("s.no", false);
    // Booleans become true and false, and the keys keep the order they were set in.
    EXPECT_EQ(config.write_buffer(), "[s]\ntext=plain\nint=-17\nfloat_small=0.1\nfloat_big=1.23457e+06\n"
                                     "float_tiny=1e-05\nfloat_whole=100000\nyes=true\nno=false\n");
    // The stored exponent text reads back as the same float within FLOAT_EQ tolerance.
    EXPECT_FLOAT_EQ(config.get_value_float("s.float_tiny"), 0.00001f);
}

TEST(Config_file, any_value_survives_a_write_and_a_read)
{
    // The values cover blanks at either end, a tab, line breaks, CR, '#', quotes, '=', multi-byte
    // text, a NUL byte and a control byte; the length argument keeps the NUL, which a plain
    // literal would cut off.
    const std::string values[] = {
        "",         " leading",   "trailing ", "two  blanks", "tab\there", "line\nbreak", "\n",
        "cr\rhere", "#hash",      "a#b",       "\"quoted\"",  "a\"b",      "\"",          "=",
        "caf\xC3\xA9", std::string("nul\0byte", 8), "\x01",
    };
    Config_file config;
    for (size_t i = 0; i < std::size(values); ++i)
        config.set_value("s.k" + std::to_string(i), values[i]);

    Log_capture capture;
    // The written text must parse back without a single report, so write_buffer has to write each
    // value in a form the reader takes back unchanged.
    Config_file copy = parsed(config.write_buffer());
    EXPECT_EQ(capture.messages(), Messages());
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(copy.get_value("s.k" + std::to_string(i)), values[i]) << i;
}

TEST(Config_file, malformed_addresses_are_logged_and_refused)
{
    const struct
    {
        // The expected conditions show that an address may hold only lowercase letters, digits,
        // '_' and '.', with exactly one dot.
        const char* address;
        const char* check;
    } cases[] = {
        {"Graphics.width", "(ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.'"},
        {"a b.c", "(ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.'"},
        {"graphics", "dot_position != section_key.npos"},
        {"a.b.c", "key.find_first_of( '.', 0 ) == section_key.npos"},
    };
    for (const auto& c : cases)
    {
        // Each failed check logs "Assertion failed! (" followed by the condition text and ").".
        const Messages expected{std::string("Assertion failed! (") + c.check + ")."};
        Config_file config;
        Log_capture capture;
        // Only the message from has_value is compared; the later calls are checked by their
        // results.
        EXPECT_FALSE(config.has_value(c.address));
        EXPECT_EQ(capture.messages(), expected) << c.address;
        EXPECT_EQ(config.get_value(c.address), "");
        EXPECT_EQ(config.get_value_int(c.address), 0);
        EXPECT_FALSE(config.set_value(c.address, 1));
        EXPECT_FALSE(config.set_comment_key(c.address, "x"));
        EXPECT_FALSE(config.delete_key(c.address));
        // None of the refused calls leaves a section behind.
        EXPECT_EQ(config.get_sections(), Stringvec()) << c.address;
    }

    // Empty section and key parts pass the checks.
    Config_file config;
    // "a." creates a key with an empty name in section a, as the key list then shows.
    EXPECT_TRUE(config.set_value("a.", "v"));
    EXPECT_EQ(config.get_keys_of_section("a"), Stringvec{""});
}

TEST(Config_file, sections_come_in_creation_order_and_a_recreated_one_goes_last)
{
    Config_file config = parsed("[zeta]\nz=1\n[alpha]\na=1\n");
    // Section mid is created by set_value after the two sections that were read.
    config.set_value("mid.m", 2);
    EXPECT_EQ(config.get_sections(), (Stringvec{"zeta", "alpha", "mid"}));

    EXPECT_TRUE(config.delete_section("zeta"));
    EXPECT_FALSE(config.has_section("zeta"));
    // Recreating zeta after its deletion puts it at the end rather than back in first place.
    config.set_value("zeta.z", 3);
    EXPECT_EQ(config.get_sections(), (Stringvec{"alpha", "mid", "zeta"}));
    // Sections are written in that order, with a blank line between them.
    EXPECT_EQ(config.write_buffer(), "[alpha]\na=1\n\n[mid]\nm=2\n\n[zeta]\nz=3\n");

    // A text read later adds its sections behind the existing ones.
    config.read_buffer("[beta]\nb=1\n");
    EXPECT_EQ(config.get_sections(), (Stringvec{"alpha", "mid", "zeta", "beta"}));
}

TEST(Config_file, keys_are_deleted_and_kept_in_order)
{
    Config_file config = parsed("[s]\na=1\nb=2\nc=3\nd=4\n");
    EXPECT_TRUE(config.delete_key("s.b"));
    // Deletion keeps the remaining keys in order, each with its value.
    EXPECT_EQ(config.get_keys_of_section("s"), (Stringvec{"a", "c", "d"}));
    EXPECT_EQ(config.get_value("s.d"), "4");
    config.set_value("s.b", 5);
    // A key set again after deletion is appended at the end.
    EXPECT_EQ(config.get_keys_of_section("s"), (Stringvec{"a", "c", "d", "b"}));
    // Asking for the keys of an unknown section creates it empty, as has_section then shows.
    EXPECT_EQ(config.get_keys_of_section("new"), Stringvec());
    EXPECT_TRUE(config.has_section("new"));

    Log_capture capture;
    EXPECT_FALSE(config.delete_key("s.missing"));
    EXPECT_FALSE(config.delete_key("nosection.a"));
    EXPECT_FALSE(config.delete_section("nosection"));
    // Each refused delete logs one failed check: a missing key fails the key lookup, a missing
    // section fails the section lookup.
    EXPECT_EQ(capture.messages(), (Messages{"Assertion failed! (key_index != -1).",
                                            "Assertion failed! (iter != m_sections.end()).",
                                            "Assertion failed! (iter != m_sections.end())."}));
}

TEST(Config_file, comments_set_by_the_holder_are_written_line_by_line)
{
    Config_file config;
    // Section comment text is split at line breaks; each line gets "# " in front and an empty line
    // stays blank.
    config.set_comment_section("s", "first\n\nsecond");
    config.set_value("s.k", 1);
    // With CR LF only the LF splits, so the first line keeps its CR.
    config.set_comment_key("s.k", "about k\r\nmore");
    config.set_comment_section("t", "\nstarts with a blank line");
    // Section comments go above the header and key comments above the key; section t has a comment
    // but no keys, and only one blank line comes before its comment.
    EXPECT_EQ(config.write_buffer(), "# first\n\n# second\n[s]\n# about k\r\n# more\nk=1\n"
                                     "\n# starts with a blank line\n[t]\n");
}
