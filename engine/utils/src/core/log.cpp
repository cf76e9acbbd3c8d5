/*
 * Keeps one process-wide log file behind a mutex and writes each entry to it as an XML element and
 * to standard output. open ends any file already open with the footer before opening the next, and
 * close writes the footer, so a file is complete XML only once it is closed or replaced.
 * open_rotated prunes the game's old files, derives the next number from the newest one and passes
 * the path to open. message and log_message both end in write_entry.
 */
#include "core/log.h"

#include "core/string_utils.h"
#include "core/system_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

// Every method that touches the three globals holds it, so a close cannot free the FILE while
// another thread writes.
std::mutex g_log_mutex;
FILE* g_log_file = nullptr;
std::string g_log_path;

const char* const k_header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<log:logging>\n";
const char* const k_footer = "</log:logging>\n";

// Names in `directory` that belong to the logs of `game_id`.
std::vector<std::string> list_logs(const std::string& directory, const std::string& game_id)
{
    // A prefix match: "<id>-log-3.log" counts, as does any other entry starting with "<id>-log".
    const std::string stem = game_id + "-log";
    std::vector<std::string> logs;
    for (const std::string& name : System_info::list_files(directory))
        if (name.compare(0, stem.size(), stem) == 0)
            logs.push_back(name);
    return logs;
}

// The log with the newest last-write time; the first in listing order wins ties.
std::vector<std::string>::const_iterator newest_or_oldest(const std::vector<std::string>& logs,
                                                          const std::string& directory, bool newest)
{
    // With newest false the comparison flips to the earliest time; end comes back only for an
    // empty list. A file whose time cannot be read gives 0 and counts as oldest.
    auto chosen = logs.end();
    int64_t chosen_time = 0;
    for (auto it = logs.begin(); it != logs.end(); ++it)
    {
        const int64_t time = System_info::get_file_time(directory + *it);
        if (chosen == logs.end() || (newest ? time > chosen_time : time < chosen_time))
        {
            chosen = it;
            chosen_time = time;
        }
    }
    return chosen;
}

} // namespace

bool Log::open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    if (g_log_file)
    {
        std::fputs(k_footer, g_log_file);
        std::fclose(g_log_file);
    }
    g_log_file = std::fopen(path.c_str(), "wb");
    if (!g_log_file)
        return false;
    g_log_path = path;
    std::fputs(k_header, g_log_file);
    std::fflush(g_log_file);
    return true;
}

std::string Log::open_rotated(const std::string& directory, const std::string& game_id)
{
    std::string dir = directory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';

    std::vector<std::string> logs = list_logs(dir, game_id);
    // Pruning to five before the new file exists leaves at most six; erasing the name keeps the
    // next pass from choosing it again.
    while (logs.size() > 5)
    {
        auto oldest = newest_or_oldest(logs, dir, false);
        System_info::delete_file(dir + *oldest);
        logs.erase(oldest);
    }

    logs = list_logs(dir, game_id);
    // Example: if the newest file is "g-log-7.log" the new one is "g-log-8.log"; with no file, or
    // no digits after the stem, number stays 1 and the new file is numbered 2.
    long number = 1;
    auto newest = newest_or_oldest(logs, dir, true);
    if (newest != logs.end())
    {
        const std::string numbered = game_id + "-log-";
        if (newest->compare(0, numbered.size(), numbered) == 0)
        {
            const char* digits = newest->c_str() + numbered.size();
            char* end = nullptr;
            const long parsed = std::strtol(digits, &end, 10);
            // strtol accepts leading blanks and a sign, so the first character must itself be a
            // digit.
            if (end != digits && *digits >= '0' && *digits <= '9')
                number = parsed;
        }
    }

    const std::string path = str_format("%s%s-log-%ld.log", dir.c_str(), game_id.c_str(), number + 1);
    open(path);
    return path;
}

void Log::close()
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    if (!g_log_file)
        return;
    std::fputs(k_footer, g_log_file);
    std::fclose(g_log_file);
    g_log_file = nullptr;
}

std::string Log::get_path()
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    return g_log_path;
}

bool Log::is_open()
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    return g_log_file != nullptr;
}

void Log::write_entry(const char* message, const char* module, const char* severity, const char* file,
                      int line)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);

    std::lock_guard<std::mutex> lock(g_log_mutex);
    if (g_log_file)
    {
        std::fprintf(g_log_file,
                     "<log:entry>\n\t<log:date>%04d-%02d-%02d %02d:%02d:%02d</log:date>\n"
                     "\t<log:module>%s</log:module>\n\t<log:severity>%s</log:severity>\n"
                     "\t<log:message>%s</log:message>\n\t<log:file>%s:%d</log:file>\n</log:entry>\n",
                     utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                     module, severity, message, file, line);
        // Flushed per entry so that a crash right after still leaves the entry in the file.
        std::fflush(g_log_file);
    }
    std::printf("%s\n\t%s in module '%s' at %s:%d\n", message, severity, module, file, line);
    std::fflush(stdout);
}

void Log::message(const char* module, const char* severity, const char* file, int line, const char* format,
                  ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = str_vformat(format, args);
    va_end(args);
    write_entry(text.c_str(), module, severity, file, line);
}

void log_message(const std::string& module, const std::string& severity, const std::string& file, int line,
                 const std::string& message)
{
    Log::write_entry(message.c_str(), module.c_str(), severity.c_str(), file.c_str(), line);
}
