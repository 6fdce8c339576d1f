package com.tessarin.base.qx.tarn.glyph;

/** A font's ascent and descent (both positive), leading and line height in pixels. */
public class FontMetrics {
    public boolean bSuccess;
    public float fAscent;
    public float fDescent;
    public float fLeading;
    public float fHeight;
}
