package com.tessarin.base.qx.tarn.gloverlay;

/**
 * The navigation overlays of one map: adds, removes, clears and re-sorts
 * them through the map's overlay manager handle.
 */
public class GLOverlayBundle {
    protected final long mNativeInstance;

    public GLOverlayBundle(long nativeInstance) {
        mNativeInstance = nativeInstance;
    }

    public long getNativeInstance() {
        return mNativeInstance;
    }

    public static native void nativeAddGLOverlay(long bundle, long overlay, long code);
    public static native void nativeAddGLOverlayEx(long bundle, long overlay, long code);
    public static native void nativeSortAllGLOverlay(long bundle);
    public static native void nativeRemoveGLOverlay(long bundle, long overlay);
    public static native void nativeRemoveGLOverlayEx(long bundle, long overlay);
    public static native void nativeClearAllGLOverlay(long bundle, boolean withItems);
    public static native boolean nativeOnSingleTapPointOverlay(long bundle, int x, int y);
    public static native boolean nativeOnSingleTapLineOverlay(long bundle, int x, int y);
}
