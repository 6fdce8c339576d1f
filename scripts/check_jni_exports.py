#!/usr/bin/env python3
"""Checks that the library exports exactly the natives of the Java host.

Usage: scripts/check_jni_exports.py <libmapengine.so> <native-headers-dir> <pending-list>

The headers are the ones javac writes for the Java host's classes (one
`JNIEXPORT ... JNICALL Java_...` declaration per native). The pending list
names, one symbol a line ('#' starts a comment), the natives that are
declared in Java but not built yet. The check fails when

  - a native of the headers that is not pending is not exported,
  - a pending native is exported (the list is out of date) or is not in the
    headers at all,
  - the library exports a Java_ symbol that no header declares,
  - JNI_OnLoad or JNI_OnUnload is missing, or another JNI_ symbol is
    exported.
"""
import os
import re
import subprocess
import sys

DECLARATION = re.compile(r'JNIEXPORT\s+\w+\s+JNICALL\s+(Java_\w+)')
LOAD_ENTRIES = {'JNI_OnLoad', 'JNI_OnUnload'}


def declared_natives(headers_dir):
    natives = set()
    for name in sorted(os.listdir(headers_dir)):
        if name.endswith('.h'):
            with open(os.path.join(headers_dir, name)) as f:
                natives.update(DECLARATION.findall(f.read()))
    return natives


def exported_symbols(library):
    out = subprocess.run(['nm', '-D', '--defined-only', library], check=True, capture_output=True, text=True).stdout
    symbols = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] in 'TtWw' and (parts[2].startswith('Java_') or parts[2].startswith('JNI_')):
            symbols.add(parts[2])
    return symbols


def pending_natives(path):
    pending = set()
    with open(path) as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                pending.add(line)
    return pending


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    library, headers_dir, pending_path = argv
    declared = declared_natives(headers_dir)
    exported = exported_symbols(library)
    pending = pending_natives(pending_path)
    natives = {s for s in exported if s.startswith('Java_')}
    entries = {s for s in exported if s.startswith('JNI_')}

    problems = []
    for s in sorted(pending - declared):
        problems.append('pending but declared by no header: ' + s)
    for s in sorted(pending & natives):
        problems.append('pending but exported (take it off the list): ' + s)
    for s in sorted(declared - pending - natives):
        problems.append('declared but not exported: ' + s)
    for s in sorted(natives - declared):
        problems.append('exported but declared by no header: ' + s)
    for s in sorted(LOAD_ENTRIES - entries):
        problems.append('load entry missing: ' + s)
    for s in sorted(entries - LOAD_ENTRIES):
        problems.append('unexpected JNI_ export: ' + s)
    if problems:
        print('check_jni_exports: %s:' % library, file=sys.stderr)
        for p in problems:
            print('  ' + p, file=sys.stderr)
        return 1
    print('check_jni_exports: %d natives exported as declared, %d pending, load entries present' %
          (len(natives), len(pending & declared)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
