package com.tessarin.base.qx.tarn.bean;

/** The tile asked of a tile provider. */
public class TileSourceReq {
    public int x;
    public int y;
    public int zoom;
    public int sourceType;
}
