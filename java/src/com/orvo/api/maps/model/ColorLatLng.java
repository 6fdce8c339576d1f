package com.orvo.api.maps.model;

import java.util.List;

/** One grid cell: its corners and its ARGB colour. */
public class ColorLatLng {
    public List<LatLng> latLngs;
    public int color;
}
