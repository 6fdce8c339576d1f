package com.tessarin.base.hostkit;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.orvo.api.maps.model.LatLng;
import com.tessarin.base.qx.tarn.GLMapEngine;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.Test;

/** The process set-up of the first maps (a VM of its own: one case per class). */
public class MapInitRaceTest {
    private static void init(Path root, LatLng location) {
        GLMapEngine.nativeInitParam(root.toString(), "", root.resolve("cache").toString() + "/", "", "", "", "", "",
                "", "", 0, 2, location);
    }

    @Test
    public void twoThreadsRacingTheFirstInitRegisterTheGlyphHostOnce() throws Exception {
        HostKit.load();
        Path root = Files.createTempDirectory("map-init-race");
        assertEquals(0, HostKit.glyphHostRegistrationRuns());
        CyclicBarrier start = new CyclicBarrier(2);
        AtomicReference<Throwable> failure = new AtomicReference<>();
        List<Thread> threads = new ArrayList<>();
        for (int i = 0; i < 2; ++i) {
            LatLng location = i == 0 ? new LatLng(39.9087, 116.3975) : null;
            Thread t = new Thread(() -> {
                try {
                    start.await();
                    init(root, location);
                } catch (Throwable e) {
                    failure.set(e);
                }
            }, "map-init-" + i);
            threads.add(t);
            t.start();
        }
        for (Thread t : threads) t.join();
        assertEquals(null, failure.get());
        assertEquals(1, HostKit.glyphHostRegistrationRuns());

        // A later set-up initialises again but registers nothing more.
        init(root, null);
        assertEquals(1, HostKit.glyphHostRegistrationRuns());
        assertTrue(Files.isDirectory(root));
    }
}
