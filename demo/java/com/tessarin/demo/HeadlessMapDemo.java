package com.tessarin.demo;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.LatLng;
import com.tessarin.base.qx.tarn.BehaviorTracker;
import com.tessarin.base.qx.tarn.GLMapEngine;
import com.tessarin.base.qx.tarn.GLMapState;
import com.tessarin.base.qx.tarn.MapPoi;
import com.tessarin.base.qx.tarn.NetworkProxyManager;
import com.tessarin.base.qx.tarn.OrvoAppRequestParam;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.io.PrintWriter;
import java.net.http.HttpClient;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.Stream;
import javax.imageio.ImageIO;

/**
 * The C++ demo host's run as a Java app does it, through the SDK's natives: the engine starts with a data folder
 * and the tile server's URL, a Java network proxy performs the requests, the maps (map 1 in night mode) are
 * created and placed through {@link GLMapState} with their POI layer (POI, road and area names; --no-labels: the
 * base map alone), one GL thread renders them until every visible tile is ready and the labels have settled, the
 * screen shots go to DIR/map-&lt;m&gt;.png, the shown labels are counted (and with --list-labels listed as mapdemo
 * lists them), one single tap reaches map 0 at the first point name it shows and the POI (or blank point) the
 * engine calls back with is printed, and the maps are destroyed. The engine's requests for the pictures the app
 * ships (the POI icons) are answered between frames ({@link DemoResources}). With --scene telemetry the run is
 * mapdemo's telemetry scene as well: its log lines and typed streams are uploaded through the engine's network
 * path, so through this app's {@link NetworkProxy} (POST bodies as they are), to the scene's loopback server, which
 * writes them decoded to DIR/telemetry/. With --scene models map 0 shows mapdemo's models scene (the skinned glTF
 * bar and the OBJ block through model overlay items, {@link OverlayKit#addModelScene}), with --scene scene-lines
 * its style lines (style polyline items, {@link OverlayKit#addStyleLineScene}); with --scene sdk-overlays
 * and --scene sdk-models the SDK overlay engine's point kinds and models made through the overlay layer's natives
 * ({@link SdkOverlayScene}, {@link SdkModelScene}); with --scene sdk-shapes its lines and shapes the same way
 * ({@link SdkShapeScene}), with --scene sdk-tiles its vector and image tiles ({@link SdkTileScene}), their tiles
 * downloaded from this app's tile server on the loopback interface ({@link LoopbackTileServer}); with --scene
 * terrain mapdemo's terrain scene, its elevation tiles from this app's terrain options and their tile provider,
 * downloaded the same way ({@link SdkTerrainScene}). With --scene lanes and --scene lanes-low map 0 shows mapdemo's lanes scenes (the
 * fixture's lane tiles as the host's lane data, {@link OverlayKit#addLaneScene}) from mapdemo's lanes camera.
 * With --scene junction map 0 shows mapdemo's junction scene (the fixture junction in the map's junction-view
 * overlay, {@link OverlayKit#addJunctionScene}) over its top half.
 * With --scene custom-poi map 0 shows mapdemo's custom POI scene ({@link OverlayKit#addCustomPoiScene}): the
 * host's custom POIs and a hidden block as business data, the camera over the city POI nearest the centre.
 * With --scene open-layer map 0 is the engine's main view, as an app's first map is, and its smart map takes the
 * fixture city's tiled layer through nativeInitOpenLayer (its tiles from the tile server, through the network
 * proxy); once the layer's first placemark is placed, the single tap goes to its icon and the run waits for
 * the answer. Then the placemark is highlighted as an app highlights a smart-map POI (the C++ host's smart-map
 * services and highlight settings, the GIS state naming it) and a second single tap goes to the label the view's
 * smart-map label set keeps for it, once a frame shows it; that answer is printed too.
 *
 * <p>Exit status: 0 done, 1 failure, 2 bad arguments, 3 the time-out came before every visible tile was ready and
 * the labels had settled (the PNGs show what was drawn).
 */
public final class HeadlessMapDemo {
    private static final String TAG = "javademo: ";
    private static final int EXIT_FAILED = 1;
    // The sky box's faces.
    private static final int SKY_FACE_COUNT = 6;
    private static final int EXIT_USAGE = 2;
    private static final int EXIT_TIMED_OUT = 3;

    // The engine's parameters and modes the demo sets (the map engine's own numbers).
    private static final int PARAM_SHOW_CONTENT = 79;
    private static final int SHOW_SUBWAY_LINES = 1 << 30;
    private static final int SHOW_POI = 1 << 5;
    private static final int PARAM_FOG_TYPE = 1021;
    private static final int MODE_STANDARD = 0;
    private static final int TIME_NIGHT = 1;
    private static final int NIGHT_MAP = 1;
    // Engine process start-up: the map data's path document and the start position; the language is the
    // option's.
    private static final String DATA_PATHS = "<data>./map/</data>";
    private static final LatLng START = new LatLng(39.9087, 116.3975);
    // Map creation: engine kind, whether the app answers the engine's resource requests, first and third float
    // of the record.
    private static final int ENGINE_KIND = 0;
    private static final boolean RESOURCE_REQUESTS = true;
    private static final float FIRST_FLOAT = 1.0f;
    private static final float THIRD_FLOAT = 160.0f;
    private static final int ANTIALIAS_SAMPLES = 4;

    private static final long FRAME_PERIOD_NANOS = 16_666_667L;
    private static final long PROGRESS_PERIOD_NANOS = 500_000_000L;
    // Frames after the tap, so that the view takes it before the maps go.
    private static final int TAP_FRAMES = 2;
    // The open layer: the most frames drawn until its placemark is placed, then until the tap's answer came.
    private static final int OPEN_LAYER_PLACE_FRAMES = 600;
    private static final int OPEN_LAYER_ANSWER_FRAMES = 120;
    // The most frames drawn after the placemark's highlight until the label the view keeps for it shows.
    private static final int OPEN_LAYER_KEPT_FRAMES = 120;

    private static final String LOG_LEVEL_ENV = "MAPENGINE_LOG_LEVEL";
    private static final String LABELS_FILE = "labels.txt";
    private static final int MAX_MAPS = 16;
    private static final int MAX_DIMENSION = 8192;
    private static final int MAX_TIMEOUT_S = 3600;
    private static final int MAX_FRAMES = 1_000_000;
    private static final int MAX_CYCLES = 200;
    // --cycle: the frames of every map while the cycled map lives, and of the others after it went.
    private static final int CYCLE_FRAMES = 3;
    private static final int CYCLE_AFTER_FRAMES = 2;
    private static final String SCENE_TELEMETRY = "telemetry";
    private static final String SCENE_MODELS = "models";
    private static final String SCENE_LINES = "scene-lines";
    private static final String SCENE_SDK_OVERLAYS = "sdk-overlays";
    private static final String SCENE_SDK_MODELS = "sdk-models";
    private static final String SCENE_SDK_SHAPES = "sdk-shapes";
    private static final String SCENE_SDK_TILES = "sdk-tiles";
    private static final String SCENE_TERRAIN = "terrain";
    private static final String SCENE_LANES = "lanes";
    private static final String SCENE_LANES_LOW = "lanes-low";
    private static final String SCENE_JUNCTION = "junction";
    private static final String SCENE_OPEN_LAYER = "open-layer";
    private static final String SCENE_CUSTOM_POI = "custom-poi";

    /** The run's options: the C++ demo's, less the ones only it offers. */
    static final class Options {
        int width = 1080;
        int height = 1920;
        double density = 3.0;
        int maps = 2;
        int frames = 0;
        // --cycle N: after the run, the last map destroyed and made again N times while the others draw, with a
        // census after each cycle (CYCLES).
        int cycles = 0;
        int timeoutS = 120;
        String out = "out/java";
        // The maps' names (--language): the engine's language and the one the tile server writes the names in.
        String language = "en";
        int languageIndex = -1;
        double lon = Double.NaN;
        double lat = Double.NaN;
        double zoom = 16.0;
        boolean zoomSet = false;
        boolean pitchSet = false;
        double pitch = 50.0;
        double rotate = 0.0;
        boolean offline = false;
        boolean keepData = false;
        boolean followSun = true;
        boolean labels = true;
        boolean listLabels = false;
        int fogType = 2;
        String logLevel = "warn";
        // --scene sdk-overlays: the SDK overlay engine's point kinds on map 0 through the overlay layer's natives.
        boolean sdkOverlays = false;
        // --scene sdk-models: the SDK overlay engine's models on map 0 through the overlay layer's natives.
        boolean sdkModels = false;
        // --scene sdk-shapes: the SDK overlay engine's lines and shapes on map 0 through the overlay layer's natives.
        boolean sdkShapes = false;
        // --scene sdk-tiles: the SDK overlay engine's vector and image tiles on map 0 through the overlay layer's
        // natives.
        boolean sdkTiles = false;
        // --scene terrain: mapdemo's terrain scene on map 0, its elevation tiles from this app's terrain options
        // and their tile provider (downloaded from the app's tile server on the loopback interface).
        boolean terrain = false;
        // --scene models: the C++ host's models scene on map 0 (model overlay items of the custom scene).
        boolean models = false;
        // --scene scene-lines: the C++ host's style lines on map 0 (style polyline items of its overlays).
        boolean sceneLines = false;
        // --scene telemetry: mapdemo's telemetry scene through this app's network proxy.
        boolean telemetry = false;
        // --scene lanes: mapdemo's lanes scene on map 0 (the fixture's lane tiles as the host's lane data);
        // --scene lanes-low: the same in the low-level navigation mode.
        boolean lanes = false;
        boolean lanesLow = false;
        // --scene junction: mapdemo's junction scene on map 0 (the fixture junction in its junction-view overlay).
        boolean junction = false;
        // --scene open-layer: the fixture city's tiled smart layer opened on map 0 through nativeInitOpenLayer.
        boolean openLayer = false;
        // --scene custom-poi: mapdemo's custom POIs and hidden block on map 0 as business data.
        boolean customPoi = false;
    }

    private static final String USAGE = String.join("\n",
            "usage: HeadlessMapDemo [options] (those of mapdemo's options listed here, with the same meaning)",
            "  --lon DEG --lat DEG  camera centre (default: the centre of the fixture city)",
            "  --zoom Z             zoom, 3..22 (default 16)",
            "  --pitch DEG          camera pitch, 0..90 (default 50)",
            "  --rotate DEG         map rotation, -360..360 (default 0)",
            "  --no-sun             the sky follows the map time only",
            "  --no-labels          the base map alone: no POI layer, no labels (by default the maps show POI,",
            "                       road and area names and the run waits for them to settle)",
            "  --list-labels        after the last frame, print every shown label of each map as mapdemo does",
            "                       (also written to DIR/labels.txt)",
            "  --language L         the maps' names in L: en (default, the fixture city's own), zh, he or ar",
            "  --fog TYPE           the maps' fog: 0 the map configuration's fog (the fog pass), or 2 (default)",
            "                       the fog plane that veils the horizon of pitched maps",
            "  --offline            draw from the stores of the previous run in the same DIR",
            "  --keep-data          keep the data folder of the previous run",
            "  --timeout S          give up waiting for the tiles and the labels after S seconds (default 120)",
            "  --frames N           stop after N frames per map",
            "  --width W --height H window size in pixels (default 1080 x 1920)",
            "  --density D          screen density, 0.5..8 (default 3)",
            "  --maps N             number of maps, 1..16 (default 2; map 1 is in night mode)",
            "  --cycle N            after the run, destroy the last map and make it again N times (1..200; 2 maps or",
            "                       more) while the others draw, with the process's threads, descriptors, GL objects",
            "                       of map 0's context and resident memory after each cycle",
            "  --out DIR            where the screen shots are written (default out/java)",
            "  --log-level L        the engine log on stderr from L up: verbose, debug, info, warn (default)",
            "                       or error; MAPENGINE_LOG_LEVEL=L in the environment does the same",
            "  --scene sdk-overlays three markers, a turned and faded ground image, a field of mass points and the",
            "                       first marker's info window on map 0, made through the option-based overlay",
            "                       layer's natives and drawn by its render steps in the host's GL slot of each",
            "                       frame; map 0's picture also goes to DIR/scenes/sdk-overlays.png",
            "  --scene sdk-models   the skinned glTF bar bending through its animation, a textured OBJ tile and",
            "                       3D model tiles (two rows of buildings in their categories' colours, copies",
            "                       of the bar by URL through this app's resource answers) on map 0, made",
            "                       through the option-based overlay layer's natives (the tiles from this app's",
            "                       tile provider) and drawn by its render steps in the host's GL slot of each",
            "                       frame; map 0's picture also goes to DIR/scenes/sdk-models.png",
            "  --scene sdk-shapes   a dashed polyline, a polyline of three colour runs, a polygon with a hole and",
            "                       an outline, a circle, a heat map and rising sparks on map 0, made through the",
            "                       option-based overlay layer's natives (the line images from this app's",
            "                       layer) and drawn by its render steps in the host's GL slot of each frame;",
            "                       map 0's picture also goes to DIR/scenes/sdk-shapes.png",
            "  --scene sdk-tiles    vector tiles (a park, an outlined block and a road in every tile, styled by",
            "                       a layer style document this app gives the engine) over image tiles (a frame",
            "                       along each tile's edges and a pond the road crosses) on map 0, made through",
            "                       the option-based overlay layer's natives (the tiles from this app's tile",
            "                       providers) and drawn by its render steps in the host's GL slot of each",
            "                       frame; map 0's picture also goes to DIR/scenes/sdk-tiles.png",
            "  --scene terrain      mapdemo's terrain scene on map 0 (the meadow lifted over a hill in every",
            "                       elevation tile and shaded by its slopes, height lines over it at zooms 12",
            "                       to 14, zoom 13 unless --zoom, and POI sprites: a peak on each hill, a hut on",
            "                       its slope), the elevation tiles from this app's terrain options, their tile",
            "                       provider downloading each from this app's tile server on the loopback",
            "                       interface, and the sky box above the far hills (pitch 65 unless --pitch, with",
            "                       mapdemo's map profile of the scene); drawn in the host's GL slot of each",
            "                       frame; map 0's picture also goes to DIR/scenes/terrain.png",
            "  --scene models       mapdemo's models scene on map 0: the skinned glTF fixture (a bar standing",
            "                       upright) at the camera's centre and a blue OBJ block east of it, drawn by",
            "                       model overlay items through the custom scene's model layer; map 0's",
            "                       picture also goes to DIR/scenes/models.png",
            "  --scene scene-lines  mapdemo's scene-lines scene on map 0: style polyline items across the",
            "                       camera's centre, each only points and a style key, drawn by its line",
            "                       component in its look (a plain line, a road with its border under its",
            "                       fill, a road-like line, a textured road) and a route of the view's",
            "                       scene coloured per point by its points' statuses; map 0's picture also goes to",
            "                       DIR/scenes/scene-lines.png",
            "  --scene lanes        mapdemo's lanes scene on map 0: the east arm of the fixture city's centre",
            "                       crossing lane by lane, the fixture's lane tiles attached to the map's lane",
            "                       scenes as a host's lane data, the camera over the arm at zoom 18 unless",
            "                       --lon/--zoom; map 0's picture also goes to DIR/scenes/lanes.png",
            "  --scene lanes-low    the same lanes in the low-level navigation mode (the low-level lane scene",
            "                       alone, the carriageways' navigation road lines over the lanes); map 0's",
            "                       picture also goes to DIR/scenes/lanes-low.png",
            "  --scene junction     mapdemo's junction scene on map 0: the fixture junction handed to the",
            "                       map's junction-view overlay as a host's junction data and drawn by the",
            "                       view's junction scene over the map's top half; map 0's picture also goes",
            "                       to DIR/scenes/junction.png",
            "  --scene open-layer   the fixture city's tiled smart layer on map 0, the engine's main view: its",
            "                       description goes through nativeInitOpenLayer, its tiles come from the",
            "                       tile server as one stream; the camera looks at the layer's first placemark",
            "                       (unless --lon/--lat) and the single tap goes there; map 0's picture also",
            "                       goes to DIR/scenes/open-layer.png; then the placemark is highlighted and a",
            "                       second tap goes to the label the view keeps for it",
            "  --scene custom-poi   mapdemo's custom POI scene on map 0: the host's custom POIs as business data",
            "                       (three added, the second moved, the third taken away by its business id)",
            "                       and the buildings of a block south-east of the centre hidden by a polygon;",
            "                       the camera looks at the city POI nearest the city's centre (unless",
            "                       --lon/--lat); map 0's picture also goes to DIR/scenes/custom-poi.png",
            "  --scene telemetry    mapdemo's telemetry scene: the run's lines, typed streams and operation",
            "                       records are uploaded through this app's network proxy to a loopback server,",
            "                       which writes them decoded to DIR/telemetry/",
            "--probe and --memory are the C++ host's only.");

    private HeadlessMapDemo() {}

    /** What {@link #parse} answers for --help (after printing the usage). */
    static final Options HELP = new Options();

    /** Parses the arguments; null (after a message) when they are wrong, {@link #HELP} for --help. */
    static Options parse(String[] args) {
        Options o = new Options();
        String envLevel = System.getenv(LOG_LEVEL_ENV);
        if (envLevel != null && !envLevel.isEmpty()) o.logLevel = envLevel;
        for (int i = 0; i < args.length; ++i) {
            String a = args[i];
            switch (a) {
                case "--help":
                case "-h":
                    System.out.println(USAGE);
                    return HELP;
                case "--offline": o.offline = true; continue;
                case "--keep-data": o.keepData = true; continue;
                case "--no-sun": o.followSun = false; continue;
                case "--no-labels": o.labels = false; continue;
                case "--list-labels": o.listLabels = true; continue;
                default: break;
            }
            if (i + 1 >= args.length) return bad("missing value or unknown option " + a + " (no value)");
            String v = args[++i];
            try {
                switch (a) {
                    case "--lon": o.lon = number(v, -180, 180); break;
                    case "--lat": o.lat = number(v, -85, 85); break;
                    case "--zoom":
                        o.zoom = number(v, 3, 22);
                        o.zoomSet = true;
                        break;
                    case "--pitch":
                        o.pitch = number(v, 0, 90);
                        o.pitchSet = true;
                        break;
                    case "--rotate": o.rotate = number(v, -360, 360); break;
                    case "--fog": o.fogType = fogType(v); break;
                    case "--timeout": o.timeoutS = (int) whole(v, 1, MAX_TIMEOUT_S); break;
                    case "--frames": o.frames = (int) whole(v, 1, MAX_FRAMES); break;
                    case "--width": o.width = (int) whole(v, 1, MAX_DIMENSION); break;
                    case "--height": o.height = (int) whole(v, 1, MAX_DIMENSION); break;
                    case "--density": o.density = number(v, 0.5, 8); break;
                    case "--maps": o.maps = (int) whole(v, 1, MAX_MAPS); break;
                    case "--cycle": o.cycles = (int) whole(v, 1, MAX_CYCLES); break;
                    case "--out": o.out = v; break;
                    case "--log-level": o.logLevel = v; break;
                    case "--language": o.language = v; break;
                    case "--scene":
                        if (SCENE_SDK_OVERLAYS.equals(v)) {
                            o.sdkOverlays = true;
                        } else if (SCENE_SDK_MODELS.equals(v)) {
                            o.sdkModels = true;
                        } else if (SCENE_SDK_SHAPES.equals(v)) {
                            o.sdkShapes = true;
                        } else if (SCENE_SDK_TILES.equals(v)) {
                            o.sdkTiles = true;
                        } else if (SCENE_TERRAIN.equals(v)) {
                            o.terrain = true;
                        } else if (SCENE_TELEMETRY.equals(v)) {
                            o.telemetry = true;
                        } else if (SCENE_MODELS.equals(v)) {
                            o.models = true;
                        } else if (SCENE_LINES.equals(v)) {
                            o.sceneLines = true;
                        } else if (SCENE_LANES.equals(v)) {
                            o.lanes = true;
                        } else if (SCENE_LANES_LOW.equals(v)) {
                            o.lanes = true;
                            o.lanesLow = true;
                        } else if (SCENE_OPEN_LAYER.equals(v)) {
                            o.openLayer = true;
                        } else if (SCENE_CUSTOM_POI.equals(v)) {
                            o.customPoi = true;
                        } else if (SCENE_JUNCTION.equals(v)) {
                            o.junction = true;
                        } else {
                            return bad("--scene takes " + SCENE_SDK_OVERLAYS + ", " + SCENE_SDK_MODELS + ", "
                                    + SCENE_SDK_SHAPES + ", " + SCENE_SDK_TILES + ", " + SCENE_TERRAIN + ", " + SCENE_MODELS + ", " + SCENE_LINES + ", "
                                    + SCENE_LANES + ", " + SCENE_LANES_LOW + ", " + SCENE_JUNCTION + ", "
                                    + SCENE_OPEN_LAYER + ", " + SCENE_CUSTOM_POI + " or " + SCENE_TELEMETRY
                                    + " (here)");
                        }
                        break;
                    default: return bad("unknown option " + a);
                }
            } catch (IllegalArgumentException e) {
                // One line, as mapdemo says it: the option, its value and what it takes.
                String takes = e.getMessage() != null && e.getMessage().startsWith("it takes ") ? "; " + e.getMessage() : "";
                return bad("bad or missing value for " + a + " (not \"" + v + "\"" + takes + ")");
            }
        }
        if (Double.isNaN(o.lon) != Double.isNaN(o.lat)) return bad("--lon and --lat go together");
        if (o.cycles > 0 && o.maps < 2) return bad("--cycle needs two maps or more (one draws while the last is cycled)");
        return o;
    }

    /** The reason on one line and a pointer to the help: the whole usage would scroll the reason away. */
    private static Options bad(String why) {
        System.err.println(TAG + why);
        System.err.println(TAG + "see --help for the options");
        return null;
    }

    private static double number(String v, double lo, double hi) {
        double d;
        try {
            d = Double.parseDouble(v);
        } catch (NumberFormatException e) {
            d = Double.NaN;
        }
        if (!Double.isFinite(d) || d < lo || d > hi) throw new IllegalArgumentException("it takes " + range(lo, hi));
        return d;
    }

    private static long whole(String v, long lo, long hi) {
        long n;
        try {
            n = Long.parseLong(v);
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException("it takes " + lo + ".." + hi);
        }
        if (n < lo || n > hi) throw new IllegalArgumentException("it takes " + lo + ".." + hi);
        return n;
    }

    /**
     * The fog type of --fog: 0 or 2, as mapdemo takes them. Type 1, the light style's fog records, draws nothing
     * here: the demo's maps load no light style.
     */
    private static int fogType(String v) {
        if (!"0".equals(v) && !"2".equals(v)) throw new IllegalArgumentException("it takes 0 or 2");
        return Integer.parseInt(v);
    }

    /** "lo..hi" with whole numbers written without a fraction, as mapdemo writes them. */
    private static String range(double lo, double hi) {
        return plain(lo) + ".." + plain(hi);
    }

    private static String plain(double d) {
        return d == Math.rint(d) ? Long.toString((long) d) : Double.toString(d);
    }

    /** One map: its native id, the engine id of its view and its frame times. */
    static final class MapRun {
        final int index;
        final int engineId;
        long id;
        // No render device, no view: the map is rendered, but not waited for nor shot.
        boolean viewless;
        final List<Double> frameMillis = new ArrayList<>();
        int[] ready = new int[DemoKit.READY_SLOTS];
        int[] shot;

        MapRun(int index) {
            this.index = index;
            this.engineId = index + 1;
        }
    }

    /** The engine's report of each tile request it ended, one line each, as the C++ host writes it. */
    public static final class RequestLog {
        private final PrintWriter out;
        final AtomicLong ok = new AtomicLong();
        final AtomicLong failed = new AtomicLong();

        RequestLog(Path path) throws IOException {
            out = new PrintWriter(Files.newBufferedWriter(path, StandardCharsets.UTF_8));
        }

        public void onTileLoad(boolean success, long elapsedMs, String info) {
            (success ? ok : failed).incrementAndGet();
            synchronized (out) {
                out.println((success ? "ok " : "failed ") + info + " " + elapsedMs);
            }
        }

        void close() {
            synchronized (out) {
                out.close();
            }
        }
    }

    public static void main(String[] args) {
        Options options = parse(args);
        if (options == null) System.exit(EXIT_USAGE);
        if (options == HELP) {
            System.out.flush();
            System.exit(0);
        }
        int rc;
        try {
            rc = run(options);
        } catch (IOException e) {
            System.err.println(TAG + describe(e));
            rc = EXIT_FAILED;
        }
        System.out.flush();
        System.exit(rc);
    }

    /** What went wrong with a file, with its reason: a file system error's message is only its path. */
    static String describe(IOException e) {
        if (!(e instanceof FileSystemException)) return e.toString();
        FileSystemException f = (FileSystemException) e;
        String why = f.getReason();
        if (why == null) {
            if (f instanceof AccessDeniedException) why = "permission denied";
            else if (f instanceof NoSuchFileException) why = "no such file or directory";
            else if (f instanceof FileAlreadyExistsException) why = "a file of that name is in the way";
            else why = f.getClass().getSimpleName();
        }
        return "cannot use " + f.getFile() + (f.getOtherFile() != null ? " (" + f.getOtherFile() + ")" : "") + ": "
                + why;
    }

    static int run(Options o) throws IOException {
        DemoKit.load();
        if (!DemoKit.setLogLevel(o.logLevel)) {
            System.err.println(TAG + "--log-level takes verbose, debug, info, warn or error (not \"" + o.logLevel
                    + "\")");
            return EXIT_USAGE;
        }
        // The languages are the C++ host's (its natives know them once loaded).
        o.languageIndex = DemoKit.languageIndex(o.language);
        if (o.languageIndex < 0) {
            System.err.println(TAG + "--language takes en, zh, he or ar (not \"" + o.language + "\")");
            return EXIT_USAGE;
        }
        if (!Double.isNaN(o.lon)) {
            // {west, south, east, north}: a camera outside sees an empty map.
            double[] extent = DemoKit.cityExtent();
            if (o.lon < extent[0] || o.lon > extent[2] || o.lat < extent[1] || o.lat > extent[3]) {
                System.err.printf(Locale.ROOT,
                        "%sthe camera (%.6f, %.6f) lies outside the fixture city's data: longitude %.4f to %.4f, "
                                + "latitude %.4f to %.4f%n",
                        TAG, o.lon, o.lat, extent[0], extent[2], extent[1], extent[3]);
                return EXIT_USAGE;
            }
        }
        System.out.println(TAG + "engine log on stderr from " + o.logLevel + " up (--log-level or " + LOG_LEVEL_ENV
                + " for more)");
        Path out = Path.of(o.out);
        Path data = out.resolve("data");
        Files.createDirectories(out);
        if (!o.offline && !o.keepData) removeTree(data);
        Files.createDirectories(data);
        // The maps' configuration document in the map data directory, which every view reads.
        if (!DemoKit.writeDayConfig(data.resolve("map").toString())) {
            System.err.println(TAG + "cannot write the day configuration into " + data.resolve("map"));
            return EXIT_FAILED;
        }
        // The terrain's camera looks ahead to the horizon: mapdemo's map profile of the scene, whose pitch limit
        // lets it.
        if (o.terrain && !OverlayKit.installTerrainMapProfile(data.resolve("map").toString())) {
            System.err.println(TAG + "cannot install the terrain's map profile into " + data.resolve("map"));
            return EXIT_FAILED;
        }

        // The app's behaviour tracker sees the maps' tap and exposure records.
        GLMapEngine.nativeSetBehaviorTracker(TRACKER);
        String url = DemoKit.startCityServer(o.offline, o.language);
        if (url == null) {
            System.err.println(TAG + "the tile server did not start");
            return EXIT_FAILED;
        }
        System.out.println(TAG + (o.offline ? "offline: the tile server is stopped, the maps draw from the stores in "
                + data : "tile server " + url + " serves the fixture city"));
        RequestLog log = new RequestLog(out.resolve("requests.log"));
        NetworkProxy proxy = new NetworkProxy();
        long proxyId = NetworkProxyManager.nativeCreateNetworkProxy(proxy);
        NetworkProxyManager.nativeInitNetworkProxy(proxyId);
        NetworkProxyManager.nativeSetTileLoadCallback(log);

        int[] rc = {0};
        // The GL thread: map creation records it as the thread of each map's render device.
        Thread gl = new Thread(() -> rc[0] = drawMaps(o, url, data), "demo-gl");
        gl.start();
        try {
            gl.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            rc[0] = EXIT_FAILED;
        }
        NetworkProxyManager.nativeSetTileLoadCallback(null);
        NetworkProxyManager.nativeDestroyNetworkProxy(proxyId);
        proxy.shutdown();
        DemoKit.stopCityServer();
        System.out.println(TAG + "tile requests ended: " + log.ok.get() + " ok, " + log.failed.get()
                + " not ok (listed in " + out.resolve("requests.log") + ")");
        log.close();
        if (rc[0] == 0 || rc[0] == EXIT_TIMED_OUT) System.out.println(TAG + "screen shots in " + out);
        return rc[0];
    }

    private static int drawMaps(Options o, String url, Path data) {
        if (!DemoKit.openDisplay()) {
            System.err.println(TAG + "no EGL display");
            return EXIT_FAILED;
        }
        String tileHost = url + "/";
        String dataRoot = data.toAbsolutePath().toString();
        GLMapEngine.nativeInitParam(dataRoot, DATA_PATHS, dataRoot + "/cache/", "", "", tileHost, url, tileHost,
                tileHost, tileHost, 0, o.languageIndex, START);
        // The open layer goes to the smart map of the engine's main view, which an app's first map is.
        if (!OverlayKit.setFirstViewIsMain(o.openLayer)) {
            System.err.println(TAG + "the engine did not start");
            return EXIT_FAILED;
        }
        // The telemetry scene after the engine's start, as mapdemo starts it: its uploads take the engine's
        // network path.
        if (o.telemetry && !DemoKit.startTelemetry(data.getParent().toString(), dataRoot)) {
            System.err.println(TAG + "telemetry: the scene did not start");
            return EXIT_FAILED;
        }

        List<MapRun> maps = new ArrayList<>();
        int rc = 0;
        long createStart = System.nanoTime();
        for (int m = 0; m < o.maps && rc == 0; ++m) {
            MapRun map = new MapRun(m);
            maps.add(map);
            if (!createMap(map, o)) rc = EXIT_FAILED;
        }
        // The lanes scenes look at the lanes from mapdemo's camera unless told otherwise.
        if (o.lanes && Double.isNaN(o.lon)) {
            double[] lanes = OverlayKit.laneCamera();
            if (lanes == null || lanes.length != 3) {
                System.err.println(TAG + "lanes: no camera for the scene");
                return EXIT_FAILED;
            }
            o.lon = lanes[0];
            o.lat = lanes[1];
            if (!o.zoomSet) o.zoom = lanes[2];
        }
        // The terrain scene's height lines draw at zooms 12 to 14 and its sky shows above the far hills: mapdemo's
        // zoom and pitch unless told otherwise.
        if (o.terrain && !o.zoomSet) o.zoom = OverlayKit.terrainZoom();
        if (o.terrain && !o.pitchSet) o.pitch = OverlayKit.terrainPitch();
        // The open-layer scene looks at the layer's first placemark unless told otherwise.
        // The custom POI scene looks at the city POI nearest the city's centre.
        double[] centre = !Double.isNaN(o.lon) ? new double[] {o.lon, o.lat}
                : o.openLayer ? DemoKit.openLayerPlacemark()
                : o.customPoi ? OverlayKit.customPoiCentre() : DemoKit.cityCentre();
        if (rc == 0) {
            System.out.printf(Locale.ROOT, "%s%d map(s), %dx%d, setup %.1f ms; camera %.6f, %.6f zoom %.1f pitch %.1f "
                    + "rotate %.1f%n", TAG, o.maps, o.width, o.height, millisSince(createStart), centre[0], centre[1],
                    o.zoom, o.pitch, o.rotate);
        }

        // The camera, the night map's mode and the sky's sources before the first frame: the view picks its first
        // sky from them (set a frame later, the sky would switch and cross-fade for the whole mix). A map whose
        // camera could not be placed still draws; the run fails after its first frame.
        boolean camerasPlaced = true;
        for (MapRun map : maps) {
            if (rc == 0 && !map.viewless && !placeCamera(map, o, centre)) camerasPlaced = false;
        }

        long framesStart = System.nanoTime();
        long deadline = framesStart + o.timeoutS * 1_000_000_000L;
        long nextProgress = framesStart;
        double firstComplete = -1;
        double totalMillis = 0;
        // Render calls of the frames after the first complete one (all maps).
        double steadyMillis = 0;
        int steadyFrames = 0;
        boolean tilesReady = false;
        boolean timedOut = false;
        boolean lastFrame = false;
        int frame = 0;
        SdkOverlayScene scene = null;
        SdkModelScene modelScene = null;
        SdkShapeScene shapeScene = null;
        SdkTileScene tileScene = null;
        SdkTerrainScene terrainScene = null;
        LoopbackTileServer tileServer = null;
        boolean modelsShown = false;
        boolean customPoisShown = false;
        boolean linesShown = false;
        boolean openLayerAdded = false;
        boolean lanesShown = false;
        boolean junctionShown = false;
        while (rc == 0) {
            sleepUntil(framesStart + FRAME_PERIOD_NANOS * frame);
            if (o.frames > 0 && frame + 1 >= o.frames) lastFrame = true;
            for (MapRun map : maps) {
                long start = System.nanoTime();
                // The app answers the resource requests that came since the last frame.
                RESOURCES.answerQueued();
                GLMapEngine.nativeRenderOrvo(map.id, map.engineId);
                // The screen shot is read inside the frame, before its end (after the app's own drawing when
                // it has some).
                boolean appDraws = map.index == 0
                        && (scene != null || modelScene != null || shapeScene != null || tileScene != null
                                || terrainScene != null);
                if (lastFrame && !map.viewless && !appDraws) {
                    map.shot = GLMapEngine.nativeGetScreenShot(map.engineId, map.id, 0, 0, o.width, o.height);
                }
                GLMapEngine.nativePushRendererState(map.engineId, map.id);
                if (appDraws) drawApp(scene, modelScene, shapeScene, tileScene, terrainScene);
                GLMapEngine.nativePopRenderState(map.engineId, map.id);
                if (lastFrame && !map.viewless && appDraws) {
                    map.shot = GLMapEngine.nativeGetScreenShot(map.engineId, map.id, 0, 0, o.width, o.height);
                }
                GLMapEngine.nativePostRenderOrvo(map.id, map.engineId);
                if (frame == 0 && !map.viewless) setFog(map, o);
                if (frame == 0 && !camerasPlaced) rc = EXIT_FAILED;
                if (frame == 0 && map.index == 0 && !map.viewless && o.models && rc == 0) {
                    if (OverlayKit.addModelScene(map.id, map.engineId, map.index, centre[0], centre[1])) {
                        modelsShown = true;
                    } else {
                        System.err.println(TAG + "models: the scene was refused");
                        rc = EXIT_FAILED;
                    }
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.customPoi && rc == 0) {
                    if (OverlayKit.addCustomPoiScene(map.id, map.engineId, map.index, centre[0], centre[1])) {
                        customPoisShown = true;
                    } else {
                        System.err.println(TAG + "custom-poi: the scene was refused");
                        rc = EXIT_FAILED;
                    }
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.sceneLines && rc == 0) {
                    if (OverlayKit.addStyleLineScene(map.id, map.engineId, map.index, centre[0], centre[1])) {
                        linesShown = true;
                    } else {
                        System.err.println(TAG + "scene-lines: the scene was refused");
                        rc = EXIT_FAILED;
                    }
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.junction && rc == 0) {
                    if (OverlayKit.addJunctionScene(map.id, map.engineId, map.index, o.width, o.height)) {
                        junctionShown = true;
                    } else {
                        System.err.println(TAG + "junction: the scene was refused");
                        rc = EXIT_FAILED;
                    }
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.lanes && rc == 0) {
                    if (OverlayKit.addLaneScene(map.id, map.engineId, map.index, o.lanesLow)) {
                        lanesShown = true;
                    } else {
                        System.err.println(TAG + "lanes: the scene was refused");
                        rc = EXIT_FAILED;
                    }
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.openLayer && rc == 0) {
                    byte[] layer = DemoKit.openLayer();
                    if (layer != null) {
                        GLMapEngine.nativeInitOpenLayer(map.engineId, map.id, layer);
                        openLayerAdded = true;
                    } else {
                        System.err.println(TAG + "open-layer: no layer description (no city server)");
                        rc = EXIT_FAILED;
                    }
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.sdkOverlays && rc == 0) {
                    scene = new SdkOverlayScene(map.id, map.engineId, centre[0], centre[1], 1.0);
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.sdkModels && rc == 0) {
                    modelScene = new SdkModelScene(map.id, map.engineId, centre[0], centre[1], RESOURCES);
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.sdkShapes && rc == 0) {
                    shapeScene = new SdkShapeScene(map.id, map.engineId, centre[0], centre[1]);
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.sdkTiles && rc == 0) {
                    tileServer = startTileServer();
                    if (tileServer != null) {
                        tileScene = new SdkTileScene(map.id, map.engineId, tileServer, TILE_CLIENT);
                    } else {
                        rc = EXIT_FAILED;
                    }
                }
                if (frame == 0 && map.index == 0 && !map.viewless && o.terrain && rc == 0) {
                    tileServer = startTileServer();
                    if (tileServer != null) {
                        terrainScene = new SdkTerrainScene(map.id, map.engineId, map.index, tileServer, TILE_CLIENT);
                    }
                    if (terrainScene == null || !terrainScene.shown()) {
                        System.err.println(TAG + "terrain: the scene was refused");
                        rc = EXIT_FAILED;
                    }
                }
                double millis = millisSince(start);
                map.frameMillis.add(millis);
                totalMillis += millis;
                if (tilesReady) steadyMillis += millis;
            }
            if (tilesReady) ++steadyFrames;
            ++frame;
            if (lastFrame || rc != 0) break;

            boolean allReady = frame > 1;
            for (MapRun map : maps) {
                if (map.viewless) continue;
                int[] counts = DemoKit.readiness(map.id, map.index);
                if (counts != null && counts.length == DemoKit.READY_SLOTS) map.ready = counts;
                if (!ready(map.ready, o)) allReady = false;
            }
            // The app's tiles come over the loopback interface: the picture waits for every tile asked.
            if (tileScene != null && !tileScene.settled()) allReady = false;
            if (terrainScene != null && !terrainScene.settled()) allReady = false;
            long now = System.nanoTime();
            if (now >= nextProgress || (allReady && !tilesReady)) {
                StringBuilder line = new StringBuilder();
                StringBuilder labels = new StringBuilder();
                for (MapRun map : maps) {
                    line.append(map.index == 0 ? " map " : ", map ").append(map.index).append(' ')
                            .append(map.ready[DemoKit.READY_TILES]).append('/')
                            .append(map.ready[DemoKit.READY_VISIBLE]);
                    labels.append(map.index == 0 ? " map " : ", map ").append(map.index).append(' ')
                            .append(map.ready[DemoKit.READY_POINT_NAMES]).append(" point, ")
                            .append(map.ready[DemoKit.READY_ROAD_NAMES]).append(" road")
                            .append(map.ready[DemoKit.READY_LABELS_SETTLED] != 0 ? " (settled)" : "");
                }
                System.out.printf(Locale.ROOT, "%s%6.1f s: visible tiles ready:%s%s%n", TAG,
                        (now - framesStart) / 1e9, line, o.labels ? "; labels shown:" + labels : "");
                nextProgress = now + PROGRESS_PERIOD_NANOS;
            }
            if (allReady && !tilesReady) {
                tilesReady = true;
                firstComplete = millisSince(createStart);
                System.out.printf(Locale.ROOT, "%s%6.1f s: every visible tile is ready%s (frame %d)%n", TAG,
                        (now - framesStart) / 1e9, o.labels ? ", the labels have settled" : "", frame);
                if (o.frames == 0) lastFrame = true;
                if (o.telemetry) DemoKit.logTelemetry("every visible tile is ready at frame " + frame);
            } else if (!tilesReady && now >= deadline) {
                timedOut = true;
                lastFrame = true;
            }
        }

        for (MapRun map : maps) {
            if (rc != 0) break;
            if (!map.viewless && !writeShot(map, o, data.getParent())) rc = EXIT_FAILED;
        }
        if (rc == 0 && scene != null && !copyScenePicture(SCENE_SDK_OVERLAYS, maps.get(0), data)) rc = EXIT_FAILED;
        if (rc == 0 && modelScene != null && !copyScenePicture(SCENE_SDK_MODELS, maps.get(0), data)) {
            rc = EXIT_FAILED;
        }
        if (rc == 0 && shapeScene != null && !copyScenePicture(SCENE_SDK_SHAPES, maps.get(0), data)) {
            rc = EXIT_FAILED;
        }
        if (rc == 0 && tileScene != null && !copyScenePicture(SCENE_SDK_TILES, maps.get(0), data)) {
            rc = EXIT_FAILED;
        }
        if (rc == 0 && terrainScene != null && !copyScenePicture(SCENE_TERRAIN, maps.get(0), data)) {
            rc = EXIT_FAILED;
        }
        if (terrainScene != null) {
            System.out.printf(Locale.ROOT, "%sterrain: %d elevation tile(s) answered by the provider, %d served by "
                    + "the tile server on %s%n", TAG, terrainScene.tilesAnswered(), tileServer.served(),
                    tileServer.tileUri("", 0, 0, 0).getAuthority());
        }
        if (tileScene != null) {
            System.out.printf(Locale.ROOT, "%ssdk-tiles: %d image tile(s) and %d vector tile(s) answered by the "
                    + "providers, %d served by the tile server on %s%n", TAG, tileScene.imageTilesAnswered(),
                    tileScene.vectorTilesAnswered(), tileServer.served(), tileServer.tileUri("", 0, 0, 0).getAuthority());
        }
        if (shapeScene != null) {
            System.out.printf(Locale.ROOT, "%ssdk-shapes: %d line image(s) answered by the layer%n", TAG,
                    shapeScene.lineImagesAnswered());
        }
        if (modelScene != null) {
            System.out.printf(Locale.ROOT, "%ssdk-models: %d tile(s) answered by the provider, %d model file(s) by "
                    + "the resource answers%n", TAG, modelScene.tilesAnswered(), RESOURCES.filesAnswered());
        }
        if (rc == 0 && modelsShown && !copyScenePicture(SCENE_MODELS, maps.get(0), data)) rc = EXIT_FAILED;
        if (rc == 0 && customPoisShown && !copyScenePicture(SCENE_CUSTOM_POI, maps.get(0), data)) rc = EXIT_FAILED;
        if (rc == 0 && linesShown && !copyScenePicture(SCENE_LINES, maps.get(0), data)) rc = EXIT_FAILED;
        if (rc == 0 && openLayerAdded && !copyScenePicture(SCENE_OPEN_LAYER, maps.get(0), data)) rc = EXIT_FAILED;
        if (rc == 0 && junctionShown && !copyScenePicture(SCENE_JUNCTION, maps.get(0), data)) rc = EXIT_FAILED;
        if (rc == 0 && lanesShown
                && !copyScenePicture(o.lanesLow ? SCENE_LANES_LOW : SCENE_LANES, maps.get(0), data)) {
            rc = EXIT_FAILED;
        }
        // The labels of the frame of the screen shots; listed, they also go to DIR/labels.txt (the VM's own reports
        // may cut into lines on stdout).
        List<String> listed = new ArrayList<>();
        for (MapRun map : maps) {
            if (rc != 0 || !o.labels) break;
            if (map.viewless) continue;
            int[] counts = DemoKit.readiness(map.id, map.index);
            if (counts != null && counts.length == DemoKit.READY_SLOTS) map.ready = counts;
            System.out.printf(Locale.ROOT, "%slabels %d: %d point names, %d road names shown (%s)%n", TAG, map.index,
                    map.ready[DemoKit.READY_POINT_NAMES], map.ready[DemoKit.READY_ROAD_NAMES],
                    map.ready[DemoKit.READY_LABELS_SETTLED] != 0 ? "settled" : "not settled");
            if (!o.listLabels) continue;
            String[] shown = DemoKit.shownLabels(map.id, map.index);
            if (shown == null) {
                System.err.println(TAG + "no label list of map " + map.index);
                rc = EXIT_FAILED;
                break;
            }
            for (String label : shown) {
                String line = TAG + "label " + map.index + " " + label;
                System.out.println(line);
                listed.add(line);
            }
        }
        if (rc == 0 && o.labels && o.listLabels) {
            Path file = data.getParent().resolve(LABELS_FILE);
            try {
                Files.write(file, listed, StandardCharsets.UTF_8);
            } catch (IOException e) {
                System.err.println(TAG + "cannot write " + file + ": " + e.getMessage());
                rc = EXIT_FAILED;
            }
        }
        if (rc == 0) {
            // One single tap on map 0, taken by its view in the frames after it: at the first point name it
            // shows, else at its centre. The view's answer reaches the tap printer.
            MapRun tapped = maps.get(0);
            float[] tapAt = tapPoint(tapped, o);
            if (openLayerAdded) {
                // The layer's placemark is tapped where its icon is drawn, once it is placed.
                float[] placed = DemoKit.openLayerTapPoint(tapped.id, tapped.index);
                for (int f = 0; placed == null && f < OPEN_LAYER_PLACE_FRAMES; ++f) {
                    drawTapFrame(maps, scene, modelScene, shapeScene, tileScene, terrainScene);
                    placed = DemoKit.openLayerTapPoint(tapped.id, tapped.index);
                }
                if (placed != null) {
                    tapAt = placed;
                } else {
                    System.err.println(TAG + "open-layer: the placemark was not placed; the tap goes to the centre");
                }
            }
            TAP_PRINTER.clear();
            GLMapEngine.nativeAddGestureSingleTapMessage(tapped.engineId, tapped.id, tapAt[0], tapAt[1]);
            for (int f = 0; f < TAP_FRAMES || (openLayerAdded && !TAP_PRINTER.answered()
                    && f < OPEN_LAYER_ANSWER_FRAMES); ++f) {
                drawTapFrame(maps, scene, modelScene, shapeScene, tileScene, terrainScene);
            }
            System.out.printf(Locale.ROOT, "%ssingle tap at (%.1f, %.1f) on map 0%n", TAG, tapAt[0], tapAt[1]);
            System.out.println(TAG + TAP_PRINTER.describe());
            if (openLayerAdded && !tapHighlightedPlacemark(maps, tapped, scene, modelScene, shapeScene, tileScene,
                    terrainScene)) {
                rc = EXIT_FAILED;
            }
            for (String line : TRACKER.describe()) System.out.println(TAG + line);
            for (MapRun map : maps) {
                double sum = 0;
                for (double v : map.frameMillis) sum += v;
                System.out.printf(Locale.ROOT, "%smap %d (engine %d%s): %d frame(s) %.2f ms mean; %s%n", TAG,
                        map.index, map.engineId, map.index == NIGHT_MAP ? ", night" : "", map.frameMillis.size(),
                        sum / Math.max(1, map.frameMillis.size()),
                        map.viewless ? "no render device, no view" : data.getParent().resolve(pngName(map)));
            }
            if (tilesReady) {
                System.out.printf(Locale.ROOT, "%sheadline: creation to first complete frame %.1f ms (%s stores), "
                        + "%.2f ms per frame of render calls%n", TAG, firstComplete,
                        o.offline || o.keepData ? "kept" : "empty", totalMillis / frame / maps.size());
                if (steadyFrames > 0) {
                    System.out.printf(Locale.ROOT, "%ssteady: %.2f ms per frame of render calls over %d frame(s) "
                            + "after the first complete one%n", TAG, steadyMillis / steadyFrames / maps.size(),
                            steadyFrames);
                }
            }
            if (timedOut) {
                System.out.println(TAG + "TIME-OUT after " + o.timeoutS + " s: not every visible tile was ready"
                        + (o.labels ? " or the labels did not settle" : ""));
                rc = EXIT_TIMED_OUT;
            }
        }
        if (o.telemetry) {
            DemoKit.logTelemetry("javademo: " + frame + " frame(s) drawn");
            if (!DemoKit.finishTelemetry(o.timeoutS) && rc == 0) {
                System.err.println(TAG + "telemetry: not every upload reached the scene's server decoded");
                rc = EXIT_FAILED;
            }
        }
        // The scene's overlays leave the map before it goes.
        if (scene != null) scene.close();
        if (modelScene != null) modelScene.close();
        if (shapeScene != null) shapeScene.close();
        if (tileScene != null) tileScene.close();
        if (terrainScene != null) terrainScene.close();
        if (tileServer != null) tileServer.close();
        if (modelsShown) OverlayKit.removeModelScene(maps.get(0).engineId);
        if (customPoisShown) OverlayKit.removeCustomPoiScene(maps.get(0).engineId);
        if (linesShown) OverlayKit.removeStyleLineScene(maps.get(0).engineId);
        if (junctionShown) OverlayKit.removeJunctionScene(maps.get(0).engineId);
        GLMapEngine.nativeSetBehaviorTracker(null);
        try {
            if (rc == 0 && o.cycles > 0 && !cycleLastMap(maps, o, centre)) rc = EXIT_FAILED;
        } catch (IOException e) {
            System.err.println(TAG + "cycle: the census could not be read: " + e.getMessage());
            rc = EXIT_FAILED;
        }
        // Nothing stays waiting for an answer once the maps go.
        RESOURCES.close();
        for (MapRun map : maps) {
            if (map.id == 0) continue;
            DemoKit.forgetMap(map.index);
            GLMapEngine.nativeDestroy(map.id);
            map.id = 0;
        }
        DemoKit.releaseWindows();
        return rc;
    }

    /**
     * What the process holds after a cycle (--cycle): the threads and open file descriptors that are the engine's
     * (the VM's and the Java host's own threads and the files of the VM's class path and fonts left out: they come
     * and go with their own work), resident memory in KiB and the GL objects of map 0's context (current after its
     * frame). Sockets are counted apart: in this host every one is the host's (the network proxy's keep-alive
     * connections and the tile server's ends of them), and how many connections the proxy's pool keeps open depends
     * on how many requests happened to overlap, so they are held to a bound rather than to a count.
     */
    static final class Census {
        final long threads;
        final long fds;
        final long residentKb;
        // The native allocator's bytes in use (DemoKit.heapInUseBytes), in KiB.
        final long heapKb;
        final long glObjects;
        final long sockets;
        final String threadNames;
        // The targets of the counted descriptors, sorted (for a failure to name what was left open).
        final List<String> fileNames;

        Census(long threads, long fds, long sockets, long residentKb, long heapKb, long glObjects, String threadNames,
                List<String> fileNames) {
            this.threads = threads;
            this.fds = fds;
            this.sockets = sockets;
            this.residentKb = residentKb;
            this.heapKb = heapKb;
            this.glObjects = glObjects;
            this.threadNames = threadNames;
            this.fileNames = fileNames;
        }

        boolean sameHandles(Census o) {
            return threads == o.threads && fds == o.fds && glObjects == o.glObjects;
        }

        @Override
        public String toString() {
            return String.format(Locale.ROOT, "threads %d fds %d sockets %d gl %d resident %d KiB heap %d KiB", threads,
                    fds, sockets, glObjects, residentKb, heapKb);
        }
    }

    // The VM's own threads and the Java host's (its network proxy's HTTP client and pools) by their names'
    // beginnings (the kernel keeps 15 bytes of a name): they come and go with the VM's and the host's own work.
    private static final String[] VM_THREADS = {"java", "GC Thread", "G1 ", "VM ", "Reference Handl", "Finalizer",
            "Signal Dispatch", "Service Thread", "Monitor Deflati", "C1 CompilerThre", "C2 CompilerThre",
            "Sweeper thread", "Notification Th", "Common-Cleaner", "Java2D Disposer", "Attach Listener",
            "process reaper", "AWT-", "HttpClient-", "ForkJoinPool"};
    // The VM's own files by their beginnings: its modules and class path, the fonts its font manager opens.
    private static final String[] VM_FILES = {"/usr/lib/jvm/", "/usr/share/java/", "/usr/share/fonts/", "/dev/random",
            "/dev/urandom"};

    /** The census after one frame of each map (the last frame map 0's, whose context is then current). */
    static final List<Census> CYCLES = new ArrayList<>();
    /** The census while the cycled map lived, in the first cycle. */
    static Census cycledMapLiving;

    private static boolean startsWithAny(String text, String[] beginnings) {
        for (String b : beginnings) {
            if (text.startsWith(b)) return true;
        }
        return false;
    }

    private static Census takeCensus(MapRun first) throws IOException {
        renderOnce(first);
        long glObjects = DemoKit.glObjects();
        long threads = 0;
        StringBuilder names = new StringBuilder();
        java.io.File[] tasks = new java.io.File("/proc/self/task").listFiles();
        for (java.io.File task : tasks != null ? tasks : new java.io.File[0]) {
            String name;
            try {
                name = new String(Files.readAllBytes(task.toPath().resolve("comm")), StandardCharsets.UTF_8).trim();
            } catch (IOException e) {
                continue;  // the thread ended meanwhile
            }
            if (startsWithAny(name, VM_THREADS)) continue;
            ++threads;
            names.append(name).append(' ');
        }
        long fds = 0;
        long sockets = 0;
        List<String> fileNames = new ArrayList<>();
        java.io.File[] files = new java.io.File("/proc/self/fd").listFiles();
        for (java.io.File fd : files != null ? files : new java.io.File[0]) {
            String target;
            try {
                target = Files.readSymbolicLink(fd.toPath()).toString();
            } catch (IOException e) {
                continue;  // closed meanwhile, or the listing's own
            }
            if (target.startsWith("socket:")) {
                ++sockets;
            } else if (!startsWithAny(target, VM_FILES)) {
                ++fds;
                fileNames.add(target);
            }
        }
        java.util.Collections.sort(fileNames);
        long residentKb = 0;
        String[] statm = new String(Files.readAllBytes(Path.of("/proc/self/statm")), StandardCharsets.UTF_8).trim()
                .split(" ");
        if (statm.length > 1) residentKb = Long.parseLong(statm[1]) * 4;
        long heapKb = DemoKit.heapInUseBytes() / 1024;
        return new Census(threads, fds, sockets, residentKb, heapKb, glObjects, names.toString().trim(), fileNames);
    }

    private static void renderOnce(MapRun map) {
        RESOURCES.answerQueued();
        GLMapEngine.nativeRenderOrvo(map.id, map.engineId);
        GLMapEngine.nativePostRenderOrvo(map.id, map.engineId);
    }

    private static void destroyMap(MapRun map) {
        DemoKit.forgetMap(map.index);
        GLMapEngine.nativeDestroy(map.id);
        map.id = 0;
        DemoKit.releaseWindows();
    }

    /**
     * --cycle: the last map destroyed and made again o.cycles times while the others draw (CYCLE_FRAMES frames of
     * every map with it, CYCLE_AFTER_FRAMES of the others after it), the census before the first cycle (the map
     * gone once already) and after each kept in CYCLES and printed. Failed (false) when a map was not made again.
     */
    private static boolean cycleLastMap(List<MapRun> maps, Options o, double[] centre) throws IOException {
        MapRun last = maps.get(maps.size() - 1);
        destroyMap(last);
        for (int f = 0; f < CYCLE_AFTER_FRAMES; ++f) {
            for (int m = 0; m + 1 < maps.size(); ++m) renderOnce(maps.get(m));
        }
        for (int c = 0; c <= o.cycles; ++c) {
            if (c > 0) {
                MapRun again = new MapRun(last.index);
                maps.set(maps.size() - 1, again);
                if (!createMap(again, o)) {
                    System.err.println(TAG + "cycle " + c + ": map " + again.index + " was not made again");
                    return false;
                }
                if (!again.viewless && !placeCamera(again, o, centre)) return false;
                for (int f = 0; f < CYCLE_FRAMES; ++f) {
                    for (MapRun map : maps) renderOnce(map);
                    if (f == 0 && !again.viewless) setFog(again, o);
                }
                if (c == 1) cycledMapLiving = takeCensus(maps.get(0));
                destroyMap(again);
                for (int f = 0; f < CYCLE_AFTER_FRAMES; ++f) {
                    for (int m = 0; m + 1 < maps.size(); ++m) renderOnce(maps.get(m));
                }
            }
            Census census = takeCensus(maps.get(0));
            CYCLES.add(census);
            System.out.println(TAG + "cycle " + c + ": " + census + " (threads: " + census.threadNames + ")");
        }
        return true;
    }

    /**
     * The open layer's placemark highlighted as an app highlights a smart-map POI, then one single tap on the label
     * the view keeps for it, once a frame shows it; the tap's answer (a smart-map object at the placemark when the
     * tap reached the view's smart-map label picker) and the label the tap picked, which names the placemark's POI,
     * are printed. False when the view refused the highlight.
     */
    private static boolean tapHighlightedPlacemark(List<MapRun> maps, MapRun tapped, SdkOverlayScene scene,
            SdkModelScene modelScene, SdkShapeScene shapeScene, SdkTileScene tileScene, SdkTerrainScene terrainScene) {
        String poi = DemoKit.highlightOpenLayerPlacemark(tapped.id, tapped.index);
        if (poi == null) {
            System.err.println(TAG + "open-layer: the view refused the placemark's highlight");
            return false;
        }
        float[] kept = DemoKit.openLayerKeptLabelTapPoint(tapped.id, tapped.index);
        for (int f = 0; kept == null && f < OPEN_LAYER_KEPT_FRAMES; ++f) {
            drawTapFrame(maps, scene, modelScene, shapeScene, tileScene, terrainScene);
            kept = DemoKit.openLayerKeptLabelTapPoint(tapped.id, tapped.index);
        }
        if (kept == null) {
            System.out.println(TAG + "open-layer: highlighted POI " + poi + ": its label was not shown, no tap");
            return true;
        }
        TAP_PRINTER.clear();
        GLMapEngine.nativeAddGestureSingleTapMessage(tapped.engineId, tapped.id, kept[0], kept[1]);
        for (int f = 0; f < TAP_FRAMES || (!TAP_PRINTER.answered() && f < OPEN_LAYER_ANSWER_FRAMES); ++f) {
            drawTapFrame(maps, scene, modelScene, shapeScene, tileScene, terrainScene);
        }
        // The label the tap picked: the view's smart-POI selection once the tap was answered.
        String picked = TAP_PRINTER.answered() ? DemoKit.pickedSmartLabel(tapped.id, tapped.index) : null;
        System.out.printf(Locale.ROOT, "%sopen-layer: highlighted POI %s: its label tapped at (%.1f, %.1f): %s; %s%n",
                TAG, poi, kept[0], kept[1], picked != null ? "picked label " + picked : "no label picked",
                TAP_PRINTER.describe());
        return true;
    }

    /** One frame of every map around the tap: the resources answered, the map drawn with the app's slot. */
    private static void drawTapFrame(List<MapRun> maps, SdkOverlayScene scene, SdkModelScene modelScene,
            SdkShapeScene shapeScene, SdkTileScene tileScene, SdkTerrainScene terrainScene) {
        for (MapRun map : maps) {
            RESOURCES.answerQueued();
            GLMapEngine.nativeRenderOrvo(map.id, map.engineId);
            GLMapEngine.nativePushRendererState(map.engineId, map.id);
            if (map.index == 0) drawApp(scene, modelScene, shapeScene, tileScene, terrainScene);
            GLMapEngine.nativePopRenderState(map.engineId, map.id);
            GLMapEngine.nativePostRenderOrvo(map.id, map.engineId);
        }
    }

    /** The app's own drawing in map 0's GL slot: the SDK scenes it shows. */
    private static void drawApp(SdkOverlayScene scene, SdkModelScene modelScene, SdkShapeScene shapeScene,
            SdkTileScene tileScene, SdkTerrainScene terrainScene) {
        if (scene != null) scene.draw();
        if (modelScene != null) modelScene.draw();
        if (shapeScene != null) shapeScene.draw();
        if (tileScene != null) tileScene.draw();
        if (terrainScene != null) terrainScene.draw();
    }

    /** Copies map 0's picture to DIR/scenes/NAME.png, as mapdemo does for its scenes; false when it cannot. */
    private static boolean copyScenePicture(String name, MapRun map, Path data) {
        Path scenes = data.getParent().resolve("scenes");
        Path picture = scenes.resolve(name + ".png");
        try {
            Files.createDirectories(scenes);
            Files.copy(data.getParent().resolve(pngName(map)), picture,
                    java.nio.file.StandardCopyOption.REPLACE_EXISTING);
            System.out.println(TAG + name + ": the scene's picture is " + picture);
            return true;
        } catch (IOException e) {
            System.err.println(TAG + name + ": cannot write " + picture + ": " + e.getMessage());
            return false;
        }
    }

    /**
     * The app's callback object of a map: the engine's resource requests go to the app's resource answers, its
     * requests for the host's resources by name to the fixture's.
     */
    static class DemoCallback extends GLMapEngine {
        @Override
        public void onOrvoAppResourceRequest(OrvoAppRequestParam request) {
            RESOURCES.take(request);
        }

        /** The host's resources by name: the scene-lines scene's line texture. */
        @Override
        public byte[] requireMapResource(int engineId, String name) {
            return DemoKit.lineTexture(name);
        }

        /** The app's sky (the sky box's six faces, +x, -x, +y, -y, +z, -z): mapdemo's. */
        @Override
        public List<BitmapDescriptor> getSkyBoxImages() {
            return SkyFaces.FACES;
        }
    }

    /** The app's sky box faces, made on first use (the natives are loaded by then); empty when the host has none. */
    private static final class SkyFaces {
        static final List<BitmapDescriptor> FACES = skyFaces();
    }

    private static List<BitmapDescriptor> skyFaces() {
        List<BitmapDescriptor> faces = new ArrayList<>();
        for (int face = 0; face < SKY_FACE_COUNT; ++face) {
            byte[] rgba = OverlayKit.skyFacePixels(face);
            int side = rgba != null ? (int) Math.round(Math.sqrt(rgba.length / 4.0)) : 0;
            if (side <= 0 || side * side * 4 != rgba.length) return List.of();
            Bitmap bitmap = Bitmap.createBitmap(side, side, Bitmap.Config.ARGB_8888);
            bitmap.pixels().put(0, rgba, 0, rgba.length);
            faces.add(new BitmapDescriptor(bitmap, "sky-face-" + face));
        }
        return List.copyOf(faces);
    }

    /** The resource answers of the run's maps (the engine asks any map's listener for any map's resources). */
    static final DemoResources RESOURCES = new DemoResources();

    /** What the engine calls back with for a tap on map 0: the tapped POI or the blank point. */
    static final class TapPrinter extends DemoCallback {
        private String answer;

        synchronized void clear() {
            answer = null;
        }

        synchronized String describe() {
            return answer != null ? answer : "tap callback: none";
        }

        synchronized boolean answered() {
            return answer != null;
        }

        @Override
        public synchronized void onMapPOIClick(MapPoi poi) {
            answer = String.format(Locale.ROOT, "tap callback: POI %s \"%s\" at (%.6f, %.6f), type %d, sub-type %d, "
                    + "extend %s", poi.poiid, poi.name, poi.longitude, poi.latitude, poi.poiType, poi.subType,
                    poi.extendInfo);
        }

        @Override
        public synchronized void onMapBlandClick(double x, double y) {
            answer = String.format(Locale.ROOT, "tap callback: blank at (%.1f, %.1f)", x, y);
        }
    }

    private static final TapPrinter TAP_PRINTER = new TapPrinter();
    // The app's downloads of its own tiles (the SDK scenes' tile providers), straight to its tile server.
    private static final HttpClient TILE_CLIENT = NetworkProxy.clientBuilder().proxy(HttpClient.Builder.NO_PROXY)
            .build();

    /** The app's tile server on the loopback interface; null (reported) when it cannot start. */
    private static LoopbackTileServer startTileServer() {
        try {
            return new LoopbackTileServer();
        } catch (IOException e) {
            System.err.println(TAG + "the tile server did not start: " + e.getMessage());
            return null;
        }
    }

    /** The app's behaviour tracker: the records the maps hand it, by kind and event name. */
    static final class RecordPrinter implements BehaviorTracker {
        private final List<String> actions = new ArrayList<>();
        private final List<String> exposures = new ArrayList<>();

        @Override
        public boolean isEnabled() {
            return true;
        }

        @Override
        public synchronized void trackAction(String eventName, String[] keys, String[] values) {
            actions.add(describe(eventName, keys, values));
        }

        @Override
        public synchronized void trackExposure(String eventName, String[] keys, String[] values) {
            exposures.add(describe(eventName, keys, values));
        }

        private static String describe(String eventName, String[] keys, String[] values) {
            StringBuilder line = new StringBuilder(eventName);
            for (int i = 0; i < keys.length && i < values.length; ++i) {
                if (keys[i].equals("action") || keys[i].equals("engineId")) {
                    line.append(' ').append(keys[i]).append('=').append(values[i]);
                }
            }
            return line.toString();
        }

        /** "behaviour records: ..." and one line per record. */
        synchronized List<String> describe() {
            List<String> lines = new ArrayList<>();
            lines.add(String.format(Locale.ROOT, "behaviour records: %d action, %d exposure", actions.size(),
                    exposures.size()));
            for (String a : actions) lines.add("behaviour action " + a);
            for (String e : exposures) lines.add("behaviour exposure " + e);
            return lines;
        }
    }

    private static final RecordPrinter TRACKER = new RecordPrinter();

    /**
     * The centre of the first point name map 0 shows ("point <key> <n> <l> <t> <r> <b>..."), else its centre; with
     * the open layer its centre, where the camera put the layer's placemark.
     */
    static float[] tapPoint(MapRun map, Options o) {
        float[] centre = {o.width / 2.0f, o.height / 2.0f};
        if (!o.labels || map.viewless || o.openLayer) return centre;
        String[] shown = DemoKit.shownLabels(map.id, map.index);
        if (shown == null) return centre;
        for (String label : shown) {
            String[] f = label.split(" ");
            if (f.length < 7 || !f[0].equals("point")) continue;
            try {
                float l = Float.parseFloat(f[3]), t = Float.parseFloat(f[4]);
                float r = Float.parseFloat(f[5]), b = Float.parseFloat(f[6]);
                return new float[] {(l + r) / 2.0f, (t + b) / 2.0f};
            } catch (NumberFormatException e) {
                continue;
            }
        }
        return centre;
    }

    /** Creates a map as an app does: the engine with its device, the window on the device, then the view. */
    private static boolean createMap(MapRun map, Options o) {
        map.id = GLMapEngine.nativeCreateOrvoInstance(ENGINE_KIND, RESOURCE_REQUESTS, FIRST_FLOAT, (float) o.density,
                THIRD_FLOAT);
        if (map.id == 0) {
            System.err.println(TAG + "map " + map.index + " was not created");
            return false;
        }
        int window = DemoKit.attachWindow(map.id, map.index, o.width, o.height, (float) o.density, o.followSun);
        if (window == DemoKit.WINDOW_FAILED) {
            System.err.println(TAG + "no window on the render device of map " + map.index);
            return false;
        }
        // Every map asks the app for its resources; map 0 also reports its taps, and its shown labels are kept for
        // the tap point.
        GLMapEngine.nativeInitOrvoEngineCallback(map.id, map.index == 0 ? TAP_PRINTER : new DemoCallback());
        if (window == DemoKit.WINDOW_ATTACHED && (o.listLabels || (map.index == 0 && o.labels))
                && !DemoKit.listLabels(map.index)) {
            System.err.println(TAG + "cannot list the labels of map " + map.index);
            return false;
        }
        GLMapEngine.nativeCreateOrvoEngineWithFrame(map.id, map.engineId, 0, 0, o.width, o.height, o.width, o.height,
                ANTIALIAS_SAMPLES);
        if (window == DemoKit.WINDOW_VIEWLESS) {
            // The engine logged the device limit; the map lives on without a view.
            map.viewless = true;
            return true;
        }
        if (!GLMapEngine.nativeIsEngineCreated(map.id, map.engineId)) {
            System.err.println(TAG + "map " + map.index + " has no view");
            return false;
        }
        // What the app shows on its maps: live traffic and the subway lines (an offline run has neither).
        // Each is switched either way: the map profile lists them, and the view starts with what it lists.
        GLMapEngine.nativeSetTrafficEnable(map.engineId, map.id, !o.offline);
        GLMapEngine.nativeSetParameter(
                map.engineId, map.id, PARAM_SHOW_CONTENT, SHOW_SUBWAY_LINES, o.offline ? 0 : 1, 0, 0);
        // The POI layer with the map's labels; without it the label queue draws nothing.
        GLMapEngine.nativeSetParameter(map.engineId, map.id, PARAM_SHOW_CONTENT, SHOW_POI, o.labels ? 1 : 0, 0, 0);
        return true;
    }

    /** Whether the map's readiness counts allow its screen shot: its visible tiles, its traffic, sky and labels. */
    static boolean ready(int[] counts, Options o) {
        if (counts == null || counts.length != DemoKit.READY_SLOTS) return false;
        if (counts[DemoKit.READY_VISIBLE] == 0 || counts[DemoKit.READY_TILES] < counts[DemoKit.READY_VISIBLE]) {
            return false;
        }
        if (counts[DemoKit.READY_TRAFFIC] == 0) return false;
        return counts[DemoKit.READY_SKY] != 0 && (!o.labels || counts[DemoKit.READY_LABELS_SETTLED] != 0);
    }

    /** The camera through a new map state copied into the view, night mode on map 1 and the sky's sources. */
    private static boolean placeCamera(MapRun map, Options o, double[] centre) {
        long state = GLMapState.nativeNewInstance(map.engineId, map.id);
        if (state == 0) {
            System.err.println(TAG + "cannot place the camera of map " + map.index);
            return false;
        }
        // The zoom goes first: the centre is kept inside the area the map may move in at the current zoom.
        GLMapState.nativeSetMapZoomer(state, (float) o.zoom);
        GLMapState.nativeSetMapCenterByLonLat(state, centre[0], centre[1]);
        GLMapState.nativeSetCameraDegree(state, (float) o.pitch);
        GLMapState.nativeSetMapAngle(state, (float) o.rotate);
        GLMapState.nativeRecalculate(state);
        GLMapState.nativeSetMapState(map.engineId, map.id, state);
        GLMapState.nativeStateDestroy(state, map.id);
        int[] night = {MODE_STANDARD, TIME_NIGHT, 0};
        if (map.index == NIGHT_MAP && !GLMapEngine.nativeSetMapModeAndStyle(map.engineId, map.id, night)) {
            System.err.println(TAG + "map " + map.index + " did not take night mode");
        }
        DemoKit.installSkySources(map.id, map.index);
        return true;
    }

    /** The map's fog type, once its view has drawn its first frame. */
    private static void setFog(MapRun map, Options o) {
        GLMapEngine.nativeSetParameter(map.engineId, map.id, PARAM_FOG_TYPE, o.fogType, 0, 0, 0);
    }

    private static String pngName(MapRun map) {
        return "map-" + map.index + ".png";
    }

    /** Writes the shot (RGBA bytes, rows bottom-up as GL reads them) as DIR/map-&lt;m&gt;.png. */
    private static boolean writeShot(MapRun map, Options o, Path out) {
        int[] pixels = map.shot;
        map.shot = null;
        if (pixels == null || pixels.length != o.width * o.height) {
            System.err.println(TAG + "no screen shot of map " + map.index);
            return false;
        }
        BufferedImage image = new BufferedImage(o.width, o.height, BufferedImage.TYPE_INT_ARGB);
        int[] row = new int[o.width];
        for (int y = 0; y < o.height; ++y) {
            int from = (o.height - 1 - y) * o.width;
            for (int x = 0; x < o.width; ++x) {
                int p = pixels[from + x];  // bytes R, G, B, A: little-endian int A<<24 | B<<16 | G<<8 | R
                int r = p & 0xff;
                int g = (p >>> 8) & 0xff;
                int b = (p >>> 16) & 0xff;
                int a = p >>> 24;
                row[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
            image.setRGB(0, y, o.width, 1, row, 0, o.width);
        }
        File file = out.resolve(pngName(map)).toFile();
        try {
            if (!ImageIO.write(image, "png", file)) throw new IOException("no PNG writer");
        } catch (IOException e) {
            System.err.println(TAG + "cannot write " + file + ": " + e.getMessage());
            return false;
        }
        return true;
    }

    private static void sleepUntil(long nanos) {
        long left;
        while ((left = nanos - System.nanoTime()) > 0) {
            try {
                Thread.sleep(left / 1_000_000L, (int) (left % 1_000_000L));
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return;
            }
        }
    }

    private static double millisSince(long startNanos) {
        return (System.nanoTime() - startNanos) / 1e6;
    }

    /** Removes the folder and what is below it; symbolic links are removed, never followed. */
    private static void removeTree(Path root) throws IOException {
        if (!Files.exists(root, java.nio.file.LinkOption.NOFOLLOW_LINKS)) return;
        try (Stream<Path> walk = Files.walk(root)) {
            List<Path> paths = new ArrayList<>();
            walk.forEach(paths::add);
            paths.sort(Comparator.reverseOrder());
            for (Path p : paths) Files.delete(p);
        }
    }
}
