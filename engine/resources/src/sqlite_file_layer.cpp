#include "sqlite_file_layer.h"

#include "core/assertion.h"
#include "resources.h"

#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace {

const char* const k_layer_name = "engine_resources";

// An open database file: SQLite's handle followed by what the layer keeps.
struct Resource_file
{
    sqlite3_file base;
    Resource* resource; // owned; SQLite's raw storage cannot hold a smart pointer
    int lock_level;
};

Resource_file* as_resource_file(sqlite3_file* file)
{
    return reinterpret_cast<Resource_file*>(file);
}

int refuse_change(const char* what, int error_code)
{
    REFUSE("resource", "the resource file layer is read-only, %s refused", what);
    return error_code;
}

int file_close(sqlite3_file* file)
{
    Resource_file* self = as_resource_file(file);
    delete self->resource;
    self->resource = nullptr;
    return SQLITE_OK;
}

// Reads past the end leave zeros in the rest of the buffer, as SQLite
// requires of a short read.
int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    Resource* resource = as_resource_file(file)->resource;
    size_t copied = 0;
    if (offset >= 0 && resource->seek(offset, Resource::RES_SEEK_SET) == 0)
        copied = resource->read(buffer, static_cast<size_t>(amount));
    if (copied == static_cast<size_t>(amount))
        return SQLITE_OK;
    std::memset(static_cast<char*>(buffer) + copied, 0, static_cast<size_t>(amount) - copied);
    return SQLITE_IOERR_SHORT_READ;
}

int file_write(sqlite3_file*, const void*, int, sqlite3_int64)
{
    return refuse_change("write", SQLITE_IOERR_WRITE);
}

int file_truncate(sqlite3_file*, sqlite3_int64)
{
    return refuse_change("truncate", SQLITE_IOERR_TRUNCATE);
}

int file_sync(sqlite3_file*, int)
{
    return refuse_change("sync", SQLITE_IOERR_FSYNC);
}

int file_size(sqlite3_file* file, sqlite3_int64* size)
{
    *size = as_resource_file(file)->resource->get_size();
    return SQLITE_OK;
}

// Nothing can change the data under a reader, so locks are only recorded.
int file_lock(sqlite3_file* file, int level)
{
    as_resource_file(file)->lock_level = level;
    return SQLITE_OK;
}

int file_check_reserved_lock(sqlite3_file* file, int* reserved)
{
    *reserved = as_resource_file(file)->lock_level >= SQLITE_LOCK_RESERVED;
    return SQLITE_OK;
}

int file_control(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

int file_sector_size(sqlite3_file*)
{
    return 0;
}

int file_device_characteristics(sqlite3_file*)
{
    return SQLITE_IOCAP_IMMUTABLE;
}

const sqlite3_io_methods k_io_methods = {
    1, // version: no shared memory, no memory-mapped fetches
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_lock,
    file_check_reserved_lock,
    file_control,
    file_sector_size,
    file_device_characteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

sqlite3_vfs* system_layer()
{
    static sqlite3_vfs* const layer = sqlite3_vfs_find(nullptr);
    return layer;
}

// Only main databases exist here: journals, temporary and transient files
// would all have to be written.
int layer_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags)
{
    file->pMethods = nullptr;
    if (!name || !(flags & SQLITE_OPEN_MAIN_DB) || (flags & SQLITE_OPEN_DELETEONCLOSE))
        return refuse_change("temporary or journal file", SQLITE_CANTOPEN);
    Resources* resources = Resources::find_instance();
    if (!resources)
        return SQLITE_CANTOPEN;
    std::unique_ptr<Resource> resource = resources->get_resource(name);
    if (!resource)
        return SQLITE_CANTOPEN;

    Resource_file* self = as_resource_file(file);
    self->resource = resource.release();
    self->lock_level = SQLITE_LOCK_NONE;
    file->pMethods = &k_io_methods;
    if (out_flags)
        *out_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB;
    return SQLITE_OK;
}

int layer_delete(sqlite3_vfs*, const char*, int)
{
    return refuse_change("delete", SQLITE_IOERR_DELETE);
}

// No journal or other companion file ever exists.
int layer_access(sqlite3_vfs*, const char*, int, int* result)
{
    *result = 0;
    return SQLITE_OK;
}

int layer_full_pathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    const size_t length = std::strlen(name);
    if (length >= static_cast<size_t>(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

void* layer_dl_open(sqlite3_vfs*, const char*)
{
    return nullptr;
}

void layer_dl_error(sqlite3_vfs*, int size, char* message)
{
    sqlite3_snprintf(size, message, "the resource file layer loads no extensions");
}

void (*layer_dl_sym(sqlite3_vfs*, void*, const char*))(void)
{
    return nullptr;
}

void layer_dl_close(sqlite3_vfs*, void*)
{
}

int layer_randomness(sqlite3_vfs*, int size, char* out)
{
    return system_layer()->xRandomness(system_layer(), size, out);
}

int layer_sleep(sqlite3_vfs*, int microseconds)
{
    return system_layer()->xSleep(system_layer(), microseconds);
}

int layer_current_time(sqlite3_vfs*, double* time)
{
    return system_layer()->xCurrentTime(system_layer(), time);
}

int layer_get_last_error(sqlite3_vfs*, int, char*)
{
    return 0;
}

int layer_current_time_int64(sqlite3_vfs*, sqlite3_int64* time)
{
    return system_layer()->xCurrentTimeInt64(system_layer(), time);
}

sqlite3_vfs g_layer = {
    2, // version: adds xCurrentTimeInt64
    sizeof(Resource_file),
    1024, // longest resource id SQLite may hand to the layer
    nullptr,
    k_layer_name,
    nullptr,
    layer_open,
    layer_delete,
    layer_access,
    layer_full_pathname,
    layer_dl_open,
    layer_dl_error,
    layer_dl_sym,
    layer_dl_close,
    layer_randomness,
    layer_sleep,
    layer_current_time,
    layer_get_last_error,
    layer_current_time_int64,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

void install_sqlite_file_layer()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Found before registering, so that the system's layer is the one we
        // borrow the clock and randomness from.
        ENGINE_ASSERT(system_layer() != nullptr);
        const int result = sqlite3_vfs_register(&g_layer, 0);
        ENGINE_ASSERT(result == SQLITE_OK);
    });
}

const char* sqlite_file_layer_name()
{
    return k_layer_name;
}
