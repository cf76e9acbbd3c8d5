/*
 * Tests the pack command by running it as a separate process and checking its exit status, its
 * combined output and the files it leaves behind. run_pack starts the binary either through
 * posix_spawn with stdout and stderr going into one pipe, or through forkpty so that the child
 * sees a terminal. index_rows reads the file_information rows back from the .meta database in
 * insertion order. file_size returns -1 for a file that does not exist, so a test can assert that
 * a data file was never written. The last two tests open the archives through Archive_provider,
 * which checks the output from the reading side as well.
 */
#include "archive_provider.h"
#include "log_capture.h"
#include "resource_test_support.h"
#include "temp_dir.h"

#include <filesystem>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tuple>

// Handed to posix_spawn so that the child inherits the test's environment.
extern char** environ;

namespace {

struct Pack_run
{
    int status;
    std::string output; // standard output and error together
};

// Runs build/bin/pack with the arguments, its output captured through a
// pipe, or through a terminal with `on_terminal`.
Pack_run run_pack(const std::vector<std::string>& arguments, bool on_terminal = false)
{
    // argv[0] is the binary path; the const_casts only satisfy the char* signature of the exec
    // calls, and the strings live in `arguments` for the whole call.
    std::vector<char*> argv{const_cast<char*>(PACK_BINARY)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int reader = -1;
    pid_t child = -1;
    if (on_terminal)
    {
        // forkpty makes the pty's slave side the child's stdin, stdout and stderr, and puts the
        // master side in `reader`, so isatty(STDERR_FILENO) is true inside pack.
        child = forkpty(&reader, nullptr, nullptr, nullptr);
        if (child == 0)
        {
            execv(PACK_BINARY, argv.data());
            // Reached only if execv fails; _exit leaves the child without running the parent's
            // exit handlers or flushing its buffers.
            _exit(127);
        }
    }
    else
    {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0)
            return {-1, "pipe failed"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both stdout and stderr go to the same write end, so `output` holds them interleaved in
        // the order they were written.
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        if (posix_spawn(&child, PACK_BINARY, &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to close its own copy of the write end; otherwise the read loop below
        // never sees end of file while the parent itself still holds a writer.
        close(pipe_ends[1]);
        reader = pipe_ends[0];
    }
    Pack_run run{-1, ""};
    char buffer[4096];
    // Reads until end of file or the first error. If no child was started, `reader` may be invalid
    // or a pipe without writers, and the loop ends at once.
    for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<size_t>(got));
    close(reader);
    int status = 0;
    // `status` stays -1 when spawning failed, waitpid failed or the child died from a signal, so
    // such runs fail every comparison against 0, 1 or 2.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

using Row = std::tuple<std::string, int64_t, int64_t, int>;

// Returns an empty vector when the database cannot be opened or the query cannot be prepared;
// SQLite treats finalizing and closing null handles as no-ops, so cleanup runs on every path.
std::vector<Row> index_rows(const std::string& meta)
{
    std::vector<Row> rows;
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(meta.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(connection,
                           "select resource_id, file_begin, file_size, file_index from file_information "
                           "order by rowid",
                           -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                              sqlite3_column_int64(statement, 1), sqlite3_column_int64(statement, 2),
                              sqlite3_column_int(statement, 3));
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return rows;
}

int64_t file_size(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

} // namespace

TEST(Pack, splits_data_files_at_the_maximum_size)
{
    Temp_dir dir;
    const std::string in = dir.path() + "/in";
    // Traced with a maximum of 64: a (40) opens d000; b: 40+30=70>64 opens d001; c: 30+50>64 opens
    // d002; d: 50+10=60 stays in d002 at offset 50; e (100) gets d003 alone; f (0) adds nothing
    // and sits at offset 100 of d003; g: 100+64>64 opens d004.
    for (const auto& [name, size] : std::vector<std::pair<std::string, size_t>>{
             {"a", 40}, {"b", 30}, {"c", 50}, {"d", 10}, {"e", 100}, {"f", 0}, {"g", 64}})
        write_bytes(in + "/" + name, std::string(size, name[0]));

    const Pack_run run = run_pack({dir.path() + "/out", in, "--max-data-file-size", "64"});
    ASSERT_EQ(run.status, 0) << run.output;
    // Success is silent, and the pipe is not a terminal, so no progress is printed either.
    EXPECT_EQ(run.output, "");
    // A file opens a new data file when it would overflow the current one; a
    // file larger than the maximum gets one of its own.
    EXPECT_EQ(index_rows(dir.path() + "/out.meta"), (std::vector<Row>{{"a", 0, 40, 0},
                                                                     {"b", 0, 30, 1},
                                                                     {"c", 0, 50, 2},
                                                                     {"d", 50, 10, 2},
                                                                     {"e", 0, 100, 3},
                                                                     {"f", 100, 0, 3},
                                                                     {"g", 0, 64, 4}}));
    const int64_t expected_sizes[] = {40, 30, 60, 100, 64};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(file_size(dir.path() + "/out.d00" + std::to_string(i)), expected_sizes[i]) << i;
    // No sixth data file exists, so exactly five were written.
    EXPECT_EQ(file_size(dir.path() + "/out.d005"), -1);
    EXPECT_EQ(System_info::read_file(dir.path() + "/out.d002"), std::string(50, 'c') + std::string(10, 'd'));
}

TEST(Pack, ids_are_sorted_relative_paths_with_the_prefix_and_output_is_reproducible)
{
    Temp_dir dir;
    const std::string in = dir.path() + "/in";
    // Each file holds its own relative path, so the bytes read back show which file a resource id
    // leads to.
    for (const char* name : {"z.txt", "B/x.txt", "a/b/c.txt", "a/b.txt", "a.txt"})
        write_bytes(in + "/" + name, name);

    ASSERT_EQ(run_pack({dir.path() + "/one", in, "--prefix", "german/", "--revision", "12"}).status, 0);
    // The second run adds a trailing "/" to the folder; the byte-for-byte comparisons below
    // require identical ids and a deterministic index and data file.
    ASSERT_EQ(run_pack({dir.path() + "/two", in + "/", "--prefix", "german/", "--revision", "12"}).status, 0);

    Stringvec ids;
    for (const Row& row : index_rows(dir.path() + "/one.meta"))
        ids.push_back(std::get<0>(row));
    // Byte order: 'B' (0x42) sorts before 'a' (0x61), and "a.txt" before "a/b.txt" because '.'
    // (0x2E) is below '/' (0x2F).
    EXPECT_EQ(ids, (Stringvec{"german/B/x.txt", "german/a.txt", "german/a/b.txt", "german/a/b/c.txt",
                              "german/z.txt"}));
    EXPECT_EQ(System_info::read_file(dir.path() + "/one.meta"), System_info::read_file(dir.path() + "/two.meta"));
    EXPECT_EQ(System_info::read_file(dir.path() + "/one.d000"), System_info::read_file(dir.path() + "/two.d000"));

    // Archive_provider opens "one" relative to the working directory; it is given the prefix, and
    // lookups are made without it.
    Working_directory cwd(dir.path());
    Registry registry;
    Archive_provider archive("one", "german/");
    EXPECT_EQ(archive.get_revision(), 12);
    std::unique_ptr<Resource> resource = archive.get_resource("a/b/c.txt");
    ASSERT_TRUE(resource);
    EXPECT_EQ(read_rest(*resource), "a/b/c.txt");
}

TEST(Pack, refuses_bad_arguments_and_existing_archives)
{
    Temp_dir dir;
    const std::string in = dir.path() + "/in";
    const std::string out = dir.path() + "/out";
    write_bytes(in + "/a", "new");

    const struct
    {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{}, 2},
        {{out}, 2},
        {{out, in, "extra"}, 2},
        {{out, in, "--bogus"}, 2},
        {{out, in, "--max-data-file-size", "0"}, 2},
        {{out, in, "--max-data-file-size", "12k"}, 2},
        {{out, in, "--revision"}, 2},
        {{out, dir.path() + "/missing"}, 1},
    };
    for (const auto& c : cases)
    {
        const Pack_run run = run_pack(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.status == 2)
        {
            EXPECT_NE(run.output.find("usage: pack"), std::string::npos) << run.output;
        }
    }
    // None of the failing runs created an index.
    EXPECT_EQ(file_size(out + ".meta"), -1);

    // An existing archive stays untouched without --force; with it, stale
    // data files of the old archive go too.
    write_bytes(out + ".meta", "old index");
    write_bytes(out + ".d000", "old");
    write_bytes(out + ".d001", "old");
    // Without --force the old index stays, and the error message mentions --force.
    Pack_run run = run_pack({out, in});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("--force"), std::string::npos) << run.output;
    EXPECT_EQ(System_info::read_file(out + ".meta"), "old index");

    run = run_pack({out, in, "--force"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(index_rows(out + ".meta"), (std::vector<Row>{{"a", 0, 3, 0}}));
    EXPECT_EQ(System_info::read_file(out + ".d000"), "new");
    // The old archive's second data file is gone after the forced run.
    EXPECT_EQ(file_size(out + ".d001"), -1);

    // A lone data file also marks an existing archive.
    std::filesystem::remove(out + ".meta");
    // With only out.d000 left from the previous run, pack still refuses to overwrite.
    EXPECT_EQ(run_pack({out, in}).status, 1);
}

TEST(Pack, shows_progress_only_on_a_terminal_for_large_folders)
{
    Temp_dir dir;
    const std::string in = dir.path() + "/in";
    // 1000 files spread over ten subfolders reach k_progress_min_files exactly, because
    // `files_total < 1000` is false; the final line reads "1000/1000 files".
    for (int i = 0; i < 1000; ++i)
        write_bytes(in + "/" + std::to_string(i % 10) + "/" + std::to_string(i), "x");
    write_bytes(dir.path() + "/small/a", "x");

    const Pack_run terminal = run_pack({dir.path() + "/large", in}, true);
    ASSERT_EQ(terminal.status, 0) << terminal.output;
    EXPECT_NE(terminal.output.find("1000/1000 files"), std::string::npos) << terminal.output;

    // One file of one byte is under both thresholds, so nothing is printed even on a terminal.
    const Pack_run small = run_pack({dir.path() + "/small", dir.path() + "/small"}, true);
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.output, "");

    // Through a pipe isatty is false, so no progress callback is passed, however large the folder.
    const Pack_run piped = run_pack({dir.path() + "/piped", in});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.output, "");
}

TEST(Pack, archive_packed_by_the_build_serves_its_files)
{
    // The fixture folder holds an archive named "packed" with revision 5 and two files under the
    // prefix "german/".
    Working_directory cwd(PACKED_FIXTURE_DIR);
    Registry registry;
    Archive_provider archive("packed", "german/");
    ASSERT_TRUE(archive.is_open());
    EXPECT_EQ(archive.get_revision(), 5);
    EXPECT_EQ(archive.find_resources("*"), (Stringvec{"german/hello.txt", "german/scripts/start.py"}));
    std::unique_ptr<Resource> hello = archive.get_resource("hello.txt");
    ASSERT_TRUE(hello);
    EXPECT_EQ(read_rest(*hello), "Hallo Welt\n");
}
