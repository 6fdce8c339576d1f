package com.tessarin.base.qx.tarn;

import android.graphics.Point;
import android.graphics.PointF;
import android.graphics.Rect;

/**
 * A camera snapshot of one map: converts between screen points and world
 * (level-20) coordinates and reads and sets centre, zoom, rotation and pitch.
 * Every native takes the state that {@link #nativeNewInstance} or
 * {@link GLMapEngine#nativeGetCurrentMapState} returned; a state of 0, or one
 * destroyed, makes a native do nothing and answer its neutral value.
 */
public class GLMapState {
    public static native long nativeNewInstance(int engineId, long handle);
    public static native void nativeStateDestroy(long state, long handle);
    public static native void nativeSetMapState(int engineId, long handle, long state);
    public static native void nativeScreenToP20Point(long state, float x, float y, Point out);
    public static native void nativeP20ToScreenPoint(long state, int x, int y, int z, PointF out);
    public static native void nativeGetMapCenter(long state, Point out);
    public static native double nativeGetMapCenterXDouble(long state);
    public static native double nativeGetMapCenterYDouble(long state);
    public static native void nativeSetMapCenter(long state, double x, double y);
    public static native void nativeSetMapCenterByLonLat(long state, double longitude, double latitude);
    public static native float nativeGetMapZoomer(long state);
    public static native void nativeSetMapZoomer(long state, float zoom);
    public static native float nativeGetMapAngle(long state);
    public static native void nativeSetMapAngle(long state, float angle);
    public static native float nativeGetCameraDegree(long state);
    public static native void nativeSetCameraDegree(long state, float degree);
    public static native void nativeRecalculate(long state);
    public static native float nativeGetSkyHeight(long state);
    public static native float nativeGetGLUnitWithWin(long state, int pixels);
    public static native float nativeGetZoomInRect(long state, int width, int height);
    public static native float nativeCalculateMapZoomer(long state, int centerX, int centerY, int pointX, int pointY,
            int screenY);
    public static native float nativeCalMapZoomScalefactor(long state, int width, int height, float level);
    public static native void nativeGetPixel20Bound(long state, Rect out, int width, int height);
    public static native void nativeGetViewMatrix(long state, float[] out);
    public static native void nativeGetProjectionMatrix(long state, float[] out);
    public static native boolean nativeGetZoomCenterInRect(long state, int width, int height, int left, int right,
            int top, int bottom, double rectLeft, double rectTop, double rectRight, double rectBottom,
            double[] out);
}
