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
 * An app's tile provider that downloads every tile it is asked for (on threads of its own) from
 * {@code base + "?z=&x=&y="} on a loopback tile server the test started. The body is answered as it came (the
 * encoded bytes of a vector tile) or, for a provider of images, decoded from PNG into an ARGB_8888 bitmap.
 * Downloaded tiles are handed out by {@link #takeAnswers} on the map's GL thread, to be answered through the
 * overlay layer's "finishTileReqTask" call; a download that failed is answered as failed. A cancelled request is
 * forgotten. The app's tile sources (what a terrain provider lists) are added with {@link #addSource}; a
 * subclass may leave some requests undownloaded ({@link #downloads}).
 */
public class LoopbackTileOverlayProvider extends TileProviderInner {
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
    private final boolean images;
    private final String imageName;
    private final List<Asked> asked = new ArrayList<>();
    private final ExecutorService downloads = Executors.newFixedThreadPool(DOWNLOAD_THREADS, r -> {
        Thread t = new Thread(r, "tile-downloads");
        t.setDaemon(true);
        return t;
    });
    private int requests;
    private int answered;
    private int failed;

    /**
     * Tiles from {@code base}; {@code images} makes every body a bitmap named {@code imageName}, else the bytes
     * are the tile's data.
     */
    public LoopbackTileOverlayProvider(String base, boolean images, String imageName) {
        this.base = base;
        this.images = images;
        this.imageName = imageName;
    }

    /** Adds a tile source of the app: its id, type, levels and whether its tiles may be kept on disk. */
    public void addSource(int id, int type, int minZoom, int maxZoom, boolean cacheEnabled) {
        TileOverlaySource source = new TileOverlaySource();
        source.id = id;
        source.type = type;
        source.minZoom = minZoom;
        source.maxZoom = maxZoom;
        source.cacheEnabled = cacheEnabled;
        mTileSource.add(source);
    }

    @Override
    public void getTile(TileSourceReq request, TileReqTaskHandle handle) {
        if (request == null || handle == null) return;
        Asked entry = new Asked(request, handle);
        synchronized (this) {
            asked.add(entry);
            ++requests;
        }
        if (!downloads(request)) {
            fetched(entry, null);
            return;
        }
        String address = base + "?z=" + request.zoom + "&x=" + request.x + "&y=" + request.y;
        downloads.execute(() -> fetched(entry, download(address)));
    }

    /** Whether {@code request} is downloaded; one that is not is answered as failed. */
    protected boolean downloads(TileSourceReq request) {
        return true;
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
            Tile tile = tileOf(entry.body);
            entry.handle.tile = tile != null ? tile : new Tile();
            entry.handle.status = tile != null ? TILE_LOADED : 0;
            handles[i] = entry.handle;
            synchronized (this) {
                if (tile != null) {
                    ++answered;
                } else {
                    ++failed;
                }
            }
        }
        return handles;
    }

    /** Requests the engine made so far. */
    public synchronized int requests() {
        return requests;
    }

    /** Requests answered with their tile so far. */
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
     * The white line image (2 x 1, opaque) an app answers its overlay layer's built-in line images with, so that
     * the vector tiles' roads and outlines are drawn in their styles' colours.
     */
    public static BitmapDescriptor whiteLineImage() {
        Bitmap bitmap = Bitmap.createBitmap(2, 1, Bitmap.Config.ARGB_8888);
        byte[] row = {(byte) 0xff, (byte) 0xff, (byte) 0xff, (byte) 0xff, (byte) 0xff, (byte) 0xff, (byte) 0xff,
            (byte) 0xff};
        bitmap.pixels().put(0, row, 0, row.length);
        return new BitmapDescriptor(bitmap, "app-line-white");
    }

    private Tile tileOf(byte[] body) {
        if (body == null) return null;
        Tile tile = new Tile();
        tile.width = getTileWidth();
        tile.height = getTileHeight();
        if (!images) {
            tile.data = body;
            return tile;
        }
        Bitmap bitmap = bitmapOf(body);
        if (bitmap == null) return null;
        tile.isBitmap = true;
        tile.bitmapDescriptor = new BitmapDescriptor(bitmap, imageName);
        tile.width = bitmap.getWidth();
        tile.height = bitmap.getHeight();
        return tile;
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

    /** A PNG body as an ARGB_8888 bitmap (RGBA bytes, not premultiplied); null for bytes that are no image. */
    private static Bitmap bitmapOf(byte[] png) {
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
}
