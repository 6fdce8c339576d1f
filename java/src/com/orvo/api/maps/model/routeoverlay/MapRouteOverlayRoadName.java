package com.orvo.api.maps.model.routeoverlay;

/** The name of a road along a route and the points it covers. */
public class MapRouteOverlayRoadName {
    public String name;
    public int point2DIndex;
    public int point2DSize;
    public int point3DIndex;
    public int point3DSize;
    public int roadLength;
    public int roadClass;
}
