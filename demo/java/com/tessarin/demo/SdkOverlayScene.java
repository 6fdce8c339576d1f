package com.tessarin.demo;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.GroundOverlayOptions;
import com.orvo.api.maps.model.LatLng;
import com.orvo.api.maps.model.MarkerOptions;
import com.orvo.api.maps.model.MultiPointItem;
import com.orvo.api.maps.model.MultiPointOverlayOptions;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;

/**
 * The SDK overlay engine's point kinds made by an app through the option-based overlay layer's natives, as the
 * C++ host's {@code --scene sdk-overlays} makes them in the map's container: three markers, a turned and faded
 * ground image, a field of mass points and the first marker's info window (the layer answers the window with a
 * card of its own). {@link #draw} renders the layer's five render steps; the host calls it in its own GL slot of
 * every frame, between the engine's push and pop of the render state.
 */
final class SdkOverlayScene {
    // Where the pieces stand from the scene's centre, in degrees (east, north), as in the C++ host.
    private static final double[][] MARKER_SPOTS = {{-0.0030, -0.0020}, {0.0035, -0.0040}, {0.0010, 0.0030}};
    private static final double GROUND_WEST = -0.0080;
    private static final double GROUND_EAST = -0.0010;
    private static final double GROUND_SOUTH = 0.0010;
    private static final double GROUND_NORTH = 0.0070;
    private static final double MASS_POINT_SPAN = 0.0150;
    private static final int MASS_POINTS = 400;
    private static final int MASS_POINT_COLUMNS = 20;

    static final int[] MARKER_RGB = {230, 40, 40};
    private static final int MARKER_WIDTH = 40;
    static final int MARKER_HEIGHT = 60;
    private static final int MARKER_BORDER = 4;
    static final int[] POPUP_RGB = {250, 250, 240};
    private static final int[] POPUP_BAND_RGB = {40, 110, 220};
    private static final int[] POPUP_BORDER_RGB = {60, 60, 60};
    private static final int POPUP_WIDTH = 200;
    private static final int POPUP_HEIGHT = 80;
    private static final int POPUP_BORDER = 3;
    private static final int POPUP_BAND = 18;
    static final int[] MASS_POINT_RGB = {250, 160, 20};
    private static final int MASS_POINT_SIDE = 12;
    private static final int[] GROUND_RGB_A = {30, 170, 90};
    private static final int[] GROUND_RGB_B = {20, 90, 160};
    private static final int GROUND_SIDE = 64;
    private static final int GROUND_CELL = GROUND_SIDE / 8;
    private static final float GROUND_BEARING = 20.0f;
    private static final float GROUND_TRANSPARENCY = 0.25f;

    // The layer's render steps and the level assignment's inputs (z-indexes 0 and the bands folded).
    private static final int RENDER_STEPS = 5;
    private static final int UPPER_Z = 0;
    private static final int LOWER_Z = 0;

    /** The ids of the overlays. */
    static final String FIRST_MARKER = "sdk-marker-0";

    private final Layer layer = new Layer();

    /** The app's layer: one card answers every info window. */
    private static final class Layer extends OrvoNativeGlOverlayLayer {
        private final BitmapDescriptor card = new BitmapDescriptor(card(), "sdk-card");

        @Override
        public BitmapDescriptor getInfoWindow(String id) {
            return card;
        }
    }

    private final double lon;
    private final double lat;
    private final double spread;

    /**
     * Makes the scene on the map around (lon, lat), its pieces' distances from there scaled by {@code spread} (1:
     * the C++ host's), and shows the first marker's window.
     */
    SdkOverlayScene(long map, int engineId, double lon, double lat, double spread) {
        this.lon = lon;
        this.lat = lat;
        this.spread = spread;
        layer.setEngineId(engineId);
        layer.nativeCreate(map);

        GroundOverlayOptions ground = new GroundOverlayOptions();
        ground.southwest = new LatLng(lat + GROUND_SOUTH * spread, lon + GROUND_WEST * spread);
        ground.northeast = new LatLng(lat + GROUND_NORTH * spread, lon + GROUND_EAST * spread);
        ground.bitmapDescriptor = new BitmapDescriptor(groundImage(), "sdk-ground");
        ground.bearing = GROUND_BEARING;
        ground.transparency = GROUND_TRANSPARENCY;
        layer.nativeCreateOverlay("sdk-ground", ground);

        MultiPointOverlayOptions points = new MultiPointOverlayOptions();
        points.bitmapDescriptor = new BitmapDescriptor(solid(MASS_POINT_SIDE, MASS_POINT_RGB), "sdk-point");
        points.multiPointItems = new ArrayList<>();
        for (int i = 0; i < MASS_POINTS; ++i) {
            MultiPointItem item = new MultiPointItem();
            item.latLng = massPoint(i);
            item.customerId = "point-" + i;
            points.multiPointItems.add(item);
        }
        points.multiPointItemsUpdated = true;
        layer.nativeCreateOverlay("sdk-points", points);

        BitmapDescriptor icon = new BitmapDescriptor(markerIcon(), "sdk-marker");
        for (int m = 0; m < MARKER_SPOTS.length; ++m) {
            MarkerOptions marker = new MarkerOptions();
            marker.latLng = markerPoint(m);
            marker.bitmapDescriptors = List.of(icon);
            marker.updateFlags.latlngUpdate = true;
            marker.updateFlags.bitmapDescriptorsUpdate = true;
            layer.nativeCreateOverlay("sdk-marker-" + m, marker);
        }
        layer.nativeGetNativeOverlayProperties(FIRST_MARKER, "showInfoWindow", null);
    }

    /** Where marker {@code m} stands. */
    LatLng markerPoint(int m) {
        return new LatLng(lat + MARKER_SPOTS[m][1] * spread, lon + MARKER_SPOTS[m][0] * spread);
    }

    static int markerCount() {
        return MARKER_SPOTS.length;
    }

    /** Where mass point {@code i} stands: on a grid, every other row shifted by half a step. */
    LatLng massPoint(int i) {
        double step = MASS_POINT_SPAN / MASS_POINT_COLUMNS * spread;
        double half = MASS_POINT_SPAN / 2 * spread;
        int row = i / MASS_POINT_COLUMNS;
        int column = i % MASS_POINT_COLUMNS;
        return new LatLng(lat + row * step - half, lon + (column + 0.5 * (row % 2)) * step - half);
    }

    /** The layer's render steps; on the map's GL thread. */
    void draw() {
        for (int step = 0; step < RENDER_STEPS; ++step) layer.nativeRender(step, UPPER_Z, LOWER_Z, true, true);
    }

    /** Takes the overlays off the map (before the map goes). */
    void close() {
        layer.nativeDestroy();
    }

    /** The id of the overlay of the given kind (0: any) at the point; "" for none. */
    String overlayAt(LatLng point, int kind) {
        return layer.nativeContain(point, kind);
    }

    private static Bitmap image(int width, int height) {
        return Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
    }

    private static void put(Bitmap bitmap, int x, int y, int[] rgb) {
        ByteBuffer pixels = bitmap.pixels();
        int at = y * bitmap.getRowBytes() + x * 4;
        pixels.put(at, (byte) rgb[0]);
        pixels.put(at + 1, (byte) rgb[1]);
        pixels.put(at + 2, (byte) rgb[2]);
        pixels.put(at + 3, (byte) 0xff);
    }

    private static Bitmap markerIcon() {
        Bitmap icon = image(MARKER_WIDTH, MARKER_HEIGHT);
        int[] dark = {MARKER_RGB[0] / 2, MARKER_RGB[1] / 2, MARKER_RGB[2] / 2};
        for (int y = 0; y < MARKER_HEIGHT; ++y) {
            for (int x = 0; x < MARKER_WIDTH; ++x) {
                boolean edge = x < MARKER_BORDER || y < MARKER_BORDER || x >= MARKER_WIDTH - MARKER_BORDER
                        || y >= MARKER_HEIGHT - MARKER_BORDER;
                put(icon, x, y, edge ? dark : MARKER_RGB);
            }
        }
        return icon;
    }

    private static Bitmap card() {
        Bitmap card = image(POPUP_WIDTH, POPUP_HEIGHT);
        for (int y = 0; y < POPUP_HEIGHT; ++y) {
            for (int x = 0; x < POPUP_WIDTH; ++x) {
                boolean edge = x < POPUP_BORDER || y < POPUP_BORDER || x >= POPUP_WIDTH - POPUP_BORDER
                        || y >= POPUP_HEIGHT - POPUP_BORDER;
                put(card, x, y, edge ? POPUP_BORDER_RGB : (y < POPUP_BAND ? POPUP_BAND_RGB : POPUP_RGB));
            }
        }
        return card;
    }

    private static Bitmap groundImage() {
        Bitmap ground = image(GROUND_SIDE, GROUND_SIDE);
        for (int y = 0; y < GROUND_SIDE; ++y) {
            for (int x = 0; x < GROUND_SIDE; ++x) {
                put(ground, x, y, ((x / GROUND_CELL + y / GROUND_CELL) % 2) == 0 ? GROUND_RGB_A : GROUND_RGB_B);
            }
        }
        return ground;
    }

    private static Bitmap solid(int side, int[] rgb) {
        Bitmap bitmap = image(side, side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) put(bitmap, x, y, rgb);
        }
        return bitmap;
    }
}
