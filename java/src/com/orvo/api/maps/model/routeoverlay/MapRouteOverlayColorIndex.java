package com.orvo.api.maps.model.routeoverlay;

/** The colour of a stretch of a route. */
public class MapRouteOverlayColorIndex {
    public int nColor;
    public int point2DIndex;
    public int point3DIndex;
    // Spelled as the SDK declares it.
    public int piont3DCount;
}
