package com.tessarin.base.qx.tarn;

/**
 * The application's behaviour tracker: the map hands it its tap, skin and route-POI records ({@link
 * #trackAction}) and its exposure records ({@link #trackExposure}), each an event name and a record of text keys
 * to text values ({@code keys[i]} to {@code values[i]}, keys in ascending order, one value per key). Installed with
 * {@link GLMapEngine#nativeSetBehaviorTracker}; called on the map's logic threads.
 */
public interface BehaviorTracker {
    /** False: the map builds no record. */
    boolean isEnabled();

    void trackAction(String eventName, String[] keys, String[] values);

    void trackExposure(String eventName, String[] keys, String[] values);
}
