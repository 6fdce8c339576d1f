package com.tessarin.base.hostkit;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.tessarin.base.qx.tarn.glyph.AwtGlyphHost;
import com.tessarin.base.qx.tarn.glyph.FontMetrics;
import com.tessarin.base.qx.tarn.glyph.GlyphBreakIterator;
import com.tessarin.base.qx.tarn.glyph.GlyphMetrics;
import com.tessarin.base.qx.tarn.glyph.GlyphRaster;
import com.tessarin.base.qx.tarn.glyph.GlyphRequest;
import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import org.junit.BeforeClass;
import org.junit.Test;

/** The java.awt glyph host on requests in the engine's byte form. */
public class GlyphHostTest {
    private static AwtGlyphHost host;

    @BeforeClass
    public static void makeHost() {
        host = new AwtGlyphHost();
        assertTrue("fonts missing: run scripts/setup.sh", host.ready());
    }

    private static final class Bytes {
        final ByteArrayOutputStream out = new ByteArrayOutputStream();

        Bytes i(int v) {
            byte[] b = ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN).putInt(v).array();
            out.write(b, 0, 4);
            return this;
        }

        Bytes text(String s) {
            byte[] b = s.getBytes(StandardCharsets.UTF_8);
            i(b.length);
            out.write(b, 0, b.length);
            return this;
        }
    }

    /** A glyph request as the engine builds it, without glyph metrics. */
    static byte[] glyphRequest(String text, int weight, int size) {
        return new Bytes().text(text).i((5 << 16) | weight).i(size).text("").i(0).i(0).i(0).i(0).i(0).i(0)
                .text("").i(0).i(0).i(0).out.toByteArray();
    }

    @Test
    public void requestsDecodeFieldByField() {
        byte[] bytes = new Bytes().text("\u00e9").i(700).i(20).text("Sans").i(11250).i(3000).i(0).i(14250).i(1)
                .i(1500).text("n2").i(1).i(0).i(1).i(10).i(12).i(1250).i(-2500).i(11000).out.toByteArray();
        GlyphRequest r = GlyphRequest.decode(bytes);
        assertNotNull(r);
        assertEquals("\u00e9", r.text);
        assertEquals(700, r.weight());
        assertEquals(20, r.size);
        assertEquals("Sans", r.fontName);
        assertEquals(11.25f, r.ascent, 0f);
        assertEquals(1.5f, r.stroke, 0f);
        assertEquals("n2", r.name2);
        assertTrue(r.characterFlag);
        assertFalse(r.rasterTypeFlag);
        assertTrue(r.hasMetrics);
        assertEquals(12, r.metricsHeight);
        assertEquals(-2.5f, r.metricsTop, 0f);
        // Cut short: not a request.
        assertNull(GlyphRequest.decode(java.util.Arrays.copyOf(bytes, 30)));
    }

    @Test
    public void lettersCjkAndHebrewAllGetMetricsAndCoverage() {
        for (String character : new String[] {"A", "g", "\u4e2d", "\u6751", "\u05d0", "\u05ea"}) {
            GlyphMetrics m = host.getGlyphMetrics(glyphRequest(character, 400, 24));
            assertTrue(character, m.bSuccess);
            assertTrue(character, m.nWidth > 0 && m.nHeight > 0 && m.fAdvance > 0);
            GlyphRaster r = host.getGlyphRaster(glyphRequest(character, 400, 24));
            assertTrue(character, r.bSuccess);
            assertEquals(0, r.bitmapPixelMode);
            assertEquals(m.nWidth, r.bitmapWidth);
            assertEquals(m.nHeight, r.bitmapHeight);
            assertEquals(r.bitmapWidth * r.bitmapHeight, r.bitmapSize);
            assertEquals(r.bitmapSize, r.bitmapBuffer.length);
            int covered = 0;
            for (byte b : r.bitmapBuffer) covered += b != 0 ? 1 : 0;
            assertTrue(character, covered > 0);
        }
    }

    @Test
    public void topsAreMeasuredDownFromTheAscentLine() {
        FontMetrics line = host.getFontMetrics(new Bytes().i(48000).i((5 << 16) | 400).i(0).text("").out.toByteArray());
        assertTrue(line.bSuccess);
        assertEquals(line.fAscent + line.fDescent + line.fLeading, line.fHeight, 1e-4f);
        GlyphMetrics a = host.getGlyphMetrics(glyphRequest("A", 400, 48));
        GlyphMetrics g = host.getGlyphMetrics(glyphRequest("g", 400, 48));
        assertTrue(a.fTop > 0);
        assertEquals(line.fAscent, a.fTop + a.nHeight, 1.5f);  // on the baseline
        assertTrue(g.fTop + g.nHeight > line.fAscent + 5);  // below it
    }

    @Test
    public void boldFromWeight600AndBlankOrBadRequests() {
        float regular = host.getGlyphMetrics(glyphRequest("W", 400, 40)).fAdvance;
        assertEquals(regular, host.getGlyphMetrics(glyphRequest("W", 599, 40)).fAdvance, 0f);
        assertTrue(host.getGlyphMetrics(glyphRequest("W", 600, 40)).fAdvance > regular);

        GlyphRaster space = host.getGlyphRaster(glyphRequest(" ", 400, 20));
        assertTrue(space.bSuccess);
        assertNull(space.bitmapBuffer);
        assertFalse(host.getGlyphMetrics(glyphRequest("", 400, 20)).bSuccess);
        assertFalse(host.getGlyphMetrics(glyphRequest("A", 400, 0)).bSuccess);
        assertFalse(host.getGlyphMetrics(new byte[] {1, 2}).bSuccess);
        assertFalse(host.getFontMetrics(null).bSuccess);
    }

    @Test
    public void advancesAreWholePixelsAsTheDesktopLoaderAnswersThem() {
        // A road name's length is the sum of its advances and places its
        // anchors along the road: fractional advances move the names of long
        // roads away from where the desktop font loader puts them.
        for (int weight : new int[] {400, 700}) {
            for (int size : new int[] {24, 36, 45}) {
                for (char c : "Poplar Avenue 8 Rowan Street".toCharArray()) {
                    String what = "'" + c + "' weight " + weight + " size " + size;
                    GlyphMetrics m = host.getGlyphMetrics(glyphRequest(String.valueOf(c), weight, size));
                    assertTrue(what, m.bSuccess);
                    assertTrue(what, m.fAdvance > 0);
                    assertEquals(what, Math.rint(m.fAdvance), m.fAdvance, 0f);
                }
            }
        }
    }

    @Test
    public void breakIteratorsAnswerLineAndCharacterBoundaries() {
        assertArrayEquals(new int[] {0, 2, 3}, new GlyphBreakIterator(GlyphBreakIterator.KIND_LINE).setText("a b"));
        assertArrayEquals(new int[] {0, 2, 3},
                new GlyphBreakIterator(GlyphBreakIterator.KIND_CHARACTER).setText("e\u0301x"));
        assertArrayEquals(new int[] {0}, new GlyphBreakIterator(GlyphBreakIterator.KIND_LINE).setText(""));
        assertNull(new GlyphBreakIterator(GlyphBreakIterator.KIND_LINE).setText(null));
    }
}
