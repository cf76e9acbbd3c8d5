/*
 * Checks which archive and directory providers Resource_mounts registers with the Resources
 * singleton, in what order they answer, and that the registry is gone once the mounts are
 * destroyed. Each test enters a fresh Game_directory, fills it with files and archives, and
 * constructs Resource_mounts. It then reads ids back through read_resource. Archives are made
 * either as a raw SQLite index plus data file or by running the pack tool. The last test sets up
 * embedded Python through _init_python_modules and checks that only the working directory is
 * served.
 */
#include "hub/resource_mounts.h"

#include "core/system_info.h"
#include "log_capture.h"
#include "resources.h"
#include "script/python_embedder.h"
#include "temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>
#include <unistd.h>

// Called directly in the last test, where it returns 1 and leaves one provider registered.
extern "C" int _init_python_modules();

namespace {

// Runs the test inside a fresh game directory.
class Game_directory
{
public:
    // m_dir is declared first, so the temporary directory exists before the body enters it; the
    // destructor body leaves it before the members, and with them the directory, are destroyed.
    Game_directory() : m_previous(System_info::get_current_working_dir())
    {
        if (chdir(m_dir.path().c_str()) != 0)
            throw std::runtime_error("cannot enter " + m_dir.path());
    }
    ~Game_directory() { (void)chdir(m_previous.c_str()); }

    // Creates the directory part before the last slash, so "python/mounted_here.py" makes "python"
    // first; ASSERT_TRUE here ends only this helper, not the test.
    void write(const std::string& path, const std::string& content)
    {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            System_info::create_directory(path.substr(0, slash));
        ASSERT_TRUE(System_info::write_file(path, content)) << path;
    }

    // An archive NAME.meta + NAME.d000 written directly with SQLite; the
    // index stores each id with the prefix in front.
    void write_archive(const std::string& name, const std::map<std::string, std::string>& resources,
                       const std::string& prefix = "")
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((name + ".meta").c_str(), &db), SQLITE_OK);
        // Each row of file_information gives an id, the offset of its bytes in NAME.d000, their
        // size, and data file 0.
        ASSERT_EQ(sqlite3_exec(db,
                               "pragma synchronous = off; begin;"
                               "create table file_information (resource_id text, file_begin integer, "
                               "file_size integer, file_index integer);"
                               "create table archive_information (property text, value);"
                               "insert into archive_information values ('revision', 1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "insert into file_information values (?, ?, ?, 0)", -1, &insert, nullptr),
                  SQLITE_OK);
        std::string data;
        // std::map visits ids in sorted order and offsets accumulate: for first_data,
        // "marker_first_data" gets offset 0 and size 10, then "shared.txt" gets offset 10.
        for (const auto& resource : resources)
        {
            const std::string id = prefix + resource.first;
            // SQLITE_TRANSIENT makes SQLite copy the text, since id is gone after this pass of the
            // loop.
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(data.size()));
            sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(resource.second.size()));
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // Resetting lets the same statement run again with the next bindings.
            sqlite3_reset(insert);
            data += resource.second;
        }
        sqlite3_finalize(insert);
        ASSERT_EQ(sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        write(name + ".d000", data);
    }

    // An archive NAME built by the pack tool from files given by id.
    void pack_archive(const std::string& name, const std::map<std::string, std::string>& resources,
                      const std::string& prefix)
    {
        // The source files live only for this call; std::system waits for the pack tool, so the
        // tool has read them before they are removed.
        Temp_dir sources;
        for (const auto& resource : resources)
            ASSERT_TRUE(System_info::write_file(sources.path() + "/" + resource.first, resource.second));
        const std::string command = "'" ENGINE_BINARY_DIR "/bin/pack' '" + name + "' '" + sources.path() +
                                    "' --prefix '" + prefix + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

private:
    Temp_dir m_dir;
    std::string m_previous;
};

std::string read_resource(const std::string& id)
{
    Resources* resources = Resources::get_instance();
    if (!resources->has_resource(id))
        return "<none>";
    std::unique_ptr<Resource> resource = resources->get_resource(id);
    return std::string(static_cast<const char*>(resource->get_data()), static_cast<size_t>(resource->get_size()));
}

// Accepted names are at least eight characters long and end in lower-case ".meta", which is
// stripped. Listing order is kept and "." and ".." drop out. "german.meta" is left out, while
// "germans" and "xgerman" pass.
TEST(Resource_mounts, archives_are_names_of_eight_characters_ending_in_meta)
{
    const struct
    {
        Stringvec listing;
        Stringvec archives;
    } cases[] = {
        {{".", "..", "a.meta", "ab.meta", "abc.meta"}, {"abc"}},
        {{"GAME.META", "game.Meta", "game.meta.d000", "game.metaa"}, {}},
        {{"german.meta", "germans.meta", "xgerman.meta"}, {"germans", "xgerman"}},
        {{"zzzz.meta", "aaaa.meta", "mmmm.meta"}, {"zzzz", "aaaa", "mmmm"}},
        {{"....meta", "meta.meta"}, {"...", "meta"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Resource_mounts::archive_names(c.listing), c.archives) << ::testing::PrintToString(c.listing);
}

TEST(Resource_mounts, short_and_upper_case_names_are_not_mounted)
{
    Game_directory game;
    game.write_archive("a", {{"from_a.txt", "a"}});
    game.write_archive("ab", {{"from_ab.txt", "ab"}});
    game.write_archive("abc", {{"from_abc.txt", "abc"}});
    game.write_archive("GAME", {{"from_game.txt", "GAME"}});
    // write_archive always writes a lower-case suffix, so the index is renamed afterwards.
    ASSERT_EQ(rename("GAME.meta", "GAME.META"), 0);

    Resource_mounts mounts;
    // Only abc is mounted, plus the "./german" directory and the game directory that every test
    // registers.
    EXPECT_EQ(Resources::get_instance()->get_resource_providers().size(), 3u);
    EXPECT_EQ(read_resource("from_abc.txt"), "abc");
    for (const char* id : {"from_a.txt", "from_ab.txt", "from_game.txt"})
        EXPECT_EQ(read_resource(id), "<none>") << id;
}

TEST(Resource_mounts, root_overrides_language_archive_overrides_language_directory_overrides_archives)
{
    Game_directory game;
    game.write_archive("base_data", {{"everywhere.txt", "base archive"},
                                     {"no_root.txt", "base archive"},
                                     {"base_and_dir.txt", "base archive"},
                                     {"base_only.txt", "base archive"}});
    // The language archive is packed with ids under "german/", yet the cases below read them by
    // the bare id.
    game.pack_archive("german",
                      {{"everywhere.txt", "german archive"},
                       {"no_root.txt", "german archive"},
                       {"language_only.txt", "german archive"}},
                      "german/");
    game.write("german/everywhere.txt", "german directory");
    game.write("german/no_root.txt", "german directory");
    game.write("german/base_and_dir.txt", "german directory");
    game.write("everywhere.txt", "root");

    Resource_mounts mounts;
    const struct
    {
        const char* id;
        const char* served_by;
    } cases[] = {
        {"everywhere.txt", "root"},
        {"no_root.txt", "german archive"},
        {"base_and_dir.txt", "german directory"},
        {"base_only.txt", "base archive"},
        {"language_only.txt", "german archive"},
        // The language archive is not also mounted as an ordinary one.
        {"german/language_only.txt", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_resource(c.id), c.served_by) << c.id;
}

TEST(Resource_mounts, registry_order_follows_the_directory_listing)
{
    Game_directory game;
    for (const char* name : {"first_data", "second_data", "third_data"})
        game.write_archive(name, {{std::string("marker_") + name, name}, {"shared.txt", name}});

    Resource_mounts mounts;
    const Stringvec archives = Resource_mounts::archive_names(System_info::list_files("."));
    ASSERT_EQ(archives.size(), 3u);
    // Archives come first in listing order, then "./german", then the game directory.
    const std::vector<Resource_provider*>& providers = Resources::get_instance()->get_resource_providers();
    ASSERT_EQ(providers.size(), 5u);
    for (size_t i = 0; i < archives.size(); ++i)
        EXPECT_TRUE(providers[i]->has_resource("marker_" + archives[i])) << archives[i];
    // "./german" (absent, so empty) and then the game directory itself.
    EXPECT_FALSE(providers[3]->has_resource("first_data.meta"));
    EXPECT_TRUE(providers[4]->has_resource("first_data.meta"));
    // Every archive holds shared.txt; the one listed last serves it.
    EXPECT_EQ(read_resource("shared.txt"), archives.back());
}

TEST(Resource_mounts, unreadable_index_leaves_that_archive_out)
{
    Game_directory game;
    game.write("broken_data.meta", "this is not a database, just text long enough to be looked at");
    game.write_archive("sound_data", {{"sound.txt", "sound"}});
    Log_capture log;

    {
        Resource_mounts mounts;
        // The broken index is skipped and logged; sound_data, "./german" and the game directory
        // remain.
        EXPECT_EQ(Resources::get_instance()->get_resource_providers().size(), 3u);
        EXPECT_EQ(read_resource("sound.txt"), "sound");
    }
    EXPECT_TRUE(log.contains("failure on accessing archive meta db broken_data.meta")) << log.text();
    // Leaving the scope of the mounts releases the singleton.
    EXPECT_EQ(Resources::find_instance(), nullptr);
}

TEST(Resource_mounts, registry_ends_with_the_mounts)
{
    Game_directory game;
    game.write_archive("base_data", {{"a.txt", "a"}});
    {
        Resource_mounts mounts;
        EXPECT_EQ(read_resource("a.txt"), "a");
    }
    EXPECT_EQ(Resources::find_instance(), nullptr);
    // A second Resource_mounts after release builds a new registry and mounts the same archive
    // again.
    Resource_mounts again;
    EXPECT_EQ(read_resource("a.txt"), "a");
}

TEST(Engine_entry, init_python_modules_serves_the_working_directory_alone)
{
    Game_directory game;
    game.write("python/mounted_here.py", "value = 'from the game directory'\n");
    game.write_archive("base_data", {{"python/in_archive.py", "value = 1\n"}});
    Python_embedder::initialize();

    // Only the working directory is registered: its python directory is importable, but the same
    // path inside base_data is not served.
    EXPECT_EQ(_init_python_modules(), 1);
    const std::vector<Resource_provider*> providers = Resources::get_instance()->get_resource_providers();
    ASSERT_EQ(providers.size(), 1u);
    Python_embedder::run_string("import sys, mounted_here\n"
                                "assert mounted_here.value == 'from the game directory'\n"
                                "assert sys.path[:2] == ['resimporter:python', 'resimporter:python/python_lib']\n"
                                "import _utils, _gfx_api, _sfx_api, _xul_plugin, _xul_embed, _resources_api, _tolbek4\n"
                                "assert _utils.Stringvec_swigregister\n");
    EXPECT_FALSE(Resources::get_instance()->has_resource("python/in_archive.py"));

    Python_embedder::finalize();
    // The provider belongs to the process, not to the registry.
    Resources::get_instance()->remove_resource_provider(providers[0]);
    Resources::release();
}

} // namespace
