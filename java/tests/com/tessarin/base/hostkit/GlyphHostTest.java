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
import java.util.ArrayList;
import java.util.List;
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

    private static int inked(GlyphRaster raster) {
        int count = 0;
        for (byte b : raster.bitmapBuffer) count += b != 0 ? 1 : 0;
        return count;
    }

    /** The glyph codes that draw `text`, left to right, over all its runs. */
    private static int[] visualCodes(String text) {
        List<Integer> codes = new ArrayList<>();
        for (AwtGlyphHost.Run run : host.layoutRuns(glyphRequest(text, 400, 24))) {
            for (int code : run.glyphCodes) codes.add(code);
        }
        return codes.stream().mapToInt(Integer::intValue).toArray();
    }

    private static int[] concat(int[]... parts) {
        List<Integer> all = new ArrayList<>();
        for (int[] part : parts) {
            for (int code : part) all.add(code);
        }
        return all.stream().mapToInt(Integer::intValue).toArray();
    }

    @Test
    public void aBaseAndItsCombiningMarkAreDrawnTogether() {
        // "Cafe" + U+0301: the accent is drawn over the e (the box of the
        // precomposed letter), adds no advance, and is measured with the word.
        GlyphMetrics e = host.getGlyphMetrics(glyphRequest("e", 400, 24));
        GlyphMetrics precomposed = host.getGlyphMetrics(glyphRequest("\u00e9", 400, 24));
        GlyphMetrics cluster = host.getGlyphMetrics(glyphRequest("e\u0301", 400, 24));
        assertTrue(cluster.bSuccess);
        assertTrue("the accent reaches above the e", cluster.fTop < e.fTop - 3 && cluster.nHeight > e.nHeight + 3);
        assertEquals(precomposed.fTop, cluster.fTop, 1f);
        assertEquals(precomposed.nHeight, cluster.nHeight, 1f);
        assertEquals(precomposed.nWidth, cluster.nWidth, 1f);
        assertEquals(e.fAdvance, cluster.fAdvance, 0f);

        GlyphMetrics word = host.getGlyphMetrics(glyphRequest("Cafe\u0301", 400, 24));
        assertEquals(host.getGlyphMetrics(glyphRequest("Cafe", 400, 24)).fAdvance, word.fAdvance, 0f);
        assertEquals(precomposed.fTop, word.fTop, 1f);
        // The accent's ink: rows above the e's top are covered in the cluster's raster.
        GlyphRaster raster = host.getGlyphRaster(glyphRequest("e\u0301", 400, 24));
        int accentRows = Math.round(e.fTop - cluster.fTop);
        int inked = 0;
        for (int i = 0; i < accentRows * raster.bitmapWidth; ++i) inked += raster.bitmapBuffer[i] != 0 ? 1 : 0;
        assertTrue("accent pixels", inked > 3);
        // A mark on a letter that has marks already: the letter and the mark
        // both drawn (more ink than the letter), no advance of its own.
        GlyphMetrics letter = host.getGlyphMetrics(glyphRequest("\u1e68", 400, 24));
        GlyphMetrics stacked = host.getGlyphMetrics(glyphRequest("\u1e68\u0303", 400, 24));
        assertEquals(letter.fAdvance, stacked.fAdvance, 0f);
        assertEquals(2, visualCodes("\u1e68\u0303").length);
        assertTrue("the tilde's ink", inked(host.getGlyphRaster(glyphRequest("\u1e68\u0303", 400, 24)))
                > inked(host.getGlyphRaster(glyphRequest("\u1e68", 400, 24))) + 5);
    }

    @Test
    public void arabicIsJoinedAndLaidOutRightToLeft() {
        String street = "\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u0643 \u0641\u064a\u0635\u0644";
        List<AwtGlyphHost.Run> runs = host.layoutRuns(glyphRequest(street, 400, 24));
        assertEquals(1, runs.size());
        assertTrue(runs.get(0).rightToLeft);
        int[] visual = runs.get(0).glyphCodes;
        assertEquals(street.length(), visual.length);
        // Whether each letter joins a neighbour (alef, reh and the letters
        // after them that begin no join stay in their isolated forms).
        boolean[] joins = {true, true, false, false, false, false, true, true, true, true, false, true, true, true, true};
        for (int i = 0; i < street.length(); ++i) {
            int joined = visual[visual.length - 1 - i];  // right to left: the first letter is the rightmost
            String letter = street.substring(i, i + 1);
            int isolated = visualCodes(letter)[0];
            if (joins[i]) {
                assertTrue("letter " + i + " in a joined form", joined != isolated);
            } else {
                assertEquals("letter " + i + " isolated", isolated, joined);
            }
        }
        GlyphMetrics whole = host.getGlyphMetrics(glyphRequest(street, 400, 24));
        assertTrue(whole.bSuccess && whole.nWidth > 0);
    }

    /** A request for `own` shaped in `window` at [start, start + length), as the engine sends it. */
    static byte[] inContextRequest(String own, String window, int start, int length, boolean rightToLeft) {
        byte[] head = glyphRequest(own, 400, 24);
        Bytes tail = new Bytes().i(1).text(window).i(start).i(length).i(rightToLeft ? 1 : 0);
        byte[] out = new byte[head.length + tail.out.size()];
        System.arraycopy(head, 0, out, 0, head.length);
        System.arraycopy(tail.out.toByteArray(), 0, out, head.length, tail.out.size());
        return out;
    }

    @Test
    public void aLetterShapedInItsRunTakesItsJoinedForm() {
        // Each letter of the street alone, with the street as its run: the
        // letters that join take the forms the whole run gives them, the
        // others stay isolated, and lam before alef gives the ligature, the
        // alef then drawing nothing.
        String street = "\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u0643 \u0641\u064a\u0635\u0644";
        int[] whole = host.layoutRuns(glyphRequest(street, 400, 24)).get(0).glyphCodes;
        boolean[] joins = {true, true, false, false, false, false, true, true, true, true, false, true, true, true, true};
        for (int i = 0; i < street.length(); ++i) {
            if (street.charAt(i) == ' ') continue;
            String letter = street.substring(i, i + 1);
            List<AwtGlyphHost.Run> runs = host.layoutRuns(inContextRequest(letter, street, i, 1, true));
            assertEquals(1, runs.size());
            int[] codes = runs.get(0).glyphCodes;
            assertEquals("letter " + i, 1, codes.length);
            assertEquals("letter " + i + " as the run draws it", whole[whole.length - 1 - i], codes[0]);
            int isolated = visualCodes(letter)[0];
            assertEquals("letter " + i + " joined", joins[i], codes[0] != isolated);
            GlyphMetrics m = host.getGlyphMetrics(inContextRequest(letter, street, i, 1, true));
            assertTrue(m.bSuccess && m.nWidth > 0 && m.fAdvance > 0);
        }
        String lamAlef = "\u0644\u0627";
        int[] ligature = host.layoutRuns(inContextRequest("\u0644", lamAlef, 0, 1, true)).get(0).glyphCodes;
        assertEquals(1, ligature.length);
        assertTrue(ligature[0] != visualCodes("\u0644")[0]);
        assertEquals(0, host.layoutRuns(inContextRequest("\u0627", lamAlef, 1, 1, true)).get(0).glyphCodes.length);
        GlyphMetrics alef = host.getGlyphMetrics(inContextRequest("\u0627", lamAlef, 1, 1, true));
        assertTrue(alef.bSuccess);
        assertEquals(0f, alef.fAdvance, 0f);
        // A place outside the window is no run: the letter alone.
        assertArrayEquals(visualCodes("\u0644"),
                host.layoutRuns(inContextRequest("\u0644", lamAlef, 1, 5, true)).get(0).glyphCodes);
    }

    @Test
    public void mixedDirectionsAreOrderedByTheBidirectionalAlgorithm() {
        int[] one = visualCodes("1");
        int[] two = visualCodes("2");
        int[] space = visualCodes(" ");
        int[] resh = visualCodes("\u05e8");
        int[] het = visualCodes("\u05d7");
        int[] a = visualCodes("a");
        // text, its glyphs left to right
        Object[][] cases = {
            // A Hebrew paragraph: the number stays on the left of the street name.
            {"\u05e8\u05d7 12", concat(one, two, space, het, resh)},
            {"12 \u05e8\u05d7", concat(het, resh, space, one, two)},
            // A Latin paragraph keeps its order; the Hebrew word inside is reversed.
            // A number after Hebrew in a Latin paragraph stays with the Hebrew, on its left.
            {"a \u05e8\u05d7 1", concat(a, space, one, space, het, resh)},
            {"12a", concat(one, two, a)},
        };
        for (Object[] c : cases) {
            String text = (String) c[0];
            assertArrayEquals(text, (int[]) c[1], visualCodes(text));
        }
        // Brackets in a right-to-left run are mirrored: "(" drawn with the ")" glyph.
        int[] bracketed = visualCodes("\u05e8(\u05d7)");
        assertArrayEquals(concat(visualCodes("("), het, visualCodes(")"), resh), bracketed);
        GlyphMetrics m = host.getGlyphMetrics(glyphRequest("\u05e8\u05d7\u05d5\u05d1 \u05d4\u05e8\u05e6\u05dc 12", 400, 24));
        assertTrue(m.bSuccess);
        assertEquals(Math.rint(m.fAdvance), m.fAdvance, 0f);
    }

    @Test
    public void thaiAndDevanagariHaveTheirFontsAndShapedClusters() {
        String thai = "\u0e16\u0e19\u0e19\u0e2a\u0e38\u0e02\u0e38\u0e21\u0e27\u0e34\u0e17";
        String devanagari = "\u092e\u0939\u093e\u0924\u094d\u092e\u093e \u0917\u093e\u0902\u0927\u0940"
                + " \u092e\u093e\u0930\u094d\u0917";
        for (String text : new String[] {thai, devanagari, "\u0e2a\u0e38", "\u0915\u094d\u0937"}) {
            for (int weight : new int[] {400, 700}) {
                List<AwtGlyphHost.Run> runs = host.layoutRuns(glyphRequest(text, weight, 24));
                assertFalse(text, runs.isEmpty());
                for (AwtGlyphHost.Run run : runs) {
                    String piece = text.substring(run.start, run.limit);
                    assertEquals(text + " in " + run.font.getFontName(), -1, run.font.canDisplayUpTo(piece));
                    for (int code : run.glyphCodes) {
                        assertTrue(text + ": a missing glyph", code != run.font.getMissingGlyphCode());
                    }
                }
                GlyphRaster raster = host.getGlyphRaster(glyphRequest(text, weight, 24));
                assertTrue(text, raster.bSuccess && raster.bitmapBuffer != null);
            }
        }
        // Thai: a mark below (sara u) hangs under the baseline, the whole name in one run.
        FontMetrics line = host.getFontMetrics(new Bytes().i(24000).i((5 << 16) | 400).i(0).text("").out.toByteArray());
        GlyphMetrics su = host.getGlyphMetrics(glyphRequest("\u0e2a\u0e38", 400, 24));
        GlyphMetrics so = host.getGlyphMetrics(glyphRequest("\u0e2a", 400, 24));
        assertTrue("sara u below the baseline", su.fTop + su.nHeight > line.fAscent + 1);
        assertEquals(so.fAdvance, su.fAdvance, 0f);
        assertEquals(1, host.layoutRuns(glyphRequest(thai, 400, 24)).size());
        // Devanagari: the virama joins its consonants (fewer glyphs than characters).
        assertTrue(visualCodes(devanagari).length < devanagari.length());
        assertTrue(visualCodes("\u0915\u094d\u0937").length < 3);
    }

    // Requests that differ from a neighbour in one thing the drawing depends
    // on (text, weight across the bold line, size, the run, the place in it,
    // its direction): the metrics a host keeps, and the raster it draws from
    // the glyphs that measured a request, must answer each as a host that
    // never saw the others measures and draws it.
    @Test
    public void keptMetricsAnswerEachRequestAsAFreshHostMeasuresIt() {
        String lamAlef = "\u0644\u0627";
        byte[][] requests = {
            glyphRequest("W", 400, 24),
            glyphRequest("W", 600, 24),
            glyphRequest("W", 400, 25),
            glyphRequest("Wa", 400, 24),
            glyphRequest("\u0644", 400, 24),
            inContextRequest("\u0644", lamAlef, 0, 1, true),
            inContextRequest("\u0644", lamAlef, 0, 1, false),
            inContextRequest("\u0644", "\u0644\u0645", 0, 1, true),
            inContextRequest("\u0627", lamAlef, 1, 1, true),
        };
        AwtGlyphHost fresh = new AwtGlyphHost();
        List<GlyphMetrics> want = new ArrayList<>();
        for (byte[] request : requests) want.add(fresh.getGlyphMetrics(request));
        AwtGlyphHost drawing = new AwtGlyphHost();
        List<GlyphRaster> wantRasters = new ArrayList<>();
        for (byte[] request : requests) wantRasters.add(drawing.getGlyphRaster(request));
        AwtGlyphHost kept = new AwtGlyphHost();
        for (int round = 0; round < 2; ++round) {
            for (int i = requests.length - 1; i >= 0; --i) {
                GlyphMetrics got = kept.getGlyphMetrics(requests[i]);
                GlyphMetrics w = want.get(i);
                String at = "request " + i + ", round " + round;
                assertTrue(at, w.bSuccess && got.bSuccess);
                assertEquals(at, w.nWidth, got.nWidth);
                assertEquals(at, w.nHeight, got.nHeight);
                assertEquals(at, w.fLeft, got.fLeft, 0f);
                assertEquals(at, w.fTop, got.fTop, 0f);
                assertEquals(at, w.fAdvance, got.fAdvance, 0f);
                GlyphRaster raster = kept.getGlyphRaster(requests[i]);
                GlyphRaster wr = wantRasters.get(i);
                assertTrue(at, raster.bSuccess);
                assertEquals(at, wr.bitmapWidth, raster.bitmapWidth);
                assertEquals(at, wr.bitmapHeight, raster.bitmapHeight);
                assertArrayEquals(at, wr.bitmapBuffer, raster.bitmapBuffer);
            }
        }
        // The neighbours do measure differently: the table tells them apart.
        for (int i = 1; i < 4; ++i) {
            GlyphMetrics a = want.get(0);
            GlyphMetrics b = want.get(i);
            assertTrue("request " + i, a.nWidth != b.nWidth || a.fAdvance != b.fAdvance || a.nHeight != b.nHeight);
        }
        assertTrue(want.get(5).fAdvance != want.get(4).fAdvance || want.get(5).nWidth != want.get(4).nWidth);
        assertEquals(0f, want.get(8).fAdvance, 0f);
    }

    @Test
    public void breakIteratorsAnswerLineAndCharacterBoundaries() {
        assertArrayEquals(new int[] {0, 2, 3}, new GlyphBreakIterator(GlyphBreakIterator.KIND_LINE).setText("a b"));
        assertArrayEquals(new int[] {0, 2, 3},
                new GlyphBreakIterator(GlyphBreakIterator.KIND_CHARACTER).setText("e\u0301x"));
        assertArrayEquals(new int[] {0}, new GlyphBreakIterator(GlyphBreakIterator.KIND_LINE).setText(""));
        assertNull(new GlyphBreakIterator(GlyphBreakIterator.KIND_LINE).setText(null));
    }

    @Test
    public void lineBreaksKeepClustersTogetherAndMandatoryBreaksAlwaysBreak() {
        // text, the line iterator's positions
        Object[][] cases = {
            {"ab cd", new int[] {0, 3, 5}},
            // A mark after a space belongs to the space's cluster: no break before the mark.
            {"ab \u0301cd", new int[] {0, 6}},
            {"e\u0301 f", new int[] {0, 3, 4}},
            // Mandatory breaks start a new line wherever they stand.
            {"a\nb", new int[] {0, 2, 3}},
            {"a\rb", new int[] {0, 2, 3}},
            {"a\r\nb", new int[] {0, 3, 4}},
            {"a\u000bb", new int[] {0, 2, 3}},
            {"a\u000cb", new int[] {0, 2, 3}},
            {"a\u0085b", new int[] {0, 2, 3}},
            {"a\u2028b", new int[] {0, 2, 3}},
            {"a\u2029b", new int[] {0, 2, 3}},
            {"\nab", new int[] {0, 1, 3}},
            {"\r\n\u05e8\u05d7\r\n\u0e2a\u0e38", new int[] {0, 2, 6, 8}},
            {"ab\n", new int[] {0, 3}},
            // Surrogate pairs stay whole.
            {"\ud83d\ude00\ud83d\ude00", new int[] {0, 2, 4}},
        };
        GlyphBreakIterator lines = new GlyphBreakIterator(GlyphBreakIterator.KIND_LINE);
        for (Object[] c : cases) {
            String text = (String) c[0];
            assertArrayEquals(text.replace("\n", "\\n").replace("\r", "\\r"), (int[]) c[1], lines.setText(text));
        }
        GlyphBreakIterator characters = new GlyphBreakIterator(GlyphBreakIterator.KIND_CHARACTER);
        assertArrayEquals(new int[] {0, 2, 5, 6}, characters.setText("\r\n\u0e2a\u0e38\u0e34\u0e01"));
        assertArrayEquals(new int[] {0, 3, 5}, characters.setText("\u0915\u094d\u0937\u0938\u093f"));
    }
}
