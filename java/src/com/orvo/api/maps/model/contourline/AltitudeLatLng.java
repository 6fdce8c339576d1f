package com.orvo.api.maps.model.contourline;

import com.orvo.api.maps.model.LatLng;

/** A position in degrees with an altitude in metres. */
public class AltitudeLatLng {
    public LatLng latLng;
    public float altitude;

    public AltitudeLatLng() {
    }

    public AltitudeLatLng(LatLng latLng, float altitude) {
        this.latLng = latLng;
        this.altitude = altitude;
    }
}
