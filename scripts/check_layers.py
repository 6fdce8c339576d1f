#!/usr/bin/env python3
"""Holds every module to its declared dependencies.

Usage: scripts/check_layers.py <build>/engine_layers.txt

The module table is written by CMake at configure time (engine_module and
engine_record_layer in cmake/EngineModule.cmake): one line per module,
`name|dir,dir|dep,dep|testdep,testdep|kind`, directories relative to the
project; kind "program" marks a program (the benchmarks) that may use other
modules' test support.
A file belongs to the module whose directory holds it (a module's tests are
in <dir>/tests/). The check fails when

  - a source of a module includes a header of another module that is not in
    its DEPS (modules reach each other's headers only through what they
    declare),
  - a test of a module includes a header of a module that is neither the
    module, nor reachable through its DEPS and TEST_DEPS,
  - a source includes a header from another module's tests/,
  - a module declares a module in DEPS whose headers none of its sources
    include (the list has drifted),
  - the graph of DEPS has a cycle.

Includes are written from the project's root ("render/math/camera.h"); includes
that name no file of the project (system and library headers) are ignored.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def load(table):
    modules = {}
    with open(table) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, dirs, deps, tdeps, kind = (line.split('|') + ['', '', '', ''])[:5]
            modules[name] = {
                'program': kind == 'program',
                'dirs': [d for d in dirs.split(',') if d],
                'deps': [d for d in deps.split(',') if d],
                'tdeps': [d for d in tdeps.split(',') if d],
            }
    return modules


def owner_map(modules):
    owners = {}
    for name, m in modules.items():
        for d in m['dirs']:
            if d in owners:
                sys.exit('check_layers: directory %s belongs to %s and %s' % (d, owners[d], name))
            owners[d] = name
    return owners


def closure(modules, start):
    seen = set()
    stack = list(start)
    while stack:
        n = stack.pop()
        if n in seen or n not in modules:
            continue
        seen.add(n)
        stack.extend(modules[n]['deps'])
    return seen


def find_cycle(modules):
    state = {}
    path = []

    def visit(n):
        state[n] = 1
        path.append(n)
        for d in modules[n]['deps']:
            if d not in modules:
                continue
            if state.get(d) == 1:
                return path[path.index(d):] + [d]
            if d not in state:
                found = visit(d)
                if found:
                    return found
        path.pop()
        state[n] = 2
        return None

    for n in sorted(modules):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    modules = load(argv[1])
    owners = owner_map(modules)
    errors = []

    cycle = find_cycle(modules)
    if cycle:
        errors.append('module cycle: ' + ' -> '.join(cycle))

    def classify(path):
        """(module, is_test) of a project file, or (None, False)."""
        d = os.path.dirname(path)
        if d in owners:
            return owners[d], False
        if os.path.basename(d) == 'tests' and os.path.dirname(d) in owners:
            return owners[os.path.dirname(d)], True
        return None, False

    used = {n: set() for n in modules}
    for name, m in sorted(modules.items()):
        allowed = set(m['deps']) | {name}
        test_allowed = closure(modules, [name] + m['tdeps'])
        for d in m['dirs']:
            for sub, is_test in ((d, False), (os.path.join(d, 'tests'), True)):
                full = os.path.join(root, sub)
                if not os.path.isdir(full):
                    continue
                for fn in sorted(os.listdir(full)):
                    if not fn.endswith(('.h', '.cpp', '.inc')):
                        continue
                    rel = os.path.join(sub, fn)
                    with open(os.path.join(full, fn), encoding='utf-8', errors='replace') as f:
                        text = f.read()
                    for inc in INCLUDE.findall(text):
                        if not os.path.isfile(os.path.join(root, inc)):
                            continue
                        target, target_is_test = classify(inc)
                        if target is None:
                            continue
                        if is_test:
                            if target not in test_allowed:
                                errors.append('%s includes %s: module %s is not reachable from the tests of %s '
                                              '(add it to TEST_DEPS)' % (rel, inc, target, name))
                            continue
                        if target_is_test and not m['program']:
                            errors.append('%s includes %s: production code may not include test support' % (rel, inc))
                        elif target not in allowed:
                            errors.append('%s includes %s: module %s is not in the DEPS of %s'
                                          % (rel, inc, target, name))
                        else:
                            used[name].add(target)
        for dep in m['deps']:
            if dep in modules and dep not in used[name]:
                errors.append('%s declares %s in DEPS but none of its sources include its headers' % (name, dep))

    if errors:
        for e in errors:
            print('check_layers: ' + e)
        print('check_layers: %d problem(s)' % len(errors))
        return 1
    print('check_layers: %d modules, layers hold' % len(modules))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
