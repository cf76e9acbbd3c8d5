/*
 * Checks the engine's read-only SQLite file layer directly. A database written into a temporary
 * working directory is opened through the layer by name, and its file methods are then called by
 * hand. Reads past the end must zero-fill and report a short read. Every write, truncate, sync,
 * delete and writable open must fail, while lock and unlock succeed. A missing database must fail
 * to open and be logged like a missing resource.
 */
#include "sqlite_file_layer.h"

#include "log_capture.h"
#include "resource_test_support.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class Sqlite_file_layer_test : public ::testing::Test
{
protected:
    Sqlite_file_layer_test()
    {
        // This runs after every member is built, so the index lands in the temporary folder the
        // working directory now points at, with the registry already in place.
        write_index("index.meta", {{"a", "0", "1", "0"}});
        m_size = static_cast<int64_t>(System_info::read_file("index.meta").size());
    }

    // The destructor body runs before the members are destroyed, so the connection closes while
    // the registry still exists.
    ~Sqlite_file_layer_test() override { sqlite3_close(m_connection); }

    int open(const std::string& name, int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)
    {
        // Closing the previous connection first lets a test reopen the database with other flags.
        sqlite3_close(m_connection);
        m_connection = nullptr;
        return sqlite3_open_v2(name.c_str(), &m_connection, flags, sqlite_file_layer_name());
    }

    sqlite3_file* file()
    {
        sqlite3_file* file = nullptr;
        // Fetches the layer's own file object behind the main database, whose methods the tests
        // then call directly.
        EXPECT_EQ(sqlite3_file_control(m_connection, "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
        return file;
    }

    int run(const char* sql) { return sqlite3_exec(m_connection, sql, nullptr, nullptr, nullptr); }

    Temp_dir m_dir;
    Working_directory m_cwd{m_dir.path()};
    Registry m_registry;
    sqlite3* m_connection = nullptr;
    int64_t m_size = 0;
};

} // namespace

TEST_F(Sqlite_file_layer_test, reads_resources_and_zero_fills_past_the_end)
{
    ASSERT_EQ(open("file:index.meta?immutable=1"), SQLITE_OK);
    ASSERT_EQ(run("select * from file_information"), SQLITE_OK);
    sqlite3_file* handle = file();
    ASSERT_TRUE(handle && handle->pMethods);

    sqlite3_int64 size = 0;
    EXPECT_EQ(handle->pMethods->xFileSize(handle, &size), SQLITE_OK);
    EXPECT_EQ(size, m_size);

    const std::string bytes = System_info::read_file("index.meta");
    const struct
    {
        int64_t offset;
        int amount;
        int result;
        size_t present; // bytes that come from the file; the rest must be zero
    } reads[] = {
        {0, 100, SQLITE_OK, 100},
        {m_size - 100, 100, SQLITE_OK, 100},
        {m_size - 10, 100, SQLITE_IOERR_SHORT_READ, 10},
        {m_size, 50, SQLITE_IOERR_SHORT_READ, 0},
        {m_size + 4096, 50, SQLITE_IOERR_SHORT_READ, 0},
    };
    for (const auto& r : reads)
    {
        SCOPED_TRACE(r.offset);
        // The buffer starts filled with 0xaa, so trailing zeros prove the layer wrote them.
        // Reading 100 bytes at m_size - 10 gives 10 file bytes, 90 zeros and a short-read result.
        std::string buffer(static_cast<size_t>(r.amount), '\xaa');
        EXPECT_EQ(handle->pMethods->xRead(handle, &buffer[0], r.amount, r.offset), r.result);
        EXPECT_EQ(SQLITE_IOERR_SHORT_READ, 522);
        // min keeps substr's start inside the string for offsets past the end, where the expected
        // prefix is empty.
        EXPECT_EQ(buffer.substr(0, r.present), bytes.substr(std::min<size_t>(r.offset, bytes.size()), r.present));
        EXPECT_EQ(buffer.substr(r.present), std::string(buffer.size() - r.present, '\0'));
    }
}

TEST_F(Sqlite_file_layer_test, every_change_is_refused_with_an_error)
{
    Log_capture log;
    // Even a connection that asks for writing gets a read-only file.
    ASSERT_EQ(open("index.meta", SQLITE_OPEN_READWRITE), SQLITE_OK);
    // Asking for write access still yields a read-only connection: the insert fails while the
    // select succeeds.
    EXPECT_EQ(sqlite3_db_readonly(m_connection, "main"), 1);
    EXPECT_NE(run("insert into file_information values ('b', 0, 1, 0)"), SQLITE_OK);
    EXPECT_EQ(run("select count(*) from file_information"), SQLITE_OK);

    sqlite3_file* handle = file();
    ASSERT_TRUE(handle && handle->pMethods);
    const sqlite3_io_methods* methods = handle->pMethods;
    EXPECT_EQ(methods->xWrite(handle, "x", 1, 0), SQLITE_IOERR_WRITE);
    EXPECT_EQ(methods->xTruncate(handle, 0), SQLITE_IOERR_TRUNCATE);
    EXPECT_EQ(methods->xSync(handle, SQLITE_SYNC_NORMAL), SQLITE_IOERR_FSYNC);
    // Unlike the changes above, locking and unlocking report success.
    EXPECT_EQ(methods->xLock(handle, SQLITE_LOCK_EXCLUSIVE), SQLITE_OK);
    EXPECT_EQ(methods->xUnlock(handle, SQLITE_LOCK_NONE), SQLITE_OK);

    sqlite3_vfs* layer = sqlite3_vfs_find(sqlite_file_layer_name());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->xDelete(layer, "index.meta", 1), SQLITE_IOERR_DELETE);
    int exists = -1;
    EXPECT_EQ(layer->xAccess(layer, "index.meta-journal", SQLITE_ACCESS_EXISTS, &exists), SQLITE_OK);
    EXPECT_EQ(exists, 0);
    // Temporary files and journals would have to be written.
    std::vector<char> storage(static_cast<size_t>(layer->szOsFile));
    sqlite3_file* other = reinterpret_cast<sqlite3_file*>(storage.data());
    const struct
    {
        const char* name;
        int flags;
    } opens[] = {
        {nullptr, SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE},
        {"index.meta-journal", SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE},
        {"index.meta", SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_DELETEONCLOSE},
    };
    for (const auto& o : opens)
    {
        int out_flags = 0;
        EXPECT_EQ(layer->xOpen(layer, o.name, other, o.flags, &out_flags), SQLITE_CANTOPEN) << o.flags;
        // A failed open must leave pMethods null, which SQLite takes to mean no close call is
        // needed.
        EXPECT_EQ(other->pMethods, nullptr);
    }
    EXPECT_TRUE(log.contains("the resource file layer is read-only")) << log.text();
    // After all the refused changes, the file's size is unchanged.
    EXPECT_EQ(System_info::read_file("index.meta").size(), static_cast<size_t>(m_size));
}

TEST_F(Sqlite_file_layer_test, missing_database_is_a_missing_resource)
{
    Log_capture log;
    // The layer reports a missing database with the same message the registry uses for a missing
    // id.
    EXPECT_EQ(open("file:nothing.meta?immutable=1"), SQLITE_CANTOPEN);
    EXPECT_TRUE(log.contains("failure on providing resource, nothing.meta does not exist")) << log.text();
}
