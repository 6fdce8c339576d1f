package com.tessarin.base.qx.tarn;

/** A tapped POI, as the engine reports it. */
public class MapPoi {
    public String name;
    public String poiid;
    public long mainKey;
    public long subKey;
    public long poiType;
    public long subType;
    public boolean isFocus;
    public long timestamp;
    public String extendInfo;
    public float screenX;
    public float screenY;
    public double longitude;
    public double latitude;
    public double z;
    public long iconXMin;
    public long iconXMax;
    public long iconYMin;
    public long iconYMax;
}
