package com.tessarin.base.qx.tarn.glyph;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * A font metrics request as the engine sends it: size x1000, style word,
 * 1 followed by the font name's length and bytes (or 0), the second name's
 * length and bytes; 32-bit little-endian integers.
 */
public final class FontMetricsRequest {
    public final float size;
    public final int style;
    public final String fontName;  // null when the request names no font
    public final String name2;

    private FontMetricsRequest(ByteBuffer in) {
        size = in.getInt() / 1000f;
        style = in.getInt();
        fontName = in.getInt() != 0 ? GlyphRequest.readText(in) : null;
        name2 = GlyphRequest.readText(in);
    }

    /** The request, or null when the bytes are not one. */
    public static FontMetricsRequest decode(byte[] bytes) {
        if (bytes == null) return null;
        try {
            return new FontMetricsRequest(ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN));
        } catch (RuntimeException e) {
            return null;
        }
    }

    public int weight() {
        return style & 0xFFFF;
    }
}
