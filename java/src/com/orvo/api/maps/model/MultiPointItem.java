package com.orvo.api.maps.model;

/** One mass point with its data. */
public class MultiPointItem {
    public LatLng latLng;
    public String customerId;
    public String title;
    public String snippet;
}
