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

    /** Runs {@code count} short-lived native threads, {@code parallel} at a time; how many got no environment. */
    public static native int nullEnvironmentsOfShortLivedThreads(int count, int parallel);

    /** Whether a new native thread finds {@code classPath} (slashes) through the SDK's class loader. */
    public static native boolean nativeThreadFindsClass(String classPath);

    /** {id, width, height, length} of the image imported from the bitmap; null when the import gave none. */
    public static native long[] importBitmapShape(Bitmap bitmap);

    /** The pixels of the image imported from the bitmap; null when the import gave none. */
    public static native byte[] importBitmapPixels(Bitmap bitmap);

    /** How often the library registered its Java glyph host (at most once per process). */
    public static native int glyphHostRegistrationRuns();
}
