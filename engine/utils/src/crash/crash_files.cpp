/*
 * Builds the names of crash reports and dumps from the data folder, game id and run number,
 * recovers that number from a log file name, and prunes old files. The folder is prepended as is,
 * so it must end in "/". rotate gets the matching files from crash_files ordered oldest first, so
 * its loops delete from the front.
 */
#include "crash/crash_files.h"

#include "core/string_utils.h"
#include "core/system_info.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Crash_files {

namespace {

bool has_suffix(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names "<id>-crash-*<suffix>" in the folder, oldest first (by last-write
// time, then by name).
std::vector<std::string> crash_files(const std::string& folder, const std::string& game_id, const char* suffix)
{
    const std::string stem = game_id + "-crash-";
    std::vector<std::pair<int64_t, std::string>> found;
    for (const std::string& name : System_info::list_files(folder))
        if (name.compare(0, stem.size(), stem) == 0 && has_suffix(name, suffix))
            found.emplace_back(System_info::get_file_time(folder + name), name);
    // Pairs sort by time, then by name, so equal times still give a fixed order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

} // namespace

std::string report_path(const std::string& folder, const std::string& game_id, int run_number)
{
    return str_format("%s%s-crash-%d.txt", folder.c_str(), game_id.c_str(), run_number);
}

std::string core_path(const std::string& folder, const std::string& game_id, int run_number)
{
    return str_format("%s%s-crash-%d.core", folder.c_str(), game_id.c_str(), run_number);
}

int run_number_of_log(const std::string& log_path, const std::string& game_id)
{
    const std::string stem = game_id + "-log-";
    // The last occurrence counts: "/d/g-log-12.log" with id "g" gives 12.
    const size_t at = log_path.rfind(stem);
    if (at == std::string::npos)
        return 0;
    const char* digits = log_path.c_str() + at + stem.size();
    // With no digit right after the stem, as in "g-log-x.log", the result is 0.
    if (*digits < '0' || *digits > '9')
        return 0;
    return static_cast<int>(std::strtol(digits, nullptr, 10));
}

std::string previous_report(const std::string& folder, const std::string& game_id, int run_number)
{
    if (run_number <= 0)
        return std::string();
    const std::string path = report_path(folder, game_id, run_number - 1);
    return System_info::file_exists(path) ? path : std::string();
}

void rotate(const std::string& folder, const std::string& game_id, int keep_reports)
{
    const std::vector<std::string> reports = crash_files(folder, game_id, ".txt");
    // Example: eight reports with keep_reports 5 delete indices 0 to 2, the three oldest; five or
    // fewer delete none.
    for (size_t i = 0; i + keep_reports < reports.size(); ++i)
        System_info::delete_file(folder + reports[i]);
    const std::vector<std::string> cores = crash_files(folder, game_id, ".core");
    // The same rule with one kept: only the newest dump survives.
    for (size_t i = 0; i + 1 < cores.size(); ++i)
        System_info::delete_file(folder + cores[i]);
}

} // namespace Crash_files
