#!/usr/bin/env python3
"""Checks the include circle rule of check_layers.py on small trees."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import check_layers  # noqa: E402


def inc(*paths):
    return ''.join('#include "%s"\n' % p for p in paths)


class IncludeCircleTest(unittest.TestCase):
    def circles(self, files):
        """The circles (units of each) and the violations of a tree of files."""
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(root, rel), 'w') as f:
                    f.write(text)
            dirs = sorted({os.path.dirname(rel) for rel in files if '/tests/' not in '/' + rel})
            modules = {'m%d' % i: {'dirs': [d], 'deps': [], 'tdeps': [], 'program': False}
                       for i, d in enumerate(dirs)}
            tree = check_layers.Tree(root, modules)
            graph, parts = check_layers.include_circles(tree)
            return parts, list(check_layers.circle_violations(graph, parts))

    def test_circles(self):
        cases = [
            ('a source and a header each use the other unit',
             {'r/a.h': '', 'r/a.cpp': inc('r/a.h', 'r/b.h'), 'r/b.h': '', 'r/b.cpp': inc('r/b.h', 'r/a.h')},
             [['r/a', 'r/b']]),
            ('one way down a chain of headers and sources',
             {'r/a.h': inc('r/b.h'), 'r/a.cpp': inc('r/a.h', 'r/c.h'), 'r/b.h': inc('r/c.h'), 'r/b.cpp': inc('r/b.h'),
              'r/c.h': '', 'r/c.cpp': inc('r/c.h')},
             []),
            ('a circle of three through folders, and a unit outside it',
             {'r/a.h': inc('r/s/b.h'), 'r/s/b.h': '', 'r/s/b.cpp': inc('q/c.h'), 'q/c.h': '', 'q/c.cpp': inc('r/a.h'),
              'q/d.h': inc('r/a.h')},
             [['q/c', 'r/a', 'r/s/b']]),
            ('an .inc file is part of the source that includes it',
             {'r/a.h': '', 'r/a.cpp': inc('r/a.h', 'r/part.inc'), 'r/part.inc': inc('r/b.h'), 'r/b.h': '',
              'r/b.cpp': inc('r/a.h')},
             [['r/a', 'r/b']]),
            ('an .inc file that includes its includer is no circle',
             {'r/a.h': '', 'r/a.cpp': inc('r/a.h', 'r/a_rows.inc'), 'r/a_rows.inc': inc('r/a.h')},
             []),
            ('tests and benchmarks are left out',
             {'r/a.h': '', 'r/b.h': '', 'r/tests/a.cpp': inc('r/b.h'), 'r/tests/b.cpp': inc('r/a.h'),
              'r/a.cpp': inc('bench/x.h'), 'bench/x.h': '', 'bench/x.cpp': inc('r/a.h')},
             []),
            ('two separate circles are two violations',
             {'r/a.h': inc('r/b.h'), 'r/b.h': '', 'r/b.cpp': inc('r/a.h'), 's/c.h': inc('s/d.h'), 's/d.h': '',
              's/d.cpp': inc('s/c.h')},
             [['r/a', 'r/b'], ['s/c', 's/d']]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                parts, violations = self.circles(files)
                self.assertEqual(parts, expected)
                self.assertEqual([v[1] for v in violations],
                                 ['%s (%d units)' % (p[0], len(p)) for p in expected])

    def test_message_names_the_path_round_the_circle(self):
        _, violations = self.circles({'r/a.h': inc('r/s/b.h'), 'r/s/b.h': '', 'r/s/b.cpp': inc('q/c.h'),
                                      'q/c.h': '', 'q/c.cpp': inc('r/a.h')})
        self.assertEqual(len(violations), 1)
        rule, _, message = violations[0]
        self.assertEqual(rule, 'include-circle')
        self.assertIn('q/c.cpp includes r/a.h; r/a.h includes r/s/b.h; r/s/b.cpp includes q/c.h', message)


if __name__ == '__main__':
    unittest.main()
