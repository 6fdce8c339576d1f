package com.tessarin.demo;

import java.io.IOException;
import java.nio.file.Path;
import java.util.List;

/**
 * An engine made and destroyed 20 times through the SDK's natives while another map draws leaves nothing behind
 * (the JVM host's side of mapdemo's --cycle test): HeadlessMapDemo runs two maps in this VM, then destroys the
 * second and makes it again 20 times while the first draws. After every cycle the engine's threads and file
 * descriptors and the GL objects of the first map's context are back at their count before the first cycle, and
 * memory does not climb with the cycles. Memory is judged by the native allocator's bytes in use (the engine's heap
 * and the VM's own native allocations): after the last cycle within 2 MiB of the most after any of the first ten.
 * The VM's share swings by about 3 MiB every dozen cycles and comes back, so the most of the first ten covers it,
 * while a cycled engine that kept a fifth of a MiB a cycle shows over the last ten. Resident memory is no measure
 * of that under the address sanitizer: its allocator keeps the pages of freed memory mapped, and they spread a
 * little with every cycle (about 200 to 300 KiB a cycle with the bytes in use flat over 40 cycles), so it is held
 * only coarsely, to catch what grows outside the heap (mappings, thread stacks, the driver's memory): over the last
 * ten cycles it grows by at most 12 MiB.
 * The cycled map held threads of its own while it lived, so the census sees it. Sockets are all the host's here
 * (the network proxy's pooled connections and the tile server's ends): their number follows how many requests
 * overlapped, so it is held to the pool's bound instead.
 *
 * <p>Usage: EngineCycleCheck DIR (the run's pictures and data go under DIR). Exit status 0 when every check holds,
 * 1 otherwise (each failed check is printed).
 */
public final class EngineCycleCheck {
    private static final String TAG = "enginecyclecheck: ";
    private static final int CYCLES = 20;
    private static final String[] RUN = {"--width", "256", "--height", "256", "--maps", "2", "--no-labels",
            "--timeout", "600", "--cycle", Integer.toString(CYCLES)};
    // Growth allowed of the allocator's bytes in use over the most after the first ten cycles.
    private static final long HEAP_SLACK_KB = 2 * 1024;
    // Growth allowed of resident memory over the last ten cycles.
    private static final long RESIDENT_SLOPE_KB = 12 * 1024;

    private static final CheckList checks = new CheckList(TAG);

    private EngineCycleCheck() {}

    public static void main(String[] args) throws IOException {
        Path out = CheckList.outDirArgument(args, "EngineCycleCheck");
        int rc = CheckList.runDemo(RUN, out);
        checks.check(rc == 0, "the demo's run exits 0 (it exited " + rc + ")");
        List<HeadlessMapDemo.Census> cycles = HeadlessMapDemo.CYCLES;
        checks.check(cycles.size() == CYCLES + 1, "a census before the first cycle and after each (" + cycles.size() + ")");
        if (rc == 0 && cycles.size() == CYCLES + 1) {
            HeadlessMapDemo.Census before = cycles.get(0);
            checks.check(before.glObjects > 0, "map 0's context holds GL objects (" + before + ")");
            HeadlessMapDemo.Census living = HeadlessMapDemo.cycledMapLiving;
            checks.check(living != null && living.threads > before.threads,
                    "the cycled map had threads of its own while it lived (" + living + "; before: " + before + ")");
            for (int c = 1; c <= CYCLES; ++c) {
                HeadlessMapDemo.Census after = cycles.get(c);
                checks.check(after.sameHandles(before), "after cycle " + c + ": " + after + "; before: " + before
                        + " (threads after: " + after.threadNames + "; before: " + before.threadNames
                        + "; files after: " + after.fileNames + "; before: " + before.fileNames + ")");
                // Each pooled connection is two sockets here: the proxy's end and the tile server's.
                checks.check(after.sockets <= before.sockets + 2L * NetworkProxy.WORKERS, "after cycle " + c + ": "
                        + after.sockets + " sockets, at most " + 2 * NetworkProxy.WORKERS + " more than the "
                        + before.sockets + " before the first cycle");
            }
            long heapBaseline = 0;
            for (int c = 1; c <= CYCLES / 2; ++c) heapBaseline = Math.max(heapBaseline, cycles.get(c).heapKb);
            HeadlessMapDemo.Census last = cycles.get(CYCLES);
            checks.check(before.heapKb > 0, "the native allocator's bytes in use are counted (" + before + ")");
            checks.check(last.heapKb - heapBaseline <= HEAP_SLACK_KB, "the native heap in use after the last cycle within "
                    + HEAP_SLACK_KB / 1024 + " MiB of the most after the first ten (" + heapBaseline + " KiB, then "
                    + last.heapKb + " KiB)");
            HeadlessMapDemo.Census tenth = cycles.get(CYCLES - 10);
            checks.check(last.residentKb - tenth.residentKb <= RESIDENT_SLOPE_KB, "resident memory grows by at most "
                    + RESIDENT_SLOPE_KB / 1024 + " MiB over the last ten cycles (" + tenth.residentKb + " KiB after cycle "
                    + (CYCLES - 10) + ", " + last.residentKb + " KiB after cycle " + CYCLES + ")");
        }
        checks.finish();
    }
}
