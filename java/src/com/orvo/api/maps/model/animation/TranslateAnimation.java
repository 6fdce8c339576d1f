package com.orvo.api.maps.model.animation;

import com.orvo.api.maps.model.LatLng;

/** Moves a marker from where it stands to a target: {@code x} latitude, {@code y} longitude. */
public class TranslateAnimation extends Animation {
    private final double x;
    private final double y;

    public TranslateAnimation(LatLng target) {
        this(target.latitude, target.longitude);
    }

    public TranslateAnimation(double latitude, double longitude) {
        super("TranslateAnimation");
        x = latitude;
        y = longitude;
    }

    public double getLatitude() {
        return x;
    }

    public double getLongitude() {
        return y;
    }
}
