// The fixture city's POI names through a map view's label frame. A map
// view (its frame step, its per-view framework, its collision controller
// and label collision mediator) reads the city's POI tiles from the tile
// server on loopback through the engine's data module; the label scene's
// refresh collects the POI labels of the visible POI grids, and the
// collision controller's pass hands them to the label mediator, which fills
// the labels manager's current map from the collection and registers each
// label with the view's collision system.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/service_ids.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "glyph/label_base/base_label_item.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/collector/label_collector_ids.h"
#include "labels/line/line_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/view_label_component.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/base36.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/poi/poi_constants.h"
#include "map_data/engine/data_module.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/data_manager.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/business/default_map_profile.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/exposure_manager.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_tap_messages.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/collision/label/label_collision_mediator.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/map_view_collision_services.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "style/framework/style_framework_constants.h"
#include "style/framework/zv_style_framework.h"

namespace city_poi_labels {
namespace {

constexpr uint64_t kCitySeed = 23;
constexpr int32_t kEngineId = 62;
constexpr int32_t kSide = 512;
constexpr int32_t kFrameArg = 16;
// At zoom 15 the POI scene shows level-15 tiles of 256 pixels: the 512-pixel
// view centred on a tile corner shows the 2 x 2 tiles around it.
constexpr float kZoom = 15.0f;
constexpr int32_t kPoiLevel = 15;
// The map core's standard scene.
constexpr int32_t kStandardSceneId = 1;
// The city's level-14 tile cut into 8 x 8 cells of a level-15 tile each.
constexpr int32_t kCells = 8;
// Cull limits of the view: keys of a covering at most, spiral entries.
constexpr int32_t kMaxGrid = 300;
constexpr int32_t kSortCount = 729;
constexpr char kTileRoutePath[] = "ws/render/bmd/tile/";
// POI labels the view collects at least.
constexpr size_t kMinLabels = 5;
// POI names shown at least: the default profile's cards are 256 x 64 pixels
// (text scale 2 at density 1), half the 512-pixel view across, and only
// cards whole inside the view are shown.
constexpr size_t kMinShown = 3;
constexpr double kCardWidthPx = 256.0;
constexpr double kCardHeightPx = 64.0;
// A level-15 cell across the view at zoom 15, and the room a card keeps
// from the view's edges when the view is chosen.
constexpr double kCellPx = 256.0;
constexpr double kCardRoomPx = 8.0;
// The places the view may look at: this many steps a level-15 cell.
constexpr int32_t kViewStepsPerCell = 8;
// A card may stick out of the view by less than this (the collision pass
// tests whole pixels).
constexpr float kFrameEdgePx = 1.0f;
// Waits: a generous bound on a loaded machine, the pause between frames.
constexpr auto kWaitBound = std::chrono::seconds(240);
constexpr auto kFramePause = std::chrono::milliseconds(2);
// Frames a registered set of labels gets to reach its collision results,
// frames in a row the shown set must hold to count as settled, and the
// still-camera frames that must keep it.
constexpr int32_t kSettleFrameBound = 5000;
constexpr int32_t kSettledFrames = 3;
constexpr int32_t kStillFrames = 10;

// The application context's host module, answering for the data module.
class DataModuleHost : public orvo_app::IContextModule {
 public:
  explicit DataModuleHost(data_engine::DataModule* module) : module_(module) {}
  bool init(int32_t) override { return true; }
  bool start(int32_t) override { return true; }
  void* queryService(int32_t serviceId) override {
    return serviceId == orvo_app::kServiceDataModule ? static_cast<orvo_app::IAppModule*>(module_) : nullptr;
  }

 private:
  data_engine::DataModule* module_;
};

class CityPoiLabelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    anchor_ = bmd::CityLonLatAnchor();
    bmd::LonLatSetOptions options;
    options.maxLevel = kPoiLevel;
    host_network::LoopbackTileSet base;
    host_network::LoopbackTileSet pois;
    ASSERT_TRUE(bmd::MakeLonLatTileSet(kCitySeed, anchor_, bmd::MakeFixtureTileSet, &base, options));
    ASSERT_TRUE(bmd::MakeLonLatTileSet(kCitySeed, anchor_, bmd::MakeFixturePoiTileSet, &pois, options));
    ASSERT_TRUE(server_.start());
    server_.setTileSet(std::move(base));
    server_.setTileSet(static_cast<int>(bmd::kDataTypePoi), std::move(pois));
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
    relay->registerRoute(hosts.httpRenderHost + kTileRoutePath, lbs::network::getOrvoNetworkService());
    relay->setHost(lbs::network::kHostKeyHttpRender, hosts.httpRenderHost);
    network_ = std::make_unique<host_network::InstalledHostNetwork>();

    // The engine's data module: the map view's framework takes its provider.
    module_.startModule(nullptr);
    auto* provider = dynamic_cast<veld::DataManagerImp*>(module_.getSDDataProvider());
    ASSERT_NE(provider, nullptr);
    veld::sd::SDTileServiceImpl* service = provider->getSDTileService();
    ASSERT_NE(service, nullptr);
    // The started module's tile service runs already; a provider of a
    // module that did not start it gets it started here.
    service->init(veld::sd::SDTileRequestConfig());
    moduleHost_ = std::make_unique<DataModuleHost>(&module_);
    orvo_app::AppContext::get().registerModule(orvo_app::AppContext::kModuleHost, moduleHost_.get());

    devkit::HeadlessEglOptions egl;
    ASSERT_TRUE(egl_.Init(egl));
    const veld::MapViewInitParam param = veld::maptest::SameThreadViewInit(kEngineId, 0, kSide, kSide);
    view_ = veld::maptest::MakeTestView(param, &resources_);
    ASSERT_TRUE(view_->isUsable());
    camera()->setViewport(0, 0, kSide, kSide, 1.0f);
    // The window size as the host's posture gives it: the collision
    // controller's passes cover it.
    camera()->setWindowSize(kSide, kSide, 1.0f);
    // The engine's default map profile, as the render device sets every
    // new map view up.
    veld::MapViewInitParam init;
    veld::ApplyDefaultMapProfile(states(), &init, map().getInnerMapEnv());
    vitrel::StateMachine* s = states();
    const int32_t grid[maco::kCullLimitCount] = {0, 0, kSortCount, kSortCount, kMaxGrid};
    vitrel::Value limits;
    ASSERT_TRUE(limits.SetBytes(grid, sizeof grid, vitrel::kValueBytes));
    s->SetValue(vitrel::kValueStateGrid, limits);
    // The host's show options as its show-option word would set them: the
    // base map, the POIs and their labels.
    s->SetBool(vitrel::kBoolStateMapRunning, true);
    s->SetBool(maco::kBoolStateShowRegion, true);
    s->SetBool(maco::kBoolStateViewStarted, true);
    s->SetBool(maco::kBoolStateQuadTreeLoad, true);
    s->SetBool(maco::kPoiBoolPointLabels, true);
    s->SetBool(veld::labelcollect::kBoolStandardPoiLabels, true);
  }

  void TearDown() override {
    view_ = nullptr;
    orvo_app::AppContext::get().registerModule(orvo_app::AppContext::kModuleHost, nullptr);
    if (veld::DataManagerImp* provider = dynamic_cast<veld::DataManagerImp*>(module_.getSDDataProvider())) {
      if (veld::sd::SDTileServiceImpl* service = provider->getSDTileService()) service->unInit();
    }
    module_.stop();
    network_.reset();
    server_.stop();
  }

  veld::CMapView& map() { return view_->getMapView(); }
  vitrel::StateMachine* states() { return view_->GetFramework()->GetStateMachine(); }
  CZvMapCameraControl* camera() { return map().getFramework()->GetUserParameter()->getCameraControlSet()->mapCamera(); }
  veld::LabelsManager* manager() {
    veld::LabelScene* scene = veld::FindViewLabelScene(map().GetMapEnv());
    return scene != nullptr ? scene->GetLabelsManager() : nullptr;
  }
  veld::LabelCollisionMediator* mediator() {
    veld::MapCollisionController* controller = map().parts().resources.getCollisionController();
    return controller != nullptr ? static_cast<veld::LabelCollisionMediator*>(controller->getLabelMediator()) : nullptr;
  }

  // One frame of the view: its logic step and the end of its frame.
  void Frame() {
    map().parts().frameStep.Culling(kFrameArg);
    map().parts().frameStep.endOfFrame(kFrameArg);
  }
  template <typename Predicate>
  bool RunUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kWaitBound;
    while (std::chrono::steady_clock::now() < end) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(kFramePause);
    }
    return done();
  }

  // The city's POIs get a label style under their key pairs (name id and
  // the level of the city tile they were cut from).
  void StyleThePois(const bmd::FixtureCity& city) {
    veld::ViewPointLabels* labels = map().getFramework()->GetPointLabels();
    ASSERT_NE(labels, nullptr);
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    for (int32_t level = veld::kPointLabelMinLevel; level <= veld::kPointLabelMaxLevel; ++level) {
      holder->PutRecord(level, veld::kMapCoreLabelBaseState, 0, record);
    }
    for (const bmd::FixtureCity::Poi& poi : city.pois()) {
      for (uint32_t level = 0; level <= static_cast<uint32_t>(bmd::kWorldLevelBits); ++level) {
        labels->GetProvider()->PutStyle(maco::StyleKeyOf(poi.name_id, level), static_cast<int32_t>(poi.name_id), 0,
                                        holder);
      }
    }
  }

  // Looks at the place of the city, on a grid of kViewStepsPerCell steps a
  // level-15 cell, where the most POI cards fit inside the view apart from
  // each other: the POIs whose cards, centred on them, keep kCardRoomPx
  // inside the view's edges, taken by priority, each card kept when it
  // overlaps none kept before (as the collision pass takes them); among
  // the places with the most such cards, the one with the most POIs in
  // the view.
  bool LookAtTheCornerWithRoomForCards(const bmd::FixtureCity& city) {
    const double span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
    const double ox = double{bmd::kCityColumn14} * span;
    const double oy = double{bmd::kCityRow14} * span;
    struct Card {
      double x, y;  // view pixels
      uint16_t priority;
    };
    std::vector<std::pair<double, double>> at;  // cells
    for (const bmd::FixtureCity::Poi& poi : city.pois()) {
      at.emplace_back((poi.at.x - ox) / span * kCells, (poi.at.y - oy) / span * kCells);
    }
    std::pair<size_t, size_t> best{0, 0};
    double bestX = 0.0;
    double bestY = 0.0;
    for (int32_t sx = kViewStepsPerCell; sx < (kCells - 1) * kViewStepsPerCell; ++sx) {
      for (int32_t sy = kViewStepsPerCell; sy < (kCells - 1) * kViewStepsPerCell; ++sy) {
        const double cx = static_cast<double>(sx) / kViewStepsPerCell;
        const double cy = static_cast<double>(sy) / kViewStepsPerCell;
        size_t inView = 0;
        std::vector<Card> fitting;
        for (size_t k = 0; k < at.size(); ++k) {
          const double x = kSide / 2.0 + (at[k].first - cx) * kCellPx;
          const double y = kSide / 2.0 + (at[k].second - cy) * kCellPx;
          if (x < 0 || y < 0 || x >= kSide || y >= kSide) continue;
          ++inView;
          const double rx = kCardWidthPx / 2.0 + kCardRoomPx;
          const double ry = kCardHeightPx / 2.0 + kCardRoomPx;
          if (x >= rx && x <= kSide - rx && y >= ry && y <= kSide - ry)
            fitting.push_back({x, y, city.pois()[k].priority});
        }
        std::stable_sort(fitting.begin(), fitting.end(),
                         [](const Card& a, const Card& b) { return a.priority > b.priority; });
        std::vector<Card> kept;
        for (const Card& c : fitting) {
          bool free = true;
          for (const Card& k : kept) {
            if (fabs(c.x - k.x) < kCardWidthPx + kCardRoomPx && fabs(c.y - k.y) < kCardHeightPx + kCardRoomPx) {
              free = false;
            }
          }
          if (free) kept.push_back(c);
        }
        const std::pair<size_t, size_t> score{kept.size(), inView};
        if (score > best) {
          best = score;
          bestX = cx;
          bestY = cy;
        }
      }
    }
    return best.first >= kMinShown && CentreOn(bestX, bestY);
  }

  // Looks at two POIs whose cards overlap inside the view, centred between
  // them, with no other POI's card on either: of all such pairs, the two
  // whose priorities differ most. Their names, the greater priority's
  // first.
  bool LookAtTwoPoisContendingForRoom(const bmd::FixtureCity& city, std::string* winner, std::string* loser) {
    const double span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
    const double ox = double{bmd::kCityColumn14} * span;
    const double oy = double{bmd::kCityRow14} * span;
    const std::vector<bmd::FixtureCity::Poi>& pois = city.pois();
    // In view pixels at kZoom, from the city's north-west corner.
    auto px = [&](const bmd::FixtureCity::Poi& p) { return (p.at.x - ox) / span * kCells * kCellPx; };
    auto py = [&](const bmd::FixtureCity::Poi& p) { return (p.at.y - oy) / span * kCells * kCellPx; };
    auto overlap = [&](const bmd::FixtureCity::Poi& a, const bmd::FixtureCity::Poi& b) {
      return fabs(px(a) - px(b)) < kCardWidthPx + kCardRoomPx && fabs(py(a) - py(b)) < kCardHeightPx + kCardRoomPx;
    };
    const double limit = (kCells - 1) * kCellPx;
    int32_t bestGap = 0;
    const bmd::FixtureCity::Poi* first = nullptr;
    const bmd::FixtureCity::Poi* second = nullptr;
    for (size_t i = 0; i < pois.size(); ++i) {
      for (size_t j = i + 1; j < pois.size(); ++j) {
        const auto& a = pois[i];
        const auto& b = pois[j];
        // Both cards inside the view centred between them, overlapping.
        if (fabs(px(a) - px(b)) > kSide - kCardWidthPx - 2 * kCardRoomPx ||
            fabs(py(a) - py(b)) > kCardHeightPx - kCardRoomPx) {
          continue;
        }
        const double mx = (px(a) + px(b)) / 2;
        const double my = (py(a) + py(b)) / 2;
        if (mx < kCellPx || my < kCellPx || mx > limit || my > limit) continue;
        bool alone = true;
        for (size_t k = 0; k < pois.size() && alone; ++k) {
          if (k != i && k != j && (overlap(pois[k], a) || overlap(pois[k], b))) alone = false;
        }
        const int32_t gap = abs(static_cast<int32_t>(a.priority) - static_cast<int32_t>(b.priority));
        if (alone && gap > bestGap) {
          bestGap = gap;
          first = a.priority > b.priority ? &a : &b;
          second = a.priority > b.priority ? &b : &a;
        }
      }
    }
    if (first == nullptr) return false;
    *winner = first->name_en;
    *loser = second->name_en;
    return CentreOn((px(*first) + px(*second)) / 2 / kCellPx, (py(*first) + py(*second)) / 2 / kCellPx);
  }

  // Looks straight down at kZoom on the point `cx`, `cy` level-15 cells
  // east and south of the city's north-west corner.
  bool CentreOn(double cx, double cy) {
    maco::GridRect rect{};
    if (!maco::GetGridKeyBounds(rect, maco::MakeGridKey(bmd::kLonLatAnchorLevel, anchor_.x, anchor_.y), true)) {
      return false;
    }
    const double fx = cx / kCells;
    const double fy = cy / kCells;
    const vitrel::Vector3d centre(rect.left + fx * (static_cast<double>(rect.right) - rect.left),
                                  rect.top + fy * (static_cast<double>(rect.bottom) - rect.top), 0.0);
    camera()->setCenter(centre, kZoom);
    camera()->setPitch(0.0f);
    camera()->recalculate();
    return true;
  }

  // The POI labels of the labels manager's current map.
  std::vector<veld::PointLabelItem*> CurrentPoiLabels() {
    std::vector<veld::PointLabelItem*> out;
    veld::LabelsManager* labels = manager();
    if (labels == nullptr) return out;
    for (const auto& entry : labels->GetCurrentMap()) {
      auto* label = dynamic_cast<veld::PointLabelItem*>(entry.second.Get());
      if (label != nullptr && label->kind == veld::kLabelKindPoint) out.push_back(label);
    }
    return out;
  }
  // Each current POI label is registered with the label mediator.
  bool AllRegistered() {
    veld::LabelsManager* labels = manager();
    veld::LabelCollisionMediator* label = mediator();
    if (labels == nullptr || label == nullptr) return false;
    for (const auto& entry : labels->GetCurrentMap()) {
      if (label->labelEntries().count(entry.first) == 0) return false;
    }
    return true;
  }
  // The POI labels the label frame shows: those in a show group of either
  // show class whose last collision result showed them, by key.
  std::map<uint64_t, veld::PointLabelItem*> ShownPoiLabels() {
    std::map<uint64_t, veld::PointLabelItem*> out;
    veld::LabelsManager* labels = manager();
    if (labels == nullptr) return out;
    for (int32_t showClass : {0, 1}) {
      for (const auto& entry : labels->GetShowKeys(showClass)) {
        auto* label = dynamic_cast<veld::PointLabelItem*>(entry.second.Get());
        if (label != nullptr && label->kind == veld::kLabelKindPoint && label->collision_visible != 0) {
          out[entry.first] = label;
        }
      }
    }
    return out;
  }
  // A card rectangle lies inside the view (the collision pass tests whole
  // pixels).
  static bool InsideTheView(const veld::CardCollisionRect& r) {
    return r.left > -kFrameEdgePx && r.top > -kFrameEdgePx && r.right < kSide + kFrameEdgePx &&
           r.bottom < kSide + kFrameEdgePx;
  }
  static std::set<uint64_t> KeysOf(const std::map<uint64_t, veld::PointLabelItem*>& labels) {
    std::set<uint64_t> keys;
    for (const auto& entry : labels) keys.insert(entry.first);
    return keys;
  }
  // Frames until at least `minShown` POI labels show and the shown set has
  // held for kSettledFrames frames in a row; false after kSettleFrameBound
  // frames.
  bool SettleShownLabels(size_t minShown = kMinShown) {
    std::set<uint64_t> last;
    int32_t held = 0;
    for (int32_t frame = 0; frame < kSettleFrameBound; ++frame) {
      Frame();
      const std::set<uint64_t> shown = KeysOf(ShownPoiLabels());
      held = shown == last ? held + 1 : 0;
      last = shown;
      if (shown.size() >= minShown && held >= kSettledFrames) return true;
      std::this_thread::sleep_for(kFramePause);
    }
    return false;
  }
  std::string Describe() {
    veld::LabelsManager* labels = manager();
    veld::LabelCollisionMediator* label = mediator();
    return "current map " + std::to_string(labels != nullptr ? labels->GetCurrentMap().size() : 0) + ", entries " +
           std::to_string(label != nullptr ? label->labelEntryCount() : 0) + ", shown " +
           std::to_string(ShownPoiLabels().size()) + PoiGrids() + Cards();
  }
  // Each current POI label: name, priority, where its anchor is, whether
  // it is shown and its card's rectangle.
  std::string Cards() {
    std::ostringstream text;
    const std::map<uint64_t, veld::PointLabelItem*> shown = ShownPoiLabels();
    for (veld::PointLabelItem* label : CurrentPoiLabels()) {
      std::string name;
      label->names().GetCardName(&name);
      vitrel::Vector3f screen;
      camera()->worldToScreen(vitrel::Vector3d(label->world_x, label->world_y, 0.0), screen);
      std::vector<veld::CardCollisionRect> rects;
      label->collision().CollectRects(map().GetMapEnv(), &rects, false, false);
      text << "\n  " << name << " priority " << label->priority << " at " << screen.x << "," << screen.y
           << (shown.count(label->GetLabelKey()) != 0 ? " shown" : " hidden");
      if (!rects.empty()) {
        text << " card " << rects[0].left << "," << rects[0].top << "," << rects[0].right << "," << rects[0].bottom;
      }
    }
    return text.str();
  }
  std::string PoiGrids() {
    std::string text = "; poi grids:";
    auto* scene = dynamic_cast<maco::MapCoreScene*>(
        map().GetMapEnv()->GetSceneManager()->FindScene(maco::kPoiSceneTypeCode).Get());
    maco::TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
    if (source != nullptr) {
      source->GetVisibleGrids()->WithLock([&](maco::TileGroup::Grids& grids) {
        for (const auto& g : grids) {
          auto* r = static_cast<CZvCommonGrid*>(g.Get())->GetCurrentResource();
          text += " " + std::to_string(maco::GridKeyLevel(g->GetGuid())) + "=" +
                  std::to_string(r != nullptr ? r->GetState() : -1);
        }
      });
    }
    return text;
  }

  bmd::LonLatAnchor anchor_;
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> network_;
  data_engine::OrvoAppDataModuleImp module_;
  std::unique_ptr<DataModuleHost> moduleHost_;
  devkit::HeadlessEgl egl_;
  veld::MapViewResourceManager resources_;
  vitrel::SmartPtr<veld::MapBaseViewImpl> view_;
};

TEST_F(CityPoiLabelsTest, ThePoiNamesOfTheVisibleTilesReachTheLabelMediator) {
  const bmd::FixtureCity city(kCitySeed);
  StyleThePois(city);
  ASSERT_TRUE(LookAtTheCornerWithRoomForCards(city));
  ASSERT_NE(manager(), nullptr) << "the view has its label scene";
  ASSERT_NE(mediator(), nullptr) << "the view's collision controller has its label mediator";
  // Cards take their icons from the view's texture cache; road names draw
  // through the view's line label glyph sink.
  EXPECT_NE(map().getFramework()->GetPointLabels()->GetServices().icons, nullptr);
  EXPECT_NE(veld::GetLineLabelGlyphSink(map().GetMapEnv()), nullptr);

  ASSERT_TRUE(RunUntil([this] { return CurrentPoiLabels().size() >= kMinLabels && AllRegistered(); })) << Describe();

  // The city's POIs by name: every collected label is one of them, at most
  // once, and lies in one of the visible POI grids' tiles.
  std::set<std::string> names;
  for (const bmd::FixtureCity::Poi& poi : city.pois()) names.insert(poi.name_en);
  std::set<std::string> seen;
  for (veld::PointLabelItem* label : CurrentPoiLabels()) {
    std::string name;
    ASSERT_TRUE(label->names().GetCardName(&name));
    EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " collected twice";
  }
  EXPECT_EQ(mediator()->labelEntryCount(), manager()->GetCurrentMap().size()) << Describe();

  // The collision controller's tile index of the frame reads the visible
  // grids of the view's first map scene (the standard scene), in their
  // order.
  std::vector<uint64_t> keys;
  map().parts().resources.getCollisionServices()->readVisibleGridKeys(&keys);
  auto* first =
      dynamic_cast<maco::MapCoreScene*>(map().GetMapEnv()->GetSceneManager()->FindScene(kStandardSceneId).Get());
  ASSERT_NE(first, nullptr);
  std::vector<uint64_t> visible;
  first->GetSource()->GetVisibleGrids()->WithLock([&visible](maco::TileGroup::Grids& grids) {
    for (const auto& grid : grids) visible.push_back(grid->GetGuid());
  });
  EXPECT_FALSE(keys.empty());
  EXPECT_EQ(keys, visible);
}

// Each POI name is ordered by its POI's priority in the tile: of two POIs
// whose cards would overlap, the one of the greater priority is shown and
// the other is not (every name had the same order key, so which one won
// followed the labels' keys, and a district's or a park's name could lose
// to a kiosk's).
TEST_F(CityPoiLabelsTest, OfTwoPoisContendingForRoomTheGreaterPriorityIsShown) {
  const bmd::FixtureCity city(kCitySeed);
  StyleThePois(city);
  std::string winner, loser;
  ASSERT_TRUE(LookAtTwoPoisContendingForRoom(city, &winner, &loser));
  ASSERT_TRUE(RunUntil([this] { return CurrentPoiLabels().size() >= 2 && AllRegistered(); })) << Describe();
  ASSERT_TRUE(SettleShownLabels(1)) << Describe();
  std::map<std::string, uint16_t> priorities;
  for (const bmd::FixtureCity::Poi& poi : city.pois()) priorities[poi.name_en] = poi.priority;
  std::set<std::string> current, shown;
  for (veld::PointLabelItem* label : CurrentPoiLabels()) {
    std::string name;
    ASSERT_TRUE(label->names().GetCardName(&name));
    ASSERT_EQ(priorities.count(name), 1u) << name;
    EXPECT_EQ(label->priority, static_cast<uint64_t>(priorities[name])) << name;
    current.insert(name);
  }
  for (const auto& entry : ShownPoiLabels()) {
    std::string name;
    ASSERT_TRUE(entry.second->names().GetCardName(&name));
    shown.insert(name);
  }
  ASSERT_EQ(current.count(winner), 1u) << Describe();
  ASSERT_EQ(current.count(loser), 1u) << Describe();
  EXPECT_EQ(shown.count(winner), 1u) << winner << " (priority " << priorities[winner] << ") is not shown; "
                                     << Describe();
  EXPECT_EQ(shown.count(loser), 0u) << loser << " (priority " << priorities[loser] << ") is shown; " << Describe();
}

TEST_F(CityPoiLabelsTest, ThePoiNamesShownDoNotOverlapAndHoldUnderAStillCamera) {
  const bmd::FixtureCity city(kCitySeed);
  StyleThePois(city);
  ASSERT_TRUE(LookAtTheCornerWithRoomForCards(city));
  ASSERT_TRUE(RunUntil([this] { return CurrentPoiLabels().size() >= kMinLabels && AllRegistered(); })) << Describe();
  ASSERT_TRUE(SettleShownLabels()) << Describe();

  // Each shown name's card, where this frame lays it out: it lies inside
  // the view, and no two of them overlap.
  const std::map<uint64_t, veld::PointLabelItem*> shown = ShownPoiLabels();
  ASSERT_GE(shown.size(), kMinShown) << Describe();
  std::vector<std::pair<std::string, veld::CardCollisionRect>> cards;
  for (const auto& entry : shown) {
    std::vector<veld::CardCollisionRect> rects;
    ASSERT_TRUE(entry.second->collision().CollectRects(map().GetMapEnv(), &rects, false, false));
    ASSERT_FALSE(rects.empty());
    std::string name;
    ASSERT_TRUE(entry.second->names().GetCardName(&name));
    const veld::CardCollisionRect& r = rects.front();
    EXPECT_LT(r.left, r.right) << name;
    EXPECT_LT(r.top, r.bottom) << name;
    EXPECT_TRUE(InsideTheView(r)) << name << " (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                  << ")";
    cards.emplace_back(name, r);
  }
  for (size_t i = 0; i < cards.size(); ++i) {
    for (size_t j = i + 1; j < cards.size(); ++j) {
      const veld::CardCollisionRect& a = cards[i].second;
      const veld::CardCollisionRect& b = cards[j].second;
      const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      EXPECT_TRUE(apart) << cards[i].first << " overlaps " << cards[j].first;
    }
  }

  // A still camera keeps the shown set, frame after frame.
  const std::set<uint64_t> keys = KeysOf(shown);
  for (int32_t frame = 0; frame < kStillFrames; ++frame) {
    Frame();
    EXPECT_EQ(KeysOf(ShownPoiLabels()), keys) << "frame " << frame;
    std::this_thread::sleep_for(kFramePause);
  }
}

// The host's side of taps on the city: what its observer and its tracker
// receive.
class CityTapObserver : public veld::IMapViewObserver {
 public:
  void onMapClick(int32_t, const veld::MapClickResult& result) override { clicks.push_back(result); }
  void onMapLongPress(int32_t, const veld::MapClickResult& result) override { longPresses.push_back(result); }
  std::vector<veld::MapClickResult> clicks;
  std::vector<veld::MapClickResult> longPresses;
};

// The host's behaviour tracker of the tap test: every tap record.
struct CityTapTrackRecord {
  std::string event;
  veld::TrackRecord fields;
};
class CityTapTracker : public veld::IBehaviorTracker {
 public:
  std::vector<CityTapTrackRecord>* records = nullptr;
  bool isEnabled() override { return true; }
  void trackAction(const std::string& eventName, const veld::TrackRecord& record) override {
    if (records != nullptr) records->push_back({eventName, record});
  }
  void trackExposure(const std::string&, const veld::TrackRecord&) override {}
};

// A tap on a drawn POI name reaches the host as that POI's message through
// the click functor, the view's gesture object, its selector and the labels
// manager's hit test; a second tap on it sends nothing; empty ground gives
// the blank message; each leaves its behaviour record.
TEST_F(CityPoiLabelsTest, TapsOnTheCityReachTheHostAsPoiAndBlankMessages) {
  const bmd::FixtureCity city(kCitySeed);
  StyleThePois(city);
  ASSERT_TRUE(LookAtTheCornerWithRoomForCards(city));
  ASSERT_TRUE(RunUntil([this] { return CurrentPoiLabels().size() >= kMinLabels && AllRegistered(); })) << Describe();
  ASSERT_TRUE(SettleShownLabels()) << Describe();

  CityTapObserver observer;
  std::vector<CityTapTrackRecord> records;
  CityTapTracker tracker;
  tracker.records = &records;
  // The observer and the tracker leave however the test ends.
  struct Listening {
    veld::CMapView& view;
    CityTapObserver* observer;
    ~Listening() {
      veld::IBehaviorTracker::Install(nullptr);
      view.removeObserver(observer);
    }
  } listening{map(), &observer};
  map().addObserver(&observer);
  veld::IBehaviorTracker::Install(&tracker);
  auto tap = [this](float x, float y, int32_t userData) {
    veld::MapGesturePayload payload;
    payload.value2 = x;
    payload.value3 = y;
    payload.userData = userData;
    veld::MapGestureContext context;
    context.view = &map();
    return veld::Click_Msg_Functor(&payload, &context);
  };
  auto actions = [&records] {
    std::vector<std::string> out;
    for (const CityTapTrackRecord& r : records) out.push_back(r.fields.count("action") ? r.fields.at("action") : "");
    return out;
  };

  // Empty ground: the view's corner, away from every shown name.
  std::vector<veld::CardCollisionRect> rects;
  bool cornerFree = true;
  for (const auto& entry : ShownPoiLabels()) {
    rects.clear();
    ASSERT_TRUE(entry.second->collision().CollectRects(map().GetMapEnv(), &rects, false, false));
    for (const veld::CardCollisionRect& r : rects) {
      if (r.left < 40 && r.top < 40) cornerFree = false;
    }
  }
  ASSERT_TRUE(cornerFree) << "the top left corner shows a name";
  EXPECT_TRUE(tap(2.0f, 2.0f, 1));
  ASSERT_EQ(observer.clicks.size(), 1u);
  EXPECT_EQ(observer.clicks[0].kind, veld::kMapClickBlank);
  EXPECT_EQ(observer.clicks[0].values->Count(), veld::kTapBlankMessageCount);
  EXPECT_EQ(actions(), (std::vector<std::string>{"clickEmpty"}));
  EXPECT_FALSE(map().getMapGesture()->isLongPress(2.0f, 2.0f, 1));
  EXPECT_EQ(observer.longPresses.size(), 1u);
  EXPECT_EQ(actions(), (std::vector<std::string>{"clickEmpty", "longPressEmpty"}));

  // A shown name, tapped where its anchor is drawn.
  veld::PointLabelItem* label = ShownPoiLabels().begin()->second;
  vitrel::Vector3f screen;
  ASSERT_TRUE(camera()->worldToScreen(vitrel::Vector3d(label->world_x, label->world_y, 0.0), screen));
  char id[maco::kBase36BufferSize] = {};
  // Its id: the POI id, or the label key for a label whose data has none.
  maco::EncodeBase36(label->GetPoiId() != 0 ? label->GetPoiId() : label->GetLabelKey(), id);
  std::string name;
  ASSERT_TRUE(label->names().GetCardName(&name));
  records.clear();
  EXPECT_TRUE(map().getMapGesture()->isClicked(screen.x, screen.y, 0.0f, 7));
  ASSERT_EQ(observer.clicks.size(), 2u) << "at " << screen.x << "," << screen.y;
  const veld::MapClickResult& poi = observer.clicks[1];
  ASSERT_EQ(poi.kind, veld::kMapClickPois);
  ASSERT_EQ(poi.values->Count(), veld::kTapPoiMessageCount);
  EXPECT_EQ(poi.values->Get(0)->AsInt32(), 7);
  EXPECT_EQ(poi.values->Get(3)->ToString(), id);
  EXPECT_EQ(poi.values->Get(4)->ToString(), name);
  EXPECT_EQ(poi.values->Get(19)->AsInt32(), kEngineId);
  ASSERT_EQ(poi.pois.size(), 1u);
  EXPECT_EQ(poi.pois[0].id, id);
  std::set<std::string> names;
  for (const bmd::FixtureCity::Poi& p : city.pois()) names.insert(p.name_en);
  EXPECT_EQ(names.count(poi.pois[0].name), 1u) << poi.pois[0].name << " (card " << name << ")";
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].event, veld::kTrackEventMapClick);
  EXPECT_EQ(records[0].fields.at("action"), "click");
  EXPECT_EQ(records[0].fields.at("ID"), id);

  // The same name again: nothing.
  EXPECT_FALSE(map().getMapGesture()->isClicked(screen.x, screen.y, 0.0f, 7));
  EXPECT_EQ(observer.clicks.size(), 2u);
}

// The host's behaviour tracker as the test sees it: the exposure records by
// event name, in arrival order.
class CityExposureTracker : public veld::IBehaviorTracker {
 public:
  bool isEnabled() override { return true; }
  void trackAction(const std::string&, const veld::TrackRecord&) override {}
  void trackExposure(const std::string& eventName, const veld::TrackRecord& record) override {
    records.emplace_back(eventName, record);
  }
  std::vector<std::pair<std::string, veld::TrackRecord>> records;
};

// The exposure note id of a label: its POI id, else its key in base 36.
std::string CityExposureIdOf(veld::PointLabelItem* label) {
  if (label->poi_flag != 0) return std::to_string(label->GetPoiId());
  char digits[maco::kBase36BufferSize];
  maco::EncodeBase36(label->GetLabelKey(), digits);
  return digits;
}

// Exposure time limit and the clock step of each label frame: a label
// shown on four frames in a row has been seen.
constexpr int32_t kCityExposureLimitMs = 300;
constexpr int64_t kCityExposureFrameMs = 100;
constexpr uint64_t kCityStyleVersion = 4242;

TEST_F(CityPoiLabelsTest, TheShownPoiNamesReachTheTrackerAsOneExposureRecord) {
  static CityExposureTracker tracker;
  tracker.records.clear();
  veld::IBehaviorTracker::Install(&tracker);
  CZvMapUserParameter* user = map().getFramework()->GetUserParameter();
  ASSERT_NE(user, nullptr);
  CZvMapExposure& exposure = user->GetExposure();
  ASSERT_TRUE(exposure.IsAttached()) << "the label controller attaches the view's exposure manager";
  int64_t clockMs = 0;
  exposure.SetClock([&clockMs] { return clockMs += kCityExposureFrameMs; });
  veld::ExposureConfig config;
  config.enabled = true;
  config.timeLimit = kCityExposureLimitMs;
  exposure.SetConfig(config);
  ASSERT_TRUE(exposure.IsCollecting());
  user->SetSkinStyle("night");
  ASSERT_TRUE(map().getFramework()->GetViewControlers()->UseStyleFramework([](CZvStyleFramework* styles) {
    styles->SetStyleVersion(style_framework::kStyleTypeStaticBase, kCityStyleVersion);
  }));

  const bmd::FixtureCity city(kCitySeed);
  StyleThePois(city);
  ASSERT_TRUE(LookAtTheCornerWithRoomForCards(city));
  ASSERT_TRUE(RunUntil([this] { return CurrentPoiLabels().size() >= kMinLabels && AllRegistered(); })) << Describe();
  ASSERT_TRUE(SettleShownLabels()) << Describe();
  const std::map<uint64_t, veld::PointLabelItem*> shown = ShownPoiLabels();
  for (int32_t frame = 0; frame < kStillFrames; ++frame) {
    Frame();
    std::this_thread::sleep_for(kFramePause);
  }
  ASSERT_EQ(KeysOf(ShownPoiLabels()), KeysOf(shown)) << "the camera stood still";
  // The notes wait in the POI collector; a page change alone sends none.
  EXPECT_TRUE(tracker.records.empty());
  vitrel::Value page;
  page.SetString("P00081");
  states()->SetValue(vitrel::kValueStateSpmPageId, page);
  EXPECT_TRUE(tracker.records.empty()) << tracker.records.size() << " records after a page change";

  // A forced flush commits them: one record (fewer than 32 notes) under the
  // default page's event, naming every shown POI once.
  states()->SetInt(vitrel::kIntStateCacheMode, veld::kExposureFlushCacheMode);
  ASSERT_EQ(tracker.records.size(), 1u);
  const std::string& event = tracker.records[0].first;
  const veld::TrackRecord& record = tracker.records[0].second;
  EXPECT_EQ(event, veld::kExposureDefaultPoiEvent);
  EXPECT_EQ(record.at("skinStyle"), "night");
  EXPECT_EQ(record.at("styleversion"), std::to_string(kCityStyleVersion));
  EXPECT_EQ(record.at("currPageId"), "P00081");
  // The ids the notes name, as a multiset: each shown label once (labels
  // without a POI id of their own are named by their key).
  const std::string& notes = record.at("ExposureNotes");
  std::multiset<std::string> named;
  const std::string field = "\"poiid\":\"";
  for (size_t at = notes.find(field); at != std::string::npos; at = notes.find(field, at + 1)) {
    const size_t begin = at + field.size();
    const size_t end = notes.find('"', begin);
    ASSERT_NE(end, std::string::npos) << notes;
    named.insert(notes.substr(begin, end - begin));
  }
  std::multiset<std::string> expected;
  for (const auto& entry : shown) expected.insert(CityExposureIdOf(entry.second));
  EXPECT_EQ(named, expected) << notes;

  // Still shown, the same labels make no second note in their run.
  for (int32_t frame = 0; frame < kStillFrames; ++frame) Frame();
  states()->SetInt(vitrel::kIntStateCacheMode, 0);
  states()->SetInt(vitrel::kIntStateCacheMode, veld::kExposureFlushCacheMode);
  EXPECT_EQ(tracker.records.size(), 1u);
  veld::IBehaviorTracker::Install(nullptr);
  exposure.SetClock(nullptr);
}

}  // namespace
}  // namespace city_poi_labels
