#pragma once

#include <string>

// The names of crash reports and dumps in the user's data folder, and their
// rotation. A run numbered n (its log is "<id>-log-<n>.log") writes
// "<id>-crash-<n>.txt" and "<id>-crash-<n>.core".
namespace Crash_files {

std::string report_path(const std::string& folder, const std::string& game_id, int run_number);
std::string core_path(const std::string& folder, const std::string& game_id, int run_number);

// The run number in a log file's name ("<id>-log-<n>.log"); 0 when it has none.
int run_number_of_log(const std::string& log_path, const std::string& game_id);

// The previous run's report (run number n - 1), when there is one.
std::string previous_report(const std::string& folder, const std::string& game_id, int run_number);

// Deletes the oldest reports until `keep_reports` remain, and every dump
// but the newest.
void rotate(const std::string& folder, const std::string& game_id, int keep_reports = 5);

} // namespace Crash_files
