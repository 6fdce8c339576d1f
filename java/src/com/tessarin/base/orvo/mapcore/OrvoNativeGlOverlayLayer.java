package com.tessarin.base.orvo.mapcore;

import android.graphics.Rect;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.ImageOptions;
import com.orvo.api.maps.model.LatLng;
import com.tessarin.base.qx.tarn.OrvoAppRequestParam;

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

    /** A built-in icon of the map's style; null when the application has none. */
    public BitmapDescriptor getBuildInImageData(int imageId) {
        return null;
    }

    /** A symbol the map's style asks the application to draw; null when it draws none. */
    public BitmapDescriptor getImagedData(ImageOptions options) {
        return null;
    }

    /**
     * A resource the map's style needs; the application answers later through the request's
     * callback.
     */
    public void getOrvoResource(OrvoAppRequestParam request) {}

    /** The whole info window of the overlay {@code id}; null for the default frame. */
    public BitmapDescriptor getInfoWindow(String id) {
        return null;
    }

    /** The contents of the info window of {@code id} inside the default frame. */
    public BitmapDescriptor getInfoContents(String id) {
        return null;
    }

    /** How long (ms) the info window of {@code id} stays before it is drawn again. */
    public long getInfoWindowUpdateOffsetTime(String id) {
        return 0;
    }

    /** The info window must be drawn again. */
    public void redrawInfoWindow() {}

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

    /**
     * Has the map draw the layer inside its 3D scene, on its render thread after its buildings (with their depth)
     * and before its labels: every render type with these level inputs, as {@link #nativeRender} draws them in
     * the host's GL slot, which then draws nothing of the layer. {@code on} false takes it off. False when the map
     * cannot (no map or engine id, a map made through the SDK map-engine wrapper): the slot keeps drawing.
     */
    public native boolean nativeDrawInMapScene(boolean on, int a, int b, boolean c, boolean d);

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
