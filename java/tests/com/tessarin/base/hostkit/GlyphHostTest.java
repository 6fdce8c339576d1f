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

    /** The coverage of a character's raster. */
    private static byte[] coverage(String text) {
        GlyphRaster r = host.getGlyphRaster(glyphRequest(text, 400, 32));
        assertTrue(text, r.bSuccess);
        assertNotNull(text, r.bitmapBuffer);
        return r.bitmapBuffer;
    }

    @Test
    public void clustersAndJoiningFormsAreLaidOutByTheFont() {
        // The accent is drawn above its e: the cluster reaches higher.
        GlyphMetrics e = host.getGlyphMetrics(glyphRequest("e", 400, 32));
        GlyphMetrics accented = host.getGlyphMetrics(glyphRequest("e\u0301", 400, 32));
        assertTrue(accented.fTop < e.fTop - 2);
        assertTrue(accented.nHeight > e.nHeight + 2);
        // A letter with joiners takes its joining form: other pixels than the
        // isolated letter's, and the joiners draw nothing of their own.
        byte[] isolated = coverage("\u0634");
        for (String form : new String[] {"\u200d\u0634", "\u0634\u200d", "\u200d\u0634\u200d"}) {
            assertFalse(form, java.util.Arrays.equals(isolated, coverage(form)));
        }
        // Thai and Devanagari clusters come from their faces: their width is
        // no missing-glyph box's and their marks reach beyond the base.
        for (String[] pair : new String[][] {{"\u0e2a", "\u0e2a\u0e38"}, {"\u0924", "\u0924\u094d\u092e\u093e"}}) {
            GlyphMetrics base = host.getGlyphMetrics(glyphRequest(pair[0], 400, 32));
            GlyphMetrics cluster = host.getGlyphMetrics(glyphRequest(pair[1], 400, 32));
            assertTrue(pair[1], base.bSuccess && cluster.bSuccess);
            assertTrue(pair[1], cluster.nHeight > base.nHeight || cluster.nWidth > base.nWidth);
        }
    }

    /** The break positions of a line of Unicode's break test data and its text. */
    private static final class BreakCase {
        final StringBuilder text = new StringBuilder();
        final java.util.List<Integer> breaks = new java.util.ArrayList<>();  // UTF-16 offsets, 0 included
        final java.util.List<Integer> points = new java.util.ArrayList<>();

        static BreakCase parse(String line) {
            int hash = line.indexOf('#');
            String data = (hash >= 0 ? line.substring(0, hash) : line).trim();
            if (data.isEmpty()) return null;
            BreakCase c = new BreakCase();
            c.breaks.add(0);
            for (String token : data.split("\\s+")) {
                if (token.equals("\u00f7")) {
                    if (c.text.length() > 0) c.breaks.add(c.text.length());
                } else if (!token.equals("\u00d7")) {
                    int cp = Integer.parseInt(token, 16);
                    c.points.add(cp);
                    c.text.appendCodePoint(cp);
                }
            }
            return c;
        }

        /** Whether every differing break follows, or comes before a digit after, a sign ICU keeps with a number. */
        boolean onlyNumberSignDifferences(int[] got) {
            java.util.Set<Integer> a = new java.util.TreeSet<>(breaks);
            java.util.Set<Integer> b = new java.util.TreeSet<>();
            for (int g : got) b.add(g);
            java.util.Set<Integer> differing = new java.util.TreeSet<>(a);
            differing.addAll(b);
            java.util.Set<Integer> both = new java.util.TreeSet<>(a);
            both.retainAll(b);
            differing.removeAll(both);
            if (differing.isEmpty()) return false;
            String t = text.toString();
            for (int at : differing) {
                int p = at;
                while (p > 0 && t.charAt(p - 1) == '\u0308') p--;
                if (p == 0) return false;
                char before = t.charAt(p - 1);
                boolean after = before == '-' || before == ',' || before == '.';
                boolean sign = at + 1 < t.length() && (t.charAt(at) == '.' || t.charAt(at) == ',')
                        && Character.isDigit(t.charAt(at + 1));
                if (!after && !sign) return false;
            }
            return true;
        }
    }

    /** Every line of a break test file through an iterator: the lines whose breaks differ. */
    private static java.util.List<String> differingLines(String path, int kind, boolean allowNumberRule)
            throws java.io.IOException {
        java.util.List<String> differing = new java.util.ArrayList<>();
        int lines = 0;
        for (String line : java.nio.file.Files.readAllLines(java.nio.file.Paths.get(path), StandardCharsets.UTF_8)) {
            BreakCase c = BreakCase.parse(line);
            if (c == null) continue;
            lines++;
            int[] got = new GlyphBreakIterator(kind).setText(c.text.toString());
            int[] want = c.breaks.stream().mapToInt(Integer::intValue).toArray();
            if (java.util.Arrays.equals(got, want)) continue;
            if (allowNumberRule && c.onlyNumberSignDifferences(got)) continue;
            differing.add(line);
        }
        assertTrue(path, lines > 500);
        return differing;
    }

    @Test
    public void breakIteratorsFollowUnicodesTestData() throws java.io.IOException {
        String grapheme = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";
        String lineBreak = "/usr/share/unicode/auxiliary/LineBreakTest.txt";
        org.junit.Assume.assumeTrue("unicode-data missing", new java.io.File(grapheme).isFile()
                && new java.io.File(lineBreak).isFile());
        // Every grapheme cluster boundary as the data gives it.
        assertEquals(java.util.Collections.emptyList(),
                differingLines(grapheme, GlyphBreakIterator.KIND_CHARACTER, false));
        // Every line break, but where ICU keeps a sign or separator with the
        // digit or letter after it as part of a number ("-5", " .35").
        assertEquals(java.util.Collections.emptyList(), differingLines(lineBreak, GlyphBreakIterator.KIND_LINE, true));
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
