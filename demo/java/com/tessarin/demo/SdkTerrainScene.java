package com.tessarin.demo;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.TerrainTileOverlayOptions;
import com.orvo.api.maps.model.Tile;
import com.orvo.api.maps.model.TileOverlaySource;
import com.tessarin.base.qx.tarn.bean.NativeTextGenerate;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.net.http.HttpClient;
import java.util.ArrayList;

/**
 * The C++ host's {@code --scene terrain} with the app's own elevation tiles: the app describes its terrain as an
 * app does, in {@link TerrainTileOverlayOptions} with its {@link TileOverlaySource}s (the elevation and the
 * surface, levels 3 to 14) and its terrain tile provider, which downloads every elevation tile from the app's tile
 * server on the loopback interface (the fixture's hill as an RGB-encoded DEM PNG) and answers it on the GL thread.
 * The C++ host's scene ({@link OverlayKit#addTerrainScene}) reads the options with the bridge's terrain options
 * reader and lifts the surface (the meadow, as the SDK wrapper's map textures give it) over the hill, shaded by its
 * slopes, with its height lines and POI sprites over it (their names and icons from the app's text generator,
 * {@link SpriteTextGenerate}); {@link #draw} runs in the host's own GL slot of every
 * frame. The app's answers reach the engine through the overlay layer's "finishTileReqTask" call, under the
 * scene's overlay id.
 */
final class SdkTerrainScene {
    /** The elevation tile's side in pixels (the C++ host's). */
    static final int DEM_SIDE = 256;
    // The sources: ids and types as the C++ host's scene has them (the elevation, then the surface), and the
    // levels the elevation comes from.
    private static final int ELEVATION_ID = 1;
    private static final int SURFACE_ID = 2;
    private static final int ELEVATION_TYPE = 3;
    private static final int SURFACE_TYPE = 1;
    private static final int MIN_LEVEL = 3;
    private static final int MAX_LEVEL = 14;
    private static final String OVERLAY_ID = "sdk-terrain";
    private static final String DEM_PATH = "dem";

    private final int engineId;
    private final LineImageLayer layer = new LineImageLayer();
    private final HttpTileProvider elevation;
    private final boolean shown;

    /** Makes the scene on the map (map {@code index} in the messages); {@link #shown} says whether it took. */
    SdkTerrainScene(long map, int engineId, int index, LoopbackTileServer server, HttpClient client) {
        this.engineId = engineId;
        // The sprites' names and icons come from the app's text generator (before the first sprite asks).
        NativeTextGenerate.setInstance(new SpriteTextGenerate());
        layer.setEngineId(engineId);
        layer.nativeCreate(map);

        byte[] dem = LoopbackTileServer.png(OverlayKit.terrainDemPixels(DEM_SIDE), DEM_SIDE);
        server.add(DEM_PATH, "image/png", (z, x, y) -> dem);
        elevation = new HttpTileProvider(OVERLAY_ID, client,
                request -> request.sourceType == ELEVATION_ID
                        ? server.tileUri(DEM_PATH, request.zoom, request.x, request.y) : null) {
            @Override
            Tile tileFor(TileSourceReq request, byte[] body) {
                Bitmap bitmap = bitmapOf(body);
                if (bitmap == null) return null;
                Tile tile = new Tile();
                tile.isBitmap = true;
                tile.bitmapDescriptor = new BitmapDescriptor(bitmap, "sdk-terrain-dem");
                tile.width = getTileWidth();
                tile.height = getTileHeight();
                return tile;
            }
        };

        TerrainTileOverlayOptions options = new TerrainTileOverlayOptions();
        options.mTileSource = new ArrayList<>();
        options.mTileSource.add(source(ELEVATION_ID, ELEVATION_TYPE));
        options.mTileSource.add(source(SURFACE_ID, SURFACE_TYPE));
        options.mTileProvider = elevation;
        shown = OverlayKit.addTerrainScene(map, engineId, index, options);
    }

    /** Whether the map took the scene. */
    boolean shown() {
        return shown;
    }

    /** The app's GL slot on the map's GL thread: the tiles downloaded since the last frame are answered, then drawn. */
    void draw() {
        elevation.answerQueued(layer);
        OverlayKit.drawTerrainScene(engineId);
    }

    /** The elevation tiles the provider answered so far. */
    int tilesAnswered() {
        return elevation.answered();
    }

    /** Whether tiles were answered, none waits for its tile and the scene has its lines and sprites. */
    boolean settled() {
        return elevation.answered() > 0 && elevation.waiting() == 0 && OverlayKit.terrainSceneSettled(engineId);
    }

    /** Takes the scene off the map (before the map goes). */
    void close() {
        OverlayKit.removeTerrainScene(engineId);
        layer.nativeDestroy();
    }

    private static TileOverlaySource source(int id, int type) {
        TileOverlaySource source = new TileOverlaySource();
        source.id = id;
        source.type = type;
        source.minZoom = MIN_LEVEL;
        source.maxZoom = MAX_LEVEL;
        return source;
    }
}
