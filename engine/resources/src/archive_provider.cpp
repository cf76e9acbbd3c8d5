#include "archive_provider.h"

#include "archive_resource.h"
#include "core/assertion.h"
#include "core/string_utils.h"
#include "sqlite_file_layer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sqlite3.h>

namespace {

const char* const k_has_sql = "select 1 from file_information where resource_id = ?1 limit 1";
const char* const k_locate_sql = "select file_begin,file_size,file_index from file_information where resource_id = ?1";
const char* const k_find_sql = "select resource_id from file_information where resource_id like ?1";
const char* const k_revision_sql = "select value from archive_information where property = 'revision'";

// A whole decimal number that fits 64 bits.
bool parse_int64(const std::string& text, int64_t& value)
{
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    value = parsed;
    return true;
}

struct Index_value
{
    int64_t value = 0;
    bool valid = false;
    std::string text; // as stored, when it was not an integer

    std::string shown() const { return text.empty() && valid ? std::to_string(value) : text; }
};

// One run of a prepared statement with its text parameter; the statement is
// reset for the next run when this goes.
class Statement_run
{
public:
    Statement_run(sqlite3_stmt* statement, const std::string* parameter = nullptr) : m_statement(statement)
    {
        if (parameter)
            m_failed = parameter->size() > INT_MAX ||
                       sqlite3_bind_text(m_statement, 1, parameter->data(), static_cast<int>(parameter->size()),
                                         SQLITE_STATIC) != SQLITE_OK;
    }

    ~Statement_run()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

    Statement_run(const Statement_run&) = delete;
    Statement_run& operator=(const Statement_run&) = delete;

    // True while rows come; a failure is logged and ends the rows.
    bool next_row()
    {
        if (m_failed)
            return false;
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
        {
            char* sql = sqlite3_expanded_sql(m_statement);
            REFUSE("resource", "sql error occured with sql string %s", sql ? sql : sqlite3_sql(m_statement));
            sqlite3_free(sql);
            m_failed = true;
        }
        return false;
    }

    bool failed() const { return m_failed; }

    // Offsets, sizes and file numbers may be stored as integers or as text;
    // either way only a whole decimal number that fits 64 bits is valid.
    Index_value integer(int column) const
    {
        Index_value value;
        if (sqlite3_column_type(m_statement, column) == SQLITE_INTEGER)
        {
            value.value = sqlite3_column_int64(m_statement, column);
            value.valid = true;
        }
        else
        {
            value.text = text(column);
            value.valid = parse_int64(value.text, value.value);
        }
        return value;
    }

    std::string text(int column) const
    {
        const unsigned char* text = sqlite3_column_text(m_statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string();
    }

private:
    sqlite3_stmt* m_statement;
    bool m_failed = false;
};

// The URI path of a file name: everything but unreserved characters
// escaped, so that "?", "#" and "%" in archive names stay part of the name.
std::string uri_path(const std::string& name)
{
    static const char k_hex[] = "0123456789ABCDEF";
    std::string path;
    for (const unsigned char c : name)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
        {
            path += static_cast<char>(c);
        }
        else
        {
            path += '%';
            path += k_hex[c >> 4];
            path += k_hex[c & 15];
        }
    }
    return path;
}

std::mutex g_damaged_mutex;
Stringvec g_damaged_archives;

} // namespace

Stringvec Archive_provider::get_damaged_archives()
{
    std::lock_guard<std::mutex> lock(g_damaged_mutex);
    return g_damaged_archives;
}

void Archive_provider::note_damage()
{
    std::lock_guard<std::mutex> lock(g_damaged_mutex);
    if (std::find(g_damaged_archives.begin(), g_damaged_archives.end(), m_name) == g_damaged_archives.end())
        g_damaged_archives.push_back(m_name);
}

void Archive_provider::Statement_deleter::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Archive_provider::Archive_provider(std::string name, std::string prefix)
    : m_name(std::move(name)), m_prefix(std::move(prefix))
{
    if (!open_index())
    {
        REFUSE("resource", "failure on accessing archive meta db %s", (m_name + ".meta").c_str());
        note_damage();
        close_index();
    }
}

Archive_provider::~Archive_provider()
{
    close_index();
}

bool Archive_provider::open_index()
{
    const std::string uri = "file:" + uri_path(m_name + ".meta") + "?immutable=1";
    // The provider's own lock serialises every use of the connection, so
    // SQLite's per-call locking would only add cost.
    if (sqlite3_open_v2(uri.c_str(), &m_connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        sqlite_file_layer_name()) != SQLITE_OK)
        return false;
    // Sorting must never ask the read-only file layer for a temporary file.
    if (sqlite3_exec(m_connection, "pragma temp_store = memory", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // Preparing reads the schema, so this is where a file that is no SQLite
    // database, or has no file table, shows.
    m_has_statement = prepare(k_has_sql);
    m_locate_statement = prepare(k_locate_sql);
    m_find_statement = prepare(k_find_sql);
    if (!m_has_statement || !m_locate_statement || !m_find_statement)
        return false;
    m_revision_statement = prepare(k_revision_sql);
    if (!m_revision_statement)
        REFUSE("resource", "sql error occured with sql string %s", k_revision_sql);
    return true;
}

void Archive_provider::close_index()
{
    m_has_statement.reset();
    m_locate_statement.reset();
    m_find_statement.reset();
    m_revision_statement.reset();
    // Closing can only fail while statements are unfinalised; the connection
    // may also be a failed open, which must be closed too.
    sqlite3_close(m_connection);
    m_connection = nullptr;
}

Archive_provider::Statement Archive_provider::prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

int Archive_provider::get_revision()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_revision_statement)
        return -1;
    Statement_run run(m_revision_statement.get());
    if (!run.next_row())
    {
        if (run.failed())
            note_damage();
        return -1;
    }
    return static_cast<int>(std::strtol(run.text(0).c_str(), nullptr, 10));
}

Stringvec Archive_provider::find_resources(const std::string& pattern)
{
    std::string like = pattern;
    for (char& c : like)
    {
        if (c == '*')
            c = '%';
        else if (c == '?')
            c = '_';
    }

    Stringvec found;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!is_open())
        return found;
    Statement_run run(m_find_statement.get(), &like);
    while (run.next_row())
        found.push_back(run.text(0));
    if (run.failed())
        note_damage();
    return found;
}

bool Archive_provider::has_resource(const std::string& id)
{
    const std::string full_id = m_prefix + id;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!is_open())
        return false;
    Statement_run run(m_has_statement.get(), &full_id);
    const bool found = run.next_row();
    if (run.failed())
        note_damage();
    return found;
}

std::unique_ptr<Resource> Archive_provider::get_resource(const std::string& id)
{
    std::string full_id = m_prefix + id;
    Location location;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!is_open() || !locate(full_id, location))
            return nullptr;
    }
    // Data files stay open for the provider's life, so the window can be
    // made without the lock.
    std::unique_ptr<File_map_view> view =
        location.size > 0 ? location.data_file->create_view(location.offset, static_cast<size_t>(location.size))
                          : nullptr;
    return std::make_unique<Archive_resource>(std::move(full_id), std::move(view), location.size);
}

bool Archive_provider::locate(const std::string& full_id, Location& location)
{
    Index_value begin, size, index;
    {
        Statement_run run(m_locate_statement.get(), &full_id);
        if (!run.next_row())
        {
            if (run.failed())
                note_damage();
            return false;
        }
        begin = run.integer(0);
        size = run.integer(1);
        index = run.integer(2);
        // An id indexed twice is not this archive's to serve.
        if (run.next_row() || run.failed())
        {
            if (run.failed())
                note_damage();
            return false;
        }
    }

    if (!begin.valid || !size.valid || !index.valid || begin.value < 0 || size.value < 0 || index.value < 0 ||
        index.value > INT_MAX)
    {
        REFUSE("resource", "failure on providing resource %s, archive %s indexes it at file_begin '%s', "
               "file_size '%s', file_index '%s'", full_id.c_str(), m_name.c_str(), begin.shown().c_str(),
               size.shown().c_str(), index.shown().c_str());
        note_damage();
        return false;
    }
    location.offset = begin.value;
    location.size = size.value;

    location.data_file = data_file(static_cast<int>(index.value), full_id);
    if (!location.data_file)
        return false;
    const int64_t file_size = location.data_file->get_size();
    if (location.offset > file_size || location.size > file_size - location.offset)
    {
        REFUSE("resource", "failure on providing resource %s, its %lld bytes at %lld lie outside data file %d "
               "of archive %s (%lld bytes)", full_id.c_str(), static_cast<long long>(location.size),
               static_cast<long long>(location.offset), static_cast<int>(index.value), m_name.c_str(),
               static_cast<long long>(file_size));
        note_damage();
        return false;
    }
    return true;
}

File_map* Archive_provider::data_file(int index, const std::string& full_id)
{
    if (static_cast<size_t>(index) < m_data_files.size() && m_data_files[index])
        return m_data_files[index].get();

    const std::string path = str_format("%s%s%03d", m_name.c_str(), ".d", index);
    std::unique_ptr<File_map> map = File_map::create(path);
    if (!map)
    {
        REFUSE("resource", "failure on providing resource %s, data file %s cannot be opened", full_id.c_str(),
               path.c_str());
        note_damage();
        return nullptr;
    }
    // Grown only for files that exist, so a wild index cannot make the table huge.
    if (m_data_files.size() <= static_cast<size_t>(index))
        m_data_files.resize(static_cast<size_t>(index) + 1);
    m_data_files[index] = std::move(map);
    return m_data_files[index].get();
}
