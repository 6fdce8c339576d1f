#!/usr/bin/env python3
"""Runs one JVM test case and fails it on a JNI check warning about our natives.

Usage: scripts/run_jvm_test.py [--env NAME=VALUE ...] -- <java command...>

--env sets a variable for the VM's process only (the sanitizer build
preloads its runtime into the VM this way, not into this script).

The VM runs with -Xcheck:jni, which reports a misuse of JNI as a
"WARNING in native method: ..." line (or "WARNING: JNI local refs ...")
followed by the Java stack of the thread, whose top frame is the native
method that made the JNI call. A warning whose top frame is a native method
of our packages fails the case even when the VM goes on and the tests pass,
and so does one without any Java frame: it was raised on a native thread
attached by our code (the JDK's natives run on Java threads). Other
threads print while the VM writes a report, so a few of their lines may
come between a warning and its stack: a warning is taken as raised on a
native thread only when no frame follows it within STACK_GAP lines, or
another report or the end of the output comes first. Warnings
raised inside the JDK's own natives (AWT, its font scaler among them) do
not, even when our natives called the Java code that reached them (the
glyph host draws with AWT inside a render call).
A "FATAL ERROR in native method" always fails. The VM's output is passed
through unchanged.
"""
import os
import re
import subprocess
import sys

# The VM writes its reports straight to the output while the program's own
# threads print, so a report's line may follow other text on the same line:
# the patterns are searched for, not matched at the line start.
OUR_NATIVE = re.compile(r'\tat (com\.tessarin|com\.orvo|android\.graphics)\.[\w.$]+\(Native Method\)')
WARNING = re.compile(r'WARNING(?: in native method:|: JNI )')
FATAL = re.compile(r'FATAL ERROR in native method')
FRAME = re.compile(r'\tat ')
NATIVE_FRAMES = re.compile(r'^Native frames:')
VM_FRAME = re.compile(r'^[VCJjv]\s+\[')
# Lines of other threads' output tolerated between a warning and its stack.
STACK_GAP = 16


def scan(lines, echo=None):
    """The JNI check findings about our natives in the VM's output lines."""
    findings = []
    warning = None  # the warning line whose stack is being read, until its top frame
    gap = 0  # other lines seen since that warning

    def end_warning():
        # A warning whose stack ended before any Java frame.
        if warning is not None:
            findings.append('%s (on a native thread)' % warning)

    for line in lines:
        if echo is not None:
            echo(line)
        text = line.rstrip('\n')
        if FATAL.search(text):
            end_warning()
            findings.append(text)
            warning = None
        elif WARNING.search(text):
            end_warning()
            warning = text
            gap = 0
        elif warning is not None:
            if FRAME.search(text):
                # The top frame names the native method that made the call.
                if OUR_NATIVE.search(text):
                    findings.append('%s (in %s)' % (warning, text.strip()))
                warning = None
            elif not (NATIVE_FRAMES.match(text) or VM_FRAME.search(text) or not text.strip()):
                gap += 1
                if gap > STACK_GAP:
                    end_warning()
                    warning = None
    end_warning()
    return findings


def main(argv):
    if '--' not in argv:
        sys.exit('usage: run_jvm_test.py [--env NAME=VALUE ...] -- <java command...>')
    split = argv.index('--')
    options, command = argv[:split], argv[split + 1:]
    env = dict(os.environ)
    while options:
        if options[0] != '--env' or len(options) < 2 or '=' not in options[1]:
            sys.exit('run_jvm_test: bad option %r' % options[0])
        name, value = options[1].split('=', 1)
        env[name] = value
        options = options[2:]
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors='replace',
                            env=env)
    findings = scan(proc.stdout, sys.stdout.write)
    rc = proc.wait()
    sys.stdout.flush()
    if findings:
        print('run_jvm_test: JNI check warnings about our natives:', file=sys.stderr)
        for f in findings:
            print('  ' + f, file=sys.stderr)
        return 1
    return rc


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
