package com.tessarin.base.hostkit;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import android.graphics.Point;
import android.graphics.Rect;
import android.view.Surface;
import com.tessarin.base.qx.tarn.GLMapDevice;
import com.tessarin.base.qx.tarn.GLMapEngine;
import com.tessarin.base.qx.tarn.GLMapState;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * A map's life through the natives' ids, what ids that find no map answer, and the host's surface lifecycle of a
 * map's render device.
 */
public class MapLifecycleTest {
    @BeforeClass
    public static void loadLibraries() {
        HostKit.load();
    }

    @Test
    public void destroyedAndMadeUpIdsAnswerNeutrally() {
        long map = GLMapEngine.nativeCreateOrvoInstance(0, false, 1.0f, 2.0f, 160.0f);
        assertNotEquals(0L, map);
        GLMapEngine.nativeInitOrvoEngineCallback(map, new Object());
        GLMapEngine.nativeDestroy(map);
        GLMapEngine.nativeDestroy(map);

        for (long id : new long[] {map, 0L, map + 1000L, 0x7f00deadbeefL, -1L}) {
            assertFalse(GLMapEngine.nativeIsEngineCreated(id, 1));
            assertEquals(0L, GLMapEngine.nativeGetCurrentMapState(1, id));
            assertEquals(0L, GLMapEngine.nativeGetNativeMapController(1, id));
            GLMapEngine.nativeRenderOrvo(id, 9);
            GLMapEngine.nativePostRenderOrvo(id, 9);
            GLMapEngine.nativeCreateOrvoEngineWithFrame(id, 1, 0, 0, 64, 64, 64, 64, 4);
            assertEquals(0L, GLMapState.nativeNewInstance(1, id));

            // The same ids as map states.
            assertEquals(3.0f, GLMapState.nativeCalculateMapZoomer(id, 1, 2, 3, 4, 5), 0.0f);
            assertEquals(0.0f, GLMapState.nativeGetMapZoomer(id), 0.0f);
            Point point = new Point(7, 7);
            GLMapState.nativeScreenToP20Point(id, 1.0f, 1.0f, point);
            assertEquals(new Point(7, 7), point);
            Rect rect = new Rect(1, 2, 3, 4);
            GLMapState.nativeGetPixel20Bound(id, rect, 10, 10);
            assertEquals(1, rect.left);
            float[] matrix = new float[16];
            GLMapState.nativeGetViewMatrix(id, matrix);
            assertEquals(0.0f, matrix[0], 0.0f);
            assertFalse(GLMapState.nativeGetZoomCenterInRect(id, 8, 8, 0, 0, 0, 0, 0, 0, 1, 1, new double[3]));
            GLMapState.nativeStateDestroy(id, map);
        }
        long next = GLMapEngine.nativeCreateOrvoInstance(0, false, 1.0f, 2.0f, 160.0f);
        assertNotEquals(map, next);
        GLMapEngine.nativeDestroy(next);
    }

    @Test
    public void aHostSurfaceComesChangesAndGoesThroughItsWindow() throws Exception {
        // Maps get render devices once the engine is set up.
        Path root = Files.createTempDirectory("map-surface");
        GLMapEngine.nativeInitParam(root.toString(), "", root.resolve("cache").toString() + "/", "", "", "", "", "",
                "", "", 0, 2, null);
        long map = GLMapEngine.nativeCreateOrvoInstance(0, false, 1.0f, 2.0f, 160.0f);
        assertNotEquals(0L, map);
        // The tests of this class destroy their maps: this one has the first render device.
        int device = 0;
        long window = GLMapDevice.nativeAcquireWindow(new Surface(64, 48, Surface.FORMAT_RGBA_8888));
        assertNotEquals(0L, window);
        try {
            assertTrue(GLMapDevice.nativeSurfaceCreated(map, device, window, 64, 48));
            assertTrue(GLMapDevice.nativeSurfaceChanged(map, device, window, 80, 60));
            assertTrue(GLMapDevice.nativeSurfaceDestroyed(map, device));
            // Attached again, after the host gave the window id up: the device keeps its hold.
            assertTrue(GLMapDevice.nativeSurfaceCreated(map, device, window, 64, 48));
            assertTrue(GLMapDevice.nativeReleaseWindow(window));
            assertFalse(GLMapDevice.nativeReleaseWindow(window));
            assertFalse(GLMapDevice.nativeSurfaceChanged(map, device, window, 64, 48));
            assertTrue(GLMapDevice.nativeSurfaceDestroyed(map, device));
        } finally {
            GLMapDevice.nativeReleaseWindow(window);
            GLMapEngine.nativeDestroy(map);
        }
        // Surfaces that give no window, and a map that is gone.
        assertEquals(0L, GLMapDevice.nativeAcquireWindow(null));
        assertEquals(0L, GLMapDevice.nativeAcquireWindow(new Surface(0, 48, Surface.FORMAT_RGBA_8888)));
        assertEquals(0L, GLMapDevice.nativeAcquireWindow(new Surface(64, 48, 3)));
        long other = GLMapDevice.nativeAcquireWindow(new Surface(8, 8, Surface.FORMAT_RGB_565));
        assertFalse(GLMapDevice.nativeSurfaceCreated(map, device, other, 8, 8));
        assertTrue(GLMapDevice.nativeReleaseWindow(other));
    }

    @Test
    public void theVersionIsTheQuotedEngineVersion() {
        String version = GLMapEngine.nativeGetMapSDKVersion();
        assertEquals("\"orvo_ver_0.0.0.0\"", version);
        assertEquals(18, version.length());
        String deps = GLMapEngine.nativeGetMapSDKDeps();
        assertEquals('"', deps.charAt(0));
        assertEquals('"', deps.charAt(deps.length() - 1));
    }
}
