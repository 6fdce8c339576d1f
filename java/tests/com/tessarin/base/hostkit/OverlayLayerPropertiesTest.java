package com.tessarin.base.hostkit;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;

import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import com.tessarin.base.qx.tarn.GLMapEngine;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.After;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * The layer's named property calls through its native, with the parameter arrays, boxed values
 * and lists an app's layer passes.
 */
public class OverlayLayerPropertiesTest {
    private long map;
    private OrvoNativeGlOverlayLayer layer;

    @BeforeClass
    public static void loadLibraries() {
        HostKit.load();
    }

    @Before
    public void makeLayer() {
        map = GLMapEngine.nativeCreateOrvoInstance(0, false, 1.0f, 2.0f, 160.0f);
        assertNotEquals(0L, map);
        layer = new OrvoNativeGlOverlayLayer();
        layer.nativeCreate(map);
        assertNotEquals(0L, layer.nativeId());
    }

    @After
    public void dropLayer() {
        layer.nativeDestroy();
        assertEquals(0L, layer.nativeId());
        GLMapEngine.nativeDestroy(map);
    }

    private Object property(String id, String name, Object parameter) {
        return layer.nativeGetNativeOverlayProperties(id, name, parameter);
    }

    @Test
    public void infoWindowTapsAnswerBooleansForTwoElementsOnly() {
        layer.nativeCreateOverlay("m", new FixtureOptions("MarkerOptions"));
        assertNull(property("m", "showInfoWindow", null));
        // The window has not been drawn, so no point lands on it; a wrong
        // parameter answers false as well.
        Object[][] parameters = {
            {1.5, 2.5}, {1.0, 2.0, 3.0}, {1.0}, {}, null,
        };
        for (Object[] p : parameters) {
            assertEquals(Arrays.toString(p), Boolean.FALSE, property("m", "onInfoWindowTap", p));
        }
        // Not an array at all.
        assertEquals(Boolean.FALSE, property("m", "onInfoWindowTap", "10,20"));
        assertNull(property("m", "hideInfoWindow", null));
        assertNull(property("m", "redrawInfoWindow", null));
    }

    @Test
    public void overlaysInViewAreAddedToTheCallersList() {
        layer.nativeCreateOverlay("b", new FixtureOptions("MarkerOptions"));
        layer.nativeCreateOverlay("a", new FixtureOptions("TileOverlayOptions"));
        // A map without a view has an empty view at the origin, which the
        // overlays without points meet: both are listed, in id order.
        List<String> ids = new ArrayList<>();
        assertNull(property("a", "getMapScreenOverlays", new Object[] {ids}));
        assertEquals(Arrays.asList("a", "b"), ids);
        assertEquals(Boolean.TRUE, property("b", "checkInBounds", null));
        assertNull(property("gone", "checkInBounds", null));
        // Without a list nothing is added anywhere.
        assertNull(property("a", "getMapScreenOverlays", new Object[] {}));
        assertNull(property("a", "getMapScreenOverlays", null));
        assertEquals(2, ids.size());
    }

    @Test
    public void flagCallsTakeOneBooleanAndUnknownNamesAnswerNull() {
        layer.nativeCreateOverlay("t", new FixtureOptions("TileOverlayOptions"));
        layer.nativeCreateOverlay("m", new FixtureOptions("MarkerOptions"));
        assertNull(property("t", "setFlingState", new Object[] {Boolean.TRUE}));
        assertNull(property("t", "setFlingState", new Object[] {Boolean.TRUE, Boolean.FALSE}));
        assertNull(property("t", "setFlingState", new Object[] {"not a boolean"}));
        assertNull(property("m", "setInfoWindowShown", new Object[] {Boolean.TRUE}));
        assertNull(property("t", "clearTileCache", null));
        assertNull(property("m", "set2Top", null));
        assertNull(property("m", "noSuchProperty", null));
        assertNull(property(null, "clearTileCache", null));
        assertNull(property("m", null, null));
    }
}
