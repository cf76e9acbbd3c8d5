// The crash handler end to end: a child process crashes in each way a game
// can, and the test looks at how it ended and what it left: the report, the
// log, the player's line on standard error, and a dump that gdb and eu-stack
// open.

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The test's own environment, copied into each child's before the extra variables.
extern char** environ;

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool contains(const std::string& text, const std::string& needle)
{
    return text.find(needle) != std::string::npos;
}

// "crash_child.cpp:<line>" of the line marked "crash: <marker>".
std::string marked_line(const std::string& marker)
{
    // The path of the child's source comes from CRASH_CHILD_SOURCE. Lines count from 1, so a
    // marker on the 52nd line gives "crash_child.cpp:52". A missing marker gives a text naming it,
    // so the failing expectation shows which marker it was.
    std::istringstream source(read_file(CRASH_CHILD_SOURCE));
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
        if (contains(line, "// crash: " + marker))
            return "crash_child.cpp:" + std::to_string(number);
    return "(no marker " + marker + ")";
}

struct Process_result
{
    int status = 0;
    std::string output;
    std::string errors;
};

// Runs a program with extra environment variables, its output captured.
Process_result run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
        const std::string& folder)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        variables.push_back(*variable);
    // The extra variables are appended after the inherited ones.
    variables.insert(variables.end(), environment.begin(), environment.end());
    // envp and argv point into `variables` and `copies`, which must stay alive until posix_spawn
    // has returned.
    std::vector<char*> envp, argv;
    for (std::string& variable : variables)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    // The child's standard output and error go to files in the folder, truncated at each spawn and
    // read back once the child has ended.
    const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    Process_result result;
    // The test waits only for a child that was spawned; otherwise status stays 0.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        waitpid(child, &result.status, 0);
    posix_spawn_file_actions_destroy(&actions);
    result.output = read_file(out);
    result.errors = read_file(err);
    return result;
}

bool sanitized()
{
    // A sanitizer runtime is recognised by one of its symbols being present in the test process.
    return dlsym(RTLD_DEFAULT, "__sanitizer_print_stack_trace") != nullptr;
}

bool installed(const char* program)
{
    return access(program, X_OK) == 0;
}

// One way of crashing: the child's mode, the expected signal and crash name, the function expected
// in the crashed thread's stack, the marker of its crashing line, and lines the report must hold.
struct Crash_case
{
    const char* mode;
    int signal;
    const char* name;
    const char* function;
    const char* marker;
    std::vector<std::string> lines;
};

// gtest prints a parameter through this; only the mode is shown.
void PrintTo(const Crash_case& c, std::ostream* out)
{
    *out << c.mode;
}

// Each test builds a new fixture, so each test gets its own Temp_dir as the data folder.
class Crash : public ::testing::TestWithParam<Crash_case>
{
protected:
    void SetUp() override
    {
        if (sanitized())
            GTEST_SKIP() << "a sanitizer's runtime handles the crash signals";
    }

    Process_result crash(const std::string& mode, const std::vector<std::string>& environment = {})
    {
        return run_program({CRASH_CHILD, mode, m_folder.path()}, environment, m_folder.path());
    }

    // Each child start takes the next run number, and in a fresh folder the first crash is run 2;
    // that is the default.
    std::string report_path(int run = 2) const
    {
        return m_folder.path() + "/crashtest-crash-" + std::to_string(run) + ".txt";
    }
    std::string core_path(int run = 2) const
    {
        return m_folder.path() + "/crashtest-crash-" + std::to_string(run) + ".core";
    }
    std::string log_path(int run = 2) const
    {
        return m_folder.path() + "/crashtest-log-" + std::to_string(run) + ".log";
    }

    Temp_dir m_folder;
};

} // namespace

TEST_P(Crash, ends_by_its_signal_with_a_report_a_log_entry_and_a_line_for_the_player)
{
    const Crash_case& c = GetParam();
    const Process_result result = crash(c.mode);
    // The test requires that the child ended by a signal, and that the signal is the crash's own.
    ASSERT_TRUE(WIFSIGNALED(result.status)) << "status " << result.status << "\n" << result.errors;
    EXPECT_EQ(WTERMSIG(result.status), c.signal);
    // The player's line on standard error names the crash and the report's path.
    EXPECT_TRUE(contains(result.errors, std::string("game: crashed (") + c.name + "); report: " + report_path()))
        << result.errors;

    const std::string report = read_file(report_path());
    EXPECT_TRUE(contains(report, std::string("Exception: ") + " " + c.name) ||
                contains(report, std::string(" ") + c.name + " "))
        << report;
    for (const std::string& line : c.lines)
        EXPECT_TRUE(contains(report, line)) << "no \"" << line << "\" in\n" << report;
    // The crashed thread's symbolic stack names the function and its line.
    const size_t stacks = report.find("Stacks:\n");
    ASSERT_NE(stacks, std::string::npos) << report;
    // The crashed thread is listed first, so the text from "Stacks:\n" up to the second "\nThread
    // " header is its stack. The search starts 8 characters on, past "Stacks:\n". With only one
    // thread, the slice runs to the end of the report.
    const std::string crashed = report.substr(stacks, report.find("\nThread ", stacks + 8) - stacks);
    EXPECT_TRUE(contains(crashed, ", crashed:")) << crashed;
    EXPECT_TRUE(contains(crashed, std::string("!") + c.function + "()")) << crashed;
    EXPECT_TRUE(contains(crashed, marked_line(c.marker))) << crashed;
    EXPECT_TRUE(contains(report, "Dump: " + core_path())) << report;

    const std::string log = read_file(log_path());
    EXPECT_TRUE(contains(log, "<log:module>exception</log:module>")) << log;
    EXPECT_TRUE(contains(log, "crash report written to " + report_path())) << log;
    // "</log:logging>\n" is 15 characters, so the log must end with the footer.
    EXPECT_EQ(log.substr(log.size() - 15), "</log:logging>\n");
    // The line about the report also reaches the child's standard output.
    EXPECT_TRUE(contains(result.output, "crash report written to " + report_path()));
}

// Each case's mode becomes its test name suffix, as in
// "Handler/Crash.ends_by_its_signal.../null_read".
INSTANTIATE_TEST_SUITE_P(
    Handler, Crash,
    ::testing::Values(
        Crash_case{"null_read", SIGSEGV, "ACCESS_VIOLATION", "crash_null_read", "null_read",
                   {"Exception: SIGSEGV ACCESS_VIOLATION", "read operation on address 0000000000000000 failed",
                    "Fault address: ", "module: "}},
        Crash_case{"null_write", SIGSEGV, "ACCESS_VIOLATION", "crash_null_write", "null_write",
                   {"write operation on address 0000000000000000 failed"}},
        Crash_case{"truncated_map", SIGBUS, "IN_PAGE_ERROR", "crash_truncated_map", "truncated_map",
                   {"Exception: SIGBUS IN_PAGE_ERROR", "read operation on address"}},
        Crash_case{"divide", SIGFPE, "INT_DIVIDE_BY_ZERO", "crash_divide", "divide",
                   {"Exception: SIGFPE INT_DIVIDE_BY_ZERO"}},
        Crash_case{"overflow_main", SIGSEGV, "STACK_OVERFLOW", "crash_recurse", "recurse",
                   {"Exception: SIGSEGV STACK_OVERFLOW"}},
        Crash_case{"overflow_worker", SIGSEGV, "STACK_OVERFLOW", "crash_recurse", "recurse",
                   {"Exception: SIGSEGV STACK_OVERFLOW"}},
        Crash_case{"assertion", SIGTRAP, "BREAKPOINT", "crash_failed_assertion", "assertion",
                   {"Exception: SIGTRAP BREAKPOINT", "Assertion failed! (lamps == 1) at ", "crash_child.cpp:"}},
        Crash_case{"exception", SIGABRT, "unknown exception", "crash_uncaught_exception", "exception",
                   {"Exception: SIGABRT unknown exception",
                    "Unhandled C++ exception: std::runtime_error: the lamp is out"}}),
    [](const ::testing::TestParamInfo<Crash_case>& info) { return std::string(info.param.mode); });

TEST_F(Crash, a_script_crash_lists_every_interpreter_threads_script_stack)
{
    const Process_result result = crash("python");
    ASSERT_TRUE(WIFSIGNALED(result.status)) << result.errors;
    EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
    const std::string report = read_file(report_path());
    const size_t scripts = report.find("Script stacks:\n");
    ASSERT_NE(scripts, std::string::npos) << report;
    // The script part runs from "Script stacks:\n" (15 characters, skipped) to the native
    // "Stacks:\n" after it. It must hold both the crashed script thread's functions and those of
    // the sleeping "keeper" thread.
    const std::string script_part = report.substr(scripts, report.find("Stacks:\n", scripts + 15) - scripts);
    for (const char* function : {"read_the_log_book", "light_the_lamp", "keeper_waits", "keeper"})
        EXPECT_TRUE(contains(script_part, std::string(" in ") + function)) << function << "\n" << script_part;
    // The script stacks are an entry of their own in the log.
    const std::string log = read_file(log_path());
    EXPECT_TRUE(contains(log, "<log:module>python_embedder</log:module>")) << log;
}

TEST_F(Crash, gdb_and_eu_stack_find_the_crashed_function_in_the_dump)
{
    const Process_result result = crash("null_read");
    ASSERT_TRUE(WIFSIGNALED(result.status)) << result.errors;
    struct stat dump{};
    ASSERT_EQ(stat(core_path().c_str(), &dump), 0);
    // st_blocks counts allocated 512-byte units, so a sparse dump is measured by what was written;
    // the dump must stay under 512 MiB.
    EXPECT_LT(dump.st_blocks * 512, 512L * 1024 * 1024) << "the dump holds what was written, not all memory";

    if (!installed("/usr/bin/gdb"))
        GTEST_SKIP() << "gdb is not installed";
    // gdb runs with no init file and prints the backtrace of the dump against the child's binary.
    const Process_result gdb = run_program({"/usr/bin/gdb", "-batch", "-nx", "-ex", "bt", CRASH_CHILD, core_path()}, {}, m_folder.path());
    EXPECT_TRUE(contains(gdb.output, "crash_null_read")) << gdb.output << gdb.errors;
    EXPECT_TRUE(contains(gdb.output, "SIGSEGV")) << gdb.output;

    if (!installed("/usr/bin/eu-stack"))
        GTEST_SKIP() << "elfutils is not installed";
    const Process_result stack = run_program({"/usr/bin/eu-stack", "--core=" + core_path(), "-e", CRASH_CHILD}, {}, m_folder.path());
    EXPECT_TRUE(contains(stack.output, "crash_null_read")) << stack.output << stack.errors;
}

TEST_F(Crash, the_next_start_names_the_report_and_old_reports_rotate)
{
    // The crash is run 2, and the start after it (run 3) must name its report.
    crash("null_read");
    const Process_result next = crash("previous");
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(contains(next.output, "previous report: " + report_path(2))) << next.output;

    // More crashes: five reports stay, and one dump.
    for (int i = 0; i < 6; ++i)
        crash("divide");
    // The divides are runs 4 to 9 and the last "previous" is run 10, which names run 9. Of runs 1
    // to 10, five reports must remain, and only one dump, since the helper deletes the game's
    // other dumps before writing a new one.
    int reports = 0, dumps = 0;
    const Process_result after = crash("previous");
    EXPECT_TRUE(contains(after.output, "previous report: " + report_path(9))) << after.output;
    for (int run = 1; run <= 10; ++run)
    {
        reports += access(report_path(run).c_str(), F_OK) == 0;
        dumps += access(core_path(run).c_str(), F_OK) == 0;
    }
    EXPECT_EQ(reports, 5);
    EXPECT_EQ(dumps, 1);
}

TEST_F(Crash, an_untraceable_game_still_gets_its_raw_frames_symbolised)
{
    // This variable makes the helper skip stopping the threads, so it falls back to the raw frames
    // and writes no dump.
    const Process_result result = crash("null_read", {"ENGINE_CRASH_REPORT_NO_TRACE=1"});
    ASSERT_TRUE(WIFSIGNALED(result.status)) << result.errors;
    const std::string report = read_file(report_path());
    EXPECT_TRUE(contains(report, "Stacks (the game could not be traced")) << report;
    EXPECT_TRUE(contains(report, "!crash_null_read()")) << report;
    EXPECT_TRUE(contains(report, marked_line("null_read"))) << report;
    EXPECT_TRUE(contains(report, "Dump: none")) << report;
    // No core file may exist for this run.
    EXPECT_NE(access(core_path().c_str(), F_OK), 0);
}
