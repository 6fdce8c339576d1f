package com.orvo.api.maps.model;

/** A round hole of a radius in metres around a point. */
public class CircleHoleOptions extends BaseHoleOptions {
    public LatLng point;
    public double radius;

    public CircleHoleOptions() {
        super(false);
    }

    public CircleHoleOptions(LatLng point, double radius) {
        super(false);
        this.point = point;
        this.radius = radius;
    }
}
