package com.orvo.api.maps.model;

import java.util.List;

/** Hides the POIs of one kind inside an area of four positions. */
public class PoiFilter {
    int mFilterType;
    List<LatLng> mPosition;
    String mKeyName;

    public PoiFilter(int filterType, List<LatLng> position, String keyName) {
        mFilterType = filterType;
        mPosition = position;
        mKeyName = keyName;
    }
}
