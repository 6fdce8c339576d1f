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

    // Made on first use: the library looks this class up when it loads,
    // long before the first glyph is drawn.
    private static volatile Host host;

    private GlyphLoader() {}

    private static Host host() {
        Host current = host;
        if (current != null) return current;
        synchronized (GlyphLoader.class) {
            if (host == null) host = new AwtGlyphHost();
            return host;
        }
    }

    /** Installs {@code next} (null: the java.awt host) and returns the host before it. */
    public static synchronized Host setHost(Host next) {
        Host previous = host();
        host = next != null ? next : new AwtGlyphHost();
        return previous;
    }

    public static GlyphMetrics getGlyphMetrics(byte[] request) {
        return host().getGlyphMetrics(request);
    }

    public static GlyphRaster getGlyphRaster(byte[] request) {
        return host().getGlyphRaster(request);
    }

    public static FontMetrics getFontMetrics(byte[] request) {
        return host().getFontMetrics(request);
    }
}
