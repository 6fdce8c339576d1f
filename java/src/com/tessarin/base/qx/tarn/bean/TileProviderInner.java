package com.tessarin.base.qx.tarn.bean;

import com.orvo.api.maps.model.TileOverlaySource;
import java.util.ArrayList;
import java.util.List;

/** The application's tile provider: its sources, and the tiles it answers. */
public class TileProviderInner {
    public List<TileOverlaySource> mTileSource = new ArrayList<>();

    /** Starts loading a tile; the answer goes back with the handle. */
    public void getTile(TileSourceReq request, TileReqTaskHandle handle) {}

    public void cancelTile(TileSourceReq request, TileReqTaskHandle handle) {}

    public int getTileWidth() {
        return 256;
    }

    public int getTileHeight() {
        return 256;
    }
}
