package com.orvo.api.maps.model.routeoverlay;

import com.orvo.api.maps.model.LatLng;
import com.orvo.api.maps.model.contourline.AltitudeLatLng;
import java.util.List;

/** A route's geometry, traffic states, road names and colours. */
public class GLRouteOverlayData {
    public int checkFlag;
    public int routeType;
    public List<LatLng> point2DVector;
    public List<MapRouteOverlayTrafficState> trafficStateVector;
    public List<MapRouteOverlayRoadName> roadNameVector;
    public int[] point2DFlagVector;
    public List<AltitudeLatLng> point3DVector;
    public int[] point3DFlagVector;
    public List<MapRouteOverlayColorIndex> colorIndexVector;
}
