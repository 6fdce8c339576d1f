package com.tessarin.demo;

import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The checks of one check program: the failed ones are kept and, at the end, printed under the program's tag with a
 * summary line, and the program exits 0 when every check held, 1 otherwise.
 */
final class CheckList {
    private final String tag;
    private final List<String> failures = new ArrayList<>();

    CheckList(String tag) {
        this.tag = tag;
    }

    /**
     * The output folder a check program takes as its one argument; with any other arguments it prints its usage
     * and exits 2.
     */
    static Path outDirArgument(String[] args, String program) {
        if (args.length != 1) {
            System.err.println("usage: " + program + " DIR");
            System.exit(2);
        }
        return Path.of(args[0]);
    }

    /**
     * Runs the demo with `fixed` arguments, writing under `out`; the run's exit status, -1 when the demo refuses the
     * arguments.
     */
    static int runDemo(String[] fixed, Path out) throws IOException {
        String[] run = new String[fixed.length + 2];
        System.arraycopy(fixed, 0, run, 0, fixed.length);
        run[fixed.length] = "--out";
        run[fixed.length + 1] = out.toString();
        HeadlessMapDemo.Options options = HeadlessMapDemo.parse(run);
        return options != null ? HeadlessMapDemo.run(options) : -1;
    }

    void check(boolean ok, String what) {
        if (!ok) failures.add(what);
    }

    void fail(String what) {
        failures.add(what);
    }

    /** Prints the failed checks and the summary, then exits with the checks' status. */
    void finish() {
        for (String f : failures) System.out.println(tag + "FAILED: " + f);
        System.out.println(tag + (failures.isEmpty() ? "all checks hold" : failures.size() + " check(s) failed"));
        System.out.flush();
        System.exit(failures.isEmpty() ? 0 : 1);
    }
}
