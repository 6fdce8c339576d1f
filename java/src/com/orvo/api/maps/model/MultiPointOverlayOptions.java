package com.orvo.api.maps.model;

import java.util.List;

/** Mass points drawn with one image; {@code multiPointItemsUpdated} asks the engine to take the items. */
public class MultiPointOverlayOptions extends BaseOptions {
    public BitmapDescriptor bitmapDescriptor;
    public float anchorU = 0.5f;
    public float anchorV = 0.5f;
    public boolean multiPointItemsUpdated;
    public List<MultiPointItem> multiPointItems;
    public boolean enable = true;

    public MultiPointOverlayOptions() {
        super("MultiPointOverlayOptions");
    }
}
