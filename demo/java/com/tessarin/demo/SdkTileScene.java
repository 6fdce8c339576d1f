package com.tessarin.demo;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.MVTTileOverlayOptions;
import com.orvo.api.maps.model.Tile;
import com.orvo.api.maps.model.TileOverlayOptions;
import com.tessarin.base.qx.tarn.GLMapEngine;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.net.http.HttpClient;

/**
 * The SDK overlay engine's vector and image tiles made by an app through the option-based overlay layer's natives,
 * as the C++ host's {@code --scene sdk-tiles} makes them in the map's container: the app gives the engine its
 * layer style document, its vector tile provider answers every tile with the same vector tile (a park, an outlined
 * block and a road) and its image tile provider, under them, every tile with the same picture (a frame along the
 * tile's west and north edges and a pond the road crosses). The bytes and pixels the app would download are the
 * C++ host's ({@link OverlayKit}), downloaded from the app's tile server on the loopback interface
 * ({@link LoopbackTileServer}, {@link HttpTileProvider}); the line images the roads and outlines take are the layer's
 * ({@link LineImageLayer}). The providers' requests are answered on the GL thread before the layer draws;
 * {@link #draw} runs in the host's own GL slot of every frame, between the engine's push and pop of the render
 * state.
 */
final class SdkTileScene {
    /** The image tile's side in pixels (the C++ host's). */
    static final int IMAGE_TILE_SIDE = 256;
    // The style layer the vector tiles are drawn with, and the overlays' z-indexes: the vector tiles over the
    // image tiles (the C++ host's).
    private static final String STYLE_LAYER = "demo-city";
    private static final float IMAGE_Z_INDEX = 0f;
    private static final float VECTOR_Z_INDEX = 1f;

    // The layer's render steps and the level assignment's inputs (z-indexes 0 and the bands folded).
    private static final int RENDER_STEPS = 5;
    private static final int UPPER_Z = 0;
    private static final int LOWER_Z = 0;

    static final String IMAGE_TILES_ID = "sdk-image-tiles";
    static final String VECTOR_TILES_ID = "sdk-vector-tiles";
    // The tile server's paths of the two kinds.
    private static final String IMAGE_TILES_PATH = "image";
    private static final String VECTOR_TILES_PATH = "vector";

    private final LineImageLayer layer = new LineImageLayer();
    private final QueuedTileProvider images;
    private final QueuedTileProvider vectors;

    /**
     * Makes the scene on the map; its tiles cover the whole world. The providers download every tile from the
     * app's tile server on the loopback interface, which serves the vector tile's bytes and the picture as PNG.
     */
    SdkTileScene(long map, int engineId, LoopbackTileServer server, HttpClient client) {
        layer.setEngineId(engineId);
        layer.nativeCreate(map);
        GLMapEngine.nativeSetCustomThirdLayerStyle(engineId, map, OverlayKit.sdkTileStyle());

        byte[] picture = LoopbackTileServer.png(OverlayKit.sdkImageTilePixels(), IMAGE_TILE_SIDE);
        server.add(IMAGE_TILES_PATH, "image/png", (z, x, y) -> picture);
        byte[] vectorTile = OverlayKit.sdkVectorTileBytes();
        server.add(VECTOR_TILES_PATH, "application/vnd.mapbox-vector-tile", (z, x, y) -> vectorTile);

        images = new HttpTileProvider(IMAGE_TILES_ID, client,
                request -> server.tileUri(IMAGE_TILES_PATH, request.zoom, request.x, request.y)) {
            @Override
            Tile tileFor(TileSourceReq request, byte[] body) {
                Bitmap bitmap = bitmapOf(body);
                if (bitmap == null) return null;
                Tile tile = new Tile();
                tile.isBitmap = true;
                tile.bitmapDescriptor = new BitmapDescriptor(bitmap, "sdk-image-tile");
                tile.width = getTileWidth();
                tile.height = getTileHeight();
                return tile;
            }
        };
        vectors = new HttpTileProvider(VECTOR_TILES_ID, client,
                request -> server.tileUri(VECTOR_TILES_PATH, request.zoom, request.x, request.y)) {
            @Override
            Tile tileFor(TileSourceReq request, byte[] body) {
                if (body == null) return null;
                Tile tile = new Tile();
                tile.data = body;
                tile.width = getTileWidth();
                tile.height = getTileHeight();
                return tile;
            }
        };

        TileOverlayOptions imageOptions = new TileOverlayOptions();
        imageOptions.mTileProvider = images;
        imageOptions.mZIndex = IMAGE_Z_INDEX;
        layer.nativeCreateOverlay(IMAGE_TILES_ID, imageOptions);
        MVTTileOverlayOptions vectorOptions = new MVTTileOverlayOptions();
        vectorOptions.tileProviderInner = vectors;
        vectorOptions.zIndex = VECTOR_Z_INDEX;
        vectorOptions.layerId = STYLE_LAYER;
        layer.nativeCreateOverlay(VECTOR_TILES_ID, vectorOptions);
    }

    /** The app's GL slot on the map's GL thread: the tiles asked since the last frame are answered, then drawn. */
    void draw() {
        images.answerQueued(layer);
        vectors.answerQueued(layer);
        for (int step = 0; step < RENDER_STEPS; ++step) layer.nativeRender(step, UPPER_Z, LOWER_Z, true, true);
    }

    /** The image tiles and the vector tiles the providers answered so far. */
    int imageTilesAnswered() {
        return images.answered();
    }

    int vectorTilesAnswered() {
        return vectors.answered();
    }

    /** Whether both providers answered tiles and no request waits for its tile (the picture may be taken). */
    boolean settled() {
        return images.answered() > 0 && vectors.answered() > 0 && images.waiting() == 0 && vectors.waiting() == 0;
    }

    /** Takes the overlays off the map (before the map goes). */
    void close() {
        layer.nativeDestroy();
    }
}
