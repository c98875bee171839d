#!/usr/bin/env python3
"""Checks how the test main deals an executable's tests out to CTest's processes: the shards
(--shard=I/N) with the suites that run on their own left out (--gtest_filter=-...), and those suites
in a process of their own, run every test exactly once between them. A test in no process would never
run, and one in two would run twice.

usage: test_shards_check.py <test executable>
"""
import subprocess
import sys

SHARDS = 3


def listed(executable, *arguments):
    """The tests `executable` would run with `arguments`, in its order."""
    result = subprocess.run([executable, *arguments, "--gtest_list_tests"], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"test_shards_check: {executable} {' '.join(arguments)} failed:\n{result.stderr}")
    tests, suite = [], ""
    for line in result.stdout.splitlines():
        if not line.startswith(" "):
            suite = line.split()[0] if line.strip() else suite
        else:
            tests.append(suite + line.split()[0])
    return tests


def main():
    executable = sys.argv[1]
    every = listed(executable)
    suites = sorted({test.split(".")[0] for test in every})
    if len(suites) < 3:
        raise SystemExit(f"test_shards_check: {executable} has too few suites to leave some out")
    failures = []
    # One suite by its whole name, another by a pattern with both wildcards.
    alone_patterns = [f"{suites[0]}.*", f"{suites[-1][:-1]}?.*"]
    cases = [("no suite alone", []), ("two suites alone", alone_patterns)]
    for label, patterns in cases:
        leave_out = [f"--gtest_filter=-{':'.join(patterns)}"] if patterns else []
        runs = [listed(executable, f"--shard={i}/{SHARDS}", *leave_out) for i in range(SHARDS)]
        runs += [listed(executable, f"--gtest_filter={pattern}") for pattern in patterns]
        ran = [test for run in runs for test in run]
        missing = sorted(set(every) - set(ran))
        twice = sorted({test for test in ran if ran.count(test) > 1})
        if missing or twice or len(ran) != len(every):
            failures.append(f"{label}: never run {missing}, run twice {twice}")
        sizes = [len(run) for run in runs[:SHARDS]]
        if max(sizes) - min(sizes) > 1:
            failures.append(f"{label}: shards of {sizes} tests, not dealt out evenly")
    for failure in failures:
        print(f"test_shards_check: {failure}", file=sys.stderr)
    if not failures:
        print(f"test_shards_check: {len(every)} tests, each run once, with and without suites alone")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
