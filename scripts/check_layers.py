#!/usr/bin/env python3
"""Holds every module to its declared dependencies.

Usage: scripts/check_layers.py [--map] <build>/engine_layers.txt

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
  - the graph of DEPS has a cycle,
  - a module's sources use a module of a layer group that its own group may
    not use (GROUPS below: each group may use the groups listed before it,
    unless it names the groups it may use; tests are held to their declared
    TEST_DEPS only).

With --map it prints the layer map instead (one line per module in layer
order: group, folders, the groups it may use), the table of the README.

Includes are written from the project's root ("render/math/camera.h"); includes
that name no file of the project (system and library headers) are ignored.
"""
import os
import re
import sys

# The layer groups, lowest first: (name, folder prefixes, groups it may use;
# None = every group listed before it). A module belongs to the group of the
# longest prefix that holds its first folder.
GROUPS = [
    ('base library and platform', ['platform', 'qtk', 'qtk_serialize'], None),
    ('network, application layer, data and storage',
     ['network', 'app', 'telemetry', 'map_data', 'storage', 'OrvoEngineOpenAdapter'], None),
    ('render engine', ['render'], ['base library and platform']),
    ('techniques', ['techniques'], ['base library and platform', 'render engine']),
    # The map core's shared floors: they never use a feature room. The glyph
    # caches and the label item base belong here: the data access manager
    # keeps the glyph caches and the grids create and hold label items. The
    # glyph text foundations (character classes, bitmaps) and the glyph
    # engine lie below the caches, which implement the engine's font loader
    # proxy. The Lottie player and its wrapper stand here too: the effect
    # bundles of the resource side and the components use them. The 2D
    # canvas stands here for the screen widgets of the overlays, and the SDK
    # overlay engine (the options and container of the Java overlay layer)
    # for the engine and the natives above.
    ('map core: framework and shared geometry',
     ['map_base/core', 'map_base/geometry', 'model', 'lottie', 'glyph/cache', 'glyph/text', 'glyph/engine',
      'labels/base',
      'canvas', 'OrvoCommon', 'junction'], None),
    ('map core: feature rooms', ['map_base'], None),
    # The map cards stand with the labels that draw them (below the
    # overlays, which use both).
    ('styles, glyphs, labels, collision', ['style', 'glyph', 'labels', 'collision', 'map_modules/components'], None),
    # Messages and facets reach a view's map core only through its framework
    # floor: never a feature room or its render effects.
    # The particle components stand with the overlays that own them.
    ('messages and facets', ['map_modules/base_api', 'map_modules/business', 'particle'],
     ['base library and platform', 'network, application layer, data and storage', 'render engine',
      'techniques', 'map core: framework and shared geometry', 'styles, glyphs, labels, collision']),
    # The overlays, one module per room (OVERLAY_ROOMS orders them): above
    # the messages and facets, under the same floors.
    ('overlays', ['overlay'],
     ['base library and platform', 'network, application layer, data and storage', 'render engine',
      'techniques', 'map core: framework and shared geometry', 'styles, glyphs, labels, collision',
      'messages and facets']),
    # The view's configuration and camera stand below the label frame and
    # the view side of collision, which read the user parameters and the
    # camera; both stay below the view itself.
    ('view configuration and camera', ['map_modules/framework/config', 'map_modules/framework/camera'], None),
    # The collision mediators' base and the preframe index stay with the
    # collision core, so the messages can carry overlay collision
    # definitions.
    ('label frame and collision view side',
     ['labels/scene', 'labels/manager', 'labels/collector', 'collision/controller', 'collision/label'], None),
    ('view', ['map_modules'], None),
    ('engine', ['engine'], None),
    ('JNI bridge', ['jni'], None),
    # Development scaffolding: linked by tests and the programs only (the
    # host font loader stand-in lives beside the platform stand-ins but
    # stands on the glyph engine).
    ('development group', ['devkit', 'platform/font_loader'], None),
    ('demo, tools, benchmarks, fuzz targets', ['demo', 'tools', 'bench', 'fuzz'], None),
]


# The rooms of the overlay house (overlay/<room>/), lowest first: the
# sources and headers of an overlay module include only its own room and the
# rooms before it; a lower room that needs a later one declares an interface
# that the later room implements (tests are held to their TEST_DEPS only).
OVERLAY_ROOMS = ['core', 'point', 'line', 'arrow', 'route', 'animation', 'navi']


def overlay_room_errors(root, modules):
    """The includes of overlay modules that reach a later room of OVERLAY_ROOMS."""
    def room(path):
        parts = path.split('/')
        return parts[1] if len(parts) > 2 and parts[0] == 'overlay' else None

    errors = []
    for name, m in sorted(modules.items()):
        for d in m['dirs']:
            own = room(d + '/')
            if own is None:
                continue
            if own not in OVERLAY_ROOMS:
                errors.append('module %s (%s) is in overlay room %s, which OVERLAY_ROOMS does not order'
                              % (name, d, own))
                continue
            full = os.path.join(root, d)
            for fn in sorted(os.listdir(full)) if os.path.isdir(full) else []:
                if not fn.endswith(('.h', '.cpp', '.inc')):
                    continue
                with open(os.path.join(full, fn), encoding='utf-8', errors='replace') as f:
                    includes = INCLUDE.findall(f.read())
                for inc in includes:
                    other = room(inc)
                    if other in OVERLAY_ROOMS and OVERLAY_ROOMS.index(other) > OVERLAY_ROOMS.index(own):
                        errors.append('%s includes %s: overlay room %s may not use the later room %s (OVERLAY_ROOMS)'
                                      % (os.path.join(d, fn), inc, own, other))
    return errors


def group_of(dirs):
    best = None
    for i, (name, prefixes, _) in enumerate(GROUPS):
        for pre in prefixes:
            if dirs and (dirs[0] == pre or dirs[0].startswith(pre + '/')):
                if best is None or len(pre) > best[1]:
                    best = (i, len(pre))
    return best[0] if best else None


def may_use(gi):
    name, _, allowed = GROUPS[gi]
    if allowed is None:
        return set(range(gi + 1))
    return {gi} | {i for i, g in enumerate(GROUPS) if g[0] in allowed}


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


def print_map(modules):
    """The layer map: one row per module, in layer order."""
    rows = []
    for name, m in modules.items():
        gi = group_of(m['dirs'])
        rows.append((gi if gi is not None else len(GROUPS), m['dirs'][0] if m['dirs'] else '', name, m))
    rows.sort()
    print('| Group | Folder(s) | Module | May use |')
    print('|---|---|---|---|')
    last = None
    for gi, _, name, m in rows:
        group = GROUPS[gi][0] if gi < len(GROUPS) else '?'
        uses = [GROUPS[i][0] for i in sorted(may_use(gi)) if i != gi] if gi < len(GROUPS) else []
        folders = ', '.join('`%s/`' % d for d in m['dirs'])
        print('| %s | %s | `%s` | %s |' % (group if group != last else '', folders, name,
                                           (('its own group, ' if uses else 'its own group') + ', '.join(uses))
                                           if group != last else ''))
        last = group


def main(argv):
    argv = list(argv)
    if '-h' in argv or '--help' in argv:
        print(__doc__)
        return 0
    want_map = '--map' in argv
    if want_map:
        argv.remove('--map')
    if len(argv) != 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    modules = load(argv[1])
    if want_map:
        print_map(modules)
        return 0
    owners = owner_map(modules)
    errors = []
    groups = {}
    for name, m in modules.items():
        gi = group_of(m['dirs'])
        if gi is None:
            errors.append('module %s (%s) is in no layer group: add its folder to GROUPS' % (name, ','.join(m['dirs'])))
        groups[name] = gi

    errors.extend(overlay_room_errors(root, modules))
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
                        if (target != name and groups.get(name) is not None and groups.get(target) is not None
                                and groups[target] not in may_use(groups[name])):
                            errors.append('%s includes %s: %s (%s) may not use %s (%s)'
                                          % (rel, inc, name, GROUPS[groups[name]][0], target,
                                             GROUPS[groups[target]][0]))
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
