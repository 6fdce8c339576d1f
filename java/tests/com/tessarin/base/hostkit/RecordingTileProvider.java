package com.tessarin.base.hostkit;

import com.tessarin.base.qx.tarn.bean.TileProviderInner;
import com.tessarin.base.qx.tarn.bean.TileReqTaskHandle;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.util.ArrayList;
import java.util.List;

/** A tile provider that notes the requests it gets and answers a set tile size. */
public class RecordingTileProvider extends TileProviderInner {
    public final List<String> calls = new ArrayList<>();
    public int tileWidth = 256;
    public int tileHeight = 256;

    private static String describe(String kind, TileSourceReq request, TileReqTaskHandle handle) {
        return kind + " " + request.x + " " + request.y + " " + request.zoom + " " + request.sourceType + " task="
                + handle.nativeObj + " status=" + handle.status + " tile=" + (handle.tile == null ? "null" : "set");
    }

    public synchronized String[] takeCalls() {
        String[] out = calls.toArray(new String[0]);
        calls.clear();
        return out;
    }

    @Override
    public synchronized void getTile(TileSourceReq request, TileReqTaskHandle handle) {
        calls.add(describe("getTile", request, handle));
    }

    @Override
    public synchronized void cancelTile(TileSourceReq request, TileReqTaskHandle handle) {
        calls.add(describe("cancelTile", request, handle));
    }

    @Override
    public int getTileWidth() {
        return tileWidth;
    }

    @Override
    public int getTileHeight() {
        return tileHeight;
    }
}
