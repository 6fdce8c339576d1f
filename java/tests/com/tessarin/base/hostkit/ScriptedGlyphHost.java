package com.tessarin.base.hostkit;

import com.tessarin.base.qx.tarn.glyph.FontMetrics;
import com.tessarin.base.qx.tarn.glyph.GlyphLoader;
import com.tessarin.base.qx.tarn.glyph.GlyphMetrics;
import com.tessarin.base.qx.tarn.glyph.GlyphRaster;

/**
 * A glyph host that answers what a test scripted, keeps the last request's
 * bytes, and can throw instead of answering. Installed for the native-side
 * glyph bridge tests; {@link #restore} puts the previous host back.
 */
public final class ScriptedGlyphHost implements GlyphLoader.Host {
    private static GlyphLoader.Host previous;
    private static volatile GlyphMetrics metrics;
    private static volatile GlyphRaster raster;
    private static volatile FontMetrics fontMetrics;
    private static volatile byte[] lastRequest;
    private static volatile boolean throwing;

    public static synchronized void install() {
        GlyphLoader.Host before = GlyphLoader.setHost(new ScriptedGlyphHost());
        if (previous == null) previous = before;
        metrics = null;
        raster = null;
        fontMetrics = null;
        lastRequest = null;
        throwing = false;
    }

    public static synchronized void restore() {
        if (previous != null) GlyphLoader.setHost(previous);
        previous = null;
    }

    public static void answerMetrics(boolean success, int width, int height, float left, float top, float advance) {
        GlyphMetrics m = new GlyphMetrics();
        m.bSuccess = success;
        m.nWidth = width;
        m.nHeight = height;
        m.fLeft = left;
        m.fTop = top;
        m.fAdvance = advance;
        metrics = m;
    }

    public static void answerRaster(boolean success, byte[] buffer, int size, int width, int height, int mode) {
        GlyphRaster r = new GlyphRaster();
        r.bSuccess = success;
        r.bitmapBuffer = buffer;
        r.bitmapSize = size;
        r.bitmapWidth = width;
        r.bitmapHeight = height;
        r.bitmapPixelMode = mode;
        raster = r;
    }

    public static void answerFontMetrics(boolean success, float ascent, float descent, float leading, float height) {
        FontMetrics f = new FontMetrics();
        f.bSuccess = success;
        f.fAscent = ascent;
        f.fDescent = descent;
        f.fLeading = leading;
        f.fHeight = height;
        fontMetrics = f;
    }

    /** Makes every answer a thrown exception until called with false. */
    public static void throwInstead(boolean on) {
        throwing = on;
    }

    public static byte[] lastRequest() {
        return lastRequest;
    }

    private static void take(byte[] request) {
        lastRequest = request;
        if (throwing) throw new IllegalStateException("scripted failure");
    }

    @Override
    public GlyphMetrics getGlyphMetrics(byte[] request) {
        take(request);
        return metrics;
    }

    @Override
    public GlyphRaster getGlyphRaster(byte[] request) {
        take(request);
        return raster;
    }

    @Override
    public FontMetrics getFontMetrics(byte[] request) {
        take(request);
        return fontMetrics;
    }
}
