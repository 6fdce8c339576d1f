// mapdemo: stands in for the app that embeds the map engine. It does what a
// host does through the engine's native entry points: it initialises the
// engine process (the engine application with its data folder, language and
// location), creates each map as an engine handle, initialises it, gives its
// render device a window surface on a headless EGL display, creates the map
// view, then drives the maps from one host GL thread: one `render` per map
// and frame, the host's own GL work bracketed by push and pop of the render
// state, the camera set through the map-state operations, and finally a
// screen shot of each map written as PNG. The maps are destroyed in creation
// order.

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/map_state_accessor.h"
#include "engine/orvo_app_service_object.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "map_data/data_provider.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "platform/egl_headless.h"
#include "platform/log.h"
#include "platform/native_window.h"
#include "platform/png_writer.h"
#include "platform/properties.h"
#include "render/gles/egl_helper.h"

namespace {

const char kDemoLogTag[] = "mapdemo";
// More maps than render devices (nine) is allowed: those maps live on
// without a view, as the engine does for its host.
constexpr int kDemoMaxMaps = 16;
constexpr int kDemoMaxFrames = 100000;

struct DemoOptions {
  int width = 1080;
  int height = 1920;
  int maps = 2;
  int frames = 60;
  std::string out = "out";
};

void DemoUsage(FILE* stream) {
  fprintf(stream,
          "usage: mapdemo [--width W] [--height H] [--maps N] [--frames N] [--out DIR]\n"
          "  --width W    window width in pixels, 1..%d (default 1080)\n"
          "  --height H   window height in pixels, 1..%d (default 1920)\n"
          "  --maps N     number of maps, 1..%d (default 2)\n"
          "  --frames N   frames rendered per map, 1..%d (default 60)\n"
          "  --out DIR    where the screen shots are written (default out)\n"
          "  --help       show this text\n"
          "After the last frame the screen shot of map m goes to DIR/map-<m>.png; the\n"
          "engine's data folder is DIR/data.\n",
          platform::kNativeWindowMaxDimension, platform::kNativeWindowMaxDimension, kDemoMaxMaps,
          kDemoMaxFrames);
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

enum class DemoParse { kRun, kHelp, kBad };

DemoParse DemoParseArgs(int argc, char** argv, DemoOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) return DemoParse::kHelp;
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

// The camera each map is given: centre (longitude, latitude), zoom, pitch.
struct DemoCamera {
  double longitude;
  double latitude;
  float zoom;
  float pitch;
};

DemoCamera DemoCameraOf(int map) {
  return DemoCamera{116.3975 + 0.05 * map, 39.9087 + 0.03 * map, 12.0f + static_cast<float>(map % 6),
                    20.0f + static_cast<float>((map * 10) % 40)};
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

int DemoRun(const DemoOptions& options) {
  // What a device would report about itself.
  platform::SetSystemProperty("ro.build.version.sdk", "30");
  platform::SetSystemProperty("ro.product.manufacturer", "Generic");
  platform::SetSystemProperty("ro.product.model", "mapdemo headless");

  const std::string dataFolder = options.out + "/data";
  if (!DemoMakeDirs(options.out) || !DemoMakeDirs(dataFolder)) return 1;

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
  for (int m = 0; m < options.maps && rc == 0; ++m) {
    maps.push_back(std::make_unique<DemoMap>());
    maps.back()->index = m;
    if (!DemoCreateMap(maps.back().get(), options)) rc = 1;
  }
  const double setupMillis = DemoMillisSince(setupStart);
  if (rc == 0) {
    int viewless = 0;
    for (const std::unique_ptr<DemoMap>& map : maps) viewless += map->deviceId == -1 ? 1 : 0;
    printf("mapdemo: %d map(s) (%d without a render device), %d frame(s) each, %dx%d, setup %.1f ms\n",
           options.maps, viewless, options.frames, options.width, options.height, setupMillis);
  }

  // Frames come at the pace of a 60 Hz display, as a host's vsync would
  // call them.
  const auto framePeriod = std::chrono::microseconds(16667);
  const auto framesStart = std::chrono::steady_clock::now();
  double totalMillis = 0;
  for (int n = 0; n < options.frames && rc == 0; ++n) {
    std::this_thread::sleep_until(framesStart + framePeriod * n);
    std::string line;
    for (std::unique_ptr<DemoMap>& map : maps) {
      auto start = std::chrono::steady_clock::now();
      map->handle->render(map->engineId);
      const bool lastFrame = n + 1 == options.frames;
      if (map->deviceId != -1 && lastFrame && !DemoTakeScreenShot(map.get(), options)) rc = 1;
      // The host's own GL drawing would go between push and pop.
      map->handle->pushRendererState();
      map->handle->popRenderState();
      map->handle->postRender(map->engineId);
      // The view exists from the first frame on: place the camera.
      if (n == 0 && map->deviceId != -1 && !DemoSetCamera(map.get(), DemoCameraOf(map->index))) {
        fprintf(stderr, "mapdemo: cannot place the camera of map %d\n", map->index);
        rc = 1;
      }
      const double millis = DemoMillisSince(start);
      map->frameMillis.push_back(millis);
      totalMillis += millis;
      // The PNG is the demo's own output, not the engine's frame.
      if (map->deviceId != -1 && lastFrame && rc == 0 && !DemoWriteScreenShot(map.get(), options)) rc = 1;
      char part[48];
      snprintf(part, sizeof(part), "%s map %d %.2f ms", line.empty() ? "" : ",", map->index, millis);
      line += part;
    }
    printf("mapdemo: frame %d:%s\n", n, line.c_str());
  }

  if (rc == 0) {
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
      printf("mapdemo: map %d (engine %d, device %d): %zu frame(s) %.2f ms mean, %.2f min, %.2f max, "
             "%" PRId64 " presented; camera centre (%.0f, %.0f) zoom %.2f pitch %.1f; %s (rgba %u,%u,%u,%u)\n",
             map->index, map->engineId, map->deviceId, ms.size(), mean, low, high, events->presented[map->deviceId],
             centre.x, centre.y,
             engine->getMapZoomer(), engine->getCameraDegree(), map->png.c_str(), map->firstPixel[0],
             map->firstPixel[1], map->firstPixel[2], map->firstPixel[3]);
      printf("mapdemo: map %d: last frame %.2f ms, of it the screen shot %.2f ms; PNG written in %.2f ms\n",
             map->index, ms.empty() ? 0.0 : ms.back(), map->shotMillis, map->pngMillis);
    }
    printf("mapdemo: %d map(s) x %d frame(s) in %.1f ms of render calls, screen shots in %s\n", options.maps,
           options.frames, totalMillis, options.out.c_str());
  }
  DemoDestroyMaps(&maps);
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
