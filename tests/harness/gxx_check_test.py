#!/usr/bin/env python3
"""The g++ check's own test: a small tree built in unity batches, where each batch hides a missing
include of a later file behind an earlier file's, and a header leans on an include that comes after
it. The check must reject exactly those files, with its precompiled header in use for the others,
and accept the tree once the includes are there.

usage: gxx_check_test.py <Qt's QtCore include folder>
"""
import json
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gxx_check.py")
# Complete files beside the faulty ones, reading the precompiled header as well.
COMPLETE_FILES = 2


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def make_tree(root, qt_core, include_everything):
    source = os.path.join(root, "src")
    build = os.path.join(root, "build")
    write(f"{source}/core/t/own.h", "#pragma once\n#include <QString>\nQString name();\n")
    # Uses QFile, which the file including it brings in only after it.
    write(f"{source}/core/t/leaning.h", "#pragma once\n#include <QString>\n" + ("#include <QFile>\n" if include_everything else "")
          + "inline qint64 sizeOf(const QString &name) { return QFile(name).size(); }\n")
    files = {
        # Complete, and first in its batch: what it includes, the batch's later files see too.
        "first.cpp": '#include "core/t/own.h"\n#include <QFile>\n'
                     "QString name() { QFile file; return file.fileName(); }\n",
        # Uses QFile with only QString of its own: the precompiled header holds QString, not QFile.
        "leans_on_qfile.cpp": '#include "core/t/own.h"\n' + ("#include <QFile>\n" if include_everything else "")
                              + "qint64 size() { QFile file; return file.size(); }\n",
        # Includes nothing of Qt before its code: it must be parsed without the precompiled header.
        "leans_on_qstring.cpp": ("#include <QString>\n" if include_everything else "")
                                + "qsizetype length() { return QString().size(); }\n",
        # Includes QFile itself, but only after a header whose code needs it: the precompiled header
        # may not hold QFile, which comes after code of ours.
        "after_leaning.cpp": '#include "core/t/leaning.h"\n#include <QFile>\n'
                             "qint64 own() { return sizeOf(QFile().fileName()); }\n",
    }
    for i in range(COMPLETE_FILES):
        files[f"complete_{i}.cpp"] = f'#include "core/t/own.h"\nqsizetype f{i}() {{ return name().size(); }}\n'
    for name, text in files.items():
        write(f"{source}/core/t/{name}", text)
    batch = f"{build}/core/CMakeFiles/t.dir/Unity/unity_0_cxx.cxx"
    write(batch, "".join(f'#include "{source}/core/t/{name}"\n' for name in files))
    command = (f"/usr/bin/clang++ -I{source} -isystem {qt_core} -isystem {os.path.dirname(qt_core)} "
               f"-std=c++20 -fPIC -Wall -o core/CMakeFiles/t.dir/Unity/unity_0_cxx.cxx.o -c {batch}")
    write(f"{build}/compile_commands.json", json.dumps([{"directory": build, "command": command, "file": batch}]))
    return build


def run_check(build):
    # Every precompiled header the units could share is made, however few read it.
    return subprocess.run([sys.executable, CHECK, build, "4", "0"], capture_output=True, text=True)


def main():
    qt_core = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        result = run_check(make_tree(root, qt_core, include_everything=False))
        if result.returncode != 1:
            failures.append(f"the check passed a tree with three missing includes:\n{result.stdout}{result.stderr}")
        for name in ("leans_on_qfile.cpp", "leans_on_qstring.cpp", "after_leaning.cpp"):
            if name not in result.stderr:
                failures.append(f"{name} is not named among the rejected units:\n{result.stderr}")
        rejected = result.stderr.count(": error:")
        if "g++ rejects 3 of" not in result.stderr:
            failures.append(f"not exactly the three faulty units rejected ({rejected} errors):\n{result.stderr}")
        # Every unit but the one with no Qt header of its own before its code.
        if f"{COMPLETE_FILES + 3} of {COMPLETE_FILES + 4} units read" not in result.stdout:
            failures.append(f"the complete units did not read the precompiled header:\n{result.stdout}")
    with tempfile.TemporaryDirectory() as root:
        result = run_check(make_tree(root, qt_core, include_everything=True))
        if result.returncode != 0:
            failures.append(f"the check rejects a complete tree:\n{result.stdout}{result.stderr}")
    for failure in failures:
        print(f"gxx_check_test: {failure}", file=sys.stderr)
    if not failures:
        print("gxx_check_test: missing includes rejected, with and without the precompiled header")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
