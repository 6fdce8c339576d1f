package com.tessarin.base.hostkit;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import com.tessarin.base.qx.tarn.NetworkProxyManager;
import java.io.InputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.After;
import org.junit.BeforeClass;
import org.junit.Test;

/** The network proxy natives: a Java proxy takes the engine's requests and delivers their answers. */
public class NetworkProxyTest {
    // Generous: the answers come from other threads of a loaded machine.
    private static final int WAIT_MS = 60000;

    private static String tileUrl;

    /** What the engine hands over for one request: its URL, URL parameters and handle. */
    static final class Record {
        String url;
        String urlParams;
        long handle;

        static Record parse(byte[] bytes) {
            ByteBuffer in = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
            Record r = new Record();
            r.url = text(in);
            text(in); // body
            text(in); // headers
            r.urlParams = text(in);
            text(in); // sign parameters
            r.handle = in.getLong();
            return r;
        }

        private static String text(ByteBuffer in) {
            byte[] bytes = new byte[in.getInt()];
            in.get(bytes);
            return new String(bytes, StandardCharsets.UTF_8);
        }
    }

    /** Keeps the records it is handed and the handles the engine cancels, and answers {@code answer}. */
    static final class RecordingProxy extends NetworkProxyManager {
        final List<Record> records = Collections.synchronizedList(new ArrayList<>());
        final List<Long> cancelled = Collections.synchronizedList(new ArrayList<>());
        volatile int answer = 0;

        @Override
        public int requireMapDataAsyn(int requestId, byte[] record) {
            records.add(Record.parse(record));
            return answer;
        }

        @Override
        public void cancelMapDataAsyn(long request) {
            cancelled.add(request);
        }
    }

    /**
     * Performs every request with real HTTP, delivering the body in chunks: on a
     * thread of its own, or (synchronous) before it answers.
     */
    static final class HttpProxy extends NetworkProxyManager {
        volatile boolean synchronous = false;

        @Override
        public int requireMapDataAsyn(int requestId, byte[] bytes) {
            Record r = Record.parse(bytes);
            if (synchronous) {
                perform(r);
            } else {
                new Thread(() -> perform(r), "http-proxy").start();
            }
            return 0;
        }

        private static void perform(Record r) {
            String target = r.urlParams.isEmpty() ? r.url : r.url + (r.url.contains("?") ? "&" : "?") + r.urlParams;
            try {
                HttpURLConnection c = (HttpURLConnection) new URL(target).openConnection();
                int status = c.getResponseCode();
                if (status != 200) {
                    NetworkProxyManager.nativeFailedDownLoad(r.handle, status, 0, 0, 0);
                    return;
                }
                try (InputStream body = c.getInputStream()) {
                    byte[] chunk = new byte[1024];
                    for (int n; (n = body.read(chunk)) > 0;) {
                        NetworkProxyManager.nativeReceiveNetData(Arrays.copyOf(chunk, n), r.handle);
                    }
                }
                NetworkProxyManager.nativeFinishDownLoad(r.handle, 1, 2, 3);
            } catch (Exception e) {
                NetworkProxyManager.nativeFailedDownLoad(r.handle, 0, 0, 0, 0);
            }
        }
    }

    /** Records the tile loads the engine reports. */
    public static final class TileLoads {
        final List<String> seen = Collections.synchronizedList(new ArrayList<>());

        public void onTileLoad(boolean success, long elapsed, String info) {
            synchronized (this) {
                seen.add((success ? "ok:" : "fail:") + info + (elapsed >= 0 ? "" : ":negative"));
                notifyAll();
            }
        }

        synchronized void awaitCount(int count) {
            long end = System.currentTimeMillis() + WAIT_MS;
            while (seen.size() < count && System.currentTimeMillis() < end) {
                try {
                    wait(100);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    return;
                }
            }
        }
    }

    private long proxyId;

    @BeforeClass
    public static void startServer() {
        HostKit.load();
        tileUrl = HostKit.startTileServer();
        assertNotNull(tileUrl);
    }

    @After
    public void dropProxy() {
        NetworkProxyManager.nativeSetTileLoadCallback(null);
        NetworkProxyManager.nativeDestroyNetworkProxy(proxyId);
        proxyId = 0;
    }

    private RecordingProxy installRecording() {
        RecordingProxy proxy = new RecordingProxy();
        proxyId = NetworkProxyManager.nativeCreateNetworkProxy(proxy);
        assertNotEquals(0, proxyId);
        NetworkProxyManager.nativeInitNetworkProxy(proxyId);
        return proxy;
    }

    private static long handleOfLast(RecordingProxy proxy) {
        return proxy.records.get(proxy.records.size() - 1).handle;
    }

    @Test
    public void deliveriesEndTheRequestOnce() {
        RecordingProxy proxy = installRecording();
        int before = HostKit.liveProxyRequests();
        // Each case: what the host delivers, and what reaches the requester.
        String[][] cases = {
            {"3+5 bytes, finish", "success 200 8"},
            {"304", "success 304 0"},
            {"404", "failure 404"},
        };
        for (String[] c : cases) {
            int id = HostKit.sendRequest(tileUrl + "?case=" + c[0].length());
            assertTrue(c[0], id > 0);
            long handle = handleOfLast(proxy);
            assertNotEquals(0, handle);
            switch (c[0]) {
                case "3+5 bytes, finish":
                    NetworkProxyManager.nativeReceiveNetData(new byte[] {1, 2, 3}, handle);
                    NetworkProxyManager.nativeReceiveNetData(new byte[] {4, 5, 6, 7, 8}, handle);
                    NetworkProxyManager.nativeFinishDownLoad(handle, 2, 3, 4);
                    break;
                case "304":
                    NetworkProxyManager.nativeFailedDownLoad(handle, 304, 0, 0, 0);
                    break;
                default:
                    NetworkProxyManager.nativeFailedDownLoad(handle, 404, 0, 0, 0);
                    break;
            }
            assertEquals(c[0], c[1], HostKit.requestOutcome(id, WAIT_MS));
            // Late deliveries find no request: nothing changes.
            NetworkProxyManager.nativeReceiveNetData(new byte[] {9}, handle);
            NetworkProxyManager.nativeFinishDownLoad(handle, 0, 0, 0);
            NetworkProxyManager.nativeFailedDownLoad(handle, 500, 0, 0, 0);
            NetworkProxyManager.nativeCancelDownLoad(handle, 0, 0, 0);
            assertEquals(c[0], c[1], HostKit.requestOutcome(id, WAIT_MS));
            if (c[0].startsWith("3+5")) {
                assertArrayEquals(new byte[] {1, 2, 3, 4, 5, 6, 7, 8}, HostKit.requestBody(id));
            }
        }
        assertEquals(before, HostKit.liveProxyRequests());
        // Handle 0 and a made-up handle do nothing.
        NetworkProxyManager.nativeReceiveNetData(new byte[] {1}, 0);
        NetworkProxyManager.nativeReceiveNetData(null, 0);
        NetworkProxyManager.nativeFinishDownLoad(0, 0, 0, 0);
        NetworkProxyManager.nativeFailedDownLoad(987654321L, 404, 0, 0, 0);
        assertEquals(before, HostKit.liveProxyRequests());
    }

    @Test
    public void aRefusedOrUnsentRequestFailsAtOnce() {
        RecordingProxy proxy = installRecording();
        proxy.answer = -1;
        int before = HostKit.liveProxyRequests();
        int refused = HostKit.sendRequest(tileUrl + "?refused=1");
        assertTrue(refused > 0);
        String refusedOutcome = HostKit.requestOutcome(refused, WAIT_MS);
        assertTrue(refusedOutcome.startsWith("failure"));
        assertEquals(before, HostKit.liveProxyRequests());
        // The refused request ended with its failure: deliveries under its
        // handle find nothing and change nothing.
        long refusedHandle = handleOfLast(proxy);
        NetworkProxyManager.nativeReceiveNetData(new byte[] {1, 2}, refusedHandle);
        NetworkProxyManager.nativeFinishDownLoad(refusedHandle, 0, 0, 0);
        NetworkProxyManager.nativeFailedDownLoad(refusedHandle, 500, 0, 0, 0);
        assertEquals(refusedOutcome, HostKit.requestOutcome(refused, WAIT_MS));
        assertEquals(0, HostKit.requestBody(refused).length);
        assertEquals(before, HostKit.liveProxyRequests());

        // Destroying a proxy that is not the installed one leaves the
        // installed one in place; ids of destroyed proxies and made-up ids
        // do nothing.
        proxy.answer = 0;
        long other = NetworkProxyManager.nativeCreateNetworkProxy(new RecordingProxy());
        assertNotEquals(proxyId, other);
        NetworkProxyManager.nativeDestroyNetworkProxy(other);
        NetworkProxyManager.nativeDestroyNetworkProxy(other);
        NetworkProxyManager.nativeInitNetworkProxy(other);
        NetworkProxyManager.nativeInitNetworkProxy(424242L);
        int kept = HostKit.sendRequest(tileUrl + "?kept=1");
        assertEquals(2, proxy.records.size());
        NetworkProxyManager.nativeCancelDownLoad(handleOfLast(proxy), 0, 0, 0);
        assertTrue(HostKit.requestOutcome(kept, WAIT_MS).startsWith("failure"));

        // Without an installed proxy nothing is handed to Java.
        NetworkProxyManager.nativeDestroyNetworkProxy(proxyId);
        proxyId = 0;
        int unsent = HostKit.sendRequest(tileUrl + "?unsent=1");
        assertTrue(HostKit.requestOutcome(unsent, WAIT_MS).startsWith("failure"));
        assertEquals(2, proxy.records.size());
        assertEquals(0, NetworkProxyManager.nativeCreateNetworkProxy(null));
    }

    @Test
    public void aJavaProxyFetchesTheFixtureTileOverHttp() {
        HttpProxy proxy = new HttpProxy();
        proxyId = NetworkProxyManager.nativeCreateNetworkProxy(proxy);
        NetworkProxyManager.nativeInitNetworkProxy(proxyId);
        TileLoads loads = new TileLoads();
        NetworkProxyManager.nativeSetTileLoadCallback(loads);

        int id = HostKit.sendRequest(tileUrl + "?tileType=4&tileId=7");
        assertTrue(id > 0);
        byte[] tile = HostKit.fixtureTile();
        assertEquals("success 200 " + tile.length, HostKit.requestOutcome(id, WAIT_MS));
        assertArrayEquals(tile, HostKit.requestBody(id));
        // The load is reported after the requester heard of it, on the
        // delivering thread.
        loads.awaitCount(1);
        assertEquals(Collections.singletonList("ok:bmd_tile:7:4"), loads.seen);

        // Without a listener the next load is reported to nobody. (Answered
        // before the hand-over returns, so that each request has ended,
        // report included, when it is sent.)
        proxy.synchronous = true;
        NetworkProxyManager.nativeSetTileLoadCallback(null);
        int again = HostKit.sendRequest(tileUrl + "?tileType=4&tileId=8");
        assertEquals("success 200 " + tile.length, HostKit.requestOutcome(again, WAIT_MS));
        NetworkProxyManager.nativeSetTileLoadCallback(loads);
        int third = HostKit.sendRequest(tileUrl + "?tileType=4&tileId=9");
        assertEquals("success 200 " + tile.length, HostKit.requestOutcome(third, WAIT_MS));
        assertEquals(Arrays.asList("ok:bmd_tile:7:4", "ok:bmd_tile:9:4"), loads.seen);
    }

    /**
     * A request the engine cancels while the host performs it reaches the Java proxy's cancel with its handle; the
     * caller has its cancel failure at once, and the host's later end of the request changes nothing.
     */
    @Test
    public void aRequestTheEngineCancelsIsCancelledAtTheJavaProxy() {
        RecordingProxy proxy = installRecording();
        int before = HostKit.liveProxyRequests();
        int id = HostKit.sendRequest(tileUrl + "?cancelled=1");
        assertTrue(id > 0);
        long handle = handleOfLast(proxy);
        assertTrue(proxy.cancelled.isEmpty());
        HostKit.cancelRequest(id);
        assertEquals(Collections.singletonList(handle), proxy.cancelled);
        assertEquals("failure -1", HostKit.requestOutcome(id, WAIT_MS));
        // The host ends it as it stops it: nothing more reaches the caller.
        NetworkProxyManager.nativeReceiveNetData(new byte[] {1}, handle);
        NetworkProxyManager.nativeCancelDownLoad(handle, 0, 0, 0);
        assertEquals("failure -1", HostKit.requestOutcome(id, WAIT_MS));
        assertEquals(before, HostKit.liveProxyRequests());
        // A request that ended is not cancelled again.
        HostKit.cancelRequest(id);
        assertEquals(1, proxy.cancelled.size());
    }

    /**
     * Host objects of the wrong class are refused: no proxy is made of one, and a listener without onTileLoad
     * leaves the one installed before in place.
     */
    @Test
    public void hostObjectsOfTheWrongClassAreRefused() {
        assertEquals(0, NetworkProxyManager.nativeCreateNetworkProxy(new Object()));
        assertEquals(0, NetworkProxyManager.nativeCreateNetworkProxy("a proxy"));
        HttpProxy proxy = new HttpProxy();
        proxy.synchronous = true;
        proxyId = NetworkProxyManager.nativeCreateNetworkProxy(proxy);
        NetworkProxyManager.nativeInitNetworkProxy(proxyId);
        TileLoads loads = new TileLoads();
        NetworkProxyManager.nativeSetTileLoadCallback(loads);
        NetworkProxyManager.nativeSetTileLoadCallback(new Object());
        int id = HostKit.sendRequest(tileUrl + "?tileType=4&tileId=11");
        assertTrue(HostKit.requestOutcome(id, WAIT_MS).startsWith("success 200"));
        loads.awaitCount(1);
        assertEquals(Collections.singletonList("ok:bmd_tile:11:4"), loads.seen);
    }

    @Test
    public void aTileLoadFromANativeThreadReachesJavaOnce() {
        TileLoads loads = new TileLoads();
        assertTrue(HostKit.tileLoadFromNativeThread(loads));
        assertEquals(Collections.singletonList("ok:native"), loads.seen);
    }
}
