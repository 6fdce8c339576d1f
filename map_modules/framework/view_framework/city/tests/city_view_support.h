// A map view over the fixture city served on loopback, shared by the
// end-to-end tests of the view's first tiles and of its base map, and by
// its benchmark.
//
// The view is the per-view framework on a render framework with a headless
// OpenGL ES context; its data access manager runs over an engine data
// manager whose tile service asks the loopback tile server through the
// host network proxy. The standard scene of the built-in document gets the
// standard plugin with a counting source: a source of standard grids that
// count what the loading did, parsed by the standard base-map parser. The
// loader (a local data provider and online data observers), the load task
// (which reads the stored tiles through the view's data access manager,
// leaves the missing ones waiting for online data and expands the stored
// ones), the scene, its layers and layout nodes are the standard plugin's.
//
// Standard tiles live in the longitude/latitude grid, the fixture city is
// cut into world-grid tiles; the tile server serves the city's tiles two
// levels deeper under the longitude/latitude keys around the city, keeping
// the pyramid: the city's level-14 tile is the level-12 tile under the
// city's centre, its 4 x 4 level-16 tiles are that tile's level-14
// children, its coarser tiles that tile's ancestors.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/polygon_parser/bmd_polygon_parser.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/data_manager.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/business/default_map_profile.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_config_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/clock.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/gles/gles_render_system.h"
#include "render/shading/generated_technique.h"
#include "style/framework/default_style_set.h"
#include "style/framework/style_framework_constants.h"
#include "style/framework/zv_style_framework.h"
#include "techniques/renderer_technique_library.h"

namespace cityview {

constexpr uint64_t kCitySeed = 23;
constexpr int32_t kStandardType = 1;
// Zoom 15.5 shows standard tiles of level 14, the finest standard level.
constexpr float kViewZoom = 15.5f;
constexpr int32_t kViewLevel = 14;
// The POI scene shows tiles one level finer at that zoom.
constexpr int32_t kPoiViewLevel = 15;
// Cull limits: keys of a covering at most, spiral entries walked.
constexpr int32_t kMaxGrid = 300;
constexpr int32_t kSortCount = 729;
// The tile path of the network service's route.
constexpr char kTileRoutePath[] = "ws/render/bmd/tile/";
// Logic frames are this far apart in the view's frame time.
constexpr int64_t kFrameMs = 16;
constexpr int64_t kStartMs = 1000000;
// Name hashes the view's default styles are installed under.
constexpr uint32_t kDayStyleHash = 1;
constexpr uint32_t kNightStyleHash = 2;

// Where the view looks: the level-12 longitude/latitude tile under the
// city's centre and its centre in degrees.
using Anchor = bmd::LonLatAnchor;

inline Anchor CityAnchor() { return bmd::CityLonLatAnchor(); }

// Where a point of the fixture city (world units of the city's world-grid
// tile) lies in the view: at the same place of the longitude/latitude tile
// the city's tile is served as (tile contents are tile-relative). False
// when the anchor tile has no bounds.
inline bool CityPointInView(const Anchor& anchor, double x, double y, vitrel::Vector3d* world) {
  maco::GridRect rect{};
  if (!maco::GetGridKeyBounds(rect, maco::MakeGridKey(bmd::kLonLatAnchorLevel, anchor.x, anchor.y), true)) return false;
  const double span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  const double fx = (x - double{bmd::kCityColumn14} * span) / span;
  const double fy = (y - double{bmd::kCityRow14} * span) / span;
  *world = vitrel::Vector3d(rect.left + fx * (static_cast<double>(rect.right) - rect.left),
                            rect.top + fy * (static_cast<double>(rect.bottom) - rect.top), 0.0);
  return true;
}

// The point of the city (world units of its world-grid tile) on the park's
// east side half-way from its south-east corner to the river's middle (the
// mean of its banks' middles): a view of it at kViewZoom shows the park's
// south-east part and the river. False without the park or the river.
inline bool ParkAndRiverPoint(const bmd::FixtureCity& city, double* x, double* y) {
  const bmd::FixtureCity::Area* park = nullptr;
  const bmd::FixtureCity::Area* river = nullptr;
  for (const bmd::FixtureCity::Area& area : city.areas()) {
    if (area.name == "Central Park" && area.ring.size() == 4) park = &area;
    if (area.name == "Silver River" && area.ring.size() >= 2) river = &area;
  }
  if (park == nullptr || river == nullptr) return false;
  double river_y = 0.0;
  for (const bmd::FixtureCity::Point& p : river->ring) river_y += static_cast<double>(p.y);
  river_y /= static_cast<double>(river->ring.size());
  *x = static_cast<double>(park->ring[2].x);
  *y = (static_cast<double>(park->ring[2].y) + river_y) / 2;
  return true;
}

// The fixture city's tiles under the longitude/latitude keys of the view
// (see the file comment) up to `maxLevel`, made by `make` (the base-map
// tiles unless told otherwise); false when a tile could not be re-encoded.
// With `placedOnly`, coarser tiles that would draw the city a second time
// at another place (bmd::KeepsCityPlace) are left out.
inline bool MakeViewTileSet(uint64_t seed, const Anchor& anchor, host_network::LoopbackTileSet* out,
                            bmd::FixtureSetMaker make = bmd::MakeFixtureTileSet, bool placedOnly = false,
                            int32_t maxLevel = kViewLevel) {
  bmd::LonLatSetOptions options;
  options.maxLevel = maxLevel;
  options.placedOnly = placedOnly;
  return bmd::MakeLonLatTileSet(seed, anchor, make, out, options);
}

// What the view's loading did, counted across threads.
struct Counters {
  // Tiles the load task found stored and entrusted to their expansion.
  std::atomic<int32_t> localHits{0};
  // Tiles the load task left waiting for online data.
  std::atomic<int32_t> localMisses{0};
  // Waiting tiles that took their online record and were entrusted.
  std::atomic<int32_t> taken{0};
};

// A standard grid that notes the time (the clock of its data cache's
// reports) when it is about to ask for its tile, so that only later reports
// count as news for it and it asks again when reports of other tiles keep
// coming for longer than the retry interval, and counts how its resources
// left the load task: waiting for online data (a miss) or entrusted to
// their expansion (a hit).
class CityGrid : public StandardGrid {
 public:
  CityGrid(maco::TileSource* source, Counters* counters) : StandardGrid(source), counters_(counters) {}

 protected:
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override {
    const int32_t before = resource != nullptr ? resource->GetState() : vitrel::kTileNeedsData;
    if (before == vitrel::kTileNeedsData) SetCacheVersion(static_cast<uint64_t>(qtk::WallClockMillis()));
    if (resource != nullptr && resource != counted_) {
      if (before == vitrel::kTileRequested) {
        counted_ = resource;
        counters_->localMisses.fetch_add(1);
      } else if (before >= vitrel::kTileExpansionEntrusted && before != vitrel::kTileNoData) {
        counted_ = resource;
        counters_->localHits.fetch_add(1);
      }
    }
    StandardGrid::UpdateImp(param, resource);
    if (before == vitrel::kTileRequested && resource != nullptr) {
      const int32_t after = resource->GetState();
      if (after >= vitrel::kTileExpansionEntrusted && after != vitrel::kTileNoData) {
        counters_->taken.fetch_add(1);
      }
    }
  }

 private:
  Counters* counters_;
  // The resource last counted as a miss or a hit (each counts once).
  const vitrel::GraphicsResource* counted_ = nullptr;
};

// The standard source with the counting grids; its tiles
// are parsed by the standard expansion (`fullExpansion`) or by the
// polygon-only parser whose batches the first-tiles test draws.
class CitySource : public maco::StandardSource {
 public:
  CitySource(Counters* counters, bool fullExpansion) : counters_(counters), fullExpansion_(fullExpansion) {}

  bool Initialize(vitrel::Scene* scene) override {
    if (!maco::StandardSource::Initialize(scene)) return false;
    Counters* counters = counters_;
    SetGridFactory([counters](maco::TileSource* source, uint32_t) -> vitrel::SmartPtr<maco::GridBase> {
      return vitrel::MakeSmart<CityGrid>(source, counters);
    });
    if (!fullExpansion_) {
      SetParserFactory(
          [](uint32_t) -> vitrel::SmartPtr<vitrel::Parser> { return vitrel::MakeSmart<maco::BmdPolygonParser>(); });
    }
    return true;
  }

 private:
  Counters* counters_;
  bool fullExpansion_;
};

// The standard plugin with the counting source: its scene, layers, loader,
// load task and layout nodes are the standard plugin's own.
class CityPlugin : public maco::StandardPlugin {
 public:
  CityPlugin(Counters* counters, bool fullExpansion) : counters_(counters), fullExpansion_(fullExpansion) {}

  maco::TileSource* CreateSource(const char*, maco::MapCoreScene*, const char*, const char*) override {
    return new CitySource(counters_, fullExpansion_);
  }

 private:
  Counters* counters_;
  bool fullExpansion_;
};

// The view, its data path and the loopback server. Open and everything else
// run on one thread, which holds the GL context.
class CityView {
 public:
  static constexpr int32_t kSurface = 32;

  ~CityView() { Close(); }

  // False (with `error` set) when any part does not start. With `draw` the
  // GL surface is the view's size and the renderer techniques are
  // installed, so that DrawFrame draws the view's pipeline into it.
  bool Open(int32_t width, int32_t height, int32_t taskThreads, bool draw = false) {
    anchor_ = CityAnchor();
    host_network::LoopbackTileSet tiles;
    if (!MakeViewTileSet(kCitySeed, anchor_, &tiles, bmd::MakeFixtureTileSet, draw, maxTileLevel_)) {
      return Fail("the tile set was not made");
    }
    tileCount_ = tiles.size();
    // The subway tiles (tile type 38) under the same keys, from a set of
    // their own.
    host_network::LoopbackTileSet subway;
    if (!MakeViewTileSet(kCitySeed, anchor_, &subway, bmd::MakeFixtureSubwayTileSet, draw)) {
      return Fail("the subway tile set was not made");
    }
    // The road and traffic tiles (tile types 2 and 5) likewise.
    host_network::LoopbackTileSet roads;
    host_network::LoopbackTileSet traffic;
    if (!MakeViewTileSet(kCitySeed, anchor_, &roads, bmd::MakeFixtureRoadTileSet, draw, maxTileLevel_) ||
        !MakeViewTileSet(kCitySeed, anchor_, &traffic, bmd::MakeFixtureTrafficTileSet, draw, maxTileLevel_)) {
      return Fail("the road or traffic tile set was not made");
    }
    // The POI tiles (tile type 3) likewise, down to the level the POI scene
    // asks for at the view's zoom.
    host_network::LoopbackTileSet pois;
    if (!MakeViewTileSet(kCitySeed, anchor_, &pois, bmd::MakeFixturePoiTileSet, draw,
                         std::max(maxTileLevel_, kPoiViewLevel))) {
      return Fail("the POI tile set was not made");
    }
    if (!server_.start()) return Fail("the tile server did not start");
    server_.setTileSet(std::move(tiles));
    server_.setTileSet(static_cast<int>(bmd::kDataTypeSubway), std::move(subway));
    server_.setTileSet(static_cast<int>(bmd::kDataTypeRoad), std::move(roads));
    server_.setTileSet(static_cast<int>(bmd::kDataTypeTraffic), std::move(traffic));
    server_.setTileSet(static_cast<int>(bmd::kDataTypePoi), std::move(pois));
    // The network service registers its tile route under the host's tile
    // path with a trailing "/"; the tile service's URLs have none.
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    // The service takes its hosts once per process; a later view's server
    // gets the same route form and the tile host again.
    lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
    relay->registerRoute(hosts.httpRenderHost + kTileRoutePath, lbs::network::getOrvoNetworkService());
    relay->setHost(lbs::network::kHostKeyHttpRender, hosts.httpRenderHost);
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    // No map data on disk: the path result is false, the tile service exists.
    dataManager_.create(veld::DATA_SOURCE_SD, 0);
    veld::sd::SDTileServiceImpl* service = dataManager_.getSDTileService();
    if (service == nullptr || !service->init(veld::sd::SDTileRequestConfig())) return Fail("no tile service");

    devkit::HeadlessEglOptions options;
    options.width = draw ? width : kSurface;
    options.height = draw ? height : kSurface;
    options.depth_bits = depthBits_;
    options.stencil_bits = stencilBits_;
    if (!egl_.Init(options)) return Fail("no EGL context");
    surfaceWidth_ = options.width;
    surfaceHeight_ = options.height;
    const vitrel::RenderSystemVersion version =
        egl_.es_major_version() >= 3 ? vitrel::kRenderSystemGLES3 : vitrel::kRenderSystemGLES2;
    rs_ = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(version));
    rs_->SetContextVersion(version, egl_.es_major_version() >= 3 ? egl_.es_minor_version() : 0);
    if (!rs_->Initialize(nullptr, 0)) return Fail("the render system did not initialise");
    if (draw && !vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary())) {
      return Fail("the renderer techniques were not installed");
    }
    render_ = std::make_unique<vitrel::Framework>();
    if (!render_->Init()) return Fail("the render framework did not initialise");
    render_->SetRenderSystem(rs_.Get());
    render_->GetStateMachine()->SetupEntries();

    CZvFrameworkStartParam start;
    start.engineId = 23;
    start.taskThreadCount = taskThreads;
    start.dataManager = &dataManager_;
    view_ = std::make_unique<CZvOrvoFramework>(start, "", render_.get(), nullptr);
    if (maco::GetDataAccessMgr(render_.get()) == nullptr) return Fail("the view has no data access manager");
    plugin_ = vitrel::MakeSmart<CityPlugin>(&counters_, draw);
    if (!view_->GetPluginRegistry()->Register(render_.get(), "standard", plugin_.Get())) {
      return Fail("the standard plugin was not registered");
    }
    camera()->setViewport(0, 0, width, height, 1.0f);
    view_->Create();
    // A drawing view starts from the engine's default map profile, as the
    // render device sets every new map view up before its map core starts
    // (the effect creators take the profile's pipeline level).
    if (draw) {
      veld::MapViewInitParam init;
      veld::ApplyDefaultMapProfile(states(), &init, view_->GetInnerMapEnv());
    }
    view_->InitMapCore(mapConfig_.empty() ? CZvViewHostSettings::GetBuiltinMapConfig() : mapConfig_.c_str());
    // A drawing view takes its level scales and its line scale (float 2,
    // which the line effects scale style widths by) from the configuration
    // as a configured map view does.
    if (draw) view_->GetUserParameter()->UpdateDpiConfig(kConfigDpi);
    const int32_t grid[maco::kCullLimitCount] = {0, 0, kSortCount, kSortCount, kMaxGrid};
    vitrel::Value limits;
    if (!limits.SetBytes(grid, sizeof grid, vitrel::kValueBytes)) return Fail("no cull limits");
    states()->SetValue(vitrel::kValueStateGrid, limits);
    // The host's show options: the region turns the standard base map on.
    // Set here as the host's show-option word would set them (the step from
    // that word to the options is not in the tree).
    states()->SetBool(maco::kBoolStateShowRegion, true);
    states()->SetBool(maco::kBoolStateShowRoad, true);
    // A started view with the quad-tree option on: the quad and preload
    // culls run.
    states()->SetBool(maco::kBoolStateViewStarted, true);
    states()->SetBool(maco::kBoolStateQuadTreeLoad, true);
    if (Source() == nullptr || Source()->GetLoader() == nullptr) return Fail("the standard scene has no loader");
    // A drawing view shows the engine's default day style, as a map view
    // installs it.
    if (draw && !ShowDefaultStyle(kDefaultDayBaseStyleName, kDayStyleHash)) return Fail("no default style");
    nowMs_ = kStartMs;
    return true;
  }

  // Installs the named default style as the view's base style; false when
  // the style framework does not take it.
  bool ShowDefaultStyle(const char* name, uint32_t nameHash) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    CZvStyleFramework* styles = view_->GetViewControlers()->GetStyleFramework();
    if (styles == nullptr || !FindDefaultStyleResource(name, &data, &length)) return false;
    return styles->SetStyleData(data, static_cast<int32_t>(length), 0, style_framework::kStyleTypeStaticBase, nameHash,
                                nameHash, 0) == 0;
  }

  // The view goes first (its observers leave the data service), then the
  // data path and the server.
  void Close() {
    view_.reset();
    plugin_ = nullptr;
    render_.reset();
    if (rs_) rs_->Destroy();
    rs_.Reset();
    if (veld::sd::SDTileServiceImpl* service = dataManager_.getSDTileService()) service->unInit();
    host_.reset();
    server_.stop();
  }

  void Look(double lon, double lat, float zoom) {
    camera()->setCenter(CamLonLatToWorld(vitrel::Vector3d(lon, lat, 0.0)), zoom);
    camera()->setPitch(0.0f);
    camera()->recalculate();
  }
  // Looks straight down at a point of the fixture city (world units of its
  // world-grid tile); false when the anchor tile has no bounds.
  bool LookAtCity(double x, double y, float zoom) {
    vitrel::Vector3d world;
    if (!CityPointInView(anchor_, x, y, &world)) return false;
    camera()->setCenter(world, zoom);
    camera()->setPitch(0.0f);
    camera()->recalculate();
    return true;
  }
  // The view's centre moved by `dx` world units to the east.
  void PanBy(double dx) {
    vitrel::Vector3d centre = camera()->param().center;
    centre.x += dx;
    camera()->setCenter(centre, camera()->param().zoomLevel);
    camera()->recalculate();
  }

  // One logic frame as the map view runs it; `moved` says whether the map
  // changed since the last one.
  void Frame(bool moved) {
    nowMs_ += kFrameMs;
    stillFrames_ = moved ? 1 : stillFrames_ + 1;
    states()->SetInt(maco::kIntStateMapStateFrames, stillFrames_);
    vitrel::FrameRecord& record = render_->GetFrameRecord();
    record.logic_begin_ms = nowMs_;
    ++record.logic_frame_count;
    // As the map view's frame step: the culls' view of this frame and the
    // runtime state the scenes and layers read.
    view_->PublishCullView();
    view_->UpdateRuntimeState();
    render_->UpdateLogic(0);
    // With the label frame on, the frame ends with the render controller's
    // post-render step, which ends the view's first-frame mode.
    if (labelFrame_) view_->GetViewControlers()->GetRenderControler()->PostRenderMap();
  }
  // The label frame a map view runs: the host's POI show option (which
  // shows the point, road and lane names) on, and every logic frame ended
  // by the render controller's post-render step. Labels are collected once
  // the label tiles in view are ready or the collection window has passed
  // (wall clock); showing them takes the map view's collision pass, which
  // this view does not have.
  void UseLabelFrame() {
    labelFrame_ = true;
    states()->SetBool(maco::kBoolStateShowPoi, true);
  }
  // The render thread's share of a frame: committed resources get their
  // GPU objects.
  void RenderFrame() {
    render_->GetResourceQueue()->Flush();
    render_->GetResourceQueue()->Process(kRenderBudgetMs);
  }
  // The frame's hand-over and the render thread's whole frame: committed
  // resources get their GPU objects and the view's pipeline draws what the
  // last logic frame laid out into the surface.
  void DrawFrame() {
    render_->CommitFrame(kRenderBudgetMs);
    render_->DrawFrame(kRenderBudgetMs);
  }
  // The surface's pixels, RGBA rows from the top.
  std::vector<uint8_t> ReadSurface() const {
    std::vector<uint8_t> bottomUp = egl_.ReadPixels();
    std::vector<uint8_t> rows(bottomUp.size());
    const size_t stride = static_cast<size_t>(surfaceWidth_) * 4;
    if (bottomUp.size() != stride * static_cast<size_t>(surfaceHeight_)) return {};
    for (int32_t y = 0; y < surfaceHeight_; ++y) {
      memcpy(rows.data() + static_cast<size_t>(surfaceHeight_ - 1 - y) * stride,
             bottomUp.data() + static_cast<size_t>(y) * stride, stride);
    }
    return rows;
  }
  int32_t surfaceWidth() const { return surfaceWidth_; }
  int32_t surfaceHeight() const { return surfaceHeight_; }

  maco::TileSource* Source() {
    auto* scene = dynamic_cast<maco::MapCoreScene*>(render_->GetSceneManager()->FindScene(kStandardSceneId).Get());
    return scene != nullptr ? scene->GetSource() : nullptr;
  }
  std::vector<vitrel::SmartPtr<maco::GridBase>> VisibleGrids() {
    std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
    if (maco::TileSource* source = Source()) {
      source->GetVisibleGrids()->WithLock([&grids](maco::TileGroup::Grids& all) { grids = all; });
    }
    return grids;
  }
  // The visible grids of the view's level and how many of them are complete.
  size_t CountAtViewLevel(size_t* complete) {
    size_t count = 0;
    size_t done = 0;
    for (const auto& grid : VisibleGrids()) {
      if (maco::GridKeyLevel(grid->GetGuid()) != kViewLevel) continue;
      ++count;
      auto* common = static_cast<CZvCommonGrid*>(grid.Get());
      if (common->GetCurrentResource() != nullptr &&
          common->GetCurrentResource()->GetState() == vitrel::kTileComplete) {
        ++done;
      }
    }
    if (complete != nullptr) *complete = done;
    return count;
  }

  // Whether the road scene shows tiles and every one of them is known to
  // have no data or is complete with its lines laid out in a logic frame
  // (the road layout notes the first frame whose render queues hold them),
  // so that the frames drawn from then on show the roads.
  bool RoadTilesLaidOut() {
    auto* scene = dynamic_cast<maco::MapCoreScene*>(render_->GetSceneManager()->FindScene(kRoadSceneId).Get());
    maco::TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
    if (source == nullptr) return false;
    size_t count = 0;
    size_t ready = 0;
    source->GetVisibleGrids()->WithLock([&count, &ready](maco::TileGroup::Grids& grids) {
      for (const auto& grid : grids) {
        ++count;
        auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
        CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
        if (resource == nullptr) continue;
        if (resource->GetState() == vitrel::kTileNoData ||
            (grid->GetCompleteResource() != nullptr && resource->GetLaidOutFrame() != 0)) {
          ++ready;
        }
      }
    });
    return count > 0 && ready == count;
  }

  CZvMapCameraControl* camera() { return view_->GetUserParameter()->getCameraControlSet()->mapCamera(); }
  vitrel::StateMachine* states() { return render_->GetStateMachine(); }
  vitrel::Framework* render() { return render_.get(); }
  vitrel::OGLRenderSystem* renderSystem() { return rs_.Get(); }
  CZvOrvoFramework* view() { return view_.get(); }
  host_network::LoopbackTileServer& server() { return server_; }
  const Anchor& anchor() const { return anchor_; }
  Counters& counters() { return counters_; }
  size_t tileCount() const { return tileCount_; }
  // The finest level of the served base-map tiles (set before Open; the
  // building scene asks for tiles one level finer than the standard one).
  void SetMaxTileLevel(int32_t level) { maxTileLevel_ = level; }
  // The map configuration document the map core starts from (set before
  // Open; the built-in document unless set).
  void SetMapConfig(std::string document) { mapConfig_ = std::move(document); }
  // Depth and stencil bits the surface has at least (set before Open). The
  // surface has a device window's 24 and 8 unless a test asks for less:
  // drawing that tests depth against the buildings, or the stencil, passes
  // whatever it draws without them.
  void SetDepthStencilBits(int32_t depth, int32_t stencil) {
    depthBits_ = depth;
    stencilBits_ = stencil;
  }
  const std::string& error() const { return error_; }

 private:
  static constexpr int32_t kStandardSceneId = 1;
  static constexpr int32_t kRoadSceneId = 2;
  static constexpr int32_t kRenderBudgetMs = 1000;

  bool Fail(const char* what) {
    error_ = what;
    return false;
  }

  Anchor anchor_;
  size_t tileCount_ = 0;
  int32_t maxTileLevel_ = kViewLevel;
  std::string mapConfig_;
  int32_t depthBits_ = devkit::HeadlessEglOptions().depth_bits;
  int32_t stencilBits_ = devkit::HeadlessEglOptions().stencil_bits;
  int32_t surfaceWidth_ = kSurface;
  int32_t surfaceHeight_ = kSurface;
  Counters counters_;
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  veld::DataManagerImp dataManager_;
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  std::unique_ptr<vitrel::Framework> render_;
  vitrel::SmartPtr<CityPlugin> plugin_;
  std::unique_ptr<CZvOrvoFramework> view_;
  int64_t nowMs_ = kStartMs;
  bool labelFrame_ = false;
  int32_t stillFrames_ = 1;
  std::string error_;
};

// The building scene's visible grids of a view (empty without the scene).
inline std::vector<vitrel::SmartPtr<maco::GridBase>> BuildingGrids(CityView& view) {
  std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
  auto* scene = dynamic_cast<maco::BuildingScene*>(
      view.render()->GetSceneManager()->FindScene(maco::kBuildingSceneTypeCode).Get());
  if (scene != nullptr && scene->GetSource() != nullptr) {
    scene->GetSource()->GetVisibleGrids()->WithLock([&grids](maco::TileGroup::Grids& all) { grids = all; });
  }
  return grids;
}

// The standard tiles of the view's level are complete, and so is every
// building tile (or it has no data).
inline bool BuildingsSettled(CityView& view) {
  size_t complete = 0;
  const size_t count = view.CountAtViewLevel(&complete);
  if (count == 0 || complete != count) return false;
  const std::vector<vitrel::SmartPtr<maco::GridBase>> grids = BuildingGrids(view);
  for (const auto& grid : grids) {
    CZvCommonGridResource* resource = static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource();
    const int32_t state = resource != nullptr ? resource->GetState() : -1;
    if (state != vitrel::kTileComplete && state != vitrel::kTileNoData) return false;
  }
  return !grids.empty();
}

// Waits of the whole-frame tests: a generous bound (the machine may be
// loaded) and the pause between two frames.
constexpr auto kFrameWaitBound = std::chrono::seconds(240);
constexpr auto kFrameWaitPause = std::chrono::milliseconds(1);
// Frames drawn before a whole-frame test reads the surface back.
constexpr int kCalmFrames = 4;
// The camera table a device's configuration gives the view: its levels and
// every level's maximum pitch, field of view and far horizon.
constexpr int32_t kCameraLevels = 21;
constexpr float kCameraMaxPitch = 65.0f;
constexpr float kCameraFieldOfView = 60.0f;
constexpr float kCameraHorizonFar = 40.0f;

// Gives the view the device camera table; false when the table does not
// make a value.
inline bool SetDeviceCameraTable(CityView& view) {
  float table[kCameraLevels][3] = {};
  for (auto& row : table) {
    row[0] = kCameraMaxPitch;
    row[1] = kCameraFieldOfView;
    row[2] = kCameraHorizonFar;
  }
  vitrel::Value cameras;
  if (!cameras.SetBytes(table, sizeof table, vitrel::kValueBytes)) return false;
  view.states()->SetValue(vitrel::kValueStateCamerasPortrait, cameras);
  return true;
}

// Draws frames until done() holds or the wait bound passes; done()'s last
// answer.
template <typename Predicate>
bool RunFramesUntil(CityView& view, Predicate done) {
  const auto end = std::chrono::steady_clock::now() + kFrameWaitBound;
  while (std::chrono::steady_clock::now() < end) {
    view.Frame(false);
    view.DrawFrame();
    if (done()) return true;
    std::this_thread::sleep_for(kFrameWaitPause);
  }
  return done();
}

// Draws the calm frames of a still view and reads the surface back.
inline std::vector<uint8_t> DrawCalmFrames(CityView& view) {
  for (int i = 0; i < kCalmFrames; ++i) {
    view.Frame(false);
    view.DrawFrame();
  }
  return view.ReadSurface();
}

// Looks straight down at `city`'s park-and-river point (see
// ParkAndRiverPoint) at kViewZoom; false without the park or the river, or
// when the anchor tile has no bounds.
inline bool LookAtParkAndRiver(CityView& view, const bmd::FixtureCity& city) {
  double x = 0.0;
  double y = 0.0;
  return ParkAndRiverPoint(city, &x, &y) && view.LookAtCity(x, y, kViewZoom);
}

// Looks at the city's anchor at `zoom` and tilts the camera to `pitch`; the
// view's map camera.
inline CZvMapCameraControl* LookAtAnchorPitched(CityView& view, float zoom, float pitch) {
  const Anchor& anchor = view.anchor();
  view.Look(anchor.lon, anchor.lat, zoom);
  CZvMapCameraControl* camera = view.camera();
  camera->setPitch(pitch);
  camera->recalculate();
  return camera;
}

// A layout node that runs a function in its own layout.
class FunctionLayoutNode : public vitrel::LayoutNode {
 public:
  void DoLayout(vitrel::LayoutParameter* lp) override {
    if (draw) draw(lp);
    vitrel::LayoutNode::DoLayout(lp);
  }
  std::function<void(vitrel::LayoutParameter*)> draw;
};

}  // namespace cityview
