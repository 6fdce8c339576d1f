package com.orvo.api.maps.model.routeoverlay;

/** The traffic state of a stretch of a route. */
public class MapRouteOverlayTrafficState {
    public int state;
    public int point2DIndex;
    public int point3DIndex;
    public int point3DCount;
}
