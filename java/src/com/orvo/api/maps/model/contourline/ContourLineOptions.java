package com.orvo.api.maps.model.contourline;

import java.util.List;

/** Contour lines computed from altitude samples. */
public class ContourLineOptions extends com.orvo.api.maps.model.BaseOptions {
    public float minZoom = 15f;
    public float maxZoom = 20f;
    public float minAltitude;
    public float maxAltitude;
    public float altitudeStep = 200f;
    public boolean visible = true;
    public int color = 0xFFCCCCCC;
    public double lineWidth = 3.0;
    public List<AltitudeLatLng> altitudeLatLngs;

    public ContourLineOptions() {
        super("ContourLineOptions");
    }
}
