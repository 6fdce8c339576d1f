package com.tessarin.base.hostkit;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.orvo.api.maps.model.LatLng;
import com.orvo.api.maps.model.routeoverlay.GLRouteOverlayData;
import com.orvo.api.maps.model.routeoverlay.GLRouteProperty;
import com.orvo.api.maps.model.routeoverlay.MapRouteOverlayRoadName;
import com.orvo.api.maps.model.routeoverlay.MapRouteOverlayTrafficState;
import com.tessarin.base.qx.tarn.gloverlay.BaseRouteOverlay;
import com.tessarin.base.qx.tarn.gloverlay.CrossVectorOverlay;
import com.tessarin.base.qx.tarn.gloverlay.GLCrossVector;
import com.tessarin.base.qx.tarn.gloverlay.GLOverlay;
import com.tessarin.base.qx.tarn.gloverlay.GLOverlayBundle;
import java.util.ArrayList;
import java.util.Arrays;
import org.junit.After;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/** The navigation overlay classes driving engine overlays from Java through their registry ids. */
public class NavigationOverlayTest {
    private static final int ROUTE = 16;
    private static final int JUNCTION = 5;

    private long manager;
    private final ArrayList<Long> overlays = new ArrayList<>();

    @BeforeClass
    public static void loadLibraries() {
        HostKit.load();
    }

    @Before
    public void makeManager() {
        manager = HostKit.newOverlayManager();
        assertTrue(manager != 0);
    }

    @After
    public void dropAll() {
        for (long id : overlays) HostKit.dropOverlay(id);
        HostKit.dropOverlayManager(manager);
    }

    private long overlay(int kind) {
        long id = HostKit.newOverlay(manager, kind);
        assertTrue(id != 0);
        overlays.add(id);
        return id;
    }

    @Test
    public void overlaysJoinAndLeaveTheBundlesViewAndDestroyedIdsAnswerNeutrally() {
        GLOverlayBundle bundle = new GLOverlayBundle(manager);
        GLOverlay route = new BaseRouteOverlay(overlay(ROUTE));
        assertEquals(ROUTE, GLOverlay.nativeGetType(route.getNativeInstance()));
        GLOverlay.nativeSetVisible(route.getNativeInstance(), false);
        assertFalse(GLOverlay.nativeIsVisible(route.getNativeInstance()));
        GLOverlay.nativeSetVisible(route.getNativeInstance(), true);
        assertTrue(GLOverlay.nativeIsVisible(route.getNativeInstance()));

        GLOverlayBundle.nativeAddGLOverlay(bundle.getNativeInstance(), route.getNativeInstance(), 42L);
        assertEquals(1, HostKit.managedOverlayCount(manager));
        GLOverlayBundle.nativeRemoveGLOverlay(bundle.getNativeInstance(), route.getNativeInstance());
        assertEquals(0, HostKit.managedOverlayCount(manager));

        long gone = overlay(ROUTE);
        HostKit.dropOverlay(gone);
        assertEquals(-1, GLOverlay.nativeGetType(gone));
        assertEquals(0, GLOverlay.nativeGetCount(gone));
        assertEquals(-1, GLOverlay.nativeGetType(0));
        GLOverlayBundle.nativeAddGLOverlay(bundle.getNativeInstance(), gone, 1L);
        assertEquals(0, HostKit.managedOverlayCount(manager));
    }

    @Test
    public void aRouteItemReachesTheEngineFromItsBeans() {
        long route = overlay(ROUTE);
        GLRouteOverlayData data = new GLRouteOverlayData();
        data.point2DVector = new ArrayList<>(Arrays.asList(new LatLng(39.9, 116.3), null, new LatLng(1.0, 2.0)));
        MapRouteOverlayRoadName road = new MapRouteOverlayRoadName();
        road.name = "长安街";
        data.roadNameVector = new ArrayList<>(Arrays.asList(road));
        GLRouteProperty wide = new GLRouteProperty();
        wide.mLineWidth = 12;
        GLRouteProperty narrow = new GLRouteProperty();
        narrow.mLineWidth = 4;
        GLRouteProperty[] properties = {wide, null, narrow};
        // Kept as handed over, but refused: no check value, no flags, no traffic states.
        assertFalse(BaseRouteOverlay.nativeAddRouteItem(route, 0, properties, 1, data, new int[] {5, 6}));
        assertEquals("points=2 first=418680000,143640000 names=1:长安街 properties=2:12:4 buffer=2",
                     HostKit.keptRoute(route));

        assertFalse(BaseRouteOverlay.nativeAddRouteItem(route, 0, null, 1, null, null));
        assertEquals("points=0 names=0 properties=0 buffer=0", HostKit.keptRoute(route));
        // Another kind of overlay takes no route.
        long junction = overlay(JUNCTION);
        assertFalse(BaseRouteOverlay.nativeAddRouteItem(junction, 0, properties, 1, data, null));
        assertNull(HostKit.keptRoute(junction));
    }

    /** The add answers whether the route was taken: a sound route is, the same with a status out of range is not. */
    @Test
    public void theRouteAddAnswersWhetherTheRouteWasTaken() {
        long route = overlay(ROUTE);
        GLRouteOverlayData data = new GLRouteOverlayData();
        data.checkFlag = 0xFEFEFEFE;
        data.point2DVector = new ArrayList<>(Arrays.asList(new LatLng(39.90, 116.30), new LatLng(39.91, 116.31),
                new LatLng(39.92, 116.32)));
        data.point2DFlagVector = new int[] {0, 0, 0};
        MapRouteOverlayTrafficState first = new MapRouteOverlayTrafficState();
        first.state = 1;
        MapRouteOverlayTrafficState second = new MapRouteOverlayTrafficState();
        second.state = 3;
        second.point2DIndex = 1;
        data.trafficStateVector = new ArrayList<>(Arrays.asList(first, second));
        GLRouteProperty look = new GLRouteProperty();
        look.mLineWidth = 12;
        GLRouteProperty[] properties = {look};
        assertTrue(BaseRouteOverlay.nativeAddRouteItem(route, 0, properties, 1, data, null));
        second.state = 99;
        assertFalse(BaseRouteOverlay.nativeAddRouteItem(route, 0, properties, 1, data, null));
        second.state = 3;
        second.point2DIndex = 7;
        assertFalse(BaseRouteOverlay.nativeAddRouteItem(route, 0, properties, 1, data, null));
        assertFalse(BaseRouteOverlay.nativeAddRouteItem(route, 0, new GLRouteProperty[0], 1, data, null));
    }

    @Test
    public void renderedJunctionImagesComeBackToTheCrossVectorOverlay() {
        long junction = overlay(JUNCTION);
        CrossVectorOverlay receiver = new CrossVectorOverlay();
        GLCrossVector.nativeInitTextureCallback(junction, receiver, true);
        assertTrue(HostKit.renderJunctionImage(junction, 2, 3, true));
        assertEquals(1, receiver.getImageCount());
        assertEquals(2, receiver.getLastWidth());
        assertEquals(3, receiver.getLastHeight());
        int[] expected = new int[6];
        for (int i = 0; i < 6; ++i) expected[i] = 0xFF000000 | i;
        assertArrayEquals(expected, receiver.getLastImage());

        assertTrue(HostKit.renderJunctionImage(junction, 0, 0, false));
        assertEquals(2, receiver.getImageCount());
        assertEquals(0, receiver.getLastImage().length);

        int[] config = {10, 20, 110, 70, 0xFF102030, 5, 0, 3, 0, 1};
        assertEquals(-1, GLCrossVector.nativeAddVectorData(junction, config, null));
        // A junction view that is not on a map view (no junction-view scene)
        // refuses the package as well.
        assertEquals(-1, GLCrossVector.nativeAddVectorData(junction, config, new byte[] {1, 2, 3}));
    }
}
