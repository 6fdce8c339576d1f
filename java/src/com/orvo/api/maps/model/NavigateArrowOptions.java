package com.orvo.api.maps.model;

import java.util.List;

/** A route arrow drawn as a line over its points. */
public class NavigateArrowOptions extends BaseOptions {
    public List<LatLng> points;
    public float width = 10f;
    public int topColor;
    public int sideColor;
    public float zIndex;
    public boolean isVisible = true;
    public boolean is3DModel;
    public int arrowLineInnerResId;
    public int arrowLineOuterResId;
    public int arrowLineShadowResId;

    public NavigateArrowOptions() {
        super("NavigateArrowOptions");
    }
}
