package com.tessarin.base.hostkit;

import android.graphics.Bitmap;

/** Test-only natives (libmapengine_hostkit.so) over the library's bridge. */
public final class HostKit {
    static {
        System.loadLibrary("mapengine");
        System.loadLibrary("mapengine_hostkit");
    }

    private HostKit() {}

    /** Loads both libraries (the class's static initialiser does it). */
    public static void load() {}

    /** The name of the Java thread of a new native thread named {@code name}; null when it got no environment. */
    public static native String javaNameOfNativeThread(String name);

    /**
     * Runs {@code count} short-lived native threads named "hostkit-short", {@code parallel} at a time; how many got
     * no environment.
     */
    public static native int nullEnvironmentsOfShortLivedThreads(int count, int parallel);

    /** Whether a new native thread finds {@code classPath} (slashes) through the SDK's class loader. */
    public static native boolean nativeThreadFindsClass(String classPath);

    /** {id, width, height, length} of the image imported from the bitmap; null when the import gave none. */
    public static native long[] importBitmapShape(Bitmap bitmap);

    /** The id of an image this library's own code makes (as a host's scene makes its pictures). */
    public static native long hostImageId();

    /** The pixels of the image imported from the bitmap; null when the import gave none. */
    public static native byte[] importBitmapPixels(Bitmap bitmap);

    /** Starts (once) a loopback tile server serving a fixture tile; the tile's URL, routed by the network service. */
    public static native String startTileServer();

    /** The fixture tile the server serves. */
    public static native byte[] fixtureTile();

    /** Sends a GET of {@code url} through the library's network service; the request id (0 or less: not sent). */
    public static native int sendRequest(String url);

    /** "success CODE LENGTH", "failure CODE", or "none" when nothing arrived within the time. */
    public static native String requestOutcome(int id, int timeoutMs);

    /** The body that reached request {@code id}. */
    public static native byte[] requestBody(int id);

    /** Requests handed to the host and not ended yet. */
    public static native int liveProxyRequests();

    /** Cancels the request sendRequest answered {@code id} for, as its engine caller does. */
    public static native void cancelRequest(int id);

    /** A resource request waiting for its answer, registered as the engine registers it; its callback id. */
    public static native long newResourceRequest();

    /** What reached the request's receiver so far, answers separated by "|"; empty when nothing did. */
    public static native String resourceOutcomes(long id);

    /**
     * Reports a tile load to {@code listener} from a new native thread; whether the call attached the
     * thread (the runtime detaches it when the thread ends).
     */
    public static native boolean tileLoadFromNativeThread(Object listener);

    /** How often the library registered its Java glyph host (at most once per process). */
    public static native int glyphHostRegistrationRuns();

    /** A new overlay manager over a viewless overlays facet, registered as the engine registers it; its id. */
    public static native long newOverlayManager();

    /** A new overlay of {@code kind} made by the manager and registered for Java; its id (0 when none). */
    public static native long newOverlay(long manager, int kind);

    /** Takes the overlay's id out of the registry, as destroying the overlay does. */
    public static native void dropOverlay(long id);

    /** Takes the manager's id out of the registry. */
    public static native void dropOverlayManager(long id);

    /** The overlays in the manager's view; -1 for an unknown manager. */
    public static native int managedOverlayCount(long manager);

    /** What the route overlay kept of its last route item ("points=N first=X,Y names=..."); null when none. */
    public static native String keptRoute(long overlay);

    /**
     * Renders a junction image of width x height pixels (0xFF000000 | index) and hands it to the overlay, on a new
     * native thread when asked; false when the overlay is no junction view.
     */
    public static native boolean renderJunctionImage(long overlay, int width, int height, boolean nativeThread);

    /** The engine handles the library keeps (every map that is not torn down). */
    public static native int liveEngineHandles();

    /** The overlays filed in the GL overlay container of map {@code map}; -1 for an unknown map. */
    public static native int mapOverlayCount(long map);

    /**
     * Sends the record {@code keysAndValues} (key, value, key, value...) under "orvo." + first + "." + middle + "."
     * + last through the map's tracker hook from a native thread; whether a tracker was active for it.
     */
    public static native boolean sendTrackEvent(String first, String middle, String last, String[] keysAndValues);
}
