package com.orvo.api.maps.model;

import com.tessarin.base.qx.tarn.bean.TileProviderInner;

/** Raster tiles from the app's tile provider. */
public class TileOverlayOptions extends BaseOptions {
    public TileProviderInner mTileProvider;
    public boolean mVisible = true;
    public float mZIndex;
    public int memCacheSize;
    public long diskCacheSize;
    public String diskCacheDir;
    public boolean memoryCacheEnabled = true;
    public boolean diskCacheEnabled = true;

    public TileOverlayOptions() {
        super("TileOverlayOptions");
    }
}
