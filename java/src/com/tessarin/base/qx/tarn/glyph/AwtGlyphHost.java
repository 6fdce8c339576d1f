package com.tessarin.base.qx.tarn.glyph;

import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.font.FontRenderContext;
import java.awt.font.GlyphVector;
import java.awt.font.LineMetrics;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferByte;
import java.io.File;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Glyphs drawn with java.awt from the same font files as the desktop
 * FreeType loader: DejaVu Sans (Bold from weight 600), WenQuanYi Micro Hei,
 * Garuda (Thai) and Lohit Devanagari, chosen per character (the request's
 * face, then the CJK face, then the Thai and Devanagari faces; the
 * request's face draws its missing-glyph box when none has the character).
 * A request whose font name is a font file uses that file first. Every
 * character is laid out whole by the font (Font.layoutGlyphVector, right
 * to left for a right-to-left character): a base with its marks, a Thai or
 * Devanagari cluster, a letter with the joiners of its joining form.
 *
 * Metrics: width and height of the drawn pixels' box, left = the box's x
 * from the pen, top = the y-down distance from the ascent line of the
 * request's face to the box top, advance = the pen's advance. Rasters are
 * coverage bitmaps (pixel mode 0), rows without padding. Font metrics:
 * ascent and descent (positive), leading, height = their sum.
 *
 * Threads: any thread; the fonts are immutable and shared.
 */
public final class AwtGlyphHost implements GlyphLoader.Host {
    static final int BOLD_WEIGHT = 600;
    static final int PIXEL_MODE_COVERAGE = 0;
    private static final int ZERO_WIDTH_JOINER = 0x200D;
    private static final int ZERO_WIDTH_NON_JOINER = 0x200C;

    private static final FontRenderContext FRC = new FontRenderContext(null, true, false);

    private final Font regular;
    private final Font bold;
    private final Font cjk;
    private final Font[] fallbacks;
    private final Map<String, Font> fileFonts = new ConcurrentHashMap<>();

    /** The fonts of ENGINE_FONT_REGULAR, ENGINE_FONT_BOLD, ENGINE_FONT_CJK, else Debian's below ENGINE_FONT_ROOT. */
    public AwtGlyphHost() {
        this(fontPath("ENGINE_FONT_REGULAR", "dejavu/DejaVuSans.ttf"),
                fontPath("ENGINE_FONT_BOLD", "dejavu/DejaVuSans-Bold.ttf"),
                fontPath("ENGINE_FONT_CJK", "wqy/wqy-microhei.ttc"));
    }

    public AwtGlyphHost(String regularPath, String boldPath, String cjkPath) {
        regular = loadFont(regularPath);
        bold = loadFont(boldPath);
        cjk = loadFont(cjkPath);
        fallbacks = new Font[] {loadFont(fontPath("ENGINE_FONT_THAI", "tlwg/Garuda.ttf")),
            loadFont(fontPath("ENGINE_FONT_DEVANAGARI", "lohit-devanagari/Lohit-Devanagari.ttf"))};
    }

    private static String fontPath(String variable, String debianPath) {
        String own = System.getenv(variable);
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

    /** The text's first code point that is no joiner (the one a face is picked for). */
    private static int baseCodePoint(String text) {
        for (int i = 0; i < text.length(); ) {
            int c = text.codePointAt(i);
            if (c != ZERO_WIDTH_JOINER && c != ZERO_WIDTH_NON_JOINER) return c;
            i += Character.charCount(c);
        }
        return text.codePointAt(0);
    }

    /** The face that draws the text's base character. */
    private Font drawingFace(String text, String fontName, int weight) {
        Font line = lineFace(fontName, weight);
        if (text.isEmpty()) return line;
        int codePoint = baseCodePoint(text);
        for (Font face : new Font[] {namedFont(fontName), primary(weight), cjk, fallbacks[0], fallbacks[1]}) {
            if (face != null && face.canDisplay(codePoint)) return face;
        }
        return line;
    }

    /** Whether the text's base character is written right to left. */
    private static boolean rightToLeft(String text) {
        byte d = Character.getDirectionality(baseCodePoint(text));
        return d == Character.DIRECTIONALITY_RIGHT_TO_LEFT || d == Character.DIRECTIONALITY_RIGHT_TO_LEFT_ARABIC;
    }

    /** The glyph's pixel box and advance at the request's size. */
    private static final class Drawn {
        Font font;
        GlyphVector glyphs;
        Rectangle box;
        float top;
        float advance;
    }

    private Drawn draw(GlyphRequest request) {
        if (request == null || request.size <= 0 || request.text.isEmpty()) return null;
        Font line = lineFace(request.fontName, request.weight());
        if (line == null) return null;
        Drawn d = new Drawn();
        float size = request.size;
        d.font = drawingFace(request.text, request.fontName, request.weight()).deriveFont(size);
        char[] chars = request.text.toCharArray();
        int flags = rightToLeft(request.text) ? Font.LAYOUT_RIGHT_TO_LEFT : Font.LAYOUT_LEFT_TO_RIGHT;
        d.glyphs = d.font.layoutGlyphVector(FRC, chars, 0, chars.length, flags);
        d.box = d.glyphs.getPixelBounds(FRC, 0f, 0f);
        float ascent = line.deriveFont(size).getLineMetrics(request.text, FRC).getAscent();
        d.top = ascent + d.box.y;
        d.advance = (float) d.glyphs.getGlyphPosition(d.glyphs.getNumGlyphs()).getX();
        return d;
    }

    @Override
    public GlyphMetrics getGlyphMetrics(byte[] bytes) {
        GlyphMetrics metrics = new GlyphMetrics();
        Drawn d = draw(GlyphRequest.decode(bytes));
        if (d == null) return metrics;
        metrics.nWidth = d.box.width;
        metrics.nHeight = d.box.height;
        metrics.fLeft = d.box.x;
        metrics.fTop = d.top;
        metrics.fAdvance = d.advance;
        metrics.bSuccess = true;
        return metrics;
    }

    @Override
    public GlyphRaster getGlyphRaster(byte[] bytes) {
        GlyphRaster raster = new GlyphRaster();
        Drawn d = draw(GlyphRequest.decode(bytes));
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
            g.drawGlyphVector(d.glyphs, -d.box.x, -d.box.y);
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
        LineMetrics line = face.deriveFont(request.size).getLineMetrics("Hg", FRC);
        metrics.fAscent = line.getAscent();
        metrics.fDescent = line.getDescent();
        metrics.fLeading = line.getLeading();
        metrics.fHeight = line.getAscent() + line.getDescent() + line.getLeading();
        metrics.bSuccess = true;
        return metrics;
    }
}
