package com.tessarin.base.qx.tarn;

import android.view.Surface;

/**
 * The render device natives of a map: the host's surface callbacks (its window created, changed and destroyed) and
 * the device's screenshot settings. Every native takes the native handle that
 * {@link GLMapEngine#nativeCreateOrvoInstance} returned and a render device id (0 to 8); a window is the id that
 * {@link #nativeAcquireWindow} gave for the window behind one of the host's surfaces. An unknown handle, device or
 * window, or an argument out of range, makes a native do nothing and answer false (or 0).
 *
 * <p>A host's surface callbacks: when a surface is created, acquire its window and hand the id to
 * {@link #nativeSurfaceCreated}; when it changes, hand the same id with the new size to {@link #nativeSurfaceChanged};
 * when it is destroyed, call {@link #nativeSurfaceDestroyed} and then {@link #nativeReleaseWindow}. A device keeps its
 * own hold on the window it has attached, so releasing the id early does not take the window from it.
 *
 * <p>The surface natives return once the device's GL thread has handled the window (or a bounded wait ran out); do
 * not call them on that thread.
 */
public final class GLMapDevice {
    /** Shot modes: off, taken from the back surface, taken from the front surface. */
    public static final int SCREEN_SHOT_OFF = 0;
    public static final int SCREEN_SHOT_BACK = 1;
    public static final int SCREEN_SHOT_FRONT = 2;
    /** Screenshot parameters given by value: the callback method (one value) and the capture rectangle (four). */
    public static final int SCREEN_SHOT_PARAMETER_CALLBACK_METHOD = 0;
    public static final int SCREEN_SHOT_PARAMETER_CAPTURE_RECT = 3;

    private GLMapDevice() {}

    /** The window behind {@code surface}, registered: its id, or 0 for a null surface or a bad size or format. */
    public static native long nativeAcquireWindow(Surface surface);
    /** Gives up the id of {@link #nativeAcquireWindow}; false for an id that is not registered. */
    public static native boolean nativeReleaseWindow(long window);

    public static native boolean nativeSurfaceCreated(long handle, int deviceId, long window, int width, int height);
    public static native boolean nativeSurfaceChanged(long handle, int deviceId, long window, int width, int height);
    public static native boolean nativeSurfaceDestroyed(long handle, int deviceId);

    public static native boolean nativeSetScreenShotFlag(long handle, int deviceId, int flag);
    public static native boolean nativeSetScreenShotMode(long handle, int deviceId, int mode);
    public static native int nativeGetScreenShotState(long handle, int deviceId);
    public static native boolean nativeSetScreenShotCallbackMethod(long handle, int deviceId, int method);
    public static native boolean nativeSetScreenShotRect(long handle, int deviceId, int x, int y, int width,
            int height);
    /** {@code values}: one value for the callback method, four (x, y, width, height) for the capture rectangle. */
    public static native boolean nativeSetScreenShotParameter(long handle, int parameter, int deviceId, int[] values);
}
