package com.tessarin.base.orvo.mapcore;

import android.graphics.Rect;
import com.orvo.api.maps.model.LatLng;

/**
 * The SDK's option-based overlay layer: markers, lines, polygons, particles and the rest of the
 * app's overlays, drawn by a native peer. {@code mNative} holds the peer's id (0 without one).
 */
public class OrvoNativeGlOverlayLayer {
    private long mNative;
    private boolean mRunLowFrame = true;
    private int mEngineId;

    public OrvoNativeGlOverlayLayer() {}

    public long nativeId() {
        return mNative;
    }

    /** Called by the peer before it draws particles: they need full frame rates. */
    public void setRunLowFrame(boolean runLowFrame) {
        mRunLowFrame = runLowFrame;
    }

    public boolean isRunLowFrame() {
        return mRunLowFrame;
    }

    /** The id of the map view the layer draws into; the peer projects points with its map state. */
    public int getEngineId() {
        return mEngineId;
    }

    public void setEngineId(int engineId) {
        mEngineId = engineId;
    }

    public native void nativeCreate(long engine);

    public native void nativeSetOrvoEngine(long engine);

    public native void nativeCreateOverlay(String id, Object options);

    public native void nativeUpdateOptions(String id, Object options);

    public native void nativeRemoveOverlay(String id);

    public native void nativeClear(String[] keep);

    public native String nativeContain(LatLng point, int kind);

    public native int nativeGetCurrentParticleNum(String id);

    public native Object nativeGetNativeOverlayProperties(String id, String name, Object parameter);

    public native void nativeGetOverlayBoundRect(String id, Rect out);

    public native int nativeRender(int pass, int a, int b, boolean c, boolean d);

    public native void nativeDestroy();

    public native void nativeFinalize();

    @Override
    @SuppressWarnings("deprecation")
    protected void finalize() throws Throwable {
        try {
            nativeFinalize();
        } finally {
            super.finalize();
        }
    }
}
