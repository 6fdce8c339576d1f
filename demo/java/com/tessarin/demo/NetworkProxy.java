package com.tessarin.demo;

import com.tessarin.base.qx.tarn.NetworkProxyManager;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.Arrays;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The demo's network layer: performs the engine's requests with {@link HttpClient} on worker threads and delivers
 * the answers through the delivery natives. Only loopback addresses are fetched; any other request is refused.
 */
final class NetworkProxy extends NetworkProxyManager {
    private static final int WORKERS = 4;
    private static final int CHUNK_BYTES = 64 * 1024;
    private static final Duration TIMEOUT = Duration.ofSeconds(60);
    private static final int STATUS_OK = 200;
    private static final int STATUS_NONE = 0;
    private static final int REFUSED = -1;
    private static final int ACCEPTED = 0;

    private final AtomicInteger workerCount = new AtomicInteger();
    private final ExecutorService workers = Executors.newFixedThreadPool(WORKERS, r -> {
        Thread t = new Thread(r, "demo-net-" + workerCount.incrementAndGet());
        t.setDaemon(true);
        return t;
    });
    private final HttpClient client = HttpClient.newBuilder().connectTimeout(TIMEOUT).build();

    /** What the engine hands over for one request. */
    static final class Record {
        String url;
        String urlParams;
        long handle;

        /** The record's fields, every length checked; null for a record that does not hold together. */
        static Record parse(byte[] bytes) {
            if (bytes == null) return null;
            ByteBuffer in = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
            Record r = new Record();
            r.url = text(in);
            String body = text(in);
            String headers = text(in);
            r.urlParams = text(in);
            String sign = text(in);
            if (r.url == null || body == null || headers == null || r.urlParams == null || sign == null) return null;
            if (in.remaining() < Long.BYTES) return null;
            r.handle = in.getLong();
            return r;
        }

        private static String text(ByteBuffer in) {
            if (in.remaining() < Integer.BYTES) return null;
            int length = in.getInt();
            if (length < 0 || length > in.remaining()) return null;
            byte[] bytes = new byte[length];
            in.get(bytes);
            return new String(bytes, StandardCharsets.UTF_8);
        }

        String target() {
            if (urlParams.isEmpty()) return url;
            return url + (url.contains("?") ? "&" : "?") + urlParams;
        }
    }

    @Override
    public int requireMapDataAsyn(int requestId, byte[] bytes) {
        Record r = Record.parse(bytes);
        if (r == null || r.handle == 0) return REFUSED;
        URI uri;
        try {
            uri = URI.create(r.target());
        } catch (IllegalArgumentException e) {
            return REFUSED;
        }
        if (!"http".equals(uri.getScheme()) || !"127.0.0.1".equals(uri.getHost())) return REFUSED;
        try {
            workers.execute(() -> perform(uri, r.handle));
        } catch (RuntimeException e) {
            return REFUSED;
        }
        return ACCEPTED;
    }

    private void perform(URI uri, long handle) {
        try {
            HttpRequest request = HttpRequest.newBuilder(uri).timeout(TIMEOUT).GET().build();
            HttpResponse<byte[]> response = client.send(request, HttpResponse.BodyHandlers.ofByteArray());
            int status = response.statusCode();
            if (status != STATUS_OK) {
                nativeFailedDownLoad(handle, status, 0, 0, 0);
                return;
            }
            byte[] body = response.body();
            for (int at = 0; at < body.length; at += CHUNK_BYTES) {
                nativeReceiveNetData(Arrays.copyOfRange(body, at, Math.min(body.length, at + CHUNK_BYTES)), handle);
            }
            nativeFinishDownLoad(handle, 0, 0, 0);
        } catch (InterruptedException e) {
            nativeCancelDownLoad(handle, 0, 0, 0);
            Thread.currentThread().interrupt();
        } catch (Exception e) {
            nativeFailedDownLoad(handle, STATUS_NONE, 0, 0, 0);
        }
    }

    /** Stops taking work and waits a while for the running requests. */
    void shutdown() {
        workers.shutdown();
        try {
            workers.awaitTermination(TIMEOUT.toSeconds(), TimeUnit.SECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
