/*
 * Tests the directory-backed provider on a small tree. It covers shell-style listing relative to
 * the base folder and the refusal of ids that are missing, name folders or climb out with "..". It
 * also covers a base folder that does not exist, a file that vanishes between the existence check
 * and the open, and mapping of a whole file. A file placed beside the base folder is the target
 * that must never be served.
 */
#include "filesystem_provider.h"

#include "log_capture.h"
#include "resource_test_support.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// The tests do not rely on the provider's listing order, so results are sorted before they are
// compared with the sorted expectations.
Stringvec sorted(Stringvec ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

class Filesystem_provider_test : public ::testing::Test
{
protected:
    Filesystem_provider_test()
    {
        // The names cover a hidden file, a two-byte UTF-8 name, a literal backslash and the same
        // name in two letter cases. Each file holds its own path as content, which the serving
        // test reads back.
        for (const char* name : {"a.fx", "\xc3\xa4.fx", ".hidden.fx", "back\\slash.txt", "effects/a.fx",
                                 "effects/c.fx", "effects/A.FX", "effects/sub/b.fx", "effects/sub/notes.txt"})
            write_bytes(m_root + "/" + name, name);
        // This file sits beside the base folder, so any id that escaped the root would reach it.
        write_bytes(m_dir.path() + "/outside.txt", "secret");
    }

    Temp_dir m_dir;
    std::string m_root = m_dir.path() + "/root";
    // Declared after m_root so it receives the already initialized path; it is built before the
    // constructor body writes any file.
    Filesystem_provider m_provider{m_root};
};

} // namespace

TEST_F(Filesystem_provider_test, find_matches_shell_patterns_against_paths_below_the_base)
{
    const struct
    {
        const char* pattern;
        Stringvec expected;
    } cases[] = {
        // Without a directory part the ids begin with "/", and "*" crosses folders.
        {"*.fx", {"/.hidden.fx", "/a.fx", "/effects/a.fx", "/effects/c.fx", "/effects/sub/b.fx", "/\xc3\xa4.fx"}},
        {"effects/*.fx", {"effects/a.fx", "effects/c.fx", "effects/sub/b.fx"}},
        {"effects/*.FX", {"effects/A.FX"}},
        {"effects/[ab].fx", {"effects/a.fx"}},
        {"effects/[!a].fx", {"effects/c.fx"}},
        {"effects/[^a-b].fx", {"effects/c.fx"}},
        {"effects/sub/*", {"effects/sub/b.fx", "effects/sub/notes.txt"}},
        // "?" matches one character, a two-byte one too, and "/".
        {"/?.fx", {"/a.fx", "/\xc3\xa4.fx"}},
        {"/effects?sub?b.fx", {"/effects/sub/b.fx"}},
        // Backslash is an ordinary character.
        {"/back\\slash.txt", {"/back\\slash.txt"}},
        {"effects/a.fx", {"effects/a.fx"}},
        {"/effects/a.fx", {"/effects/a.fx"}},
        {"missing/*.fx", {}},
        {"../*", {}},
        {"effects/../../*", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(m_provider.find_resources(c.pattern)), c.expected) << c.pattern;
}

TEST_F(Filesystem_provider_test, serves_only_files_inside_its_directory)
{
    const std::string outside = m_dir.path() + "/outside.txt";
    // `content` is the file served (each file holds its own name), null when refused.
    const struct
    {
        std::string id;
        const char* content;
    } cases[] = {
        {"a.fx", "a.fx"},
        {"effects/sub/b.fx", "effects/sub/b.fx"},
        {"/a.fx", "a.fx"}, // as listed by the pattern "*.fx": still below the root
        {"effects//a.fx", "effects/a.fx"},
        {"effects", nullptr},
        {"missing.fx", nullptr},
        {"../outside.txt", nullptr},
        {"effects/../../outside.txt", nullptr},
        {"effects/../a.fx", nullptr},
        {"..", nullptr},
        {outside, nullptr}, // an absolute path is looked up below the root
        {std::string("a.fx\0.txt", 9), nullptr},
        {"", nullptr},
    };
    Log_capture log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // has_resource and get_resource must agree on every id. For example, "effects/../a.fx" is
        // refused by both even though it would resolve inside the root, while "effects//a.fx" is
        // served as effects/a.fx.
        EXPECT_EQ(m_provider.has_resource(c.id), c.content != nullptr);
        std::unique_ptr<Resource> resource = m_provider.get_resource(c.id);
        ASSERT_EQ(resource != nullptr, c.content != nullptr);
        if (resource)
        {
            EXPECT_EQ(read_rest(*resource), c.content);
        }
    }
    // Missing files are no one's failure here; the registry logs them.
    EXPECT_FALSE(log.contains("CRITICAL")) << log.text();
}

TEST_F(Filesystem_provider_test, missing_directory_serves_nothing)
{
    Filesystem_provider missing(m_dir.path() + "/nowhere");
    EXPECT_FALSE(missing.has_resource("a.fx"));
    EXPECT_EQ(missing.get_resource("a.fx"), nullptr);
    EXPECT_TRUE(missing.find_resources("*").empty());
    EXPECT_EQ(missing.get_revision(), 0);
}

TEST_F(Filesystem_provider_test, file_gone_after_has_resource_is_refused)
{
    // A yes from has_resource is not relied on: get_resource checks again and refuses both a
    // removed file and a path that has since become a directory.
    ASSERT_TRUE(m_provider.has_resource("a.fx"));
    std::filesystem::remove(m_root + "/a.fx");
    EXPECT_EQ(m_provider.get_resource("a.fx"), nullptr);

    ASSERT_TRUE(m_provider.has_resource("effects/c.fx"));
    std::filesystem::remove(m_root + "/effects/c.fx");
    std::filesystem::create_directory(m_root + "/effects/c.fx");
    EXPECT_EQ(m_provider.get_resource("effects/c.fx"), nullptr);
}

TEST_F(Filesystem_provider_test, resource_maps_the_whole_file)
{
    // Larger than three 4096-byte pages, so the mapping covers several full pages plus a partial
    // one.
    std::string bytes(3 * 4096 + 123, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    write_bytes(m_root + "/big.bin", bytes);

    std::unique_ptr<Resource> resource = m_provider.get_resource("big.bin");
    ASSERT_TRUE(resource);
    ASSERT_EQ(resource->get_size(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(std::memcmp(resource->get_data(), bytes.data(), bytes.size()), 0);
    // The mapping outlives the file's name.
    std::filesystem::remove(m_root + "/big.bin");
    // get_data left the position at 0, so read_rest still returns every byte from the mapping
    // after the file's name is gone.
    EXPECT_EQ(read_rest(*resource), bytes);
}
