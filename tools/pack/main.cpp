// pack: builds an archive (NAME.meta plus NAME.d000, NAME.d001...) from a folder.

#include "archive_writer.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char* const k_usage =
    "usage: pack NAME DIR [--prefix P] [--max-data-file-size BYTES] [--revision N] [--force]\n"
    "\n"
    "Packs every file below DIR into the archive NAME: the index NAME.meta and the\n"
    "data files NAME.d000, NAME.d001... Resource ids are the paths below DIR with\n"
    "'/' separators, P in front. A data file holds at most BYTES (default 1 GiB)\n"
    "unless one file alone is larger. N is the archive's revision (default 0).\n"
    "An existing archive NAME is replaced only with --force.\n";

// Progress is worth showing on a terminal only when packing takes a while.
constexpr size_t k_progress_min_files = 1000;
// Either threshold is enough: progress shows from 1000 files or from 64 MiB (67108864 bytes) in
// total.
constexpr uint64_t k_progress_min_bytes = uint64_t(64) << 20;

// Succeeds only when strtoll consumed at least one character and stopped at the terminating NUL
// without a range error; "12k" fails because `end` points at 'k'.
bool parse_number(const char* text, long long& value)
{
    // strtoll sets errno only on overflow, so it has to be cleared first, or a stale value would
    // reject a valid number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

class Progress_line
{
public:
    // Redraws at most once per 100 ms, but always on the final call (files_done == files_total),
    // which also ends the line. The leading '\r' overwrites the previous progress line in place.
    void operator()(const Pack_progress& progress)
    {
        if (progress.files_total < k_progress_min_files && progress.bytes_total < k_progress_min_bytes)
            return;
        const auto now = std::chrono::steady_clock::now();
        const bool last = progress.files_done == progress.files_total;
        if (!last && now - m_shown < std::chrono::milliseconds(100))
            return;
        m_shown = now;
        std::fprintf(stderr, "\rpack: %zu/%zu files, %.1f/%.1f MiB%s", progress.files_done, progress.files_total,
                     progress.bytes_done / 1048576.0, progress.bytes_total / 1048576.0, last ? "\n" : "");
        std::fflush(stderr);
    }

private:
    std::chrono::steady_clock::time_point m_shown;
};

} // namespace

int main(int argc, char** argv)
{
    Pack_options options;
    int positional = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // An option that needs a value but is the last argument fails its branch, e.g. a trailing
        // "--revision" ends as a bad argument with status 2.
        const bool has_value = i + 1 < argc;
        long long number = 0;
        if (argument == "--help" || argument == "-h")
        {
            std::fputs(k_usage, stdout);
            return 0;
        }
        if (argument == "--force")
            options.force = true;
        else if (argument == "--prefix" && has_value)
            options.prefix = argv[++i];
        else if (argument == "--max-data-file-size" && has_value && parse_number(argv[i + 1], number) && number > 0)
        {
            options.max_data_file_size = number;
            ++i;
        }
        else if (argument == "--revision" && has_value && parse_number(argv[i + 1], number))
        {
            options.revision = static_cast<long>(number);
            ++i;
        }
        else if (argument.compare(0, 2, "--") != 0 && positional == 0)
        {
            options.archive = argument;
            ++positional;
        }
        else if (argument.compare(0, 2, "--") != 0 && positional == 1)
        {
            options.directory = argument;
            ++positional;
        }
        else
        {
            std::fprintf(stderr, "pack: bad argument '%s'\n%s", argv[i], k_usage);
            return 2;
        }
    }
    // Exit status 2 means a usage error; status 1 below means that packing itself failed.
    if (positional != 2)
    {
        std::fputs(k_usage, stderr);
        return 2;
    }

    Progress_line progress_line;
    std::function<void(const Pack_progress&)> progress;
    // std::ref makes the std::function refer to progress_line instead of holding a copy, so
    // m_shown lasts across calls. When stderr is not a terminal, `progress` stays empty.
    if (isatty(STDERR_FILENO))
        progress = std::ref(progress_line);

    const Pack_result result = pack_archive(options, progress);
    if (!result.ok)
    {
        std::fprintf(stderr, "pack: %s\n", result.error.c_str());
        return 1;
    }
    return 0;
}
