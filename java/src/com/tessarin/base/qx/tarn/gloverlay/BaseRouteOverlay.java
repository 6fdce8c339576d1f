package com.tessarin.base.qx.tarn.gloverlay;

import com.orvo.api.maps.model.routeoverlay.GLRouteOverlayData;
import com.orvo.api.maps.model.routeoverlay.GLRouteProperty;

/**
 * The engine's route overlay: route items from {@link GLRouteOverlayData}
 * and {@link GLRouteProperty} objects, the car along the route, road names,
 * arrows, highlight, selection and line widths.
 */
public class BaseRouteOverlay extends GLOverlay {
    public BaseRouteOverlay(long nativeInstance) {
        super(nativeInstance);
    }

    /**
     * Adds a route; true when the route was taken, false when it was refused (no looks, or a route whose values
     * are out of their ranges; the engine's log says why) or the handle names no route overlay.
     */
    public static native boolean nativeAddRouteItem(long handle, int scene, GLRouteProperty[] properties, int value,
                                                    GLRouteOverlayData data, int[] extra);
    public static native void nativeSetCar2DPosition(long handle, int index, float value);
    public static native void nativeSetCar3DPosition(long handle, int index, float value);
    public static native void nativeAddRouteName(long handle);
    public static native void nativeRemoveRouteName(long handle, long engine);
    public static native void nativeSetLineWidthScale(long handle, float scale);
    public static native void nativeSetLine2DWidth(long handle, int first, int second);
    public static native void nativeSetShowArrow(long handle, boolean show);
    public static native void nativeSetArrow3DTexture(long handle, int texture);
    public static native void nativeSetRouteItemParam(long handle, GLRouteProperty property);
    public static native void nativeSetHighlightType(long handle, int type);
    public static native void nativeSetHighlightParam(long handle, int[] params);
    public static native void nativeSetSelectStatus(long handle, boolean selected);
    public static native void nativeSetShowNaviRouteNameCountMap(long handle, int[] keys, int[] values);
    public static native void nativeSetArrowFlow(long handle, boolean flow);
}
