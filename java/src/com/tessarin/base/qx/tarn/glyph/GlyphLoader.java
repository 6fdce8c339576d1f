package com.tessarin.base.qx.tarn.glyph;

/**
 * Renders glyphs for the engine. Each method takes one request in the
 * engine's byte form and answers a record whose bSuccess tells whether it
 * could be served.
 */
public final class GlyphLoader {
    private GlyphLoader() {}

    /** Placeholder: answers no metrics (bSuccess false) until the glyph host draws with java.awt. */
    public static GlyphMetrics getGlyphMetrics(byte[] request) {
        return new GlyphMetrics();
    }

    /** Placeholder: answers no raster (bSuccess false) until the glyph host draws with java.awt. */
    public static GlyphRaster getGlyphRaster(byte[] request) {
        return new GlyphRaster();
    }

    /** Placeholder: answers no font metrics (bSuccess false) until the glyph host draws with java.awt. */
    public static FontMetrics getFontMetrics(byte[] request) {
        return new FontMetrics();
    }
}
