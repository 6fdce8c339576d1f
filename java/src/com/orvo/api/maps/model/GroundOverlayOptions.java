package com.orvo.api.maps.model;

/** An image laid flat over a rectangle: a position with a size in metres, or two corners. */
public class GroundOverlayOptions extends BaseOptions {
    public BitmapDescriptor bitmapDescriptor;
    public LatLng latLng;
    public float width;
    public float height;
    public float bearing;
    public float zIndex;
    public boolean isVisible = true;
    public float transparency;
    public float anchorU = 0.5f;
    public float anchorV = 0.5f;
    public LatLng southwest;
    public LatLng northeast;

    public GroundOverlayOptions() {
        super("GroundOverlayOptions");
    }
}
