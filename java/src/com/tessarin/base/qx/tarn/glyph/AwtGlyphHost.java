package com.tessarin.base.qx.tarn.glyph;

import com.ibm.icu.lang.UScript;
import com.ibm.icu.text.Bidi;
import com.ibm.icu.text.BidiRun;
import com.ibm.icu.text.BreakIterator;
import com.ibm.icu.util.ULocale;
import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.font.FontRenderContext;
import java.awt.font.GlyphVector;
import java.awt.font.LineMetrics;
import java.awt.geom.Point2D;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferByte;
import java.io.File;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Glyphs drawn with java.awt from the same font files as the desktop
 * FreeType loader: DejaVu Sans (Bold from weight 600), WenQuanYi Micro Hei,
 * and the fallbacks Garuda (Thai) and Lohit Devanagari, chosen per
 * user-perceived character (the request's face, then DejaVu, WenQuanYi and
 * the fallbacks in order: the first that draws the whole character, else
 * the first that draws its base; the request's face draws its missing-glyph
 * box when none has it). Marks, digits and punctuation stay in the face of the
 * character before them when that face has them. A request whose font name
 * is a font file uses that file first.
 *
 * The request's text is laid out whole: resolved into directional runs by
 * the bidirectional algorithm (paragraph direction from the first strong
 * character), each run of one face shaped by Font.layoutGlyphVector with
 * its direction and the text around it as context, so that a base letter
 * and its marks, a Thai or Devanagari cluster, and Arabic letters in their
 * joined forms are drawn and measured together, runs placed left to right
 * in visual order.
 *
 * A request that carries the run its character is shaped in (a letter that
 * joins its neighbours) is drawn from that run: the run is laid out whole
 * by Font.layoutGlyphVector in its direction, in the face that draws the
 * character, and the glyphs that stand for the character's units are the
 * glyph drawn and measured (none for a letter a ligature took in), placed
 * as the run placed them.
 *
 * Metrics: width and height of the drawn pixels' box, left = the box's x
 * from the pen, top = the y-down distance from the ascent line of the
 * request's face to the box top, advance = the pen's advance over the whole
 * text in whole pixels (as the desktop loader answers it). Rasters are
 * coverage bitmaps (pixel mode 0), rows without padding. Font metrics:
 * ascent and descent (positive), leading, height = their sum.
 *
 * A glyph's metrics are kept once measured, by what the drawing depends on
 * (text, font name, weight, size and the run it is shaped in), so that a
 * label asking again for a glyph it measured before is answered without
 * shaping the text again, and the raster asked for after a glyph's
 * metrics is drawn from the glyphs that measured it; the faces at each
 * size are derived once.
 *
 * Threads: any thread; the fonts are immutable and shared, the kept
 * metrics and derived faces are concurrent maps of immutable values.
 */
public final class AwtGlyphHost implements GlyphLoader.Host {
    static final int BOLD_WEIGHT = 600;
    static final int PIXEL_MODE_COVERAGE = 0;

    private static final FontRenderContext FRC = new FontRenderContext(null, true, false);
    // ICU's iterators serve one thread at a time.
    private static final ThreadLocal<BreakIterator> CHARACTERS =
            ThreadLocal.withInitial(() -> BreakIterator.getCharacterInstance(ULocale.ROOT));

    private final Font regular;
    private final Font bold;
    private final Font cjk;
    private final List<Font> fallbacks = new ArrayList<>();
    private final Map<String, Font> fileFonts = new ConcurrentHashMap<>();
    // Metrics kept per drawing key; emptied when full (a map's texts are
    // few, the bound only guards a host that draws endless new ones).
    static final int KEPT_METRICS_LIMIT = 16384;
    private final Map<String, Measured> measured = new ConcurrentHashMap<>();
    // The glyphs of a request just measured, for the raster the engine asks
    // for next: taken out whole by the one raster that draws them (no two
    // threads share a glyph vector); emptied when full (glyphs whose raster
    // is never asked for).
    static final int AWAITING_RASTER_LIMIT = 1024;
    private final Map<String, Drawn> awaitingRaster = new ConcurrentHashMap<>();
    // The faces at a size, by face object and size (two files' faces of one
    // name compare equal as Fonts, hence the identity). Bounded like the
    // kept metrics: an animated text asks for ever new sizes, and the map is
    // shared by every host of the process.
    private static final Map<FaceSize, Font> SIZED = new ConcurrentHashMap<>();
    static final int SIZED_FACES_LIMIT = 1024;

    /**
     * The fonts of ENGINE_FONT_REGULAR, ENGINE_FONT_BOLD and ENGINE_FONT_CJK,
     * else Debian's below ENGINE_FONT_ROOT; the fallbacks as below.
     */
    public AwtGlyphHost() {
        this(fontPath("ENGINE_FONT_REGULAR", "dejavu/DejaVuSans.ttf"),
                fontPath("ENGINE_FONT_BOLD", "dejavu/DejaVuSans-Bold.ttf"),
                fontPath("ENGINE_FONT_CJK", "wqy/wqy-microhei.ttc"));
    }

    /**
     * The given faces, and the fallbacks of ENGINE_FONT_FALLBACKS (font files
     * separated by colons), else Debian's Garuda and Lohit Devanagari below
     * ENGINE_FONT_ROOT.
     */
    public AwtGlyphHost(String regularPath, String boldPath, String cjkPath) {
        regular = loadFont(regularPath);
        bold = loadFont(boldPath);
        cjk = loadFont(cjkPath);
        for (String path : fallbackPaths()) {
            Font face = loadFont(path);
            if (face != null) fallbacks.add(face);
        }
    }

    private static String[] fallbackPaths() {
        String own = System.getenv("ENGINE_FONT_FALLBACKS");
        if (own != null && !own.isEmpty()) return own.split(":");
        return new String[] {fontPath(null, "tlwg/Garuda.ttf"), fontPath(null, "lohit-devanagari/Lohit-Devanagari.ttf")};
    }

    private static String fontPath(String variable, String debianPath) {
        String own = variable != null ? System.getenv(variable) : null;
        if (own != null && !own.isEmpty()) return own;
        String root = System.getenv("ENGINE_FONT_ROOT");
        if (root == null || root.isEmpty()) root = "/usr/share/fonts/truetype";
        return root + "/" + debianPath;
    }

    private static Font loadFont(String path) {
        if (path == null || path.isEmpty()) return null;
        File file = new File(path);
        if (!file.isFile()) return null;
        try {
            return Font.createFont(Font.TRUETYPE_FONT, file);
        } catch (Exception e) {
            return null;
        }
    }

    /** Whether the regular face opened (without it every request fails). */
    public boolean ready() {
        return regular != null;
    }

    private Font namedFont(String name) {
        if (name == null || name.isEmpty() || name.indexOf('/') < 0) return null;
        Font known = fileFonts.get(name);
        if (known != null) return known;
        Font loaded = loadFont(name);
        if (loaded != null) fileFonts.putIfAbsent(name, loaded);
        return loaded;
    }

    private Font primary(int weight) {
        return weight >= BOLD_WEIGHT && bold != null ? bold : regular;
    }

    /** The face whose ascent line the request's glyph tops are measured from. */
    private Font lineFace(String fontName, int weight) {
        Font named = namedFont(fontName);
        return named != null ? named : primary(weight);
    }

    /** The faces asked in turn for a character (nulls where a face did not open). */
    private Font[] fallbackFaces(String fontName, int weight) {
        Font[] faces = new Font[3 + fallbacks.size()];
        faces[0] = namedFont(fontName);
        faces[1] = primary(weight);
        faces[2] = cjk;
        for (int i = 0; i < fallbacks.size(); ++i) faces[3 + i] = fallbacks.get(i);
        return faces;
    }

    /**
     * The face that draws text[start, limit) (one user-perceived character):
     * the first that draws all of it, else the first that draws its first
     * code point, else `line` (its missing-glyph box).
     */
    private static Font faceFor(Font[] faces, Font line, String text, int start, int limit) {
        String character = text.substring(start, limit);
        for (Font face : faces) {
            if (face != null && face.canDisplayUpTo(character) == -1) return face;
        }
        int codePoint = text.codePointAt(start);
        for (Font face : faces) {
            if (face != null && face.canDisplay(codePoint)) return face;
        }
        return line;
    }

    /** Whether the character belongs to no script of its own (marks, digits, punctuation, spaces). */
    private static boolean sharedScript(String text, int start) {
        int script = UScript.getScript(text.codePointAt(start));
        return script == UScript.COMMON || script == UScript.INHERITED;
    }

    /** A piece of the text in one face and one direction: [start, limit) of the text's units. */
    private static final class Piece {
        final Font face;
        final int start;
        final int limit;

        Piece(Font face, int start, int limit) {
            this.face = face;
            this.start = start;
            this.limit = limit;
        }
    }

    /** The pieces of text[start, limit) in logical order, split where the face changes. */
    private static List<Piece> facePieces(Font[] faces, Font line, String text, int start, int limit) {
        List<Piece> pieces = new ArrayList<>();
        BreakIterator characters = CHARACTERS.get();
        characters.setText(text);
        int at = start;
        Font current = null;
        int pieceStart = start;
        while (at < limit) {
            int next = characters.following(at);
            if (next == BreakIterator.DONE || next > limit) next = limit;
            Font face;
            if (current != null && sharedScript(text, at)
                    && current.canDisplayUpTo(text.substring(at, next)) == -1) {
                face = current;
            } else {
                face = faceFor(faces, line, text, at, next);
            }
            if (current != null && face != current) {
                pieces.add(new Piece(current, pieceStart, at));
                pieceStart = at;
            }
            current = face;
            at = next;
        }
        if (current != null) pieces.add(new Piece(current, pieceStart, limit));
        return pieces;
    }

    /**
     * One piece of a laid-out request: the face at the request's size that
     * draws units [start, limit) of the request's text, its direction, and
     * its glyph codes in visual order (left to right).
     */
    public static final class Run {
        public final Font font;
        public final int start;
        public final int limit;
        public final boolean rightToLeft;
        public final int[] glyphCodes;

        Run(GlyphVector glyphs, Piece piece, boolean rightToLeft) {
            font = glyphs.getFont();
            start = piece.start;
            limit = piece.limit;
            this.rightToLeft = rightToLeft;
            glyphCodes = glyphs.getGlyphCodes(0, glyphs.getNumGlyphs(), null);
        }
    }

    /** A glyph's measured box, top and advance. */
    private static final class Measured {
        final int width;
        final int height;
        final float left;
        final float top;
        final float advance;

        Measured(Drawn d) {
            width = d.box.width;
            height = d.box.height;
            left = d.box.x;
            top = d.top;
            advance = d.advance;
        }
    }

    /** A face object and a size, as a key. */
    private static final class FaceSize {
        final Font face;
        final float size;

        FaceSize(Font face, float size) {
            this.face = face;
            this.size = size;
        }

        @Override
        public boolean equals(Object other) {
            if (!(other instanceof FaceSize)) return false;
            FaceSize o = (FaceSize) other;
            return face == o.face && Float.compare(size, o.size) == 0;
        }

        @Override
        public int hashCode() {
            return System.identityHashCode(face) * 31 + Float.hashCode(size);
        }
    }

    /** `face` at `size`, derived once per face and size. */
    private static Font sized(Font face, float size) {
        if (SIZED.size() >= SIZED_FACES_LIMIT) SIZED.clear();
        return SIZED.computeIfAbsent(new FaceSize(face, size), k -> k.face.deriveFont(k.size));
    }

    /** What a request's drawing depends on, as one key; null when the request cannot be served. */
    private static String drawingKey(GlyphRequest request) {
        if (request == null || request.size <= 0 || request.text.isEmpty()) return null;
        StringBuilder key = new StringBuilder(request.text.length() + 32);
        key.append(request.size).append('\u0000').append(request.weight()).append('\u0000');
        key.append(request.fontName).append('\u0000').append(request.text.length()).append('\u0000');
        key.append(request.text);
        if (request.context != null) {
            key.append('\u0001').append(request.contextStart).append('\u0000').append(request.contextLength);
            key.append(request.rightToLeft ? 'r' : 'l').append(request.context);
        }
        return key.toString();
    }

    /** The text's glyphs at the request's size: shaped pieces with their pens, the pixel box and advance. */
    private static final class Drawn {
        final List<Run> runs = new ArrayList<>();
        final List<GlyphVector> glyphs = new ArrayList<>();
        final List<Float> pens = new ArrayList<>();
        Rectangle box;
        float top;
        float advance;
    }

    /** Lays out text[piece] in its face with the run's direction; the text around it is the shaping context. */
    private static GlyphVector layoutPiece(char[] units, Piece piece, float size, boolean rightToLeft) {
        Font font = sized(piece.face, size);
        int flags = rightToLeft ? Font.LAYOUT_RIGHT_TO_LEFT : Font.LAYOUT_LEFT_TO_RIGHT;
        return font.layoutGlyphVector(FRC, units, piece.start, piece.limit, flags);
    }

    /**
     * The glyphs of the request's character as its run shapes them: the run
     * laid out whole in its direction, in the face that draws the character,
     * and of it the glyphs whose characters lie in the character's units,
     * placed as in the run from the leftmost one's pen.
     */
    private Drawn drawInContext(GlyphRequest request, Font line, Font[] faces) {
        String window = request.context;
        int start = request.contextStart;
        int limit = start + request.contextLength;
        Font face = sized(faceFor(faces, line, window, start, limit), (float) request.size);
        char[] units = window.toCharArray();
        int flags = request.rightToLeft ? Font.LAYOUT_RIGHT_TO_LEFT : Font.LAYOUT_LEFT_TO_RIGHT;
        GlyphVector run = face.layoutGlyphVector(FRC, units, 0, units.length, flags);
        List<Integer> own = new ArrayList<>();
        for (int i = 0; i < run.getNumGlyphs(); ++i) {
            int index = run.getGlyphCharIndex(i);
            if (index >= start && index < limit) own.add(i);
        }
        int[] codes = new int[own.size()];
        float left = Float.MAX_VALUE;
        float advance = 0f;
        for (int k = 0; k < codes.length; ++k) {
            int i = own.get(k);
            codes[k] = run.getGlyphCode(i);
            left = Math.min(left, (float) run.getGlyphPosition(i).getX());
            advance += run.getGlyphMetrics(i).getAdvanceX();
        }
        GlyphVector glyphs = face.createGlyphVector(FRC, codes);
        for (int k = 0; k < codes.length; ++k) {
            Point2D at = run.getGlyphPosition(own.get(k));
            glyphs.setGlyphPosition(k, new Point2D.Float((float) at.getX() - left, (float) at.getY()));
        }
        glyphs.setGlyphPosition(codes.length, new Point2D.Float(advance, 0f));
        Drawn d = new Drawn();
        d.runs.add(new Run(glyphs, new Piece(face, start, limit), request.rightToLeft));
        d.glyphs.add(glyphs);
        d.pens.add(0f);
        Rectangle box = codes.length > 0 ? glyphs.getPixelBounds(FRC, 0f, 0f) : null;
        d.box = box != null && !box.isEmpty() ? box : new Rectangle(0, 0, 0, 0);
        float ascent = sized(line, (float) request.size).getLineMetrics(window, FRC).getAscent();
        d.top = ascent + d.box.y;
        d.advance = (float) Math.rint(advance);
        return d;
    }

    private Drawn draw(GlyphRequest request) {
        if (request == null || request.size <= 0 || request.text.isEmpty()) return null;
        Font line = lineFace(request.fontName, request.weight());
        if (line == null) return null;
        if (request.context != null) return drawInContext(request, line, fallbackFaces(request.fontName, request.weight()));
        String text = request.text;
        char[] units = text.toCharArray();
        Font[] faces = fallbackFaces(request.fontName, request.weight());
        float size = request.size;
        Drawn d = new Drawn();
        Bidi bidi = new Bidi(text, Bidi.LEVEL_DEFAULT_LTR);
        float pen = 0f;
        for (int r = 0; r < bidi.countRuns(); ++r) {
            BidiRun run = bidi.getVisualRun(r);
            boolean rightToLeft = run.isOddRun();
            List<Piece> pieces = facePieces(faces, line, text, run.getStart(), run.getLimit());
            // A right-to-left run's first piece in reading order is its rightmost.
            if (rightToLeft) Collections.reverse(pieces);
            for (Piece piece : pieces) {
                GlyphVector glyphs = layoutPiece(units, piece, size, rightToLeft);
                d.runs.add(new Run(glyphs, piece, rightToLeft));
                d.glyphs.add(glyphs);
                d.pens.add(pen);
                pen += (float) glyphs.getGlyphPosition(glyphs.getNumGlyphs()).getX();
            }
        }
        Rectangle box = null;
        for (int i = 0; i < d.glyphs.size(); ++i) {
            Rectangle piece = d.glyphs.get(i).getPixelBounds(FRC, d.pens.get(i), 0f);
            if (piece.isEmpty()) continue;
            box = box == null ? piece : box.union(piece);
        }
        d.box = box != null ? box : new Rectangle(0, 0, 0, 0);
        float ascent = sized(line, size).getLineMetrics(text, FRC).getAscent();
        d.top = ascent + d.box.y;
        d.advance = (float) Math.rint(pen);
        return d;
    }

    /** The pieces that draw a glyph request, left to right; empty when the request cannot be served. */
    public List<Run> layoutRuns(byte[] bytes) {
        Drawn d = draw(GlyphRequest.decode(bytes));
        return d != null ? Collections.unmodifiableList(d.runs) : Collections.emptyList();
    }

    @Override
    public GlyphMetrics getGlyphMetrics(byte[] bytes) {
        GlyphMetrics metrics = new GlyphMetrics();
        GlyphRequest request = GlyphRequest.decode(bytes);
        String key = drawingKey(request);
        if (key == null) return metrics;
        Measured m = measured.get(key);
        if (m == null) {
            Drawn d = draw(request);
            if (d == null) return metrics;
            m = new Measured(d);
            if (measured.size() >= KEPT_METRICS_LIMIT) measured.clear();
            measured.put(key, m);
            if (awaitingRaster.size() >= AWAITING_RASTER_LIMIT) awaitingRaster.clear();
            awaitingRaster.put(key, d);
        }
        metrics.nWidth = m.width;
        metrics.nHeight = m.height;
        metrics.fLeft = m.left;
        metrics.fTop = m.top;
        metrics.fAdvance = m.advance;
        metrics.bSuccess = true;
        return metrics;
    }

    @Override
    public GlyphRaster getGlyphRaster(byte[] bytes) {
        GlyphRaster raster = new GlyphRaster();
        GlyphRequest request = GlyphRequest.decode(bytes);
        String key = drawingKey(request);
        if (key == null) return raster;
        Drawn d = awaitingRaster.remove(key);
        if (d == null) d = draw(request);
        if (d == null) return raster;
        raster.bSuccess = true;
        raster.bitmapPixelMode = PIXEL_MODE_COVERAGE;
        if (d.box.width <= 0 || d.box.height <= 0) return raster;  // a glyph without pixels
        BufferedImage image = new BufferedImage(d.box.width, d.box.height, BufferedImage.TYPE_BYTE_GRAY);
        Graphics2D g = image.createGraphics();
        try {
            g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
            g.setRenderingHint(RenderingHints.KEY_FRACTIONALMETRICS, RenderingHints.VALUE_FRACTIONALMETRICS_ON);
            g.setColor(Color.WHITE);
            for (int i = 0; i < d.glyphs.size(); ++i) {
                g.drawGlyphVector(d.glyphs.get(i), d.pens.get(i) - d.box.x, -d.box.y);
            }
        } finally {
            g.dispose();
        }
        // TYPE_BYTE_GRAY rows are width bytes apart: coverage without padding.
        byte[] pixels = ((DataBufferByte) image.getRaster().getDataBuffer()).getData();
        raster.bitmapBuffer = pixels;
        raster.bitmapSize = pixels.length;
        raster.bitmapWidth = d.box.width;
        raster.bitmapHeight = d.box.height;
        return raster;
    }

    @Override
    public FontMetrics getFontMetrics(byte[] bytes) {
        FontMetrics metrics = new FontMetrics();
        FontMetricsRequest request = FontMetricsRequest.decode(bytes);
        if (request == null || !(request.size > 0f)) return metrics;
        Font face = lineFace(request.fontName, request.weight());
        if (face == null) return metrics;
        LineMetrics line = sized(face, request.size).getLineMetrics("Hg", FRC);
        metrics.fAscent = line.getAscent();
        metrics.fDescent = line.getDescent();
        metrics.fLeading = line.getLeading();
        metrics.fHeight = line.getAscent() + line.getDescent() + line.getLeading();
        metrics.bSuccess = true;
        return metrics;
    }
}
