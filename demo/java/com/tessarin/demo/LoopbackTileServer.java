package com.tessarin.demo;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URI;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.atomic.AtomicInteger;
import javax.imageio.ImageIO;

/**
 * The app's tile server on the loopback interface (an ephemeral port of 127.0.0.1, never another address): each
 * kind of tile is served under a path of its own as {@code /KIND/z/x/y}, with the body the kind's source gives for
 * that tile. Anything else, a malformed tile address or a tile the source has no body for, is answered 404. One
 * thread serves the requests; {@link #close} stops it.
 */
final class LoopbackTileServer implements AutoCloseable {
    /** The body of one tile; null when there is none. */
    interface TileSource {
        byte[] body(int z, int x, int y);
    }

    private static final int NOT_FOUND = 404;
    private static final int OK = 200;
    // The parts of a tile's path after its kind: z, x and y.
    private static final int TILE_PATH_PARTS = 3;
    // Levels a tile address may name.
    private static final int MAX_LEVEL = 30;

    private final HttpServer server;
    private final ExecutorService thread = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "loopback-tile-server");
        t.setDaemon(true);
        return t;
    });
    private final Map<String, Kind> kinds = new ConcurrentHashMap<>();
    private final AtomicInteger served = new AtomicInteger();

    private static final class Kind {
        final String contentType;
        final TileSource source;

        Kind(String contentType, TileSource source) {
            this.contentType = contentType;
            this.source = source;
        }
    }

    /** Starts the server on an ephemeral port of the loopback interface. */
    LoopbackTileServer() throws IOException {
        server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        server.createContext("/", this::serve);
        server.setExecutor(thread);
        server.start();
    }

    /** Serves the tiles of {@code kind} (letters, digits and '-') from the source. */
    void add(String kind, String contentType, TileSource source) {
        kinds.put(kind, new Kind(contentType, source));
    }

    /** The address of tile (z, x, y) of the kind. */
    URI tileUri(String kind, int z, int x, int y) {
        InetSocketAddress at = server.getAddress();
        return URI.create("http://" + at.getAddress().getHostAddress() + ":" + at.getPort() + "/" + kind + "/" + z
                + "/" + x + "/" + y);
    }

    /** Tiles served with a body so far. */
    int served() {
        return served.get();
    }

    @Override
    public void close() {
        server.stop(0);
        thread.shutdownNow();
    }

    /** A square RGBA image (rows of {@code side} pixels, top row first) as PNG bytes; null when it cannot be. */
    static byte[] png(byte[] rgba, int side) {
        if (rgba == null || side <= 0 || rgba.length < side * side * 4) return null;
        BufferedImage image = new BufferedImage(side, side, BufferedImage.TYPE_INT_ARGB);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                int at = (y * side + x) * 4;
                int argb = (rgba[at + 3] & 0xff) << 24 | (rgba[at] & 0xff) << 16 | (rgba[at + 1] & 0xff) << 8
                        | (rgba[at + 2] & 0xff);
                image.setRGB(x, y, argb);
            }
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try {
            return ImageIO.write(image, "png", out) ? out.toByteArray() : null;
        } catch (IOException e) {
            return null;
        }
    }

    private void serve(HttpExchange exchange) throws IOException {
        try (exchange) {
            byte[] body = bodyOf(exchange.getRequestURI().getPath());
            if (body == null || !"GET".equals(exchange.getRequestMethod())) {
                exchange.sendResponseHeaders(NOT_FOUND, -1);
                return;
            }
            exchange.getResponseHeaders().set("Content-Type", kindOf(exchange.getRequestURI().getPath()).contentType);
            exchange.sendResponseHeaders(OK, body.length);
            try (OutputStream out = exchange.getResponseBody()) {
                out.write(body);
            }
            served.incrementAndGet();
        }
    }

    private Kind kindOf(String path) {
        String[] parts = path.split("/");
        return parts.length == TILE_PATH_PARTS + 2 ? kinds.get(parts[1]) : null;
    }

    /** The body of the tile the path names; null for a path that names none. */
    private byte[] bodyOf(String path) {
        Kind kind = kindOf(path);
        if (kind == null) return null;
        String[] parts = path.split("/");
        int[] zxy = new int[TILE_PATH_PARTS];
        for (int i = 0; i < TILE_PATH_PARTS; ++i) {
            try {
                zxy[i] = Integer.parseInt(parts[i + 2]);
            } catch (NumberFormatException e) {
                return null;
            }
        }
        int z = zxy[0];
        if (z < 0 || z > MAX_LEVEL) return null;
        long side = 1L << z;
        if (zxy[1] < 0 || zxy[1] >= side || zxy[2] < 0 || zxy[2] >= side) return null;
        return kind.source.body(z, zxy[1], zxy[2]);
    }
}
