package com.orvo.api.maps.model;

import java.util.List;

/** One group of extruded buildings: footprint as interleaved level-20 coordinates, height and colours. */
public class BuildingOverlayOptions {
    public int buildingHeight;
    public int buildingHeightScale = 1;
    public int buildingTopColor;
    public int buildingSideColor;
    public boolean isVisible = true;
    public float zindex;
    public List<LatLng> buildingLatlngs;
    public int[] buildingLatlngsPoints;
}
