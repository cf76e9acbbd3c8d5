#pragma once

#include "filesystem_provider.h"
#include "resource.h"
#include "resources.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Writes `bytes` to `path`, creating the folders above it.
inline void write_bytes(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path file(path);
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything from the resource's current position on.
inline std::string read_rest(Resource& resource)
{
    std::string bytes(static_cast<size_t>(resource.get_size()), '\0');
    bytes.resize(resource.read(&bytes[0], bytes.size()));
    return bytes;
}

// Archives find their data files relative to the working directory; tests
// work inside their temporary folder for as long as this lives.
class Working_directory
{
public:
    explicit Working_directory(const std::string& path) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~Working_directory() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

// The registry with its SQLite file layer and the working directory as its
// root provider, the way the game starts. Further providers are removed (not
// destroyed) with it.
class Registry
{
public:
    Registry() : m_resources(Resources::init_instance(true)) { m_resources->add_resource_provider(&m_root); }
    ~Registry()
    {
        while (!m_resources->get_resource_providers().empty())
            m_resources->remove_resource_provider(m_resources->get_resource_providers().front());
        Resources::release();
    }

    Resources& operator*() const { return *m_resources; }
    Resources* operator->() const { return m_resources; }

private:
    Resources* m_resources;
    Filesystem_provider m_root{"."};
};

// One row of a hand-written index; every value is stored as the given text.
struct Index_row
{
    std::string resource_id;
    std::string file_begin;
    std::string file_size;
    std::string file_index;
};

inline void exec_sql(sqlite3* connection, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

// Writes an index database the way other tools might: the rows in the given
// order, a revision row unless `revision` is empty. Untyped columns keep the
// values as text; with `integer_columns`, SQLite stores what looks numeric as
// a number.
inline void write_index(const std::string& path, const std::vector<Index_row>& rows,
                        const std::string& revision = "1", bool integer_columns = false)
{
    std::filesystem::remove(path);
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
    exec_sql(connection, integer_columns ? "create table file_information (resource_id text, file_begin integer,"
                                           " file_size integer, file_index integer);"
                                         : "create table file_information (resource_id, file_begin, file_size, file_index);");
    exec_sql(connection, "create table archive_information (property, value);");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection, "insert into file_information values (?1, ?2, ?3, ?4)", -1, &insert,
                                 nullptr),
              SQLITE_OK);
    for (const Index_row& row : rows)
    {
        const std::string* values[] = {&row.resource_id, &row.file_begin, &row.file_size, &row.file_index};
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(insert, i + 1, values[i]->data(), static_cast<int>(values[i]->size()),
                              SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (!revision.empty())
        exec_sql(connection, "insert into archive_information values ('revision', '" + revision + "')");
    ASSERT_EQ(sqlite3_close(connection), SQLITE_OK);
}
