#pragma once

#include "core/string_utils.h"

#include <cstdint>
#include <string>

// A file time broken down into calendar fields (UTC).
struct Detailed_time
{
    int year = 0;
    int month = 0;       // 1-12
    int day_of_week = 0; // 0 = Sunday
    int day = 0;
    int hour = 0;
    int minute = 0;
    int seconds = 0;
    int milliseconds = 0;
};

// The engine's thin, stateless layer over the operating system. Paths are
// UTF-8 with "/" separators. File times are 100 ns ticks since 1601-01-01 UTC.
class System_info
{
public:
    static uint64_t get_physical_memory_size();
    static uint64_t get_physical_memory_available();
    static int get_memory_page_size();

    // Size of the file in bytes; -1 (with a logged refusal) when it cannot be sized.
    static int64_t get_filesize(const std::string& path);
    // True for a regular file that can be opened for reading; directories count as absent.
    static bool file_exists(const std::string& path);
    static bool directory_exists(const std::string& path);
    // All entries of the directory in the platform's order, "." and ".." included.
    static Stringvec list_files(const std::string& directory);
    static std::string get_current_working_dir();
    // Creates a new empty file with a unique name in the temporary folder.
    static std::string get_temp_file();
    // $XDG_DATA_HOME, or ~/.local/share, always with a trailing "/".
    static std::string get_appdata_dir();
    static int64_t get_time();
    static int64_t get_file_time(const std::string& path);
    static void time_to_detailed_time(int64_t time, Detailed_time& detailed_time);
    static void delete_file(const std::string& path);
    static bool create_directory(const std::string& path);
    // Looks for a visible game window with this title to bring forward.
    static bool checks_double_run(const std::string& title);
    // The whole file, or an empty string when it cannot be read completely.
    static std::string read_file(const std::string& path);
    static bool write_file(const std::string& path, const std::string& content);
};
