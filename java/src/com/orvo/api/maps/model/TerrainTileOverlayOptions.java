package com.orvo.api.maps.model;

import com.tessarin.base.qx.tarn.bean.TileProviderInner;
import java.util.List;

/** Terrain built from the app's tile sources. */
public class TerrainTileOverlayOptions extends BaseOptions {
    public List<TileOverlaySource> mTileSource;
    public TileProviderInner mTileProvider;
    public boolean mVisible = true;

    public TerrainTileOverlayOptions() {
        super("TerrainTileOverlayOptions");
    }
}
