#pragma once

#include <string>

// The engine's one log: an XML file in the user's data folder plus a copy of
// every entry on standard output. Entries may come from any thread; each is
// written whole under one lock, so entries never interleave.
class Log
{
public:
    // Opens (creating or truncating) the log file and writes the XML header.
    // On failure the log stays closed and entries reach the console only.
    static bool open(const std::string& path);

    // Chooses the next numbered log file in `directory` for the game `game_id`
    // ("<id>-log-<n>.log"), deletes the oldest ones so that at most six exist
    // afterwards, and opens it. Returns the path opened.
    static std::string open_rotated(const std::string& directory, const std::string& game_id);

    // Writes the footer and closes the file; entries then go to the console only.
    static void close();

    static bool is_open();
    // The file last opened (also after it was closed); empty before any.
    static std::string get_path();

    static void write_entry(const char* message, const char* module, const char* severity,
                            const char* file, int line);

    // Formats the message with printf rules, then writes it as one entry.
    static void message(const char* module, const char* severity, const char* file, int line,
                        const char* format, ...) __attribute__((format(printf, 5, 6)));
};

// The script-facing entry point: writes one entry with the given parts; the
// message is not formatted again.
void log_message(const std::string& module, const std::string& severity, const std::string& file,
                 int line, const std::string& message);

#define LOG_INFO(module, ...) Log::message(module, "INFO", __FILE__, __LINE__, __VA_ARGS__)
#define LOG_WARN(module, ...) Log::message(module, "WARN", __FILE__, __LINE__, __VA_ARGS__)
#define LOG_CRITICAL(module, ...) Log::message(module, "CRITICAL", __FILE__, __LINE__, __VA_ARGS__)
