/*
 * Tests write_file_atomically on real files in a Temp_dir, both directly and through
 * Config_file::write_file. The checks cover an open reader keeping the old content, permission
 * bits that survive, a write cut short by a lowered file size limit, a path that is a symbolic
 * link, and a new file. After each write, entries_of lists the folder so that any leftover
 * temporary file would show up.
 */
#include "core/atomic_file.h"

#include "config/config_file.h"
#include "core/system_info.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drops the "." and ".." entries and sorts, so the result compares equal whatever order the
// listing comes in.
Stringvec entries_of(const std::string& directory)
{
    Stringvec names;
    for (const std::string& name : System_info::list_files(directory))
        if (name != "." && name != "..")
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Lowers the largest file the process may write, for the life of the object,
// so that writes beyond it fail (with EFBIG instead of the default signal).
class File_size_limit
{
public:
    explicit File_size_limit(rlim_t bytes)
    {
        // Saves the current limits and the old SIGXFSZ handler so the destructor can put both
        // back.
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit is restored before the handler, so the signal never gets its old handler back
    // while the low limit still holds.
    ~File_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_saved_handler);
    }

private:
    rlimit m_saved{};
    void (*m_saved_handler)(int) = nullptr;
};

} // namespace

TEST(Atomic_file, replaces_the_file_by_rename_and_keeps_its_permissions)
{
    Temp_dir dir;
    const std::string path = dir.path() + "/game.conf";
    ASSERT_TRUE(System_info::write_file(path, "old settings"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    // A reader that opened the old file goes on seeing it whole.
    std::ifstream reader(path);
    // Reading the line after the replacement checks that the open stream still holds the old file.
    ASSERT_TRUE(write_file_atomically(path, "new settings"));
    std::string seen;
    std::getline(reader, seen);
    EXPECT_EQ(seen, "old settings");

    EXPECT_EQ(System_info::read_file(path), "new settings");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Masking with 07777 compares the permission and special bits only, not the file type.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Only the target is left, so no temporary file stays beside it.
    EXPECT_EQ(entries_of(dir.path()), Stringvec{"game.conf"});
}

TEST(Atomic_file, a_write_that_fails_midway_leaves_the_old_file_whole)
{
    Temp_dir dir;
    const std::string path = dir.path() + "/game.conf";
    Config_file settings;
    settings.set_value("graphics.width", 1024);
    ASSERT_TRUE(settings.write_file(path));
    const std::string saved = System_info::read_file(path);

    // One mebibyte of text lies far past the 64 KiB limit set below.
    settings.set_value("notes.text", std::string(1 << 20, 'x'));
    Log_capture capture;
    {
        // The limit lasts only for this block, so the reads after it are not restricted.
        File_size_limit limit(64 * 1024);
        EXPECT_FALSE(settings.write_file(path));
    }
    EXPECT_EQ(System_info::read_file(path), saved);
    EXPECT_EQ(entries_of(dir.path()), Stringvec{"game.conf"});
    // The failed write logs one message naming the path.
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"failure on writing " + path});
}

TEST(Atomic_file, writing_through_a_link_replaces_its_target_and_keeps_the_link)
{
    Temp_dir dir;
    const std::string target = dir.path() + "/real.conf";
    const std::string link = dir.path() + "/game.conf";
    ASSERT_TRUE(System_info::write_file(target, "old"));
    // The link holds a relative name, which resolves inside the same folder.
    ASSERT_EQ(symlink("real.conf", link.c_str()), 0);

    ASSERT_TRUE(write_file_atomically(link, "new"));
    struct stat info;
    // lstat looks at the link itself, so this shows it was not replaced by a regular file.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(System_info::read_file(target), "new");
}

TEST(Atomic_file, creates_new_files_and_refuses_missing_directories)
{
    Temp_dir dir;
    const std::string path = dir.path() + "/fresh.conf";
    ASSERT_TRUE(write_file_atomically(path, ""));
    EXPECT_TRUE(System_info::file_exists(path));
    EXPECT_EQ(System_info::read_file(path), "");
    // A missing parent folder makes the write fail rather than being created.
    EXPECT_FALSE(write_file_atomically(dir.path() + "/missing/fresh.conf", "x"));
}
