package com.orvo.api.maps.model;

import java.util.List;

/** A hole outlined by points. */
public class PolygonHoleOptions extends BaseHoleOptions {
    public List<LatLng> points;

    public PolygonHoleOptions() {
        super(true);
    }

    public PolygonHoleOptions(List<LatLng> points) {
        super(true);
        this.points = points;
    }
}
