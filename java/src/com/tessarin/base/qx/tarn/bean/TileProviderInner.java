package com.tessarin.base.qx.tarn.bean;

import com.orvo.api.maps.model.TileOverlaySource;
import java.util.ArrayList;
import java.util.List;

/** The application's tile provider: its sources, and the tiles it answers. */
public class TileProviderInner {
    public List<TileOverlaySource> mTileSource = new ArrayList<>();
}
