package com.tessarin.base.qx.tarn.glyph;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;

/**
 * A glyph request as the engine sends it: 32-bit little-endian integers,
 * values marked x1000 are thousandths, texts without terminators:
 * n and n bytes of UTF-8 text, style word, size (whole pixels), the font
 * name's length and bytes, the font's ascent, descent, leading and height
 * (x1000), drawing mode, stroke (x1000), the second name's length and bytes,
 * the character flag, the raster type flag, and 1 followed by the glyph's
 * width, height, left, top and advance (the last three x1000) or 0; then,
 * only when the character is shaped in its run, 1, the run window's length
 * and UTF-8 bytes, the character's first unit and unit count in the window
 * (UTF-16 units) and 1 for right to left.
 */
public final class GlyphRequest {
    public final String text;
    public final int style;
    public final int size;
    public final String fontName;
    public final float ascent;
    public final float descent;
    public final float leading;
    public final float height;
    public final int drawingMode;
    public final float stroke;
    public final String name2;
    public final boolean characterFlag;
    public final boolean rasterTypeFlag;
    public final boolean hasMetrics;
    public final int metricsWidth;
    public final int metricsHeight;
    public final float metricsLeft;
    public final float metricsTop;
    public final float metricsAdvance;
    /** The run the character is shaped in (null without one), its place in it and the run's direction. */
    public final String context;
    public final int contextStart;
    public final int contextLength;
    public final boolean rightToLeft;

    private GlyphRequest(ByteBuffer in) {
        text = readText(in);
        style = in.getInt();
        size = in.getInt();
        fontName = readText(in);
        ascent = in.getInt() / 1000f;
        descent = in.getInt() / 1000f;
        leading = in.getInt() / 1000f;
        height = in.getInt() / 1000f;
        drawingMode = in.getInt();
        stroke = in.getInt() / 1000f;
        name2 = readText(in);
        characterFlag = in.getInt() != 0;
        rasterTypeFlag = in.getInt() != 0;
        hasMetrics = in.getInt() != 0;
        metricsWidth = hasMetrics ? in.getInt() : 0;
        metricsHeight = hasMetrics ? in.getInt() : 0;
        metricsLeft = hasMetrics ? in.getInt() / 1000f : 0f;
        metricsTop = hasMetrics ? in.getInt() / 1000f : 0f;
        metricsAdvance = hasMetrics ? in.getInt() / 1000f : 0f;
        String window = null;
        int start = 0;
        int length = 0;
        boolean rtl = false;
        if (in.remaining() >= 4 && in.getInt() != 0) {
            window = readText(in);
            start = in.getInt();
            length = in.getInt();
            rtl = in.getInt() != 0;
            // A place outside the window is no run to shape in.
            if (start < 0 || length <= 0 || start > window.length() - length) window = null;
        }
        context = window;
        contextStart = window != null ? start : 0;
        contextLength = window != null ? length : 0;
        rightToLeft = window != null && rtl;
    }

    /** The request, or null when the bytes are not one. */
    public static GlyphRequest decode(byte[] bytes) {
        if (bytes == null) return null;
        try {
            return new GlyphRequest(ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN));
        } catch (RuntimeException e) {
            return null;
        }
    }

    /** The weight in the style word's low 16 bits. */
    public int weight() {
        return style & 0xFFFF;
    }

    static String readText(ByteBuffer in) {
        int length = in.getInt();
        if (length < 0 || length > in.remaining()) throw new IllegalArgumentException("bad text length");
        byte[] bytes = new byte[length];
        in.get(bytes);
        return new String(bytes, StandardCharsets.UTF_8);
    }
}
