package com.tessarin.base.hostkit;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import com.tessarin.base.qx.tarn.GLMapEngine;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.BooleanSupplier;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * Who tears an overlay layer's peer down: a layer the application drops is finalized, and its peer
 * (with the overlays it filed in the map) goes on the map's GL thread, the thread that renders the
 * map; a map the host destroys goes at once, whatever layers are still around.
 */
public class OverlayLayerTeardownTest {
    private static final long WAIT_MS = 120_000;

    /** A layer that counts its finalization down. */
    static final class CountedLayer extends OrvoNativeGlOverlayLayer {
        private final CountDownLatch finalized;

        CountedLayer(CountDownLatch finalized) {
            this.finalized = finalized;
        }

        @Override
        @SuppressWarnings("deprecation")
        protected void finalize() throws Throwable {
            try {
                super.finalize();
            } finally {
                finalized.countDown();
            }
        }
    }

    @BeforeClass
    public static void loadLibraries() {
        HostKit.load();
    }

    private static long newMap() {
        long map = GLMapEngine.nativeCreateOrvoInstance(0, false, 1.0f, 2.0f, 160.0f);
        assertNotEquals(0L, map);
        return map;
    }

    // Makes `count` layers over `map` with `markers` markers each and lets go of them.
    private static void dropLayers(long map, int count, int markers, CountDownLatch finalized) {
        for (int i = 0; i < count; ++i) {
            CountedLayer layer = new CountedLayer(finalized);
            layer.nativeCreate(map);
            for (int m = 0; m < markers; ++m) {
                layer.nativeCreateOverlay("marker-" + m, new FixtureOptions("MarkerOptions"));
            }
        }
    }

    // Collects until every dropped layer was finalized.
    private static void finalizeAll(CountDownLatch finalized) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MS);
        while (finalized.getCount() > 0) {
            assertTrue("the dropped layers were never finalized", System.nanoTime() < deadline);
            System.gc();
            System.runFinalization();
            finalized.await(10, TimeUnit.MILLISECONDS);
        }
    }

    private static void await(String what, BooleanSupplier condition) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MS);
        while (!condition.getAsBoolean()) {
            assertTrue(what, System.nanoTime() < deadline);
            Thread.sleep(1);
        }
    }

    // Renders `map` once on a thread of its own, the map's GL thread.
    private static void renderOnGlThread(long map) throws InterruptedException {
        Thread gl = new Thread(() -> GLMapEngine.nativeRenderOrvo(map, 0), "map-gl");
        gl.start();
        gl.join();
    }

    @Test
    public void aDroppedLayerIsFinalizedAndTornDownByTheMapsNextRender() throws Exception {
        long map = newMap();
        try {
            CountDownLatch finalized = new CountDownLatch(2);
            dropLayers(map, 2, 3, finalized);
            assertEquals(6, HostKit.mapOverlayCount(map));
            finalizeAll(finalized);
            // The finalizer tore nothing down: the overlays are still filed.
            assertEquals(6, HostKit.mapOverlayCount(map));
            renderOnGlThread(map);
            assertEquals(0, HostKit.mapOverlayCount(map));
        } finally {
            GLMapEngine.nativeDestroy(map);
        }
    }

    @Test
    public void destroyingTheMapTearsItDownWhileItsLayersLiveOn() throws Exception {
        int before = HostKit.liveEngineHandles();
        long map = newMap();
        assertEquals(before + 1, HostKit.liveEngineHandles());
        OrvoNativeGlOverlayLayer live = new OrvoNativeGlOverlayLayer();
        live.nativeCreate(map);
        live.nativeCreateOverlay("kept", new FixtureOptions("MarkerOptions"));
        CountDownLatch finalized = new CountDownLatch(1);
        dropLayers(map, 1, 2, finalized);
        // Neither the live layer nor the dropped one (not finalized yet) keeps the map.
        GLMapEngine.nativeDestroy(map);
        assertEquals(before, HostKit.liveEngineHandles());
        assertEquals(-1, HostKit.mapOverlayCount(map));
        // The live layer works on without a map; the dropped one is finalized without one.
        live.nativeCreateOverlay("late", new FixtureOptions("MarkerOptions"));
        assertEquals(0, live.nativeRender(1, 0, 0, true, true));
        finalizeAll(finalized);
        live.nativeDestroy();
        assertEquals(0L, live.nativeId());
        assertEquals(before, HostKit.liveEngineHandles());
    }

    @Test
    public void layersDroppedWhileTheMapRendersAreTornDownOnItsGlThread() throws Exception {
        long map = newMap();
        OrvoNativeGlOverlayLayer drawn = new OrvoNativeGlOverlayLayer();
        drawn.nativeCreate(map);
        drawn.nativeCreateOverlay("drawn", new FixtureOptions("MarkerOptions"));
        AtomicBoolean rendering = new AtomicBoolean(true);
        List<Throwable> failures = new ArrayList<>();
        Thread gl = new Thread(() -> {
            try {
                while (rendering.get()) {
                    for (int pass = 0; pass < 5; ++pass) drawn.nativeRender(pass, 0, 0, true, true);
                    GLMapEngine.nativeRenderOrvo(map, 0);
                }
            } catch (Throwable t) {
                synchronized (failures) {
                    failures.add(t);
                }
            }
        }, "map-gl");
        gl.start();
        try {
            final int rounds = 4;
            final int layersPerRound = 8;
            for (int round = 0; round < rounds; ++round) {
                CountDownLatch finalized = new CountDownLatch(layersPerRound);
                dropLayers(map, layersPerRound, 4, finalized);
                finalizeAll(finalized);
            }
            // Every dropped layer's overlays leave with the renders; the drawn layer's stays.
            await("the finalized layers' overlays were never taken out", () -> HostKit.mapOverlayCount(map) == 1);
        } finally {
            rendering.set(false);
            gl.join();
        }
        synchronized (failures) {
            assertTrue(failures.toString(), failures.isEmpty());
        }
        drawn.nativeDestroy();
        assertEquals(0, HostKit.mapOverlayCount(map));
        GLMapEngine.nativeDestroy(map);
    }
}
