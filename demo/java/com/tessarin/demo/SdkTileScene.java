package com.tessarin.demo;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.MVTTileOverlayOptions;
import com.orvo.api.maps.model.Tile;
import com.orvo.api.maps.model.TileOverlayOptions;
import com.tessarin.base.qx.tarn.GLMapEngine;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.nio.ByteBuffer;

/**
 * The SDK overlay engine's vector and image tiles made by an app through the option-based overlay layer's natives,
 * as the C++ host's {@code --scene sdk-tiles} makes them in the map's container: the app gives the engine its
 * layer style document, its vector tile provider answers every tile with the same vector tile (a park, an outlined
 * block and a road) and its image tile provider, under them, every tile with the same picture (a frame along the
 * tile's west and north edges and a pond the road crosses). The bytes and pixels the app would download are the
 * C++ host's ({@link OverlayKit}); the line images the roads and outlines take are the layer's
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

    private final LineImageLayer layer = new LineImageLayer();
    private final QueuedTileProvider images;
    private final QueuedTileProvider vectors;

    /** Makes the scene on the map; its tiles cover the whole world. */
    SdkTileScene(long map, int engineId) {
        layer.setEngineId(engineId);
        layer.nativeCreate(map);
        GLMapEngine.nativeSetCustomThirdLayerStyle(engineId, map, OverlayKit.sdkTileStyle());

        byte[] pixels = OverlayKit.sdkImageTilePixels();
        BitmapDescriptor picture = pixels != null ? new BitmapDescriptor(imageTile(pixels), "sdk-image-tile") : null;
        images = new QueuedTileProvider(IMAGE_TILES_ID) {
            @Override
            Tile tileFor(TileSourceReq request) {
                if (picture == null) return null;
                Tile tile = new Tile();
                tile.isBitmap = true;
                tile.bitmapDescriptor = picture;
                tile.width = getTileWidth();
                tile.height = getTileHeight();
                return tile;
            }
        };
        byte[] vectorTile = OverlayKit.sdkVectorTileBytes();
        vectors = new QueuedTileProvider(VECTOR_TILES_ID) {
            @Override
            Tile tileFor(TileSourceReq request) {
                if (vectorTile == null) return null;
                Tile tile = new Tile();
                tile.data = vectorTile;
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

    /** Takes the overlays off the map (before the map goes). */
    void close() {
        layer.nativeDestroy();
    }

    /** The image tile as a bitmap; RGBA rows of IMAGE_TILE_SIDE pixels (a short array leaves the rest clear). */
    private static Bitmap imageTile(byte[] rgba) {
        Bitmap bitmap = Bitmap.createBitmap(IMAGE_TILE_SIDE, IMAGE_TILE_SIDE, Bitmap.Config.ARGB_8888);
        ByteBuffer pixels = bitmap.pixels();
        int rowBytes = IMAGE_TILE_SIDE * 4;
        for (int y = 0; y < IMAGE_TILE_SIDE && (y + 1) * rowBytes <= rgba.length; ++y) {
            pixels.put(y * bitmap.getRowBytes(), rgba, y * rowBytes, rowBytes);
        }
        return bitmap;
    }
}
