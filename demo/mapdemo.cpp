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
// on the GPU (or a time-out), printing the tiles' progress, and writes a
// screen shot of each map as PNG. Map 1 shows the same place in night mode.
// Offline, the server is stopped before the maps are created and the maps
// draw from the stores of an earlier run. The maps are destroyed in creation
// order.

#include <errno.h>
#include <ftw.h>
#include <math.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/map_state_accessor.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_app_service_object.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "map_base/config/map_core_scene.h"
#include "map_base/grid/common_grid.h"
#include "map_base/grid/grid_resource.h"
#include "map_base/grid/resource_state.h"
#include "map_base/grid/tile_flow_counts.h"
#include "map_base/grid/tile_group.h"
#include "map_base/grid/tile_source.h"
#include "map_data/bmd/fixture_city.h"
#include "map_data/bmd/fixture_city_lonlat.h"
#include "map_data/data_manager.h"
#include "map_data/data_provider.h"
#include "map_data/network/network_service_manager.h"
#include "map_data/network/orvo_network_service.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_load_services.h"
#include "platform/egl_headless.h"
#include "platform/host_network/host_network_proxy.h"
#include "platform/host_network/loopback_tile_server.h"
#include "platform/log.h"
#include "platform/native_window.h"
#include "platform/png_writer.h"
#include "platform/properties.h"
#include "render/framework/framework.h"
#include "render/framework/scene_manager.h"
#include "render/gles/egl_helper.h"

namespace {

const char kDemoLogTag[] = "mapdemo";
// More maps than render devices (nine) is allowed: those maps live on
// without a view, as the engine does for its host.
constexpr int kDemoMaxMaps = 16;
constexpr int kDemoMaxFrames = 1000000;
constexpr int kDemoMaxTimeoutS = 3600;
constexpr int kDemoDefaultTimeoutS = 120;
// The seed of the fixture city the server serves.
constexpr uint64_t kDemoCitySeed = 23;
// The map shown in night mode, and the mode word that asks for it: the
// standard map (type 0) at night time (flag 1).
constexpr int kDemoNightMap = 1;
constexpr int32_t kDemoModeStandard = 0;
constexpr int32_t kDemoTimeNight = 1;
// Scene ids looked at for tile sources (the built-in document's scenes).
constexpr int32_t kDemoMaxSceneId = 64;
// Progress is printed this often while the demo waits.
constexpr auto kDemoProgressPeriod = std::chrono::milliseconds(500);
// Exit status of a run that timed out before every visible tile was on the
// GPU (its PNGs are still written).
constexpr int kDemoExitTimedOut = 3;
// Default camera: zoom and pitch over the city's centre, where its main
// roads cross between the river and the park.
constexpr float kDemoDefaultZoom = 16.0f;
constexpr float kDemoDefaultPitch = 50.0f;
constexpr double kDemoMaxPitch = 90.0;
constexpr double kDemoMinZoom = 3.0;
constexpr double kDemoMaxZoom = 22.0;

struct DemoOptions {
  int width = 1080;
  int height = 1920;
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
};

void DemoUsage(FILE* stream) {
  fprintf(stream,
          "usage: mapdemo [options]\n"
          "  --lon DEG --lat DEG  camera centre (default: the centre of the fixture city)\n"
          "  --zoom Z             zoom, %.0f..%.0f (default %.0f)\n"
          "  --pitch DEG          camera pitch, 0..%.0f (default %.0f)\n"
          "  --rotate DEG         map rotation, -360..360 (default 0)\n"
          "  --offline            stop the tile server before the maps are created: the maps\n"
          "                       draw from the stores of the previous run in the same DIR\n"
          "  --keep-data          keep the data folder of the previous run (online runs start\n"
          "                       with a fresh one otherwise)\n"
          "  --timeout S          give up waiting for the tiles after S seconds, 1..%d (default %d)\n"
          "  --frames N           stop after N frames per map, 1..%d (default: until every\n"
          "                       visible tile is on the GPU)\n"
          "  --width W            window width in pixels, 1..%d (default 1080)\n"
          "  --height H           window height in pixels, 1..%d (default 1920)\n"
          "  --maps N             number of maps, 1..%d (default 2; map 1 is in night mode)\n"
          "  --out DIR            where the screen shots are written (default out)\n"
          "  --help               show this text\n"
          "The screen shot of map m goes to DIR/map-<m>.png; the engine's data folder is\n"
          "DIR/data; the tiles the network service asked for are listed in DIR/requests.log.\n"
          "Exit status %d: the time-out came before every visible tile was on the GPU.\n",
          kDemoMinZoom, kDemoMaxZoom, kDemoDefaultZoom, kDemoMaxPitch, kDemoDefaultPitch, kDemoMaxTimeoutS,
          kDemoDefaultTimeoutS, kDemoMaxFrames, platform::kNativeWindowMaxDimension,
          platform::kNativeWindowMaxDimension, kDemoMaxMaps, kDemoExitTimedOut);
}

// Whole-string decimal integer within [lo, hi].
bool DemoParseInt(const char* text, int lo, int hi, int* out) {
  if (text == nullptr || text[0] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < lo || value > hi) return false;
  *out = static_cast<int>(value);
  return true;
}

// Whole-string finite number within [lo, hi].
bool DemoParseDouble(const char* text, double lo, double hi, double* out) {
  if (text == nullptr || text[0] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  double value = strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < lo || value > hi) return false;
  *out = value;
  return true;
}

enum class DemoParse { kRun, kHelp, kBad };

DemoParse DemoParseArgs(int argc, char** argv, DemoOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) return DemoParse::kHelp;
    if (strcmp(arg, "--offline") == 0) {
      options->offline = true;
      continue;
    }
    if (strcmp(arg, "--keep-data") == 0) {
      options->keepData = true;
      continue;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = false;
    if (strcmp(arg, "--width") == 0) {
      ok = DemoParseInt(value, 1, platform::kNativeWindowMaxDimension, &options->width);
    } else if (strcmp(arg, "--height") == 0) {
      ok = DemoParseInt(value, 1, platform::kNativeWindowMaxDimension, &options->height);
    } else if (strcmp(arg, "--maps") == 0) {
      ok = DemoParseInt(value, 1, kDemoMaxMaps, &options->maps);
    } else if (strcmp(arg, "--frames") == 0) {
      ok = DemoParseInt(value, 1, kDemoMaxFrames, &options->frames);
    } else if (strcmp(arg, "--timeout") == 0) {
      ok = DemoParseInt(value, 1, kDemoMaxTimeoutS, &options->timeoutS);
    } else if (strcmp(arg, "--lon") == 0) {
      ok = DemoParseDouble(value, -180.0, 180.0, &options->lon);
    } else if (strcmp(arg, "--lat") == 0) {
      ok = DemoParseDouble(value, -85.0, 85.0, &options->lat);
    } else if (strcmp(arg, "--zoom") == 0) {
      ok = DemoParseDouble(value, kDemoMinZoom, kDemoMaxZoom, &options->zoom);
    } else if (strcmp(arg, "--pitch") == 0) {
      ok = DemoParseDouble(value, 0.0, kDemoMaxPitch, &options->pitch);
    } else if (strcmp(arg, "--rotate") == 0) {
      ok = DemoParseDouble(value, -360.0, 360.0, &options->rotate);
    } else if (strcmp(arg, "--out") == 0) {
      ok = value != nullptr && value[0] != '\0';
      if (ok) options->out = value;
    } else {
      fprintf(stderr, "mapdemo: unknown option %s\n", arg);
      return DemoParse::kBad;
    }
    if (!ok) {
      fprintf(stderr, "mapdemo: bad or missing value for %s\n", arg);
      return DemoParse::kBad;
    }
    ++i;
  }
  if (std::isnan(options->lon) != std::isnan(options->lat)) {
    fprintf(stderr, "mapdemo: give --lon and --lat together\n");
    return DemoParse::kBad;
  }
  return DemoParse::kRun;
}

// Creates `path` and its missing parents.
bool DemoMakeDirs(const std::string& path) {
  std::string prefix;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    prefix = path.substr(0, next);
    pos = next + 1;
    if (prefix.empty()) continue;
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      fprintf(stderr, "mapdemo: cannot create %s: %s\n", prefix.c_str(), strerror(errno));
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "mapdemo: %s is not a directory\n", path.c_str());
    return false;
  }
  return true;
}

double DemoMillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

int DemoRemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Empties the data folder of an earlier run: the folder and what is below
// it go (symbolic links are removed, never followed).
bool DemoRemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (nftw(path.c_str(), DemoRemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) {
    fprintf(stderr, "mapdemo: cannot empty %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  return true;
}

long DemoPeakRssKb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The network service's report of every tile request it ended, written to
// DIR/requests.log as "ok|failed <kind>:<tileId>:<tileType> <ms>" per line.
class DemoRequestLog : public lbs::network::TileLoadCallback {
 public:
  bool Open(const std::string& path) {
    file_ = fopen(path.c_str(), "w");
    return file_ != nullptr;
  }
  ~DemoRequestLog() override {
    if (file_ != nullptr) fclose(file_);
  }
  void onTileLoad(bool success, int64_t elapsedMs, const std::string& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    (success ? ok_ : failed_)++;
    if (file_ == nullptr) return;
    fprintf(file_, "%s %s %" PRId64 "\n", success ? "ok" : "failed", info.c_str(), elapsedMs);
    fflush(file_);
  }
  void Counts(uint64_t* ok, uint64_t* failed) {
    std::lock_guard<std::mutex> lock(mutex_);
    *ok = ok_;
    *failed = failed_;
  }

 private:
  std::mutex mutex_;
  FILE* file_ = nullptr;
  uint64_t ok_ = 0;
  uint64_t failed_ = 0;
};

// The host's network: the fixture city's tile server on loopback, the
// engine's network service pointed at it and the host proxy doing the
// HTTP. Set up before the engine application starts, which reads the hosts.
class DemoNetwork {
 public:
  bool Start(bool offline, DemoRequestLog* log) {
    if (!offline) {
      const bmd::LonLatAnchor anchor = bmd::CityLonLatAnchor();
      host_network::LoopbackTileSet tiles;
      host_network::LoopbackTileSet subway;
      if (!bmd::MakeLonLatTileSet(kDemoCitySeed, anchor, bmd::MakeFixtureTileSet, &tiles) ||
          !bmd::MakeLonLatTileSet(kDemoCitySeed, anchor, bmd::MakeFixtureSubwayTileSet, &subway)) {
        fprintf(stderr, "mapdemo: the fixture city's tiles were not made\n");
        return false;
      }
      served_ = tiles.size();
      server_.setTileSet(std::move(tiles));
      server_.setTileSet(static_cast<int>(bmd::kDataTypeSubway), std::move(subway));
    }
    // Offline the server only takes a loopback port for the hosts: it is
    // stopped before the maps are created, so every request fails.
    if (!server_.start()) {
      fprintf(stderr, "mapdemo: the tile server did not start\n");
      return false;
    }
    // The network service registers its tile route under the host's tile
    // path with a trailing "/".
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    lbs::network::nativeSetTileLoadCallback(std::shared_ptr<lbs::network::TileLoadCallback>(log, [](void*) {}));
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    if (offline) server_.stop();
    return true;
  }
  // The proxy goes first (it cancels what is still running), then the
  // server.
  void Stop() {
    lbs::network::nativeSetTileLoadCallback(nullptr);
    host_.reset();
    server_.stop();
  }
  std::string url() const { return server_.baseUrl(); }
  size_t served() const { return served_; }
  size_t requestsSeen() { return server_.requests().size(); }

 private:
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  size_t served_ = 0;
};

// The tiles' way through the engine, summed over the maps: asked for
// online, filed in the store, expanded, on the GPU.
struct DemoFlow {
  uint64_t requested = 0;
  uint64_t stored = 0;
  uint64_t expanded = 0;
  uint64_t onGpu = 0;
};

DemoFlow DemoReadFlow() {
  DemoFlow flow;
  if (veld::DataManagerImp* data = FindEngineDataManager()) {
    if (veld::sd::SDTileServiceImpl* service = data->getSDTileService()) {
      flow.requested = service->tilesRequested();
      flow.stored = service->tilesFiled();
    }
  }
  const maco::TileFlowCounts counts = maco::ReadTileFlowCounts();
  flow.expanded = counts.expanded;
  flow.onGpu = counts.onGpu;
  return flow;
}

// The visible tiles of a map's view over all its tile scenes, and how many
// of them are on the GPU (or known to have no data).
struct DemoVisible {
  size_t visible = 0;
  size_t ready = 0;
};


// The host's callback object of one map (the bridge's adaptor); the demo
// serves no resource requests, so every operation keeps its default.
class DemoEngineCallback : public IOrvoEngineCallback {};

// The host's observer of device events: counts the frames each device
// presented (all on the host's GL thread).
class DemoRenderEvents : public veld::IEGLDeviceEventObserver {
 public:
  void onRenderEvent(const veld::EGLRenderEventParam& param) override {
    if (param.eventCode == veld::kRenderEventSwapped && param.deviceId >= 0 &&
        param.deviceId < veld::kMaxRenderDevices) {
      ++presented[param.deviceId];
    }
  }
  int64_t presented[veld::kMaxRenderDevices] = {};
};

// The host keeps its EGL display for the life of the process, as a window
// system does: the maps' devices share it and never end it, so the driver
// stays loaded while the process runs.
class DemoDisplayHold : public vitrel::EglHelper {
 public:
  bool Hold() { return HasDisplay() || doCreateEGLDisplay(); }
};

struct DemoWindowDeleter {
  void operator()(platform::NativeWindow* window) const { platform::NativeWindowRelease(window); }
};

struct DemoShotFree {
  void operator()(uint8_t* pixels) const { free(pixels); }
};

// One map of the host: its engine handle, the window its render device
// draws into, and what the demo measured.
struct DemoMap {
  int index = 0;
  int32_t engineId = 0;
  int32_t deviceId = -1;
  OrvoEngineHandle* handle = nullptr;
  DemoEngineCallback callback;
  std::unique_ptr<platform::NativeWindow, DemoWindowDeleter> window;
  // Kept until the device's EGL side is torn down after the map is gone.
  veld::RenderDeviceWrap device;
  std::vector<double> frameMillis;
  std::string png;
  uint8_t firstPixel[4] = {0, 0, 0, 0};
  // The screen shot of the last frame until it is written; its read-back
  // time (part of that frame) and the PNG time (not part of any frame).
  std::unique_ptr<uint8_t, DemoShotFree> shot;
  double shotMillis = 0;
  double pngMillis = 0;
};

// The camera of every map: centre (longitude, latitude), zoom, pitch and
// rotation in degrees.
struct DemoCamera {
  double longitude;
  double latitude;
  float zoom;
  float pitch;
  float rotate;
};

DemoCamera DemoCameraOf(const DemoOptions& options) {
  const bmd::LonLatAnchor centre = bmd::CityLonLatAnchor();
  const bool given = !std::isnan(options.lon);
  return DemoCamera{given ? options.lon : centre.lon, given ? options.lat : centre.lat,
                    static_cast<float>(options.zoom), static_cast<float>(options.pitch),
                    static_cast<float>(options.rotate)};
}

// What the bridge's surface natives do on the GL thread: the device makes
// its EGL context and render system, takes the window and makes a surface
// of the window's size.
bool DemoAttachSurface(DemoMap* map, int width, int height) {
  veld::CZvOrvoController* controller = map->handle->getNativeMapController();
  if (controller == nullptr) return false;
  map->device = controller->getDevicesManager().GetDevice(map->deviceId);
  veld::CGLRenderDevice* device = map->device.Get();
  if (device == nullptr || !device->createEGLContext() || !device->initRenderSystem()) return false;
  device->setDisplayAndWindow(0, reinterpret_cast<int64_t>(map->window.get()));
  device->setSurfaceDettach(false);
  device->setSurfaceAttached(true);
  device->setSurfaceSize(width, height);
  device->createEGLSurface(width, height);
  return true;
}

// The surface and device teardown of the bridge, after the map is gone.
void DemoDetachSurface(DemoMap* map) {
  veld::CGLRenderDevice* device = map->device.Get();
  if (device == nullptr) return;
  device->setBeToDestroy(true);
  device->setSurfaceDettach(true);
  device->setSurfaceAttached(false);
  device->MutexThreadUnlock();
  device->destroyEGLSurface();
  device->destroyEGLContext();
  device->releaseRenderSystem();
  map->device = nullptr;
}

// Moves the camera through the map-state operations: a new state of the
// map's view takes centre, zoom and pitch and is copied into the view.
bool DemoSetCamera(DemoMap* map, const DemoCamera& camera) {
  orvo_app::MapStateAccessor* state = map->handle->newMapState(map->engineId);
  if (state == nullptr) return false;
  orvo_app::MapStateLonLat centre;
  centre.longitude = camera.longitude;
  centre.latitude = camera.latitude;
  const bool placed = state->setMapCenterByLonLat(centre);
  state->setMapZoomer(camera.zoom);
  state->setCameraDegree(camera.pitch);
  state->setMapAngle(camera.rotate);
  state->recalculate();
  map->handle->setMapState(map->engineId, state);
  map->handle->destroyMapState(state);
  return placed;
}

// Reads the map's surface in its frame; the pixels are kept for
// DemoWriteScreenShot, which runs outside the frame's time.
bool DemoTakeScreenShot(DemoMap* map, const DemoOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  OrvoScreenShot shot = map->handle->getScreenShot(0, 0, options.width, options.height);
  map->shotMillis = DemoMillisSince(start);
  map->shot.reset(shot.pixels);
  const uint64_t expected = static_cast<uint64_t>(options.width) * static_cast<uint64_t>(options.height) * 4u;
  const bool ok = shot.valid == 1 && shot.pixels != nullptr && shot.width == options.width &&
                  shot.height == options.height && shot.size == expected;
  if (!ok) {
    map->shot.reset();
    fprintf(stderr, "mapdemo: no screen shot of map %d\n", map->index);
    return false;
  }
  memcpy(map->firstPixel, shot.pixels, sizeof(map->firstPixel));
  return true;
}

// Writes the screen shot taken in the last frame to DIR/map-<m>.png.
bool DemoWriteScreenShot(DemoMap* map, const DemoOptions& options) {
  if (!map->shot) return false;
  const auto start = std::chrono::steady_clock::now();
  map->png = options.out + "/map-" + std::to_string(map->index) + ".png";
  const bool ok = platform::WritePngRgba(map->png.c_str(), map->shot.get(), static_cast<uint32_t>(options.width),
                                         static_cast<uint32_t>(options.height), static_cast<size_t>(options.width) * 4u,
                                         platform::PngRowOrder::kBottomUp);
  map->shot.reset();
  map->pngMillis = DemoMillisSince(start);
  if (!ok) fprintf(stderr, "mapdemo: cannot write the screen shot of map %d\n", map->index);
  return ok;
}

// Engine process start-up, as the init-parameter native does it.
bool DemoInitEngine(const std::string& dataFolder) {
  data_engine::DataEngineSettings::get().setDataFolder(dataFolder);
  EngineInitParams params;
  params.text1 = dataFolder;
  // The map data lives in the folder's "map" directory, named by the path
  // document the data engine reads; its online stores below "cache".
  params.text3 = "<data>./map/</data>";
  params.text4 = dataFolder + "/cache/";
  params.mode = 1;
  params.languageIndex = 2;  // "en"
  params.latitude = 39.9087;
  params.longitude = 116.3975;
  OrvoEngineApp* app = OrvoEngineApp::GetInstance();
  if (!app->init(&params) || app->getHub() == nullptr) {
    fprintf(stderr, "mapdemo: the engine application did not initialise (data folder %s)\n", dataFolder.c_str());
    return false;
  }
  OrvoAppServiceObject::instance()->pushPendingText();
  return true;
}

// Creates map `index` as the map-creation natives do: a handle with a bare
// engine, its callbacks, `init`, the device's surface, then the view.
bool DemoCreateMap(DemoMap* map, const DemoOptions& options) {
  map->engineId = map->index + 1;
  map->window.reset(platform::CreateNativeWindow(options.width, options.height, platform::kWindowFormatRgba8888));
  if (!map->window) {
    fprintf(stderr, "mapdemo: cannot create a %dx%d window\n", options.width, options.height);
    return false;
  }
  map->handle = CreateEngineHandle(0);
  map->handle->setEngineCallback(&map->callback);
  map->handle->setMapCallback(&map->callback);
  EngineInitRecord record;
  record.deviceFloat = 1.0f;
  record.firstFloat = 1.0f;
  record.thirdFloat = 160.0f;
  map->handle->init(&record);
  auto* engine = dynamic_cast<VeldOrvoEngine*>(OrvoEngineHandle::GetEngine(map->handle));
  map->deviceId = engine != nullptr ? engine->deviceId() : -1;
  if (map->deviceId == -1) {
    // The engine logged the device limit; the map lives on without a view.
    map->handle->createEngineWithFrame(map->engineId, 0, 0, options.width, options.height, options.width,
                                       options.height, 4);
    return true;
  }
  if (!DemoAttachSurface(map, options.width, options.height)) {
    fprintf(stderr, "mapdemo: no GL surface for map %d\n", map->index);
    return false;
  }
  map->handle->createEngineWithFrame(map->engineId, 0, 0, options.width, options.height, options.width,
                                     options.height, 4);
  if (!map->handle->isEngineCreated(map->engineId)) {
    fprintf(stderr, "mapdemo: map %d has no view\n", map->index);
    return false;
  }
  return true;
}

// Destroys the maps in creation order, as the destroy native does.
void DemoDestroyMaps(std::vector<std::unique_ptr<DemoMap>>* maps) {
  for (std::unique_ptr<DemoMap>& map : *maps) {
    if (map->handle != nullptr) {
      // The bridge clears the callback before the map goes.
      map->handle->setEngineCallback(nullptr);
      DestroyEngineHandle(map->handle);
      map->handle = nullptr;
    }
    DemoDetachSurface(map.get());
  }
}

// Walks the visible grids of every tile scene of the map's view.
DemoVisible DemoCountVisible(DemoMap* map) {
  DemoVisible out;
  veld::MapViewEntry* entry = map->handle->getMapView(map->engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return out;
  for (int32_t id = 0; id <= kDemoMaxSceneId; ++id) {
    vitrel::SmartPtr<vitrel::Scene> scene = scenes->FindScene(id);
    auto* core = dynamic_cast<maco::MapCoreScene*>(scene.Get());
    maco::TileSource* source = core != nullptr ? core->GetSource() : nullptr;
    maco::TileGroup* group = source != nullptr ? source->GetVisibleGrids() : nullptr;
    if (group == nullptr) continue;
    group->WithLock([&out](maco::TileGroup::Grids& grids) {
      for (const vitrel::SmartPtr<maco::GridBase>& grid : grids) {
        if (grid == nullptr) continue;
        ++out.visible;
        if (grid->GetCompleteResource() != nullptr) {
          ++out.ready;
          continue;
        }
        auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
        CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
        if (resource != nullptr && resource->GetState() == vitrel::kTileNoData) ++out.ready;
      }
    });
  }
  return out;
}

// One line of progress: the tiles' way so far and each map's visible tiles.
void DemoPrintProgress(double seconds, const DemoFlow& flow, const std::vector<DemoVisible>& visible) {
  std::string maps;
  for (size_t m = 0; m < visible.size(); ++m) {
    char part[64];
    snprintf(part, sizeof(part), "%s map %zu %zu/%zu", maps.empty() ? "" : ",", m, visible[m].ready,
             visible[m].visible);
    maps += part;
  }
  printf("mapdemo: %6.1f s: tiles requested %" PRIu64 ", stored %" PRIu64 ", expanded %" PRIu64 ", on the GPU %" PRIu64
         "; visible tiles on the GPU:%s\n",
         seconds, flow.requested, flow.stored, flow.expanded, flow.onGpu, maps.c_str());
  fflush(stdout);
}

int DemoRun(const DemoOptions& options) {
  // What a device would report about itself.
  platform::SetSystemProperty("ro.build.version.sdk", "30");
  platform::SetSystemProperty("ro.product.manufacturer", "Generic");
  platform::SetSystemProperty("ro.product.model", "mapdemo headless");

  const std::string dataFolder = options.out + "/data";
  if (!DemoMakeDirs(options.out)) return 1;
  const bool fresh = !options.offline && !options.keepData;
  if (fresh && !DemoRemoveTree(dataFolder)) return 1;
  if (!DemoMakeDirs(dataFolder)) return 1;

  static DemoRequestLog* requestLog = new DemoRequestLog();
  if (!requestLog->Open(options.out + "/requests.log")) {
    fprintf(stderr, "mapdemo: cannot write %s/requests.log\n", options.out.c_str());
    return 1;
  }
  static DemoNetwork* network = new DemoNetwork();
  if (!network->Start(options.offline, requestLog)) return 1;
  if (options.offline) {
    printf("mapdemo: offline: the tile server is stopped, the maps draw from the stores in %s\n", dataFolder.c_str());
  } else {
    printf("mapdemo: tile server %s serves the fixture city (%zu tiles)\n", network->url().c_str(),
           network->served());
  }

  auto setupStart = std::chrono::steady_clock::now();
  static DemoDisplayHold* display = new DemoDisplayHold();
  if (platform::OpenEglDisplay(platform::EglDisplayRoute::kAuto) == nullptr || !display->Hold()) {
    fprintf(stderr, "mapdemo: no EGL display\n");
    return 1;
  }
  if (!DemoInitEngine(dataFolder)) return 1;
  static DemoRenderEvents* events = new DemoRenderEvents();
  OrvoEngineApp::GetInstance()->getHub()->getController()->setEGLDeviceEventObserver(events);

  // This thread is the host's GL thread: `init` records it as the thread of
  // each map's render device.
  std::vector<std::unique_ptr<DemoMap>> maps;
  int rc = 0;
  const auto createStart = std::chrono::steady_clock::now();
  for (int m = 0; m < options.maps && rc == 0; ++m) {
    maps.push_back(std::make_unique<DemoMap>());
    maps.back()->index = m;
    if (!DemoCreateMap(maps.back().get(), options)) rc = 1;
  }
  const double setupMillis = DemoMillisSince(setupStart);
  const DemoCamera camera = DemoCameraOf(options);
  if (rc == 0) {
    int viewless = 0;
    for (const std::unique_ptr<DemoMap>& map : maps) viewless += map->deviceId == -1 ? 1 : 0;
    printf("mapdemo: %d map(s) (%d without a render device), %dx%d, setup %.1f ms; camera %.6f, %.6f zoom %.1f "
           "pitch %.1f rotate %.1f\n",
           options.maps, viewless, options.width, options.height, setupMillis, camera.longitude, camera.latitude,
           camera.zoom, camera.pitch, camera.rotate);
  }

  // Frames come at the pace of a 60 Hz display, as a host's vsync would
  // call them. After the cameras are placed, the demo waits until every
  // visible tile of every map is on the GPU, renders one more frame and
  // takes the screen shots then.
  const auto framePeriod = std::chrono::microseconds(16667);
  const auto framesStart = std::chrono::steady_clock::now();
  const auto deadline = framesStart + std::chrono::seconds(options.timeoutS);
  auto nextProgress = framesStart;
  double totalMillis = 0;
  double firstCompleteMillis = -1.0;
  bool complete = false;
  bool timedOut = false;
  bool lastFrame = false;
  int frame = 0;
  std::vector<DemoVisible> visible(maps.size());
  while (rc == 0) {
    std::this_thread::sleep_until(framesStart + framePeriod * frame);
    if (options.frames > 0 && frame + 1 >= options.frames) lastFrame = true;
    for (std::unique_ptr<DemoMap>& map : maps) {
      auto start = std::chrono::steady_clock::now();
      map->handle->render(map->engineId);
      if (map->deviceId != -1 && lastFrame && !DemoTakeScreenShot(map.get(), options)) rc = 1;
      // The host's own GL drawing would go between push and pop.
      map->handle->pushRendererState();
      map->handle->popRenderState();
      map->handle->postRender(map->engineId);
      // The view exists from the first frame on: place the camera, and put
      // the night map into night mode.
      if (frame == 0 && map->deviceId != -1) {
        if (!DemoSetCamera(map.get(), camera)) {
          fprintf(stderr, "mapdemo: cannot place the camera of map %d\n", map->index);
          rc = 1;
        }
        if (map->index == kDemoNightMap &&
            !map->handle->setMapModeAndStyle(map->engineId, kDemoModeStandard, kDemoTimeNight)) {
          fprintf(stderr, "mapdemo: map %d did not take night mode\n", map->index);
        }
      }
      const double millis = DemoMillisSince(start);
      map->frameMillis.push_back(millis);
      totalMillis += millis;
      // The PNG is the demo's own output, not the engine's frame.
      if (map->deviceId != -1 && lastFrame && rc == 0 && !DemoWriteScreenShot(map.get(), options)) rc = 1;
    }
    ++frame;
    if (lastFrame || rc != 0) break;

    bool allReady = frame > 1;
    for (size_t m = 0; m < maps.size(); ++m) {
      if (maps[m]->deviceId == -1) continue;
      visible[m] = DemoCountVisible(maps[m].get());
      if (visible[m].visible == 0 || visible[m].ready < visible[m].visible) allReady = false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextProgress || allReady) {
      DemoPrintProgress(std::chrono::duration<double>(now - framesStart).count(), DemoReadFlow(), visible);
      nextProgress = now + kDemoProgressPeriod;
    }
    if (allReady && options.frames == 0) {
      complete = true;
      firstCompleteMillis = DemoMillisSince(createStart);
      lastFrame = true;
    } else if (now >= deadline) {
      timedOut = true;
      lastFrame = true;
    }
  }

  if (rc == 0) {
    const DemoFlow flow = DemoReadFlow();
    uint64_t ended = 0;
    uint64_t failed = 0;
    requestLog->Counts(&ended, &failed);
    if (timedOut) {
      printf("mapdemo: TIME-OUT after %d s: not every visible tile reached the GPU:", options.timeoutS);
      for (size_t m = 0; m < maps.size(); ++m) {
        printf(" map %zu %zu/%zu", m, visible[m].ready, visible[m].visible);
      }
      printf("\n");
    }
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
      printf("mapdemo: map %d (engine %d, device %d%s): %zu frame(s) %.2f ms mean, %.2f min, %.2f max, "
             "%" PRId64 " presented; camera centre (%.0f, %.0f) zoom %.2f pitch %.1f; %s (rgba %u,%u,%u,%u)\n",
             map->index, map->engineId, map->deviceId, map->index == kDemoNightMap ? ", night" : "", ms.size(), mean,
             low, high, events->presented[map->deviceId], centre.x, centre.y, engine->getMapZoomer(),
             engine->getCameraDegree(), map->png.c_str(), map->firstPixel[0], map->firstPixel[1],
             map->firstPixel[2], map->firstPixel[3]);
    }
    // The headline figures of the run.
    const double seconds = firstCompleteMillis > 0 ? firstCompleteMillis / 1000.0 : 0.0;
    printf("mapdemo: tiles requested %" PRIu64 " (ended: %" PRIu64 " ok, %" PRIu64 " failed; listed in %s/requests.log), "
           "stored %" PRIu64 ", expanded %" PRIu64 ", on the GPU %" PRIu64 "\n",
           flow.requested, ended, failed, options.out.c_str(), flow.stored, flow.expanded, flow.onGpu);
    if (complete) {
      printf("mapdemo: headline: creation to first complete frame %.1f ms (%s stores), %.1f tiles/s to the GPU, "
             "%.2f ms per frame of render calls, peak RSS %ld KiB\n",
             firstCompleteMillis, options.offline || options.keepData ? "kept" : "empty",
             seconds > 0 ? static_cast<double>(flow.onGpu) / seconds : 0.0,
             frame > 0 ? totalMillis / frame / static_cast<double>(maps.size()) : 0.0, DemoPeakRssKb());
    }
    printf("mapdemo: %d map(s) x %d frame(s) in %.1f ms of render calls, screen shots in %s\n", options.maps, frame,
           totalMillis, options.out.c_str());
    if (timedOut) rc = kDemoExitTimedOut;
  }
  DemoDestroyMaps(&maps);
  network->Stop();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  DemoOptions options;
  switch (DemoParseArgs(argc, argv, &options)) {
    case DemoParse::kHelp: DemoUsage(stdout); return 0;
    case DemoParse::kBad: DemoUsage(stderr); return 2;
    case DemoParse::kRun: break;
  }
  platform::LogPrint(platform::kLogInfo, kDemoLogTag, "starting");
  int rc = DemoRun(options);
  fflush(stdout);
  return rc;
}
