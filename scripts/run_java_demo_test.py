#!/usr/bin/env python3
"""Holds the Java demo host to the C++ one: the same run, the same pictures.

Usage: scripts/run_java_demo_test.py --mapdemo PATH --out DIR [--env NAME=VALUE ...]
       -- <java command up to and including the class path>

Runs mapdemo and then com.tessarin.demo.HeadlessMapDemo (through
run_jvm_test.py, which fails the run on a JNI check warning about our
natives) on the same camera: 512 x 512, pitch 50, over the fixture city,
two maps (map 1 at night). Each Java screen shot must agree with mapdemo's
(com.tessarin.demo.CompareShots; a diff image DIR/diff-<run>-<m>.png on
failure) and the Java run must exit 0 after its tap. Then both hosts run
again with --offline from the stores their first runs left, and those
shots must agree too and show a drawing (not the clear colour alone). The
comparison is checked to tell the day map from the night map.

The views show no labels yet, so the label rectangles are empty and the
whole frame is held to the tight limit.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CAMERA = ['--width', '512', '--height', '512', '--pitch', '50', '--maps', '2']
MAPS = 2


def run(command, env=None):
    print('run: ' + ' '.join(command), flush=True)
    return subprocess.call(command, env=env)


def main(argv):
    if '--' not in argv:
        sys.exit(__doc__)
    split = argv.index('--')
    options, java = argv[:split], argv[split + 1:]
    mapdemo = out = None
    jvm_env = []
    while options:
        if options[0] == '--mapdemo' and len(options) > 1:
            mapdemo = options[1]
        elif options[0] == '--out' and len(options) > 1:
            out = options[1]
        elif options[0] == '--env' and len(options) > 1:
            jvm_env += options[:2]
        else:
            sys.exit('run_java_demo_test: bad option %r' % options[0])
        options = options[2:]
    if mapdemo is None or out is None or not java:
        sys.exit(__doc__)

    failures = []
    for phase, extra in (('online', []), ('offline', ['--offline'])):
        cpp_out = os.path.join(out, 'cpp')
        java_out = os.path.join(out, 'java')
        # The Java host does not show the POI layer yet: mapdemo draws the
        # base map alone as well.
        rc = run([mapdemo] + CAMERA + ['--no-labels'] + extra + ['--out', cpp_out])
        if rc != 0:
            failures.append('%s: mapdemo exited %d' % (phase, rc))
            continue
        rc = run([sys.executable, os.path.join(HERE, 'run_jvm_test.py')] + jvm_env + ['--'] + java +
                 ['com.tessarin.demo.HeadlessMapDemo'] + CAMERA + extra + ['--out', java_out])
        if rc != 0:
            failures.append('%s: the Java demo exited %d' % (phase, rc))
            continue
        for m in range(MAPS):
            shot = 'map-%d.png' % m
            diff = os.path.join(out, 'diff-%s-%d.png' % (phase, m))
            rc = run(java + ['com.tessarin.demo.CompareShots', os.path.join(java_out, shot),
                             os.path.join(cpp_out, shot), diff])
            if rc != 0:
                failures.append('%s: map %d differs from mapdemo\'s (%s)' % (phase, m, diff))
            if run(java + ['com.tessarin.demo.CompareShots', '--drawn', os.path.join(java_out, shot)]) != 0:
                failures.append('%s: map %d shows no drawing' % (phase, m))
        # The day and night maps differ: the comparison sees a real difference.
        rc = run(java + ['com.tessarin.demo.CompareShots', os.path.join(java_out, 'map-0.png'),
                         os.path.join(cpp_out, 'map-1.png'), os.path.join(out, 'diff-%s-day-night.png' % phase)])
        if rc != 1:
            failures.append('%s: the comparison took the day map for the night map (exit %d)' % (phase, rc))
    for f in failures:
        print('run_java_demo_test: ' + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
