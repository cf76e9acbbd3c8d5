#pragma once

#include "file_map.h"
#include "resource_provider.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Serves the resources of an archive: an SQLite index "<name>.meta", read
// through the registry, and data files "<name>.d000", "<name>.d001"... that
// hold the bytes back to back. Each resource maps its own window of a data
// file; data files stay open from first use until the provider is destroyed.
//
// Ids in the index carry the archive's prefix ("german/" for the language
// archive); lookups add it, find_resources returns ids with it.
//
// Safe for concurrent use: one lock serialises the connection and the table
// of data files.
class Archive_provider : public Resource_provider
{
public:
    // An index that cannot be opened is logged; the provider then stays
    // usable but empty (see is_open).
    Archive_provider(std::string name, std::string prefix);
    ~Archive_provider() override;

    Archive_provider(const Archive_provider&) = delete;
    Archive_provider& operator=(const Archive_provider&) = delete;

    // The index's 'revision' property, -1 when there is none.
    int get_revision() override;
    // SQL LIKE over the stored ids: "*" and "?" become "%" and "_", ASCII
    // letters match in either case, "_" and "%" stay wildcards.
    Stringvec find_resources(const std::string& pattern) override;
    // Null when the id is not indexed exactly once (quietly) or its row or
    // data file is unusable (logged).
    std::unique_ptr<Resource> get_resource(const std::string& id) override;
    bool has_resource(const std::string& id) override;

    // False when the index could not be opened; start-up may leave such an
    // archive out.
    bool is_open() const { return m_connection != nullptr; }

    // The names of the archives found damaged so far in this process (an
    // index that cannot be opened or read, an entry outside its data file, a
    // missing data file), each once, in the order found: what start-up names
    // when the game cannot go on.
    static Stringvec get_damaged_archives();

private:
    struct Statement_deleter
    {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Statement_deleter>;

    struct Location
    {
        File_map* data_file;
        int64_t offset;
        int64_t size;
    };

    // Logged by the caller; remembers this archive among the damaged ones.
    void note_damage();
    bool open_index();
    void close_index();
    Statement prepare(const char* sql);
    // Under m_mutex: where the resource's bytes lie, or false when it must
    // not be served.
    bool locate(const std::string& full_id, Location& location);
    File_map* data_file(int index, const std::string& full_id);

    std::string m_name;
    std::string m_prefix;
    std::mutex m_mutex;
    sqlite3* m_connection = nullptr;
    Statement m_has_statement;
    Statement m_locate_statement;
    Statement m_find_statement;
    Statement m_revision_statement;
    std::vector<std::unique_ptr<File_map>> m_data_files;
};
