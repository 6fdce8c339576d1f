#!/usr/bin/env python3
"""The Java demo host against mapdemo on the same camera (not run by CI).

Usage: scripts/java_demo_bench.py [--build DIR] [--runs N] [--frames N] [-- demo options...]

Runs mapdemo and com.tessarin.demo.HeadlessMapDemo of an existing build
(default build/, with targets mapdemo, mapengine_hostkit and mapengine_demo
built) N times each (default 5), alternating, with empty stores, and prints
the medians of two figures and the Java host's ratio to mapdemo's: map
creation to the first complete frame, and the steady frame time (render
calls per map and frame after the first complete frame; the runs go on to
frame --frames, default 300). Default camera: 512 x 512, pitch 50, over the
fixture city, two maps.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIRST = re.compile(r'creation to first complete frame ([\d.]+) ms')
STEADY = re.compile(r'steady: ([\d.]+) ms per frame')


def icu4j_jar(build):
    """The ICU4J jar that the build's configuration found (the glyph host's iterators)."""
    with open(os.path.join(build, 'CMakeCache.txt'), encoding='utf-8') as cache:
        for line in cache:
            if line.startswith('ICU4J_JAR:'):
                return line.split('=', 1)[1].strip()
    sys.exit('%s: no ICU4J_JAR in the CMake cache' % build)


def figures(command):
    out = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = FIRST.search(out.stdout)
    steady = STEADY.search(out.stdout)
    if out.returncode != 0 or not first or not steady:
        sys.exit('java_demo_bench: %s exited %d without its figures' % (command[0], out.returncode))
    return float(first.group(1)), float(steady.group(1))


def main(argv):
    build, runs, frames, extra = 'build', 5, 300, ['--width', '512', '--height', '512', '--pitch', '50']
    if '--' in argv:
        extra = argv[argv.index('--') + 1:]
        argv = argv[:argv.index('--')]
    while argv:
        if len(argv) < 2:
            sys.exit(__doc__)
        if argv[0] == '--build':
            build = argv[1]
        elif argv[0] == '--runs':
            runs = int(argv[1])
        elif argv[0] == '--frames':
            frames = int(argv[1])
        else:
            sys.exit(__doc__)
        argv = argv[2:]
    build = os.path.join(ROOT, build)
    java = ['java', '-Djava.awt.headless=true',
            '-Djava.library.path=%s:%s' % (build, os.path.join(build, 'devkit', 'hostkit')),
            '-cp', '%s:%s:%s' % (os.path.join(build, 'java', 'mapengine_host.jar'), icu4j_jar(build),
                                 os.path.join(build, 'java', 'mapengine_demo.jar')),
            'com.tessarin.demo.HeadlessMapDemo']
    hosts = {'mapdemo': [os.path.join(build, 'demo', 'mapdemo')], 'java': java}
    results = {name: ([], []) for name in hosts}
    with tempfile.TemporaryDirectory(prefix='java-demo-bench-') as out:
        for r in range(runs):
            for name, command in hosts.items():
                first, steady = figures(command + extra + ['--frames', str(frames), '--out',
                                                           os.path.join(out, name)])
                results[name][0].append(first)
                results[name][1].append(steady)
                print('run %d %-7s first complete frame %8.1f ms, steady %6.2f ms per frame' %
                      (r + 1, name, first, steady), flush=True)
    m = {name: (statistics.median(v[0]), statistics.median(v[1])) for name, v in results.items()}
    print('median over %d runs: creation to first complete frame: mapdemo %.1f ms, Java %.1f ms (%.2fx); '
          'steady frame: mapdemo %.2f ms, Java %.2f ms (%.2fx); goal <= 1.10x' %
          (runs, m['mapdemo'][0], m['java'][0], m['java'][0] / m['mapdemo'][0], m['mapdemo'][1], m['java'][1],
           m['java'][1] / m['mapdemo'][1]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
