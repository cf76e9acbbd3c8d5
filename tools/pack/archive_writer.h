#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Builds an archive from a folder: the index "<archive>.meta" (an SQLite
// database with the tables file_information and archive_information) and the
// data files "<archive>.d000", "<archive>.d001"... holding the files' bytes
// back to back. Resource ids are the paths below the folder with "/"
// separators and the prefix in front; they are packed in byte order, so the
// same folder always gives the same archive.
struct Pack_options
{
    std::string archive;   // output path without extension
    std::string directory; // folder to pack
    std::string prefix;
    // A new data file is started when the next file would make the current
    // one larger than this; a larger file gets a data file of its own.
    int64_t max_data_file_size = int64_t(1) << 30;
    long revision = 0;
    // Replace an existing archive of that name instead of refusing.
    bool force = false;
};

struct Pack_progress
{
    size_t files_done;
    size_t files_total;
    uint64_t bytes_done;
    uint64_t bytes_total;
};

struct Pack_result
{
    bool ok = false;
    std::string error;
    size_t files = 0;
    int data_files = 0;
};

Pack_result pack_archive(const Pack_options& options,
                         const std::function<void(const Pack_progress&)>& progress = nullptr);
