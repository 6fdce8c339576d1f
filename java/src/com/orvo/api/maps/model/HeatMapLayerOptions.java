package com.orvo.api.maps.model;

/** A heat map computed from weighted points: (latitude, longitude, intensity) triples in {@code pointList}. */
public class HeatMapLayerOptions extends BaseOptions {
    public float mSize = 40f;
    public float mOpacity = 1f;
    public double maxIntensity;
    public float maxZoom = 20f;
    public float minZoom = 3f;
    public float mGap;
    public int mType = 2;
    public float zIndex;
    public boolean isVisible = true;
    public boolean isPointsUpdated;
    public double[] pointList;
    public int[] mColors;
    public float[] mStartPoints;
    public double mLatitude;

    public HeatMapLayerOptions() {
        super("HeatMapLayerOptions");
    }
}
