/*
 * Tests Log, a process-wide logger whose open state and size limit carry from one call to the
 * next. Tests that open it close it again, and the size-limit test restores the default. Entries
 * go as XML to the open file and as plain text to standard output. The tests cover the exact file
 * layout, the console copy, long messages, entries from several threads, rotated file names and
 * how many are kept, the fallback to standard error when a file cannot be opened, and the size
 * limit. Helpers create log files with chosen times and list a folder.
 */
#include "core/log.h"

#include "core/system_info.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Writes an empty file whose last-write time is `seconds` after the epoch.
void touch(const std::string& path, time_t seconds)
{
    // Creates the file empty first, then sets its times.
    ASSERT_TRUE(System_info::write_file(path, ""));
    // The access time and the modification time get the same value.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

Stringvec sorted_logs(const std::string& dir)
{
    Stringvec names;
    for (const std::string& name : System_info::list_files(dir))
        if (name[0] != '.')
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Log, file_holds_header_entries_and_footer_byte_for_byte)
{
    Temp_dir dir;
    const std::string path = dir.path() + "/g.log";
    ASSERT_TRUE(Log::open(path));
    // The file must hold the message unchanged, angle brackets and ampersand included.
    Log::write_entry("a <b> & c", "resource", "CRITICAL", "engine/x.cpp", 12);
    // message formats its arguments printf style before writing the entry.
    Log::message("game_hub", "INFO", "engine/y.cpp", 7, "%s=%d", "width", 1024);
    Log::close();
    EXPECT_FALSE(Log::is_open());

    const std::string text = System_info::read_file(path);
    // The first date must look like YYYY-MM-DD HH:MM:SS; the second only has to be 19 characters
    // of digits, dashes, colons and blanks.
    const std::regex expected(
        "<\\?xml version=\"1.0\" encoding=\"UTF-8\" \\?>\n<log:logging>\n"
        "<log:entry>\n\t<log:date>\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}</log:date>\n"
        "\t<log:module>resource</log:module>\n\t<log:severity>CRITICAL</log:severity>\n"
        "\t<log:message>a <b> & c</log:message>\n\t<log:file>engine/x.cpp:12</log:file>\n</log:entry>\n"
        "<log:entry>\n\t<log:date>[-0-9: ]{19}</log:date>\n"
        "\t<log:module>game_hub</log:module>\n\t<log:severity>INFO</log:severity>\n"
        "\t<log:message>width=1024</log:message>\n\t<log:file>engine/y.cpp:7</log:file>\n</log:entry>\n"
        "</log:logging>\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(Log, console_copy_names_severity_module_and_place)
{
    testing::internal::CaptureStdout();
    Log::write_entry("hello", "debug", "INFO", "f.cpp", 3);
    // The console copy is the message, then a tab-indented line with the severity, the module, the
    // file and the line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n\tINFO in module 'debug' at f.cpp:3\n");
}

TEST(Log, long_messages_are_written_whole)
{
    Log_capture capture;
    const std::string long_text(100000, 'q');
    // 100000 characters go through the macro, and the check finds them all between the brackets.
    LOG_INFO("debug", "[%s]", long_text.c_str());
    EXPECT_TRUE(capture.contains("[" + long_text + "]"));
}

TEST(Log, entries_from_many_threads_never_interleave)
{
    Log_capture capture;
    std::vector<std::thread> threads;
    // Four threads each log 200 entries at the same time.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                LOG_INFO("debug", "thread %d entry %d", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::string text = capture.text();
    const std::regex entry("<log:entry>\n\t<log:date>[^<]*</log:date>\n\t<log:module>debug</log:module>\n"
                           "\t<log:severity>INFO</log:severity>\n\t<log:message>thread \\d entry \\d+</log:message>\n"
                           "\t<log:file>[^<]*</log:file>\n</log:entry>\n");
    // Only complete entries with nothing foreign inside match the pattern, so 800 matches mean
    // none was split or lost.
    const auto count = std::distance(std::sregex_iterator(text.begin(), text.end(), entry), std::sregex_iterator());
    EXPECT_EQ(count, 800);
}

TEST(Log, first_log_of_a_fresh_folder_is_number_two)
{
    Temp_dir dir;
    // An empty folder gives number 2; the returned path is the folder, the name, "-log-", the
    // number and ".log".
    EXPECT_EQ(Log::open_rotated(dir.path(), "G"), dir.path() + "/G-log-2.log");
    Log::close();
    EXPECT_EQ(sorted_logs(dir.path()), (Stringvec{"G-log-2.log"}));
}

TEST(Log, rotation_keeps_six_logs_and_numbers_after_the_newest)
{
    Temp_dir dir;
    // Logs 2 to 8 get rising times, so 8 is the newest; the other file has a different stem and an
    // older time.
    for (int n = 2; n <= 8; ++n)
        touch(dir.path() + "/G-log-" + std::to_string(n) + ".log", 1000000 + n);
    touch(dir.path() + "/other-log-1.log", 10);

    // The trailing slash is not doubled in the returned path, and the new number follows the
    // newest, 8, giving 9.
    EXPECT_EQ(Log::open_rotated(dir.path() + "/", "G"), dir.path() + "/G-log-9.log");
    Log::close();
    // Opening number 9 leaves six logs with stem G, so 2 and 3 are gone; the file with the other
    // stem stays.
    EXPECT_EQ(sorted_logs(dir.path()), (Stringvec{"G-log-4.log", "G-log-5.log", "G-log-6.log", "G-log-7.log",
                                                  "G-log-8.log", "G-log-9.log", "other-log-1.log"}));
}

TEST(Log, only_the_digits_after_the_stem_count)
{
    const struct
    {
        const char* newest;
        const char* expected;
    } cases[] = {
        {"G-log-17.txt", "G-log-18.log"},
        {"G-log-17", "G-log-18.log"},
        {"G-log-x.log", "G-log-2.log"},
        {"G-logbook", "G-log-2.log"},
    };
    for (const auto& c : cases)
    {
        Temp_dir dir;
        touch(dir.path() + "/G-log-3.log", 1000);
        // The second file is newer than G-log-3.log, so its name decides the next number.
        touch(dir.path() + "/" + c.newest, 2000);
        // Only digits right after "G-log-" count, whatever follows them: 17 gives 18 both with
        // ".txt" and with nothing after it; without such digits the number falls back to 2, even
        // though G-log-3.log exists.
        EXPECT_EQ(Log::open_rotated(dir.path(), "G"), dir.path() + "/" + c.expected) << c.newest;
        Log::close();
    }
}

TEST(Log, a_file_that_cannot_be_opened_sends_the_entries_to_standard_error_after_one_warning)
{
    Temp_dir dir;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The folder does not exist, so open fails.
    EXPECT_FALSE(Log::open(dir.path() + "/no such folder/g.log"));
    Log::write_entry("the keeper wakes", "debug", "INFO", "f.cpp", 3);
    Log::close();
    Log::write_entry("console again", "debug", "INFO", "f.cpp", 4);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();
    // The warning names the path and the system's error text, and must be the very first thing on
    // standard error.
    const size_t warning = errors.find("the log file " + dir.path() + "/no such folder/g.log cannot be written "
                                       "(No such file or directory); log entries go to standard error\n"
                                       "\tWARN in module 'log' at ");
    EXPECT_EQ(warning, 0u) << errors;
    // Entries written after the failed open go to standard error.
    EXPECT_NE(errors.find("\nthe keeper wakes\n\tINFO in module 'debug' at f.cpp:3\n"), std::string::npos) << errors;
    EXPECT_EQ(output, "console again\n\tINFO in module 'debug' at f.cpp:4\n") << "closing ends the fallback";
}

TEST(Log, past_its_size_limit_the_file_takes_only_warnings_and_critical_entries)
{
    Temp_dir dir;
    const std::string path = dir.path() + "/g.log";
    // The limit is global and set before open; it is reset to the default below so later tests are
    // not affected.
    Log::set_size_limit(4096);
    ASSERT_TRUE(Log::open(path));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 40; ++i)
        Log::message("debug", "INFO", "f.cpp", 1, "info entry %d", i);
    Log::write_entry("a warning", "debug", "WARN", "f.cpp", 2);
    Log::write_entry("a failure", "debug", "CRITICAL", "f.cpp", 3);
    Log::write_entry("more info", "debug", "INFO", "f.cpp", 4);
    const std::string console = testing::internal::GetCapturedStdout();
    Log::close();
    Log::set_size_limit(Log::k_default_size_limit);

    const std::string text = System_info::read_file(path);
    // The file may run past the limit, but by less than 2048 bytes.
    EXPECT_LT(text.size(), 4096u + 2048u);
    EXPECT_NE(text.find("info entry 0<"), std::string::npos);
    // The early info entries fit; the last one is left out.
    EXPECT_EQ(text.find("info entry 39<"), std::string::npos);
    const size_t notice = text.find("the log file has reached its limit of 4096 bytes");
    ASSERT_NE(notice, std::string::npos) << text;
    // The notice about the limit appears only once.
    EXPECT_EQ(text.find("the log file has reached", notice + 1), std::string::npos) << "said once";
    EXPECT_NE(text.find("a warning"), std::string::npos);
    EXPECT_NE(text.find("a failure"), std::string::npos);
    // Past the limit, warnings and critical entries still go in, info entries do not, and the
    // closing tag is still written.
    EXPECT_EQ(text.find("more info"), std::string::npos);
    EXPECT_NE(text.find("</log:logging>"), std::string::npos);
    EXPECT_NE(console.find("info entry 39\n"), std::string::npos) << "the console copy is complete";
    // The console copy misses nothing.
    EXPECT_NE(console.find("more info\n"), std::string::npos);
}
