package com.tessarin.base.qx.tarn;

/**
 * The host's network layer as the engine sees it. The engine performs no HTTP
 * itself: it hands every request to {@link #requireMapDataAsyn} as a packed
 * record and the host answers through the delivery natives, naming the
 * request by the handle the record carries.
 *
 * <p>A host subclasses this class and performs the requests; the engine
 * calls {@link #requireMapDataAsyn} on its own sending thread.
 */
public class NetworkProxyManager {
    /**
     * Takes one request. The record holds, little-endian: the URL, the body,
     * the header, URL-parameter and sign-parameter texts (each a 32-bit length
     * and its bytes), the 64-bit request handle, then the flags. Answers 0 when
     * the request was accepted (it must then end through exactly one of the
     * finish, cancel or failure natives), -1 when it is refused.
     */
    public int requireMapDataAsyn(int requestId, byte[] record) {
        return -1;
    }

    /**
     * The engine no longer wants the request under {@code request} (the handle its record carries): its caller
     * cancelled it. The host stops the transfer and still ends the request through one of the finish, cancel or
     * failure natives (what it delivers until then is dropped). Called on any thread; a host that cannot stop a
     * transfer performs it to its end.
     */
    public void cancelMapDataAsyn(long request) {}

    /** A native proxy over {@code proxy}; its id (0 for a null proxy). */
    public static native long nativeCreateNetworkProxy(Object proxy);
    /** Makes the proxy the one the engine sends through. */
    public static native void nativeInitNetworkProxy(long proxy);
    public static native void nativeSetOverseaEnable(long proxy, boolean enabled);
    /** Releases the proxy; the engine sends through it no more. */
    public static native void nativeDestroyNetworkProxy(long proxy);

    /** Body bytes of a request; several calls append. */
    public static native void nativeReceiveNetData(byte[] data, long request);
    public static native void nativeFinishDownLoad(long request, long t1, long t2, long t3);
    public static native void nativeCancelDownLoad(long request, long t1, long t2, long t3);
    /** Ends a request with an HTTP status; 304 counts as success. */
    public static native void nativeFailedDownLoad(long request, int statusCode, long t1, long t2, long t3);

    /** The listener told of finished tile loads (null removes it). */
    public static native void nativeSetTileLoadCallback(Object callback);
}
