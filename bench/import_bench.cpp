// Importing script modules from an archive through the resource importer,
// against the interpreter's standard importer on plain files. Both sides
// compile every module from source: bytecode caching is off for the whole
// interpreter (no .pyc is written or read).
//
// usage: bench_import [--modules N] [--rounds R] [--small]

#include "core/string_utils.h"
#include "core/system_info.h"
#include "hub/resource_mounts.h"
#include "script/python_embedder.h"
#include "script/script_lock.h"
#include "temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// With small modules, finding and reading the sources outweighs compiling them.
bool g_small_modules = false;

// A module of the size and shape of game logic: constants, a class, functions.
std::string module_source(int index)
{
    // NAME is always written, and with --small that is the whole module. For index 3 it gives NAME
    // = 'bench_mod_3', which matches the file bench_mod_3.py that write_modules creates and the
    // name that the timing script imports.
    std::string source = str_format("\"\"\"Generated module %d.\"\"\"\n\nNAME = 'bench_mod_%d'\n", index, index);
    if (g_small_modules)
        return source;
    // Each of the 20 TABLE entries holds i * index, so the modules differ from each other; index
    // 3, i 4 gives (12, 4.5, 'text 4').
    source += "TABLE = {\n";
    for (int i = 0; i < 20; ++i)
        source += str_format("    'key_%d': (%d, %d.5, 'text %d'),\n", i, i * index, i, i);
    source += "}\n\n\nclass Actor:\n    def __init__(self, name, x=0.0, y=0.0):\n"
              "        self.name = name\n        self.position = [x, y]\n        self.targets = []\n\n";
    // Eight methods, each with a branch and a list comprehension, so that compiling takes most of
    // the import time.
    for (int i = 0; i < 8; ++i)
        source += str_format("    def action_%d(self, value):\n"
                             "        if value > %d:\n"
                             "            self.targets.append((value, '%d'))\n"
                             "        return [v * %d for v, _ in self.targets if v]\n\n",
                             i, i, i, i + 1);
    source += "\ndef make(count):\n    return [Actor('a%d' % i, i, -i) for i in range(count)]\n";
    return source;
}

// Stops and returns false at the first directory or file that cannot be written. main writes the
// same set twice: loose under files, and under sources for packing.
bool write_modules(const std::string& folder, int count)
{
    if (!System_info::create_directory(folder))
        return false;
    for (int i = 0; i < count; ++i)
        if (!System_info::write_file(str_format("%s/bench_mod_%d.py", folder.c_str(), i), module_source(i)))
            return false;
    return true;
}

double read_double(const char* expression)
{
    // The lock is held because evaluating the expression and reading the float both call into the
    // interpreter.
    Script_lock lock;
    Script_ref value(Python_embedder::run_expression(expression));
    // A failed expression yields an empty reference and so -1.0.
    return value ? PyFloat_AsDouble(value.get()) : -1.0;
}

// Setting cache_tag to None keeps the standard importer from reading or writing .pyc files.
// import_all narrows sys.path to the one entry so that only that side can supply the modules, then
// restores it. It deletes the modules from sys.modules so that the next round compiles them again.
// measure imports once from each side as a warm-up, then alternates the sides in every round and
// returns the two medians.
const char* const k_timing_script =
    "import statistics, sys, time\n"
    "sys.implementation.cache_tag = None\n"
    "sys.dont_write_bytecode = True\n"
    "def import_all(entry, names):\n"
    "    saved = sys.path[:]\n"
    "    sys.path[:] = [entry]\n"
    "    start = time.perf_counter()\n"
    "    for name in names:\n"
    "        __import__(name)\n"
    "    elapsed = time.perf_counter() - start\n"
    "    sys.path[:] = saved\n"
    "    for name in names:\n"
    "        del sys.modules[name]\n"
    "    return elapsed\n"
    "def measure(files_entry, archive_entry, count, rounds):\n"
    "    names = ['bench_mod_%d' % i for i in range(count)]\n"
    "    files, archive = [], []\n"
    "    import_all(files_entry, names)\n"
    "    import_all(archive_entry, names)\n"
    "    for _ in range(rounds):\n"
    "        files.append(import_all(files_entry, names))\n"
    "        archive.append(import_all(archive_entry, names))\n"
    "    return statistics.median(files), statistics.median(archive)\n";

} // namespace

int main(int argc, char** argv)
{
    int modules = 200;
    int rounds = 15;
    // An unknown argument, or a flag missing its value, prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--small") == 0)
            g_small_modules = true;
        else if (std::strcmp(argv[i], "--modules") == 0 && i + 1 < argc)
            modules = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: bench_import [--modules N] [--rounds R] [--small]\n");
            return 2;
        }
    }
    // atoi gives 0 for text that is not a number, so such values are also rejected here.
    if (modules < 1 || rounds < 1)
    {
        std::fprintf(stderr, "bench_import: --modules and --rounds need positive numbers\n");
        return 2;
    }

    Temp_dir work;
    const std::string files = work.path() + "/files";
    const std::string sources = work.path() + "/sources";
    const std::string game = work.path() + "/game";
    if (!write_modules(files, modules) || !write_modules(sources, modules) || !System_info::create_directory(game))
    {
        std::fprintf(stderr, "import_bench: cannot write the modules below %s\n", work.path().c_str());
        return 1;
    }
    // The packer writes game/bench_data from the sources folder, under the prefix python/, and its
    // own output is discarded.
    const std::string pack = str_format("'%s' '%s/bench_data' '%s' --prefix python/ > /dev/null", PACK_TOOL,
                                        game.c_str(), sources.c_str());
    // The working directory becomes game so that the game's set-up below finds bench_data there.
    if (std::system(pack.c_str()) != 0 || chdir(game.c_str()) != 0)
    {
        std::fprintf(stderr, "import_bench: packing failed: %s\n", pack.c_str());
        return 1;
    }

    // The game's own set-up: loose game directory, archives, language data.
    Resource_mounts mounts;
    Python_embedder::initialize();
    Python_embedder::setup_sys_path();
    // This has to run after initialize and setup_sys_path, because it defines measure in __main__
    // for the later run_string call.
    Python_embedder::run_string(k_timing_script);
    {
        Script_lock lock;
        // The path is decoded with the file system encoding, so bytes that are not ASCII survive.
        // It is then placed among __main__'s globals for the script to use.
        Script_ref entry(PyUnicode_DecodeFSDefault(files.c_str()));
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "files_entry", entry.get());
    }
    Python_embedder::run_string(str_format(
        "files_time, archive_time = measure(files_entry, 'resimporter:python', %d, %d)\n", modules, rounds));
    // Both results live in the interpreter, so they are read before finalize.
    const double files_time = read_double("files_time");
    const double archive_time = read_double("archive_time");
    Python_embedder::finalize();

    std::printf("import of %d generated %smodules, median of %d rounds; both sides compile from source\n"
                "(bytecode caching off: sys.implementation.cache_tag = None, no .pyc written or read)\n",
                modules, g_small_modules ? "small " : "", rounds);
    std::printf("  plain files, standard importer   %8.2f ms\n", files_time * 1000.0);
    std::printf("  archive, resimporter             %8.2f ms\n", archive_time * 1000.0);
    // A figure below 1 means the archive imports faster than the plain files.
    std::printf("  ratio archive / plain files      %8.3f  (aim: not above 1)\n", archive_time / files_time);
    return 0;
}
