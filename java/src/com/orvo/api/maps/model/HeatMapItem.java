package com.orvo.api.maps.model;

/** The heat map item at a queried point: its centre, summed intensity and the indexes of its points. */
public class HeatMapItem {
    public LatLng center;
    public double intensity;
    public int[] indexes;
}
