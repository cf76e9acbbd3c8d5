/*
 * Tests the resimport importer, which loads Python modules and packages from engine resources
 * through sys.path entries that start with "resimporter:". Most tests add sources under python/ to
 * the fixture's m_files, import them with run_string and read attributes back with eval. Two tests
 * instead build a temporary game folder, change into it and restore the working directory
 * afterwards. The cases cover packages, line ends, precedence, archives, path limits, the
 * printable form, reload, tracebacks, the older finder protocol, raw reads and extension modules.
 */
#include "archive_provider.h"
#include "core/system_info.h"
#include "filesystem_provider.h"
#include "resources.h"
#include "script/python_embedder.h"
#include "script_fixture.h"
#include "temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Resimport = Script_test;

TEST_F(Resimport, modules_packages_and_subpackages_come_from_resources)
{
    m_files.add("python/plain_mod.py", "value = 'plain'\n");
    m_files.add("python/pkg_a/__init__.py", "value = 'package'\n");
    m_files.add("python/pkg_a/sub.py", "from . import inner\nvalue = 'sub'\n");
    m_files.add("python/pkg_a/inner/__init__.py", "");
    m_files.add("python/pkg_a/inner/leaf.py", "import plain_mod\nvalue = plain_mod.value + ' leaf'\n");
    // leaf imports plain_mod absolutely and sub imports inner relatively, so both import forms
    // resolve through the resources.
    Python_embedder::run_string("import plain_mod, pkg_a.sub, pkg_a.inner.leaf\n");

    // __file__ joins the prefix and the resource path with forward slashes, while __path__ uses a
    // backslash. The repr doubles that backslash, so "\\\\" in the C++ literal stands for one. A
    // plain module has no __path__.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"plain_mod.value", "plain"},
        {"plain_mod.__file__", "resimporter:python/plain_mod.py"},
        {"pkg_a.value", "package"},
        {"pkg_a.__file__", "resimporter:python/pkg_a/__init__.py"},
        {"pkg_a.__path__", "['resimporter:python\\\\pkg_a']"},
        {"pkg_a.sub.__file__", "resimporter:python/pkg_a/sub.py"},
        {"pkg_a.inner.__path__", "['resimporter:python\\\\pkg_a\\\\inner']"},
        {"pkg_a.inner.leaf.value", "plain leaf"},
        {"pkg_a.inner.leaf.__file__", "resimporter:python/pkg_a/inner/leaf.py"},
        {"hasattr(plain_mod, '__path__')", "False"},
        {"type(pkg_a.__loader__).__name__", "resimporter"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

TEST_F(Resimport, every_line_end_convention_compiles)
{
    const struct
    {
        const char* name;
        const char* source;
    } cases[] = {
        {"ends_crlf", "def f():\r\n    return 2\r\n\r\nb = f() + 1\r\n"},
        {"ends_cr", "def f():\r    return 2\r\rb = f() + 1\r"},
        {"ends_lf_without_final", "def f():\n    return 2\nb = f() + 1"},
        {"ends_cr_without_final", "def f():\r    return 2\rb = f() + 1"},
        {"ends_mixed", "def f():\r\n    return 2\rb = f() + 1\n"},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own module name so an earlier import cannot answer for a later one.
        m_files.add(std::string("python/") + c.name + ".py", c.source);
        Python_embedder::run_string(std::string("import ") + c.name + "\n");
        // Whether lines end in CR, CRLF, a mix, or lack a final newline, every variant must define
        // b as f() + 1 = 3.
        EXPECT_EQ(eval(std::string(c.name) + ".b"), "3") << c.name;
    }
}

TEST_F(Resimport, package_wins_over_module_of_the_same_name)
{
    m_files.add("python/both/__init__.py", "kind = 'package'\n");
    m_files.add("python/both.py", "kind = 'module'\n");
    // When both both/__init__.py and both.py exist, the package is chosen.
    Python_embedder::run_string("import both\n");
    EXPECT_EQ(eval("both.kind"), "package");
}

TEST_F(Resimport, game_library_shadows_the_system_library)
{
    m_files.add("python/python_lib/colorsys.py", "origin = 'game'\n");
    Python_embedder::run_string("import colorsys\n");
    EXPECT_EQ(eval("colorsys.origin"), "game");
    EXPECT_EQ(eval("colorsys.__file__"), "resimporter:python/python_lib/colorsys.py");
    // The game's two entries lead sys.path, so copies in python_lib shadow system modules of the
    // same name.
    EXPECT_EQ(eval("__import__('sys').path[:2]"), "['resimporter:python', 'resimporter:python/python_lib']");
}

TEST_F(Resimport, standard_library_package_imports_from_an_archive)
{
    // The system's own json package, packed as game data.
    Temp_dir game;
    const std::string sources = game.path() + "/sources";
    ASSERT_TRUE(System_info::create_directory(sources));
    for (const char* name : {"__init__", "decoder", "encoder", "scanner", "tool"})
    {
        // Reads the json package of the system's Python install, and the test stops if any file is
        // missing.
        const std::string content = System_info::read_file(std::string("/usr/lib/python3.11/json/") + name + ".py");
        ASSERT_FALSE(content.empty()) << name;
        ASSERT_TRUE(System_info::write_file(sources + "/" + name + ".py", content));
    }
    // The pack tool from the build tree writes library_data with every file placed under
    // python/python_lib/json/, where the importer's library entry looks.
    const std::string pack = "'" ENGINE_BINARY_DIR "/bin/pack' '" + game.path() + "/library_data' '" + sources +
                             "' --prefix python/python_lib/json/ > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;

    const std::string previous = System_info::get_current_working_dir();
    // The providers open paths relative to the working directory, so the test moves into the
    // temporary folder first.
    ASSERT_EQ(chdir(game.path().c_str()), 0);
    Filesystem_provider root(".");
    Resources::get_instance()->add_resource_provider(&root);
    {
        Archive_provider archive("library_data", "");
        ASSERT_TRUE(archive.is_open());
        Resources::get_instance()->add_resource_provider(&archive);
        // The assert makes sure json is not already loaded, so the import really goes through the
        // archive.
        Python_embedder::run_string("import sys\nassert 'json' not in sys.modules\nimport json\n");
        EXPECT_EQ(eval("json.__file__"), "resimporter:python/python_lib/json/__init__.py");
        EXPECT_EQ(eval("json.decoder.__file__"), "resimporter:python/python_lib/json/decoder.py");
        EXPECT_EQ(eval("json.dumps({'a': [1, 2]})"), "{\"a\": [1, 2]}");
        // The archive is removed while it still exists, since Resources was given only its
        // address.
        Resources::get_instance()->remove_resource_provider(&archive);
    }
    // Providers are removed before returning to the previous directory.
    Resources::get_instance()->remove_resource_provider(&root);
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST_F(Resimport, path_entries_outside_the_resources_are_refused)
{
    Python_embedder::run_string(
        "import resimport\n"
        "def refusal(entry):\n"
        "    try:\n"
        "        resimport.resimporter(entry)\n"
        "    except resimport.ResImportError as error:\n"
        "        return str(error)\n"
        "    return 'taken'\n");
    // "resimporter:" is 12 characters, so 12 + 243 = 255 is the longest accepted entry and 256 is
    // refused. The prefix must match exactly: shorter, longer or missing prefixes and plain paths
    // are not managed resources. The empty string gets its own message.
    const struct
    {
        const char* entry;
        const char* expected;
    } cases[] = {
        {"''", "resource path is empty"},
        {"'resimporter:' + 'x' * 243", "taken"},
        {"'resimporter:' + 'x' * 244", "resource path too long"},
        {"'r:python'", "not a managed resource"},
        {"'resimporterx:python'", "not a managed resource"},
        {"'resimporte:python'", "not a managed resource"},
        {"'python'", "not a managed resource"},
        {"'/usr/lib/python3.11'", "not a managed resource"},
        {"'resimporter:python'", "taken"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("refusal(") + c.entry + ")"), c.expected) << c.entry;
    // ResImportError derives from ImportError, so handlers for ImportError also catch it.
    EXPECT_EQ(eval("issubclass(resimport.ResImportError, ImportError)"), "True");
    EXPECT_EQ(eval("resimport.ResImportError.__module__ + '.' + resimport.ResImportError.__name__"),
              "resimport.ResImportError");
}

TEST_F(Resimport, printable_form_shows_the_prefix)
{
    Python_embedder::run_string("import resimport\n");
    // The prefix is shown with backslashes, including a trailing one. An empty prefix shows no
    // quotes, and a 200-character prefix is cut to 150.
    EXPECT_EQ(eval("repr(resimport.resimporter('resimporter:python/python_lib'))"),
              "<resimporter object \"python\\python_lib\\\">");
    EXPECT_EQ(eval("repr(resimport.resimporter('resimporter:'))"), "<resimporter object>");
    EXPECT_EQ(eval("repr(resimport.resimporter('resimporter:' + 'y' * 200))"),
              "<resimporter object \"" + std::string(150, 'y') + "\">");
}

TEST_F(Resimport, long_module_path_is_refused)
{
    Python_embedder::run_string("import resimport\nlong_finder = resimport.resimporter('resimporter:python')\n");
    // "python\" is 7 characters: 7 + 235 + 13 = 255 still fits.
    EXPECT_EQ(eval("long_finder.find_spec('a' * 235)"), "None");
    Python_embedder::run_string(
        "try:\n"
        "    long_finder.find_spec('pkg.' + 'a' * 236)\n"
        "    outcome = 'found'\n"
        "except resimport.ResImportError as error:\n"
        "    outcome = str(error)\n");
    EXPECT_EQ(eval("outcome"), "path too long");
}

TEST_F(Resimport, reload_fails_with_its_message)
{
    m_files.add("python/reloaded.py", "");
    Python_embedder::run_string(
        "import importlib, reloaded\n"
        "outcomes = []\n"
        "for function in (reload, importlib.reload):\n"
        "    try:\n"
        "        function(reloaded)\n"
        "    except AssertionError as error:\n"
        "        outcomes.append(str(error))\n");
    // Both reload and importlib.reload raise AssertionError with this message.
    EXPECT_EQ(eval("outcomes"), "[\"reload doesn't currently work with the resource importer\", "
                                "\"reload doesn't currently work with the resource importer\"]");
}

TEST_F(Resimport, script_errors_name_the_resource_and_show_its_line)
{
    m_files.add("python/broken_syntax.py", "x = 1\r\ndef (:\r\n");
    m_files.add("python/raises_at_import.py", "x = 1\ny = x / 0\n");
    Python_embedder::run_string(
        "import traceback\n"
        "def failure(name):\n"
        "    try:\n"
        "        __import__(name)\n"
        "    except Exception:\n"
        "        return traceback.format_exc()\n");
    const std::string syntax = eval("failure('broken_syntax')");
    // Tracebacks name the resource path without the resimporter: prefix and show the failing
    // source line.
    EXPECT_NE(syntax.find("File \"python/broken_syntax.py\", line 2"), std::string::npos) << syntax;
    EXPECT_NE(syntax.find("SyntaxError"), std::string::npos) << syntax;
    const std::string raised = eval("failure('raises_at_import')");
    EXPECT_NE(raised.find("File \"python/raises_at_import.py\", line 2"), std::string::npos) << raised;
    EXPECT_NE(raised.find("y = x / 0"), std::string::npos) << raised;
    EXPECT_EQ(eval("failure('nowhere_at_all').splitlines()[-1]"),
              "ModuleNotFoundError: No module named 'nowhere_at_all'");
    // A module whose body raised is not left in sys.modules.
    EXPECT_EQ(eval("'raises_at_import' in __import__('sys').modules"), "False");

    // The explicit length keeps the embedded NUL, where a plain C string would end.
    m_files.add("python/null_byte.py", std::string("x = 1\0\n", 7));
    EXPECT_NE(eval("failure('null_byte')").find("null bytes"), std::string::npos);
}

TEST_F(Resimport, older_finder_and_loader_protocol_still_answers)
{
    m_files.add("python/legacy_mod.py", "value = 7\n");
    Python_embedder::run_string(
        "import resimport, sys\n"
        "legacy_finder = resimport.resimporter('resimporter:python')\n"
        "legacy = legacy_finder.find_module('legacy_mod').load_module('legacy_mod')\n");
    // A name with no resource gives None.
    EXPECT_EQ(eval("legacy_finder.find_module('legacy_missing')"), "None");
    EXPECT_EQ(eval("legacy.value"), "7");
    EXPECT_EQ(eval("legacy.__file__"), "resimporter:python/legacy_mod.py");
    EXPECT_EQ(eval("sys.modules['legacy_mod'] is legacy"), "True");
    EXPECT_EQ(eval("legacy_finder.is_package('legacy_mod')"), "False");
}

TEST_F(Resimport, read_resource_returns_bytes)
{
    // The explicit length keeps the zero byte in the stored content.
    m_files.add("texts/table.txt", std::string("a\0b\xc3\xa4", 5));
    m_files.add("texts/empty.txt", "");
    Python_embedder::run_string(
        "import resimport\n"
        "try:\n"
        "    resimport.read_resource('texts/absent.txt')\n"
        "    missing = 'read'\n"
        "except FileNotFoundError as error:\n"
        "    missing = str(error)\n");
    // The bytes come back exactly as written, including the zero byte.
    EXPECT_EQ(eval("resimport.read_resource('texts/table.txt')"), "b'a\\x00b\\xc3\\xa4'");
    EXPECT_EQ(eval("resimport.read_resource('texts/empty.txt')"), "b''");
    // A missing resource raises FileNotFoundError naming the id.
    EXPECT_EQ(eval("missing"), "no such resource: texts/absent.txt");
}

TEST_F(Resimport, extension_modules_load_from_the_bin_folder)
{
    Temp_dir game;
    ASSERT_EQ(System_info::create_directory(game.path() + "/bin"), true);
    const std::string library = System_info::read_file(RESIMPORT_TEST_EXTENSION);
    ASSERT_FALSE(library.empty());
    // The real shared library is written into the bin directory of the temporary folder on disk.
    ASSERT_TRUE(System_info::write_file(game.path() + "/bin/resimport_test_extension.so", library));
    // The resource entry is empty, so the module's code must come from the file on disk. The entry
    // only lets the lookup see the module.
    m_files.add("bin/resimport_test_extension.so", "");

    const std::string previous = System_info::get_current_working_dir();
    ASSERT_EQ(chdir(game.path().c_str()), 0);
    // The import must happen while the temporary folder is the working directory, and the module
    // stays usable after changing back.
    Python_embedder::run_string("import resimport_test_extension\n");
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(eval("resimport_test_extension.answer()"), "42");
    // __file__ is the relative bin path, with no resimporter: prefix.
    EXPECT_EQ(eval("resimport_test_extension.__file__"), "bin/resimport_test_extension.so");
}

} // namespace
