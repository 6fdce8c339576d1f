package com.tessarin.demo;

import com.tessarin.base.qx.tarn.NetworkProxyManager;
import java.net.URI;
import java.net.URLDecoder;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The demo's network layer: performs the engine's requests with {@link HttpClient} on worker threads and delivers
 * the answers through the delivery natives. A request the engine marks as a POST is sent with its body as it is
 * (bytes, not text) and its headers; the others are GETs. Only loopback addresses are fetched; any other request is
 * refused.
 */
final class NetworkProxy extends NetworkProxyManager {
    // Requests performed at once; the HTTP client's pool keeps at most this many connections to the tile server.
    static final int WORKERS = 4;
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
    private final HttpClient client = clientBuilder().connectTimeout(TIMEOUT).build();
    // Seconds an idle pooled connection of the demo's HTTP clients stays open. The fixture city's tile server ends a
    // kept-alive connection only when the client closes it or after its own keep-alive of five seconds, and its stop
    // waits for every connection to end; the VM's clients keep theirs for twenty minutes by default, and this VM's
    // clients cannot be closed. Closed after a second idle, they are gone by the time the host stops the server,
    // whose stop took most of five seconds of every run before.
    private static final String KEEP_ALIVE_PROPERTY = "jdk.httpclient.keepalive.timeout";
    private static final String KEEP_ALIVE_SECONDS = "1";

    /**
     * A builder of the demo's HTTP clients, their idle connections closed after {@link #KEEP_ALIVE_SECONDS}. The VM
     * reads the setting once, when its first client is made: every client of the demo comes from here.
     */
    static HttpClient.Builder clientBuilder() {
        synchronized (NetworkProxy.class) {
            if (System.getProperty(KEEP_ALIVE_PROPERTY) == null) {
                System.setProperty(KEEP_ALIVE_PROPERTY, KEEP_ALIVE_SECONDS);
            }
        }
        return HttpClient.newBuilder();
    }

    // The requests taken and not ended yet, by their handles: the engine's cancel stops them.
    private final ConcurrentHashMap<Long, Future<?>> running = new ConcurrentHashMap<>();

    /**
     * What the engine hands over for one request, little-endian: the URL, the body (bytes), the headers and the URL
     * parameters ("key=value&amp;" per entry, both percent-encoded), the sign parameters, the request handle, a count
     * of one-byte values (2) and those values, then the POST, no-compression and body-from-parameters words.
     */
    static final class Record {
        private static final int BYTE_VALUE_COUNT = 2;
        private static final int MAX_URL_BYTES = 64 * 1024;
        private static final int MAX_TEXT_BYTES = 1024 * 1024;
        private static final int MAX_BODY_BYTES = 64 * 1024 * 1024;

        String url;
        byte[] body;
        final List<String[]> headers = new ArrayList<>();
        // The parameters as the engine encoded them: "key=value" joined by '&'.
        String query;
        long handle;
        boolean post;

        /** The record's fields, every length checked; null for a record that does not hold together. */
        static Record parse(byte[] bytes) {
            if (bytes == null) return null;
            ByteBuffer in = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
            Record r = new Record();
            byte[] url = field(in, MAX_URL_BYTES);
            r.body = field(in, MAX_BODY_BYTES);
            byte[] headers = field(in, MAX_TEXT_BYTES);
            byte[] params = field(in, MAX_TEXT_BYTES);
            byte[] sign = field(in, MAX_TEXT_BYTES);
            if (url == null || r.body == null || headers == null || params == null || sign == null) return null;
            if (in.remaining() < Long.BYTES + Integer.BYTES) return null;
            r.handle = in.getLong();
            if (in.getInt() != BYTE_VALUE_COUNT || in.remaining() < BYTE_VALUE_COUNT + 3 * Integer.BYTES) return null;
            in.position(in.position() + BYTE_VALUE_COUNT);
            r.post = in.getInt() != 0;
            in.getInt(); // no compression: the answer is taken as it comes
            in.getInt(); // body from the parameters: the body field already holds what is sent
            if (in.hasRemaining()) return null;
            r.url = new String(url, StandardCharsets.UTF_8);
            String query = new String(params, StandardCharsets.UTF_8);
            r.query = query.endsWith("&") ? query.substring(0, query.length() - 1) : query;
            return r.readHeaders(new String(headers, StandardCharsets.UTF_8)) ? r : null;
        }

        private static byte[] field(ByteBuffer in, int limit) {
            if (in.remaining() < Integer.BYTES) return null;
            int length = in.getInt();
            if (length < 0 || length > limit || length > in.remaining()) return null;
            byte[] bytes = new byte[length];
            in.get(bytes);
            return bytes;
        }

        /** The "key=value&amp;" entries, decoded; false for an entry without '=' or with a bad escape. */
        private boolean readHeaders(String text) {
            for (String entry : text.split("&")) {
                if (entry.isEmpty()) continue;
                int eq = entry.indexOf('=');
                if (eq < 0) return false;
                try {
                    headers.add(new String[] {decode(entry.substring(0, eq)), decode(entry.substring(eq + 1))});
                } catch (IllegalArgumentException e) {
                    return false;
                }
            }
            return true;
        }

        // Percent-decoding only: the engine escapes every character but the unreserved ones, so a '+' is its own.
        private static String decode(String text) {
            return URLDecoder.decode(text.replace("+", "%2B"), StandardCharsets.UTF_8);
        }

        String target() {
            if (query.isEmpty()) return url;
            return url + (url.contains("?") ? "&" : "?") + query;
        }
    }

    // Headers the HTTP client sets itself (it refuses them from the caller).
    private static final Set<String> CLIENT_HEADERS = Set.of("connection", "content-length", "expect", "host",
            "upgrade");

    /** Whether a header may go out as it is: a name without ':' and neither part able to start a new line. */
    static boolean sendable(String name, String value) {
        if (name.isEmpty() || name.indexOf(':') >= 0 || CLIENT_HEADERS.contains(name.toLowerCase(Locale.ROOT))) {
            return false;
        }
        for (String part : new String[] {name, value}) {
            if (part.indexOf('\r') >= 0 || part.indexOf('\n') >= 0 || part.indexOf('\0') >= 0) return false;
        }
        return true;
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
            // Filed before the work can start, so that the work's end always finds its own entry.
            synchronized (running) {
                running.put(r.handle, workers.submit(() -> perform(uri, r)));
            }
        } catch (RuntimeException e) {
            running.remove(r.handle);
            return REFUSED;
        }
        return ACCEPTED;
    }

    /**
     * The engine cancelled the request: its work is stopped (interrupted while it waits for the server, or never
     * started) and the request ends as cancelled; what the work still delivers is dropped by the engine.
     */
    @Override
    public void cancelMapDataAsyn(long request) {
        Future<?> work;
        synchronized (running) {
            work = running.remove(request);
        }
        if (work == null) return;
        work.cancel(true);
        nativeCancelDownLoad(request, 0, 0, 0);
    }

    private void perform(URI uri, Record r) {
        long handle = r.handle;
        try {
            performRequest(uri, r);
        } finally {
            synchronized (running) {
                running.remove(handle);
            }
        }
    }

    private void performRequest(URI uri, Record r) {
        long handle = r.handle;
        try {
            HttpRequest.Builder builder = HttpRequest.newBuilder(uri).timeout(TIMEOUT);
            for (String[] header : r.headers) {
                // An entry that could inject a line or that the client sets itself is dropped.
                if (sendable(header[0], header[1])) builder.header(header[0], header[1]);
            }
            HttpRequest request = (r.post ? builder.POST(HttpRequest.BodyPublishers.ofByteArray(r.body))
                    : builder.GET()).build();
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
