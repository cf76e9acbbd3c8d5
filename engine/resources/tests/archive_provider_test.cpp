/*
 * Tests the archive provider against packed and hand-written indexes in a fresh working folder. It
 * covers serving bytes in place, pattern and exact lookups, prefixes, revisions, lazily opened
 * data files, range checks on index rows, broken indexes, reading an index through the SQLite
 * resource layer, odd archive names and concurrent use. Hand-written archives pair an index with
 * one data file whose byte i is 'a' + i % 26, so each expected string follows from a row's begin
 * and size.
 */
#include "archive_provider.h"

#include "archive_writer.h"
#include "log_capture.h"
#include "resource_test_support.h"
#include "sqlite_file_layer.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

namespace {

// Puts ids in byte order, so comparisons do not depend on the order a provider returns them in.
Stringvec sorted(Stringvec ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Reads the single blob of the padding table through the given SQLite layer, or the default one
// for null. A failure to open, prepare or step yields the marker "<unreadable>", which the
// callers' size and equality checks reject.
std::string read_padding_blob(const std::string& database, const char* layer)
{
    sqlite3* connection = nullptr;
    std::string blob = "<unreadable>";
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, layer) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, "select b from padding", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            blob.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        sqlite3_finalize(statement);
    }
    // Closed whether or not the open succeeded, since a failed open can still hand back a handle;
    // finalize and close both accept null.
    sqlite3_close(connection);
    return blob;
}

// Each test works in a fresh folder that is also the registry's root, the
// way the game runs in its game directory.
class Archive_test : public ::testing::Test
{
protected:
    // Packs `files` (id -> bytes) into the archive `name` in the working folder.
    void pack(const std::string& name, const std::map<std::string, std::string>& files,
              const std::string& prefix = "", long revision = 0)
    {
        // Sources live under "source-<name>" in the temporary folder, so packing one archive never
        // picks up another archive's files.
        const std::string folder = m_dir.path() + "/source-" + name;
        for (const auto& file : files)
            write_bytes(folder + "/" + file.first, file.second);
        Pack_options options;
        options.archive = name;
        options.directory = folder;
        options.prefix = prefix;
        options.revision = revision;
        const Pack_result packed = pack_archive(options);
        ASSERT_TRUE(packed.ok) << packed.error;
    }

    // A hand-written index "hand.meta" over one data file of 100 bytes.
    void write_hand_archive(const std::vector<Index_row>& rows, const std::string& revision = "1",
                            bool integer_columns = false)
    {
        // Bytes 4 to 7 are "efgh" and byte 99 is 'v' (99 % 26 = 21).
        std::string data(100, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>('a' + i % 26);
        write_bytes("hand.d000", data);
        write_index("hand.meta", rows, revision, integer_columns);
    }

    Temp_dir m_dir;
    // Declared after m_dir, so the folder exists before it is made the working folder.
    Working_directory m_cwd{m_dir.path()};
    Registry m_registry;
};

} // namespace

TEST_F(Archive_test, serves_packed_files_in_place)
{
    // Byte values cycle through 0 to 252 and include zero bytes, so a copy that stopped at a NUL
    // would be caught.
    std::string texture(10000, '\0');
    for (size_t i = 0; i < texture.size(); ++i)
        texture[i] = static_cast<char>(i % 253);
    pack("base", {{"scripts/start.py", "print('hi')\n"}, {"empty", ""}, {"textures/a.dds", texture}}, "", 7);

    Log_capture log;
    Archive_provider archive("base", "");
    ASSERT_TRUE(archive.is_open());
    EXPECT_EQ(archive.get_revision(), 7);
    for (const auto& [id, bytes] : std::map<std::string, std::string>{
             {"scripts/start.py", "print('hi')\n"}, {"empty", ""}, {"textures/a.dds", texture}})
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(archive.has_resource(id));
        std::unique_ptr<Resource> resource = archive.get_resource(id);
        ASSERT_TRUE(resource);
        ASSERT_EQ(resource->get_size(), static_cast<int64_t>(bytes.size()));
        // An empty resource has null data, so only non-empty ones are compared in place.
        if (!bytes.empty())
        {
            EXPECT_EQ(std::memcmp(resource->get_data(), bytes.data(), bytes.size()), 0);
        }
        EXPECT_EQ(read_rest(*resource), bytes);
    }
    // A folder in the packed tree is not a resource of its own, and a missing id gives null
    // without a critical log entry.
    EXPECT_FALSE(archive.has_resource("scripts"));
    EXPECT_EQ(archive.get_resource("missing"), nullptr);
    EXPECT_FALSE(log.contains("CRITICAL")) << log.text();
}

TEST_F(Archive_test, find_uses_like_semantics_with_the_pattern_as_a_parameter)
{
    pack("like", {{"effects/water.fx", ""}, {"EFFECTS/WATER.FX", ""}, {"effects/sub/b.fx", ""},
                  {"effects/a_b.fx", ""}, {"effects/axb.fx", ""}, {"effects/100%.fx", ""}, {"effects/[x].fx", ""},
                  {"other/it's.fx", ""}});
    Archive_provider archive("like", "");
    Log_capture log;
    // Matching behaves like LIKE. "*" crosses "/", case does not matter, a "_" or "%" in the
    // pattern matches any characters, and brackets are literal. So "effects/a_b.fx" also finds
    // "effects/axb.fx", and "effects/1%" finds "effects/100%.fx".
    const struct
    {
        const char* pattern;
        Stringvec expected;
    } cases[] = {
        {"effects/*.fx",
         {"EFFECTS/WATER.FX", "effects/100%.fx", "effects/[x].fx", "effects/a_b.fx", "effects/axb.fx",
          "effects/sub/b.fx", "effects/water.fx"}},
        {"EFFECTS/WATER.?X", {"EFFECTS/WATER.FX", "effects/water.fx"}},
        {"effects/a_b.fx", {"effects/a_b.fx", "effects/axb.fx"}},
        {"effects/1%", {"effects/100%.fx"}},
        {"effects/[x].fx", {"effects/[x].fx"}},
        {"effects/[ab].fx", {}},
        {"other/it's.fx", {"other/it's.fx"}},
        {"*' or '1'='1", {}},
        {"x'; drop table file_information; --", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(archive.find_resources(c.pattern)), c.expected) << c.pattern;
    // All eight packed ids are returned, with the two spellings of water.fx counted separately.
    EXPECT_EQ(archive.find_resources("*").size(), 8u);
    // Patterns with quotes and SQL fragments match nothing and log no SQL error, so the pattern is
    // bound as a parameter rather than spliced into the query.
    EXPECT_FALSE(log.contains("sql error")) << log.text();
}

TEST_F(Archive_test, ids_are_looked_up_exactly_and_as_data)
{
    pack("exact", {{"effects/water.fx", "w"}, {"other/it's.fx", "quoted"}});
    Archive_provider archive("exact", "");
    Log_capture log;
    // Near misses: other case, a trailing space, LIKE wildcards, quoted SQL fragments, and an
    // 18-byte id with an embedded NUL. Exact lookup must refuse every one of them.
    for (const std::string& id : Stringvec{"EFFECTS/WATER.FX", "effects/water.fx ", "effects/%", "effects/water._x",
                                 "x' or '1'='1", "' union select 0,1,0 --", "effects/water.fx'--",
                                 std::string("effects/water.fx\0x", 18)})
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(archive.has_resource(id));
        EXPECT_EQ(archive.get_resource(id), nullptr);
    }
    // A quote inside a real id still finds that id, so ids are treated as data.
    std::unique_ptr<Resource> quoted = archive.get_resource("other/it's.fx");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(read_rest(*quoted), "quoted");
    EXPECT_FALSE(log.contains("CRITICAL")) << log.text();
}

TEST_F(Archive_test, prefix_archive_answers_ids_without_the_prefix)
{
    // The packed ids carry "german/", but lookups leave it off. find_resources matches against the
    // full prefixed ids and returns them, as the two expectations below show.
    pack("german", {{"texts/menu.txt", "Hauptmen\xc3\xbc"}}, "german/");
    Archive_provider german("german", "german/");
    EXPECT_TRUE(german.has_resource("texts/menu.txt"));
    EXPECT_FALSE(german.has_resource("german/texts/menu.txt"));
    EXPECT_EQ(german.find_resources("german/*"), Stringvec{"german/texts/menu.txt"});
    EXPECT_EQ(german.find_resources("texts/*"), Stringvec{});
    std::unique_ptr<Resource> menu = german.get_resource("texts/menu.txt");
    ASSERT_TRUE(menu);
    EXPECT_EQ(read_rest(*menu), "Hauptmen\xc3\xbc");
}

TEST_F(Archive_test, id_indexed_twice_falls_through_to_lower_providers)
{
    // Rows read as id, begin, size and data file. "once" covers bytes 4 to 7, so it reads "efgh".
    write_hand_archive({{"twice", "0", "4", "0"}, {"twice", "4", "4", "0"}, {"once", "4", "4", "0"}});
    write_bytes("loose/twice", "from the folder");
    Filesystem_provider loose("loose");
    Archive_provider archive("hand", "");
    m_registry->add_resource_provider(&loose);
    // The archive is added last, so the registry asks it first. Its null for the doubly indexed id
    // lets the registry fall back to the folder.
    m_registry->add_resource_provider(&archive);

    // has_resource still says yes; only get_resource refuses the ambiguous id.
    EXPECT_TRUE(archive.has_resource("twice"));
    EXPECT_EQ(archive.get_resource("twice"), nullptr);
    std::unique_ptr<Resource> served = m_registry->get_resource("twice");
    ASSERT_TRUE(served);
    EXPECT_EQ(read_rest(*served), "from the folder");
    std::unique_ptr<Resource> once = m_registry->get_resource("once");
    ASSERT_TRUE(once);
    EXPECT_EQ(read_rest(*once), "efgh");
}

TEST_F(Archive_test, revision_comes_from_the_first_revision_row)
{
    // An empty revision value reads as -1, the same value a missing property table gives below.
    const struct
    {
        const char* revision;
        int expected;
    } cases[] = {{"42", 42}, {"", -1}, {"-3", -3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.revision);
        write_hand_archive({}, c.revision);
        Archive_provider archive("hand", "");
        EXPECT_EQ(archive.get_revision(), c.expected);
    }

    // Without the property table the archive still serves its files.
    write_index("norev.meta", {{"a", "0", "3", "0"}});
    // The index is written with its property table, which is then dropped, leaving files but no
    // revision.
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open("norev.meta", &connection), SQLITE_OK);
    exec_sql(connection, "drop table archive_information");
    sqlite3_close(connection);
    write_bytes("norev.d000", "abc");
    Log_capture log;
    Archive_provider archive("norev", "");
    EXPECT_EQ(archive.get_revision(), -1);
    EXPECT_TRUE(archive.get_resource("a"));
    EXPECT_TRUE(log.contains("sql error occured with sql string")) << log.text();
}

TEST_F(Archive_test, data_files_open_on_first_use_only)
{
    // Only data file 5 exists: a lookup that opened the lower slots would fail.
    write_index("sparse.meta", {{"five", "2", "3", "5"}, {"two", "0", "1", "2"}});
    // Row "five" begins at 2 with size 3, so it serves "555" out of "..555".
    write_bytes("sparse.d005", "..555");
    Log_capture log;
    Archive_provider archive("sparse", "");
    std::unique_ptr<Resource> five = archive.get_resource("five");
    ASSERT_TRUE(five);
    EXPECT_EQ(read_rest(*five), "555");
    EXPECT_FALSE(log.contains("CRITICAL")) << log.text();

    // The missing file fails only the lookup that needs it, with a critical log entry naming the
    // id and the data file.
    EXPECT_EQ(archive.get_resource("two"), nullptr);
    EXPECT_TRUE(log.contains("failure on providing resource two, data file sparse.d002 cannot be opened"))
        << log.text();

    // Later files and the already open one keep working.
    write_bytes("sparse.d002", "2");
    std::unique_ptr<Resource> two = archive.get_resource("two");
    ASSERT_TRUE(two);
    EXPECT_EQ(read_rest(*two), "2");
    five = archive.get_resource("five");
    ASSERT_TRUE(five);
    EXPECT_EQ(read_rest(*five), "555");
}

TEST_F(Archive_test, rows_outside_their_data_file_are_refused)
{
    // Against the 100-byte data file, begin plus size must stay within 100. last_byte is 99 + 1 =
    // 100, past_the_end is 95 + 10 = 105, and begin_past_the_end starts at 101. sum_overflows and
    // largest_begin add up past the largest 64-bit integer.
    const std::vector<Index_row> rows = {
        {"whole_file", "0", "100", "0"},
        {"empty_at_the_end", "100", "0", "0"},
        {"last_byte", "99", "1", "0"},
        {"negative_begin", "-1", "10", "0"},
        {"negative_size", "0", "-5", "0"},
        {"past_the_end", "95", "10", "0"},
        {"begin_past_the_end", "101", "0", "0"},
        {"sum_overflows", "8", "9223372036854775800", "0"},
        {"largest_begin", "9223372036854775807", "1", "0"},
        {"too_large_number", "99999999999999999999", "1", "0"},
        {"not_a_number", "ten", "1", "0"},
        {"trailing_junk", "1x", "1", "0"},
        {"fraction", "1.5", "1", "0"},
        {"negative_index", "0", "1", "-1"},
        {"index_beyond_int", "0", "1", "4294967296"},
        {"missing_data_file", "0", "1", "3"},
    };
    // Each row is checked stored as text and as numbers; either way only the three rows that fit
    // the 100-byte file are served.
    for (const bool integer_columns : {false, true})
    {
        SCOPED_TRACE(integer_columns ? "stored as numbers" : "stored as text");
        write_hand_archive(rows, "1", integer_columns);
        Archive_provider archive("hand", "");
        for (const Index_row& row : rows)
        {
            SCOPED_TRACE(row.resource_id);
            const bool valid = row.resource_id == "whole_file" || row.resource_id == "empty_at_the_end" ||
                               row.resource_id == "last_byte";
            Log_capture log;
            // The index lists every row, so has_resource is true even for rows that cannot be
            // served.
            EXPECT_TRUE(archive.has_resource(row.resource_id));
            std::unique_ptr<Resource> resource = archive.get_resource(row.resource_id);
            EXPECT_EQ(resource != nullptr, valid);
            if (resource)
            {
                // Served sizes equal the row's size column: 100, 0 and 1.
                EXPECT_EQ(resource->get_size(), std::stoll(row.file_size));
            }
            else
            {
                // Each refusal logs a critical failure message naming the row's id.
                EXPECT_TRUE(log.contains("<log:severity>CRITICAL</log:severity>\n\t<log:message>failure on "
                                         "providing resource " + row.resource_id))
                    << log.text();
            }
        }
    }
}

TEST_F(Archive_test, unreadable_index_leaves_an_empty_usable_provider)
{
    // Four broken indexes are tried: 4096 bytes of text, an empty file, an index without its file
    // table, and no file at all.
    write_bytes("text.meta", std::string(4096, 'x'));
    write_bytes("empty.meta", "");
    write_index("nofiles.meta", {});
    {
        sqlite3* connection = nullptr;
        ASSERT_EQ(sqlite3_open("nofiles.meta", &connection), SQLITE_OK);
        exec_sql(connection, "drop table file_information");
        sqlite3_close(connection);
    }
    for (const char* name : {"text", "empty", "nofiles", "missing"})
    {
        SCOPED_TRACE(name);
        Log_capture log;
        Archive_provider archive(name, "");
        EXPECT_FALSE(archive.is_open());
        EXPECT_TRUE(log.contains("<log:module>resource</log:module>\n\t<log:severity>CRITICAL</log:severity>\n"
                                 "\t<log:message>failure on accessing archive meta db " +
                                 std::string(name) + ".meta</log:message>"))
            << log.text();
        // A provider that failed to open still answers every query, finding nothing and reporting
        // revision -1.
        EXPECT_FALSE(archive.has_resource("a"));
        EXPECT_EQ(archive.get_resource("a"), nullptr);
        EXPECT_TRUE(archive.find_resources("*").empty());
        EXPECT_EQ(archive.get_revision(), -1);
    }
}

TEST_F(Archive_test, index_with_its_last_page_cut_reads_as_zeros)
{
    write_hand_archive({{"a", "0", "3", "0"}});
    // A blob whose last overflow page is only partly used ends the file, so
    // cutting the file's tail cuts that page but no data.
    {
        sqlite3* connection = nullptr;
        ASSERT_EQ(sqlite3_open("hand.meta", &connection), SQLITE_OK);
        exec_sql(connection, "create table padding (b); insert into padding values (randomblob(8151))");
        sqlite3_close(connection);
    }
    // Read through SQLite's default layer, as the reference for the later read through the
    // resource layer.
    const std::string original_blob = read_padding_blob("hand.meta", nullptr);
    ASSERT_EQ(original_blob.size(), 8151u);
    const std::string whole = System_info::read_file("hand.meta");
    const size_t cut = 300;
    // The file is a multiple of 4096 bytes and its last 300 bytes are zero, so cutting them
    // removes no nonzero byte.
    ASSERT_EQ(whole.size() % 4096, 0u);
    ASSERT_LT(whole.find_last_not_of('\0'), whole.size() - cut) << "the file's tail holds data";
    // The file is cut 300 bytes short, leaving its final page incomplete; the layer's zero fill of
    // a short read must restore that page.
    std::filesystem::resize_file("hand.meta", whole.size() - cut);

    // Opening the cut index and looking up "a" must still work.
    Archive_provider archive("hand", "");
    ASSERT_TRUE(archive.is_open());
    EXPECT_TRUE(archive.get_resource("a"));
    // Reading the blob reaches the cut page through the registry's layer.
    EXPECT_EQ(read_padding_blob("file:hand.meta?immutable=1", sqlite_file_layer_name()), original_blob);
}

TEST_F(Archive_test, archive_names_with_uri_characters_open)
{
    // '#', '%41' and '?' carry meaning in a file URI, so the name has to reach the index
    // unchanged.
    pack("odd #1 %41?x", {{"a", "A"}});
    Archive_provider archive("odd #1 %41?x", "");
    ASSERT_TRUE(archive.is_open());
    std::unique_ptr<Resource> a = archive.get_resource("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(read_rest(*a), "A");
}

TEST_F(Archive_test, threads_share_one_provider)
{
    std::map<std::string, std::string> files;
    // File fN holds N * 37 copies of one letter, so f0 is empty and f63 is 2331 bytes of 'l'.
    for (int i = 0; i < 64; ++i)
        files["f" + std::to_string(i)] = std::string(static_cast<size_t>(i * 37), static_cast<char>('a' + i % 26));
    pack("shared", files);
    Archive_provider archive("shared", "");

    std::vector<std::thread> threads;
    // Each thread has its own counter, so no two threads write the same element.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
            {
                // For t = 1 and round 10 this is 71 % 64 = 7, so the id is "f7".
                const std::string id = "f" + std::to_string((round * 7 + t) % 64);
                std::unique_ptr<Resource> resource = archive.get_resource(id);
                // An id with no wildcard used as a pattern must find exactly that one id.
                if (!resource || read_rest(*resource) != files.at(id) || !archive.has_resource(id) ||
                    archive.find_resources(id).size() != 1)
                    ++failures[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // All four counters must stay zero after 800 lookups in total.
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
