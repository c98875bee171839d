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
only headers the unit includes before the first line of code of any file of ours. A unit that leans
on a header it does not include itself still fails: that header is in no preamble of its own, so
either the precompiled header does not hold it, or the unit is parsed without one. Which headers a
unit's preamble includes is read from our files themselves (every include of ours is unconditional,
at the top), not from the preprocessor, which took a tenth of the check: a line the reading does not
understand (a condition, a definition, a pragma) ends the preamble there, which only ever leaves a
header out of the precompiled one. Which precompiled headers to make is chosen from what the units
include: the names two units both include (or one unit's own), where the units that may read one
save more than it costs to make.

usage: gxx_check.py <build dir> [jobs] [make cost]
(the make cost, in units' parsing of a precompiled header's headers, defaults to MAKE_COST; the
check's own test sets 0, as its tree has too few units for a header to pay for itself)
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
        # A target's precompiled header is the build's, not a unit of ours.
        if output.split("/")[0] not in ("app", "core", "platform") or output.endswith((".pch", ".gch")):
            continue
        for unit in units_of(entry, build_dir):
            yield entry["directory"], unit, command_for(args, entry["file"], unit)


# The build's precompiled header, included ahead of every file of a target: the unit is parsed
# without it, so that it reads only what it includes itself.
BUILD_PRECOMPILED = ("-include-pch", "-include")


def command_for(args, batch, source):
    kept = ["g++", "-fsyntax-only"]
    skip = 0
    for i, arg in enumerate(args[1:], 1):
        if skip:
            skip -= 1
            continue
        if arg in ("-o", "-MF", "-MT"):
            skip = 1
            continue
        if arg == "-Xclang" and args[i + 1 : i + 3] and args[i + 1] in BUILD_PRECOMPILED and args[i + 2] == "-Xclang":
            skip = 3
            continue
        if arg in ("-MD", "-Winvalid-pch") or arg.startswith(DROPPED_PREFIXES):
            continue
        kept.append(source if arg == batch else arg)
    return kept


def flags_of(unit):
    """The unit's command without its source file: units with equal flags can share a header."""
    _, file, command = unit
    return tuple(arg for arg in command if arg != file)


def with_source(command, old, new):
    return [new if arg == old else arg for arg in command]


INCLUDE = re.compile(r'^#\s*include\s*([<"])([^>"]+)[>"]\s*(?://.*)?$')


def search_path(directory, command):
    """Where the unit's quoted includes and its -I includes are looked for: the folders of our own
    and generated files. A header found in none of them is a system header (-isystem, the compiler's)."""
    quoted, ours = [], []
    i = 0
    while i < len(command):
        arg = command[i]
        for flag, folders in (("-iquote", quoted), ("-I", ours)):
            if arg == flag and i + 1 < len(command):
                folders.append(os.path.join(directory, command[i + 1]))
                i += 1
            elif arg.startswith(flag) and len(arg) > len(flag) and not arg.startswith("-isystem"):
                folders.append(os.path.join(directory, arg[len(flag):]))
            else:
                continue
            break
        i += 1
    return quoted, ours


class Preamble:
    """The system headers a unit includes before the first line of code of any file of ours, by the
    names it includes them with."""

    def __init__(self, directory, command, entry):
        self.quoted, self.ours = search_path(directory, command)
        self.names = []
        self.seen = set()
        self._read(os.path.normpath(entry))

    def _find(self, kind, name, including):
        folders = ([os.path.dirname(including)] + self.quoted if kind == '"' else []) + self.ours
        for folder in folders:
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                return path
        return None

    def _read(self, path):
        """Reads `path` up to its first line of code; False there."""
        self.seen.add(path)
        in_comment = False
        with open(path, errors="replace") as f:
            for line in f:
                text = line.strip()
                if in_comment:
                    if "*/" not in text:
                        continue
                    in_comment = False
                    text = text.split("*/", 1)[1].strip()
                if text.startswith("/*"):
                    if "*/" not in text:
                        in_comment = True
                        continue
                    text = text.split("*/", 1)[1].strip()
                if not text or text.startswith("//") or text == "#pragma once":
                    continue
                include = INCLUDE.match(text)
                if not include:
                    return False  # code, or a condition, definition or pragma: what follows may differ
                found = self._find(*include.groups(), path)
                if found is None:
                    if include.group(2) not in self.names:
                        self.names.append(include.group(2))
                elif found not in self.seen and not self._read(found):
                    return False
        return True


# A precompiled header costs about eight units' parsing of what it holds to make (a full check on two
# busy cores spent 642 s making 16 of them, and 2,774 s on 367 units); one is made only where the
# units that read it save more than that.
MAKE_COST = 8
# At most this many precompiled headers for one set of flags.
MAX_HEADERS_PER_FLAGS = 6


class SystemHeaders:
    """How many system headers a set of names reads: the weight that picks which precompiled headers
    to make. An estimate (conditions are not evaluated), never a rule of what a unit may read. Sets of
    files are bit masks, over one numbering of every file met."""

    numbers = {}
    includes = {}

    def __init__(self, directory, command):
        folders = []
        for i, arg in enumerate(command):
            if arg == "-isystem" and i + 1 < len(command):
                folders.append(os.path.join(directory, command[i + 1]))
            elif arg.startswith("-isystem") and len(arg) > len("-isystem"):
                folders.append(os.path.join(directory, arg[len("-isystem"):]))
        self.folders = folders + compiler_folders()
        self.found = {}
        self.closures = {}

    def _find(self, kind, name, including):
        key = (name, os.path.dirname(including) if kind == '"' else None)
        if key not in self.found:
            self.found[key] = None
            for folder in ([key[1]] if key[1] else []) + self.folders:
                path = os.path.join(folder, name)
                if os.path.isfile(path):
                    self.found[key] = os.path.normpath(path)
                    break
        return self.found[key]

    def _direct(self, path):
        if path not in SystemHeaders.includes:
            with open(path, errors="replace") as f:
                SystemHeaders.includes[path] = [include.groups() for include in map(INCLUDE.match, map(str.strip, f))
                                                if include]
        return [found for found in (self._find(kind, name, path) for kind, name in SystemHeaders.includes[path])
                if found]

    def closure(self, name):
        if name not in self.closures:
            start = self._find("<", name, "")
            files = set()
            todo = [start] if start else []
            while todo:
                path = todo.pop()
                if path in files:
                    continue
                files.add(path)
                todo.extend(self._direct(path))
            mask = 0
            for path in files:
                mask |= 1 << SystemHeaders.numbers.setdefault(path, len(SystemHeaders.numbers))
            self.closures[name] = mask
        return self.closures[name]

    def weight(self, names):
        mask = 0
        for name in names:
            mask |= self.closure(name)
        return bin(mask).count("1")


_compiler_folders = []


def compiler_folders():
    if not _compiler_folders:
        result = subprocess.run(["g++", "-xc++", "-E", "-v", "/dev/null"], capture_output=True, text=True)
        inside = False
        for line in result.stderr.splitlines():
            if line.startswith("#include <...> search starts here:"):
                inside = True
            elif line.startswith("End of search list."):
                break
            elif inside:
                _compiler_folders.append(os.path.normpath(line.strip()))
    return _compiler_folders


def choose_headers(group, system, make_cost):
    """Picks the precompiled headers for units of one set of flags: each the names two units both
    include (or one unit's own), worth making where the units that may read it (those including every
    one of its names) save more than it costs. Returns the unit's index -> the names of its header."""
    names = sorted({name for unit_names in group.values() for name in unit_names})
    bit = {name: 1 << i for i, name in enumerate(names)}
    masks = {unit: sum(bit[name] for name in unit_names) for unit, unit_names in group.items()}
    distinct = sorted(set(masks.values()))
    candidates = {a & b for i, a in enumerate(distinct) for b in distinct[i:]} - {0}
    weights = {candidate: system.weight(name for name in names if bit[name] & candidate) for candidate in candidates}
    readers = {candidate: [unit for unit, mask in masks.items() if candidate & ~mask == 0] for candidate in candidates}
    best = {unit: 0 for unit in group}
    chosen = {}
    for _ in range(MAX_HEADERS_PER_FLAGS):
        def gain(candidate):
            return (sum(max(0, weights[candidate] - best[unit]) for unit in readers[candidate])
                    - make_cost * weights[candidate])
        pick = max(candidates, key=gain, default=None)
        if pick is None or gain(pick) <= 0:
            break
        candidates.discard(pick)
        for unit in readers[pick]:
            if weights[pick] > best[unit]:
                best[unit] = weights[pick]
                chosen[unit] = frozenset(name for name in names if bit[name] & pick)
    return chosen


class Precompiled:
    """The precompiled headers of one run, made on first use and kept in <build dir>/gxx_check/pch."""

    def __init__(self, build_dir):
        self.folder = os.path.join(build_dir, "gxx_check", "pch")
        self.lock = threading.Lock()
        self.locks = {}
        self.made = {}  # (flags, names) -> the header to include, or None when it cannot be made
        self.seconds = 0.0
        self.used = 0

    def _stub(self, key):
        flags, names = key
        folder = os.path.join(self.folder, hashlib.sha1(repr(key).encode()).hexdigest()[:16])
        os.makedirs(folder, exist_ok=True)
        stub = os.path.join(folder, "precompiled.h")
        with open(stub, "w") as f:
            f.write("".join(f"#include <{name}>\n" for name in names))
        return stub

    def header(self, directory, unit, names):
        """The precompiled header of `names` for the unit's flags, made on first need; None when g++
        cannot make it."""
        key = (flags_of(unit), tuple(sorted(names)))
        with self.lock:
            key_lock = self.locks.setdefault(key, threading.Lock())
        with key_lock:
            if key not in self.made:
                _, file, command = unit
                stub = self._stub(key)
                started = time.monotonic()
                make = [arg for arg in with_source(command, file, stub) if arg != "-fsyntax-only"]
                make = [make[0], "-x", "c++-header"] + make[1:] + ["-o", stub + ".gch"]
                made = subprocess.run(make, cwd=directory, capture_output=True).returncode == 0
                self.made[key] = stub if made else None
                with self.lock:
                    self.seconds += time.monotonic() - started
            return self.made[key]


def plan(todo, make_cost):
    """Every unit to parse, each with the names of its precompiled header (or none)."""
    groups = {}
    for index, unit in enumerate(todo):
        directory, file, command = unit
        groups.setdefault(flags_of(unit), {})[index] = frozenset(Preamble(directory, command, file).names)
    names_of = {}
    for flags, group in groups.items():
        any_unit = todo[next(iter(group))]
        names_of.update(choose_headers(group, SystemHeaders(any_unit[0], any_unit[2]), make_cost))
    return [(unit, names_of.get(index)) for index, unit in enumerate(todo)]


def check(unit, names, precompiled):
    directory, file, command = unit
    if names:
        header = precompiled.header(directory, unit, names)
        if header:
            with precompiled.lock:
                precompiled.used += 1
            command = [command[0], "-Winvalid-pch", "-include", header] + command[1:]
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return file, result.returncode, result.stderr


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    build_dir = os.path.abspath(sys.argv[1])
    todo = list(units(build_dir))
    if not todo:
        print(f"gxx_check: no application units in {sys.argv[1]}/compile_commands.json", file=sys.stderr)
        return 2
    started = time.monotonic()
    planned = plan(todo, float(sys.argv[3]) if len(sys.argv) > 3 else MAKE_COST)
    # The largest units first, so that two jobs do not end on one long unit each.
    planned.sort(key=lambda item: -os.path.getsize(item[0][1]))
    precompiled = Precompiled(build_dir)
    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for file, code, errors in pool.map(lambda item: check(item[0], item[1], precompiled), planned):
            if code != 0 or errors.strip():
                failed += code != 0
                sys.stderr.write(errors)
    # Where the time went: making the precompiled headers (summed over the jobs), and the whole.
    print(f"gxx_check: {precompiled.used} of {len(planned)} units read a precompiled header; {time.monotonic() - started:.0f} s, of which (summed over {jobs} "
          f"jobs) {precompiled.seconds:.0f} s making {sum(1 for h in precompiled.made.values() if h)} "
          f"precompiled headers")
    if failed:
        print(f"gxx_check: g++ rejects {failed} of {len(planned)} units (above)", file=sys.stderr)
        return 1
    print(f"gxx_check: g++ accepts all {len(planned)} units of the application")
    return 0


if __name__ == "__main__":
    sys.exit(main())
