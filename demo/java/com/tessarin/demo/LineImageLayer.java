package com.tessarin.demo;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import java.nio.ByteBuffer;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * An app's overlay layer that answers the line images the renderers ask the map's style for (kinds 0 to 3) with
 * its built-in images of those ids: white, solid for kinds 0 and 1, dashes for kinds 2 and 3, as the C++ host's
 * resource provider draws them.
 */
class LineImageLayer extends OrvoNativeGlOverlayLayer {
    // Dashes: rows on, then as many off, along the line.
    private static final int DASH_ROWS = 4;
    private static final int LINE_IMAGE_WIDTH = 2;
    // The line image kinds the renderers ask for.
    private static final int LINE_SOLID_WIDE = 0;
    private static final int LINE_SOLID_THIN = 1;
    private static final int LINE_DASH_ROUND = 2;
    private static final int LINE_DASH_SQUARE = 3;
    private static final int[] WHITE = {255, 255, 255};
    static final int OPAQUE = 0xff;

    private final BitmapDescriptor solid = new BitmapDescriptor(solidLine(), "sdk-line-solid");
    private final BitmapDescriptor dashes = new BitmapDescriptor(dashedLine(), "sdk-line-dashes");
    // Counted on the GL thread, read by the host after its frames.
    private final AtomicInteger lineImagesAnswered = new AtomicInteger();

    @Override
    public BitmapDescriptor getBuildInImageData(int imageId) {
        switch (imageId) {
            case LINE_SOLID_WIDE:
            case LINE_SOLID_THIN:
                lineImagesAnswered.incrementAndGet();
                return solid;
            case LINE_DASH_ROUND:
            case LINE_DASH_SQUARE:
                lineImagesAnswered.incrementAndGet();
                return dashes;
            default:
                return null;
        }
    }

    /** How many line images the layer handed to the style so far (each kind once: the style keeps them). */
    int lineImagesAnswered() {
        return lineImagesAnswered.get();
    }

    static void put(Bitmap bitmap, int x, int y, int[] rgb, int alpha) {
        ByteBuffer pixels = bitmap.pixels();
        int at = y * bitmap.getRowBytes() + x * 4;
        pixels.put(at, (byte) rgb[0]);
        pixels.put(at + 1, (byte) rgb[1]);
        pixels.put(at + 2, (byte) rgb[2]);
        pixels.put(at + 3, (byte) alpha);
    }

    static Bitmap solid(int width, int height, int[] rgb) {
        Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) put(bitmap, x, y, rgb, OPAQUE);
        }
        return bitmap;
    }

    private static Bitmap solidLine() {
        return solid(LINE_IMAGE_WIDTH, 1, WHITE);
    }

    /** Dashes along the line; the gaps clear in every channel (the line programs take premultiplied images). */
    private static Bitmap dashedLine() {
        Bitmap bitmap = Bitmap.createBitmap(LINE_IMAGE_WIDTH, 2 * DASH_ROWS, Bitmap.Config.ARGB_8888);
        int[] clear = {0, 0, 0};
        for (int y = 0; y < 2 * DASH_ROWS; ++y) {
            for (int x = 0; x < LINE_IMAGE_WIDTH; ++x) {
                put(bitmap, x, y, y < DASH_ROWS ? WHITE : clear, y < DASH_ROWS ? OPAQUE : 0);
            }
        }
        return bitmap;
    }
}
