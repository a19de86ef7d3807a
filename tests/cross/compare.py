#!/usr/bin/env python3
"""The programs of a cross build against the native build's, run for run.

    compare.py NATIVE_CASES CROSS_CASES

Each folder holds the program runs one build's suite recorded
(WENDMARK_RECORD_CASES, see tests/support/record.h). A test makes the same
runs in the same order on every build, so the Nth run of a test is one case
on both: the directory the program found, its command line, and all it did
(standard output and error, status, signal, every file afterwards, with
its mode, size and links) must be the same bytes. A case one side lacks
fails too. Ends with a line "N passed, N failed" and a status of 1 when any
case failed.
"""
import filecmp
import os
import sys


def cases(root):
    """(test, n) -> folder, n counting the runs of that test's process."""
    found = {}
    for name in os.listdir(root):
        folder = os.path.join(root, name)
        with open(os.path.join(folder, "case.txt"), encoding="utf-8", errors="replace") as f:
            meta = dict(line.rstrip("\n").split(" ", 1) for line in f if " " in line)
        found[(meta.get("test", "?"), int(name.rsplit("-", 1)[1]))] = folder
    return found


def differences(a, b):
    """The entries of folder a and b whose bytes differ, recursively."""
    cmp = filecmp.dircmp(a, b)
    diff = cmp.left_only + cmp.right_only + cmp.funny_files
    _, mismatch, errors = filecmp.cmpfiles(a, b, cmp.common_files, shallow=False)
    diff += mismatch + errors
    for sub in cmp.common_dirs:
        diff += [os.path.join(sub, d) for d in differences(os.path.join(a, sub), os.path.join(b, sub))]
    return sorted(diff)


def main():
    native, cross = (cases(root) for root in sys.argv[1:3])
    passed = failed = 0
    for key in sorted(set(native) | set(cross)):
        label = f"{key[0]}, run {key[1]}"
        if key not in native or key not in cross:
            print(f"FAIL {label}: recorded by the {'cross' if key in cross else 'native'} build alone")
            failed += 1
            continue
        diff = differences(native[key], cross[key])
        if diff:
            print(f"FAIL {label}: {', '.join(diff)} differ ({native[key]} {cross[key]})")
            failed += 1
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
