"""The demo started on damaged copies of its data: archives cut at several
lengths, indexes zeroed, flipped, missing or pointing past their data files,
data files cut or missing, and settings files with bad values, junk or a
directory in their place. Whatever the damage, the game never ends by a
signal and never hangs: it runs to its end (leaving out what it cannot use),
or it ends with status 1 and a last line on standard error that names the
cause. Either way it writes no crash report.

usage: damaged_data_test.py --game GAME --run-dir DIR (--archive NAME | --settings) [--sample]

--sample runs one case per archive, the kinds of damage taking turns over
the archives (index unreadable, index values wrong, data cut, data
garbled), and of the settings a bad value, junk and a directory: the
sanitizer builds run the game several times slower, and so every kind of
damage still runs, each on a few archives.
"""

import argparse
import glob
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

TOUR_DONE = "tolbek4: screenshots of 3 locations written to "
# Without its German texts the demo shows the English ones.
ENGLISH_TITLE = "tolbek4: The Keeper of the Harbour\n"
TIMEOUT = 240


def cut(length):
    def damage(path):
        size = os.path.getsize(path)
        with open(path, "r+b") as f:
            f.truncate(length if length >= 0 else size // 2)
    return damage


def zero(path):
    size = os.path.getsize(path)
    with open(path, "wb") as f:
        f.write(bytes(size))


def flip(path):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        # Every page but the first keeps its header readable more often
        # than not; flip bytes all over, the SQLite header included.
        for offset in range(7, len(data), 97):
            data[offset] ^= 0x5A
        f.seek(0)
        f.write(data)


def remove(path):
    os.remove(path)


def point_past_data(path):
    connection = sqlite3.connect(path)
    connection.execute("update file_information set file_begin = file_begin + 1000000000")
    connection.commit()
    connection.close()


def wild_index_values(path):
    connection = sqlite3.connect(path)
    connection.execute("update file_information set file_size = -5 where rowid % 3 = 0")
    connection.execute("update file_information set file_index = 'x' where rowid % 3 = 1")
    connection.execute("update file_information set file_begin = 9223372036854775807 where rowid % 3 = 2")
    connection.commit()
    connection.close()


# Each damage with when the engine sees it: "mount" (the index cannot be
# opened: logged at start, the archive named if the game ends), "read" (a
# resource is refused when read: named if the game ends), or "unnamed" (a
# missing index leaves no archive to blame, and flipped data shows only in
# what reads it: a script that does not compile, a picture refused).
INDEX_DAMAGE = [
    ("index cut to 0 bytes", cut(0), "mount"),
    ("index cut to 100 bytes", cut(100), "mount"),
    ("index cut to 5000 bytes", cut(5000), "mount"),
    ("index cut in half", cut(-1), "mount"),
    ("index zeroed", zero, "mount"),
    ("index flipped", flip, "mount"),
    ("index missing", remove, "unnamed"),
    ("index pointing past its data", point_past_data, "read"),
    ("index with wild values", wild_index_values, "read"),
]
DATA_DAMAGE = [
    ("data file cut to 0 bytes", cut(0), "read"),
    ("data file cut in half", cut(-1), "read"),
    ("data file flipped", flip, "unnamed"),
    ("data file missing", remove, "read"),
]

# How the game must end with each archive damaged: "runs" (status 0, the
# tour completes), "ends" (status 1 naming the archive, when the damage
# reaches what the start needs) or "either".
ARCHIVE_OUTCOMES = {
    "scripts": "ends",
    "engine": "ends",
    "effects": "either",
    "graphics": "runs",
    "scenes": "runs",
    "texts": "runs",
    "sounds": "runs",
    "films": "runs",
    "german": "runs",
    "gui": "either",
    "characters": "runs",
}

ARCHIVE_SAMPLE = ["index cut in half", "index with wild values", "data file cut in half", "data file flipped"]
SETTINGS_SAMPLE = {"width 2147483647", "junk", "a directory"}

SETTINGS_CASES = [
    ("width 0", b"[graphics]\nwidth=0\n"),
    ("width -1024", b"[graphics]\nwidth=-1024\nheight=600\n"),
    ("width wide", b"[graphics]\nwidth=wide\n"),
    ("width 2147483647", b"[graphics]\nwidth=2147483647\nheight=2147483647\n"),
    ("height 16385", b"[graphics]\nheight=16385\n"),
    ("full screen maybe", b"[graphics]\nfullscreen=maybe\nwidth=800\n"),
    ("empty file", b""),
    ("junk", bytes((i * 131 + 7) % 256 for i in range(4000))),
    ("a line without end", b"[graphics\nwidth"),
    ("a directory", None),
]


class Run:
    def __init__(self, status, output, errors, signalled, hung, crash_reports=()):
        self.status, self.output, self.errors, self.signalled, self.hung = status, output, errors, signalled, hung
        self.crash_reports = list(crash_reports)

    def last_error_line(self):
        lines = [line for line in self.errors.splitlines() if line.strip()]
        return lines[-1] if lines else ""


def run_game(run_dir, data_home):
    environment = dict(os.environ, SDL_VIDEODRIVER="offscreen", DISPLAY="", WAYLAND_DISPLAY="",
                       ALSOFT_DRIVERS="none", XDG_DATA_HOME=data_home, LC_ALL="C.UTF-8")
    try:
        result = subprocess.run([ARGS.game, "--game-dir", run_dir], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=TIMEOUT, env=environment)
    except subprocess.TimeoutExpired as expired:
        return Run(None, (expired.stdout or b"").decode("utf-8", "replace"),
                   (expired.stderr or b"").decode("utf-8", "replace"), False, True)
    # Bad data is no crash: whatever the end, no crash report may be left.
    reports = glob.glob(os.path.join(data_home, "*", "*-crash-*"))
    return Run(result.returncode, result.stdout.decode("utf-8", "replace"),
               result.stderr.decode("utf-8", "replace"), result.returncode < 0, False, reports)


def check(name, run, outcome, archive=None, seen="unnamed"):
    """The complaints about one run; empty when it ended as it must. An end
    with status 1 must name `archive` unless the damage is "unnamed"; a run
    must have logged damage seen at "mount"."""
    if run.hung:
        return ["%s: hung (no end within %d s)" % (name, TIMEOUT)]
    if "Sanitizer" in run.errors:
        return ["%s: a sanitizer report\n%s" % (name, run.errors[-6000:])]
    if run.signalled:
        return ["%s: ended by signal %d\n%s" % (name, -run.status, (run.output + run.errors)[-3000:])]
    complaints = []
    if run.crash_reports:
        complaints.append("%s: wrote a crash report (%s)" % (name, ", ".join(run.crash_reports)))
    if run.status == 0:
        if outcome == "ends":
            complaints.append("%s: ran, but must end with status 1" % name)
        elif TOUR_DONE not in run.output:
            complaints.append("%s: ended with status 0 before the tour was done\n%s" % (name, run.output[-3000:]))
        elif seen == "mount" and "CRITICAL" not in run.output + run.errors:
            complaints.append("%s: ran without logging what it left out" % name)
        elif archive == "german" and seen != "unnamed" and ENGLISH_TITLE not in run.output:
            complaints.append("%s: the English texts do not stand in for the German ones" % name)
    elif run.status == 1:
        line = run.last_error_line()
        if outcome == "runs":
            complaints.append("%s: ended with status 1 (%s), but must run\n%s" % (name, line, run.output[-3000:]))
        elif seen != "unnamed" and line != "the game's data is damaged: archive " + archive:
            complaints.append("%s: ended with the line %r, not naming archive %s" % (name, line, archive))
        elif not line.startswith(("the game's data is damaged: ", "the game's script failed: ")):
            complaints.append("%s: ended with the line %r, which names no cause" % (name, line))
    else:
        complaints.append("%s: ended with status %d\n%s" % (name, run.status, (run.output + run.errors)[-3000:]))
    return complaints


def chosen(cases, sample):
    return [case for case in cases if not ARGS.sample or case[0] in sample]


def archive_cases(archive):
    index = archive + ".meta"
    data = archive + ".d000"
    turn = sorted(ARCHIVE_OUTCOMES).index(archive) % len(ARCHIVE_SAMPLE)
    sample = {ARCHIVE_SAMPLE[turn]}
    for name, damage, seen in chosen(INDEX_DAMAGE, sample):
        yield name, index, damage, seen
    for name, damage, seen in chosen(DATA_DAMAGE, sample):
        yield name, data, damage, seen


def main():
    complaints = []
    work = tempfile.mkdtemp(prefix="damaged-data-test-")
    try:
        if ARGS.archive:
            outcome = ARCHIVE_OUTCOMES[ARGS.archive]
            for name, file_name, damage, seen in archive_cases(ARGS.archive):
                case = os.path.join(work, "case")
                shutil.rmtree(case, ignore_errors=True)
                run_dir = os.path.join(case, "run")
                shutil.copytree(ARGS.run_dir, run_dir, ignore=shutil.ignore_patterns("screenshots"))
                damage(os.path.join(run_dir, file_name))
                run = run_game(run_dir, os.path.join(case, "home"))
                label = "%s: %s" % (ARGS.archive, name)
                print("%-50s status %s" % (label, "hung" if run.hung else run.status))
                complaints += check(label, run, outcome, ARGS.archive, seen)
        else:
            for name, content in chosen(SETTINGS_CASES, SETTINGS_SAMPLE):
                case = os.path.join(work, "case")
                shutil.rmtree(case, ignore_errors=True)
                settings = os.path.join(case, "home", "kelvara", "kelvara.conf")
                os.makedirs(os.path.dirname(settings))
                if content is None:
                    os.makedirs(settings)
                else:
                    with open(settings, "wb") as f:
                        f.write(content)
                run_dir = os.path.join(case, "run")
                shutil.copytree(ARGS.run_dir, run_dir, ignore=shutil.ignore_patterns("screenshots"))
                run = run_game(run_dir, os.path.join(case, "home"))
                label = "settings: " + name
                print("%-50s status %s" % (label, "hung" if run.hung else run.status))
                complaints += check(label, run, "runs")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for complaint in complaints:
        print("FAILED " + complaint)
    return 1 if complaints else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--run-dir", required=True)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--archive", choices=sorted(ARCHIVE_OUTCOMES))
    group.add_argument("--settings", action="store_true")
    parser.add_argument("--sample", action="store_true")
    ARGS = parser.parse_args()
    sys.exit(main())
