#!/usr/bin/env python3
"""Checks which JNI check warnings run_jvm_test.py holds against our natives."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import run_jvm_test  # noqa: E402

WARNING = ('WARNING in native method: JNI call made without checking exceptions when required to '
           'from CallObjectMethodV\n')
JDK_FRAME = '\tat sun.font.SunLayoutEngine.shape(java.desktop@17.0.15/Native Method)\n'
OUR_FRAME = '\tat com.tessarin.base.qx.tarn.GLMapEngine.nativeRenderOrvo(Native Method)\n'
OTHER = ['E/init.xml: rootPath or cfgPath is null\n', 'frame 12 drawn\n']


class ScanTest(unittest.TestCase):
    def test_findings(self):
        cases = [
            ('the JDK font code warns with its stack', [WARNING, JDK_FRAME], None),
            ('other threads print between the warning and its stack', [WARNING] + OTHER + [JDK_FRAME], None),
            ('our native made the call', [WARNING, OUR_FRAME], 'in at com.tessarin'),
            ('our native after other threads printed', [WARNING] + OTHER + [OUR_FRAME], 'in at com.tessarin'),
            ('no stack before the output ends', [WARNING] + OTHER, 'on a native thread'),
            ('no stack before the next report', [WARNING] + OTHER + [WARNING, JDK_FRAME], 'on a native thread'),
            ('no stack within the gap', [WARNING] + ['x\n'] * (run_jvm_test.STACK_GAP + 1) + [JDK_FRAME],
             'on a native thread'),
            ('a fatal error', ['FATAL ERROR in native method: Bad global or local ref\n'], 'FATAL'),
        ]
        for name, lines, expected in cases:
            with self.subTest(name):
                findings = run_jvm_test.scan(lines)
                if expected is None:
                    self.assertEqual(findings, [])
                else:
                    self.assertEqual(len(findings), 1, findings)
                    self.assertIn(expected, findings[0])


if __name__ == '__main__':
    unittest.main()
