package com.tessarin.base.hostkit;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import java.nio.ByteBuffer;

/**
 * An app's overlay layer that answers the solid line images the line renderers ask the map's style for (kinds 0
 * and 1) with a white line image, as apps ship one; the dashed kinds and every other built-in image are null.
 */
public class SolidLineImageLayer extends OrvoNativeGlOverlayLayer {
    private static final int LINE_SOLID_WIDE = 0;
    private static final int LINE_SOLID_THIN = 1;
    private static final int LINE_IMAGE_WIDTH = 2;
    private static final byte OPAQUE_WHITE = (byte) 0xff;

    private final BitmapDescriptor solid = new BitmapDescriptor(whiteLine(), "app-line-solid");

    @Override
    public BitmapDescriptor getBuildInImageData(int imageId) {
        return imageId == LINE_SOLID_WIDE || imageId == LINE_SOLID_THIN ? solid : null;
    }

    private static Bitmap whiteLine() {
        Bitmap bitmap = Bitmap.createBitmap(LINE_IMAGE_WIDTH, 1, Bitmap.Config.ARGB_8888);
        ByteBuffer pixels = bitmap.pixels();
        for (int i = 0; i < LINE_IMAGE_WIDTH * 4; ++i) pixels.put(i, OPAQUE_WHITE);
        return bitmap;
    }
}
