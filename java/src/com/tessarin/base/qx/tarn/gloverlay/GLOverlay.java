package com.tessarin.base.qx.tarn.gloverlay;

/**
 * A navigation overlay of the engine (polyline, turn arrow, junction view or
 * route), driven through the native handle the engine gave for it. Every
 * native takes that handle first; a handle of 0, or one the engine does not
 * know, makes it do nothing and answer its neutral value.
 */
public class GLOverlay {
    protected final long mNativeInstance;

    public GLOverlay(long nativeInstance) {
        mNativeInstance = nativeInstance;
    }

    public long getNativeInstance() {
        return mNativeInstance;
    }

    public static native int nativeGetType(long handle);
    public static native int nativeGetSubType(long handle);
    public static native void nativeRemoveItem(long handle, int id);
    public static native void nativeRemoveAll(long handle);
    public static native int nativeGetCount(long handle);
    public static native void nativeSetVisible(long handle, boolean visible);
    public static native boolean nativeIsVisible(long handle);
    public static native void nativeSetClickable(long handle, boolean clickable);
    public static native boolean nativeIsClickable(long handle);
    public static native void nativeSetOverlayOnTop(long handle, boolean onTop);
    public static native void nativeSetMinDisplayLevel(long handle, float level);
    public static native void nativeSetMaxDisplayLevel(long handle, float level);
    public static native void nativeSetOverlayPriority(long handle, int priority);
    public static native void nativeSetOverlayPriorityOnly(long handle, int index);
    public static native int nativeGetOverlayPriority(long handle);
}
