package com.tessarin.base.hostkit;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;

import android.graphics.Bitmap;
import java.nio.ByteBuffer;
import org.junit.BeforeClass;
import org.junit.Test;

public class BitmapImportTest {
    @BeforeClass
    public static void loadLibraries() {
        HostKit.load();
    }

    @Test
    public void onlyRgba8888AndRgb565AreImported() {
        assertNull(HostKit.importBitmapShape(Bitmap.createBitmap(4, 4, Bitmap.Config.ALPHA_8)));
        assertNull(HostKit.importBitmapShape(Bitmap.createBitmap(4, 4, Bitmap.Config.ARGB_4444)));
        assertNull(HostKit.importBitmapShape(null));

        long[] rgb565 = HostKit.importBitmapShape(Bitmap.createBitmap(3, 2, Bitmap.Config.RGB_565));
        assertEquals(3, rgb565[1]);
        assertEquals(2, rgb565[2]);
        assertEquals(24, rgb565[3]);  // widened to 4 bytes a pixel as it is imported
        long[] rgba = HostKit.importBitmapShape(Bitmap.createBitmap(5, 3, Bitmap.Config.ARGB_8888));
        assertEquals(60, rgba[3]);
        // Images take consecutive ids.
        assertEquals(rgb565[0] + 1, rgba[0]);
    }

    @Test
    public void importedImagesAndAHostLibrarysOwnImagesShareOneIdSequence() {
        // A texture cache keyed by image id would give one picture's texture to the other if a host library
        // linked against the engine counted ids of its own.
        Bitmap bitmap = Bitmap.createBitmap(1, 1, Bitmap.Config.ARGB_8888);
        long first = HostKit.importBitmapShape(bitmap)[0];
        long second = HostKit.importBitmapShape(bitmap)[0];
        long host = HostKit.hostImageId();
        long third = HostKit.importBitmapShape(bitmap)[0];
        assertEquals(first + 1, second);
        assertEquals(second + 1, host);
        assertEquals(host + 1, third);
    }

    @Test
    public void paddedRowsAreCopiedRowByRow() {
        // 3 RGBA pixels a row (12 bytes), rows 16 bytes apart.
        Bitmap bitmap = Bitmap.createBitmap(3, 2, Bitmap.Config.ARGB_8888, 16);
        ByteBuffer pixels = bitmap.pixels();
        byte[] expected = new byte[24];
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 16; ++x) {
                byte value = (byte) (x < 12 ? y * 16 + x + 1 : 0x7f);
                pixels.put(y * 16 + x, value);
                if (x < 12) expected[y * 12 + x] = value;
            }
        }
        assertArrayEquals(expected, HostKit.importBitmapPixels(bitmap));
    }
}
