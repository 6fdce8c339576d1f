package com.tessarin.demo;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.GL3DModelOptions;
import com.orvo.api.maps.model.GLTFOverlayOptions;
import com.orvo.api.maps.model.LatLng;
import com.orvo.api.maps.model.Tile;
import com.orvo.api.maps.model.orvo3dmodeltile.Orvo3DModelTileOverlayOptions;
import com.orvo.api.maps.model.orvo3dmodeltile.Orvo3DTileBuildingColor;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.nio.ByteBuffer;
import java.util.List;

/**
 * The SDK overlay engine's models made by an app through the option-based overlay layer's natives, as the C++
 * host's {@code --scene sdk-models} makes them in the map's container: the skinned glTF bar bending through its
 * animation, a textured OBJ tile beside it and a 3D model tile overlay whose provider answers two rows of box
 * buildings (one row in the overlay's own colour of its category, one in the built-in colour of the other) and
 * copies of the bar by URL, which the engine asks of the app's resource answers ({@link DemoResources#serve}).
 * The bytes the app would ship (the bar, each tile's bundle) are the C++ host's ({@link OverlayKit}). The map
 * draws the layer inside its own 3D scene; the provider's requests are answered on the GL thread in {@link #draw},
 * the host's own GL slot of every frame (between the engine's push and pop of the render state), and drawn from
 * the next frame on.
 */
final class SdkModelScene {
    // Where the models stand from the scene's centre, in degrees (east, north), and their sizes, as in the C++
    // host.
    private static final double[] GLTF_OFFSET = {-0.0030, 0.0};
    private static final double GLTF_SCALE = 300.0;
    private static final double[] OBJ_OFFSET = {0.0025, 0.0};
    private static final int OBJ_METRES = 150;
    private static final double MODEL_ALTITUDE = 40.0;
    private static final String CUSTOM_CATEGORY = "3001";
    private static final int CUSTOM_CATEGORY_ARGB = 0xffd04030;
    /** The URL the tiles name the bar by. */
    static final String TILE_MODEL_URL = "https://models.demo.test/bar.glb";
    private static final float TILE_MAX_ZOOM = 20f;
    private static final float TILE_MIN_ZOOM = 15f;
    // The resource type of bytes handed over as they are (OrvoAppResourceItem.resourceType).
    private static final int RESOURCE_TYPE_DATA = 3;

    // The OBJ tile: a square of side 1 with its texture, both windings (the program culls front faces).
    private static final String OBJ_TILE = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
            + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
            + "f 1/1 2/2 3/3 4/4\nf 1/1 4/4 3/3 2/2\n";
    private static final int CHECKER_SIDE = 8;
    private static final int[] CHECKER_A = {240, 200, 40};
    private static final int[] CHECKER_B = {40, 120, 220};

    // The layer's render steps and the level assignment's inputs (z-indexes 0 and the bands folded).
    private static final int RENDER_STEPS = 5;
    private static final int UPPER_Z = 0;
    private static final int LOWER_Z = 0;

    static final String GLTF_ID = "sdk-gltf";
    static final String OBJ_ID = "sdk-obj";
    static final String TILES_ID = "sdk-model-tiles";

    private final OrvoNativeGlOverlayLayer layer = new OrvoNativeGlOverlayLayer();
    private final Provider provider;
    // Whether the map draws the layer inside its scene.
    private final boolean inMapScene;

    /** The app's 3D model tile provider: each tile's bundle around the scene's centre. */
    private static final class Provider extends QueuedTileProvider {
        private final double lon;
        private final double lat;

        Provider(double lon, double lat) {
            super(TILES_ID);
            this.lon = lon;
            this.lat = lat;
        }

        @Override
        Tile tileFor(TileSourceReq request, byte[] body) {
            byte[] bytes = OverlayKit.sdkModelTileBytes(lon, lat, request.x, request.y, request.zoom);
            if (bytes == null) return null;
            Tile tile = new Tile();
            tile.data = bytes;
            tile.width = getTileWidth();
            tile.height = getTileHeight();
            return tile;
        }
    }

    /** Makes the scene on the map around (lon, lat); the bar's bytes also serve the tiles' URL. */
    SdkModelScene(long map, int engineId, double lon, double lat, DemoResources resources) {
        provider = new Provider(lon, lat);
        layer.setEngineId(engineId);
        layer.nativeCreate(map);

        byte[] glb = OverlayKit.sdkModelGlb();
        GLTFOverlayOptions gltf = new GLTFOverlayOptions();
        gltf.mLatLng = new LatLng(lat + GLTF_OFFSET[1], lon + GLTF_OFFSET[0]);
        gltf.mModelData = glb;
        gltf.isGlbFormat = true;
        gltf.mScale = GLTF_SCALE;
        gltf.mAltitude = MODEL_ALTITUDE;
        layer.nativeCreateOverlay(GLTF_ID, gltf);

        GL3DModelOptions obj = new GL3DModelOptions();
        obj.latLng = new LatLng(lat + OBJ_OFFSET[1], lon + OBJ_OFFSET[0]);
        obj.bitmapDescriptor = new BitmapDescriptor(checker(), "sdk-obj-checker");
        obj.fixedLength = OBJ_METRES;
        obj.altitude = MODEL_ALTITUDE;
        obj.modelData = OBJ_TILE;
        obj.isModeltUpdate = true;
        layer.nativeCreateOverlay(OBJ_ID, obj);

        if (glb != null) resources.serve(TILE_MODEL_URL, glb, RESOURCE_TYPE_DATA);
        Orvo3DModelTileOverlayOptions tiles = new Orvo3DModelTileOverlayOptions();
        tiles.tileProviderInner = provider;
        Orvo3DTileBuildingColor colour = new Orvo3DTileBuildingColor();
        colour.type = CUSTOM_CATEGORY;
        colour.color = CUSTOM_CATEGORY_ARGB;
        tiles.customBuildingColors = List.of(colour);
        tiles.maxZoom = TILE_MAX_ZOOM;
        tiles.minZoom = TILE_MIN_ZOOM;
        layer.nativeCreateOverlay(TILES_ID, tiles);
        inMapScene = layer.nativeDrawInMapScene(true, UPPER_Z, LOWER_Z, true, true);
    }

    /**
     * The app's GL slot on the map's GL thread: the tiles asked since the last frame are answered. The layer's
     * render steps draw inside the map's 3D scene (nativeDrawInMapScene), after the map's buildings with their depth
     * and before its labels, as the C++ host draws them; a map that cannot has them drawn here, after its frame.
     */
    void draw() {
        provider.answerQueued(layer);
        if (inMapScene) return;
        for (int step = 0; step < RENDER_STEPS; ++step) layer.nativeRender(step, UPPER_Z, LOWER_Z, true, true);
    }

    /** The tiles the provider answered with their bundles so far. */
    int tilesAnswered() {
        return provider.answered();
    }

    /** Takes the overlays off the map (before the map goes). */
    void close() {
        layer.nativeDestroy();
    }

    private static Bitmap checker() {
        Bitmap bitmap = Bitmap.createBitmap(CHECKER_SIDE, CHECKER_SIDE, Bitmap.Config.ARGB_8888);
        ByteBuffer pixels = bitmap.pixels();
        for (int y = 0; y < CHECKER_SIDE; ++y) {
            for (int x = 0; x < CHECKER_SIDE; ++x) {
                int[] rgb = (x + y) % 2 == 0 ? CHECKER_A : CHECKER_B;
                int at = y * bitmap.getRowBytes() + x * 4;
                pixels.put(at, (byte) rgb[0]);
                pixels.put(at + 1, (byte) rgb[1]);
                pixels.put(at + 2, (byte) rgb[2]);
                pixels.put(at + 3, (byte) 0xff);
            }
        }
        return bitmap;
    }
}
