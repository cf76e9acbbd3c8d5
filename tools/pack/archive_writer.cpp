/*
 * Packs every regular file under a folder into numbered data files, with an SQLite index mapping
 * each resource id to a data file, an offset and a size. pack_archive checks the options, refuses
 * to replace an existing archive unless forced, lists the files sorted by id and removes the old
 * archive. It then copies the files in that order into "<archive>.dNNN" files, starting a new one
 * when the next file would pass the size limit. Each copy yields a Row, and the rows become the
 * "<archive>.meta" index, written under a temporary name and then renamed.
 */
#include "archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file to pack: its resource id, its path on disk, and its size when it was listed.
struct Entry
{
    std::string id;
    fs::path path;
    uint64_t size;
};

struct Row
{
    std::string id;
    int64_t begin;
    int64_t size;
    int index;
};

struct Connection_closer
{
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};

struct Statement_finalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

std::string data_file_path(const std::string& archive, int index)
{
    // %03d pads to at least three digits: index 0 gives ".d000" and 1234 gives ".d1234".
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".d%03d", index);
    return archive + suffix;
}

// The data files of an archive: "<archive>.d" followed by digits only.
std::vector<fs::path> existing_data_files(const std::string& archive)
{
    std::vector<fs::path> found;
    const fs::path base(archive);
    const fs::path folder = base.has_parent_path() ? base.parent_path() : fs::path(".");
    const std::string stem = base.filename().string() + ".d";
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        // For archive "game", this matches "game.d000" and "game.d12" but not "game.d",
        // "game.d000.tmp" or "game.meta". A folder that cannot be read yields whatever was found
        // so far.
        if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
            name.find_first_not_of("0123456789", stem.size()) == std::string::npos)
            found.push_back(it->path());
    }
    return found;
}

bool list_files(const Pack_options& options, std::vector<Entry>& entries, std::string& error)
{
    std::error_code code;
    const fs::path root(options.directory);
    if (!fs::is_directory(root, code))
    {
        error = "'" + options.directory + "' is not a folder";
        return false;
    }
    for (fs::recursive_directory_iterator it(root, code), end; it != end; it.increment(code))
    {
        if (code)
            break;
        if (!it->is_regular_file(code))
            continue;
        // An id is the prefix plus the path relative to the folder, with '/' separators. Prefix
        // "data/" and the file "maps/a.map" give "data/maps/a.map".
        const std::string relative = it->path().lexically_relative(root).generic_string();
        entries.push_back({options.prefix + relative, it->path(), static_cast<uint64_t>(it->file_size(code))});
        if (code)
            break;
    }
    if (code)
    {
        error = "cannot list '" + options.directory + "': " + code.message();
        return false;
    }
    // Sorting by id fixes the order of bytes in the data files and the order of rows, whatever
    // order the folder is read in.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return true;
}

// Appends the file to the open data file and tells how many bytes it had.
bool copy_file(const fs::path& path, int out, int64_t& copied, std::string& error)
{
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        error = "cannot open '" + path.string() + "': " + std::strerror(errno);
        return false;
    }
    // A 1 MiB buffer, kept per thread and reused by every call.
    static thread_local std::vector<char> buffer(1 << 20);
    copied = 0;
    bool ok = true;
    for (;;)
    {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        // Reads and writes interrupted by a signal are retried, and a short write loops until
        // every byte read so far is written.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            if (got < 0)
            {
                error = "cannot read '" + path.string() + "': " + std::strerror(errno);
                ok = false;
            }
            break;
        }
        for (ssize_t written = 0; written < got;)
        {
            const ssize_t put = write(out, buffer.data() + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                error = std::string("cannot write a data file: ") + std::strerror(errno);
                close(in);
                return false;
            }
            written += put;
        }
        // copied counts the bytes actually read, and the caller records that count rather than the
        // size listed earlier.
        copied += got;
    }
    close(in);
    return ok;
}

bool write_data_files(const Pack_options& options, const std::vector<Entry>& entries, std::vector<Row>& rows,
                      int& data_files, const std::function<void(const Pack_progress&)>& progress,
                      std::string& error)
{
    uint64_t bytes_total = 0;
    for (const Entry& entry : entries)
        bytes_total += entry.size;

    Pack_progress state{0, entries.size(), 0, bytes_total};
    int out = -1;
    int index = -1;
    int64_t offset = 0;
    for (const Entry& entry : entries)
    {
        // A new data file starts when none is open, or when the current one holds data and this
        // non-empty file would carry it past the limit. With a limit of 100, offset 60 and a
        // 50-byte file, 110 > 100 starts the next one. A file larger than the limit goes alone
        // into a fresh data file, and an empty file never starts one.
        const bool full = entry.size > 0 && offset > 0 &&
                          static_cast<uint64_t>(offset) + entry.size > static_cast<uint64_t>(options.max_data_file_size);
        if (out < 0 || full)
        {
            if (out >= 0 && close(out) != 0)
            {
                error = std::string("cannot write a data file: ") + std::strerror(errno);
                return false;
            }
            const std::string path = data_file_path(options.archive, ++index);
            out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0)
            {
                error = "cannot create '" + path + "': " + std::strerror(errno);
                return false;
            }
            offset = 0;
        }
        int64_t copied = 0;
        if (!copy_file(entry.path, out, copied, error))
        {
            close(out);
            return false;
        }
        rows.push_back({entry.id, offset, copied, index});
        offset += copied;
        ++state.files_done;
        state.bytes_done += static_cast<uint64_t>(copied);
        if (progress)
            progress(state);
    }
    if (out >= 0 && close(out) != 0)
    {
        error = std::string("cannot write a data file: ") + std::strerror(errno);
        return false;
    }
    // index stays -1 when there are no entries, so no data file is created and data_files is 0.
    data_files = index + 1;
    return true;
}

bool write_index(const std::string& path, const std::vector<Row>& rows, long revision, std::string& error)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, Connection_closer> connection(raw);
    // When raw is null there is no connection to ask for a message, so "out of memory" is reported
    // instead.
    auto fail = [&](const char* what) {
        error = std::string(what) + " '" + path + "': " + (raw ? sqlite3_errmsg(raw) : "out of memory");
        return false;
    };
    if (opened != SQLITE_OK)
        return fail("cannot create");

    // The index runs with no journal and no syncing because the file is only renamed into place
    // after every write succeeds. All inserts run in the single transaction opened by the trailing
    // begin.
    const char* const schema =
        "pragma journal_mode = off;"
        "pragma synchronous = off;"
        "create table file_information (resource_id text not null, file_begin integer not null,"
        " file_size integer not null, file_index integer not null);"
        "create table archive_information (property text not null, value);"
        "begin;";
    if (sqlite3_exec(raw, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot write");

    sqlite3_stmt* insert_raw = nullptr;
    if (sqlite3_prepare_v2(raw, "insert into file_information values (?1, ?2, ?3, ?4)", -1, &insert_raw,
                           nullptr) != SQLITE_OK)
        return fail("cannot write");
    std::unique_ptr<sqlite3_stmt, Statement_finalizer> insert(insert_raw);
    for (const Row& row : rows)
    {
        // SQLITE_STATIC works because row.id outlives the step. The reset lets the next row's
        // bindings replace these.
        sqlite3_bind_text(insert_raw, 1, row.id.data(), static_cast<int>(row.id.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert_raw, 2, row.begin);
        sqlite3_bind_int64(insert_raw, 3, row.size);
        sqlite3_bind_int(insert_raw, 4, row.index);
        if (sqlite3_step(insert_raw) != SQLITE_DONE)
            return fail("cannot write");
        sqlite3_reset(insert_raw);
    }
    insert.reset();

    // The revision is stored as one property row, and the commit closes the transaction opened in
    // the schema.
    const std::string tail = "insert into archive_information values ('revision', " + std::to_string(revision) +
                             ");"
                             // Covers the engine's lookup, so a lookup never visits the
                             // table itself; built after the rows in one sorted pass.
                             "create index file_information_by_id on file_information"
                             " (resource_id, file_begin, file_size, file_index);"
                             "commit;";
    if (sqlite3_exec(raw, tail.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot write");
    // Closing here completes the file before the caller renames it.
    connection.reset();
    return true;
}

} // namespace

Pack_result pack_archive(const Pack_options& options, const std::function<void(const Pack_progress&)>& progress)
{
    Pack_result result;
    if (options.archive.empty() || options.max_data_file_size <= 0)
    {
        result.error = "an archive name and a positive maximum data file size are needed";
        return result;
    }
    const std::string index_path = options.archive + ".meta";
    const std::vector<fs::path> old_data_files = existing_data_files(options.archive);
    std::error_code code;
    // Either an index or any leftover data file counts as an existing archive.
    if (!options.force && (fs::exists(index_path, code) || !old_data_files.empty()))
    {
        result.error = "archive '" + options.archive + "' exists; use --force to replace it";
        return result;
    }

    std::vector<Entry> entries;
    // Listing comes before any removal, so a missing or unreadable source folder leaves the old
    // archive as it was.
    if (!list_files(options, entries, result.error))
        return result;

    // The old archive goes first, so that no stale data file of a larger
    // earlier build survives beside the new ones.
    fs::remove(index_path, code);
    for (const fs::path& path : old_data_files)
        fs::remove(path, code);

    std::vector<Row> rows;
    if (!write_data_files(options, entries, rows, result.data_files, progress, result.error))
        return result;

    // The index appears last and whole, so a build that stops half-way never
    // leaves an index that points into missing data.
    const std::string temporary = index_path + ".tmp";
    // Any existing .tmp is removed first because its tables would make the create table statements
    // fail. It is removed again if writing fails.
    fs::remove(temporary, code);
    if (!write_index(temporary, rows, options.revision, result.error))
    {
        fs::remove(temporary, code);
        return result;
    }
    // A failed rename leaves the new data files without an index and reports the error.
    fs::rename(temporary, index_path, code);
    if (code)
    {
        result.error = "cannot create '" + index_path + "': " + code.message();
        return result;
    }
    result.ok = true;
    result.files = rows.size();
    return result;
}
