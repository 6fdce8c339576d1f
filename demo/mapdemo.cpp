// mapdemo: stands in for the app that embeds the map engine. It does what a
// host does through the engine's native entry points: it starts the fixture
// city's tile server on a loopback port, gives the engine's network service
// the server's address and plays the host network proxy (real HTTP to the
// server), initialises the engine process (the engine application with its
// data folder, language and location), creates each map as an engine
// handle, initialises it, gives its render device a window surface on a
// headless EGL display, creates the map view, then drives the maps from one
// host GL thread: one `render` per map and frame, the host's own GL work
// bracketed by push and pop of the render state, the camera set through the
// map-state operations. It renders until every visible tile of every map is
// ready, its GPU objects made and, for a road tile, its lines in a drawn
// frame, and every map's labels have settled in a drawn frame (or a
// time-out), printing the tiles' and labels' progress, and writes a screen
// shot of each map as PNG with the counts of the labels it shows. The maps
// show the POI layer with its labels (POI, road and area names) unless
// --no-labels asks for the base map alone. Map 1 shows the same place in
// night mode.
// The demo's own lines go to stdout; the engine's log goes to stderr and
// keeps only warnings and above unless --log-level or MAPENGINE_LOG_LEVEL
// asks for more.
// Offline, the server is stopped before the maps are created and the maps
// draw from the stores of an earlier run. The maps are destroyed in creation
// order.

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo/gl_census.h"
#include "demo/host/business/demo_custom_poi_scene.h"
#include "demo/host/business/demo_style_elements_scene.h"
#include "demo/host/demo_canvas_scene.h"
#include "demo/host/demo_card_scene.h"
#include "demo/host/demo_effects.h"
#include "demo/host/demo_host.h"
#include "demo/host/demo_json_animation_scene.h"
#include "demo/host/demo_lane_scene.h"
#include "demo/host/demo_lottie_scene.h"
#include "demo/host/demo_model_scene.h"
#include "demo/host/demo_navi_scene.h"
#include "demo/host/demo_open_layer_scene.h"
#include "demo/host/demo_particle_scene.h"
#include "demo/host/demo_polyline_scene.h"
#include "demo/host/demo_route_scene.h"
#include "demo/host/demo_scene_components.h"
#include "demo/host/demo_sdk_model_scene.h"
#include "demo/host/demo_sdk_overlay_scene.h"
#include "demo/host/demo_sdk_shape_scene.h"
#include "demo/host/demo_skeleton_scene.h"
#include "demo/host/demo_smart_scene.h"
#include "demo/host/demo_telemetry_scene.h"
#include "demo/host/demo_widget_scene.h"
#include "demo/host/junction/demo_junction_scene.h"
#include "demo/host/sdk/demo_sdk_terrain_scene.h"
#include "demo/host/sdk/demo_sdk_tile_scene.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/tile_server/store_fault_vfs.h"
#include "engine/map_state_accessor.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_handle.h"
#include "map_modules/framework/controller/map_controller.h"
#include "platform/log.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "render/base/memory_table.h"

namespace {

using namespace demo_host;  // NOLINT: the demo is the library's host

const char kDemoLogTag[] = "mapdemo";
// The environment variable that sets the engine log's minimum priority
// (--log-level wins over it), and the default: warnings and above, so that
// the demo's own progress lines are not buried under the engine's traces.
const char kDemoLogLevelEnv[] = "MAPENGINE_LOG_LEVEL";
constexpr int kDemoDefaultLogLevel = platform::kLogWarn;
const char kDemoLogLevelNames[] = "verbose, debug, info, warn or error";
// Test hook: when this environment variable is set to 1, the time-out
// passes the moment every visible tile is first ready, as if the tiles had
// taken the whole time-out, so that a test sees the frames after it without
// waiting for a real time-out.
const char kDemoTimeoutAtReadyEnv[] = "MAPDEMO_TEST_TIMEOUT_AT_READY";
// More maps than render devices (nine) is allowed: those maps live on
// without a view, as the engine does for its host.
constexpr int kDemoMaxMaps = 16;
constexpr int kDemoMaxFrames = 1000000;
constexpr int kDemoMaxCycles = 200;
// The frames of every map while the cycled map lives, and of the others
// after it went, in each cycle.
constexpr int kDemoCycleFrames = 3;
constexpr int kDemoCycleAfterFrames = 2;
constexpr int kDemoMaxCaptureIntervalMs = 3600000;
constexpr int kDemoMaxTimeoutS = 3600;
// The longest request deadline (--request-deadline), in milliseconds.
constexpr int kDemoMaxRequestDeadlineMs = 600000;
// The fog types: the map configuration's fog (the fog pass with its
// values), the light style's fog records and the fog plane.
constexpr int kDemoFogConfigured = 0;
constexpr int kDemoFogStyleRecords = 1;
constexpr int kDemoFogPlane = 2;
constexpr int kDemoDefaultTimeoutS = 120;
// The map shown in night mode, and the mode word that asks for it: the
// standard map (type 0) at night time (flag 1).
constexpr int kDemoNightMap = 1;
constexpr int32_t kDemoModeStandard = 0;
constexpr int32_t kDemoTimeNight = 1;
// The maps after the night map each show a style of their own, as a host's
// maps of different looks do (map 0 draws the same whatever they show): map
// 2 the day style graded by the fixture city's feature profile (colour
// grading and bloom over the day lighting), map 3 the night style graded the
// same way over a background colour of its own; the maps after them the day
// style. With --effects every map takes the effects asked for.
constexpr int kDemoGradedMap = 2;
constexpr int kDemoGradedNightMap = 3;
constexpr uint32_t kDemoGradedEffects =
    demo_host::kDemoEffectsDay | demo_host::kDemoEffectGrading | demo_host::kDemoEffectBloom;
constexpr float kDemoGradedNightBackground[4] = {0.25f, 0.1f, 0.3f, 1.0f};
bool DemoIsNightMap(int index) { return index == kDemoNightMap || index == kDemoGradedNightMap; }
bool DemoIsGradedMap(int index) { return index == kDemoGradedMap || index == kDemoGradedNightMap; }
// Progress is printed this often while the demo waits.
constexpr auto kDemoProgressPeriod = std::chrono::milliseconds(500);
// Exit status of a run that timed out before every visible tile was on the
// GPU (its PNGs are still written).
constexpr int kDemoExitTimedOut = 3;
// A drawn pitch further than this from the asked one is said (degrees).
constexpr float kDemoPitchSaidAbove = 0.05f;

// Default camera: zoom and pitch over the city's centre, where two of its
// main roads cross.
constexpr float kDemoDefaultZoom = 16.0f;
constexpr float kDemoDefaultPitch = 50.0f;
constexpr double kDemoMaxPitch = 90.0;
constexpr double kDemoMinZoom = 3.0;
constexpr double kDemoMinDensity = 0.5;
constexpr double kDemoMaxDensity = 8.0;
// Most samples a pixel --msaa asks for.
constexpr int kDemoMaxMsaaSamples = 16;
constexpr double kDemoMaxZoom = 22.0;
// Frames drawn after every visible tile is ready before the frame of the
// screen shots. None: a road tile counts as ready only once its lines were
// in the render queues of a frame that has been drawn (DemoGridReady), and
// every later frame lays the ready tiles out again, so the next frame (the
// shot's) shows them; a frame whose logic half the view skips draws the
// last published frame, which already held them.
constexpr int kDemoSettleFrames = 0;
// The name suffix of the second screen shots (--again).
constexpr char kDemoAgainSuffix[] = "-again";
// The name suffix of the screen shots at the new size (--resize).
constexpr char kDemoResizedSuffix[] = "-resized";
// A map keeps its centre through a resize: it may move by less than this
// many world units.
constexpr double kDemoResizeCentreSlack = 1.0;
// Points whose screen position a run reports (--probe), at most.
constexpr size_t kDemoMaxProbes = 10000;
// Route points of the navigation scene's winged arrow (--navi-arrow), at most.
constexpr size_t kDemoMaxArrowPoints = 64;
// Points of the host's own polyline (--polyline), at most.
constexpr size_t kDemoMaxPolylinePoints = 64;
// The zoom of a route run's camera (--route without --zoom): the car and
// the turn ahead of it in view.
constexpr float kDemoRouteZoom = 14.5f;
// A frame taller than this many pixels zooms in by the log2 of the ratio, so
// the car and the turn fill a tall frame as they fill this one instead of
// the city's whole extent with empty ground beyond it; at most to
// kDemoRouteMaxZoom.
constexpr double kDemoRouteZoomHeight = 512.0;
constexpr float kDemoRouteMaxZoom = 17.0f;

struct DemoOptions {
  // --scene telemetry: the run logs through the log-collection service and
  // records typed streams and operation records; their uploads reach a
  // loopback server (out/telemetry/).
  bool telemetry = false;
  // --scene models: the skinned glTF bar and an OBJ block on map 0.
  bool models = false;
  // --scene lottie: the fixture's shapes animation as a Lottie overlay item
  // at map 0's centre (out/scenes/lottie.png).
  bool lottie = false;
  // --scene canvas: a screen widget drawing through the 2D canvas over map
  // 0 (out/scenes/canvas.png).
  bool canvas = false;
  // --scene cards: point items showing the fixture cards and a
  // name-and-icon card around map 0's centre (out/scenes/cards.png).
  bool cards = false;
  // --scene card-components: cards holding a Lottie place and a skeleton
  // place and two standard cards around map 0's centre
  // (out/scenes/card-components.png).
  bool cardComponents = false;
  // --scene sdk-overlays: markers, a ground image, mass points and an info
  // window of the SDK overlay engine on map 0 (out/scenes/sdk-overlays.png).
  bool sdkOverlays = false;
  // --scene sdk-shapes: dashed and multi-coloured polylines, a polygon with
  // a hole, a circle, a heat map and particles of the SDK overlay engine on
  // map 0 (out/scenes/sdk-shapes.png).
  bool sdkShapes = false;
  // --scene sdk-tiles: vector tiles from a tile provider of the host,
  // styled by a layer style document, over image tiles from another, on
  // map 0 (out/scenes/sdk-tiles.png).
  bool sdkTiles = false;
  // --scene terrain: the SDK overlay engine's terrain over elevation tiles
  // of a hill from a tile provider of the host, with the contour-line
  // layer's height lines and the POI sprites over it, on map 0
  // (out/scenes/terrain.png).
  bool terrain = false;
  // --scene sdk-models: the SDK overlay engine's animated glTF bar, a
  // textured OBJ tile and 3D model tiles on map 0 (out/scenes/sdk-models.png).
  bool sdkModels = false;
  // --scene smart-map: the fixture city's smart-map scene from the loopback
  // map service on map 0 (out/scenes/smart-map.png).
  bool smartMap = false;
  // --scene open-layer: the fixture city's tiled smart layer added to map
  // 0's smart map as the host adds an open layer, its first placemark
  // tapped (out/scenes/open-layer.png).
  bool openLayer = false;
  // --scene custom-poi: the host's custom POIs on map 0 (three added, one
  // moved, one taken away by id) and a block of buildings hidden by a
  // polygon; the settled map checks the screenshot, POI selection and sun
  // business data (out/scenes/custom-poi.png).
  bool customPoi = false;
  // --scene skeleton: the skeleton fixture in a skeleton overlay item at
  // map 0's centre, held bent after its "bend" clip
  // (out/scenes/skeleton.png).
  bool skeleton = false;
  // --scene lanes: the east arm of the fixture city's centre crossing lane
  // by lane on map 0 at zoom 18 (out/scenes/lanes.png).
  bool lanes = false;
  // --scene lanes-low: the same lanes in the low-level navigation mode (the
  // low-level lane scene alone, its navigation road lines over the lanes;
  // out/scenes/lanes-low.png).
  bool lanesLow = false;
  // --scene junction: the fixture junction in map 0's junction-view overlay
  // over the map's top half (out/scenes/junction.png).
  bool junction = false;
  // --scene particles: the fixture's sprite effect in a particle overlay
  // item over map 0's centre, held at one effect frame
  // (out/scenes/particles.png).
  bool particles = false;
  // --scene scene-components: the fixture city's smart-map scene with the
  // objects a scene carries, made by the view's component factory
  // (out/scenes/scene-components.png).
  bool sceneComponents = false;
  // --scene scene-lines: style lines along the city's main roads from map
  // 0's centre, each a style item of a polyline style overlay drawn by its
  // line component, and a route of the view's scene coloured per point
  // (out/scenes/scene-lines.png).
  bool sceneLines = false;
  // --no-weather: the scene-components scene without its raindrops, which
  // run down the glass with the wall clock (for frames to compare).
  bool weather = true;
  // --scene json-animation: a JSON animation document (a camera move and a
  // marker's scale-up) played on map 0 on a held clock, its frame at
  // --animation-time (out/scenes/json-animation.png).
  bool jsonAnimation = false;
  // --scene style-elements: three point labels a host business places
  // through the style-elements facet on maps 0 and 1, each looked up in the
  // style its map shows (out/scenes/style-elements.png).
  bool styleElements = false;
  int animationTimeMs = demo_host::kDemoJsonAnimationDefaultTimeMs;
  int width = 1080;
  int height = 1920;
  float density = DemoSurfaceSize().density;
  // --msaa: the samples a pixel each map's device asks for (0: none).
  int msaaSamples = DemoSurfaceSize().samples;
  int maps = 2;
  // 0: until every visible tile is on the GPU (or the time-out).
  int frames = 0;
  int timeoutS = kDemoDefaultTimeoutS;
  std::string out = "out";
  // NaN: the city's centre.
  double lon = NAN;
  double lat = NAN;
  double zoom = kDemoDefaultZoom;
  double pitch = kDemoDefaultPitch;
  double rotate = 0.0;
  bool offline = false;
  bool keepData = false;
  // The maps show their POI layer with the labels; off: the base map alone.
  bool labels = true;
  // After the last frame, print each shown label with its collision
  // rectangles.
  bool listLabels = false;
  // The city's roads and points named in six scripts
  // (bmd::FixtureNameScripts::kSix).
  bool sixScripts = false;
  // The city's roads named as real data names them: emoji, long names
  // (bmd::FixtureRoadNames::kReal).
  bool realRoadNames = false;
  // The same in a city as crowded as real data: a named lane down every
  // block, more points (bmd::FixtureRoadNames::kRealDense).
  bool realStyleCity = false;
  bool trafficDepth = false;
  // The language of the maps' names (--language): the engine's language and
  // the language the tile server writes the city's names in.
  demo_host::DemoLanguage language = demo_host::kDemoDefaultLanguage;
  // After the screen shots, this many more frames and the shots again as
  // DIR/map-<m>-again.png (0: none).
  int againFrames = 0;
  // After the screen shots (and --again), every map's window takes this size
  // and the shots are taken again at it as DIR/map-<m>-resized.png (0: no
  // resize).
  int resizeWidth = 0;
  int resizeHeight = 0;
  // After the screen shots (and --again), the last map is destroyed and made
  // again this many times while the others draw (0: never); the process's
  // threads, descriptors, EGL and GL objects and memory are printed before
  // and after.
  int cycles = 0;
  // The sky follows the sun at the map centre; off: the map time only.
  bool followSun = true;
  // The views' fog type: 0 the map configuration's fog (the fog pass; the
  // demo's day configuration has one), 2 the fog plane veiling the horizon
  // of pitched maps. --effects with fog and no --fog takes 0, so that the
  // fog pass it asks for draws. Type 1, the light style's fog records, is
  // not offered: the demo's maps load no light style (their lighting is the
  // day configuration's), so it would draw no fog at all.
  int fogType = kDemoFogPlane;
  bool fogSet = false;
  // The views' periodic debug capture (--capture): the interval in
  // milliseconds, -1 off.
  int captureIntervalMs = -1;
  // After the last frame, print what each map holds and the peak RSS.
  bool memory = false;
  // --effects: the render effects on (the others off); without it the map
  // style decides the post effects and the day configuration the lighting
  // stages.
  bool effectsSet = false;
  uint32_t effects = 0;
  // The demo's day configuration in the map data directory (the lit
  // tables and the lighting effect with its pre-pass) with its lighting
  // stages (the main light's shadow, ambient occlusion, fog).
  bool dayConfig = true;
  // --map-profile: the maps' map profile (what content they show, indoor
  // maps among it), installed in the map data directory; empty: the
  // engine's built-in profile.
  std::string mapProfile;
  // --traffic-bar: a traffic bar on every map with a view, its car picture
  // named by this URI (the host ships demo_host::kDemoWidgetCarUri).
  std::string trafficBarCar;
  // Minimum priority of the engine log's lines on stderr.
  int logLevel = kDemoDefaultLogLevel;
  // --faults: the fault proxy's rules between the engine and the tile
  // server (none: no proxy), and the seed of its picks.
  std::vector<host_network::FaultRule> faults;
  uint64_t faultSeed = 0;
  // --store-fault: the disk faults of the data folder (none: none).
  host_network::StoreFaultOptions storeFault;
  // --request-deadline: the network service's deadlines of a request's
  // first byte and of its body, in milliseconds (0: the service's own).
  int requestDeadlineMs = 0;
  // Test hook (kDemoTimeoutAtReadyEnv).
  bool timeoutAtReady = false;
  // Longitude/latitude points whose screen positions are printed after the
  // last frame.
  std::vector<std::pair<double, double>> probes;
  // The navigation scene on every map with a view (--navi-car and the
  // options after it); off without --navi-car.
  bool navi = false;
  bool naviEndSet = false;
  demo_host::DemoNaviScene naviScene;
  // The fixture city's navigation route on map 0 (--route) in one of its
  // forms (--route-form), and its plan.
  bool route = false;
  // Map 0 shows its view on the globe.
  bool globe = false;
  bool zoomSet = false;
  bool rotateSet = false;
  bool pitchSet = false;
  demo_host::DemoRouteForm routeForm = demo_host::DemoRouteForm::kBinary;
  demo_host::DemoRoutePlan routePlan;
  // The host's own polyline on map 0 (--polyline), with its collision
  // layer; off without points.
  demo_host::DemoPolylineScene polyline;
};

void DemoUsage(FILE* stream) {
  fprintf(stream,
          "usage: mapdemo [options]\n"
          "  --lon DEG --lat DEG  camera centre (default: the centre of the fixture city)\n"
          "  --zoom Z             zoom, %.0f..%.0f (default %.0f)\n"
          "  --pitch DEG          camera pitch, 0..%.0f (default %.0f)\n"
          "  --rotate DEG         map rotation, -360..360 (default 0)\n"
          "  --no-sun             the sky (pitched maps show it above the horizon) follows\n"
          "                       the map time only: day, or night on map 1; by default it\n"
          "                       follows the sun at the map centre (dawn, day, dusk)\n"
          "  --fog TYPE           the maps' fog: 0 the map configuration's fog (the fog pass;\n"
          "                       the day configuration has one), or 2 (default; 0 with\n"
          "                       --effects naming fog) the fog plane that veils the horizon\n"
          "                       of pitched maps\n"
          "  --capture MS         the views' periodic debug capture: a picture of each map at\n"
          "                       most every MS milliseconds (0..%d), written as PNG files to\n"
          "                       DIR/data/log/debugpicture/map-screen (a build with\n"
          "                       ENGINE_DEBUG_CAPTURE, as scripts/demo.sh makes; refused\n"
          "                       by one without)\n"
          "  --effects LIST       the render effects on, all others off: all, none or a comma\n"
          "                       list of bloom, grading, fxaa, fsr1, raindrop, dof, shockwave,\n"
          "                       shadow (or shadows), ssao (or ao), fog, reflection; bloom and\n"
          "                       grading as the fixture city's feature profile sets them (default:\n"
          "                       the map style's post effects, for the day style bloom,\n"
          "                       grading and FXAA, and the day configuration's lighting: the\n"
          "                       sun's shadow, ambient occlusion and fog)\n"
          "  --no-day-config      the maps draw from the built-in configuration: no lit tables,\n"
          "                       no lighting stages (the post effects stay the style's)\n"
          "  --map-profile FILE   the maps' map profile (a JSON document: the content they show,\n"
          "                       indoor maps among it, and their camera tables), installed in\n"
          "                       the map data directory (default: the engine's built-in one)\n"
          "  --traffic-bar URI    a traffic bar on each map with its car picture named by URI,\n"
          "                       loaded through the host's resource loader (the demo ships\n"
          "                       asset://widget/car.png in out/assets)\n"
          "  --no-labels          the base map alone: no POI layer, no labels (by default the\n"
          "                       maps show POI, road and area names and the run waits for\n"
          "                       them to settle)\n"
          "  --scene telemetry    log collection on: the run's own lines are recorded, uploaded\n"
          "                       to a loopback server and written there, deciphered, to\n"
          "                       <out>/telemetry/; typed streams and operation records are\n"
          "                       recorded and uploaded too, written there decoded\n"
          "                       (stream_upload_N.txt); map 0's picture also goes to\n"
          "                       <out>/scenes/telemetry.png\n"
          "  --scene models       model overlay items on map 0: the skinned glTF fixture (a bar\n"
          "                       standing upright) at the camera centre, a blue OBJ block east\n"
          "                       of it\n"
          "  --scene lottie       a Lottie overlay item at map 0's centre: the fixture's shapes\n"
          "                       animation (a rounded rectangle, gradients over two ellipses, a\n"
          "                       star, a polygon, trimmed lines, a frame with a hole) held at\n"
          "                       frame 30; map 0's picture also goes to <out>/scenes/lottie.png\n"
          "  --scene canvas       a screen widget over map 0 drawn through the 2D canvas: a star\n"
          "                       with a hole, strokes with each cap and join, linear, radial\n"
          "                       and box gradients, stripes clipped by a circle and a picture;\n"
          "                       map 0's picture also goes to <out>/scenes/canvas.png\n"
          "  --scene cards        point items around map 0's centre showing the fixture cards: a\n"
          "                       deep-info card (rounded, bordered, a clipping body with an\n"
          "                       underlined title, a gradient band), a two-sided POI card (two\n"
          "                       layouts behind one marker, the right one shown), a row card\n"
          "                       drawn through its frame buffer and a name-and-icon card (a\n"
          "                       cafe's name and icon, the built-in layout); map 0's picture\n"
          "                       also goes to <out>/scenes/cards.png\n"
          "  --scene card-components  the map's card components around map 0's centre: a card\n"
          "                       holding a Lottie animation in a render://lottie place above\n"
          "                       it, a card holding a skeletal model in a render://skeleton\n"
          "                       place below it and two standard cards of a point style\n"
          "                       overlay (in the view's collision) showing their names left\n"
          "                       and right of it; the picture waits until both places have\n"
          "                       drawn and both standard cards are built and placed; map\n"
          "                       0's picture also goes to <out>/scenes/card-components.png\n"
          "  --scene sdk-overlays three markers, a turned and faded ground image, a field of\n"
          "                       mass points and the first marker's info window, made in map\n"
          "                       0's SDK overlay container and drawn in the host's GL slot of\n"
          "                       each frame; map 0's picture also goes to\n"
          "                       <out>/scenes/sdk-overlays.png\n"
          "  --scene sdk-shapes   a dashed polyline, a polyline of three colour runs, a polygon\n"
          "                       with a hole and an outline, a circle, a heat map and rising\n"
          "                       sparks, made in map 0's SDK overlay container and drawn in the\n"
          "                       host's GL slot of each frame; once the sparks are held the\n"
          "                       engine's screen shot of the frame is compared with the host's\n"
          "                       own read-back (printed with the read format and GL version);\n"
          "                       map 0's picture also goes to <out>/scenes/sdk-shapes.png\n"
          "  --scene sdk-tiles    vector tiles from a tile provider of the host (a park, an\n"
          "                       outlined block and a road in every tile), styled by a layer\n"
          "                       style document, over image tiles from another (a frame along\n"
          "                       the tile's edges and a pond the road crosses), made in map 0's\n"
          "                       SDK overlay container and drawn in the host's GL slot of each\n"
          "                       frame; map 0's picture also goes to <out>/scenes/sdk-tiles.png\n"
          "  --scene terrain      the SDK overlay engine's terrain: a tile provider of the host\n"
          "                       answers every elevation tile with a hill and every surface\n"
          "                       tile with a meadow, which the terrain lifts over the hill and\n"
          "                       shades by its slopes, with height lines over it (at zooms 12\n"
          "                       to 14; zoom 13 unless --zoom) and POI sprites (a peak icon and\n"
          "                       name on each hill, a hut on its slope), the host's sky box\n"
          "                       above the horizon (pitch 65 unless --pitch; without\n"
          "                       --map-profile the maps take a profile whose pitch limit is 65\n"
          "                       below zoom 16), made in map 0's SDK overlay container and\n"
          "                       drawn in the host's GL slot of each frame; map 0's picture\n"
          "                       also goes to <out>/scenes/terrain.png. The fixture city's base\n"
          "                       map has no tiles at these zooms: the engine's blank-map check\n"
          "                       reports each map once (E/ExceptionTrace)\n"
          "  --scene sdk-models   the skinned glTF bar bending through its animation, a\n"
          "                       textured OBJ tile and 3D model tiles (two rows of buildings in\n"
          "                       their categories' colours, copies of the bar by URL), made in\n"
          "                       map 0's SDK overlay container and drawn in the host's GL slot\n"
          "                       of each frame; map 0's picture also goes to\n"
          "                       <out>/scenes/sdk-models.png\n"
          "  --scene skeleton     a skeleton overlay item at map 0's centre: the skeleton fixture\n"
          "                       (an orange bar of three bones) standing upright; it plays its\n"
          "                       \"bend\" clip once (one second) and holds its last frame; map\n"
          "                       0's picture also goes to <out>/scenes/skeleton.png\n"
          "  --scene particles    a particle overlay item over map 0's centre: the fixture's sprite\n"
          "                       effect (orange sparks flying out of a box) drawn in screen mode\n"
          "                       through the item's particle component, held at effect frame 30;\n"
          "                       map 0's picture also goes to <out>/scenes/particles.png\n"
          "  --scene scene-components  the fixture city's smart-map scene with the objects a scene\n"
          "                       carries: the park's surface, border lines and ground image (a\n"
          "                       checker), the sprite effect, the glTF bar as a scene model and\n"
          "                       raindrops, all made by the view's component factory; map 0's\n"
          "                       picture also goes to <out>/scenes/scene-components.png;\n"
          "                       --no-weather leaves the raindrops out (they move with the\n"
          "                       wall clock, every run elsewhere)\n"
          "  --scene scene-lines  style lines along the city's main roads from its centre, each\n"
          "                       only points and a style key in a polyline style overlay, drawn\n"
          "                       by its line component: a plain line (west), a road with its\n"
          "                       border under its fill (east), a wide road-like line (north)\n"
          "                       and a textured road (south); beyond the plain line a route\n"
          "                       of the view's scene coloured per point by its points'\n"
          "                       statuses; map 0's picture also goes to\n"
          "                       <out>/scenes/scene-lines.png\n"
          "  --scene json-animation  a JSON animation document played on map 0: the camera flies\n"
          "                       north-east, turns and zooms in while a marker at the centre\n"
          "                       scales up (two seconds), on a clock held at --animation-time;\n"
          "                       map 0's picture also goes to <out>/scenes/json-animation.png\n"
          "  --animation-time MS  the held clock of --scene json-animation, 0..%d ms after the\n"
          "                       document's start (default %d: its end)\n"
          "  --scene style-elements  three point labels of a host business (the recommendation\n"
          "                       module) one below the other at the centre of maps 0 and 1,\n"
          "                       placed through the view's style-elements facet from the\n"
          "                       business's scene data and element properties, each with its\n"
          "                       icon, made from the label style of the style the map shows\n"
          "                       (map 1: night); straight down at zoom 17 over the park west of\n"
          "                       the centre crossing unless --lon/--zoom/--pitch;\n"
          "                       the labels shown and the style name are printed when the maps\n"
          "                       close; map 0's picture also goes to\n"
          "                       <out>/scenes/style-elements.png\n"
          "  --scene smart-map    the fixture city's smart-map scene on map 0: loaded from the\n"
          "                       loopback map service (ws/mps/scene) as a checked envelope,\n"
          "                       expanded on the pool into the view's dynamic scene; the host\n"
          "                       installs its smart-map services and highlight settings and\n"
          "                       highlights the shown Cafe nearest the centre, then taps it; the\n"
          "                       scene's load status and content, the highlight and the tap's\n"
          "                       POI are printed when the map closes; map 0's picture also goes\n"
          "                       to <out>/scenes/smart-map.png\n"
          "  --scene open-layer   the fixture city's tiled smart layer on map 0, the engine's main\n"
          "                       view: added through the view's smart map as an open layer, its\n"
          "                       tiles streamed from the loopback map service; the camera looks\n"
          "                       at the layer's first placemark (unless --lon/--lat) and a single\n"
          "                       tap goes to its icon once it is placed: the POI the map answers\n"
          "                       with is printed as JSON, what the layer loaded when the map\n"
          "                       closes; the picture also goes to <out>/scenes/open-layer.png\n"
          "  --scene custom-poi   the host's custom POIs on map 0 as business data: three added at\n"
          "                       places of the city around the centre, the second moved, the third\n"
          "                       taken away by its business id, and the buildings of a block\n"
          "                       south-east of the centre hidden by a polygon; once the map settled\n"
          "                       the POIs shown, the screenshot business data against a direct\n"
          "                       read-back, the selection of all POIs at a city POI and the sun\n"
          "                       record are printed; the picture also goes to\n"
          "                       <out>/scenes/custom-poi.png\n"
          "                       (scripts/demo.sh --scene all runs every scene in turn: telemetry,\n"
          "                       models, lottie, sdk-overlays, sdk-shapes, sdk-tiles, terrain,\n"
          "                       sdk-models, smart-map, open-layer, custom-poi, canvas, skeleton,\n"
          "                       particles,\n"
          "                       lanes, lanes-low, junction, scene-components, scene-lines, cards,\n"
          "                       card-components, json-animation, style-elements)\n"
          "  --scene lanes        the east arm of the fixture city's centre crossing lane by lane:\n"
          "                       the fixture's lane tiles attached to map 0's lane scenes as a\n"
          "                       host's lane data, the camera over the arm at zoom 18 unless\n"
          "                       --lon/--zoom; map 0's picture also goes to <out>/scenes/lanes.png\n"
          "  --scene lanes-low    the same lanes in the low-level navigation mode: the low-level lane\n"
          "                       scene alone, the carriageways' navigation road lines over the lanes,\n"
          "                       painted zones over the outer lanes and the road's name along a\n"
          "                       carriageway (shown by a camera over the lanes' middle, e.g.\n"
          "                       --lon 116.414008 --lat 60.007324 --zoom 18 --pitch 0 --list-labels);\n"
          "                       map 0's picture also goes to <out>/scenes/lanes-low.png\n"
          "  --scene junction     the fixture junction (three junctions' roads, lanes, guide arrow,\n"
          "                       model, card, guide board, sky and camera keys) handed to map 0's\n"
          "                       junction-view overlay as a host's junction data and drawn by the\n"
          "                       view's junction scene over the map's top half in the colours of\n"
          "                       the map style's junction records: its backdrop, the route's road\n"
          "                       and turn arrow, the raised crossing, a lane marker, card and board;\n"
          "                       map 0's picture also goes to <out>/scenes/junction.png\n"
          "  --list-labels        after the last frame, print every shown label of each map with\n"
          "                       its collision rectangles\n"
          "  --language L         the maps' names in L: en (default, the fixture city's own),\n"
          "                       zh, he or ar (the areas and the subway have no Arabic names\n"
          "                       and show their English ones)\n"
          "  --six-scripts        the city's roads and points named in Latin, Chinese, Hebrew,\n"
          "                       Arabic, Thai and Devanagari script, one script each in turn\n"
          "  --real-road-names    the city's roads named as real data names them: some end in\n"
          "                       an emoji, some are 20-40 characters long\n"
          "  --real-style-city    --real-road-names in a city as crowded as real data: a named\n"
          "                       lane down the middle of every block, three times the points,\n"
          "                       every second without an icon\n"
          "  --traffic-depth      the first congested stretch of each main road carries depth\n"
          "                       information (distance and duration), shown over it as a\n"
          "                       label by the traffic layer\n"
          "  --offline            stop the tile server before the maps are created: the maps\n"
          "                       draw from the stores of the previous run in the same DIR\n"
          "  --keep-data          keep the data folder of the previous run (online runs start\n"
          "                       with a fresh one otherwise)\n"
          "  --faults RULES       put a fault proxy between the engine and the tile server that\n"
          "                       stalls, drops, truncates, flips or fails the requests RULES\n"
          "                       pick: rules \"kind[:N%%][:first=N][:match=TEXT]...\" split by \";\",\n"
          "                       kinds stall, stall-body, drop, truncate, cut-short, flip\n"
          "                       (flips=N), status (status=N); a stall lasts until the run ends\n"
          "  --fault-seed N       the seed of the fault proxy's picks (default 0)\n"
          "  --store-fault F      the data folder's files fail as on a full disk (F full:BYTES,\n"
          "                       the bytes they may still grow by) or a read-only file system\n"
          "                       (F read-only)\n"
          "  --request-deadline MS  the deadlines of each request's first byte and of its body,\n"
          "                       1..%d ms (default: the network service's, 15 s)\n"
          "  --timeout S          give up waiting for the tiles and the labels after S seconds,\n"
          "                       1..%d (default %d); once every visible tile is ready and the\n"
          "                       labels have settled, the run goes on to its frames\n"
          "  --frames N           stop after N frames per map, 1..%d (default: until every\n"
          "                       visible tile is on the GPU)\n"
          "  --again N            after the screen shots, render N more frames (1..%d) and take\n"
          "                       them again as DIR/map-<m>-again.png\n"
          "  --resize WxH         after the screen shots (and --again), give every map's window\n"
          "                       W x H pixels as a host's surface change does, render until\n"
          "                       the tiles are ready again and take the shots at the new size\n"
          "                       as DIR/map-<m>-resized.png (each map keeps its centre)\n"
          "  --cycle N            after the screen shots, destroy the last map and make it again\n"
          "                       N times (1..%d; 2 maps or more) while the others draw: prints\n"
          "                       the process's threads, file descriptors, EGL contexts and\n"
          "                       surfaces, GL objects and resident memory before the first\n"
          "                       cycle and after each (\"mapdemo: cycle ...\" lines)\n"
          "  --width W            window width in pixels, 1..%d (default 1080)\n"
          "  --height H           window height in pixels, 1..%d (default 1920)\n"
          "  --density D          screen density, pixels per density-independent pixel of\n"
          "                       the styles, %.1f..%.0f (default %.0f)\n"
          "  --msaa N             each map's device asks for N samples a pixel, 0..%d, and the\n"
          "                       map's scene is drawn with as many under the post chain\n"
          "                       (default 0: no multisampling; the map style's anti-aliasing\n"
          "                       pass smooths the edges)\n"
          "  --maps N             number of maps, 1..%d (default 2; map 1 is in night mode;\n"
          "                       maps 2 and 3 graded by the city's feature profile, by day\n"
          "                       and by night)\n"
          "  --out DIR            where the screen shots are written (default out)\n"
          "  --probe LON,LAT      after the last frame, print where each map's camera shows\n"
          "                       this ground point (repeatable, up to %zu points)\n"
          "  --navi-car LON,LAT   a navigation scene on each map: the car with its compass ring\n"
          "                       and letters at this point, heading --navi-bearing DEG\n"
          "                       (default 0), the end point --navi-end LON,LAT with the end\n"
          "                       line to it, and a winged turn arrow along --navi-arrow\n"
          "                       LON,LAT points (repeatable, two to %zu; the tip at the last);\n"
          "                       --navi-sector LON,LAT adds a sector there: a fan with its\n"
          "                       centre marker and a ring band with a marker at its start\n"
          "  --route              the fixture city's navigation route on map 0: traffic-coloured\n"
          "                       stretches with the part behind the car (at 40 %% of the route)\n"
          "                       in grey, the car marker, a raised turn arrow with its head at\n"
          "                       the next turn (buildings in front hide it) and two\n"
          "                       route-aware bubbles (framed cards with a short text that keep\n"
          "                       off the route; their placements printed as \"route bubble\"\n"
          "                       lines);\n"
          "                       without --lon/--lat the camera looks ahead from the car\n"
          "                       (zoom %.1f for a frame up to 512 pixels high, more for a\n"
          "                       taller one, unless --zoom; turned to its heading unless\n"
          "                       --rotate)\n"
          "  --route-form F       the form the route is handed over in: binary (default), json\n"
          "                       or record\n"
          "  --globe              map 0 shows its view on the globe (the globe camera at the same\n"
          "                       centre and zoom; with --route its route and car marker lie\n"
          "                       on the globe); the other maps stay on the plane\n"
          "  --polyline LON,LAT   a line of the host's own on map 0 along these points\n"
          "                       (repeatable, two to %zu), with its collision layer: the\n"
          "                       map's labels under it give way to it\n"
          "  --memory             after the last frame, print a table of what each map holds\n"
          "                       (surface buffers, GPU memory by kind and part, render targets,\n"
          "                       tile tables with their caps, which bound the tiles kept after\n"
          "                       they expired, not the tiles in use) and the process's peak RSS\n"
          "  --log-level L        the engine log's lines on stderr from priority L up: verbose,\n"
          "                       debug, info, warn or error (default warn; info and below add\n"
          "                       thousands of lines per run)\n"
          "  --help               show this text\n"
          "The screen shot of map m goes to DIR/map-<m>.png; the engine's data folder is\n"
          "DIR/data; the tiles the network service asked for are listed in DIR/requests.log.\n"
          "The demo's own lines (\"mapdemo: ...\") go to stdout; the engine's log lines go to\n"
          "stderr as \"<priority letter>/<tag>: <message>\". The environment variable\n"
          "%s=L sets the log level as --log-level does (the option wins).\n"
          "Exit status %d: the time-out came before every visible tile was on the GPU and the\n"
          "labels had settled.\n"
          "After the last frame each map's labels are printed as \"mapdemo: labels <map>:\n"
          "<p> point names, <r> road names shown (settled|not settled)\"; with --list-labels\n"
          "each shown label as \"mapdemo: label <map> point|road <key> <n> <left> <top>\n"
          "<right> <bottom> (the label key in 16 hexadecimal digits, the same for the same\n"
          "label in every run; n rectangles, screen pixels from the top-left corner) <name>\",\n"
          "a road name followed by \"mapdemo: glyphs <map> <key> <n> <x> <y> <degrees>...\": where\n"
          "each glyph is placed on the road's line and the line's direction there, and by\n"
          "\"mapdemo: glyph text <map> <key> <n> <unit> <x> <y> <side>...\": the character of each\n"
          "glyph box (its first UTF-16 unit in 4 hexadecimal digits), the centre of the glyph's\n"
          "cell as drawn and the box's shorter side, in the order of the label's rectangles,\n"
          "and by \"mapdemo: reading <map> <key> <degrees>\": the direction from its first glyph\n"
          "as laid out to its last (-180..180, y down), and by \"mapdemo: alpha <map> <key>\n"
          "<alpha>\": the alpha its glyphs were drawn with; a point's card by \"mapdemo: card <map>\n"
          "<key> <n> <id> <left> <top> <right> <bottom>...\": the elements it draws (\"-\" for an\n"
          "element without an id), as drawn in the frame, and by \"mapdemo: occlusion <map> <key>\n"
          "hidden|visible\": whether what stands in front of it hides its card.\n"
          "A probe is printed as \"mapdemo: probe <map> <n> <x> <y>\" (screen pixels from the\n"
          "top-left corner, n counting the probes from 0) or \"mapdemo: probe <map> <n> none\"\n"
          "when the point does not project in front of the camera.\n",
          kDemoMinZoom, kDemoMaxZoom, kDemoDefaultZoom, kDemoMaxPitch, kDemoDefaultPitch, kDemoMaxCaptureIntervalMs,
          demo_host::kDemoJsonAnimationMs, demo_host::kDemoJsonAnimationDefaultTimeMs, kDemoMaxRequestDeadlineMs,
          kDemoMaxTimeoutS, kDemoDefaultTimeoutS, kDemoMaxFrames, kDemoMaxFrames, kDemoMaxCycles,
          platform::kNativeWindowMaxDimension, platform::kNativeWindowMaxDimension, kDemoMinDensity, kDemoMaxDensity,
          static_cast<double>(DemoSurfaceSize().density), kDemoMaxMsaaSamples, kDemoMaxMaps, kDemoMaxProbes,
          kDemoMaxArrowPoints, static_cast<double>(kDemoRouteZoom), kDemoMaxPolylinePoints, kDemoLogLevelEnv,
          kDemoExitTimedOut);
}

// The range the last number parsed had to lie in, for the line that
// refuses a bad value ("" when the value is not a plain number).
char g_demoValueRange[64] = "";

// Whole-string decimal integer within [lo, hi].
bool DemoParseInt(const char* text, int lo, int hi, int* out) {
  snprintf(g_demoValueRange, sizeof(g_demoValueRange), "%d..%d", lo, hi);
  if (text == nullptr || text[0] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < lo || value > hi) return false;
  *out = static_cast<int>(value);
  return true;
}

// The fog types the demo offers: 0 or 2.
bool DemoParseFogType(const char* text, int* out) {
  int type = 0;
  const bool ok = DemoParseInt(text, kDemoFogConfigured, kDemoFogPlane, &type) && type != kDemoFogStyleRecords;
  snprintf(g_demoValueRange, sizeof(g_demoValueRange), "%d or %d", kDemoFogConfigured, kDemoFogPlane);
  if (ok) *out = type;
  return ok;
}

// Whole-string finite number within [lo, hi].
bool DemoParseDouble(const char* text, double lo, double hi, double* out) {
  snprintf(g_demoValueRange, sizeof(g_demoValueRange), "%g..%g", lo, hi);
  if (text == nullptr || text[0] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  double value = strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < lo || value > hi) return false;
  *out = value;
  return true;
}

// "WxH": a window size, each side within the native window's limits.
bool DemoParseSize(const char* text, int* width, int* height) {
  const int hi = platform::kNativeWindowMaxDimension;
  const char* x = text != nullptr ? strchr(text, 'x') : nullptr;
  bool ok = x != nullptr;
  if (ok) {
    const std::string w(text, static_cast<size_t>(x - text));
    ok = DemoParseInt(w.c_str(), 1, hi, width) && DemoParseInt(x + 1, 1, hi, height);
  }
  snprintf(g_demoValueRange, sizeof(g_demoValueRange), "WxH (each 1..%d)", hi);
  return ok;
}

// "LON,LAT": two whole decimal numbers, a longitude and a latitude.
bool DemoParseProbe(const char* text, std::pair<double, double>* out) {
  snprintf(g_demoValueRange, sizeof(g_demoValueRange), "LON,LAT (longitude -180..180, latitude -90..90)");
  if (text == nullptr) return false;
  const char* comma = strchr(text, ',');
  if (comma == nullptr) return false;
  const std::string lon(text, static_cast<size_t>(comma - text));
  const bool ok =
      DemoParseDouble(lon.c_str(), -180.0, 180.0, &out->first) && DemoParseDouble(comma + 1, -90.0, 90.0, &out->second);
  snprintf(g_demoValueRange, sizeof(g_demoValueRange), "LON,LAT (longitude -180..180, latitude -90..90)");
  return ok;
}

// A log level the demo takes: a priority from verbose to error by name.
bool DemoParseLogLevel(const char* text, int* out) {
  const int prio = platform::LogPriorityFromName(text);
  if (prio < platform::kLogVerbose || prio > platform::kLogError) return false;
  *out = prio;
  return true;
}

const char* DemoLogLevelName(int prio) {
  switch (prio) {
    case platform::kLogVerbose:
      return "verbose";
    case platform::kLogDebug:
      return "debug";
    case platform::kLogInfo:
      return "info";
    case platform::kLogWarn:
      return "warn";
    default:
      return "error";
  }
}

// kOutside: the camera was given outside the data's area (said in one line).
enum class DemoParse { kRun, kHelp, kBad, kOutside };

// The options without a value; false when `arg` is none of them.
bool DemoParseFlag(const char* arg, DemoOptions* options) {
  if (strcmp(arg, "--offline") == 0) {
    options->offline = true;
    return true;
  }
  if (strcmp(arg, "--keep-data") == 0) {
    options->keepData = true;
    return true;
  }
  if (strcmp(arg, "--memory") == 0) {
    options->memory = true;
    return true;
  }
  if (strcmp(arg, "--no-labels") == 0) {
    options->labels = false;
    return true;
  }
  if (strcmp(arg, "--no-weather") == 0) {
    options->weather = false;
    return true;
  }
  if (strcmp(arg, "--list-labels") == 0) {
    options->listLabels = true;
    return true;
  }
  if (strcmp(arg, "--six-scripts") == 0) {
    options->sixScripts = true;
    return true;
  }
  if (strcmp(arg, "--real-road-names") == 0) {
    options->realRoadNames = true;
    return true;
  }
  if (strcmp(arg, "--real-style-city") == 0) {
    options->realStyleCity = true;
    return true;
  }
  if (strcmp(arg, "--traffic-depth") == 0) {
    options->trafficDepth = true;
    return true;
  }
  if (strcmp(arg, "--no-sun") == 0) {
    options->followSun = false;
    return true;
  }
  if (strcmp(arg, "--no-day-config") == 0) {
    options->dayConfig = false;
    return true;
  }
  if (strcmp(arg, "--route") == 0) {
    options->route = true;
    return true;
  }
  if (strcmp(arg, "--globe") == 0) {
    options->globe = true;
    return true;
  }
  return false;
}

// An option with its value (null when the arguments ended): kRun when it
// was taken, kBad (said on stderr) when the option is unknown or its value
// bad or missing.
DemoParse DemoParseValue(const char* arg, const char* value, DemoOptions* options) {
  bool ok = false;
  g_demoValueRange[0] = '\0';
  if (strcmp(arg, "--width") == 0) {
    ok = DemoParseInt(value, 1, platform::kNativeWindowMaxDimension, &options->width);
  } else if (strcmp(arg, "--fog") == 0) {
    ok = DemoParseFogType(value, &options->fogType);
    options->fogSet = ok;
  } else if (strcmp(arg, "--capture") == 0) {
    ok = DemoParseInt(value, 0, kDemoMaxCaptureIntervalMs, &options->captureIntervalMs);
  } else if (strcmp(arg, "--effects") == 0) {
    ok = demo_host::DemoParseEffects(value, &options->effects);
    options->effectsSet = ok;
  } else if (strcmp(arg, "--height") == 0) {
    ok = DemoParseInt(value, 1, platform::kNativeWindowMaxDimension, &options->height);
  } else if (strcmp(arg, "--density") == 0) {
    double density = 0.0;
    ok = DemoParseDouble(value, kDemoMinDensity, kDemoMaxDensity, &density);
    if (ok) options->density = static_cast<float>(density);
  } else if (strcmp(arg, "--msaa") == 0) {
    ok = DemoParseInt(value, 0, kDemoMaxMsaaSamples, &options->msaaSamples);
  } else if (strcmp(arg, "--maps") == 0) {
    ok = DemoParseInt(value, 1, kDemoMaxMaps, &options->maps);
  } else if (strcmp(arg, "--frames") == 0) {
    ok = DemoParseInt(value, 1, kDemoMaxFrames, &options->frames);
  } else if (strcmp(arg, "--again") == 0) {
    ok = DemoParseInt(value, 1, kDemoMaxFrames, &options->againFrames);
  } else if (strcmp(arg, "--resize") == 0) {
    ok = DemoParseSize(value, &options->resizeWidth, &options->resizeHeight);
  } else if (strcmp(arg, "--cycle") == 0) {
    ok = DemoParseInt(value, 1, kDemoMaxCycles, &options->cycles);
  } else if (strcmp(arg, "--animation-time") == 0) {
    ok = DemoParseInt(value, 0, demo_host::kDemoJsonAnimationMs, &options->animationTimeMs);
  } else if (strcmp(arg, "--timeout") == 0) {
    ok = DemoParseInt(value, 1, kDemoMaxTimeoutS, &options->timeoutS);
  } else if (strcmp(arg, "--lon") == 0) {
    ok = DemoParseDouble(value, -180.0, 180.0, &options->lon);
  } else if (strcmp(arg, "--lat") == 0) {
    ok = DemoParseDouble(value, -85.0, 85.0, &options->lat);
  } else if (strcmp(arg, "--zoom") == 0) {
    ok = DemoParseDouble(value, kDemoMinZoom, kDemoMaxZoom, &options->zoom);
    options->zoomSet = true;
  } else if (strcmp(arg, "--pitch") == 0) {
    ok = DemoParseDouble(value, 0.0, kDemoMaxPitch, &options->pitch);
    options->pitchSet = true;
  } else if (strcmp(arg, "--rotate") == 0) {
    ok = DemoParseDouble(value, -360.0, 360.0, &options->rotate);
    options->rotateSet = true;
  } else if (strcmp(arg, "--probe") == 0) {
    std::pair<double, double> probe;
    ok = options->probes.size() < kDemoMaxProbes && DemoParseProbe(value, &probe);
    if (ok) options->probes.push_back(probe);
  } else if (strcmp(arg, "--navi-sector") == 0) {
    std::pair<double, double> point;
    ok = DemoParseProbe(value, &point);
    if (ok) {
      options->naviScene.sector = true;
      options->naviScene.sectorCentre = DemoLonLat{point.first, point.second};
    }
  } else if (strcmp(arg, "--navi-car") == 0 || strcmp(arg, "--navi-end") == 0 || strcmp(arg, "--navi-arrow") == 0) {
    std::pair<double, double> point;
    ok = DemoParseProbe(value, &point);
    const DemoLonLat at{point.first, point.second};
    if (ok && strcmp(arg, "--navi-car") == 0) {
      options->navi = true;
      options->naviScene.car = at;
    } else if (ok && strcmp(arg, "--navi-end") == 0) {
      options->naviEndSet = true;
      options->naviScene.end = at;
    } else if (ok) {
      ok = options->naviScene.arrow.size() < kDemoMaxArrowPoints;
      if (ok) options->naviScene.arrow.push_back(at);
    }
  } else if (strcmp(arg, "--polyline") == 0) {
    std::pair<double, double> point;
    ok = options->polyline.points.size() < kDemoMaxPolylinePoints && DemoParseProbe(value, &point);
    if (ok) options->polyline.points.push_back({point.first, point.second});
  } else if (strcmp(arg, "--route-form") == 0) {
    snprintf(g_demoValueRange, sizeof(g_demoValueRange), "binary, json or record");
    ok = value != nullptr;
    if (ok && strcmp(value, "binary") == 0) {
      options->routeForm = demo_host::DemoRouteForm::kBinary;
    } else if (ok && strcmp(value, "json") == 0) {
      options->routeForm = demo_host::DemoRouteForm::kJson;
    } else if (ok && strcmp(value, "record") == 0) {
      options->routeForm = demo_host::DemoRouteForm::kRecord;
    } else {
      ok = false;
    }
  } else if (strcmp(arg, "--navi-bearing") == 0) {
    double bearing = 0.0;
    ok = DemoParseDouble(value, -360.0, 360.0, &bearing);
    if (ok) options->naviScene.bearing = static_cast<float>(bearing);
  } else if (strcmp(arg, "--language") == 0) {
    ok = demo_host::DemoFindLanguage(value, &options->language);
    if (!ok) {
      fprintf(stderr, "mapdemo: --language takes %s%s%s%s\n", demo_host::kDemoLanguageNames,
              value != nullptr ? " (not \"" : "", value != nullptr ? value : "", value != nullptr ? "\")" : "");
      return DemoParse::kBad;
    }
  } else if (strcmp(arg, "--log-level") == 0) {
    ok = DemoParseLogLevel(value, &options->logLevel);
    if (!ok) {
      fprintf(stderr, "mapdemo: --log-level takes %s%s%s%s\n", kDemoLogLevelNames, value != nullptr ? " (not \"" : "",
              value != nullptr ? value : "", value != nullptr ? "\")" : "");
      return DemoParse::kBad;
    }
  } else if (strcmp(arg, "--out") == 0) {
    ok = value != nullptr && value[0] != '\0';
    if (ok) options->out = value;
  } else if (strcmp(arg, "--traffic-bar") == 0) {
    ok = value != nullptr && value[0] != '\0';
    if (ok) options->trafficBarCar = value;
  } else if (strcmp(arg, "--map-profile") == 0) {
    ok = value != nullptr && value[0] != '\0';
    if (ok) options->mapProfile = value;
  } else if (strcmp(arg, "--faults") == 0) {
    ok = value != nullptr && host_network::ParseFaultRules(value, &options->faults);
  } else if (strcmp(arg, "--store-fault") == 0) {
    ok = value != nullptr && host_network::ParseStoreFault(value, &options->storeFault);
  } else if (strcmp(arg, "--request-deadline") == 0) {
    ok = DemoParseInt(value, 1, kDemoMaxRequestDeadlineMs, &options->requestDeadlineMs);
  } else if (strcmp(arg, "--fault-seed") == 0) {
    int seed = 0;
    ok = DemoParseInt(value, 0, INT32_MAX, &seed);
    options->faultSeed = static_cast<uint64_t>(seed);
  } else {
    fprintf(stderr, "mapdemo: unknown option %s\n", arg);
    return DemoParse::kBad;
  }
  if (!ok) {
    // One line: the option, what it was given and what it takes.
    std::string given = value != nullptr ? std::string("not \"") + value + "\"" : std::string("no value");
    std::string takes = g_demoValueRange[0] != '\0' ? std::string("; it takes ") + g_demoValueRange : std::string();
    fprintf(stderr, "mapdemo: bad or missing value for %s (%s%s)\n", arg, given.c_str(), takes.c_str());
    return DemoParse::kBad;
  }
  return DemoParse::kRun;
}

// The options' checks against each other and the fixture city, and the
// route scene's plan and camera: kRun, kBad or kOutside (said on stderr).
DemoParse DemoCheckOptions(DemoOptions* options) {
  if (options->captureIntervalMs >= 0 && !demo_host::DemoCaptureCompiled()) {
    // The option would be taken and nothing written.
    fprintf(stderr,
            "mapdemo: --capture: this build compiles the views' debug picture capture out (configure with "
            "-DENGINE_DEBUG_CAPTURE=ON, as scripts/demo.sh does)\n");
    return DemoParse::kBad;
  }
  const bool naviParts = options->naviEndSet || !options->naviScene.arrow.empty() || options->naviScene.sector;
  if (options->navi != naviParts || (options->navi && (!options->naviEndSet || options->naviScene.arrow.size() < 2))) {
    fprintf(stderr, "mapdemo: a navigation scene takes --navi-car, --navi-end and two or more --navi-arrow\n");
    return DemoParse::kBad;
  }
  if (options->polyline.points.size() == 1) {
    fprintf(stderr, "mapdemo: a polyline takes two or more --polyline points\n");
    return DemoParse::kBad;
  }
  if (std::isnan(options->lon) != std::isnan(options->lat)) {
    fprintf(stderr, "mapdemo: give --lon and --lat together\n");
    return DemoParse::kBad;
  }
  if (!std::isnan(options->lon)) {
    const bmd::LonLatExtent extent = bmd::CityLonLatExtent();
    if (!extent.Contains(options->lon, options->lat)) {
      fprintf(stderr,
              "mapdemo: the camera (%.6f, %.6f) lies outside the fixture city's data: longitude %.4f to %.4f, "
              "latitude %.4f to %.4f\n",
              options->lon, options->lat, extent.west, extent.east, extent.south, extent.north);
      return DemoParse::kOutside;
    }
  }
  if (options->cycles > 0 && options->maps < 2) {
    fprintf(stderr, "mapdemo: --cycle needs two maps or more (one draws while the last is cycled)\n");
    return DemoParse::kBad;
  }
  if (options->lanesLow) options->lanes = true;
  // The terrain's height lines draw at zooms 12 to 14 only.
  if (options->terrain && !options->zoomSet) options->zoom = demo_host::kDemoTerrainZoom;
  if (options->terrain && !options->pitchSet) options->pitch = demo_host::kDemoTerrainPitch;
  if (options->styleElements && std::isnan(options->lon)) {
    demo_host::DemoStyleElementsCentre(&options->lon, &options->lat);
  }
  if (options->styleElements && !options->zoomSet) options->zoom = demo_host::kDemoStyleElementsZoom;
  if (options->styleElements && !options->pitchSet) options->pitch = demo_host::kDemoStyleElementsPitch;
  if (options->lanes && std::isnan(options->lon)) {
    demo_host::DemoLaneTilesCentre(&options->lon, &options->lat);
    if (!options->zoomSet) options->zoom = demo_host::kDemoLaneZoom;
  }
  if (options->route) {
    if (!demo_host::DemoPlanRoute(demo_host::kDemoCitySeed, demo_host::kDemoRouteCarShare, &options->routePlan)) {
      fprintf(stderr, "mapdemo: the fixture city's route could not be planned\n");
      return DemoParse::kBad;
    }
    if (std::isnan(options->lon)) {
      options->lon = options->routePlan.view.longitude;
      options->lat = options->routePlan.view.latitude;
      if (!options->rotateSet) options->rotate = options->routePlan.viewRotate;
      if (!options->zoomSet) {
        const double fit = kDemoRouteZoom + std::log2(std::max(1.0, options->height / kDemoRouteZoomHeight));
        options->zoom = std::min(static_cast<double>(kDemoRouteMaxZoom), fit);
      }
    }
  }
  return DemoParse::kRun;
}

// The environment first, then the options, which win over it.
DemoParse DemoParseArgs(int argc, char** argv, DemoOptions* options) {
  const char* envLevel = getenv(kDemoLogLevelEnv);
  if (envLevel != nullptr && envLevel[0] != '\0' && !DemoParseLogLevel(envLevel, &options->logLevel)) {
    fprintf(stderr, "mapdemo: %s=%s is not a log level; use %s\n", kDemoLogLevelEnv, envLevel, kDemoLogLevelNames);
    return DemoParse::kBad;
  }
  const char* hook = getenv(kDemoTimeoutAtReadyEnv);
  options->timeoutAtReady = hook != nullptr && strcmp(hook, "1") == 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) return DemoParse::kHelp;
    if (DemoParseFlag(arg, options)) continue;
    if (strcmp(arg, "--scene") == 0) {
      const char* name = i + 1 < argc ? argv[i + 1] : "";
      if (strcmp(name, "telemetry") == 0) {
        options->telemetry = true;
      } else if (strcmp(name, "models") == 0) {
        options->models = true;
      } else if (strcmp(name, "lottie") == 0) {
        options->lottie = true;
      } else if (strcmp(name, "particles") == 0) {
        options->particles = true;
      } else if (strcmp(name, "scene-components") == 0) {
        options->sceneComponents = true;
      } else if (strcmp(name, "scene-lines") == 0) {
        options->sceneLines = true;
      } else if (strcmp(name, "json-animation") == 0) {
        options->jsonAnimation = true;
      } else if (strcmp(name, "style-elements") == 0) {
        options->styleElements = true;
      } else if (strcmp(name, "canvas") == 0) {
        options->canvas = true;
      } else if (strcmp(name, "cards") == 0) {
        options->cards = true;
      } else if (strcmp(name, "card-components") == 0) {
        options->cardComponents = true;
      } else if (strcmp(name, "sdk-overlays") == 0) {
        options->sdkOverlays = true;
      } else if (strcmp(name, "sdk-shapes") == 0) {
        options->sdkShapes = true;
      } else if (strcmp(name, "sdk-tiles") == 0) {
        options->sdkTiles = true;
      } else if (strcmp(name, "terrain") == 0) {
        options->terrain = true;
      } else if (strcmp(name, "sdk-models") == 0) {
        options->sdkModels = true;
      } else if (strcmp(name, "smart-map") == 0) {
        options->smartMap = true;
      } else if (strcmp(name, "open-layer") == 0) {
        options->openLayer = true;
      } else if (strcmp(name, "custom-poi") == 0) {
        options->customPoi = true;
      } else if (strcmp(name, "skeleton") == 0) {
        options->skeleton = true;
      } else if (strcmp(name, "lanes") == 0) {
        options->lanes = true;
      } else if (strcmp(name, "lanes-low") == 0) {
        options->lanesLow = true;
      } else if (strcmp(name, "junction") == 0) {
        options->junction = true;
      } else {
        fprintf(
            stderr,
            "mapdemo: --scene takes one of: telemetry, models, lottie, sdk-overlays, sdk-shapes, "
            "sdk-tiles, terrain, sdk-models, smart-map, open-layer, custom-poi, canvas, skeleton, lanes, lanes-low, "
            "junction, cards, card-components, particles, scene-components, scene-lines, json-animation, "
            "style-elements\n");
        return DemoParse::kBad;
      }
      ++i;
      continue;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    const DemoParse parsed = DemoParseValue(arg, value, options);
    if (parsed != DemoParse::kRun) return parsed;
    ++i;
  }
  return DemoCheckOptions(options);
}

DemoCamera DemoCameraOf(const DemoOptions& options) {
  const bmd::LonLatAnchor city = bmd::CityLonLatAnchor();
  double longitude = city.lon, latitude = city.lat;
  // The open-layer scene looks at the layer's first placemark.
  if (options.openLayer) demo_host::DemoOpenLayerPlacemark(&longitude, &latitude);
  // The custom POI scene looks at a city POI.
  if (options.customPoi) demo_host::DemoCustomPoiCentre(&longitude, &latitude);
  const bool given = !std::isnan(options.lon);
  return DemoCamera{given ? options.lon : longitude, given ? options.lat : latitude, static_cast<float>(options.zoom),
                    static_cast<float>(options.pitch), static_cast<float>(options.rotate)};
}

// One line of progress: the tiles' way so far and each map's visible tiles.
void DemoPrintProgress(double seconds, const DemoFlow& flow, const std::vector<DemoVisible>& visible) {
  std::string maps;
  for (size_t m = 0; m < visible.size(); ++m) {
    char part[64];
    snprintf(part, sizeof(part), "%s map %zu %zu/%zu", maps.empty() ? "" : ",", m, visible[m].ready,
             visible[m].visible);
    maps += part;
    // The traffic tiles the roads draw, when they draw some.
    if (visible[m].traffic == 0 && !visible[m].trafficGap) continue;
    snprintf(part, sizeof(part), " (traffic %zu/%zu%s)", visible[m].trafficReady, visible[m].traffic,
             visible[m].trafficGap ? ", culled again" : "");
    maps += part;
  }
  std::string labels;
  for (size_t m = 0; m < visible.size(); ++m) {
    char part[96];
    snprintf(part, sizeof(part), "%s map %zu %zu point, %zu road of %zu%s", labels.empty() ? "" : ",", m,
             visible[m].labels.points, visible[m].labels.lines, visible[m].labels.collected,
             visible[m].labelsShown ? " (settled)" : "");
    labels += part;
  }
  printf("mapdemo: %6.1f s: tiles requested %" PRIu64 ", stored %" PRIu64 ", expanded %" PRIu64 ", on the GPU %" PRIu64
         "; visible tiles ready:%s; labels shown:%s\n",
         seconds, flow.requested, flow.stored, flow.expanded, flow.onGpu, maps.c_str(), labels.c_str());
  fflush(stdout);
}

// The memory table of each map with a render device, then the process's
// peak and current RSS. Runs on the host's GL thread after the last frame,
// while every map still lives.
void DemoReportMemory(std::vector<std::unique_ptr<DemoMap>>* maps, const DemoOptions& options) {
  uint64_t accounted = 0;
  for (std::unique_ptr<DemoMap>& map : *maps) {
    vitrel::MemoryTable table;
    if (!DemoCollectMemory(map.get(), &table)) {
      printf("mapdemo: memory map %d: no render device\n", map->index);
      continue;
    }
    DemoPrintMemory(stdout, map->index, table);
    accounted += table.Total();
  }
  printf(
      "mapdemo: memory: %d map(s) at %dx%d, %.2f MiB accounted to the maps, peak RSS %ld KiB (%.1f MiB), "
      "RSS now %ld KiB\n",
      options.maps, options.width, options.height, static_cast<double>(accounted) / (1024.0 * 1024.0), DemoPeakRssKb(),
      static_cast<double>(DemoPeakRssKb()) / 1024.0, DemoCurrentRssKb());
}

// Copies a file whole; false when it could not be read or written.
bool DemoCopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  out << in.rdbuf();
  return static_cast<bool>(out);
}

// The output and data folders: a fresh data folder unless the run keeps
// its stores, the day configuration, the app's packaged files and the map
// profile. False (said on stderr) when one cannot be written.
bool DemoPrepareFolders(const DemoOptions& options, const std::string& dataFolder) {
  if (!DemoMakeDirs(options.out)) return false;
  const bool fresh = !options.offline && !options.keepData;
  if (fresh && !DemoRemoveTree(dataFolder)) return false;
  if (!DemoMakeDirs(dataFolder)) return false;
  // The maps' configuration document, in the map data directory that is
  // every view's resource directory.
  if (options.dayConfig && !demo_host::DemoWriteDayMapConfig(dataFolder + "/map")) {
    fprintf(stderr, "mapdemo: cannot write the day configuration into %s/map\n", dataFolder.c_str());
    return false;
  }
  // The app's packaged files (the widget pictures it ships).
  if (!options.trafficBarCar.empty() && !demo_host::DemoShipWidgetAssets(options.out + "/assets")) {
    fprintf(stderr, "mapdemo: cannot write the widget pictures into %s/assets\n", options.out.c_str());
    return false;
  }
  // The terrain's camera looks ahead to the horizon: its map profile
  // unless one is given.
  if (options.terrain && options.mapProfile.empty()) {
    if (!demo_host::DemoInstallMapProfileDocument(dataFolder + "/map", demo_host::DemoTerrainMapProfile())) {
      fprintf(stderr, "mapdemo: cannot install the terrain's map profile into %s/map\n", dataFolder.c_str());
      return false;
    }
  } else if (!demo_host::DemoInstallMapProfile(dataFolder + "/map", options.mapProfile)) {
    fprintf(stderr, "mapdemo: cannot install the map profile %s into %s/map\n", options.mapProfile.c_str(),
            dataFolder.c_str());
    return false;
  }
  return true;
}

// The map service's base address of the run (with its trailing "/").
std::string& DemoServiceUrl() {
  static std::string* url = new std::string();  // lives with the process
  return *url;
}

// Whether the map's camera is placed with the first frame's set-ups instead
// of before the first frame: map 0 of the JSON animation scene, whose
// pictures show the document played while the camera placed in the same
// step had not reached the view yet (the fly ends at the default camera's
// pitch, not the placed one's).
bool DemoPlacesCameraAfterFirstFrame(const DemoMap* map, const DemoOptions& options) {
  return options.jsonAnimation && map->index == 0;
}

// What a map's view starts with, before its first frame: the camera, the
// night map's mode and the sky's sources. The view's environment scene
// picks its first sky from them in the first frame; set a frame later, the
// sky would switch from the one the default place and mode give and
// cross-fade to it for the whole mix (the pictures are the same, drawn
// after the fade), and the first frame would ask for the default place's
// tiles. False when the camera could not be placed.
bool DemoSetUpBeforeFirstFrame(DemoMap* map, const DemoOptions& options, const DemoCamera& camera) {
  bool ok = true;
  if (!DemoPlacesCameraAfterFirstFrame(map, options) && !DemoSetCamera(map, camera)) {
    fprintf(stderr, "mapdemo: cannot place the camera of map %d\n", map->index);
    ok = false;
  }
  if (DemoIsNightMap(map->index) &&
      !map->handle->setMapModeAndStyle(map->engineId, kDemoModeStandard, kDemoTimeNight)) {
    fprintf(stderr, "mapdemo: map %d did not take night mode\n", map->index);
  }
  demo_host::DemoInstallSkySources(map);
  return ok;
}

// The set-ups of a map's first frame, once its view has drawn it: the fog,
// the periodic capture and the scenes asked for (and the camera where it
// comes with them). False when one failed (the others are still made).
bool DemoSetUpFirstFrame(DemoMap* map, const DemoOptions& options, const DemoCamera& camera) {
  bool ok = true;
  if (DemoPlacesCameraAfterFirstFrame(map, options) && !DemoSetCamera(map, camera)) {
    fprintf(stderr, "mapdemo: cannot place the camera of map %d\n", map->index);
    ok = false;
  }
  if (options.globe && map->index == 0 && !demo_host::DemoShowGlobe(map)) {
    fprintf(stderr, "mapdemo: cannot show map 0 on the globe\n");
    ok = false;
  }
  const bool fogPass = options.effectsSet && (options.effects & demo_host::kDemoEffectFog) != 0 && !options.fogSet;
  DemoSetFogType(map, fogPass ? kDemoFogConfigured : options.fogType);
  if (options.captureIntervalMs >= 0) DemoSetPeriodicCapture(map, options.captureIntervalMs);
  if (options.navi && !DemoSetUpNaviScene(map, options.naviScene)) ok = false;
  if (!options.trafficBarCar.empty() && !demo_host::DemoSetUpTrafficBar(map, options.trafficBarCar)) {
    ok = false;
  }
  if (options.models && map->index == 0 && !demo_host::DemoSetUpModelScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.lottie && map->index == 0 && !demo_host::DemoSetUpLottieScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.canvas && map->index == 0 && !demo_host::DemoSetUpCanvasScene(map)) ok = false;
  if (options.skeleton && map->index == 0 &&
      !demo_host::DemoSetUpSkeletonScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.cards && map->index == 0 && !demo_host::DemoSetUpCardScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.cardComponents && map->index == 0 &&
      !demo_host::DemoSetUpCardComponentsScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.particles && map->index == 0 &&
      !demo_host::DemoSetUpParticleScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.jsonAnimation && map->index == 0 &&
      !demo_host::DemoSetUpJsonAnimationScene(map, camera.longitude, camera.latitude, options.animationTimeMs)) {
    ok = false;
  }
  if (options.route && map->index == 0 && !demo_host::DemoSetUpRouteScene(map, options.routePlan, options.routeForm)) {
    ok = false;
  }
  if (!options.polyline.points.empty() && map->index == 0 &&
      !demo_host::DemoSetUpPolylineScene(map, options.polyline)) {
    ok = false;
  }
  if (options.sdkOverlays && map->index == 0 &&
      !demo_host::DemoSetUpSdkOverlayScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.sdkShapes && map->index == 0 &&
      !demo_host::DemoSetUpSdkShapeScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.sdkTiles && map->index == 0 && !demo_host::DemoSetUpSdkTileScene(map)) ok = false;
  if (options.terrain && map->index == 0 && !demo_host::DemoSetUpSdkTerrainScene(map)) ok = false;
  if (options.sdkModels && map->index == 0 &&
      !demo_host::DemoSetUpSdkModelScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.smartMap && map->index == 0 &&
      (!demo_host::DemoSetUpSmartScene(map, DemoServiceUrl()) || !demo_host::DemoSetUpSmartHighlight(map))) {
    ok = false;
  }
  if (options.styleElements && map->index <= kDemoNightMap &&
      !demo_host::DemoSetUpStyleElementsScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.sceneComponents && map->index == 0 &&
      !demo_host::DemoSetUpSceneComponents(map, DemoServiceUrl(), options.weather)) {
    ok = false;
  }
  if (options.sceneLines && map->index == 0 && !demo_host::DemoSetUpStyleLineScene(map)) {
    ok = false;
  }
  if (options.openLayer && map->index == 0 && !demo_host::DemoSetUpOpenLayer(map, DemoServiceUrl())) ok = false;
  if (options.customPoi && map->index == 0 &&
      !demo_host::DemoSetUpCustomPoiScene(map, camera.longitude, camera.latitude)) {
    ok = false;
  }
  if (options.lanes && map->index == 0 && !demo_host::DemoSetUpLaneScene(map, options.lanesLow)) ok = false;
  if (options.junction && map->index == 0 &&
      !demo_host::DemoSetUpJunctionScene(map, static_cast<int32_t>(options.width),
                                         static_cast<int32_t>(options.height))) {
    ok = false;
  }
  if (map->index == kDemoGradedNightMap) {
    const float* c = kDemoGradedNightBackground;
    map->handle->setMapBackgroundColor(map->engineId, c[0], c[1], c[2], c[3]);
  }
  return ok;
}

// The frame figures of a run.
struct DemoRunFigures {
  int frame = 0;
  // Render calls of all frames, and of the frames after the first
  // complete one (all maps).
  double totalMillis = 0;
  double steadyMillis = 0;
  int steadyFrames = 0;
  double firstCompleteMillis = -1.0;
  // Every visible tile of every map was ready in a frame: the wait for the
  // tiles is over.
  bool tilesReady = false;
  bool timedOut = false;
  // What each map showed in the last frame that counted it.
  std::vector<DemoVisible> visible;
};

// The maps that did not get every visible tile to the GPU in time.
void DemoPrintTimeOut(const DemoOptions& options, const std::vector<DemoVisible>& visible) {
  printf("mapdemo: TIME-OUT after %d s: not every visible tile reached the GPU%s:", options.timeoutS,
         options.labels ? " or the labels did not settle" : "");
  for (size_t m = 0; m < visible.size(); ++m) {
    printf(" map %zu %zu/%zu", m, visible[m].ready, visible[m].visible);
    if (!options.labels || visible[m].labelsShown) continue;
    const DemoLabelCounts& labels = visible[m].labels;
    printf(" labels not settled (waiting for %s", demo_host::DemoLabelsWaitingText(labels.waiting).c_str());
    if ((labels.waiting & demo_host::kDemoLabelsWaitingCollection) != 0) {
      printf("; grids loading: %s; recollect %s, window %s",
             labels.loadingGrids.empty() ? "none" : labels.loadingGrids.c_str(),
             labels.collectIncomplete ? "due" : "not due", labels.collectWindowOpen ? "open" : "closed");
    }
    if (labels.switching != 0) {
      printf("; %zu road name(s) switching anchors, %zu of them not drawn yet", labels.switching,
             labels.switchingUndrawn);
    }
    printf(")");
  }
  printf("\n");
}

// Each map's frame times, engine, device, camera and first pixel (and a
// pitch the map held to its limit).
void DemoPrintMapFigures(const DemoOptions& options, const std::vector<std::unique_ptr<DemoMap>>& maps,
                         const DemoRenderEvents* events) {
  for (const std::unique_ptr<DemoMap>& map : maps) {
    const std::vector<double>& ms = map->frameMillis;
    double sum = 0;
    for (double v : ms) sum += v;
    const double mean = ms.empty() ? 0 : sum / static_cast<double>(ms.size());
    const double low = ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end());
    const double high = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    IOrvoEngine* engine = OrvoEngineHandle::GetEngine(map->handle);
    if (map->deviceId == -1) {
      printf("mapdemo: map %d: no render device, no view; %zu frame(s) %.2f ms mean\n", map->index, ms.size(), mean);
      continue;
    }
    const OrvoPoint2D centre = engine->getMapCenter();
    printf(
        "mapdemo: map %d (engine %d, device %d%s): %zu frame(s) %.2f ms mean, %.2f min, %.2f max, "
        "%" PRId64 " presented; camera centre (%.0f, %.0f) zoom %.2f pitch %.1f; %s (rgba %u,%u,%u,%u)\n",
        map->index, map->engineId, map->deviceId, DemoIsNightMap(map->index) ? ", night" : "", ms.size(), mean, low,
        high, events->presented[map->deviceId], centre.x, centre.y, engine->getMapZoomer(), engine->getCameraDegree(),
        map->png.c_str(), map->firstPixel[0], map->firstPixel[1], map->firstPixel[2], map->firstPixel[3]);
    // The map holds the pitch to its limit at the zoom: say so rather than
    // draw another pitch without a word.
    const float drawnPitch = engine->getCameraDegree();
    if (std::fabs(drawnPitch - static_cast<float>(options.pitch)) > kDemoPitchSaidAbove) {
      printf("mapdemo: map %d: pitch %.1f asked, drawn at %.1f, the map's pitch limit at zoom %.2f\n", map->index,
             options.pitch, drawnPitch, engine->getMapZoomer());
    }
  }
}

// The labels of the frame of the screen shots, and the logic threads' CPU
// time per frame once everything was ready (and the labels settled): the
// steady frame's work of each view.
void DemoPrintLabelsAndCpu(const DemoOptions& options, const std::vector<std::unique_ptr<DemoMap>>& maps) {
  if (options.labels) {
    for (size_t m = 0; m < maps.size(); ++m) {
      if (maps[m]->deviceId == -1) continue;
      const DemoLabelCounts labels = maps[m]->drawn.Labels();
      printf("mapdemo: labels %zu: %zu point names, %zu road names shown (%s)\n", m, labels.points, labels.lines,
             maps[m]->drawn.LabelsShown() ? "settled" : "not settled");
      if (!options.listLabels) continue;
      for (const DemoShownLabel& label : maps[m]->drawn.ShownLabels()) {
        printf("mapdemo: label %zu %s\n", m, DemoLabelLine(label).c_str());
        if (!label.road) {
          if (!label.cardElements.empty()) printf("mapdemo: card %zu %s\n", m, DemoCardLine(label).c_str());
          // A route's road name: a line label among the point names.
          if (label.hasReading) {
            printf("mapdemo: reading %zu %s\n", m, DemoReadingLine(label).c_str());
            printf("mapdemo: alpha %zu %s\n", m, DemoAlphaLine(label).c_str());
          } else {
            printf("mapdemo: occlusion %zu %s\n", m, DemoOcclusionLine(label).c_str());
          }
          continue;
        }
        printf("mapdemo: glyphs %zu %s\n", m, DemoGlyphLine(label).c_str());
        printf("mapdemo: glyph text %zu %s\n", m, DemoGlyphTextLine(label).c_str());
        printf("mapdemo: alpha %zu %s\n", m, DemoAlphaLine(label).c_str());
        if (label.hasReading) printf("mapdemo: reading %zu %s\n", m, DemoReadingLine(label).c_str());
      }
    }
  }
  for (const std::unique_ptr<DemoMap>& map : maps) {
    if (map->deviceId == -1) continue;
    const DemoLogicCpu cpu = map->drawn.LogicCpu();
    if (cpu.frames == 0) continue;
    printf("mapdemo: map %d logic thread: %.3f ms CPU per steady frame over %" PRId64 " frame(s)%s\n", map->index,
           cpu.MillisPerFrame(), cpu.frames, options.labels ? "" : " (no labels)");
  }
}

// What the fault proxy did: requests through it, and how many of them got
// each fault ("mapdemo: faults: 120 requests, stall 12, flip 6").
void DemoPrintFaults(host_network::FaultProxy* faults) {
  size_t byKind[host_network::kFaultKindCount] = {};
  // The stalls still held are read with the records, so that a request the
  // proxy takes in meanwhile does not count in one only.
  size_t held = 0;
  const std::vector<host_network::FaultRecord> records = faults->records(&held);
  for (const host_network::FaultRecord& r : records) ++byKind[static_cast<int32_t>(r.fault)];
  std::string text;
  for (int32_t k = 1; k < host_network::kFaultKindCount; ++k) {
    if (byKind[k] == 0) continue;
    text += ", " + std::string(host_network::FaultKindName(static_cast<host_network::FaultKind>(k))) + " " +
            std::to_string(byKind[k]);
  }
  printf("mapdemo: faults: %zu requests%s; %zu still stalled\n", records.size(), text.c_str(), held);
}

// The headline figures of the run: the tile flow, the time to the first
// complete frame and the render calls' time per frame.
void DemoPrintHeadline(const DemoOptions& options, size_t mapCount, const DemoFlow& flow, uint64_t ended,
                       uint64_t failed, const DemoRunFigures& figures) {
  const double seconds = figures.firstCompleteMillis > 0 ? figures.firstCompleteMillis / 1000.0 : 0.0;
  printf("mapdemo: tiles requested %" PRIu64 " (ended: %" PRIu64 " ok, %" PRIu64
         " not ok: a tile the server does not have, or a failure; listed in %s/requests.log), "
         "stored %" PRIu64 ", expanded %" PRIu64 ", on the GPU %" PRIu64 "\n",
         flow.requested, ended, failed, options.out.c_str(), flow.stored, flow.expanded, flow.onGpu);
  if (figures.tilesReady) {
    printf(
        "mapdemo: headline: creation to first complete frame %.1f ms (%s stores), %.1f tiles/s to the GPU, "
        "%.2f ms per frame of render calls, peak RSS %ld KiB\n",
        figures.firstCompleteMillis, options.offline || options.keepData ? "kept" : "empty",
        seconds > 0 ? static_cast<double>(flow.onGpu) / seconds : 0.0,
        figures.frame > 0 ? figures.totalMillis / figures.frame / static_cast<double>(mapCount) : 0.0, DemoPeakRssKb());
    if (figures.steadyFrames > 0) {
      printf("mapdemo: steady: %.2f ms per frame of render calls over %d frame(s) after the first complete one\n",
             figures.steadyMillis / figures.steadyFrames / static_cast<double>(mapCount), figures.steadyFrames);
    }
  }
  printf("mapdemo: %d map(s) x %d frame(s) in %.1f ms of render calls, screen shots in %s\n", options.maps,
         figures.frame, figures.totalMillis, options.out.c_str());
}

// Where the probes lie on each map's screen, and what each view shows of
// its content (its map profile's table, with the host's switches) and
// whether its indoor maps are on.
void DemoPrintProbesAndContent(const DemoOptions& options, const std::vector<std::unique_ptr<DemoMap>>& maps) {
  // The camera is where the last frame drew with it.
  for (const std::unique_ptr<DemoMap>& map : maps) {
    if (map->deviceId == -1) continue;
    for (size_t p = 0; p < options.probes.size(); ++p) {
      float x = 0.0f;
      float y = 0.0f;
      if (DemoScreenOf(map.get(), options.probes[p].first, options.probes[p].second, &x, &y)) {
        printf("mapdemo: probe %d %zu %.2f %.2f\n", map->index, p, x, y);
      } else {
        printf("mapdemo: probe %d %zu none\n", map->index, p);
      }
    }
  }
  // What each view shows of its content (its map profile's table, with
  // the host's switches) and whether its indoor maps are on.
  for (const std::unique_ptr<DemoMap>& map : maps) {
    if (map->deviceId == -1) continue;
    int32_t car[4] = {0, 0, 0, 0};
    if (demo_host::DemoTrafficBarCarRect(map.get(), &car[0], &car[1], &car[2], &car[3])) {
      printf("mapdemo: map %d traffic bar car %d %d %d %d\n", map->index, car[0], car[1], car[2], car[3]);
    }
    for (int32_t b = 0; b < demo_host::kDemoRouteBubbleCount; ++b) {
      demo_host::DemoRouteBubblePlacement at;
      if (!demo_host::DemoRouteBubblePlacementOf(map.get(), b, &at)) continue;
      printf("mapdemo: map %d route bubble %d direction %d offset %d %d size %u %u anchor %.3f %.3f\n", map->index, b,
             at.direction, at.offsetX, at.offsetY, at.width, at.height, at.anchorX, at.anchorY);
    }
    demo_host::DemoViewContent content;
    if (demo_host::DemoReadViewContent(map.get(), &content)) {
      printf("mapdemo: map %d content 0x%08x indoor shown %d active %d\n", map->index, content.word,
             content.indoorShown ? 1 : 0, content.indoorActive ? 1 : 0);
    }
  }
}

// The maps of the run, each with a render device where one is left; false
// when one could not be created (no more are made after it).
bool DemoCreateMaps(const DemoOptions& options, const DemoSurfaceSize& size,
                    std::vector<std::unique_ptr<DemoMap>>* maps) {
  bool ok = true;
  for (int m = 0; m < options.maps && ok; ++m) {
    maps->push_back(std::make_unique<DemoMap>());
    maps->back()->index = m;
    maps->back()->overlays = !options.offline;
    maps->back()->followSun = options.followSun;
    maps->back()->labels = options.labels;
    if (options.listLabels) maps->back()->drawn.ListLabels();
    // The smart-map scene's map asks for a smart map of its own, as an
    // app's map does: its taps reach the scene and its labels through it.
    const bool ownSmartMap = options.smartMap && m == 0;
    if (ownSmartMap) OrvoEngineApp::GetInstance()->getHub()->setViewExtendConfig(demo_host::kDemoSmartMapViewConfig);
    if (!DemoCreateMap(maps->back().get(), size)) ok = false;
    if (ownSmartMap) OrvoEngineApp::GetInstance()->getHub()->setViewExtendConfig(std::string());
  }
  return ok;
}

// One frame of a map; in the last frame the screen shot is read inside the
// frame, before its end (false when it could not be taken).
bool DemoRenderMapFrame(DemoMap* map, bool lastFrame, const DemoSurfaceSize& size) {
  bool ok = true;
  if (lastFrame && map->deviceId != -1) {
    // The screen shot is read inside the frame, before its end (after the
    // host's own drawing, when it has some).
    map->handle->render(map->engineId);
    if (!map->hostDraw && !DemoTakeScreenShot(map, size)) ok = false;
    map->handle->pushRendererState();
    if (map->hostDraw) map->hostDraw();
    map->handle->popRenderState();
    if (map->hostDraw && !DemoTakeScreenShot(map, size)) ok = false;
    map->handle->postRender(map->engineId);
  } else {
    DemoRenderFrame(map);
  }
  return ok;
}

// Whether every visible tile of every map with a view is ready in this
// frame (counted into `visible`), its sky shown and, with labels, its
// labels settled; starts the effects or the day lighting asked for.
bool DemoAllReady(const DemoOptions& options, int frame, const std::vector<std::unique_ptr<DemoMap>>& maps,
                  std::vector<DemoVisible>* visible) {
  bool allReady = frame > 1;
  for (size_t m = 0; m < maps.size(); ++m) {
    if (maps[m]->deviceId == -1) continue;
    (*visible)[m] = DemoCountVisible(maps[m].get());
    if (options.effectsSet) {
      demo_host::DemoStartEffects(maps[m].get(), options.effects);
    } else if (options.dayConfig && DemoIsGradedMap(maps[m]->index)) {
      demo_host::DemoStartEffects(maps[m].get(), kDemoGradedEffects);
    } else if (options.dayConfig) {
      demo_host::DemoStartDayLighting(maps[m].get());
    }
    if (maps[m]->effects) maps[m]->effects->SetSamples(options.msaaSamples);
    // The sky counts too: a frame shot while its texture is still made
    // would show the map's clear colour above the horizon; so does the
    // roads' traffic, which arrives in tiles of its own. So do the
    // labels: a frame shot while they are still placed or fading shows
    // some of them half; and so does a style change, whose colours blend
    // in on the wall clock (the night map's switch from the day style).
    const DemoVisible& seen = (*visible)[m];
    bool mapReady =
        seen.visible != 0 && seen.ready >= seen.visible && seen.skyShown && seen.styleShown && DemoTrafficShown(seen);
    if (options.labels && !(*visible)[m].labelsShown) mapReady = false;
    // A scene on the map is asked once the map shows its tiles and labels.
    if (mapReady && maps[m]->sceneSettled && !maps[m]->sceneSettled()) mapReady = false;
    if (!mapReady) allReady = false;
  }
  return allReady;
}

// The telemetry scene's end: its last line, its records and its picture
// (the first map's screen shot) in the scenes folder. False when a part of
// it failed.
bool DemoFinishTelemetry(demo_host::DemoTelemetryScene* telemetry, const DemoOptions& options,
                         const std::vector<std::unique_ptr<DemoMap>>& maps) {
  bool ok = true;
  const DemoFlow flow = DemoReadFlow();
  telemetry->Log(
      ("tiles requested " + std::to_string(flow.requested) + ", on the GPU " + std::to_string(flow.onGpu)).c_str());
  if (!telemetry->Finish(options.timeoutS)) ok = false;
  if (!maps.empty() && !maps[0]->png.empty()) {
    const std::string scenes = options.out + "/scenes";
    if (!DemoMakeDirs(scenes) || !DemoCopyFile(maps[0]->png, scenes + "/telemetry.png")) {
      fprintf(stderr, "mapdemo: telemetry: cannot write %s/telemetry.png\n", scenes.c_str());
      ok = false;
    } else {
      printf("mapdemo: telemetry: the scene's picture is %s/telemetry.png\n", scenes.c_str());
    }
  }
  return ok;
}

// A scene's picture: map 0's screen shot copied to <out>/scenes/NAME.png.
// False when it could not be written.
bool DemoCopyScenePicture(const char* name, const DemoOptions& options,
                          const std::vector<std::unique_ptr<DemoMap>>& maps) {
  if (maps.empty() || maps[0]->png.empty()) return false;
  const std::string scenes = options.out + "/scenes";
  const std::string picture = scenes + "/" + name + ".png";
  if (!DemoMakeDirs(scenes) || !DemoCopyFile(maps[0]->png, picture)) {
    fprintf(stderr, "mapdemo: %s: cannot write %s\n", name, picture.c_str());
    return false;
  }
  printf("mapdemo: %s: the scene's picture is %s\n", name, picture.c_str());
  return true;
}

// The frames of the run at the pace of a 60 Hz display, until the screen
// shots are taken (or the tiles timed out); `figures` gets the frame
// figures and what was visible. 1 when a frame, a set-up or a screen shot
// failed.
int DemoRunFrames(const DemoOptions& options, const DemoSurfaceSize& size, const DemoCamera& camera,
                  std::vector<std::unique_ptr<DemoMap>>& maps, std::chrono::steady_clock::time_point createStart,
                  demo_host::DemoTelemetryScene* telemetry, DemoRunFigures* figures) {
  const auto note = [telemetry](const std::string& text) {
    if (telemetry != nullptr) telemetry->Log(text.c_str());
  };
  // A map whose camera could not be placed still draws its frames; the
  // run fails after them, as for the set-ups of the first frame.
  bool placed = true;
  for (std::unique_ptr<DemoMap>& map : maps) {
    if (map->deviceId != -1 && !DemoSetUpBeforeFirstFrame(map.get(), options, camera)) placed = false;
  }
  const auto framePeriod = std::chrono::microseconds(16667);
  const auto framesStart = std::chrono::steady_clock::now();
  auto deadline = framesStart + std::chrono::seconds(options.timeoutS);
  auto nextProgress = framesStart;
  bool complete = false;
  bool lastFrame = false;
  int settleLeft = 0;
  // The frames after the screen shots before they are taken again (--again).
  bool again = false;
  int againLeft = 0;
  int& frame = figures->frame;
  std::vector<DemoVisible>& visible = figures->visible;
  visible.assign(maps.size(), DemoVisible());
  int rc = 0;
  while (rc == 0) {
    std::this_thread::sleep_until(framesStart + framePeriod * frame);
    if (again) {
      lastFrame = --againLeft <= 0;
    } else if (options.frames > 0 && frame + 1 >= options.frames) {
      lastFrame = true;
    }
    for (std::unique_ptr<DemoMap>& map : maps) {
      auto start = std::chrono::steady_clock::now();
      if (!DemoRenderMapFrame(map.get(), lastFrame, size)) rc = 1;
      // The scenes are set up once the view has drawn its first frame.
      if (frame == 0 && map->deviceId != -1 && !DemoSetUpFirstFrame(map.get(), options, camera)) rc = 1;
      if (frame == 0 && !placed) rc = 1;
      const double millis = DemoMillisSince(start);
      map->frameMillis.push_back(millis);
      figures->totalMillis += millis;
      if (figures->tilesReady) figures->steadyMillis += millis;
      // The PNG is the demo's own output, not the engine's frame.
      if (map->deviceId != -1 && lastFrame && rc == 0 &&
          !DemoWriteScreenShot(map.get(), size, options.out, again ? kDemoAgainSuffix : "")) {
        rc = 1;
      } else if (map->deviceId != -1 && lastFrame && rc == 0) {
        note("map " + std::to_string(map->index) + ": screen shot " + map->png);
      }
    }
    if (figures->tilesReady) ++figures->steadyFrames;
    ++frame;
    if (rc == 0 && lastFrame && !again && options.againFrames > 0) {
      again = true;
      againLeft = options.againFrames;
      lastFrame = false;
      continue;
    }
    if (lastFrame || rc != 0) break;
    // The frames before the second shots only render.
    if (again) continue;

    const bool allReady = DemoAllReady(options, frame, maps, &visible);
    const auto now = std::chrono::steady_clock::now();
    // Every half second, and in the frame the tiles are first all ready.
    if (now >= nextProgress || (allReady && !figures->tilesReady)) {
      DemoPrintProgress(std::chrono::duration<double>(now - framesStart).count(), DemoReadFlow(), visible);
      nextProgress = now + kDemoProgressPeriod;
    }
    if (allReady && !figures->tilesReady) {
      figures->tilesReady = true;
      figures->firstCompleteMillis = DemoMillisSince(createStart);
      for (std::unique_ptr<DemoMap>& map : maps) map->drawn.MeasureLogicCpu();
      printf(options.labels ? "mapdemo: %6.1f s: every visible tile is ready, the labels have settled (frame %d)\n"
                            : "mapdemo: %6.1f s: every visible tile is ready (frame %d)\n",
             std::chrono::duration<double>(now - framesStart).count(), frame);
      fflush(stdout);
      note("frame " + std::to_string(frame) + ": every visible tile is ready [tiles]\non every map");
      if (options.timeoutAtReady) deadline = now;
    }
    if (complete) {
      lastFrame = --settleLeft <= 0;
    } else if (figures->tilesReady && options.frames == 0) {
      complete = true;
      settleLeft = kDemoSettleFrames;
      lastFrame = settleLeft <= 0;
    } else if (!figures->tilesReady && now >= deadline) {
      figures->timedOut = true;
      lastFrame = true;
    }
  }
  return rc;
}

// The centre of the map's view (world units), as the map-state operations
// read it; false for a map without a render device.
bool DemoCentreOf(DemoMap* map, orvo_app::MapStatePoint* centre, float* width, float* height) {
  if (map->deviceId == -1) return false;
  orvo_app::MapStateAccessor* state = map->handle->getCurrentMapState(map->engineId);
  if (state == nullptr) return false;
  *centre = state->getMapCenter();
  state->getScreenSize(*width, *height);
  return true;
}

// The resize run (--resize WxH), after the screen shots: every map's window
// takes the new size as a host's surface change gives it, the maps render
// until every visible tile is ready again at that size, and their screen
// shots are taken at it as DIR/map-<m>-resized.png. Each map's screen size
// and centre before and after are printed. 1 when a window, a frame or a
// screen shot failed or a map lost its centre; kDemoExitTimedOut when the
// tiles were not ready in time.
int DemoResizeRun(const DemoOptions& options, const DemoSurfaceSize& size,
                  std::vector<std::unique_ptr<DemoMap>>& maps) {
  DemoSurfaceSize resized = size;
  resized.width = options.resizeWidth;
  resized.height = options.resizeHeight;
  std::vector<orvo_app::MapStatePoint> before(maps.size());
  for (size_t m = 0; m < maps.size(); ++m) {
    float width = 0.0f;
    float height = 0.0f;
    if (!DemoCentreOf(maps[m].get(), &before[m], &width, &height)) continue;
    if (!demo_host::DemoResizeWindow(maps[m].get(), resized)) return 1;
  }
  printf("mapdemo: resize: every map's window is %dx%d\n", resized.width, resized.height);
  const auto framePeriod = std::chrono::microseconds(16667);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(options.timeoutS);
  std::vector<DemoVisible> visible(maps.size());
  bool lastFrame = false;
  int settleLeft = -1;
  int rc = 0;
  for (int frame = 0; rc == 0; ++frame) {
    std::this_thread::sleep_until(start + framePeriod * frame);
    for (std::unique_ptr<DemoMap>& map : maps) {
      if (!DemoRenderMapFrame(map.get(), lastFrame, resized)) rc = 1;
      if (map->deviceId != -1 && lastFrame && rc == 0 &&
          !DemoWriteScreenShot(map.get(), resized, options.out, kDemoResizedSuffix)) {
        rc = 1;
      }
    }
    if (lastFrame || rc != 0) break;
    const bool allReady = DemoAllReady(options, frame + 1, maps, &visible);
    if (settleLeft >= 0) {
      lastFrame = --settleLeft <= 0;
    } else if (allReady) {
      printf("mapdemo: resize: %6.1f s: every visible tile is ready at the new size (frame %d)\n",
             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), frame + 1);
      settleLeft = kDemoSettleFrames;
      lastFrame = settleLeft <= 0;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      fprintf(stderr, "mapdemo: resize: the tiles were not ready at the new size within %d s\n", options.timeoutS);
      return kDemoExitTimedOut;
    }
  }
  if (rc != 0) return rc;
  for (size_t m = 0; m < maps.size(); ++m) {
    orvo_app::MapStatePoint after;
    float width = 0.0f;
    float height = 0.0f;
    if (!DemoCentreOf(maps[m].get(), &after, &width, &height)) continue;
    const bool kept = std::fabs(after.x - before[m].x) < kDemoResizeCentreSlack &&
                      std::fabs(after.y - before[m].y) < kDemoResizeCentreSlack;
    const bool sized = static_cast<int>(width) == resized.width && static_cast<int>(height) == resized.height;
    printf("mapdemo: resize: map %d shows %.0fx%.0f, centre %.1f, %.1f (before %.1f, %.1f)%s\n", maps[m]->index,
           static_cast<double>(width), static_cast<double>(height), after.x, after.y, before[m].x, before[m].y,
           kept && sized ? "" : ": did not follow its window");
    if (!kept || !sized) rc = 1;
  }
  return rc;
}

// The last map destroyed and made again `options.cycles` times while the
// others draw (--cycle): each cycle makes the map, renders kDemoCycleFrames
// frames of every map, destroys it and renders kDemoCycleAfterFrames frames
// of the others. The census before the first cycle (the map gone once
// already) and after each is printed; 1 when a map could not be made or a
// frame failed.
int DemoCycleLastMap(const DemoOptions& options, const DemoSurfaceSize& size, const DemoCamera& camera,
                     std::vector<std::unique_ptr<DemoMap>>& maps) {
  const auto renderOthers = [&maps, &size](int frames) {
    bool ok = true;
    for (int f = 0; f < frames; ++f) {
      for (size_t m = 0; m + 1 < maps.size(); ++m) {
        if (!DemoRenderMapFrame(maps[m].get(), false, size)) ok = false;
      }
    }
    return ok;
  };
  DemoMap* last = maps.back().get();
  const int index = last->index;
  DemoDestroyMap(last);
  if (!renderOthers(kDemoCycleAfterFrames)) return 1;
  const demo_census::Census before = demo_census::Take();
  printf("mapdemo: cycle 0: %s\n", before.Text().c_str());
  for (int c = 1; c <= options.cycles; ++c) {
    maps.back() = std::make_unique<DemoMap>();
    last = maps.back().get();
    last->index = index;
    last->overlays = !options.offline;
    last->followSun = options.followSun;
    last->labels = options.labels;
    if (!DemoCreateMap(last, size)) {
      fprintf(stderr, "mapdemo: cycle %d: map %d was not made again\n", c, index);
      return 1;
    }
    if (!DemoSetUpBeforeFirstFrame(last, options, camera)) return 1;
    for (int f = 0; f < kDemoCycleFrames; ++f) {
      for (std::unique_ptr<DemoMap>& map : maps) {
        if (!DemoRenderMapFrame(map.get(), false, size)) return 1;
      }
      if (f == 0 && !DemoSetUpFirstFrame(last, options, camera)) return 1;
    }
    // What the map holds while it lives (the first time).
    if (c == 1) printf("mapdemo: cycle 1 with map %d: %s\n", index, demo_census::Take().Text().c_str());
    DemoDestroyMap(last);
    if (!renderOthers(kDemoCycleAfterFrames)) return 1;
    const demo_census::Census after = demo_census::Take();
    printf("mapdemo: cycle %d: %s\n", c, after.Text().c_str());
  }
  fflush(stdout);
  return 0;
}

// The base map's tile store of a data folder, where an online run keeps
// the tiles it was served (the data layer's store table names its folder).
constexpr const char* kDemoTileStoreFile = "/cache/dl_sql_sdmap_v1/gb_v6.kpz";

// Whether the data folder holds a tile store with something in it: an
// offline run without one could only wait for its timeout.
bool DemoHasStoredTiles(const std::string& dataFolder) {
  struct stat st;
  const std::string store = dataFolder + kDemoTileStoreFile;
  return stat(store.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

int DemoRun(const DemoOptions& options) {
  // What a device would report about itself.
  platform::SetSystemProperty("ro.build.version.sdk", "30");
  platform::SetSystemProperty("ro.product.manufacturer", "Generic");
  platform::SetSystemProperty("ro.product.model", "mapdemo headless");

  const std::string dataFolder = options.out + "/data";
  if (!DemoPrepareFolders(options, dataFolder)) return 1;
  if (options.offline && !DemoHasStoredTiles(dataFolder)) {
    fprintf(stderr,
            "mapdemo: --offline: %s holds no stored tiles (run once online with the same --out first); "
            "nothing to draw\n",
            dataFolder.c_str());
    return 1;
  }

  static DemoRequestLog* requestLog = new DemoRequestLog();  // lives with the process
  if (!requestLog->Open(options.out + "/requests.log")) {
    fprintf(stderr, "mapdemo: cannot write %s/requests.log\n", options.out.c_str());
    return 1;
  }
  static DemoNetwork* network = new DemoNetwork();  // lives with the process
  const bmd::FixtureNameScripts scripts =
      options.sixScripts ? bmd::FixtureNameScripts::kSix : bmd::FixtureNameScripts::kThree;
  const bmd::FixtureRoadNames roadNames = options.realStyleCity   ? bmd::FixtureRoadNames::kRealDense
                                          : options.realRoadNames ? bmd::FixtureRoadNames::kReal
                                                                  : bmd::FixtureRoadNames::kShort;
  network->SetFaults(options.faults, options.faultSeed);
  network->SetTrafficDepth(options.trafficDepth);
  if (options.requestDeadlineMs > 0) {
    lbs::network::RequestLimits limits = lbs::network::requestLimits();
    limits.firstByteMs = static_cast<uint32_t>(options.requestDeadlineMs);
    limits.bodyMs = static_cast<uint32_t>(options.requestDeadlineMs);
    lbs::network::setRequestLimits(limits);
  }
  if (!network->Start(options.offline, requestLog, scripts, options.language, roadNames)) return 1;
  DemoServiceUrl() = network->url() + "/";
  if (options.offline) {
    printf("mapdemo: offline: the tile server is stopped, the maps draw from the stores in %s\n", dataFolder.c_str());
  } else {
    printf("mapdemo: tile server %s serves the fixture city (%zu tiles)\n", network->url().c_str(), network->served());
  }

  if (options.storeFault.fault != host_network::StoreFault::kNone) {
    // Beneath the engine's store VFS, which it registers when it starts.
    host_network::StoreFaultOptions faults = options.storeFault;
    faults.folder = dataFolder;
    if (!host_network::InstallStoreFaults(faults)) {
      fprintf(stderr, "mapdemo: the store faults were not installed\n");
      return 1;
    }
  }
  auto setupStart = std::chrono::steady_clock::now();
  if (!DemoOpenDisplay() || !DemoInitEngine(dataFolder, options.language)) return 1;
  // The open layer goes to the smart map of the engine's main view, which an
  // app's first map is.
  if (options.openLayer) OrvoEngineApp::GetInstance()->getHub()->setFirstViewIsMain(true);
  std::unique_ptr<demo_host::DemoTelemetryScene> telemetry;
  if (options.telemetry) {
    telemetry = std::make_unique<demo_host::DemoTelemetryScene>();
    if (!telemetry->Start(options.out, dataFolder)) return 1;
  }
  // A line of the run for the telemetry scene (nothing without it).
  const auto note = [&telemetry](const std::string& text) {
    if (telemetry != nullptr) telemetry->Log(text.c_str());
  };
  DemoRenderEvents* events = DemoEvents();
  OrvoEngineApp::GetInstance()->getHub()->getController()->setEGLDeviceEventObserver(events);
  DemoSurfaceSize size;
  size.width = options.width;
  size.height = options.height;
  size.density = options.density;
  size.samples = options.msaaSamples;

  // This thread is the host's GL thread: `init` records it as the thread of
  // each map's render device.
  const demo_census::Census census = demo_census::Take();
  if (options.cycles > 0) {
    printf("mapdemo: threads before the first map: %s\n", demo_census::ThreadNames().c_str());
    printf("mapdemo: files before the first map: %s\n", demo_census::FileNames().c_str());
  }
  std::vector<std::unique_ptr<DemoMap>> maps;
  int rc = 0;
  const auto createStart = std::chrono::steady_clock::now();
  if (!DemoCreateMaps(options, size, &maps)) rc = 1;
  const double setupMillis = DemoMillisSince(setupStart);
  note("maps created: " + std::to_string(options.maps) + " at " + std::to_string(options.width) + "x" +
       std::to_string(options.height));
  const DemoCamera camera = DemoCameraOf(options);
  if (rc == 0) {
    int viewless = 0;
    for (const std::unique_ptr<DemoMap>& map : maps) viewless += map->deviceId == -1 ? 1 : 0;
    printf(
        "mapdemo: %d map(s) (%d without a render device), %dx%d, setup %.1f ms; camera %.6f, %.6f zoom %.1f "
        "pitch %.1f rotate %.1f\n",
        options.maps, viewless, options.width, options.height, setupMillis, camera.longitude, camera.latitude,
        camera.zoom, camera.pitch, camera.rotate);
  }

  // Frames come at the pace of a 60 Hz display, as a host's vsync would
  // call them. After the cameras are placed, the demo waits until every
  // visible tile of every map is ready (its lines drawn, for a road tile),
  // renders kDemoSettleFrames more frames and takes the screen shots in the
  // frame after them; with --frames N it takes them in frame N. The
  // time-out bounds the wait for the tiles only: once every visible tile
  // was ready, a run of N frames goes on to its last frame however long it
  // takes.
  if (options.effectsSet) printf("mapdemo: effects %s\n", demo_host::DemoEffectsText(options.effects).c_str());
  DemoRunFigures figures;
  if (rc == 0) rc = DemoRunFrames(options, size, camera, maps, createStart, telemetry.get(), &figures);

  if (rc == 0) {
    const DemoFlow flow = DemoReadFlow();
    uint64_t ended = 0;
    uint64_t failed = 0;
    requestLog->Counts(&ended, &failed);
    if (figures.timedOut) DemoPrintTimeOut(options, figures.visible);
    DemoPrintMapFigures(options, maps, events);
    DemoPrintLabelsAndCpu(options, maps);
    DemoPrintHeadline(options, maps.size(), flow, ended, failed, figures);
    DemoPrintProbesAndContent(options, maps);
    if (options.memory) DemoReportMemory(&maps, options);
    if (figures.timedOut) rc = kDemoExitTimedOut;
  }
  if (telemetry != nullptr && !DemoFinishTelemetry(telemetry.get(), options, maps) && rc == 0) rc = 1;
  if (options.models && rc == 0 && !DemoCopyScenePicture("models", options, maps)) rc = 1;
  if (options.lottie && rc == 0 && !DemoCopyScenePicture("lottie", options, maps)) rc = 1;
  if (options.canvas && rc == 0 && !DemoCopyScenePicture("canvas", options, maps)) rc = 1;
  if (options.cards && rc == 0 && !DemoCopyScenePicture("cards", options, maps)) rc = 1;
  if (options.cardComponents && rc == 0 && !DemoCopyScenePicture("card-components", options, maps)) rc = 1;
  if (options.sdkOverlays && rc == 0 && !DemoCopyScenePicture("sdk-overlays", options, maps)) rc = 1;
  if (options.sdkShapes && rc == 0 && !DemoCopyScenePicture("sdk-shapes", options, maps)) rc = 1;
  if (options.sdkModels && rc == 0 && !DemoCopyScenePicture("sdk-models", options, maps)) rc = 1;
  if (options.sdkTiles && rc == 0 && !DemoCopyScenePicture("sdk-tiles", options, maps)) rc = 1;
  if (options.terrain && rc == 0 && !DemoCopyScenePicture("terrain", options, maps)) rc = 1;
  if (options.smartMap && rc == 0 && !DemoCopyScenePicture("smart-map", options, maps)) rc = 1;
  if (options.openLayer && rc == 0 && !DemoCopyScenePicture("open-layer", options, maps)) rc = 1;
  if (options.customPoi && rc == 0 && !DemoCopyScenePicture("custom-poi", options, maps)) rc = 1;
  if (options.skeleton && rc == 0 && !DemoCopyScenePicture("skeleton", options, maps)) rc = 1;
  if (options.junction && rc == 0 && !DemoCopyScenePicture("junction", options, maps)) rc = 1;
  if (options.lanes && rc == 0 && !DemoCopyScenePicture(options.lanesLow ? "lanes-low" : "lanes", options, maps)) {
    rc = 1;
  }
  if (options.particles && rc == 0 && !DemoCopyScenePicture("particles", options, maps)) rc = 1;
  if (options.sceneComponents && rc == 0 && !DemoCopyScenePicture("scene-components", options, maps)) rc = 1;
  if (options.sceneLines && rc == 0 && !DemoCopyScenePicture("scene-lines", options, maps)) rc = 1;
  if (options.jsonAnimation && rc == 0 && !DemoCopyScenePicture("json-animation", options, maps)) rc = 1;
  if (options.styleElements && rc == 0 && !DemoCopyScenePicture("style-elements", options, maps)) rc = 1;
  if (options.resizeWidth > 0 && rc == 0) rc = DemoResizeRun(options, size, maps);
  if (options.cycles > 0 && rc == 0) rc = DemoCycleLastMap(options, size, camera, maps);
  DemoDestroyMaps(&maps);
  if (host_network::FaultProxy* faults = network->faults()) DemoPrintFaults(faults);
  if (options.storeFault.fault != host_network::StoreFault::kNone) {
    printf("mapdemo: store faults: %" PRIu64 " writes refused\n", host_network::StoreFaultRefusals());
  }
  if (options.cycles > 0) {
    // What the engine keeps once its last map went, against what the
    // process held before the first.
    printf("mapdemo: census before the first map: %s\n", census.Text().c_str());
    printf("mapdemo: census after the last map: %s\n", demo_census::Take().Text().c_str());
    printf("mapdemo: threads after the last map: %s\n", demo_census::ThreadNames().c_str());
    printf("mapdemo: files after the last map: %s\n", demo_census::FileNames().c_str());
  }
  network->Stop();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so that the demo's lines and the engine's log lines on
  // stderr keep their order in a file or a pipe.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  DemoOptions options;
  switch (DemoParseArgs(argc, argv, &options)) {
    case DemoParse::kHelp:
      DemoUsage(stdout);
      return 0;
    case DemoParse::kBad:
      // The reason is the line above; the whole usage would scroll it away.
      fprintf(stderr, "mapdemo: see --help for the options\n");
      return 2;
    case DemoParse::kOutside:
      return 2;
    case DemoParse::kRun:
      break;
  }
  // Before the engine starts: its first lines already go through the
  // engine's logger and the threshold.
  demo_host::DemoInstallEngineLogger(options.logLevel);
  printf("mapdemo: engine log on stderr from %s up (--log-level or %s for more)\n", DemoLogLevelName(options.logLevel),
         kDemoLogLevelEnv);
  platform::LogPrint(platform::kLogInfo, kDemoLogTag, "starting");
  int rc = DemoRun(options);
  fflush(stdout);
  return rc;
}
