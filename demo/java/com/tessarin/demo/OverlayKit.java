package com.tessarin.demo;

import com.orvo.api.maps.model.TerrainTileOverlayOptions;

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

    /**
     * The C++ host's models scene on the map's view (map {@code index} in the messages): the skinned glTF bar
     * standing at (longitude, latitude) and a blue OBJ block east of it, drawn by model overlay items through
     * the custom scene's model layer. False for an unknown map or view, a position off the map, a view that
     * has the scene already, or a scene the view refused (reported on stderr).
     */
    static native boolean addModelScene(long map, int engineId, int index, double longitude, double latitude);

    /**
     * The C++ host's custom POI scene on the map's view: the host's custom POIs around (longitude, latitude) as
     * business data (three added, the second moved, the third taken away by its business id) and the buildings of
     * a block south-east of it hidden by a polygon. False for an unknown map or view, a position off the map, a
     * view that has the scene already, or a scene the view refused (reported on stderr).
     */
    static native boolean addCustomPoiScene(long map, int engineId, int index, double longitude, double latitude);

    /** Takes the view's custom POI scene off it again (nothing when it has none); before the map goes. */
    static native void removeCustomPoiScene(int engineId);

    /** The custom POI scene's camera centre, longitude and latitude: the city POI nearest the city's centre. */
    static native double[] customPoiCentre();

    /**
     * Whether the first map is the engine's main view, as an app's first map is. The demo's maps are no main views
     * unless a scene needs the main view's smart map, as mapdemo's are not: their pictures and checks are made at
     * the density and feature profile of views that are not. Before the first map; false without a started engine.
     */
    static native boolean setFirstViewIsMain(boolean main);

    /** Takes the view's models scene off it again (nothing when it has none); before the map goes. */
    static native void removeModelScene(int engineId);

    /**
     * The C++ host's scene-lines scene on the map's view (map {@code index} in the messages) around the longitude
     * and latitude: a polyline style overlay whose items are only points and a style key, each drawn by its line
     * component in the look the overlay's line styles give it (a plain line, a road with its border under its
     * fill, a road-like line, a textured road), and a route of the view's scene coloured per point by its points'
     * statuses. False for an unknown map or view, or a second scene on the view (reported on stderr).
     */
    static native boolean addStyleLineScene(long map, int engineId, int index, double longitude, double latitude);

    /** Takes the view's scene-lines scene off it again (nothing when it has none); before the map goes. */
    static native void removeStyleLineScene(int engineId);

    /**
     * The C++ host's lanes scene on the map's view (map {@code index} in the messages): the fixture's lane tiles
     * attached to its lane scenes as a host's lane data, with the states a host sets (the lane show option,
     * usable cloud style resources, the network state); with {@code lowLevel} the low-level navigation lane
     * scene shows alone. The view's logic thread attaches them. False for an unknown map or view (reported on
     * stderr).
     */
    static native boolean addLaneScene(long map, int engineId, int index, boolean lowLevel);

    /**
     * {longitude, latitude, zoom} of the C++ host's lanes camera: where it looks at the lanes from without --lon
     * and --lat, and its zoom without --zoom.
     */
    static native double[] laneCamera();

    /**
     * The C++ host's junction scene on the map's view (map {@code index} in the messages): the fixture junction
     * handed to the view's junction-view overlay as a host's junction data, drawn by the view's junction scene over
     * the top half of a {@code width} x {@code height} map. False for an unknown map or view, a second scene on the
     * view, or a refused buffer (reported on stderr).
     */
    static native boolean addJunctionScene(long map, int engineId, int index, int width, int height);

    /** Takes the view's junction scene off it again (nothing when it has none); before the map goes. */
    static native void removeJunctionScene(int engineId);

    /** The skinned glTF bar of the C++ host's SDK models scene, as binary glTF; null when it cannot be made. */
    static native byte[] sdkModelGlb();

    /**
     * The bundle the C++ host's SDK models scene around (longitude, latitude) answers for the 3D model tile (x,
     * y, z): its buildings and bar copies in that tile, one empty part when it has none; null for a centre off
     * the map.
     */
    static native byte[] sdkModelTileBytes(double longitude, double latitude, int x, int y, int z);

    /** The vector tile every request of the C++ host's SDK tiles scene gets; null when it cannot be made. */
    static native byte[] sdkVectorTileBytes();

    /**
     * The image tile every request of the C++ host's SDK tiles scene gets: RGBA rows of a square tile of
     * {@link SdkTileScene#IMAGE_TILE_SIDE} pixels, each opaque or clear; null when it cannot be made.
     */
    static native byte[] sdkImageTilePixels();

    /** The layer style document the C++ host's SDK tiles scene gives the engine; null when it cannot be made. */
    static native String sdkTileStyle();

    /**
     * The C++ host's terrain scene on the map's view (map {@code index} in the messages) whose elevation tiles come
     * from the app's terrain options, read by the bridge's terrain options reader (their tile provider and
     * sources): the terrain lifted over them and shaded, its height lines, its POI sprites. False for an unknown map,
     * a second scene on the view, or options without a provider or sources (reported on stderr).
     */
    static native boolean addTerrainScene(long map, int engineId, int index, TerrainTileOverlayOptions options);

    /** Draws the view's terrain scene (in the app's GL slot, on the map's GL thread); nothing without one. */
    static native void drawTerrainScene(int engineId);

    /** Whether every tile of the view's terrain scene in view has its height lines and its sprites their names. */
    static native boolean terrainSceneSettled(int engineId);

    /** Takes the view's terrain scene off it again (nothing when it has none); before the map goes. */
    static native void removeTerrainScene(int engineId);

    /** The zoom of the C++ host's terrain scene unless one is given (its height lines draw there). */
    static native double terrainZoom();

    /** The pitch of the C++ host's terrain scene unless one is given (its sky shows above the far hills). */
    static native double terrainPitch();

    /**
     * Writes the C++ host's map profile of the terrain scene (its camera's pitch limit taken from the camera table
     * at every level, the scene's pitch below zoom 16) into the map data directory; false when it cannot.
     */
    static native boolean installTerrainMapProfile(String mapDir);

    /** Face {@code face} (0 to 5: +x, -x, +y, -y, +z, -z) of the C++ host's sky as RGBA rows of a square. */
    static native byte[] skyFacePixels(int face);

    /** The fixture's elevation tile (the hill, RGB-encoded heights) as RGBA rows of {@code side} pixels. */
    static native byte[] terrainDemPixels(int side);

    /**
     * {width, height} of a text as the C++ host's text service lays it out (its FreeType fonts, a border of one
     * pixel round the glyphs) in the font: size in pixels, ARGB colours, bold when not 0; null for a null text.
     */
    static native double[] spriteTextSize(String text, int fontSize, int fontColor, int borderColor, int bgColor,
            int bold);

    /**
     * The text drawn by the C++ host's text service in the font: premultiplied RGBA rows of the size
     * {@link #spriteTextSize} gives; null when it draws nothing.
     */
    static native byte[] spriteTextPixels(String text, int fontSize, int fontColor, int borderColor, int bgColor,
            int bold);

    /** The C++ host's icon of the name as RGBA rows of a square; null for a name it has no icon for. */
    static native byte[] spriteIconPixels(String name);

    /** The ARGB roof colour of the buildings' default style. */
    static native int roofColour();
}
