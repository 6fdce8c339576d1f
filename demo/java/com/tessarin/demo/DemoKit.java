package com.tessarin.demo;

/**
 * What the demo host needs beyond the SDK's natives (libmapengine_hostkit.so): the headless window of each map's
 * render device, the fixture city's loopback tile server, the readiness counts it waits on, the labels a map
 * shows, the pictures the app ships and the C++ host's telemetry scene.
 */
final class DemoKit {
    private DemoKit() {}

    static void load() {
        System.loadLibrary("mapengine");
        System.loadLibrary("mapengine_hostkit");
    }

    /** The engine log's lines on stderr from the level up: verbose, debug, info, warn or error; false otherwise. */
    static native boolean setLogLevel(String level);

    /**
     * The GL objects (textures, buffers, frame and render buffers, programs, shaders, vertex arrays, samplers) of the
     * context current on the calling thread, found by name; -1 without a current context.
     */
    static native long glObjects();

    /**
     * The bytes the process's native allocator has handed out and not had back (the address sanitizer's count when
     * its runtime serves malloc, else malloc's own): the engine's heap and the VM's own native allocations, without
     * the freed memory an allocator keeps mapped.
     */
    static native long heapInUseBytes();

    /**
     * Starts the tile server of the fixture city (offline: a stopped one) with its names in {@code language} (en, zh,
     * he or ar, as mapdemo's --language); its base URL, null when none.
     */
    static native String startCityServer(boolean offline, String language);

    /** The engine's language index of a language mapdemo's --language takes (en, zh, he or ar); -1 for another. */
    static native int languageIndex(String language);

    static native void stopCityServer();

    /**
     * The fixture city's line texture when {@code name} is its id's decimal name (as mapdemo's host serves it); null
     * otherwise.
     */
    static native byte[] lineTexture(String name);

    /**
     * The description of the fixture city's tiled smart layer, as a host hands it to nativeInitOpenLayer: its tiles
     * come from the started city server; null without one or before the engine's start.
     */
    static native byte[] openLayer();

    /** {longitude, latitude} of the layer's first placemark (a POI point of the fixture city's smart scene). */
    static native double[] openLayerPlacemark();

    /**
     * {x, y}: where an app taps the layer's first placemark on map {@code index} (made as {@code map}), the screen
     * point of its icon's centre; null while the placemark is not placed on the map.
     */
    static native float[] openLayerTapPoint(long map, int index);

    /**
     * Highlights the layer's first placemark on map {@code index} (made as {@code map}) as an app highlights a
     * smart-map POI: the C++ host's smart-map services and highlight settings go to the map's view, then the GIS
     * state names the placemark, whose label the view's smart-map label set then keeps. The placemark's id, the
     * POI a tap on the kept label must answer with; null when the view refused.
     */
    static native String highlightOpenLayerPlacemark(long map, int index);

    /**
     * {x, y}: where an app taps the label the view keeps for the highlighted placemark on map {@code index}, the
     * centre of the label as the newest committed frame shows it; null while it is not kept or not shown.
     */
    static native float[] openLayerKeptLabelTapPoint(long map, int index);

    /**
     * The label of the smart-POI selection of map {@code index}, which a tap's answer leaves when the tap reached the
     * view's smart-map label picker: "&lt;key&gt; &lt;POI id&gt;", its frame key in 16 hexadecimal digits as
     * {@link #shownLabels} gives it; null when the view holds none.
     */
    static native String pickedSmartLabel(long map, int index);

    /**
     * The picture file the app ships under an asset URI, as its bytes (a PNG): the fixture city's POI icons
     * (asset://icons/poi_&lt;code&gt;.png, the C++ host's icons); null for a URI that names no picture it ships.
     */
    static native byte[] shippedPicture(String uri);

    /** {longitude, latitude} of the fixture city's centre, where two of its main roads cross. */
    static native double[] cityCentre();

    /** {west, south, east, north} in degrees: the rectangle the fixture city's data covers. */
    static native double[] cityExtent();

    /**
     * Starts mapdemo's telemetry scene (--scene telemetry) after the engine's start: its upload server, the
     * log-collection service and the stream recorder with the operation-record module, records below
     * {@code dataDir}; the server writes what it receives, decoded, to {@code outDir}/telemetry/. The uploads go
     * through the engine's network path, so through the app's network proxy. False when a part did not start.
     */
    static native boolean startTelemetry(String outDir, String dataDir);

    /** One line of the run for the telemetry scene's log group (nothing without a started scene). */
    static native void logTelemetry(String line);

    /**
     * Records the scene's streams and operation records, uploads them and the logged lines, waits at most
     * {@code timeoutS} seconds for the server to receive them, stops the scene and prints its summary. False when no
     * log upload or not every stream upload arrived decoded.
     */
    static native boolean finishTelemetry(int timeoutS);

    /** Opens the process's EGL display, kept while the process runs. */
    static native boolean openDisplay();

    /** Writes the demo's day configuration (the lit map configuration document) into the map data directory. */
    static native boolean writeDayConfig(String mapDir);

    /** What {@link #attachWindow} answers: the window is on the map's device. */
    static final int WINDOW_ATTACHED = 1;
    /** The map has no render device (beyond the engine's limit of devices): it lives on without a view. */
    static final int WINDOW_VIEWLESS = 0;
    static final int WINDOW_FAILED = -1;

    /**
     * Gives the map a headless window of the size on its render device; call on the GL thread. With {@code followSun}
     * the sky follows the sun at the map centre, else the map time only.
     */
    static native int attachWindow(long map, int index, int width, int height, float density, boolean followSun);

    /**
     * Gives the map's view the demo's sky sources (its sunshine provider and the fixture's sky textures), as
     * {@link #readiness} does on its first call; before the first frame, with the camera placed and the map mode
     * set, the view starts with the sky it keeps instead of cross-fading to it. False for an unknown map.
     */
    static native boolean installSkySources(long map, int index);

    /** Positions in what {@link #readiness} answers. */
    static final int READY_VISIBLE = 0;
    static final int READY_TILES = 1;
    /** 1 when the sky shows as it stays. */
    static final int READY_SKY = 2;
    /** 1 when a drawn frame shows the labels as they stay (the same ones shown over many commits, none fading). */
    static final int READY_LABELS_SETTLED = 3;
    /** Point names (POI, area and station names) and road names the newest committed frame shows. */
    static final int READY_POINT_NAMES = 4;
    static final int READY_ROAD_NAMES = 5;
    /** 1 when a drawn frame shows every traffic tile the roads draw (their colours arrive in tiles of their own). */
    static final int READY_TRAFFIC = 6;
    static final int READY_SLOTS = 7;

    /** The map's counts at the READY_* positions; null for an unknown map. */
    static native int[] readiness(long map, int index);

    /** From the next commit of the map's view on, its shown labels are kept for {@link #shownLabels}. */
    static native boolean listLabels(int index);

    /**
     * The labels the map's newest committed frame shows (after {@link #listLabels}), one line each as mapdemo
     * --list-labels prints them after "mapdemo: label &lt;m&gt; ": "point|road &lt;key&gt; &lt;n&gt; &lt;left&gt;
     * &lt;top&gt; &lt;right&gt; &lt;bottom&gt;... &lt;name&gt;"; null for an unknown map.
     */
    static native String[] shownLabels(long map, int index);

    /** Before the map is destroyed: its window is kept until {@link #releaseWindows}. */
    static native void forgetMap(int index);

    /** After the maps are destroyed: the windows of the forgotten maps go. */
    static native void releaseWindows();
}
