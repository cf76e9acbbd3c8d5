"""The launcher started as a player starts it: from a copy of an
installation (bin/launcher beside bin/game), with the machine's real OpenGL
probe. A stand-in host prints what it was started with.

usage: launcher_test.py --launcher LAUNCHER --game GAME --run-dir DIR [unittest args]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

STAND_IN_HOST = """#!/bin/sh
echo "host started: $*"
echo "ENGINE_DEBUG_PATH=${ENGINE_DEBUG_PATH-<unset>}"
echo "PYTHONPATH=${PYTHONPATH-<unset>}"
"""


class Installation:
    """A folder with bin/launcher and, unless left out, bin/game."""

    def __init__(self, host=STAND_IN_HOST, real_host=False):
        self.root = tempfile.mkdtemp(prefix="launcher-test-")
        self.cache = os.path.join(self.root, "cache")
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        shutil.copy(ARGS.launcher, os.path.join(bin_dir, "launcher"))
        self.game = os.path.join(bin_dir, "game")
        if real_host:
            os.symlink(ARGS.game, self.game)
        elif host is not None:
            with open(self.game, "w") as f:
                f.write(host)
            os.chmod(self.game, 0o755)

    def run(self, *arguments, env=None):
        environment = dict(os.environ, XDG_CACHE_HOME=self.cache, SDL_VIDEODRIVER="offscreen", DISPLAY="",
                           WAYLAND_DISPLAY="")
        environment.pop("ENGINE_DEBUG_PATH", None)
        environment.update(env or {})
        return subprocess.run([os.path.join(self.root, "bin", "launcher"), *arguments], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120, env=environment, text=True)

    def close(self):
        shutil.rmtree(self.root)


class Launcher(unittest.TestCase):
    def install(self, **kwargs):
        installation = Installation(**kwargs)
        self.addCleanup(installation.close)
        return installation

    def test_starts_the_host_with_the_same_arguments_and_the_debug_path(self):
        installation = self.install()
        result = installation.run("--game-dir", "/some/where")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("host started: --game-dir /some/where", result.stdout)
        self.assertIn("ENGINE_DEBUG_PATH=%s/lib/debug\n" % installation.root, result.stdout)
        # A pass is remembered; the next start uses it.
        self.assertTrue(os.path.exists(os.path.join(installation.cache, "adventure-engine", "gl-probe")))

        result = installation.run(env={"ENGINE_DEBUG_PATH": "/srv/symbols", "PYTHONPATH": "/poison"})
        self.assertIn("ENGINE_DEBUG_PATH=%s/lib/debug:/srv/symbols\n" % installation.root, result.stdout)
        self.assertIn("PYTHONPATH=/poison\n", result.stdout, "left to the host, whose interpreter ignores it")

    def test_without_opengl_3_3_the_player_is_told_and_no_host_starts(self):
        installation = self.install()
        result = installation.run(env={"MESA_GL_VERSION_OVERRIDE": "3.0"})
        self.assertEqual(result.returncode, 1)
        self.assertIn("launcher: OpenGL 3.3 required.\n", result.stderr)
        self.assertNotIn("host started", result.stdout)
        self.assertFalse(os.path.exists(os.path.join(installation.cache, "adventure-engine", "gl-probe")))

    def test_a_missing_host_is_named(self):
        installation = self.install(host=None)
        result = installation.run()
        self.assertEqual(result.returncode, 1)
        self.assertIn("launcher: cannot start %s: No such file or directory" % installation.game, result.stderr)

    def test_a_poisoned_python_path_does_not_reach_the_games_interpreter(self):
        poison = tempfile.mkdtemp(prefix="launcher-poison-")
        self.addCleanup(shutil.rmtree, poison)
        for package in ("encodings", "json", "os"):
            os.makedirs(os.path.join(poison, package))
            with open(os.path.join(poison, package, "__init__.py"), "w") as f:
                f.write("raise SystemExit('poisoned %s')\n" % package)
        installation = self.install(real_host=True)
        home = tempfile.mkdtemp(prefix="launcher-home-")
        self.addCleanup(shutil.rmtree, home)
        result = installation.run("--game-dir", ARGS.run_dir,
                                  env={"PYTHONPATH": poison, "PYTHONHOME": poison, "XDG_DATA_HOME": home,
                                       "DISPLAY": ":launcher-test", "ENGINE_EXIT_AFTER_FRAMES": "3"})
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        self.assertIn("ENGINE_EXIT_AFTER_FRAMES reached", result.stdout)
        self.assertNotIn("poisoned", result.stdout + result.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("--run-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
