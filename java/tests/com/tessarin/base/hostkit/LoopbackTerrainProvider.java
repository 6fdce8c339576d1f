package com.tessarin.base.hostkit;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.Tile;
import com.orvo.api.maps.model.TileOverlaySource;
import com.tessarin.base.qx.tarn.bean.TileProviderInner;
import com.tessarin.base.qx.tarn.bean.TileReqTaskHandle;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import javax.imageio.ImageIO;

/**
 * An app's terrain tile provider as an app writes one: its sources are an elevation layer and the map-texture
 * layer, and every elevation tile is downloaded (on a thread of its own) from {@code base + "?z=&x=&y="} on the
 * loopback tile server the test started, as an RGB-encoded DEM PNG. Downloaded tiles are handed out by
 * {@link #takeAnswers} on the map's GL thread, to be answered through the overlay layer's "finishTileReqTask"
 * call; a request of another source, or one whose download failed, is answered as failed. A cancelled request is
 * forgotten.
 */
public class LoopbackTerrainProvider extends TileProviderInner {
    // TileReqTaskHandle.status of a tile answered with its content.
    private static final int TILE_LOADED = 1;
    private static final int HTTP_OK = 200;
    // A download that takes longer fails (the server is on this machine).
    private static final int TIMEOUT_MS = 60000;
    private static final int DOWNLOAD_THREADS = 2;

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

    private final String base;
    private final int elevationSource;
    private final List<Asked> asked = new ArrayList<>();
    private final ExecutorService downloads = Executors.newFixedThreadPool(DOWNLOAD_THREADS, r -> {
        Thread t = new Thread(r, "terrain-downloads");
        t.setDaemon(true);
        return t;
    });
    private int answered;
    private int failed;

    /**
     * Elevation of source {@code elevationId} (type {@code elevationType}) from {@code base}, levels
     * {@code minZoom} to {@code maxZoom}; the map textures are source {@code textureId} (type
     * {@code textureType}).
     */
    public LoopbackTerrainProvider(String base, int elevationId, int elevationType, int textureId, int textureType,
            int minZoom, int maxZoom) {
        this.base = base;
        this.elevationSource = elevationId;
        mTileSource.add(source(elevationId, elevationType, minZoom, maxZoom));
        mTileSource.add(source(textureId, textureType, minZoom, maxZoom));
    }

    @Override
    public void getTile(TileSourceReq request, TileReqTaskHandle handle) {
        if (request == null || handle == null) return;
        Asked entry = new Asked(request, handle);
        synchronized (this) {
            asked.add(entry);
        }
        if (request.sourceType != elevationSource) {
            fetched(entry, null);
            return;
        }
        String address = base + "?z=" + request.zoom + "&x=" + request.x + "&y=" + request.y;
        downloads.execute(() -> fetched(entry, download(address)));
    }

    @Override
    public synchronized void cancelTile(TileSourceReq request, TileReqTaskHandle handle) {
        asked.removeIf(entry -> entry.handle == handle);
    }

    /**
     * The requests whose download ended, each with its tile and status set as the app answers it; the caller
     * hands each to the overlay layer's "finishTileReqTask" call on the map's GL thread.
     */
    public TileReqTaskHandle[] takeAnswers() {
        List<Asked> ready = new ArrayList<>();
        synchronized (this) {
            for (Asked entry : asked) {
                if (entry.fetched) ready.add(entry);
            }
            asked.removeAll(ready);
        }
        TileReqTaskHandle[] handles = new TileReqTaskHandle[ready.size()];
        for (int i = 0; i < handles.length; ++i) {
            Asked entry = ready.get(i);
            Bitmap bitmap = bitmapOf(entry.body);
            Tile tile = new Tile();
            if (bitmap != null) {
                tile.isBitmap = true;
                tile.bitmapDescriptor = new BitmapDescriptor(bitmap, "terrain-dem");
                tile.width = bitmap.getWidth();
                tile.height = bitmap.getHeight();
            }
            entry.handle.tile = tile;
            entry.handle.status = bitmap != null ? TILE_LOADED : 0;
            handles[i] = entry.handle;
            synchronized (this) {
                if (bitmap != null) {
                    ++answered;
                } else {
                    ++failed;
                }
            }
        }
        return handles;
    }

    /** Elevation tiles answered with their DEM so far. */
    public synchronized int answered() {
        return answered;
    }

    /** Requests answered as failed so far. */
    public synchronized int failed() {
        return failed;
    }

    /** Requests asked and not answered yet. */
    public synchronized int waiting() {
        return asked.size();
    }

    /** Stops the download threads. */
    public void close() {
        downloads.shutdownNow();
    }

    /**
     * The six faces of a sky (+x, -x, +y, -y, +z, -z; +z up), {@code side} pixels square: the side faces from
     * the horizon's colour at their lower half to the zenith's at their top, the top face the zenith's, the
     * bottom face the horizon's.
     */
    public static List<BitmapDescriptor> skyFaces(int side, int zenithRgb, int horizonRgb) {
        List<BitmapDescriptor> faces = new ArrayList<>();
        for (int face = 0; face < 6; ++face) {
            Bitmap bitmap = Bitmap.createBitmap(side, side, Bitmap.Config.ARGB_8888);
            byte[] row = new byte[side * 4];
            for (int y = 0; y < side; ++y) {
                // Rows top first: 1 at the top, 0 at the middle and below.
                double up = face == 4 ? 1.0 : face == 5 ? 0.0 : Math.max(0.0, 1.0 - 2.0 * y / (side - 1.0));
                for (int x = 0; x < side; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        int shift = 16 - 8 * c;
                        int zenith = (zenithRgb >> shift) & 0xff;
                        int horizon = (horizonRgb >> shift) & 0xff;
                        row[x * 4 + c] = (byte) Math.round(horizon + (zenith - horizon) * up);
                    }
                    row[x * 4 + 3] = (byte) 0xff;
                }
                bitmap.pixels().put(y * bitmap.getRowBytes(), row, 0, row.length);
            }
            faces.add(new BitmapDescriptor(bitmap, "sky-" + face));
        }
        return faces;
    }

    private synchronized void fetched(Asked entry, byte[] body) {
        entry.fetched = true;
        entry.body = body;
    }

    private static byte[] download(String address) {
        HttpURLConnection connection = null;
        try {
            connection = (HttpURLConnection) new URL(address).openConnection();
            connection.setConnectTimeout(TIMEOUT_MS);
            connection.setReadTimeout(TIMEOUT_MS);
            if (connection.getResponseCode() != HTTP_OK) return null;
            try (InputStream in = connection.getInputStream()) {
                ByteArrayOutputStream out = new ByteArrayOutputStream();
                byte[] buffer = new byte[8192];
                for (int n; (n = in.read(buffer)) > 0;) out.write(buffer, 0, n);
                return out.toByteArray();
            }
        } catch (IOException e) {
            return null;
        } finally {
            if (connection != null) connection.disconnect();
        }
    }

    /** A PNG body as an ARGB_8888 bitmap (RGBA bytes); null for bytes that are no image. */
    private static Bitmap bitmapOf(byte[] png) {
        if (png == null) return null;
        BufferedImage image;
        try {
            image = ImageIO.read(new ByteArrayInputStream(png));
        } catch (IOException e) {
            return null;
        }
        if (image == null) return null;
        int width = image.getWidth();
        int height = image.getHeight();
        Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        byte[] row = new byte[width * 4];
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int argb = image.getRGB(x, y);
                row[x * 4] = (byte) (argb >> 16);
                row[x * 4 + 1] = (byte) (argb >> 8);
                row[x * 4 + 2] = (byte) argb;
                row[x * 4 + 3] = (byte) (argb >>> 24);
            }
            bitmap.pixels().put(y * bitmap.getRowBytes(), row, 0, row.length);
        }
        return bitmap;
    }

    private static TileOverlaySource source(int id, int type, int minZoom, int maxZoom) {
        TileOverlaySource source = new TileOverlaySource();
        source.id = id;
        source.type = type;
        source.minZoom = minZoom;
        source.maxZoom = maxZoom;
        return source;
    }
}
