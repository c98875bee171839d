#!/usr/bin/env python3
"""Runs g++'s front end over every unit of the application (its libraries and executable, not the
tests or benches) of a tree that clang built, with that tree's own flags and generated sources.
Each source file of ours is parsed on its own, also where the tree compiles it in a unity batch: a
file that leans on a header only an earlier file of its batch includes fails the build without
batches, or once the batches shift. The sources the build generates (meta-object code, resources,
QML type registrations) come from the tools whole and are parsed together, one unit per batch, which
takes about a quarter off the check: every unit reads the Qt headers.

The sanitizer tree is compiled by clang, which builds it in half the time; the application itself is
built by g++ (./dev run). Parsing each unit with g++ keeps what only g++ rejects, or warns about,
from reaching main unnoticed, at a fraction of the cost of a second build.

usage: gxx_check.py <build dir> [jobs]
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# The sanitizers change code generation only; g++ is asked to parse.
DROPPED_PREFIXES = ("-fsanitize", "-fno-sanitize")


UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"$', re.M)


def units_of(entry, build_dir):
    """The files to parse for a compile command: the file itself, or each of our sources in a unity
    batch on its own and the batch's generated sources in one file together."""
    file = os.path.join(entry["directory"], entry["file"])
    if "/Unity/unity_" not in file:
        return [file]
    with open(file) as f:
        sources = UNITY_INCLUDE.findall(f.read())
    generated = [source for source in sources if source.startswith(build_dir + "/")]
    ours = [source for source in sources if source not in generated]
    if not generated:
        return ours
    batch_dir = os.path.join(build_dir, "gxx_check")
    os.makedirs(batch_dir, exist_ok=True)
    batch = os.path.join(batch_dir, file.replace("/", "_").lstrip("_"))
    with open(batch, "w") as f:
        f.write("".join(f'#include "{source}"\n' for source in generated))
    return ours + [batch]


def units(build_dir):
    build_dir = os.path.abspath(build_dir)
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    for entry in entries:
        args = shlex.split(entry["command"])
        output = args[args.index("-o") + 1]
        if output.split("/")[0] not in ("app", "core", "platform"):
            continue
        for unit in units_of(entry, build_dir):
            yield entry["directory"], unit, command_for(args, entry["file"], unit)


def command_for(args, batch, source):
    kept = ["g++", "-fsyntax-only"]
    skip_next = False
    for arg in args[1:]:
        if skip_next:
            skip_next = False
            continue
        if arg in ("-o", "-MF", "-MT"):
            skip_next = True
            continue
        if arg == "-MD" or arg.startswith(DROPPED_PREFIXES):
            continue
        kept.append(source if arg == batch else arg)
    return kept


def check(unit):
    directory, file, command = unit
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return file, result.returncode, result.stderr


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    todo = list(units(sys.argv[1]))
    if not todo:
        print(f"gxx_check: no application units in {sys.argv[1]}/compile_commands.json", file=sys.stderr)
        return 2
    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for file, code, errors in pool.map(check, todo):
            if code != 0 or errors.strip():
                failed += code != 0
                sys.stderr.write(errors)
    if failed:
        print(f"gxx_check: g++ rejects {failed} of {len(todo)} units (above)", file=sys.stderr)
        return 1
    print(f"gxx_check: g++ accepts all {len(todo)} units of the application")
    return 0


if __name__ == "__main__":
    sys.exit(main())
