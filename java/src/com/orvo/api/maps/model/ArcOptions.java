package com.orvo.api.maps.model;

/** An arc from a start point through a passed point to an end point. */
public class ArcOptions extends BaseOptions {
    public LatLng startpoint;
    public LatLng passedpoint;
    public LatLng endpoint;
    public float strokeWidth = 10.0f;
    public int strokeColor = 0xFF000000;
    public float zIndex;
    public boolean isVisible = true;

    public ArcOptions() {
        super("ArcOptions");
    }
}
