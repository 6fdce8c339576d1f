package com.tessarin.base.hostkit;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.LatLng;
import java.util.ArrayList;
import java.util.List;

/**
 * Pieces of overlay options for the native readers' tests: point lists, bitmaps and a way to run a reader inside a
 * native method called from Java, where the VM checks the native's local references.
 */
public final class OptionsFixtures {
    private OptionsFixtures() {}

    /** {@code count} points along a diagonal from (lat, lng), {@code step} degrees apart. */
    public static List<LatLng> diagonal(int count, double lat, double lng, double step) {
        List<LatLng> points = new ArrayList<>(count);
        for (int i = 0; i < count; ++i) points.add(new LatLng(lat + i * step, lng + i * step));
        return points;
    }

    /** A list of the given elements (nulls kept). */
    @SafeVarargs
    public static <T> List<T> listOf(T... elements) {
        List<T> list = new ArrayList<>(elements.length);
        for (T element : elements) list.add(element);
        return list;
    }

    /** A descriptor of a new RGBA_8888 bitmap of the given size. */
    public static BitmapDescriptor descriptor(String id, int width, int height) {
        return new BitmapDescriptor(Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888), id);
    }

    /** A descriptor of a bitmap the engine does not take (ALPHA_8). */
    public static BitmapDescriptor unsupportedDescriptor(String id) {
        return new BitmapDescriptor(Bitmap.createBitmap(2, 2, Bitmap.Config.ALPHA_8), id);
    }

    /** Bound by the test program: runs its reader on {@code options}. */
    private static native void readInNative(Object options);

    /** Calls {@link #readInNative} from Java, so that the reader runs in a native method's frame. */
    public static void runReaderFromJava(Object options) {
        readInNative(options);
    }
}
