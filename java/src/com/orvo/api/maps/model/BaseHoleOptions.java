package com.orvo.api.maps.model;

/** A hole of a circle or polygon: a polygon hole or a circle hole. */
public abstract class BaseHoleOptions {
    public boolean isPolygonHoleOptions;

    protected BaseHoleOptions(boolean isPolygonHole) {
        isPolygonHoleOptions = isPolygonHole;
    }
}
