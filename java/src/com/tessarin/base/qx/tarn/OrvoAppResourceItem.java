package com.tessarin.base.qx.tarn;

/** An application resource answered to the engine. */
public class OrvoAppResourceItem {
    public int resourceType;
    public byte[] data;
    public long size;
    public boolean preAlpha;
    public int imageWidth;
    public int imageHeight;
    public float imageScale;
}
