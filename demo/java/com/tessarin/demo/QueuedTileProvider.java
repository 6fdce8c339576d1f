package com.tessarin.demo;

import com.orvo.api.maps.model.Tile;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import com.tessarin.base.qx.tarn.bean.TileProviderInner;
import com.tessarin.base.qx.tarn.bean.TileReqTaskHandle;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.util.ArrayList;
import java.util.List;

/**
 * An app's tile provider whose requests are answered on the GL thread before its layer draws: a request (on any
 * thread) first fetches its tile's body ({@link #fetch}: none by default, so it is ready at once), and once the
 * body is there {@link #answerQueued} hands the request the tile {@link #tileFor} makes through the layer's
 * "finishTileReqTask" call on the overlay of the provider's id. A cancelled request is forgotten, whether its
 * body is still on its way or already there.
 */
abstract class QueuedTileProvider extends TileProviderInner {
    // A tile answered with its content (TileReqTaskHandle.status); 0 is a failed one.
    private static final int TILE_LOADED = 1;

    /** A request asked and not yet answered, with its body once fetched. */
    private static final class Asked {
        final TileSourceReq request;
        final TileReqTaskHandle handle;
        boolean fetched;
        byte[] body;

        Asked(TileSourceReq request, TileReqTaskHandle handle) {
            this.request = request;
            this.handle = handle;
        }
    }

    private final String overlayId;
    private final List<Asked> asked = new ArrayList<>();
    private int answered;

    QueuedTileProvider(String overlayId) {
        this.overlayId = overlayId;
    }

    /** The tile of the request from its fetched body (null when it has none); null answers it as failed. */
    abstract Tile tileFor(TileSourceReq request, byte[] body);

    /**
     * Starts fetching the request's body; {@link #fetched} takes it when it is there (on any thread). By default
     * there is nothing to fetch: the request is ready at once.
     */
    void fetch(TileSourceReq request, TileReqTaskHandle handle) {
        fetched(handle, null);
    }

    /** The body of a request fetched (null when it could not be); nothing for a request cancelled meanwhile. */
    final synchronized void fetched(TileReqTaskHandle handle, byte[] body) {
        Asked entry = find(handle);
        if (entry == null) return;
        entry.fetched = true;
        entry.body = body;
    }

    @Override
    public void getTile(TileSourceReq request, TileReqTaskHandle handle) {
        if (request == null || handle == null) return;
        synchronized (this) {
            asked.add(new Asked(request, handle));
        }
        fetch(request, handle);
    }

    @Override
    public synchronized void cancelTile(TileSourceReq request, TileReqTaskHandle handle) {
        Asked entry = find(handle);
        if (entry != null) asked.remove(entry);
    }

    /** Answers every request whose body is there through the layer (outside the provider's lock). */
    void answerQueued(OrvoNativeGlOverlayLayer layer) {
        List<Asked> ready = new ArrayList<>();
        synchronized (this) {
            for (Asked entry : asked) {
                if (entry.fetched) ready.add(entry);
            }
            asked.removeAll(ready);
        }
        for (Asked entry : ready) {
            Tile tile = tileFor(entry.request, entry.body);
            TileReqTaskHandle handle = entry.handle;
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

    /** The requests asked and not answered yet (their bodies on their way or waiting for the GL thread). */
    synchronized int waiting() {
        return asked.size();
    }

    private Asked find(TileReqTaskHandle handle) {
        for (Asked entry : asked) {
            if (entry.handle == handle) return entry;
        }
        return null;
    }
}
