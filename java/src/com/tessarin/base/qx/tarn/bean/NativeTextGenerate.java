package com.tessarin.base.qx.tarn.bean;

import com.orvo.api.maps.model.BitmapDescriptor;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;

/**
 * Renders texts into bitmaps for the native overlay code, measures texts before they are drawn,
 * gives icon bitmaps by name and the SDK's map style data. One instance serves the process
 * ({@link #getInstance}); the host may install another before the first native use.
 */
public class NativeTextGenerate {
    /** How a text is laid out. */
    public static class TextGenerateTextStyle {
        public int singleLineCharaterLimit;
        public int textAlignment;
        public int layoutDirection;
    }

    /** How a POI's text looks: size in pixels, ARGB colours, bold when not 0. */
    public static class TextGeneratePOIStyleDesc {
        public int fontSize;
        public int fontColor;
        public int fontBorderColor;
        public int fontBgColor;
        public int boldFont;
    }

    /** A text in, its size and pixels out: RGBA rows in {@code data} or an image descriptor. */
    public static class TextGenerateTextBitmap {
        public String text;
        public double width;
        public double height;
        public byte[] data;
        public int dataLength;
        public int dataId;
        public BitmapDescriptor imageData;
    }

    private static volatile NativeTextGenerate sInstance = new NativeTextGenerate();

    public static NativeTextGenerate getInstance() {
        return sInstance;
    }

    public static void setInstance(NativeTextGenerate instance) {
        sInstance = instance;
    }

    private Font fontOf(TextGeneratePOIStyleDesc style) {
        int size = style != null && style.fontSize > 0 ? style.fontSize : 12;
        int weight = style != null && style.boldFont != 0 ? Font.BOLD : Font.PLAIN;
        return new Font(Font.SANS_SERIF, weight, size);
    }

    private static FontMetrics metricsOf(Font font) {
        BufferedImage scratch = new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = scratch.createGraphics();
        try {
            return g.getFontMetrics(font);
        } finally {
            g.dispose();
        }
    }

    public void calculateTextBoundSize(
            TextGenerateTextBitmap bitmap, TextGenerateTextStyle textStyle, TextGeneratePOIStyleDesc poiStyle) {
        if (bitmap == null || bitmap.text == null) return;
        FontMetrics metrics = metricsOf(fontOf(poiStyle));
        bitmap.width = metrics.stringWidth(bitmap.text);
        bitmap.height = metrics.getHeight();
    }

    public void generateTextBitmap(
            TextGenerateTextBitmap bitmap, TextGenerateTextStyle textStyle, TextGeneratePOIStyleDesc poiStyle) {
        calculateTextBoundSize(bitmap, textStyle, poiStyle);
        if (bitmap == null || bitmap.text == null) return;
        int width = (int) Math.ceil(bitmap.width);
        int height = (int) Math.ceil(bitmap.height);
        if (width <= 0 || height <= 0) return;
        Font font = fontOf(poiStyle);
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = image.createGraphics();
        try {
            g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
            g.setFont(font);
            int colour = poiStyle != null ? poiStyle.fontColor : 0xFF000000;
            g.setColor(new java.awt.Color(colour, true));
            g.drawString(bitmap.text, 0, g.getFontMetrics().getAscent());
        } finally {
            g.dispose();
        }
        byte[] rgba = new byte[width * height * 4];
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int argb = image.getRGB(x, y);
                int i = (y * width + x) * 4;
                rgba[i] = (byte) (argb >> 16);
                rgba[i + 1] = (byte) (argb >> 8);
                rgba[i + 2] = (byte) argb;
                rgba[i + 3] = (byte) (argb >>> 24);
            }
        }
        bitmap.width = width;
        bitmap.height = height;
        bitmap.data = rgba;
        bitmap.dataLength = rgba.length;
    }

    /** The icon of a name; this host has no icon set. */
    public BitmapDescriptor getIconBitmap(String name) {
        return null;
    }

    /** The SDK's map style JSON; this host has none. */
    public byte[] getMapStyleJsonData() {
        return null;
    }

    /** A named style file; this host has none. */
    public byte[] getMapStyleFileData(String name) {
        return null;
    }
}
