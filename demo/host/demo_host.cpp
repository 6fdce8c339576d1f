#include "demo/host/demo_host.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ftw.h>
#include <inttypes.h>
#include <math.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "app/default_host_services.h"
#include "demo/host/demo_indoor_server.h"
#include "demo/host/demo_sunshine.h"
#include "demo/host/sdk/demo_scene_services.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lines.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/fixture/fixture_feature_profile.h"
#include "devkit/fixture/fixture_icons.h"
#include "devkit/fixture/fixture_sky.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "engine/map_state_accessor.h"
#include "engine/map_view_entry.h"
#include "engine/module_host.h"
#include "engine/orvo_app_service_object.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_container.h"
#include "engine/veld_orvo_engine.h"
#include "glyph/atlas/render_rs.h"
#include "glyph/label_base/base_label_item.h"
#include "labels/component/map_label_component.h"
#include "labels/line/line_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/point/point_label_frame.h"
#include "labels/point/point_label_item.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_flow_counts.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "map_base/roads/road/road_layers.h"
#include "map_base/roads/road/road_scene.h"
#include "map_base/sky/env_scene.h"
#include "map_base/sky/sky_scroll_effect.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/data_manager.h"
#include "map_data/provider/data_provider.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/components/card_component/card_layout_scale.h"
#include "map_modules/components/map_card_component.h"
#include "map_modules/config/default_map_profile_document.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/device_memory.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/surface_attr.h"
#include "map_modules/framework/initplugin/map_init_plugin.h"
#include "map_modules/framework/initplugin/orvo_device_message_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "map_modules/framework/view_framework/binders/orvo_labels_binder.h"
#include "map_modules/framework/view_framework/debug_save_picture_manager.h"
#include "map_modules/framework/view_framework/zv_load_services.h"
#include "map_modules/framework/view_framework/zv_map_resource_provider.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "platform/log.h"
#include "platform/native_window.h"
#include "qtk/buffer.h"
#include "qtk/file.h"
#include "qtk/grid_key.h"
#include "qtk/path.h"
#include "qtk/strings.h"
#include "render/base/engine_types.h"
#include "render/base/memory_table.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene_manager.h"
#include "smartmap/scene/smart_data_loader.h"

namespace demo_host {

namespace {
// Scene ids looked at for tile sources (the built-in document's scenes).
constexpr int32_t kDemoMaxSceneId = 64;
constexpr int kDemoTreeDescriptors = 16;
constexpr long kDemoKibPerMib = 1024;
// The building scene asks for its tiles one level below the finest
// standard level; the server serves the city's pyramid down to it.
constexpr int32_t kDemoMaxTileLevel = 15;
// The posture's scene of the globe camera, and the render request of the
// switch to it.
constexpr double kDemoGlobeScene = 3;
constexpr int32_t kDemoGlobeRenderReason = 2005;

// The host's sky images: the fixture's image of each sky texture id, by the
// name the view's resource provider asks for.
bool DemoSkyImage(const std::string& name, std::vector<uint8_t>* bytes) {
  for (int32_t id : bmd::kFixtureSkyIds) {
    if (name != CZvMapResourceProvider::ImageName(id)) continue;
    std::string png;
    if (!bmd::MakeFixtureSkyPng(id, &png)) return false;
    bytes->assign(png.begin(), png.end());
    return true;
  }
  return false;
}
}  // namespace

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
      fprintf(stderr, "demo host: cannot create %s: %s\n", prefix.c_str(), strerror(errno));
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "demo host: %s is not a directory\n", path.c_str());
    return false;
  }
  return true;
}

double DemoMillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

namespace {
int DemoRemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

// Empties the data folder of an earlier run: the folder and what is below
// it go (symbolic links are removed, never followed).
bool DemoRemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (nftw(path.c_str(), DemoRemoveEntry, kDemoTreeDescriptors, FTW_DEPTH | FTW_PHYS) != 0) {
    fprintf(stderr, "demo host: cannot empty %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  return true;
}

long DemoPeakRssKb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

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

// What the bridge's surface natives do on the GL thread: the device makes
// its EGL context and render system, takes the window and makes a surface
// of the window's size.
namespace {

// The maps of the process share one EGL context group, as the map views of
// an app do: a device's context is made sharing with the context of a live
// map of the same render-system version, so textures, buffers and programs
// of the group are one namespace. Any member keeps the group alive, so the
// first map may go before the others. Members are added once their context
// exists and removed before it is destroyed (GL thread; the lock covers
// hosts that create maps on several threads).
class DemoContextGroup : public veld::ISharedContextProvider {
 public:
  void* getSharedContext(vitrel::RenderSystemVersion version) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (veld::CGLRenderDevice* device : m_members) {
      vitrel::RenderSystem* system = device->surface().getRenderSystem();
      veld::DeviceRenderTarget* target = device->surface().renderTarget();
      if (system == nullptr || target == nullptr || system->GetVersion() != version) continue;
      EGLContext context = target->eglHelper().GetContext();
      if (context != EGL_NO_CONTEXT) return context;
    }
    return nullptr;
  }
  void add(veld::CGLRenderDevice* device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_members.begin(), m_members.end(), device) == m_members.end()) m_members.push_back(device);
  }
  void remove(veld::CGLRenderDevice* device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_members.erase(std::remove(m_members.begin(), m_members.end(), device), m_members.end());
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_members.size();
  }

 private:
  std::mutex m_mutex;
  std::vector<veld::CGLRenderDevice*> m_members;  // not owned
};

DemoContextGroup& ContextGroup() {
  static DemoContextGroup* group = new DemoContextGroup();  // lives with the process: devices keep its address
  return *group;
}

bool DemoAttachSurface(DemoMap* map, int width, int height) {
  veld::CZvOrvoController* controller = map->handle->getNativeMapController();
  if (controller == nullptr) return false;
  map->device = controller->getDevicesManager().GetDevice(map->deviceId);
  veld::CGLRenderDevice* device = map->device.Get();
  if (device == nullptr || !device->createEGLContext() || !device->initRenderSystem()) return false;
  ContextGroup().add(device);
  device->surface().setDisplayAndWindow(0, reinterpret_cast<int64_t>(map->window.get()));
  device->identity().setSurfaceDettach(false);
  device->setSurfaceAttached(true);
  device->surface().setSurfaceSize(width, height);
  device->createEGLSurface(width, height);
  return true;
}

// The surface and device teardown of the bridge, after the map is gone.
void DemoDetachSurface(DemoMap* map) {
  veld::CGLRenderDevice* device = map->device.Get();
  if (device == nullptr) return;
  ContextGroup().remove(device);
  device->identity().setBeToDestroy(true);
  device->identity().setSurfaceDettach(true);
  device->setSurfaceAttached(false);
  device->frameSync().MutexThreadUnlock();
  device->destroyEGLSurface();
  device->destroyEGLContext();
  device->releaseRenderSystem();
  map->device = nullptr;
}

}  // namespace

bool DemoAttachWindow(DemoMap* map, const DemoSurfaceSize& size) {
  map->window.reset(platform::CreateNativeWindow(size.width, size.height, platform::kWindowFormatRgba8888));
  if (!map->window) {
    fprintf(stderr, "demo host: cannot create a %dx%d window\n", size.width, size.height);
    return false;
  }
  auto* engine = dynamic_cast<VeldOrvoEngine*>(OrvoEngineHandle::GetEngine(map->handle));
  map->deviceId = engine != nullptr ? engine->viewBinding().deviceId() : -1;
  if (map->deviceId == -1) return true;
  if (!DemoAttachSurface(map, size.width, size.height)) {
    fprintf(stderr, "demo host: no GL surface for map %d\n", map->index);
    return false;
  }
  return true;
}

void DemoReleaseWindow(DemoMap* map) { DemoDetachSurface(map); }

bool DemoResizeWindow(DemoMap* map, const DemoSurfaceSize& size) {
  veld::CZvOrvoController* controller = map->handle != nullptr ? map->handle->getNativeMapController() : nullptr;
  veld::CDevicesOperatorImpl* devices = controller != nullptr ? controller->getDevicesOperator() : nullptr;
  veld::MapInitPlugin* plugin = devices != nullptr ? devices->getInitPlugin() : nullptr;
  veld::OrvoDeviceMessageProxy* proxy = plugin != nullptr ? plugin->getDeviceMessageProxy() : nullptr;
  if (map->deviceId == -1 || map->device.Get() == nullptr || !map->window || proxy == nullptr) {
    fprintf(stderr, "demo host: map %d has no surface to resize\n", map->index);
    return false;
  }
  if (platform::NativeWindowSetBuffersGeometry(map->window.get(), size.width, size.height,
                                               platform::kWindowFormatRgba8888) != 0) {
    fprintf(stderr, "demo host: the window of map %d did not take %dx%d\n", map->index, size.width, size.height);
    return false;
  }
  veld::SurfaceAttr surface;
  surface.deviceId = map->deviceId;
  surface.width = size.width;
  surface.height = size.height;
  surface.display = 0;
  surface.nativeWindow = reinterpret_cast<int64_t>(map->window.get());
  proxy->doProcessEGLSurfaceChanged(map->device, surface);
  if (map->device->surface().surfaceWidth() != size.width || map->device->surface().surfaceHeight() != size.height) {
    fprintf(stderr, "demo host: the device of map %d did not take %dx%d\n", map->index, size.width, size.height);
    return false;
  }
  return true;
}

void DemoSetFogType(DemoMap* map, int32_t type) {
  if (map == nullptr || map->handle == nullptr) return;
  map->handle->setParameter(map->engineId, veld::MAP_BUSINESSDATA_SET_FOG_TYPE, type, 0, 0, 0);
}

bool DemoCaptureCompiled() { return kDebugCaptureCompiled; }

void DemoSetPeriodicCapture(DemoMap* map, int32_t intervalMs) {
  if (map == nullptr || map->handle == nullptr) return;
  map->handle->setParameter(map->engineId, veld::MAP_BUSINESSDATA_ON_OFF_FB_CAPTURE, 1, intervalMs, 0, 0);
}

// Moves the camera through the map-state operations: a new state of the
// map's view takes centre, zoom and pitch and is copied into the view.
bool DemoSetCamera(DemoMap* map, const DemoCamera& camera) {
  orvo_app::MapStateAccessor* state = map->handle->newMapState(map->engineId);
  if (state == nullptr) return false;
  // The zoom goes first: the centre is kept inside the area the map may
  // move in at the current zoom, and at the first frame's zoom a tall
  // surface shows nearly the whole world, which pins the centre to the
  // equator.
  state->setMapZoomer(camera.zoom);
  orvo_app::MapStateLonLat centre;
  centre.longitude = camera.longitude;
  centre.latitude = camera.latitude;
  const bool placed = state->setMapCenterByLonLat(centre);
  state->setCameraDegree(camera.pitch);
  state->setMapAngle(camera.rotate);
  state->recalculate();
  map->handle->setMapState(map->engineId, state);
  map->handle->destroyMapState(state);
  return placed;
}

bool DemoShowGlobe(DemoMap* map) {
  if (map == nullptr || map->handle == nullptr) return false;
  veld::MapViewEntry* entry = map->handle->getMapView(map->engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  // The posture message of a scene change, as the posture's own writers
  // post theirs: the view's logic thread switches the camera.
  veld::MapPosturePayload payload;
  payload.setter = veld::MapViewPostureScenceTypeChange;
  payload.values[0] = kDemoGlobeScene;
  vitrel::SmartPtr<veld::MapMessageBuilder> builder(view->getMessageBuilder());
  std::unique_ptr<veld::CMapPostureFuncMessage> message =
      builder ? builder->buildPostureFuncMessage(&payload) : nullptr;
  vitrel::SmartPtr<veld::CMapMessageManager> manager = veld::GetMapMessageManager(view);
  if (message == nullptr || !manager) return false;
  manager->add(std::move(message));
  view->RequireMapRender(kDemoGlobeRenderReason);
  return true;
}

// Reads the map's surface in its frame; the pixels are kept for
// DemoWriteScreenShot, which runs outside the frame's time.
bool DemoTakeScreenShot(DemoMap* map, const DemoSurfaceSize& size) {
  const auto start = std::chrono::steady_clock::now();
  OrvoScreenShot shot = map->handle->getScreenShot(0, 0, size.width, size.height);
  map->shotMillis = DemoMillisSince(start);
  map->shot.reset(shot.pixels);
  const uint64_t expected = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height) * 4u;
  const bool ok = shot.valid == 1 && shot.pixels != nullptr && shot.width == size.width && shot.height == size.height &&
                  shot.size == expected;
  if (!ok) {
    map->shot.reset();
    fprintf(stderr, "demo host: no screen shot of map %d\n", map->index);
    return false;
  }
  memcpy(map->firstPixel, shot.pixels, sizeof(map->firstPixel));
  return true;
}

// Writes the screen shot taken in the last frame to DIR/map-<m><suffix>.png.
bool DemoWriteScreenShot(DemoMap* map, const DemoSurfaceSize& size, const std::string& out, const char* suffix) {
  if (!map->shot) return false;
  const auto start = std::chrono::steady_clock::now();
  map->png = out + "/map-" + std::to_string(map->index) + (suffix != nullptr ? suffix : "") + ".png";
  const bool ok = devkit::WritePngRgba(map->png.c_str(), map->shot.get(), static_cast<uint32_t>(size.width),
                                       static_cast<uint32_t>(size.height), static_cast<size_t>(size.width) * 4u,
                                       devkit::PngRowOrder::kBottomUp);
  map->shot.reset();
  map->pngMillis = DemoMillisSince(start);
  if (!ok) fprintf(stderr, "demo host: cannot write the screen shot of map %d\n", map->index);
  return ok;
}

// Engine process start-up, as the init-parameter native does it.
void DemoInstallEngineLogger(int minPriority) {
  platform::SetLogMinPriority(minPriority);
  // The host's log sink of a device: engine levels become system log
  // priorities. Engine threads may log until the process ends.
  static orvo_app::SystemLogSink* sink = new orvo_app::SystemLogSink();  // lives with the process
  vitrel::SetLogger(orvo_app::LoggerOverHostSink(sink));
}

bool DemoInitEngine(const std::string& dataFolder, const DemoLanguage& language) {
  // The engine's map controller is initialised once per process and keeps
  // the data folder of that first call (the map configuration its views
  // read, its stores); a later call with another folder does not move it.
  static std::mutex folderLock;
  static std::string* firstFolder = nullptr;  // lives with the process, as the engine does
  {
    std::lock_guard<std::mutex> lock(folderLock);
    if (firstFolder == nullptr) {
      firstFolder = new std::string(dataFolder);
    } else if (*firstFolder != dataFolder) {
      fprintf(stderr, "demo host: the engine keeps the data folder %s of its first initialisation, not %s\n",
              firstFolder->c_str(), dataFolder.c_str());
    }
  }
  // The host's font loader and break iterators reach only the glyph
  // engines made afterwards: the engine container makes them on first use.
  platform::RegisterHostFontLoader();
  OrvoEngineContainer::instance();
  data_engine::DataEngineSettings::get().setDataFolder(dataFolder);
  EngineInitParams params;
  params.text1 = dataFolder;
  // The map data lives in the folder's "map" directory, named by the path
  // document the data engine reads, and the map logs (the views' debug
  // captures among them) in its "log" directory; its online stores below
  // "cache".
  params.text3 = "<data>./map/</data><log>./log/</log>";
  params.text4 = dataFolder + "/cache/";
  params.mode = 1;
  params.languageIndex = language.engineIndex;
  params.latitude = 39.9087;
  params.longitude = 116.3975;
  OrvoEngineApp* app = OrvoEngineApp::GetInstance();
  if (!app->init(&params) || app->getHub() == nullptr) {
    fprintf(stderr, "demo host: the engine application did not initialise (data folder %s)\n", dataFolder.c_str());
    return false;
  }
  // The demo's maps are no main views: their pictures and checks are made
  // at the density and feature profile of views that are not.
  app->getHub()->setFirstViewIsMain(false);
  // Devices made from now on join the maps' context group.
  veld::CZvOrvoController* controller = app->getHub()->getController();
  veld::CDevicesOperatorImpl* devices = controller != nullptr ? controller->getDevicesOperator() : nullptr;
  veld::MapInitPlugin* plugin = devices != nullptr ? devices->getInitPlugin() : nullptr;
  if (plugin == nullptr) {
    fprintf(stderr, "demo host: the engine has no device plugin to share contexts through\n");
    return false;
  }
  plugin->setSharedContextProvider(&ContextGroup());
  OrvoAppServiceObject::instance()->pushPendingText();
  return true;
}

// Creates map `index` as the map-creation natives do: a handle with a bare
// engine, its callbacks, `init`, the device's surface, then the view.
bool DemoCreateMap(DemoMap* map, const DemoSurfaceSize& size) {
  map->engineId = map->index + 1;
  map->handle = CreateEngineHandle(0);
  map->handle->setEngineCallback(&map->callback);
  map->handle->setMapCallback(&map->callback);
  EngineInitRecord record;
  record.deviceFloat = size.density;
  record.firstFloat = 1.0f;
  record.thirdFloat = 160.0f;
  // The host answers the engine container's resource requests (its icons).
  record.resourceCallbackEnabled = 1;
  // Multisampling only where the host asks for it.
  record.needAntialiasing = size.samples > 1 ? 1 : 0;
  if (size.samples > 1) record.sampleCount = size.samples;
  map->handle->init(&record);
  if (!DemoAttachWindow(map, size)) return false;
  if (map->deviceId == -1) {
    // The engine logged the device limit; the map lives on without a view.
    map->handle->createEngineWithFrame(map->engineId, 0, 0, size.width, size.height, size.width, size.height, 4);
    return true;
  }
  map->handle->createEngineWithFrame(map->engineId, 0, 0, size.width, size.height, size.width, size.height, 4);
  if (!map->handle->isEngineCreated(map->engineId)) {
    fprintf(stderr, "demo host: map %d has no view\n", map->index);
    return false;
  }
  // What the app shows on its maps: live traffic and the subway lines, and
  // the POI layer with the map's labels. Each is switched either way: the
  // map profile lists all three, and the view starts with what it lists.
  map->handle->setTrafficEnable(map->engineId, map->overlays);
  map->handle->setParameter(map->engineId, veld::MAP_BUSINESSDATA_SHOW_CONTENT,
                            static_cast<int32_t>(veld::kShowOptionSubwayLines), map->overlays ? 1 : 0, 0, 0);
  map->handle->setParameter(map->engineId, veld::MAP_BUSINESSDATA_SHOW_CONTENT,
                            static_cast<int32_t>(veld::kShowOptionPoi), map->labels ? 1 : 0, 0, 0);
  return true;
}

// Destroys the maps in creation order, as the destroy native does.
void DemoDestroyMap(DemoMap* map) {
  // The view's framework goes with the handle.
  map->drawn.Detach();
  if (map->beforeDestroy) {
    map->beforeDestroy();
    map->beforeDestroy = nullptr;
  }
  if (map->handle != nullptr) {
    // The bridge clears the callback before the map goes.
    map->handle->setEngineCallback(nullptr);
    DestroyEngineHandle(map->handle);
    map->handle = nullptr;
  }
  DemoDetachSurface(map);
}

void DemoDestroyMaps(std::vector<std::unique_ptr<DemoMap>>* maps) {
  for (std::unique_ptr<DemoMap>& map : *maps) DemoDestroyMap(map.get());
}

namespace {

// Whether a shown point label's card draws every image of its shown layout:
// an image whose texture is not there yet (a host's icon not answered, its
// texture not made) is left out of the frames until it comes, so they still
// change. The images the card's draw takes: those of the selected layout,
// visible, of some size and not hidden by the card's collision items.
bool DemoCardImagesDrawn(veld::BaseLabelItem* label) {
  auto* point = dynamic_cast<veld::PointLabelItem*>(label);
  veld::MapLabelComponent* component = point != nullptr ? point->component() : nullptr;
  if (component == nullptr) return true;
  const veld::CMapCardComponent* card =
      veld::CardOfEntry(veld::Find(component->entries(), component->modes().currentKey, false));
  if (card == nullptr) return true;
  const veld::CardLayoutSet& layouts = card->layouts();
  const veld::MapCardCollisionInfo& collision = layouts.collision();
  for (const auto& node : layouts.root().children()) {
    if (node->getType() != veld::kCardElementImage || node->getStateIndex() != layouts.selected() ||
        !node->isVisible()) {
      continue;
    }
    if (!collision.items().empty() && collision.hidesElement(node->getId())) continue;
    if (std::fabs(node->getWidth()) <= veld::kCardScaleEpsilon ||
        std::fabs(node->getHeight()) <= veld::kCardScaleEpsilon)
      continue;
    if (!node->isTextureReady()) return false;
  }
  return true;
}

// The elements a point's card draws, placed on the screen as the card is:
// its laid-out size (bounds / F) stretched over its collision rectangle,
// which stands at the card's place and scale in this frame.
void DescribeCardElements(veld::PointLabelItem* point, const std::vector<veld::CardCollisionRect>& rects,
                          DemoShownLabel* out) {
  veld::MapLabelComponent* component = point->component();
  if (component == nullptr || rects.size() != 1) return;
  const veld::CMapCardComponent* card =
      veld::CardOfEntry(veld::Find(component->entries(), component->modes().currentKey, false));
  if (card == nullptr) return;
  const veld::CardLayoutSet& layouts = card->layouts();
  const float* b = layouts.bounds();
  const float f = layouts.scale().fbo > 0.0f ? layouts.scale().fbo : 1.0f;
  const float width = (b[2] - b[0]) / f;
  const veld::CardCollisionRect& at = rects.front();
  if (!(width > 0.0f) || !(at.right > at.left)) return;
  const float s = (at.right - at.left) / width;
  const veld::MapCardCollisionInfo& collision = layouts.collision();
  for (const auto& node : layouts.root().children()) {
    if (node->getStateIndex() != layouts.selected() || !node->isVisible()) continue;
    if (!collision.items().empty() && collision.hidesElement(node->getId())) continue;
    if (std::fabs(node->getWidth()) <= veld::kCardScaleEpsilon ||
        std::fabs(node->getHeight()) <= veld::kCardScaleEpsilon)
      continue;
    DemoShownLabel::CardElement element;
    element.id = node->getId();
    element.rect.left = at.left + node->getX() * s;
    element.rect.top = at.top + node->getY() * s;
    element.rect.right = element.rect.left + node->getWidth() * s;
    element.rect.bottom = element.rect.top + node->getHeight() * s;
    out->cardElements.push_back(element);
  }
}

// A shown label's text and collision rectangles (logic thread).
DemoShownLabel DescribeLabel(vitrel::Framework* framework, veld::BaseLabelItem* label) {
  DemoShownLabel out;
  out.road = label->kind == veld::kLabelKindLine;
  out.key = label->GetLabelKey();
  if (auto* point = dynamic_cast<veld::PointLabelItem*>(label)) {
    point->names().GetCardName(&out.name);
    std::vector<veld::CardCollisionRect> rects;
    if (point->collision().CollectRects(framework, &rects, false, false)) {
      for (const veld::CardCollisionRect& r : rects) out.rects.push_back({r.left, r.top, r.right, r.bottom});
    }
    DescribeCardElements(point, rects, &out);
    out.occluded = point->screen().occlusion().state == veld::kOcclusionHidden;
  } else if (auto* line = dynamic_cast<veld::LineLabelItem*>(label)) {
    out.drawnAlpha = line->Glyphs().drawnAlpha;
    const uint16_t* text = line->GetText();
    size_t length = 0;
    while (text != nullptr && text[length] != 0) ++length;
    if (length > 0) qtk::Utf16ToUtf8String(reinterpret_cast<const char16_t*>(text), length, &out.name);
    for (const veld::LineGlyphBox& box : line->Glyphs().glyphBoxes) {
      DemoShownLabel::Rect r{box.corners[0].x, box.corners[0].y, box.corners[0].x, box.corners[0].y};
      for (const vitrel::Vector3f& c : box.corners) {
        r.left = std::min(r.left, c.x);
        r.top = std::min(r.top, c.y);
        r.right = std::max(r.right, c.x);
        r.bottom = std::max(r.bottom, c.y);
      }
      out.rects.push_back(r);
    }
    const veld::LineLabelGlyphs& boxes = line->Glyphs();
    const size_t count = boxes.glyphBoxes.size();
    for (size_t b = 0; b < count && boxes.glyphRuns.size() == count; ++b) {
      const vitrel::Vector3f* c = boxes.glyphBoxes[b].corners;
      const size_t run = boxes.glyphBoxesReversed ? count - 1 - b : b;
      // Corners 0 and 1 along the top edge, 2 below 0.
      const float along = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y);
      const float high = std::hypot(c[2].x - c[0].x, c[2].y - c[0].y);
      const float across = boxes.glyphBoxAcross.size() == count ? boxes.glyphBoxAcross[b] : 0.0f;
      const float vx = high > 0.0f ? (c[2].x - c[0].x) / high : 0.0f;
      const float vy = high > 0.0f ? (c[2].y - c[0].y) / high : 0.0f;
      DemoShownLabel::BoxGlyph g;
      g.unit = boxes.glyphRuns[run].character.firstUnit();
      g.x = (c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f - across * vx;
      g.y = (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0f - across * vy;
      g.side = std::min(along, high);
      out.boxGlyphs.push_back(g);
    }
    // The first and the last glyph as laid out: box b shows glyph b, or
    // glyph count - 1 - b when the boxes run reversed.
    if (out.boxGlyphs.size() >= 2) {
      const DemoShownLabel::BoxGlyph& first = boxes.glyphBoxesReversed ? out.boxGlyphs.back() : out.boxGlyphs.front();
      const DemoShownLabel::BoxGlyph& last = boxes.glyphBoxesReversed ? out.boxGlyphs.front() : out.boxGlyphs.back();
      out.hasReading = true;
      out.readingDegrees = static_cast<float>(std::atan2(last.y - first.y, last.x - first.x) * 180.0 / M_PI);
    }
    const veld::LineGlyphPlacement& set = line->Glyphs().currentSet;
    const size_t glyphs = std::min(set.screenPoints.size(), set.angles.size());
    for (size_t g = 0; g < glyphs; ++g) {
      out.glyphs.push_back({set.screenPoints[g].x, set.screenPoints[g].y, set.angles[g]});
    }
  }
  return out;
}

}  // namespace

namespace {

// A line's part, printf-formatted.
__attribute__((format(printf, 1, 2))) std::string Formatted(const char* format, ...) {
  char part[96];
  va_list args;
  va_start(args, format);
  vsnprintf(part, sizeof(part), format, args);
  va_end(args);
  return part;
}

// " left top right bottom", one decimal each.
std::string RectFigures(const DemoShownLabel::Rect& r) {
  return Formatted(" %.1f %.1f %.1f %.1f", static_cast<double>(r.left), static_cast<double>(r.top),
                   static_cast<double>(r.right), static_cast<double>(r.bottom));
}

// A label's frame key in 16 hexadecimal digits, how many `records` it has,
// then each record's part.
template <class Record, class Part>
std::string KeyedRecordsLine(uint64_t key, const std::vector<Record>& records, Part part) {
  std::string line = Formatted("%016" PRIx64 " %zu", key, records.size());
  for (const Record& record : records) line += part(record);
  return line;
}

}  // namespace

std::string DemoLabelLine(const DemoShownLabel& label) {
  return std::string(label.road ? "road " : "point ") + KeyedRecordsLine(label.key, label.rects, RectFigures) + ' ' +
         label.name;
}

std::string DemoCardLine(const DemoShownLabel& label) {
  return KeyedRecordsLine(label.key, label.cardElements, [](const DemoShownLabel::CardElement& e) {
    // Ids hold no spaces; an element without one is "-".
    const bool named = !e.id.empty() && e.id.find(' ') == std::string::npos;
    return ' ' + (named ? e.id : std::string("-")) + RectFigures(e.rect);
  });
}

std::string DemoReadingLine(const DemoShownLabel& label) {
  return Formatted("%016" PRIx64 " %.1f", label.key, static_cast<double>(label.readingDegrees));
}

std::string DemoAlphaLine(const DemoShownLabel& label) {
  return Formatted("%016" PRIx64 " %.3f", label.key, static_cast<double>(label.drawnAlpha));
}

std::string DemoOcclusionLine(const DemoShownLabel& label) {
  return Formatted("%016" PRIx64 " %s", label.key, label.occluded ? "hidden" : "visible");
}

std::string DemoGlyphTextLine(const DemoShownLabel& label) {
  return KeyedRecordsLine(label.key, label.boxGlyphs, [](const DemoShownLabel::BoxGlyph& g) {
    return Formatted(" %04x %.1f %.1f %.1f", g.unit, static_cast<double>(g.x), static_cast<double>(g.y),
                     static_cast<double>(g.side));
  });
}

std::string DemoGlyphLine(const DemoShownLabel& label) {
  return KeyedRecordsLine(label.key, label.glyphs, [](const DemoShownLabel::Glyph& g) {
    return Formatted(" %.1f %.1f %.1f", static_cast<double>(g.x), static_cast<double>(g.y),
                     static_cast<double>(g.degrees));
  });
}

bool DemoDrawnFrames::Watch(vitrel::Framework* framework, CZvMapResourceProvider* sky) {
  if (framework == nullptr) return false;
  if (framework_ != nullptr) return framework_ == framework;
  sky_ = sky;
  const bool commit =
      framework->AddFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &DemoDrawnFrames::OnCommit));
  const bool begin = framework->AddFrameListener(vitrel::kPhaseBeginRender,
                                                 vitrel::StateObserver::Bind(this, &DemoDrawnFrames::OnBeginRender));
  const bool end = framework->AddFrameListener(vitrel::kPhaseEndRender,
                                               vitrel::StateObserver::Bind(this, &DemoDrawnFrames::OnEndRender));
  framework_ = framework;
  if (commit && begin && end) return true;
  Detach();
  return false;
}

void DemoDrawnFrames::Detach() {
  if (framework_ == nullptr) return;
  framework_->RemoveFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &DemoDrawnFrames::OnCommit));
  framework_->RemoveFrameListener(vitrel::kPhaseBeginRender,
                                  vitrel::StateObserver::Bind(this, &DemoDrawnFrames::OnBeginRender));
  framework_->RemoveFrameListener(vitrel::kPhaseEndRender,
                                  vitrel::StateObserver::Bind(this, &DemoDrawnFrames::OnEndRender));
  framework_ = nullptr;
  refresh_.store(nullptr, std::memory_order_release);
  collision_.store(nullptr, std::memory_order_release);
}

namespace {

int64_t ThreadCpuNanos() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void DemoDrawnFrames::OnCommit() {
  if (framework_ == nullptr) return;
  const int64_t cpu = ThreadCpuNanos();
  // On the host's render call: the frame's work since that call began (the
  // render half before it is the same thread's, but not logic work).
  const bool onRenderCall = render_call_thread_.load(std::memory_order_acquire) == std::this_thread::get_id() &&
                            render_call_cpu_ns_ != 0 && render_call_cpu_ns_ >= last_commit_cpu_ns_;
  if (measure_cpu_.load(std::memory_order_acquire) && last_commit_cpu_ns_ != 0 && cpu != 0) {
    // The frame's work: since the host's part of the last commit ended.
    const int64_t frame_ns = onRenderCall ? cpu - render_call_cpu_ns_ : cpu - last_commit_cpu_ns_ - host_commit_cpu_ns_;
    std::lock_guard<std::mutex> lock(labels_mutex_);
    ++logic_cpu_.frames;
    logic_cpu_.millis += static_cast<double>(std::max<int64_t>(frame_ns, 0)) / 1e6;
  }
  last_commit_cpu_ns_ = cpu;
  const int64_t frame = framework_->GetFrameRecord().logic_frame_count;
  if (sky_ != nullptr) {
    if (!DemoSkySettled(framework_, sky_)) {
      sky_settled_from_.store(0, std::memory_order_release);
    } else if (sky_settled_from_.load(std::memory_order_acquire) == 0) {
      sky_settled_from_.store(frame, std::memory_order_release);
    }
  }
  if (!DemoStyleSettled(framework_)) {
    style_settled_from_.store(0, std::memory_order_release);
  } else if (style_settled_from_.load(std::memory_order_acquire) == 0) {
    style_settled_from_.store(frame, std::memory_order_release);
  }
  CountLabels(frame);
  published_.store(frame, std::memory_order_release);
  host_commit_cpu_ns_ = cpu != 0 ? ThreadCpuNanos() - cpu : 0;
}

void DemoDrawnFrames::NoteRenderCall() {
  render_call_thread_.store(std::this_thread::get_id(), std::memory_order_release);
  render_call_cpu_ns_ = ThreadCpuNanos();
}

DemoLogicCpu DemoDrawnFrames::LogicCpu() const {
  std::lock_guard<std::mutex> lock(labels_mutex_);
  return logic_cpu_;
}

namespace {

// The grids of the label-bearing scenes (standard, road, POI, subway) whose
// data is not in a loaded state, as the label collection reads them.
void DemoNoteLoadingLabelGrids(vitrel::Framework* framework, std::string* out) {
  out->clear();
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return;
  constexpr size_t kMostListed = 8;
  size_t listed = 0;
  for (int32_t id : {RefreshLabelController::kSceneStandard, RefreshLabelController::kSceneRoad,
                     RefreshLabelController::kScenePoi, RefreshLabelController::kSceneSubway}) {
    vitrel::SmartPtr<vitrel::Scene> scene = scenes->FindScene(id);
    auto* core = dynamic_cast<maco::MapCoreScene*>(scene.Get());
    vitrel::SmartPtr<maco::TileGroup> group = core != nullptr ? core->GetVisibleGrids() : nullptr;
    if (group == nullptr) continue;
    group->WithLock([&](maco::TileGroup::Grids& grids) {
      for (const vitrel::SmartPtr<maco::GridBase>& grid : grids) {
        vitrel::SmartPtr<vitrel::GraphicsResource> data = grid != nullptr ? grid->GetResource() : nullptr;
        if (data == nullptr) continue;
        const int32_t state = data->GetState();
        if (state >= RefreshLabelController::kGridStateReadyFirst &&
            state <= RefreshLabelController::kGridStateReadyLast)
          continue;
        if (listed++ >= kMostListed) continue;
        char word[48];
        snprintf(word, sizeof(word), "%s%d:%d", out->empty() ? "" : " ", id, state);
        *out += word;
      }
    });
  }
}

}  // namespace

void DemoDrawnFrames::CountLabels(int64_t frame) {
  veld::LabelScene* scene = veld::FindViewLabelScene(framework_);
  veld::LabelsManager* manager = scene != nullptr ? scene->GetLabelsManager() : nullptr;
  if (manager == nullptr) return;
  DemoLabelCounts counts;
  counts.frame = frame;
  counts.collected = manager->GetCurrentMap().size();
  counts.fading = manager->GetFadingMap().size();
  // This commit's keys, in storage kept from commit to commit.
  std::vector<uint64_t>& keys = counted_keys_;
  keys.clear();
  const bool list = list_labels_.load(std::memory_order_acquire);
  std::vector<DemoShownLabel> shown;
  // A shown label still fading in, or a road name moving to another anchor
  // (its fade is frozen while it draws at both anchors with the switch's
  // own alpha, which runs on the wall clock: the frame still changes).
  bool fadingIn = false;
  // A shown card still waiting for one of its images (DemoCardImagesDrawn).
  bool imagesMissing = false;
  for (int32_t showClass : {0, 1}) {
    for (const auto& entry : manager->GetShowKeys(showClass)) {
      veld::BaseLabelItem* label = entry.second.Get();
      if (label == nullptr || label->collision_visible == 0) continue;
      keys.push_back(entry.first);
      const bool switching = label->kind == veld::kLabelKindLine && label->AlongLine().IsFadeFrozen();
      if (label->alpha < 1.0f || switching) fadingIn = true;
      if (switching) {
        ++counts.switching;
        if (label->alpha <= 0.0f) ++counts.switchingUndrawn;
      }
      if (label->kind == veld::kLabelKindPoint && !DemoCardImagesDrawn(label)) imagesMissing = true;
      if (list) shown.push_back(DescribeLabel(framework_, label));
      if (label->kind == veld::kLabelKindPoint) ++counts.points;
      if (label->kind == veld::kLabelKindLine) ++counts.lines;
    }
  }
  std::sort(keys.begin(), keys.end());
  std::lock_guard<std::mutex> lock(labels_mutex_);
  labels_ = counts;
  if (list) shown_ = std::move(shown);
  // Until the collector found every visible tile's labels, the labels are
  // still coming; once they are all there the view places them at rest.
  const bool ready = manager->IsAllReady();
  if (!ready) tiles_refresh_sent_ = false;
  const bool glyphsDrawn = DemoLabelGlyphsDrawn(framework_, &unplaced_glyphs_);
  uint32_t waiting = 0;
  if (keys != shown_keys_) waiting |= kDemoLabelsWaitingShown;
  if (counts.fading != 0 || fadingIn) waiting |= kDemoLabelsWaitingFading;
  if (imagesMissing) waiting |= kDemoLabelsWaitingImages;
  if (!glyphsDrawn) waiting |= kDemoLabelsWaitingGlyphs;
  if (!ready) {
    waiting |= kDemoLabelsWaitingCollection;
    DemoNoteLoadingLabelGrids(framework_, &labels_.loadingGrids);
    if (RefreshLabelController* refresh = refresh_.load(std::memory_order_acquire)) {
      labels_.collectIncomplete = refresh->IsCollectIncomplete();
      labels_.collectWindowOpen = refresh->IsWindowOpen();
    }
  }
  shown_keys_.swap(keys);
  if (waiting != 0) {
    labels_.waiting = waiting;
    labels_settled_from_.store(0, std::memory_order_release);
    return;
  }
  if (!RestedAfterTilesReady()) {
    labels_.waiting =
        tiles_ready_.load(std::memory_order_acquire) ? kDemoLabelsWaitingPlacement : kDemoLabelsWaitingTiles;
    return;
  }
  // Placed at rest, the same labels as the commit before, none fading: only
  // a refresh or a collision pass still under way could change them.
  if (LabelWorkPending()) {
    labels_.waiting = kDemoLabelsWaitingWork;
    labels_settled_from_.store(0, std::memory_order_release);
    return;
  }
  if (labels_settled_from_.load(std::memory_order_acquire) == 0) {
    labels_settled_from_.store(frame, std::memory_order_release);
  }
}

bool DemoDrawnFrames::RestedAfterTilesReady() {
  RefreshLabelController* refresh = refresh_.load(std::memory_order_acquire);
  veld::MapCollisionController* controller = collision_.load(std::memory_order_acquire);
  if (refresh == nullptr || controller == nullptr) return true;
  if (!tiles_refresh_sent_) {
    if (!tiles_ready_.load(std::memory_order_acquire)) return false;
    // The host's data is all there: a host asks for its labels again (a
    // road tile counts as loaded before its names have anchors). The view
    // places the labels of that refresh from scratch at rest.
    rest_placements_before_ = controller->getRestPlacementCount();
    refresh->refreshLabelImmediately(kLabelsBinderRefreshSource);
    tiles_refresh_sent_ = true;
    return false;
  }
  return controller->isSettledAtRest() && controller->getRestPlacementCount() > rest_placements_before_;
}

bool DemoDrawnFrames::LabelWorkPending() const {
  RefreshLabelController* refresh = refresh_.load(std::memory_order_acquire);
  veld::MapCollisionController* controller = collision_.load(std::memory_order_acquire);
  if (refresh != nullptr &&
      (refresh->IsWindowOpen() || refresh->IsImmediatePending() || refresh->IsCollectIncomplete()))
    return true;
  return controller != nullptr && (controller->isBusy() || !controller->isSettledAtRest());
}

std::vector<DemoShownLabel> DemoDrawnFrames::ShownLabels() const {
  std::lock_guard<std::mutex> lock(labels_mutex_);
  return shown_;
}

DemoLabelCounts DemoDrawnFrames::Labels() const {
  std::lock_guard<std::mutex> lock(labels_mutex_);
  return labels_;
}

bool DemoDrawnFrames::LabelsShown() const {
  const int64_t from = labels_settled_from_.load(std::memory_order_acquire);
  return from != 0 && from <= Drawn();
}

bool DemoDrawnFrames::SkyShown() const {
  if (sky_ == nullptr) return true;
  const int64_t from = sky_settled_from_.load(std::memory_order_acquire);
  return from != 0 && from <= Drawn();
}

bool DemoDrawnFrames::StyleShown() const {
  const int64_t from = style_settled_from_.load(std::memory_order_acquire);
  return from != 0 && from <= Drawn();
}

std::string DemoLabelsWaitingText(uint32_t waiting) {
  static const struct {
    uint32_t bit;
    const char* text;
  } kWords[] = {{kDemoLabelsWaitingShown, "other labels shown"},
                {kDemoLabelsWaitingFading, "labels fading"},
                {kDemoLabelsWaitingImages, "card images"},
                {kDemoLabelsWaitingGlyphs, "glyphs"},
                {kDemoLabelsWaitingCollection, "a collection with every tile"},
                {kDemoLabelsWaitingTiles, "tiles"},
                {kDemoLabelsWaitingPlacement, "the placement at rest"},
                {kDemoLabelsWaitingWork, "a label refresh or collision pass"}};
  std::string text;
  for (const auto& word : kWords) {
    if ((waiting & word.bit) == 0) continue;
    if (!text.empty()) text += ", ";
    text += word.text;
  }
  return text.empty() ? "nothing" : text;
}

bool DemoLabelGlyphsDrawn(vitrel::Framework* framework, uint64_t* unplaced) {
  const maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  glyph::RenderRS* text = services != nullptr ? services->cardText : nullptr;
  if (text == nullptr) return true;
  const uint64_t now = text->unplacedGlyphs();
  const bool none = now == *unplaced;
  *unplaced = now;
  return none && !text->uploadsPending();
}

bool DemoSkySettled(vitrel::Framework* framework, const CZvMapResourceProvider* sky) {
  if (framework == nullptr || sky == nullptr) return true;
  const maco::EnvScene* scene = maco::FindEnvScene(framework);
  // A sky switch still fading changes the frames until it ends.
  if (scene != nullptr && scene->IsMixRunning()) return false;
  const vitrel::StateMachine* states = framework->GetStateMachine();
  int32_t ids[2] = {scene != nullptr ? maco::SkyTextureIdForType(scene->GetCurrentSkyType()) : 0, 0};
  if (states != nullptr && states->GetBool(vitrel::kBoolStateFogPlane)) {
    ids[1] = states->GetInt(vitrel::kIntStateFogPlaneTexture);
  }
  for (int32_t id : ids) {
    if (id != 0 && sky->GetEntryState(kMapResourceKindSky, id) == CZvMapResourceProvider::EntryState::kCreating) {
      return false;
    }
  }
  return true;
}

bool DemoStyleSettled(vitrel::Framework* framework) {
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states == nullptr || !states->GetBool(vitrel::kBoolStateTransitionRuns);
}

void DemoDrawnFrames::OnBeginRender() {
  taking_.store(published_.load(std::memory_order_acquire), std::memory_order_release);
}

void DemoDrawnFrames::OnEndRender() {
  drawn_.store(taking_.load(std::memory_order_acquire), std::memory_order_release);
}

namespace {

bool DemoGridHasNoData(const maco::GridBase* grid) {
  const auto* common = dynamic_cast<const CZvCommonGrid*>(grid);
  CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
  return resource != nullptr && resource->GetState() == vitrel::kTileNoData;
}

uint64_t DemoTileOfGrid(const maco::GridBase* grid) {
  const auto* common = dynamic_cast<const CZvCommonGrid*>(grid);
  if (common == nullptr) return 0;
  return qtk::GridKeyWithDataType(common->GetKey() & qtk::kBareGridKeyMask, 0);
}

}  // namespace

bool DemoGridReady(const maco::GridBase* grid, int64_t drawn_frame) {
  const auto* common = dynamic_cast<const CZvCommonGrid*>(grid);
  CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
  if (resource != nullptr && resource->GetState() == vitrel::kTileNoData) return true;
  if (grid == nullptr || grid->GetCompleteResource() == nullptr) return false;
  // Roads and the traffic drawn over them count once a drawn frame laid
  // them out.
  const int32_t type = common != nullptr ? common->GetDataType() : -1;
  if (type != static_cast<int32_t>(maco::kMapDataRoad) && type != static_cast<int32_t>(maco::kMapDataTraffic))
    return true;
  const int64_t laid_out = resource != nullptr ? resource->GetLaidOutFrame() : 0;
  return laid_out != 0 && laid_out <= drawn_frame;
}

bool DemoInstallMapProfile(const std::string& mapDataDir, const std::string& profile) {
  if (mapDataDir.empty()) return false;
  const std::string path =
      mapDataDir + "/" + veld::VersionedConfigTableName(kDemoMapProfileName) + veld::kMapProfileFileSuffix;
  // A run without a profile of its own draws with the built-in one, also
  // over the data folder of an earlier run that had one.
  if (profile.empty()) return unlink(path.c_str()) == 0 || errno == ENOENT;
  const qtk::File source(profile);
  const int64_t size = source.Exists() ? source.Size() : -1;
  if (size <= 0 || size > veld::kMapProfileMaxFileBytes) return false;
  qtk::Buffer buffer;
  if (!source.ReadAll(static_cast<uint64_t>(size), &buffer) || buffer.Size() != static_cast<uint64_t>(size))
    return false;
  return DemoInstallMapProfileDocument(
      mapDataDir, std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(size)));
}

bool DemoInstallMapProfileDocument(const std::string& mapDataDir, const std::string& document) {
  if (mapDataDir.empty() || document.empty() || document.size() > static_cast<size_t>(veld::kMapProfileMaxFileBytes))
    return false;
  const std::string path =
      mapDataDir + "/" + veld::VersionedConfigTableName(kDemoMapProfileName) + veld::kMapProfileFileSuffix;
  const qtk::Path dir(mapDataDir);
  if (!dir.IsDirectory() && !dir.CreateDirectory(false)) return false;
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fwrite(document.data(), 1, document.size(), file) == document.size();
  return fclose(file) == 0 && written;
}

bool DemoReadViewContent(DemoMap* map, DemoViewContent* content) {
  veld::MapViewEntry* entry = map->handle->getMapView(map->engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return false;
  content->word = static_cast<uint32_t>(states->GetInt(vitrel::kIntStateContentMask));
  content->indoorShown = states->GetBool(maco::kBoolStateShowIndoor);
  content->indoorActive = states->GetBool(vitrel::kBoolStateRuntimeIndoor);
  return true;
}

// Walks the visible grids of every tile scene of the map's view.
bool DemoSetUpSceneOnMap(DemoMap* map, DemoViewSceneSetUp setUp, double longitude, double latitude) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  std::function<void()> remove;
  if (!setUp(entry != nullptr ? entry->getView() : nullptr, map->index, longitude, latitude, &remove)) return false;
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [remove, before]() {
    if (before) before();
    remove();
  };
  return true;
}

void DemoInstallSkySources(DemoMap* map) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  CZvOrvoFramework* mapper = view != nullptr ? view->getFramework() : nullptr;
  CZvMapResourceProvider* provider = mapper != nullptr ? mapper->GetResourceProvider() : nullptr;
  // The sky follows the sun at the map centre once the view has its scenes.
  static demo::DemoSunshineProvider sunshine;
  if (framework != nullptr && map->followSun && !map->sunshineInstalled) {
    map->sunshineInstalled = maco::InstallSunshineProvider(framework, &sunshine);
  }
  // The host serves the sky textures as an app ships them: the fixture's
  // images.
  if (!map->skyImagesInstalled && provider != nullptr) {
    provider->SetImageSource(DemoSkyImage);
    map->skyImagesInstalled = true;
  }
}

DemoVisible DemoCountVisible(DemoMap* map) {
  DemoVisible out;
  veld::MapViewEntry* entry = map->handle->getMapView(map->engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return out;
  // Frames drawn before the watch began are not known as drawn: the tiles
  // they showed count from the next drawn frame on.
  CZvOrvoFramework* mapper = view != nullptr ? view->getFramework() : nullptr;
  CZvMapResourceProvider* provider = mapper != nullptr ? mapper->GetResourceProvider() : nullptr;
  if (!map->drawn.IsWatching() && !map->drawn.Watch(framework, provider)) {
    fprintf(stderr, "mapdemo: map %d: cannot watch its drawn frames\n", map->index);
  }
  if (map->drawn.IsWatching() && view != nullptr) {
    CZvMapUserParameter* parameters = view->parts().config.GetFrameworkEnv();
    map->drawn.WatchLabels(parameters != nullptr ? parameters->GetLabelState().GetRefreshController() : nullptr,
                           view->parts().resources.getCollisionController());
  }
  DemoInstallSkySources(map);
  const int64_t drawn = map->drawn.Drawn();
  out.skyShown = map->drawn.SkyShown();
  out.styleShown = map->drawn.StyleShown();
  out.labelsShown = map->drawn.LabelsShown();
  out.labels = map->drawn.Labels();
  for (int32_t id = 0; id <= kDemoMaxSceneId; ++id) {
    vitrel::SmartPtr<vitrel::Scene> scene = scenes->FindScene(id);
    auto* core = dynamic_cast<maco::MapCoreScene*>(scene.Get());
    maco::TileSource* source = core != nullptr ? core->GetSource() : nullptr;
    maco::TileGroup* group = source != nullptr ? source->GetVisibleGrids() : nullptr;
    if (group == nullptr) continue;
    auto* roads = dynamic_cast<maco::RoadScene*>(core);
    // The tiles of the road tiles that have no data: no traffic is drawn
    // over them, so their traffic tiles are not waited for.
    std::vector<uint64_t> noRoads;
    group->WithLock([&out, &noRoads, roads, drawn](maco::TileGroup::Grids& grids) {
      for (const vitrel::SmartPtr<maco::GridBase>& grid : grids) {
        if (grid == nullptr) continue;
        ++out.visible;
        if (DemoGridReady(grid.Get(), drawn)) ++out.ready;
        if (roads != nullptr && DemoGridHasNoData(grid.Get())) noRoads.push_back(DemoTileOfGrid(grid.Get()));
      }
    });
    // The roads' traffic colours come from traffic tiles of their own,
    // which often arrive after the roads.
    if (roads == nullptr) continue;
    size_t traffic = 0;
    for (int32_t code : {maco::kRoadLayerTmcNo, maco::kRoadLayerSprTmcNo}) {
      auto* layer = dynamic_cast<maco::TrafficBaseLayer*>(roads->FindRoadLayer(code));
      maco::TileGroup* tiles = layer != nullptr ? layer->GetTrafficTiles() : nullptr;
      if (tiles == nullptr) continue;
      tiles->WithLock([&out, &traffic, &noRoads, drawn](maco::TileGroup::Grids& grids) {
        for (const vitrel::SmartPtr<maco::GridBase>& grid : grids) {
          if (grid == nullptr) continue;
          ++traffic;
          const bool noRoad = std::find(noRoads.begin(), noRoads.end(), DemoTileOfGrid(grid.Get())) != noRoads.end();
          if (noRoad || DemoGridReady(grid.Get(), drawn)) ++out.trafficReady;
        }
      });
    }
    out.traffic += traffic;
    if (traffic != 0) map->trafficSeen = true;
    if (traffic == 0 && map->trafficSeen) out.trafficGap = true;
  }
  map->drawn.NoteTilesReady(out.visible > 0 && out.ready == out.visible);
  return out;
}

long DemoCurrentRssKb() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long pages = 0;
  long resident = 0;
  const int n = fscanf(f, "%ld %ld", &pages, &resident);
  fclose(f);
  if (n != 2) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / kDemoKibPerMib);
}

bool DemoServeMapResource(const char* name, std::vector<uint8_t>* out) {
  if (name == nullptr || out == nullptr) return false;
  std::string bytes;
  if (!bmd::ServeFixtureFeatureProfile(name, &bytes) && !bmd::ServeFixtureLineTexture(name, &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool DemoEngineCallback::requireMapResource(int32_t /*engineId*/, const MapResourceRequest& request,
                                            std::vector<uint8_t>* out) {
  return DemoServeMapResource(request.name, out);
}

std::vector<orvo_common::ImageRef> DemoEngineCallback::getSkyBoxImages() { return DemoSkyBoxFaces(); }

void DemoEngineCallback::onMapPOIClick(int32_t /*engineId*/, const std::vector<ClickedPoiInfo>& pois) {
  if (pois.empty()) return;
  std::lock_guard<std::mutex> lock(tapMutex_);
  tapped_ = true;
  tap_ = TapAnswer();
  tap_.poi = true;
  tap_.first = pois.front();
}

void DemoEngineCallback::onMapBlandClick(int32_t /*engineId*/, double x, double y) {
  std::lock_guard<std::mutex> lock(tapMutex_);
  tapped_ = true;
  tap_ = TapAnswer();
  tap_.blankX = x;
  tap_.blankY = y;
}

bool DemoEngineCallback::lastTap(TapAnswer* out) const {
  std::lock_guard<std::mutex> lock(tapMutex_);
  if (tapped_ && out != nullptr) *out = tap_;
  return tapped_;
}

namespace {

struct ServedFile {
  std::string bytes;
  int32_t type = 0;
};

std::mutex& ServedFilesLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::map<std::string, ServedFile>& ServedFiles() {
  static auto* files = new std::map<std::string, ServedFile>;
  return *files;
}

bool FindServedFile(const std::string& uri, ServedFile* out) {
  std::lock_guard<std::mutex> lock(ServedFilesLock());
  auto found = ServedFiles().find(uri);
  if (found == ServedFiles().end()) return false;
  *out = found->second;
  return true;
}

}  // namespace

void DemoResourceListener::ServeFile(const std::string& uri, std::string bytes, int32_t type) {
  std::lock_guard<std::mutex> lock(ServedFilesLock());
  ServedFiles()[uri] = {std::move(bytes), type};
}

DemoResourceListener::~DemoResourceListener() {
  std::vector<Queued> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(queued_);
  }
  for (const Queued& q : left) q.peer.onHostCancel();
}

void DemoResourceListener::requireMapResource(const orvo_app::MapResourceRequestRecord& record,
                                              const orvo_app::ResourceCallbackPeer& peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back({record.uri, peer});
}

size_t DemoResourceListener::AnswerQueued() {
  std::vector<Queued> now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    now.swap(queued_);
  }
  for (const Queued& q : now) {
    ServedFile file;
    if (FindServedFile(q.uri, &file)) {
      orvo_app::HostResourceItem answer;
      answer.resourceType = file.type;
      answer.size = static_cast<int64_t>(file.bytes.size());
      answer.bytes = reinterpret_cast<const uint8_t*>(file.bytes.data());
      answer.length = file.bytes.size();
      q.peer.onHostSuccess(answer);
      continue;
    }
    const uint16_t code = bmd::FixtureIconCode(q.uri);
    std::vector<uint8_t> rgba;
    if (code == 0 || !bmd::MakeFixtureIconPixels(code, &rgba)) {
      q.peer.onHostFailed(("the host ships no resource " + q.uri).c_str());
      continue;
    }
    orvo_app::HostResourceItem answer;
    answer.resourceType = orvo_app::kResourceTypeImage;
    // Transparent pixels are 0 in every channel, the others opaque: the
    // pixels are premultiplied as they are.
    answer.preAlpha = true;
    answer.imageWidth = static_cast<int32_t>(bmd::kFixtureIconSize);
    answer.imageHeight = static_cast<int32_t>(bmd::kFixtureIconSize);
    answer.size = static_cast<int64_t>(rgba.size());
    answer.bytes = rgba.data();
    answer.length = rgba.size();
    q.peer.onHostSuccess(answer);
  }
  return now.size();
}

DemoRequestLog::~DemoRequestLog() {
  if (file_ != nullptr) fclose(file_);
}

bool DemoRequestLog::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ != nullptr) fclose(file_);
  file_ = fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void DemoRequestLog::onTileLoad(bool success, int64_t elapsedMs, const std::string& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  (success ? ok_ : failed_)++;
  if (file_ == nullptr) return;
  fprintf(file_, "%s %s %" PRId64 "\n", success ? "ok" : "failed", info.c_str(), elapsedMs);
  fflush(file_);
}

void DemoRequestLog::Counts(uint64_t* ok, uint64_t* failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  *ok = ok_;
  *failed = failed_;
}

bool DemoFindLanguage(const char* name, DemoLanguage* out) {
  if (name == nullptr) return false;
  for (const DemoLanguage& language : kDemoLanguages) {
    if (strcmp(name, language.name) != 0) continue;
    *out = language;
    return true;
  }
  return false;
}

bool DemoServeCity(host_network::LoopbackTileServer* server, size_t* served, bmd::FixtureNameScripts scripts,
                   const DemoLanguage& language, bmd::FixtureRoadNames roadNames, bool trafficDepth) {
  const bmd::LonLatAnchor anchor = bmd::CityLonLatAnchor();
  // The base-map tiles answer every tile type without a set of its own;
  // the subway, road and traffic tiles are served under their tile types.
  // Coarser tiles that would draw the city a second time elsewhere are
  // left out.
  bmd::LonLatSetOptions options;
  options.placedOnly = true;
  options.maxLevel = kDemoMaxTileLevel;
  host_network::LoopbackTileSet tiles;
  host_network::LoopbackTileSet subway;
  host_network::LoopbackTileSet roads;
  host_network::LoopbackTileSet traffic;
  const bool six = scripts == bmd::FixtureNameScripts::kSix;
  const std::string names = language.name;
  const bmd::FixtureSetMaker threeBase = [names, roadNames](uint64_t seed, std::map<uint64_t, std::string>* out) {
    return bmd::MakeFixtureTileSetIn(seed, names, roadNames, out);
  };
  const bmd::FixtureSetMaker threeRoads = [names, roadNames](uint64_t seed, std::map<uint64_t, std::string>* out) {
    return bmd::MakeFixtureRoadTileSetIn(seed, names, roadNames, out);
  };
  const bmd::FixtureSetMaker subwayMaker = [names](uint64_t seed, std::map<uint64_t, std::string>* out) {
    return bmd::MakeFixtureSubwayTileSetIn(seed, names, out);
  };
  const bmd::FixtureSetMaker baseMap = six ? bmd::FixtureSetMaker(bmd::MakeFixtureSixScriptTileSet) : threeBase;
  const bmd::FixtureSetMaker roadMaker = six ? bmd::FixtureSetMaker(bmd::MakeFixtureSixScriptRoadTileSet) : threeRoads;
  if (!bmd::MakeLonLatTileSet(kDemoCitySeed, anchor, baseMap, &tiles, options) ||
      !bmd::MakeLonLatTileSet(kDemoCitySeed, anchor, subwayMaker, &subway, options) ||
      !bmd::MakeLonLatTileSet(kDemoCitySeed, anchor, roadMaker, &roads, options) ||
      !bmd::MakeLonLatTileSet(kDemoCitySeed, anchor,
                              trafficDepth ? bmd::MakeFixtureTrafficDepthTileSet : bmd::MakeFixtureTrafficTileSet,
                              &traffic, options)) {
    fprintf(stderr, "demo host: the fixture city's tiles were not made\n");
    return false;
  }
  *served = tiles.size() + subway.size() + roads.size() + traffic.size();
  server->setTileSet(std::move(tiles));
  server->setTileSet(static_cast<int>(bmd::kDataTypeSubway), std::move(subway));
  server->setTileSet(static_cast<int>(bmd::kDataTypeRoad), std::move(roads));
  server->setTileSet(static_cast<int>(bmd::kDataTypeTraffic), std::move(traffic));
  // The mall's and the car park's tiles and the car park's live status.
  *served += DemoServeIndoor(server);
  return true;
}

bool DemoNetwork::Start(bool offline, DemoRequestLog* log, bmd::FixtureNameScripts scripts,
                        const DemoLanguage& language, bmd::FixtureRoadNames roadNames) {
  if (!offline && !DemoServeCity(&server_, &served_, scripts, language, roadNames, trafficDepth_)) return false;
  // The map service's smart-map scene (asked for only by --scene smart-map).
  if (!offline && !DemoServeSmartScene(&server_)) return false;
  // Its tiled smart layer (asked for only by --scene open-layer).
  if (!offline && !DemoServeOpenLayer(&server_)) return false;
  if (!server_.start()) {
    fprintf(stderr, "demo host: the tile server did not start\n");
    return false;
  }
  std::string base = server_.baseUrl();
  if (!offline && !faultRules_.empty()) {
    faults_ = std::make_unique<host_network::FaultProxy>();
    faults_->setSeed(faultSeed_);
    faults_->setRules(faultRules_);
    if (!faults_->start(server_.port())) {
      fprintf(stderr, "demo host: the fault proxy did not start\n");
      return false;
    }
    base = faults_->baseUrl();
  }
  // The network service registers its tile route under the host's tile
  // path with a trailing "/".
  lbs::network::OrvoServiceInitParams hosts;
  hosts.httpRenderHost = base + "/";
  hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
  hosts.m5Host = base;
  lbs::network::initOrvoNetworkService(hosts);
  // The service takes its routes once per process: a later server of the
  // same process gets the tile route and the tile host again.
  lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
  relay->registerRoute(hosts.httpRenderHost + "ws/render/bmd/tile/", lbs::network::getOrvoNetworkService());
  relay->registerRoute(base + kDemoParkingPath, lbs::network::getOrvoNetworkService());
  relay->registerRoute(hosts.mpsHost + smartmap::kSceneRequestPath, lbs::network::getOrvoNetworkService());
  relay->registerRoute(hosts.mpsHost + kDemoOpenLayerPath, lbs::network::getOrvoNetworkService());
  relay->setHost(lbs::network::kHostKeyHttpRender, hosts.httpRenderHost);
  if (log != nullptr) {
    lbs::network::nativeSetTileLoadCallback(std::shared_ptr<lbs::network::TileLoadCallback>(log, [](void*) {}));
  }
  host_ = std::make_unique<host_network::InstalledHostNetwork>();
  if (offline) {
    server_.stop();
    HoldPort();
  }
  return true;
}

void DemoNetwork::SetFaults(std::vector<host_network::FaultRule> rules, uint64_t seed) {
  faultRules_ = std::move(rules);
  faultSeed_ = seed;
}

void DemoNetwork::Stop() {
  lbs::network::nativeSetTileLoadCallback(nullptr);
  host_.reset();
  if (faults_ != nullptr) faults_->stop();
  server_.stop();
  ReleasePort();
}

void DemoNetwork::HoldPort() {
  ReleasePort();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The stopped server's accepted connections may linger in TIME_WAIT.
  const int reuse = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server_.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    fprintf(stderr, "demo host: the offline port %d could not be held: %s\n", server_.port(), strerror(errno));
    close(fd);
    return;
  }
  heldPort_ = fd;
}

void DemoNetwork::ReleasePort() {
  if (heldPort_ >= 0) close(heldPort_);
  heldPort_ = -1;
}

void DemoRenderEvents::onRenderEvent(const veld::EGLRenderEventParam& param) {
  if (param.eventCode == veld::kRenderEventSwapped && param.deviceId >= 0 && param.deviceId < veld::kMaxRenderDevices) {
    ++presented[param.deviceId];
  }
}

bool DemoOpenDisplay() {
  static DemoDisplayHold* display = new DemoDisplayHold();  // lives with the process
  if (devkit::OpenEglDisplay(devkit::EglDisplayRoute::kAuto) == nullptr || !display->Hold()) {
    fprintf(stderr, "demo host: no EGL display\n");
    return false;
  }
  return true;
}

DemoRenderEvents* DemoEvents() {
  static DemoRenderEvents* events = new DemoRenderEvents();  // lives with the process
  return events;
}

bool DemoCollectMemory(DemoMap* map, vitrel::MemoryTable* table) {
  if (map == nullptr || table == nullptr || map->deviceId == -1 || map->device.Get() == nullptr) return false;
  veld::CollectDeviceMemory(map->device.Get(), table);
  return true;
}

void DemoPrintMemory(FILE* out, int index, const vitrel::MemoryTable& table) {
  constexpr double kBytesPerMib = 1024.0 * 1024.0;
  for (const vitrel::MemoryRow& row : table.Rows()) {
    const std::string name = (row.detail ? "  " : "") + row.name;
    if (row.has_entries) {
      // A tile table's cap bounds only the entries it keeps after they
      // expired: tiles in use and the pinned base level's may exceed it.
      std::string cap = row.cap > 0 ? ", cap " + std::to_string(row.cap) : std::string();
      std::string bytes = row.bytes > 0 ? ", " + std::to_string(row.bytes) + " bytes" : std::string();
      fprintf(out, "mapdemo: memory map %d: %-48s %12" PRIu64 " entries%s%s\n", index, name.c_str(), row.entries,
              cap.c_str(), bytes.c_str());
      continue;
    }
    std::string cap = row.cap > 0 ? ", cap " + std::to_string(row.cap) + " bytes" : std::string();
    fprintf(out, "mapdemo: memory map %d: %-48s %12" PRIu64 " bytes %9.2f MiB%s\n", index, name.c_str(), row.bytes,
            static_cast<double>(row.bytes) / kBytesPerMib, cap.c_str());
  }
  fprintf(out, "mapdemo: memory map %d: %-48s %12" PRIu64 " bytes %9.2f MiB\n", index, "total (detail rows not summed)",
          table.Total(), static_cast<double>(table.Total()) / kBytesPerMib);
}

void DemoRenderFrame(DemoMap* map) {
  // The host answers the resource requests that came since the last frame.
  map->callback.resources->AnswerQueued();
  map->drawn.NoteRenderCall();
  map->handle->render(map->engineId);
  // The host's own GL drawing goes between push and pop.
  map->handle->pushRendererState();
  if (map->hostDraw) map->hostDraw();
  map->handle->popRenderState();
  map->handle->postRender(map->engineId);
}

// The map state the engine keeps for the map's view answers over the view's
// own posture, so the conversion is the one the view's frames draw with.
bool DemoScreenOf(DemoMap* map, double longitude, double latitude, float* x, float* y) {
  if (map->handle == nullptr || map->deviceId == -1) return false;
  orvo_app::MapStateAccessor* state = map->handle->getCurrentMapState(map->engineId);
  veld::IMapPosture* posture = state != nullptr ? state->posture() : nullptr;
  return posture != nullptr && posture->lonLatToScreen(longitude, latitude, *x, *y);
}

namespace {

// The render request of a changed effects mask.
constexpr int32_t kDemoEffectsRenderReason = 3101;

}  // namespace

bool DemoStartEffects(DemoMap* map, uint32_t mask, uint32_t managed) {
  if (map == nullptr || map->handle == nullptr) return false;
  if (!map->effects) map->effects = std::make_unique<DemoEffects>();
  DemoEffects* effects = map->effects.get();
  if (effects->IsStarted()) return true;
  veld::MapViewEntry* entry = map->handle->getMapView(map->engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  CZvOrvoFramework* viewFramework = view != nullptr ? view->getFramework() : nullptr;
  if (viewFramework == nullptr) return false;
  // The view's framework lives as long as the view, which outlives the
  // effects (stopped before the view goes).
  effects->SetSceneEffectSwitch(
      [viewFramework](bool on) { viewFramework->GetUserParameter()->SetSceneRenderEffect(on, false, true); });
  if (!effects->Start(framework, mask, managed)) return false;
  // The post effects the run asks for take their values from the fixture
  // city's feature profile, which the view asks the host for by name (the
  // demo's views are not the process's main map, which would take the
  // default profile); on the view's logic thread, as every profile load.
  if ((managed & kDemoEffectsFromProfile) != 0) {
    view->postTask(
        veld::kExecutorLogical,
        [view]() {
          if (veld::MapViewThemes* themes = view->parts().styling.getThemes()) {
            themes->setFeatureProfileName(bmd::kFixtureFeatureProfileName);
          }
        },
        0, nullptr);
  }
  std::function<void()> previous = std::move(map->beforeDestroy);
  map->beforeDestroy = [effects, previous] {
    effects->Stop();
    if (previous) previous();
  };
  return true;
}

bool DemoStartDayLighting(DemoMap* map) { return DemoStartEffects(map, kDemoEffectsDay, kDemoEffectsLighting); }

bool DemoSetEffectsMask(DemoMap* map, uint32_t mask, std::atomic<int64_t>* appliedBefore) {
  if (map == nullptr || map->handle == nullptr || !map->effects || !map->effects->IsStarted()) return false;
  veld::MapViewEntry* entry = map->handle->getMapView(map->engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  // The effects live as long as the map, which outlives its view's tasks.
  DemoEffects* effects = map->effects.get();
  view->postTask(
      veld::kExecutorLogical,
      [view, effects, mask, appliedBefore]() {
        effects->SetMask(mask);
        appliedBefore->store(effects->AppliedFrames(), std::memory_order_release);
        view->RequireMapRender(kDemoEffectsRenderReason);
      },
      0, nullptr);
  return true;
}

namespace {

// The anchor tile's world rectangle and the world span of one city tile.
bool CityAnchorFrame(maco::GridRect* rect, double* span) {
  const bmd::LonLatAnchor anchor = bmd::CityLonLatAnchor();
  if (!maco::GetGridKeyBounds(*rect, maco::MakeGridKey(bmd::kLonLatAnchorLevel, anchor.x, anchor.y), true)) {
    return false;
  }
  *span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  return true;
}

}  // namespace

bool DemoCityToMap(double x, double y, double* wx, double* wy) {
  maco::GridRect rect{};
  double span = 0.0;
  if (!CityAnchorFrame(&rect, &span)) return false;
  const double fx = (x - double{bmd::kCityColumn14} * span) / span;
  const double fy = (y - double{bmd::kCityRow14} * span) / span;
  *wx = rect.left + fx * (static_cast<double>(rect.right) - rect.left);
  *wy = rect.top + fy * (static_cast<double>(rect.bottom) - rect.top);
  return true;
}

bool DemoMapToCity(double wx, double wy, double* x, double* y) {
  maco::GridRect rect{};
  double span = 0.0;
  if (!CityAnchorFrame(&rect, &span)) return false;
  *x = double{bmd::kCityColumn14} * span + (wx - rect.left) / (static_cast<double>(rect.right) - rect.left) * span;
  *y = double{bmd::kCityRow14} * span + (wy - rect.top) / (static_cast<double>(rect.bottom) - rect.top) * span;
  return true;
}

}  // namespace demo_host
