package com.tessarin.base.qx.tarn.glyph;

/** One glyph's bitmap: bitmapSize bytes of rows without padding, in bitmapPixelMode (0 coverage). */
public class GlyphRaster {
    public boolean bSuccess;
    public byte[] bitmapBuffer;
    public int bitmapSize;
    public int bitmapWidth;
    public int bitmapHeight;
    public int bitmapPixelMode;
}
