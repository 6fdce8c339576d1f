package com.tessarin.base.qx.tarn.gloverlay;

/**
 * The engine's junction view: its data with the drawing configuration, the
 * resource ids of its images, the car, and the hand-back of each rendered
 * junction image to a {@link CrossVectorOverlay}.
 */
public class GLCrossVector extends GLOverlay {
    public GLCrossVector(long nativeInstance) {
        super(nativeInstance);
    }

    /**
     * The configuration comes in groups of ten ints: left, top, right,
     * bottom, first colour (ARGB), first size, second colour, second size,
     * third colour, enabled. -1 for a null handle or array.
     */
    public static native int nativeAddVectorData(long handle, int[] config, byte[] data);
    public static native void nativeAddVectorCar(long handle, int x, int y, int value, double longitude,
                                                 double latitude);
    public static native void nativeSetArrowResId(long handle, boolean flag, int id);
    public static native void nativeSetCarResId(long handle, int id);
    public static native void nativeSetBackgroundResId(long handle, int id);
    public static native void nativeInitTextureCallback(long handle, CrossVectorOverlay overlay, boolean enable);
}
