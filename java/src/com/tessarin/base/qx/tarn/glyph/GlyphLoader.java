package com.tessarin.base.qx.tarn.glyph;

/**
 * Renders glyphs for the engine. Each method takes one request in the
 * engine's byte form ({@link GlyphRequest}, {@link FontMetricsRequest}) and
 * answers a record whose bSuccess tells whether it could be served. The
 * drawing is done by the installed host, java.awt's ({@link AwtGlyphHost})
 * unless one was set.
 */
public final class GlyphLoader {
    /** What draws the glyphs. */
    public interface Host {
        GlyphMetrics getGlyphMetrics(byte[] request);

        GlyphRaster getGlyphRaster(byte[] request);

        FontMetrics getFontMetrics(byte[] request);
    }

    private static volatile Host host = new AwtGlyphHost();

    private GlyphLoader() {}

    /** Installs {@code next} and returns the host before it. */
    public static Host setHost(Host next) {
        Host previous = host;
        host = next;
        return previous;
    }

    public static GlyphMetrics getGlyphMetrics(byte[] request) {
        return host.getGlyphMetrics(request);
    }

    public static GlyphRaster getGlyphRaster(byte[] request) {
        return host.getGlyphRaster(request);
    }

    public static FontMetrics getFontMetrics(byte[] request) {
        return host.getFontMetrics(request);
    }
}
