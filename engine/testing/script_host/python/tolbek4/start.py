"""Start module of the script-test game: the host runs it like a game's start
module, and it runs pytest over the script tests named in the environment
variable ENGINE_SCRIPT_TESTS (folders separated by ":"), so that the tests
drive the engine's script modules inside the real engine process."""

import os
import sys

# Debian's pytest lives beside the system's other Python packages.
DIST_PACKAGES = "/usr/lib/python3/dist-packages"


def start():
    if DIST_PACKAGES not in sys.path:
        sys.path.append(DIST_PACKAGES)
    import pytest

    folders = [folder for folder in os.environ.get("ENGINE_SCRIPT_TESTS", "").split(":") if folder]
    if not folders:
        print("script tests: ENGINE_SCRIPT_TESTS names no folder")
        return
    result = pytest.main(["-q", "-p", "no:cacheprovider", *folders])
    print("script tests passed" if result == 0 else "script tests failed (pytest exit code %d)" % result)
    sys.stdout.flush()
