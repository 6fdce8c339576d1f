package com.tessarin.base.qx.tarn.bean;

import com.orvo.api.maps.model.Tile;

/** A tile request in flight: its native task, the tile answered and its status. */
public class TileReqTaskHandle {
    public long nativeObj;
    public Tile tile;
    public int status;
}
