package com.tessarin.demo;

/**
 * The app's marker layer in its least form (libmapengine_hostkit.so): the SDK's natives make navigation overlays
 * only and add no items to them, so a point overlay and its markers come from here. The overlay ids are those the
 * GLOverlay and GLOverlayBundle natives take; GLMapEngine.nativeDestroyOverlay ends one.
 */
final class OverlayKit {
    private OverlayKit() {}

    /** A new point overlay of the map's view, not yet on the map; 0 for an unknown map or view. */
    static native long newPointOverlay(long map, int engineId);

    /**
     * Adds a marker drawn with the texture (from GLMapEngine.nativeCreateTextureFromImage) at the position; the
     * overlay's item count after it, or -1 for an unknown overlay or a position off the map.
     */
    static native int addMarker(long overlay, double longitude, double latitude, int textureId);

    /** The ARGB roof colour of the buildings' default style. */
    static native int roofColour();
}
