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

Most of a unit's time goes to Qt's and the standard library's headers, the same ones in unit after
unit. They are read from a precompiled header instead, where that cannot change what the unit sees:
only for a unit that, parsed alone, has included every file of the precompiled header before the
first line of code of its own (the unit's preamble, found by running the preprocessor over it alone
up to that line). A unit that leans on a header it does not include itself still fails: that header
is in no preamble of its own, so either the precompiled header does not hold it, or the unit is
parsed without one.

usage: gxx_check.py <build dir> [jobs]
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import threading
import time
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


# The headers a precompiled header may hold, largest first: nearly every unit includes the first, and
# the second covers most of the rest.
PRECOMPILED = (("QObject",), ("QString",))
# A precompiled header costs about three units' parsing to make: they are made for a set of flags only
# when at least this many units share it.
MIN_UNITS_PER_HEADER = 8
LINE_MARKER = re.compile(r'^# \d+ "(.*)"((?: \d)*)$')


def flags_of(unit):
    """The unit's command without its source file: units with equal flags can share a header."""
    _, file, command = unit
    return tuple(arg for arg in command if arg != file)


def with_source(command, old, new):
    return [new if arg == old else arg for arg in command]


def preprocessed(directory, command, stop_at_code):
    """The system headers (Qt's, the standard library's: found through -isystem or the compiler's own
    folders) that the preprocessor opens for `command`: all of them, or with `stop_at_code` only those
    opened before the first line of code of a file of ours. A #define of ours counts as code: it could
    change what follows."""
    command = ["-E" if arg == "-fsyntax-only" else arg for arg in command] + ["-dD", "-o", "-"]
    process = subprocess.Popen(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True, errors="replace")
    opened = set()
    current_is_ours = False
    for line in process.stdout:
        marker = LINE_MARKER.match(line)
        if marker:
            path, flags = marker.group(1), marker.group(2).split()
            # Flag 3: the text that follows comes from a system header; 1: a file is entered.
            current_is_ours = not path.startswith("<") and "3" not in flags
            if "1" in flags and "3" in flags:
                opened.add(os.path.normpath(path))
            continue
        if stop_at_code and current_is_ours and line.strip():
            break
    process.kill()
    process.stdout.close()
    return opened if process.wait() in (0, -9) or stop_at_code else None


class Precompiled:
    """The precompiled headers of one run, made on first use for each set of flags and kept in
    <build dir>/gxx_check/pch."""

    def __init__(self, build_dir, todo):
        self.folder = os.path.join(build_dir, "gxx_check", "pch")
        self.lock = threading.Lock()
        self.locks = {}
        self.made = {}  # (flags, headers) -> the header to include, or None when it cannot be made
        self.closures = {}  # (flags, headers) -> the system headers they open, None when they fail
        self.seconds = {"preamble": 0.0, "precompile": 0.0}
        self.used = 0
        counts = {}
        for unit in todo:
            counts[flags_of(unit)] = counts.get(flags_of(unit), 0) + 1
        self.shared = {flags for flags, count in counts.items() if count >= MIN_UNITS_PER_HEADER}

    def _stub(self, flags, headers):
        name = hashlib.sha1(repr((flags, headers)).encode()).hexdigest()[:16]
        folder = os.path.join(self.folder, name)
        os.makedirs(folder, exist_ok=True)
        stub = os.path.join(folder, "precompiled.h")
        with open(stub, "w") as f:
            f.write("".join(f"#include <{header}>\n" for header in headers))
        return stub

    def _closure(self, directory, unit, headers):
        """The system headers `headers` open under the unit's flags; found once for each flags
        (threads that need the same one wait for it)."""
        key = (flags_of(unit), headers)
        with self.lock:
            key_lock = self.locks.setdefault(key, threading.Lock())
        with key_lock:
            if key not in self.closures:
                _, file, command = unit
                stub = self._stub(key[0], headers)
                self.closures[key] = preprocessed(directory, with_source(command, file, stub), stop_at_code=False)
            return self.closures[key]

    def _header(self, directory, unit, headers):
        """The precompiled header of `headers` for the unit's flags, made on first need; None when
        g++ cannot make it."""
        key = (flags_of(unit), headers)
        with self.locks[key]:
            if key not in self.made:
                _, file, command = unit
                stub = self._stub(key[0], headers)
                started = time.monotonic()
                make = [arg for arg in with_source(command, file, stub) if arg != "-fsyntax-only"]
                make = [make[0], "-x", "c++-header"] + make[1:] + ["-o", stub + ".gch"]
                made = subprocess.run(make, cwd=directory, capture_output=True).returncode == 0
                self.made[key] = stub if made else None
                with self.lock:
                    self.seconds["precompile"] += time.monotonic() - started
            return self.made[key]

    def command(self, unit):
        """The unit's command, reading a precompiled header where its preamble holds all of it."""
        directory, file, command = unit
        if flags_of(unit) not in self.shared:
            return command
        started = time.monotonic()
        preamble = preprocessed(directory, command, stop_at_code=True)
        with self.lock:
            self.seconds["preamble"] += time.monotonic() - started
        for headers in PRECOMPILED:
            closure = self._closure(directory, unit, headers)
            if not closure or not closure <= preamble:
                continue
            header = self._header(directory, unit, headers)
            if header:
                with self.lock:
                    self.used += 1
                return [command[0], "-Winvalid-pch", "-include", header] + command[1:]
        return command


def check(unit, precompiled):
    directory, file, _ = unit
    command = precompiled.command(unit) if precompiled else unit[2]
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
    precompiled = Precompiled(os.path.abspath(sys.argv[1]), todo)
    failed = 0
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for file, code, errors in pool.map(lambda unit: check(unit, precompiled), todo):
            if code != 0 or errors.strip():
                failed += code != 0
                sys.stderr.write(errors)
    # Where the time went, summed over the jobs: finding preambles, making the headers, and the whole.
    print(f"gxx_check: {precompiled.used} of {len(todo)} units read a precompiled header; "
          f"{time.monotonic() - started:.0f} s, of which (summed over {jobs} jobs) "
          f"{precompiled.seconds['preamble']:.0f} s finding preambles and "
          f"{precompiled.seconds['precompile']:.0f} s making {sum(1 for h in precompiled.made.values() if h)} "
          f"precompiled headers")
    if failed:
        print(f"gxx_check: g++ rejects {failed} of {len(todo)} units (above)", file=sys.stderr)
        return 1
    print(f"gxx_check: g++ accepts all {len(todo)} units of the application")
    return 0


if __name__ == "__main__":
    sys.exit(main())
