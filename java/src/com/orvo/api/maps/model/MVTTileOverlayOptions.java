package com.orvo.api.maps.model;

import com.tessarin.base.qx.tarn.bean.TileProviderInner;

/** Vector (MVT) tiles from the app's tile provider, drawn with one style layer. */
public class MVTTileOverlayOptions extends BaseOptions {
    public TileProviderInner tileProviderInner;
    public float zIndex;
    public boolean visible = true;
    public String layerId;

    public MVTTileOverlayOptions() {
        super("MVTTileOverlayOptions");
    }
}
