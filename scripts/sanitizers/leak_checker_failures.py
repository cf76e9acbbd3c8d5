#!/usr/bin/env python3
"""Tells whether every failed test of a CTest run (its JUnit file) failed only
because LeakSanitizer itself broke down while checking for leaks at exit.

LeakSanitizer stops the world with a tracer thread; now and then that tracer
takes a segmentation fault of its own ("Tracer caught signal 11") and the
process ends with "LeakSanitizer has encountered a fatal error." without
having checked anything. Such a test is worth one more run; a test with any
finding of a sanitizer, or one that failed some other way, is not.

Exits 0 and prints the names of those tests when all failures are of that
kind, 1 otherwise (also when nothing failed)."""
import sys
import xml.etree.ElementTree as ElementTree

BREAKDOWN = "LeakSanitizer has encountered a fatal error"
FINDINGS = (
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer: detected memory leaks",
    "runtime error:",
    "WARNING: ThreadSanitizer",
    "SUMMARY: AddressSanitizer",
    "SUMMARY: UndefinedBehaviorSanitizer",
)


def only_breakdowns(junit_path):
    failed = [case for case in ElementTree.parse(junit_path).getroot().iter("testcase")
              if case.get("status") == "fail"]
    if not failed:
        return None
    names = []
    for case in failed:
        output = "".join(case.itertext())
        if BREAKDOWN not in output or any(finding in output for finding in FINDINGS):
            return None
        names.append(case.get("name"))
    return names


def main():
    names = only_breakdowns(sys.argv[1])
    if names is None:
        return 1
    print("\n".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
