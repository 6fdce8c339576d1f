package com.tessarin.base.qx.tarn.glyph;

/** One glyph's box and advance in pixels; fTop is the y-down distance from the ascent line to the box top. */
public class GlyphMetrics {
    public boolean bSuccess;
    public int nWidth;
    public int nHeight;
    public float fLeft;
    public float fTop;
    public float fAdvance;
}
