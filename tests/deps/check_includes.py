#!/usr/bin/env python3
"""Checks the include rules written in allowed_includes.txt.

Usage: check_includes.py <source root> <rules file> <Qt Core include folder>
Prints each include that breaks a rule and exits 1 when there is one. With --expect <file> instead, it
exits 0 only when the faults it finds are exactly the lines of <file> (the checker's own test, on a
small tree that breaks each rule once).
"""
import fnmatch
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCES = ('.h', '.cpp')
# The C standard library's own headers, which C++ keeps.
C_STANDARD = {
    'assert.h', 'ctype.h', 'errno.h', 'float.h', 'inttypes.h', 'limits.h', 'locale.h', 'math.h', 'setjmp.h',
    'signal.h', 'stdarg.h', 'stddef.h', 'stdint.h', 'stdio.h', 'stdlib.h', 'string.h', 'time.h', 'uchar.h',
    'wchar.h', 'wctype.h',
}


def read_rules(path):
    areas, public, section = {}, [], None
    with open(path, encoding='utf-8') as rules:
        for raw in rules:
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            if line.startswith('[') and line.endswith(']'):
                section = line[1:-1]
            elif section == 'areas':
                name, _, allowed = line.partition(':')
                areas[name.strip()] = set(allowed.split())
            elif section == 'public':
                public.append(line)
            else:
                raise SystemExit(f'{path}: a line outside [areas] and [public]: {raw.rstrip()}')
    return areas, public


def is_standard(header):
    # C++ standard headers have no extension; the C ones that C++ keeps start with "c".
    if header in C_STANDARD:
        return True
    return '.' not in header and '/' not in header and not header.startswith('Q')


# Qt Core's files, processes, threads, timers and settings: the core takes values and returns decisions.
CORE_FORBIDDEN = {
    'QDir', 'QDirIterator', 'QFile', 'QFileDevice', 'QFileInfo', 'QFileSystemWatcher', 'QLibrary', 'QLockFile',
    'QProcess', 'QSaveFile', 'QSettings', 'QSocketNotifier', 'QStandardPaths', 'QStorageInfo', 'QTemporaryDir',
    'QTemporaryFile', 'QThread', 'QThreadPool', 'QTimer', 'QBasicTimer', 'QElapsedTimer',
}


def core_fault(header, quoted, qt_core):
    if not quoted and header.removeprefix('QtCore/') in CORE_FORBIDDEN:
        return 'the core holds no file system, process, thread or timer API'
    if not check_core(header, quoted, qt_core):
        return 'core includes only the standard library, Qt Core and OpenSSL'
    return None


def check_core(header, quoted, qt_core):
    if quoted:
        return header.startswith('core/')
    if is_standard(header) or header.startswith('openssl/'):
        return True
    return os.path.exists(os.path.join(qt_core, header)) or (
        header.startswith('QtCore/') and os.path.exists(os.path.join(qt_core, header[len('QtCore/'):])))


def main():
    arguments = sys.argv[1:]
    expected = None
    if arguments[:1] == ['--expect']:
        with open(arguments[1], encoding='utf-8') as file:
            expected = file.read().splitlines()
        arguments = arguments[2:]
    root, rules_path, qt_core = arguments
    areas, public = read_rules(rules_path)
    faults = []
    for top in ('core', 'platform', 'app'):
        for folder, folders, files in os.walk(os.path.join(root, top)):
            folders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                source = os.path.relpath(path, root)
                parts = source.split(os.sep)
                with open(path, encoding='utf-8') as file:
                    text = file.read()
                for kind, header in INCLUDE.findall(text):
                    quoted = kind == '"'
                    fault = None
                    if top == 'core':
                        fault = core_fault(header, quoted, qt_core)
                    elif top == 'platform':
                        if quoted and header.startswith('app/'):
                            fault = 'platform never includes app'
                    elif quoted and header.startswith('app/') and source != os.path.join('app', 'main.cpp'):
                        area, other = parts[1], header.split('/')[1]
                        if area == other:
                            pass
                        elif area not in areas:
                            fault = f'app/{area} is not in the [areas] list'
                        elif other not in areas[area]:
                            fault = f'app/{area} may not include app/{other}'
                        elif not any(fnmatch.fnmatchcase(header, pattern) for pattern in public):
                            fault = f'{header} is private to app/{other}'
                    if fault:
                        faults.append(f'{source}: #include {kind}{header}{">" if kind == "<" else kind}: {fault}')
    for fault in faults:
        print(fault)
    if expected is not None:
        # The order files are found in depends on the file system, not on the rules.
        return 0 if sorted(faults) == sorted(expected) else 1
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
