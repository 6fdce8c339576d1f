package com.tessarin.demo;

import android.graphics.Bitmap;
import android.graphics.Point;
import android.graphics.PointF;
import com.orvo.api.maps.model.LatLng;
import com.orvo.api.maps.model.MarkerOptions;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import com.tessarin.base.qx.tarn.GLMapEngine;
import com.tessarin.base.qx.tarn.GLMapState;
import com.tessarin.base.qx.tarn.NetworkProxyManager;
import com.tessarin.base.qx.tarn.gloverlay.GLOverlay;
import com.tessarin.base.qx.tarn.gloverlay.GLOverlayBundle;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import javax.imageio.ImageIO;

/**
 * A marker made from Java on a map of the fixture city, through the SDK's natives: its icon texture comes from a
 * Bitmap, its overlay goes on the map through the map's overlay manager, and the screen shot shows the icon at the
 * screen point the map's camera gives for the marker's position, not before the overlay is added nor after it is
 * removed. The overlay's layer, set through its priority row, decides its insertion point: at layer 60, before the
 * buildings, a building's roof hides the marker standing on it; at layer 1000 the marker is drawn over the roof.
 * Last, the app's SDK overlays made through the option-based overlay layer (markers, a ground image, mass points,
 * an info window) are drawn by the layer's render steps on this GL thread where the camera puts them, and a tap at a
 * marker finds it.
 *
 * <p>Usage: OverlayDrawCheck DIR (the run's data folder goes under DIR). Exit status 0 when every check holds,
 * 1 otherwise (each failed check is printed).
 */
public final class OverlayDrawCheck {
    private static final String TAG = "overlaycheck: ";
    private static final int WIDTH = 320;
    private static final int HEIGHT = 320;
    private static final float DENSITY = 1.0f;
    private static final int MAP_INDEX = 0;
    private static final int ENGINE_ID = MAP_INDEX + 1;
    private static final String DATA_PATHS = "<data>./map/</data>";
    private static final int LANGUAGE_EN = 2;
    private static final int ENGINE_KIND = 0;
    private static final float FIRST_FLOAT = 1.0f;
    private static final float THIRD_FLOAT = 160.0f;
    private static final int ANTIALIAS_SAMPLES = 4;
    private static final float ZOOM = 17.0f;
    // The marker stands this far east and north of the camera centre.
    private static final double MARKER_EAST_DEG = 0.0004;
    private static final double MARKER_NORTH_DEG = 0.0003;

    // The icon: a square of one colour that the fixture city never shows.
    private static final int ICON_SIDE = 24;
    private static final int[] ICON_RGB = {255, 0, 255};
    private static final int COLOUR_TOLERANCE = 40;
    // Where the icon is looked for: this far above the marker's point, inside the icon for a centre and for a
    // bottom-centre anchor alike.
    private static final int PROBE_ABOVE = ICON_SIDE / 4;

    // Rows of the priority table the GLOverlay natives take: layer 60, before the buildings, and layer 1000, the
    // top of the map's overlays.
    private static final int PRIORITY_ROW_LAYER_60 = 0;
    private static final int PRIORITY_ROW_LAYER_1000 = 12;
    // A roof is where a square of this half side round a point has the roof's hue.
    private static final int ROOF_HALF_SIDE = ICON_SIDE / 2 + 4;
    private static final int ROOF_SCAN_STEP = 4;
    private static final double CHROMA_TOLERANCE = 0.04;
    private static final long OVERLAY_CODE = 1L;

    // Bounds of the waits, in frames (no time window: each wait ends on its condition).
    private static final int MAX_SETTLE_FRAMES = 20_000;
    private static final int MAX_CHANGE_FRAMES = 2_000;
    // Option-based layers dropped while the map renders, the bound on their finalization and the frames after.
    private static final int DROPPED_LAYERS = 8;
    private static final long FINALIZE_WAIT_S = 120;
    private static final int FRAMES_AFTER_DROP = 3;

    private static final CheckList checks = new CheckList(TAG);
    private static Path outDir;

    private OverlayDrawCheck() {}

    public static void main(String[] args) throws IOException {
        Path out = CheckList.outDirArgument(args, "OverlayDrawCheck");
        outDir = out;
        Path data = out.resolve("data");
        removeTree(data);
        Files.createDirectories(data);
        DemoKit.load();
        DemoKit.setLogLevel("warn");
        String url = DemoKit.startCityServer(false, "en");
        if (url == null) {
            System.err.println(TAG + "the tile server did not start");
            System.exit(1);
        }
        NetworkProxy proxy = new NetworkProxy();
        long proxyId = NetworkProxyManager.nativeCreateNetworkProxy(proxy);
        NetworkProxyManager.nativeInitNetworkProxy(proxyId);
        Thread gl = new Thread(() -> run(url, data), "overlay-gl");
        gl.start();
        try {
            gl.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            checks.fail("interrupted");
        }
        NetworkProxyManager.nativeDestroyNetworkProxy(proxyId);
        proxy.shutdown();
        DemoKit.stopCityServer();
        checks.finish();
    }

    private static void run(String url, Path data) {
        if (!DemoKit.openDisplay()) {
            checks.fail("no EGL display");
            return;
        }
        String tileHost = url + "/";
        String dataRoot = data.toAbsolutePath().toString();
        double[] centre = DemoKit.cityCentre();
        GLMapEngine.nativeInitParam(dataRoot, DATA_PATHS, dataRoot + "/cache/", "", "", tileHost, url, tileHost,
                tileHost, tileHost, 0, LANGUAGE_EN, new LatLng(centre[1], centre[0]));
        long map = GLMapEngine.nativeCreateOrvoInstance(ENGINE_KIND, false, FIRST_FLOAT, DENSITY, THIRD_FLOAT);
        if (map == 0) {
            checks.fail("the map was not created");
            return;
        }
        try {
            if (DemoKit.attachWindow(map, MAP_INDEX, WIDTH, HEIGHT, DENSITY, false) != DemoKit.WINDOW_ATTACHED) {
                checks.fail("no window on the map's render device");
                return;
            }
            GLMapEngine.nativeCreateOrvoEngineWithFrame(map, ENGINE_ID, 0, 0, WIDTH, HEIGHT, WIDTH, HEIGHT,
                    ANTIALIAS_SAMPLES);
            if (!GLMapEngine.nativeIsEngineCreated(map, ENGINE_ID)) {
                checks.fail("the map has no view");
                return;
            }
            frame(map);
            placeCamera(map, centre);
            drawMarker(map, centre);
        } finally {
            DemoKit.forgetMap(MAP_INDEX);
            GLMapEngine.nativeDestroy(map);
            DemoKit.releaseWindows();
        }
    }

    private static void placeCamera(long map, double[] centre) {
        long state = GLMapState.nativeNewInstance(ENGINE_ID, map);
        GLMapState.nativeSetMapZoomer(state, ZOOM);
        GLMapState.nativeSetMapCenterByLonLat(state, centre[0], centre[1]);
        GLMapState.nativeSetCameraDegree(state, 0.0f);
        GLMapState.nativeSetMapAngle(state, 0.0f);
        GLMapState.nativeRecalculate(state);
        GLMapState.nativeSetMapState(ENGINE_ID, map, state);
        GLMapState.nativeStateDestroy(state, map);
    }

    private static void drawMarker(long map, double[] centre) {
        if (!settle(map)) {
            checks.fail("the visible tiles did not get ready");
            return;
        }
        double lon = centre[0] + MARKER_EAST_DEG;
        double lat = centre[1] + MARKER_NORTH_DEG;
        Point probe = screenPoint(map, lon, lat);
        if (probe == null) {
            checks.fail("no screen point for the marker");
            return;
        }
        probe.y -= PROBE_ABOVE;
        checks.check(probe.x > 0 && probe.x < WIDTH - 1 && probe.y > 0 && probe.y < HEIGHT - 1,
                "the marker's point " + probe + " is on the screen");
        System.out.printf(Locale.ROOT, "%smarker at %.6f, %.6f; icon looked for at %s%n", TAG, lon, lat, probe);
        int[] before = shot(map);
        checks.check(before != null && !isIcon(pixel(before, probe)), "no icon colour before the overlay is added");

        int texture = GLMapEngine.nativeCreateTextureFromImage(ENGINE_ID, map, iconBitmap(), 0.5f, 0.5f);
        checks.check(texture >= 0, "the icon bitmap gave a texture");
        long overlay = OverlayKit.newPointOverlay(map, ENGINE_ID);
        long manager = GLMapEngine.nativeGetGlOverlayMgrPtr(ENGINE_ID, map);
        checks.check(overlay != 0 && manager != 0, "a point overlay and the map's overlay manager");
        if (texture < 0 || overlay == 0 || manager == 0) return;
        checks.check(OverlayKit.addMarker(overlay, lon, lat, texture) == 1, "the marker is the overlay's one item");
        checks.check(GLOverlay.nativeGetCount(overlay) == 1, "the overlay counts its marker");
        GLOverlay.nativeSetOverlayPriorityOnly(overlay, PRIORITY_ROW_LAYER_1000);

        // Not on the map yet: frames leave the place as it was.
        frame(map);
        int[] notAdded = shot(map);
        checks.check(notAdded != null && !isIcon(pixel(notAdded, probe)), "no icon while the overlay is not on the map");

        GLOverlayBundle.nativeAddGLOverlay(manager, overlay, OVERLAY_CODE);
        int[] added = waitFor(map, probe, true);
        checks.check(added != null, "the icon shows at the marker's screen point once the overlay is on the map");
        if (added != null) {
            // The icon is where the camera puts the point, not anywhere: a point well away shows the map.
            Point away = new Point(WIDTH - 1 - probe.x, HEIGHT - 1 - probe.y);
            checks.check(!isIcon(pixel(added, away)), "no icon at " + away + ", away from the marker");
        }

        GLOverlayBundle.nativeRemoveGLOverlay(manager, overlay);
        checks.check(waitFor(map, probe, false) != null, "the icon goes once the overlay is removed");
        GLMapEngine.nativeDestroyOverlay(ENGINE_ID, overlay);

        layers(map, manager, texture, before, centre, lon, lat, probe);
        droppedLayers(map);
        sdkOverlays(map, centre);
    }

    // The SDK overlay scene at this share of the demo's distances (the demo's frame is far larger).
    private static final double SDK_SPREAD = 0.2;
    // A mass point near the scene's centre (row 8, column 14 of the grid), clear of the markers and the window.
    private static final int SDK_MASS_POINT = 174;
    // The window's card is looked for this far above the first marker's point: over the icon (its height) and
    // the window's pad, inside the card below its band.
    private static final int SDK_CARD_ABOVE = SdkOverlayScene.MARKER_HEIGHT + 40;

    /**
     * The app's SDK overlays through the option-based layer's natives, drawn by its render steps on this (the
     * map's GL) thread in the host's slot of each frame: every marker's icon stands above its point, the first
     * marker's info window above it, a mass point at its place, and a tap at the first marker's point finds it.
     */
    private static void sdkOverlays(long map, double[] centre) {
        SdkOverlayScene scene = new SdkOverlayScene(map, ENGINE_ID, centre[0], centre[1], SDK_SPREAD);
        try {
            Point[] markers = new Point[SdkOverlayScene.markerCount()];
            for (int m = 0; m < markers.length; ++m) {
                LatLng at = scene.markerPoint(m);
                markers[m] = screenPoint(map, at.longitude, at.latitude);
                checks.check(markers[m] != null, "a screen point for SDK marker " + m);
                if (markers[m] == null) return;
            }
            Point firstIcon = new Point(markers[0].x, markers[0].y - SdkOverlayScene.MARKER_HEIGHT / 2);
            int[] pixels = null;
            for (int f = 0; f < MAX_CHANGE_FRAMES && pixels == null; ++f) {
                int[] shot = sceneShot(map, scene);
                if (shot != null && near(pixel(shot, firstIcon), SdkOverlayScene.MARKER_RGB)) pixels = shot;
                else sleepFrame();
            }
            checks.check(pixels != null, "the first SDK marker's icon shows above its point " + markers[0]);
            if (pixels == null) return;
            boolean drawn = true;
            for (int m = 0; m < markers.length; ++m) {
                Point icon = new Point(markers[m].x, markers[m].y - SdkOverlayScene.MARKER_HEIGHT / 2);
                boolean ok = near(pixel(pixels, icon), SdkOverlayScene.MARKER_RGB);
                checks.check(ok, "SDK marker " + m + "'s icon at " + icon);
                drawn &= ok;
            }
            Point card = new Point(markers[0].x, markers[0].y - SDK_CARD_ABOVE);
            boolean ok = near(pixel(pixels, card), SdkOverlayScene.POPUP_RGB);
            checks.check(ok, "the first marker's info window at " + card);
            drawn &= ok;
            LatLng point = scene.massPoint(SDK_MASS_POINT);
            Point mass = screenPoint(map, point.longitude, point.latitude);
            ok = mass != null && near(pixel(pixels, mass), SdkOverlayScene.MASS_POINT_RGB);
            checks.check(ok, "a mass point at " + mass);
            drawn &= ok;
            if (!drawn) writeShot(pixels, "sdk-overlays.png");
            // A tap a little north of the first marker's point, on its icon.
            LatLng first = scene.markerPoint(0);
            String hit = scene.overlayAt(new LatLng(first.latitude + SDK_TAP_NORTH_DEG, first.longitude),
                    MARKER_HIT_KIND);
            checks.check(SdkOverlayScene.FIRST_MARKER.equals(hit), "a tap at the first SDK marker finds it (got \"" + hit + "\")");
        } finally {
            scene.close();
        }
    }

    // A tap this far north of a marker's point lands on its icon (a few pixels up at the check's zoom).
    private static final double SDK_TAP_NORTH_DEG = 0.00003;
    // The hit-test kind index of markers.
    private static final int MARKER_HIT_KIND = 1;

    /** One frame with the scene drawn in the host's slot and the screen shot read after it. */
    private static int[] sceneShot(long map, SdkOverlayScene scene) {
        GLMapEngine.nativeRenderOrvo(map, ENGINE_ID);
        GLMapEngine.nativePushRendererState(ENGINE_ID, map);
        scene.draw();
        GLMapEngine.nativePopRenderState(ENGINE_ID, map);
        int[] pixels = GLMapEngine.nativeGetScreenShot(ENGINE_ID, map, 0, 0, WIDTH, HEIGHT);
        GLMapEngine.nativePostRenderOrvo(map, ENGINE_ID);
        return pixels != null && pixels.length == WIDTH * HEIGHT ? pixels : null;
    }

    private static boolean near(int[] rgba, int[] rgb) {
        for (int c = 0; c < 3; ++c) {
            if (Math.abs(rgba[c] - rgb[c]) > COLOUR_TOLERANCE) return false;
        }
        return true;
    }

    /** An option-based overlay layer that counts its finalization down. */
    private static final class FinalizedLayer extends OrvoNativeGlOverlayLayer {
        private final CountDownLatch finalized;

        FinalizedLayer(CountDownLatch finalized) {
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

    /**
     * Option-based layers with a marker each, dropped by the app while the map renders: each is collected and
     * finalized between frames, its peer goes with a later frame of the map, and the map draws on.
     */
    private static void droppedLayers(long map) {
        CountDownLatch finalized = new CountDownLatch(DROPPED_LAYERS);
        for (int i = 0; i < DROPPED_LAYERS; ++i) {
            FinalizedLayer layer = new FinalizedLayer(finalized);
            layer.setEngineId(ENGINE_ID);
            layer.nativeCreate(map);
            layer.nativeCreateOverlay("dropped-marker", new MarkerOptions());
        }
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(FINALIZE_WAIT_S);
        while (finalized.getCount() > 0 && System.nanoTime() < deadline) {
            frame(map);
            System.gc();
            System.runFinalization();
        }
        checks.check(finalized.getCount() == 0, "the dropped overlay layers are finalized while the map renders");
        for (int f = 0; f < FRAMES_AFTER_DROP; ++f) frame(map);
        checks.check(shot(map) != null, "the map draws on once its dropped layers went");
    }

    /**
     * The insertion point of the overlay's layer: one overlay with a marker on a building's roof and one on the
     * ground. At layer 1000 both icons show; at layer 60, before the buildings, the roof hides its marker while the
     * one on the ground still shows.
     */
    private static void layers(long map, long manager, int texture, int[] plain, double[] centre, double lon,
            double lat, Point ground) {
        int roof = OverlayKit.roofColour();
        if (plain == null || sameHue(pixel(plain, ground), roof)) {
            checks.fail("the ground marker's point is off the roofs");
            return;
        }
        Point onRoof = findRoof(plain, roof);
        if (onRoof == null) {
            checks.fail("a building's roof on the screen");
            return;
        }
        // The roof's position from the camera's answers for two known points (near-linear at pitch 0).
        Point c = screenPoint(map, centre[0], centre[1]);
        Point m = screenPoint(map, lon, lat);
        if (c == null || m == null || c.x == m.x || c.y == m.y) {
            checks.fail("screen points of the camera centre and the marker");
            return;
        }
        double roofLon = centre[0] + (onRoof.x - c.x) * (lon - centre[0]) / (m.x - c.x);
        double roofLat = centre[1] + (onRoof.y + PROBE_ABOVE - c.y) * (lat - centre[1]) / (m.y - c.y);
        System.out.printf(Locale.ROOT, "%sroof at %s (%.6f, %.6f)%n", TAG, onRoof, roofLon, roofLat);
        long overlay = OverlayKit.newPointOverlay(map, ENGINE_ID);
        checks.check(overlay != 0, "a second point overlay");
        if (overlay == 0) return;
        checks.check(OverlayKit.addMarker(overlay, roofLon, roofLat, texture) == 1, "the roof marker is added");
        checks.check(OverlayKit.addMarker(overlay, lon, lat, texture) == 2, "the ground marker is added");
        GLOverlay.nativeSetOverlayPriorityOnly(overlay, PRIORITY_ROW_LAYER_1000);
        GLOverlayBundle.nativeAddGLOverlay(manager, overlay, OVERLAY_CODE);
        int[] over = waitFor(map, onRoof, true);
        checks.check(over != null, "at layer 1000 the roof marker is drawn over the building");
        checks.check(over != null && isIcon(pixel(over, ground)), "at layer 1000 the ground marker shows");

        GLOverlay.nativeSetOverlayPriorityOnly(overlay, PRIORITY_ROW_LAYER_60);
        int[] under = waitFor(map, onRoof, false);
        checks.check(under != null && sameHue(pixel(under, onRoof), roof), "at layer 60 the building hides the roof marker");
        checks.check(under != null && isIcon(pixel(under, ground)), "at layer 60 the ground marker still shows");
        GLOverlayBundle.nativeRemoveGLOverlay(manager, overlay);
        GLMapEngine.nativeDestroyOverlay(ENGINE_ID, overlay);
    }

    /** A point whose square round it is all roof, away from the screen's edges; null when none. */
    private static Point findRoof(int[] shot, int roof) {
        for (int y = ROOF_HALF_SIDE; y < HEIGHT - ROOF_HALF_SIDE; y += ROOF_SCAN_STEP) {
            for (int x = ROOF_HALF_SIDE; x < WIDTH - ROOF_HALF_SIDE; x += ROOF_SCAN_STEP) {
                if (roofAround(shot, x, y, roof)) return new Point(x, y);
            }
        }
        return null;
    }

    private static boolean roofAround(int[] shot, int x, int y, int roof) {
        for (int dy = -ROOF_HALF_SIDE; dy <= ROOF_HALF_SIDE; dy += 2) {
            for (int dx = -ROOF_HALF_SIDE; dx <= ROOF_HALF_SIDE; dx += 2) {
                if (!sameHue(pixel(shot, new Point(x + dx, y + dy)), roof)) return false;
            }
        }
        return true;
    }

    /** Whether the pixel has the hue of the ARGB colour (shading changes its brightness only). */
    private static boolean sameHue(int[] rgba, int argb) {
        double[] colour = {(argb >>> 16) & 0xff, (argb >>> 8) & 0xff, argb & 0xff};
        double ps = rgba[0] + rgba[1] + rgba[2];
        double cs = colour[0] + colour[1] + colour[2];
        if (ps <= 0 || cs <= 0) return false;
        for (int i = 0; i < 3; ++i) {
            if (Math.abs(rgba[i] / ps - colour[i] / cs) > CHROMA_TOLERANCE) return false;
        }
        return true;
    }

    /** Renders until every visible tile is ready; false when the bound of frames comes first. */
    private static boolean settle(long map) {
        for (int f = 0; f < MAX_SETTLE_FRAMES; ++f) {
            frame(map);
            int[] counts = DemoKit.readiness(map, MAP_INDEX);
            if (f > 1 && counts != null && counts[0] > 0 && counts[1] >= counts[0]) return true;
            sleepFrame();
        }
        return false;
    }

    /** Renders until the probe shows the icon (or, with {@code icon} false, does not); the last shot, or null. */
    private static int[] waitFor(long map, Point probe, boolean icon) {
        int[] pixels = null;
        for (int f = 0; f < MAX_CHANGE_FRAMES; ++f) {
            pixels = shot(map);
            if (pixels != null && isIcon(pixel(pixels, probe)) == icon) return pixels;
            sleepFrame();
        }
        if (pixels != null) writeShot(pixels, icon ? "no-icon.png" : "icon-stays.png");
        return null;
    }

    /** A shot that failed a check, as DIR/NAME for a look. */
    private static void writeShot(int[] pixels, String name) {
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_ARGB);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                int[] p = pixel(pixels, new Point(x, y));
                image.setRGB(x, y, (p[3] << 24) | (p[0] << 16) | (p[1] << 8) | p[2]);
            }
        }
        File file = outDir.resolve(name).toFile();
        try {
            if (!ImageIO.write(image, "png", file)) throw new IOException("no PNG writer");
            System.out.println(TAG + "the shot is in " + file);
        } catch (IOException e) {
            System.err.println(TAG + "cannot write " + file + ": " + e.getMessage());
        }
    }

    private static void frame(long map) {
        GLMapEngine.nativeRenderOrvo(map, ENGINE_ID);
        GLMapEngine.nativePushRendererState(ENGINE_ID, map);
        GLMapEngine.nativePopRenderState(ENGINE_ID, map);
        GLMapEngine.nativePostRenderOrvo(map, ENGINE_ID);
    }

    /** One frame with the screen shot read inside it, before its end (rows bottom-up as GL reads them). */
    private static int[] shot(long map) {
        GLMapEngine.nativeRenderOrvo(map, ENGINE_ID);
        int[] pixels = GLMapEngine.nativeGetScreenShot(ENGINE_ID, map, 0, 0, WIDTH, HEIGHT);
        GLMapEngine.nativePushRendererState(ENGINE_ID, map);
        GLMapEngine.nativePopRenderState(ENGINE_ID, map);
        GLMapEngine.nativePostRenderOrvo(map, ENGINE_ID);
        return pixels != null && pixels.length == WIDTH * HEIGHT ? pixels : null;
    }

    /** The screen point (top-left origin) of a longitude and latitude by the view's camera; null without one. */
    private static Point screenPoint(long map, double lon, double lat) {
        // The point in level-20 world units: the centre of a state placed there.
        long placed = GLMapState.nativeNewInstance(ENGINE_ID, map);
        if (placed == 0) return null;
        GLMapState.nativeSetMapZoomer(placed, ZOOM);
        GLMapState.nativeSetMapCenterByLonLat(placed, lon, lat);
        Point p20 = new Point();
        GLMapState.nativeGetMapCenter(placed, p20);
        GLMapState.nativeStateDestroy(placed, map);
        long view = GLMapEngine.nativeGetCurrentMapState(ENGINE_ID, map);
        if (view == 0) return null;
        PointF screen = new PointF(Float.NaN, Float.NaN);
        GLMapState.nativeP20ToScreenPoint(view, p20.x, p20.y, 0, screen);
        if (!Float.isFinite(screen.x) || !Float.isFinite(screen.y)) return null;
        return new Point(Math.round(screen.x), Math.round(screen.y));
    }

    /** RGBA bytes of the screen pixel (top-left origin) in a shot whose rows are bottom-up. */
    private static int[] pixel(int[] shot, Point p) {
        int x = Math.max(0, Math.min(WIDTH - 1, p.x));
        int y = Math.max(0, Math.min(HEIGHT - 1, p.y));
        int v = shot[(HEIGHT - 1 - y) * WIDTH + x];  // bytes R, G, B, A: little-endian A<<24 | B<<16 | G<<8 | R
        return new int[] {v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, v >>> 24};
    }

    private static boolean isIcon(int[] rgba) {
        for (int c = 0; c < 3; ++c) {
            if (Math.abs(rgba[c] - ICON_RGB[c]) > COLOUR_TOLERANCE) return false;
        }
        return true;
    }

    private static Bitmap iconBitmap() {
        Bitmap bitmap = Bitmap.createBitmap(ICON_SIDE, ICON_SIDE, Bitmap.Config.ARGB_8888);
        ByteBuffer pixels = bitmap.pixels();
        for (int y = 0; y < ICON_SIDE; ++y) {
            for (int x = 0; x < ICON_SIDE; ++x) {
                int at = y * bitmap.getRowBytes() + x * 4;
                pixels.put(at, (byte) ICON_RGB[0]);
                pixels.put(at + 1, (byte) ICON_RGB[1]);
                pixels.put(at + 2, (byte) ICON_RGB[2]);
                pixels.put(at + 3, (byte) 0xff);
            }
        }
        return bitmap;
    }

    private static void sleepFrame() {
        try {
            Thread.sleep(16);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    /** Removes the folder and what is below it; symbolic links are removed, never followed. */
    private static void removeTree(Path root) throws IOException {
        if (!Files.exists(root, java.nio.file.LinkOption.NOFOLLOW_LINKS)) return;
        try (Stream<Path> walk = Files.walk(root)) {
            List<Path> paths = new ArrayList<>();
            walk.forEach(paths::add);
            paths.sort(Comparator.reverseOrder());
            for (Path p : paths) Files.delete(p);
        }
    }
}
