package com.tessarin.demo;

import android.graphics.Bitmap;
import com.tessarin.base.qx.tarn.bean.TileReqTaskHandle;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.time.Duration;
import java.util.function.Function;
import javax.imageio.ImageIO;

/**
 * An app's tile provider that downloads each tile's body (java.net.http, asynchronously) from the address
 * {@code address} gives for the request, and answers the request on the GL thread with the tile
 * {@link #tileFor} makes of it. A failed download (no answer, a status other than 200) gives the request no body.
 */
abstract class HttpTileProvider extends QueuedTileProvider {
    private static final int OK = 200;
    // A download that takes longer fails (the server is on this machine).
    private static final Duration REQUEST_TIMEOUT = Duration.ofSeconds(60);

    private final HttpClient client;
    private final Function<TileSourceReq, URI> address;

    HttpTileProvider(String overlayId, HttpClient client, Function<TileSourceReq, URI> address) {
        super(overlayId);
        this.client = client;
        this.address = address;
    }

    @Override
    void fetch(TileSourceReq request, TileReqTaskHandle handle) {
        URI uri = address.apply(request);
        if (uri == null) {
            fetched(handle, null);
            return;
        }
        HttpRequest get = HttpRequest.newBuilder(uri).timeout(REQUEST_TIMEOUT).GET().build();
        client.sendAsync(get, HttpResponse.BodyHandlers.ofByteArray())
                .whenComplete((response, failure) -> fetched(handle,
                        failure == null && response != null && response.statusCode() == OK ? response.body() : null));
    }

    /** A PNG body as an ARGB_8888 bitmap (RGBA bytes, not premultiplied); null for bytes that are no image. */
    static Bitmap bitmapOf(byte[] png) {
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
}
