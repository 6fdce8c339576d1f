package com.orvo.api.maps.model;

import java.util.List;

/** A heat map of coloured cells the app computes: squares (4 corners) or hexagons (6). */
public class HeatMapGridLayerOptions extends BaseOptions {
    public List<ColorLatLng> mData;
    public float maxZoom = 20f;
    public float minZoom = 3f;
    public float zIndex;
    public boolean isVisible = true;
    public int mType;
    public boolean isPointsUpdated;

    public HeatMapGridLayerOptions() {
        super("HeatMapGridLayerOptions");
    }
}
