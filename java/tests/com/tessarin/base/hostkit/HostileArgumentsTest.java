package com.tessarin.base.hostkit;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import android.graphics.Rect;
import com.orvo.api.maps.model.LatLng;
import com.orvo.api.maps.model.PoiFilter;
import com.orvo.api.maps.model.PolygonHoleOptions;
import com.orvo.api.maps.model.PolygonOptions;
import com.orvo.api.maps.model.PolylineOptions;
import com.orvo.api.maps.model.contourline.AltitudeLatLng;
import com.orvo.api.maps.model.routeoverlay.GLRouteOverlayData;
import com.orvo.api.maps.model.routeoverlay.GLRouteProperty;
import com.orvo.api.maps.model.routeoverlay.MapRouteOverlayColorIndex;
import com.orvo.api.maps.model.routeoverlay.MapRouteOverlayRoadName;
import com.orvo.api.maps.model.routeoverlay.MapRouteOverlayTrafficState;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import com.tessarin.base.qx.tarn.GLMapDevice;
import com.tessarin.base.qx.tarn.GLMapEngine;
import com.tessarin.base.qx.tarn.GLMapState;
import com.tessarin.base.qx.tarn.NetworkProxyManager;
import com.tessarin.base.qx.tarn.gloverlay.BaseRouteOverlay;
import com.tessarin.base.qx.tarn.gloverlay.GLCrossVector;
import com.tessarin.base.qx.tarn.gloverlay.GLOverlay;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * The natives over a live map with a view, handed what a careless or hostile host may hand them: null arrays,
 * counts and sizes that are negative, huge or longer than their arrays, random bytes, ids of maps that are gone or
 * never were, and every engine parameter with extreme values. Under the sanitizer build any read past a Java
 * array's copy, any use of freed memory and any C++ exception that leaves a native ends the VM, so each case passing
 * here means the natives answered without any of them; the map must still answer afterwards.
 */
public class HostileArgumentsTest {
    private static final int ENGINE_ID = 1;
    private static final int OTHER_ENGINE_ID = 2;
    private static final int SIZE = 64;
    private static final int[] COUNTS = {
        Integer.MAX_VALUE, Integer.MIN_VALUE, -1, 0, 1, 99, 100, 101, 4096, 1 << 30,
    };
    private static final int[][] EXTREME_VALUES = {
        {Integer.MAX_VALUE, Integer.MIN_VALUE, -1, Integer.MAX_VALUE},
        {Integer.MIN_VALUE, Integer.MIN_VALUE, Integer.MIN_VALUE, Integer.MIN_VALUE},
        {Integer.MAX_VALUE, Integer.MAX_VALUE, Integer.MAX_VALUE, Integer.MAX_VALUE},
        {-1, -1, -1, -1},
        {1, 0x7fff, 1 << 24, -(1 << 24)},
        {0, 0, 0, 0},
    };

    private static Path root;
    private static long map;
    private static long gone;

    @BeforeClass
    public static void createMapWithAView() throws Exception {
        HostKit.load();
        root = Files.createTempDirectory("hostile-arguments");
        GLMapEngine.nativeInitParam(root.toString(), "", root.resolve("cache").toString() + "/", "", "", "", "", "",
                "", "", 0, 2, new LatLng(39.9087, 116.3975));
        map = GLMapEngine.nativeCreateOrvoInstance(0, false, 1.0f, 2.0f, 160.0f);
        assertNotEquals(0L, map);
        GLMapEngine.nativeCreateOrvoEngineWithFrame(map, ENGINE_ID, 0, 0, SIZE, SIZE, SIZE, SIZE, 4);
        assertTrue(GLMapEngine.nativeIsEngineCreated(map, ENGINE_ID));
        gone = GLMapEngine.nativeCreateOrvoInstance(0, false, 1.0f, 2.0f, 160.0f);
        assertNotEquals(0L, gone);
        GLMapEngine.nativeDestroy(gone);
    }

    @AfterClass
    public static void destroyMap() {
        // The teardown runs what the natives queued on the view.
        GLMapEngine.nativeDestroy(map);
    }

    private static byte[] randomBytes(int length, long seed) {
        byte[] bytes = new byte[length];
        new Random(seed).nextBytes(bytes);
        return bytes;
    }

    /** The map and its view still answer, with the view it had. */
    private static void assertMapAnswers(long overlayManager) {
        assertTrue(GLMapEngine.nativeIsEngineCreated(map, ENGINE_ID));
        assertEquals(overlayManager, GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map));
        long state = GLMapState.nativeNewInstance(ENGINE_ID, map);
        assertNotEquals(0L, state);
        GLMapState.nativeStateDestroy(state, map);
    }

    @Test
    public void countsAndSizesNeverReachPastTheirArrays() {
        long manager = GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map);
        assertNotEquals(0L, manager);
        byte[] image = randomBytes(100, 1);
        for (int n : COUNTS) {
            GLMapEngine.nativeSetTrafficTexture(ENGINE_ID, map, image, n, -1, 0, Integer.MIN_VALUE, 0x7f00ff00, 1);
            GLMapEngine.nativeSetTrafficTexture(ENGINE_ID, map, new byte[0], n, 0, 0, 0, 0, 0);
            GLMapEngine.nativeSetTrafficTexture(ENGINE_ID, map, null, n, 0, 0, 0, 0, 0);
        }
        // Random bytes where the engine expects open-layer data, style data and images.
        for (int length : new int[] {0, 1, 7, 4096}) {
            byte[] bytes = randomBytes(length, length);
            GLMapEngine.nativeInitOpenLayer(ENGINE_ID, map, bytes);
            GLMapEngine.nativeSetSkyTexture(ENGINE_ID, map, bytes);
            GLMapEngine.nativeSetSetBackgroundTexture(ENGINE_ID, map, bytes);
            GLMapEngine.nativeSetCustomStyleTexture(ENGINE_ID, map, bytes);
            GLMapEngine.nativeSetTrafficTextureAllInOne(ENGINE_ID, map, bytes);
            GLMapEngine.nativeCheckCustomStyleData(ENGINE_ID, map, bytes);
            GLMapEngine.nativeSetCustomStyleData(ENGINE_ID, map, bytes, bytes);
        }
        GLMapEngine.nativeInitOpenLayer(ENGINE_ID, map, null);
        GLMapEngine.nativeSetSkyTexture(ENGINE_ID, map, null);
        GLMapEngine.nativeSetCustomStyleData(ENGINE_ID, map, null, null);
        assertFalse(GLMapEngine.nativeCheckCustomStyleData(ENGINE_ID, map, null));

        // Arrays shorter than what the natives read from them.
        assertFalse(GLMapEngine.nativeSetMapModeAndStyle(ENGINE_ID, map, null));
        assertFalse(GLMapEngine.nativeSetMapModeAndStyle(ENGINE_ID, map, new int[0]));
        assertFalse(GLMapEngine.nativeSetMapModeAndStyle(ENGINE_ID, map, new int[1]));
        for (int capacity : COUNTS) {
            for (int length : new int[] {0, 1, 3}) {
                int[] out = new int[length];
                Arrays.fill(out, 7);
                GLMapEngine.nativeGetCurTileIDs(ENGINE_ID, map, out, capacity);
                if (capacity <= 0 || length < 2) {
                    int[] untouched = new int[length];
                    Arrays.fill(untouched, 7);
                    assertArrayEquals("capacity " + capacity, untouched, out);
                }
            }
            GLMapEngine.nativeGetCurTileIDs(ENGINE_ID, map, null, capacity);
        }
        GLMapEngine.nativeUpdateNativeArrowOverlay(ENGINE_ID, map, "arrow", new int[] {1, 2, 3}, new int[] {1}, 0, 0,
                0, 0, 0, 0, 1.0f, true);
        GLMapEngine.nativeUpdateNativeArrowOverlay(ENGINE_ID, map, null, null, null, -1, -1, -1, -1, -1, -1,
                Float.NaN, false);
        assertEquals(-1, GLMapEngine.nativeHideBuildings(ENGINE_ID, map, null));
        assertEquals(-1, GLMapEngine.nativeHideBuildings(ENGINE_ID, map, new LatLng[3]));
        GLMapState.nativeGetViewMatrix(GLMapEngine.nativeGetCurrentMapState(ENGINE_ID, map), new float[3]);
        GLMapState.nativeGetProjectionMatrix(GLMapEngine.nativeGetCurrentMapState(ENGINE_ID, map), null);
        int[][] rectangles = {
            {0, 0, Integer.MAX_VALUE, Integer.MAX_VALUE},
            {Integer.MIN_VALUE, Integer.MIN_VALUE, -1, -1},
            {Integer.MAX_VALUE, Integer.MAX_VALUE, Integer.MAX_VALUE, Integer.MAX_VALUE},
            {-SIZE, -SIZE, 2 * SIZE, 2 * SIZE},
        };
        for (int[] r : rectangles) {
            int[] shot = GLMapEngine.nativeGetScreenShot(ENGINE_ID, map, r[0], r[1], r[2], r[3]);
            if (shot != null) assertTrue(shot.length <= SIZE * SIZE);
            GLMapDevice.nativeSetScreenShotRect(map, 0, r[0], r[1], r[2], r[3]);
        }
        for (int[] values : new int[][] {null, {}, {1}, {Integer.MIN_VALUE, Integer.MAX_VALUE, -1, 0, 5}}) {
            for (int parameter : new int[] {Integer.MIN_VALUE, -1, 0, 1, 2, Integer.MAX_VALUE}) {
                GLMapDevice.nativeSetScreenShotParameter(map, parameter, 0, values);
            }
        }
        // Filters with too few points, none, no keyword and a keyword longer than any name.
        String longName = "k".repeat(4096);
        PoiFilter[] filters = {
            new PoiFilter(1, List.of(new LatLng(1.0, 2.0)), longName),
            new PoiFilter(Integer.MIN_VALUE, null, null),
            new PoiFilter(-1, new ArrayList<>(Arrays.asList(null, null, null, null, null)), ""),
        };
        for (PoiFilter filter : filters) GLMapEngine.nativeAddPoiFilter(ENGINE_ID, map, filter);
        GLMapEngine.nativeAddPoiFilter(ENGINE_ID, map, null);
        GLMapEngine.nativeRemovePoiFilter(ENGINE_ID, map, longName);
        GLMapEngine.nativeRemovePoiFilter(ENGINE_ID, map, null);
        GLMapEngine.nativeSetServiceViewRect(ENGINE_ID, map, -1, -1, Integer.MIN_VALUE, Integer.MAX_VALUE, -1, 0);
        GLMapEngine.nativeSetServiceViewRect(ENGINE_ID, map, 0, 0, SIZE, SIZE, SIZE, SIZE);
        assertMapAnswers(manager);
    }

    @Test
    public void everyParameterTakesExtremeValuesWithoutEndingTheVm() {
        long manager = GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map);
        for (int[] v : EXTREME_VALUES) {
            for (int id = 0; id <= 2000; ++id) {
                GLMapEngine.nativeSetParameter(ENGINE_ID, map, id, v[0], v[1], v[2], v[3]);
            }
        }
        for (int id : new int[] {Integer.MIN_VALUE, -1, 2001, 9006, Integer.MAX_VALUE}) {
            GLMapEngine.nativeSetParameter(ENGINE_ID, map, id, Integer.MAX_VALUE, Integer.MIN_VALUE, -1, 0);
        }
        // View states, modes and styles take any id the same way.
        for (int state = -1; state <= 2000; ++state) {
            boolean before = GLMapEngine.nativeGetSrvViewStateBoolValue(ENGINE_ID, map, state);
            GLMapEngine.nativeSetSrvViewStateBoolValue(ENGINE_ID, map, state, before);
        }
        for (int state : new int[] {Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            GLMapEngine.nativeSetSrvViewStateBoolValue(ENGINE_ID, map, state, true);
            assertFalse(GLMapEngine.nativeGetSrvViewStateBoolValue(ENGINE_ID, map, state));
        }
        for (int[] v : EXTREME_VALUES) {
            GLMapEngine.nativeSetMapModeAndStyle(ENGINE_ID, map, v);
            GLMapEngine.nativeSetNaviLabelEnable(ENGINE_ID, map, true, v[0], v[1]);
            GLMapEngine.nativeSetIndoorBuildingToBeActive(ENGINE_ID, map, null, v[2], null);
            GLMapEngine.nativeShowHideBuildings(ENGINE_ID, map, v[3]);
            GLMapDevice.nativeSetScreenShotFlag(map, v[0], v[1]);
            GLMapDevice.nativeSetScreenShotMode(map, v[2], v[3]);
            GLMapDevice.nativeGetScreenShotState(map, v[0]);
            GLMapDevice.nativeSetScreenShotCallbackMethod(map, v[1], v[2]);
        }
        GLMapEngine.nativeSetMapModeAndStyle(ENGINE_ID, map, new int[] {0, 0});
        // Back to a view of the size it was made with.
        GLMapEngine.nativeSetServiceViewRect(ENGINE_ID, map, 0, 0, SIZE, SIZE, SIZE, SIZE);
        assertMapAnswers(manager);
    }

    /** Route data whose indices, sizes and counts point anywhere but into its own lists. */
    private static GLRouteOverlayData hostileRoute(int extreme) {
        GLRouteOverlayData data = new GLRouteOverlayData();
        data.checkFlag = extreme;
        data.routeType = extreme;
        data.point2DVector = new ArrayList<>(Arrays.asList(new LatLng(39.9, 116.3), null, new LatLng(39.91, 116.31)));
        data.point2DFlagVector = new int[] {extreme};
        data.point3DVector = new ArrayList<>(Arrays.asList(new AltitudeLatLng(new LatLng(39.9, 116.3), 1.0f), null));
        data.point3DFlagVector = null;
        MapRouteOverlayTrafficState traffic = new MapRouteOverlayTrafficState();
        traffic.state = extreme;
        traffic.point2DIndex = extreme;
        traffic.point3DIndex = extreme;
        traffic.point3DCount = extreme;
        data.trafficStateVector = new ArrayList<>(Arrays.asList(traffic, null));
        MapRouteOverlayRoadName name = new MapRouteOverlayRoadName();
        name.name = "road";
        name.point2DIndex = extreme;
        name.point2DSize = extreme;
        name.point3DIndex = extreme;
        name.point3DSize = extreme;
        name.roadLength = extreme;
        name.roadClass = extreme;
        data.roadNameVector = new ArrayList<>(Arrays.asList(name, null));
        MapRouteOverlayColorIndex colour = new MapRouteOverlayColorIndex();
        colour.nColor = extreme;
        colour.point2DIndex = extreme;
        colour.point3DIndex = extreme;
        colour.piont3DCount = extreme;
        data.colorIndexVector = new ArrayList<>(Arrays.asList(colour, null));
        return data;
    }

    @Test
    public void overlaysTakeHostileItemsAndTheirIdsFindNothingOnceDestroyed() {
        long manager = GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map);
        List<Long> overlays = new ArrayList<>();
        List<Integer> kinds = new ArrayList<>();
        for (int kind = -1; kind <= 32; ++kind) {
            long overlay = GLMapEngine.nativeCreateOverlay(ENGINE_ID, map, kind);
            if (overlay == 0) continue;
            overlays.add(overlay);
            kinds.add(kind);
        }
        // Polylines, turn arrows, vector junctions and routes.
        assertEquals(List.of(1, 4, 5, 16), kinds);
        overlays.add(Long.MAX_VALUE);
        GLRouteProperty property = new GLRouteProperty();
        property.mapRouteTexture = Integer.MIN_VALUE;
        property.priority = Integer.MAX_VALUE;
        for (long overlay : overlays) {
            for (int extreme : new int[] {Integer.MIN_VALUE, -1, 1 << 30, Integer.MAX_VALUE}) {
                BaseRouteOverlay.nativeAddRouteItem(overlay, extreme, new GLRouteProperty[] {property, null}, extreme,
                        hostileRoute(extreme), new int[] {extreme});
                BaseRouteOverlay.nativeSetCar2DPosition(overlay, extreme, Float.NaN);
                BaseRouteOverlay.nativeSetCar3DPosition(overlay, extreme, Float.POSITIVE_INFINITY);
                BaseRouteOverlay.nativeSetLine2DWidth(overlay, extreme, extreme);
                BaseRouteOverlay.nativeSetArrow3DTexture(overlay, extreme);
                BaseRouteOverlay.nativeSetHighlightType(overlay, extreme);
                GLOverlay.nativeRemoveItem(overlay, extreme);
                GLOverlay.nativeSetOverlayPriority(overlay, extreme);
                GLOverlay.nativeSetOverlayPriorityOnly(overlay, extreme);
                GLCrossVector.nativeSetArrowResId(overlay, true, extreme);
                GLCrossVector.nativeAddVectorCar(overlay, extreme, extreme, extreme, Double.NaN, 1e300);
            }
            BaseRouteOverlay.nativeAddRouteItem(overlay, 0, null, 0, null, null);
            BaseRouteOverlay.nativeSetRouteItemParam(overlay, null);
            for (int[] params : new int[][] {null, {}, {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}}) {
                BaseRouteOverlay.nativeSetHighlightParam(overlay, params);
            }
            BaseRouteOverlay.nativeSetShowNaviRouteNameCountMap(overlay, new int[] {1, 2, 3}, new int[] {1});
            BaseRouteOverlay.nativeSetShowNaviRouteNameCountMap(overlay, null, new int[] {1});
            for (int length : new int[] {0, 9, 10, 11, 31}) {
                int[] config = new int[length];
                Arrays.fill(config, Integer.MIN_VALUE);
                for (int size : new int[] {0, 1, 16, 4096}) {
                    GLCrossVector.nativeAddVectorData(overlay, config, randomBytes(size, size + length));
                }
            }
            assertEquals(-1, GLCrossVector.nativeAddVectorData(overlay, null, new byte[8]));
            GLOverlay.nativeRemoveAll(overlay);
            GLOverlay.nativeGetCount(overlay);
        }
        for (long overlay : overlays) GLMapEngine.nativeDestroyOverlay(ENGINE_ID, overlay);
        for (long overlay : overlays) {
            assertEquals(0, GLOverlay.nativeGetCount(overlay));
            assertFalse(GLOverlay.nativeIsVisible(overlay));
            BaseRouteOverlay.nativeAddRouteItem(overlay, 0, new GLRouteProperty[] {property}, 0, hostileRoute(-1),
                    null);
            assertEquals(-1, GLCrossVector.nativeAddVectorData(overlay, new int[10], new byte[8]));
        }
        assertMapAnswers(manager);
    }

    @Test
    public void theOverlayLayerTakesOptionsWhoseIndexesAndRunsOutgrowTheirPoints() {
        long manager = GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map);
        OrvoNativeGlOverlayLayer layer = new OrvoNativeGlOverlayLayer();
        layer.setEngineId(ENGINE_ID);
        layer.nativeCreate(map);
        assertNotEquals(0L, layer.nativeId());

        PolylineOptions line = new PolylineOptions();
        line.points = new ArrayList<>(Arrays.asList(new LatLng(39.9, 116.3), null, new LatLng(95.0, 400.0)));
        line.width = Float.NaN;
        line.jniColorValues = new int[100];
        line.jniCustomIndexes = new int[] {Integer.MIN_VALUE, -1, 0, 7, Integer.MAX_VALUE};
        line.customTextureList = new ArrayList<>(Arrays.asList(null, null, null));
        line.dottedLineType = Integer.MAX_VALUE;
        line.nLineCapType = Integer.MIN_VALUE;
        line.nLineJoinType = -1;
        line.shownRatio = Float.POSITIVE_INFINITY;
        line.updateFlags.isPointsUpdated = true;
        line.updateFlags.isCustomIndexesUpdated = true;
        line.updateFlags.isCustomTextureListUpdated = true;
        line.updateFlags.isColorValuesUpdated = true;
        PolygonOptions area = new PolygonOptions();
        area.points = new ArrayList<>(Arrays.asList(null, new LatLng(-91.0, -181.0)));
        area.holeOptions = new ArrayList<>(Arrays.asList(null, new PolygonHoleOptions(null),
                new PolygonHoleOptions(new ArrayList<>(Arrays.asList((LatLng) null)))));
        area.strokeWidth = -1.0f;
        area.dottedLineType = Integer.MIN_VALUE;
        area.updateFlags.isPointsUpdated = true;
        area.updateFlags.isHoleOptionsUpdated = true;
        Object[] options = {line, area, new FixtureOptions("MarkerOptions"), new FixtureOptions(null),
            new FixtureOptions("NoSuchOptions"), null};
        for (int i = 0; i < options.length; ++i) {
            layer.nativeCreateOverlay("o" + i, options[i]);
            layer.nativeUpdateOptions("o" + i, options[i]);
            layer.nativeUpdateOptions(null, options[i]);
        }
        layer.nativeCreateOverlay(null, line);
        for (int kind : new int[] {Integer.MIN_VALUE, -1, 0, 1, 2, Integer.MAX_VALUE}) {
            layer.nativeContain(null, kind);
            layer.nativeContain(new LatLng(39.9, 116.3), kind);
        }
        layer.nativeGetOverlayBoundRect("o0", new Rect());
        layer.nativeGetOverlayBoundRect(null, null);
        assertNull(layer.nativeGetNativeOverlayProperties(null, null, null));
        layer.nativeGetNativeOverlayProperties("o0", "no such property", new Object[] {null, 1, "x"});
        layer.nativeGetCurrentParticleNum(null);
        layer.nativeClear(new String[] {null, "o0", "no such overlay"});
        layer.nativeClear(null);
        layer.nativeRemoveOverlay(null);
        layer.nativeRemoveOverlay("o1");

        // Once destroyed, the layer's natives find no peer.
        layer.nativeDestroy();
        assertEquals(0L, layer.nativeId());
        layer.nativeCreateOverlay("late", line);
        assertNull(layer.nativeContain(new LatLng(39.9, 116.3), 0));
        assertNull(layer.nativeGetNativeOverlayProperties("late", "visible", null));
        layer.nativeDestroy();
        layer.nativeFinalize();
        assertMapAnswers(manager);
    }

    @Test
    public void aSecondFrameOnALiveMapIsRefusedAndTheFirstViewStays() {
        long manager = GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map);
        assertNotEquals(0L, manager);
        long state = GLMapEngine.nativeGetCurrentMapState(ENGINE_ID, map);
        assertNotEquals(0L, state);
        // The same engine id, another one, and sizes no view can have.
        int[][] frames = {
            {ENGINE_ID, SIZE, SIZE, 4},
            {OTHER_ENGINE_ID, SIZE, SIZE, 4},
            {ENGINE_ID, Integer.MAX_VALUE, Integer.MIN_VALUE, -1},
            {OTHER_ENGINE_ID, 0, 0, Integer.MAX_VALUE},
        };
        for (int[] f : frames) {
            GLMapEngine.nativeCreateOrvoEngineWithFrame(map, f[0], 0, 0, f[1], f[2], f[1], f[2], f[3]);
            assertMapAnswers(manager);
            assertFalse(GLMapEngine.nativeIsEngineCreated(map, OTHER_ENGINE_ID));
            assertEquals(0L, GLMapEngine.nativeGetGlOverlayMgrPtr(OTHER_ENGINE_ID, map));
            assertEquals(state, GLMapEngine.nativeGetCurrentMapState(ENGINE_ID, map));
            GLMapEngine.nativeRenderOrvo(map, 0);
        }
    }

    /**
     * A callback of another class than the map engine is refused (the one set before stays), so the frames and the
     * tap after it never call the engine's callback methods on it (under -Xcheck:jni such a call stops the VM).
     */
    @Test
    public void anEngineCallbackOfAnotherClassIsRefused() {
        RecordingMapEngine engine = new RecordingMapEngine();
        GLMapEngine.nativeInitOrvoEngineCallback(map, engine);
        for (Object wrong : new Object[] {new Object(), "a callback", new int[] {1}, new Rect(0, 0, 1, 1)}) {
            GLMapEngine.nativeInitOrvoEngineCallback(map, wrong);
        }
        for (int frame = 0; frame < 5; ++frame) GLMapEngine.nativeRenderOrvo(map, 0);
        GLMapEngine.nativeAddGestureSingleTapMessage(ENGINE_ID, map, SIZE / 2.0f, SIZE / 2.0f);
        for (int frame = 0; frame < 20; ++frame) GLMapEngine.nativeRenderOrvo(map, 0);
        GLMapEngine.nativeInitOrvoEngineCallback(map, new Object());
        GLMapEngine.nativeAddGestureSingleTapMessage(ENGINE_ID, map, 1.0f, 1.0f);
        for (int frame = 0; frame < 20; ++frame) GLMapEngine.nativeRenderOrvo(map, 0);
        GLMapEngine.nativeInitOrvoEngineCallback(map, null);
        assertMapAnswers(GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map));
    }

    @Test
    public void idsOfMapsThatAreGoneOrNeverWereReachNothing() {
        long[] ids = {0L, gone, gone + 1000L, -1L, Long.MIN_VALUE, Long.MAX_VALUE, 0x7f00deadbeefL};
        byte[] image = randomBytes(100, 2);
        for (long id : ids) {
            GLMapEngine.nativeSetTrafficTexture(ENGINE_ID, id, image, Integer.MAX_VALUE, 0, 0, 0, 0, 0);
            GLMapEngine.nativeInitOpenLayer(ENGINE_ID, id, image);
            GLMapEngine.nativeSetParameter(ENGINE_ID, id, 112, Integer.MAX_VALUE, Integer.MIN_VALUE, -1, 0);
            GLMapEngine.nativeCreateOrvoEngineWithFrame(id, ENGINE_ID, 0, 0, SIZE, SIZE, SIZE, SIZE, 4);
            assertFalse(GLMapEngine.nativeIsEngineCreated(id, ENGINE_ID));
            assertEquals(0L, GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, id));
            assertEquals(0L, GLMapEngine.nativeGetCurrentMapState(ENGINE_ID, id));
            assertNull(GLMapEngine.nativeGetScreenShot(ENGINE_ID, id, 0, 0, SIZE, SIZE));
            assertNull(GLMapEngine.nativeGetMapModeState(ENGINE_ID, id, true));
            assertEquals(-1, GLMapEngine.nativeHideBuildings(ENGINE_ID, id, new LatLng[3]));
            assertEquals(0L, GLMapEngine.nativeCreateOverlay(ENGINE_ID, id, 1));
            GLMapEngine.nativeDestroyOverlay(ENGINE_ID, id);
            assertEquals(0L, GLMapState.nativeNewInstance(ENGINE_ID, id));
            GLMapState.nativeGetViewMatrix(id, new float[16]);
            assertFalse(GLMapDevice.nativeSetScreenShotParameter(id, 0, 0, new int[] {1, 2, 3, 4}));
            assertFalse(GLMapDevice.nativeSurfaceDestroyed(id, 0));
            // The same ids as network proxies and requests.
            NetworkProxyManager.nativeInitNetworkProxy(id);
            NetworkProxyManager.nativeSetOverseaEnable(id, true);
            NetworkProxyManager.nativeReceiveNetData(image, id);
            NetworkProxyManager.nativeReceiveNetData(null, id);
            NetworkProxyManager.nativeFinishDownLoad(id, -1L, Long.MIN_VALUE, Long.MAX_VALUE);
            NetworkProxyManager.nativeFailedDownLoad(id, Integer.MIN_VALUE, -1L, 0L, Long.MAX_VALUE);
            NetworkProxyManager.nativeCancelDownLoad(id, 0L, 0L, 0L);
            NetworkProxyManager.nativeDestroyNetworkProxy(id);
        }
        // The live map's own id with engine ids it has no view for.
        for (int engineId : new int[] {Integer.MIN_VALUE, -1, 0, OTHER_ENGINE_ID, Integer.MAX_VALUE}) {
            GLMapEngine.nativeSetTrafficTexture(engineId, map, image, Integer.MAX_VALUE, 0, 0, 0, 0, 0);
            GLMapEngine.nativeSetParameter(engineId, map, 1046, Integer.MAX_VALUE, Integer.MIN_VALUE, -1, 0);
            assertEquals(0L, GLMapEngine.nativeGetGlOverlayMgrPtr(engineId, map));
        }
        assertMapAnswers(GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map));
    }
}
