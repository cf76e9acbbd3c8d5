"""End-to-end start of the host program: packs a tiny game into archives in a
temporary game directory, runs build/bin/game there and checks what it
printed and how it ended.

usage: start_test.py --game GAME --pack PACK --game-data DIR [unittest args]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ARGS = None

# The demo game's text database and texts, as the engine expects them.
GERMAN_TEXTS = "TXT_GAME_TITLE = Der H\u00fcter des Hafens\n"


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(content)


def pack(archive, folder, prefix=None):
    command = [ARGS.pack, archive, folder, "--force"]
    if prefix:
        command += ["--prefix", prefix]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


class Tiny_game:
    """A game directory holding the archives scripts.meta (python/) and
    german.meta (language data) and nothing else."""

    def __init__(self, start_source, extra_modules=None, library_packages=()):
        self.work = tempfile.mkdtemp(prefix="game-start-test-")
        self.run_dir = os.path.join(self.work, "run")
        os.makedirs(self.run_dir)
        scripts = os.path.join(self.work, "scripts")
        write(os.path.join(scripts, "tolbek4", "__init__.py"), "")
        write(os.path.join(scripts, "tolbek4", "start.py"), textwrap.dedent(start_source))
        shutil.copytree(os.path.join(ARGS.game_data, "python", "adventure"), os.path.join(scripts, "adventure"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        for name, source in (extra_modules or {}).items():
            write(os.path.join(scripts, name), textwrap.dedent(source))
        for package in library_packages:
            shutil.copytree(os.path.join("/usr/lib/python3.11", package),
                            os.path.join(scripts, "python_lib", package),
                            ignore=shutil.ignore_patterns("__pycache__", "tests"))
        language = os.path.join(self.work, "german")
        write(os.path.join(language, "texts", "german.txt"), GERMAN_TEXTS)
        pack(os.path.join(self.run_dir, "scripts"), scripts, "python/")
        pack(os.path.join(self.run_dir, "german"), language, "german/")

    def run(self, *arguments):
        return subprocess.run([ARGS.game, "--game-dir", self.run_dir, *arguments], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60, env=dict(os.environ, LC_ALL="C.UTF-8"))

    def close(self):
        shutil.rmtree(self.work)


class Game_start(unittest.TestCase):
    def start(self, start_source, **kwargs):
        game = Tiny_game(start_source, **kwargs)
        self.addCleanup(game.close)
        result = game.run()
        return result.returncode, result.stdout.decode("utf-8", "replace")

    def test_normal_start_runs_start_and_exits_zero(self):
        status, output = self.start("""\
            import __main__
            def start():
                print("tiny: started with " + __main__.text_database.get_text("TXT_GAME_TITLE"))
            """)
        self.assertEqual(status, 0, output)
        self.assertIn("tiny: started with Der H\u00fcter des Hafens\n", output)

    def test_imports_come_from_the_archives(self):
        status, output = self.start("""\
            import harbour.keeper, json
            def start():
                print("keeper:", harbour.keeper.__file__)
                print("json:", json.__file__, json.dumps([harbour.keeper.NAME]))
            """, extra_modules={
                "harbour/__init__.py": "",
                "harbour/keeper.py": "NAME = 'keeper'\r\n",
            }, library_packages=("json",))
        self.assertEqual(status, 0, output)
        self.assertIn("keeper: resimporter:python/harbour/keeper.py\n", output)
        self.assertIn('json: resimporter:python/python_lib/json/__init__.py ["keeper"]\n', output)

    def test_exception_in_start_ends_the_process_after_the_traceback(self):
        status, output = self.start("""\
            def start():
                raise RuntimeError("the harbour is flooded")
            """)
        # A script error is no crash: status 1, not a signal, and no assertion.
        self.assertEqual(status, 1, output)
        traceback = output.find("Traceback (most recent call last):")
        error = output.find("RuntimeError: the harbour is flooded")
        cause = output.find("\nthe game's script failed: RuntimeError: the harbour is flooded\n")
        self.assertNotEqual(traceback, -1, output)
        self.assertIn('File "python/tolbek4/start.py", line 2, in start', output)
        self.assertTrue(traceback < error < cause, output)
        self.assertNotIn("Assertion failed!", output)

    def test_missing_start_module_ends_the_process(self):
        status, output = self.start("import no_such_module\ndef start():\n    pass\n")
        self.assertEqual(status, 1, output)
        self.assertIn("ModuleNotFoundError: No module named 'no_such_module'", output)
        self.assertIn("the game's script failed: ModuleNotFoundError: No module named 'no_such_module'\n", output)


class Host_arguments(unittest.TestCase):
    def run_game(self, *arguments):
        return subprocess.run([ARGS.game, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def test_help_prints_usage(self):
        result = self.run_game("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"usage: game [--game-dir DIR]", result.stdout)

    def test_bad_arguments_are_refused(self):
        for arguments, status, message in (
            (("--game-dir",), 2, b"--game-dir needs a directory"),
            (("--frobnicate",), 2, b"unknown argument '--frobnicate'"),
            (("--game-dir", "/nonexistent/game"), 1, b"cannot enter game directory"),
        ):
            result = self.run_game(*arguments)
            self.assertEqual(result.returncode, status, arguments)
            self.assertIn(message, result.stderr, arguments)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--game-data", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
