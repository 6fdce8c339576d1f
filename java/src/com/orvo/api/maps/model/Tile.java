package com.orvo.api.maps.model;

/** One tile's content: encoded bytes, or a bitmap. */
public class Tile {
    public int mVersionCode;
    public int width;
    public int height;
    public byte[] data;
    public boolean isBitmap;
    public BitmapDescriptor bitmapDescriptor;
}
