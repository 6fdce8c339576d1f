#!/usr/bin/env python3
"""Checks that every native the JNI bridge defines keeps C++ exceptions out of the VM.

Usage: scripts/check_jni_boundary.py <jni-source-dir>

Each `JNIEXPORT ... JNICALL name(...)` definition in the *.cpp files of the
directory and of its sub-folders (tests/ excepted; macro bodies included)
must be a function-try-block: its body opens with `try {` and its handler is
`catch (...)`, which logs the exception and answers the native's neutral
value (jni/values/native_boundary.h). The check lists every definition that
is not.
"""
import os
import re
import sys

DEFINITION = re.compile(r'JNIEXPORT\s+\w+\s+JNICALL\s+([\w#]+)\s*\(')


def parameters_end(text, start):
    depth = 1
    i = start
    while depth:
        if text[i] == '(':
            depth += 1
        elif text[i] == ')':
            depth -= 1
        i += 1
    return i


def matching_brace(text, start):
    depth = 0
    i = start
    while i < len(text):
        if text.startswith('//', i):
            i = text.index('\n', i)
            continue
        c = text[i]
        if c in '"\'':
            i += 1
            while text[i] != c:
                i += 2 if text[i] == '\\' else 1
        elif c == '{':
            depth += 1
        elif c == '}':
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return -1


def findings(path):
    with open(path) as f:
        text = f.read()
    # Macro continuation lines read as one.
    text = text.replace('\\\n', ' \n')
    out = []
    for m in DEFINITION.finditer(text):
        end = parameters_end(text, m.end())
        rest = text[end:].lstrip()
        if rest.startswith(';'):
            continue  # a declaration
        if not rest.startswith('try'):
            out.append('%s: %s is not a function-try-block' % (path, m.group(1)))
            continue
        brace = text.index('{', end)
        close = matching_brace(text, brace)
        if close < 0 or not re.match(r'\s*catch\s*\(\s*\.\.\.\s*\)', text[close + 1:]):
            out.append('%s: %s does not catch every exception' % (path, m.group(1)))
    return out


def main(argv):
    if len(argv) != 2:
        sys.exit('usage: check_jni_boundary.py <jni-source-dir>')
    problems = []
    natives = 0
    # The bridge's sources in every room below the folder (tests excepted).
    for folder, subfolders, names in os.walk(argv[1]):
        subfolders[:] = sorted(d for d in subfolders if d != 'tests')
        for name in sorted(names):
            if name.endswith('.cpp'):
                path = os.path.join(folder, name)
                problems += findings(path)
                with open(path) as f:
                    natives += len(DEFINITION.findall(f.read()))
    for p in problems:
        print(p)
    if natives == 0:
        print('no natives found under %s' % argv[1])
        return 1
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
