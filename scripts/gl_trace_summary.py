#!/usr/bin/env python3
"""Summarises a steady frame's GL calls as base_map_whole_path_bench writes
them with ENGINE_BENCH_GL_TRACE=<file>: the calls by name, by the program
of the draw they prepare (named by its attributes) and by the engine
function that made them, and the calls that set a state already in place.

  scripts/gl_trace_summary.py TRACE [--calls]

The callers' addresses are named with llvm-symbolizer against the object
each address lies in (the bench program itself for a static link); --calls
also prints every call with its callers, for a diff of two builds' frames.
"""
import collections
import subprocess
import sys


def short_name(name):
    """A demangled name without its parameter lists and namespaces."""
    out, depth = [], 0
    for ch in name:
        if ch == '(':
            depth += 1
        elif ch == ')':
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return ''.join(out).replace('vitrel::', '').replace('veld::', '')


def symbolize(lines):
    by_object = collections.defaultdict(set)
    for _, frames in lines:
        for obj, offset in frames:
            by_object[obj].add(offset)
    names = {}
    for obj, offsets in by_object.items():
        ordered = sorted(offsets)
        out = subprocess.run(['llvm-symbolizer', '--obj=' + obj], input='\n'.join(ordered),
                             capture_output=True, text=True, check=False).stdout
        for offset, block in zip(ordered, out.strip().split('\n\n')):
            names[(obj, offset)] = short_name(block.split('\n')[0])
    return names


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    calls, programs = [], {}
    for line in open(sys.argv[1]):
        line = line.rstrip('\n')
        if line.startswith('# program '):
            number, _, desc = line[len('# program '):].partition(':')
            programs[number] = desc.split('/')[0].strip()
            continue
        call, _, stack = line.partition(' | ')
        frames = [tuple(f.rsplit('+', 1)) for f in stack.split()]
        calls.append((call.split(), frames))
    names = symbolize(calls)

    def caller(frames):
        # The first function outside the GL back end and the bench's table.
        for frame in frames[1:]:
            name = names.get(frame, '??')
            if not name.startswith(('OGL', '(anonymous', '??')) and 'GlTracer' not in name:
                return name
        return '??'

    by_name = collections.Counter(c[0] for c, _ in calls)
    by_caller = collections.Counter(caller(f) for _, f in calls)
    by_program = collections.Counter()
    program, pending = '0', []
    for args, frames in calls:
        if args[0] == 'UseProgram':
            program = args[1]
        pending.append(args[0])
        if args[0].startswith('Draw'):
            by_program[program] += len(pending)
            pending = []
    by_program['after the last draw'] += len(pending)

    # Calls that set what is set already (the state a call sets, by key).
    state, repeats = {}, collections.Counter()
    for args, frames in calls:
        name, rest = args[0], tuple(args[1:])
        if name == 'BindBuffer':
            key, value = (name, rest[0]), rest[1]
        elif name == 'BindTexture':
            key, value = (name, state.get('ActiveTexture'), rest[0]), rest[1]
        elif name in ('Enable', 'Disable'):
            key, value = ('cap', rest[0]), name
        elif name in ('EnableVertexAttribArray', 'DisableVertexAttribArray'):
            key, value = ('array', rest[0]), name
        elif name == 'VertexAttribPointer':
            key, value = (name, rest[0]), (state.get(('BindBuffer', '34962')),) + rest[1:]
        elif name.startswith(('Draw', 'Clear', 'Get', 'Read', 'Delete')):
            continue
        else:
            key, value = name, rest
        if state.get(key) == value:
            repeats[(name, caller(frames))] += 1
        state[key] = value

    print(f'{len(calls)} calls')
    for title, counter in (('by name', by_name), ('by caller', by_caller)):
        print(f'\n{title}:')
        for key, n in counter.most_common():
            print(f'  {n:5d} {key}')
    print('\nby the program of the draw they prepare:')
    for key, n in by_program.most_common():
        print(f'  {n:5d} program {key} {programs.get(key, "")}')
    print(f'\nsetting a state already in place: {sum(repeats.values())}')
    for (name, who), n in repeats.most_common():
        print(f'  {n:5d} {name} from {who}')
    if '--calls' in sys.argv:
        print('\ncalls:')
        for args, frames in calls:
            print(' '.join(args) + ' | ' + ' < '.join(names.get(f, '??') for f in frames[1:]))
    return 0


if __name__ == '__main__':
    sys.exit(main())
