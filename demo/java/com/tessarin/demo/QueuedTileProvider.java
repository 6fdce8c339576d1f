package com.tessarin.demo;

import com.orvo.api.maps.model.Tile;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import com.tessarin.base.qx.tarn.bean.TileProviderInner;
import com.tessarin.base.qx.tarn.bean.TileReqTaskHandle;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.util.ArrayList;
import java.util.List;

/**
 * An app's tile provider whose requests queue as they come (on any thread) and are answered on the GL thread
 * before its layer draws: {@link #answerQueued} hands each queued request the tile {@link #tileFor} makes through
 * the layer's "finishTileReqTask" call on the overlay of the provider's id. A cancelled request leaves the queue.
 */
abstract class QueuedTileProvider extends TileProviderInner {
    // A tile answered with its content (TileReqTaskHandle.status); 0 is a failed one.
    private static final int TILE_LOADED = 1;

    private final String overlayId;
    private final List<TileReqTaskHandle> queued = new ArrayList<>();
    private final List<TileSourceReq> requests = new ArrayList<>();
    private int answered;

    QueuedTileProvider(String overlayId) {
        this.overlayId = overlayId;
    }

    /** The tile of the request; null answers it as failed. */
    abstract Tile tileFor(TileSourceReq request);

    @Override
    public synchronized void getTile(TileSourceReq request, TileReqTaskHandle handle) {
        if (request == null || handle == null) return;
        queued.add(handle);
        requests.add(request);
    }

    @Override
    public synchronized void cancelTile(TileSourceReq request, TileReqTaskHandle handle) {
        int at = queued.indexOf(handle);
        if (at < 0) return;
        queued.remove(at);
        requests.remove(at);
    }

    /** Answers every queued request through the layer (outside the queue's lock). */
    void answerQueued(OrvoNativeGlOverlayLayer layer) {
        List<TileReqTaskHandle> handles;
        List<TileSourceReq> asked;
        synchronized (this) {
            if (queued.isEmpty()) return;
            handles = new ArrayList<>(queued);
            asked = new ArrayList<>(requests);
            queued.clear();
            requests.clear();
        }
        for (int i = 0; i < handles.size(); ++i) {
            Tile tile = tileFor(asked.get(i));
            TileReqTaskHandle handle = handles.get(i);
            handle.tile = tile != null ? tile : new Tile();
            handle.status = tile != null ? TILE_LOADED : 0;
            layer.nativeGetNativeOverlayProperties(overlayId, "finishTileReqTask", new Object[] {handle});
            if (tile != null) {
                synchronized (this) {
                    ++answered;
                }
            }
        }
    }

    /** The requests answered with a tile so far. */
    synchronized int answered() {
        return answered;
    }
}
