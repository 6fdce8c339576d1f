// The fixture mall and car park opened by a map view as a host would open
// them: the view reads the fixture city and the indoor tiles over the
// loopback tile server through its data path, starts from the engine's
// built-in cloud settings, and the host turns its show-indoor switch on and
// gives the platform server address (which the car park's status requests
// go under) through the car park plugin's service. Nothing of the indoor
// scenes is set by the test: the mall opens at its default floor once its
// tiles arrived and the host's floor switch moves it to another floor; the
// car park opens with the cloud's car park record, loads its default floor
// and holds the server address its status requests go under.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/fixture_indoor.h"
#include "map_base/core/index/index_resource.h"
#include "map_base/core/index/index_tree.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/config/zv_map_core_startup.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "render/base/state_ids.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using cityview::CityView;

constexpr int32_t kIndoorLoopSide = 192;
constexpr float kIndoorLoopMallZoom = 18.0f;
constexpr float kIndoorLoopPitch = 50.0f;
constexpr double kIndoorLoopUnitsPerDegree = 3600000.0;
constexpr int16_t kIndoorLoopDefaultFloor = 2;
constexpr int16_t kIndoorLoopSwitchedFloor = 1;
constexpr char kIndoorLoopParkingPath[] = "/ws/render/parking/info";
constexpr uint32_t kIndoorLoopTileVersion = 1;
// The cloud document's car park record for the default mode, time and
// state: car parks open from zoom 16, culled by the view.
constexpr char kIndoorLoopCloudDocument[] =
    R"({"indoorParking": [{"map_mode": 0, "map_time": 0, "map_state": 0, "enable": 1, "cull_mode": 0,
    "show_level": 16}]})";
// Generous: the tiles come over loopback on a loaded machine.
constexpr auto kIndoorLoopWaitBound = std::chrono::seconds(120);
constexpr auto kIndoorLoopPause = std::chrono::milliseconds(1);

// The loopback server's answer to an indoor tile request: the envelope
// with the index tile for any key, the data tile for its own key.
host_network::LoopbackRoute IndoorLoopTileAnswer(const host_network::LoopbackRequest& request) {
  host_network::LoopbackRoute route;
  route.status = 404;
  uint64_t type = 0;
  uint64_t key = 0;
  if (!host_network::LoopbackFormNumber(request, "tileType", &type) ||
      !host_network::LoopbackFormNumber(request, "tileId", &key)) {
    return route;
  }
  if (!bmd::MakeFixtureIndoorTileResponse(type, key, kIndoorLoopTileVersion, &route.body)) return route;
  route.status = 200;
  return route;
}

host_network::LoopbackRoute IndoorLoopParkingAnswer(const host_network::LoopbackRequest& request) {
  host_network::LoopbackRoute route;
  const std::string form = host_network::LoopbackRequestForm(request);
  route.status = bmd::FixtureParkingStatusForForm(form, &route.body) ? 200 : 404;
  return route;
}

class CityIndoorLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.Open(kIndoorLoopSide, kIndoorLoopSide, 2, true)) << view_.error();
    ASSERT_TRUE(cityview::SetDeviceCameraTable(view_));
    // The loopback server: the indoor tile types on the tile path, the
    // parking status on its path (the network service relays it).
    for (int32_t type : {maco::kIndoorDetailIndexType, maco::kIndoorDetailDataType, maco::kIndoorParkingIndexType,
                         maco::kIndoorParkingDataType}) {
      view_.server().setTileResponder(type, IndoorLoopTileAnswer);
    }
    view_.server().setResponder(kIndoorLoopParkingPath, IndoorLoopParkingAnswer);
    lbs::network::NetworkServiceManager::instance()->registerRoute(view_.server().baseUrl() + kIndoorLoopParkingPath,
                                                                   lbs::network::getOrvoNetworkService());
    // The engine's built-in cloud settings, and the car park record of the
    // default map mode that a cloud document carries.
    vitrel::SmartPtr<veld::MapCloudConfigParam> cloud = vitrel::MakeSmart<veld::MapCloudConfigParam>();
    cloud->resetToDefaults();
    ASSERT_TRUE(cloud->parseFromText(kIndoorLoopCloudDocument));
    view_.view()->GetUserParameter()->GetCloudRecords().SetCloudSections(
        std::make_shared<const veld::CloudViewSections>(cloud->sections));
    // The platform server address through the car park plugin's service.
    vitrel::SmartPtr<maco::MapCorePluginService> server = maco::GetPluginService<maco::MapCorePluginService>(
        view_.view()->GetUserServices()->serviceRegistry.get(), "indoor_parking", maco::kServerAddressInterface);
    ASSERT_TRUE(server);
    server->SetServerBaseUrl(view_.server().baseUrl() + "/");
    // The host's switches: indoor maps and car parks shown.
    view_.states()->SetBool(maco::kBoolStateShowIndoor, true);
    view_.states()->SetBool(vitrel::kBoolStateIndoor, true);
    view_.states()->SetBool(vitrel::kBoolStateIndoorParking, true);
    vitrel::SceneManager* scenes = view_.view()->GetRenderFramework()->GetSceneManager();
    mall_ = dynamic_cast<maco::SeniorIndoorScene*>(scenes->FindScene(maco::kIndoorDetailSceneType).Get());
    parking_ = dynamic_cast<maco::IndoorParkingScene*>(scenes->FindScene(maco::kIndoorParkingSceneType).Get());
    ASSERT_NE(nullptr, mall_);
    ASSERT_NE(nullptr, parking_);
  }
  void TearDown() override { view_.Close(); }

  void LookAt(double x, double y, float zoom) {
    view_.Look(x / kIndoorLoopUnitsPerDegree, y / kIndoorLoopUnitsPerDegree, zoom);
    view_.camera()->setPitch(kIndoorLoopPitch);
    view_.camera()->recalculate();
    view_.Frame(true);
  }
  // One frame as the map view's frame step runs it.
  void IndoorLoopFrame() {
    view_.view()->GetViewControlers()->GetRenderControler()->PreCulling();
    view_.Frame(false);
    view_.DrawFrame();
  }
  template <typename Predicate>
  bool FramesUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kIndoorLoopWaitBound;
    while (std::chrono::steady_clock::now() < end) {
      IndoorLoopFrame();
      if (done()) return true;
      std::this_thread::sleep_for(kIndoorLoopPause);
    }
    return done();
  }
  // The requests of tile type `type` the server saw.
  size_t TileRequests(int32_t type) {
    const std::string marker = "tileType=" + std::to_string(type) + "&";
    size_t count = 0;
    for (const host_network::LoopbackRequest& request : view_.server().requests()) {
      if (request.target.find(marker) != std::string::npos) ++count;
    }
    return count;
  }
  std::string RequestTargets() {
    std::string all;
    for (const host_network::LoopbackRequest& request : view_.server().requests()) {
      if (request.target.find("tileType=1&") != std::string::npos) continue;
      all += request.target + "\n";
    }
    return all;
  }
  // The active grid of `scene` is `floor` of `building`, on the GPU.
  static bool ActiveFloorIs(maco::SeniorIndoorScene* scene, const char* building, int16_t floor) {
    maco::IndoorBuildingManager* manager = scene->GetManager();
    maco::SeniorIndoorFloorGrid* active = manager != nullptr ? manager->ActiveGrid() : nullptr;
    if (active == nullptr || active->building_id != building || active->floor_index != floor) return false;
    CZvCommonGridResource* resource = active->GetCurrentResource();
    return resource != nullptr && resource->GetState() == vitrel::kTileComplete;
  }

  // A floor grid of the car park at `floor` is complete.
  bool CarParkFloorLoaded(int32_t floor) {
    bool loaded = false;
    parking_->FloorGrids()->WithLock([&loaded, floor](maco::TileGroup::Grids& grids) {
      for (const auto& grid : grids) {
        auto* floor_grid = dynamic_cast<maco::SeniorIndoorFloorGrid*>(grid.Get());
        CZvCommonGridResource* resource = floor_grid != nullptr ? floor_grid->GetCurrentResource() : nullptr;
        if (resource != nullptr && floor_grid->building_id == bmd::kFixtureCarParkId &&
            floor_grid->floor_index == floor && resource->GetState() == vitrel::kTileComplete) {
          loaded = true;
        }
      }
    });
    return loaded;
  }
  std::string DiagnoseParking() {
    return " shown " + std::to_string(parking_->IndoorState() != nullptr && parking_->IndoorState()->IsShown()) +
           " open " + std::to_string(view_.states()->GetBool(vitrel::kBoolStateIndoorParkingMapMode)) +
           " floor grids " + std::to_string(parking_->FloorGrids()->Count());
  }
  std::string Diagnose() {
    maco::SeniorIndoorSource* source = mall_->IndoorSource();
    maco::IndexResource* root = source != nullptr ? source->SpatialIndex()->GetRoot() : nullptr;
    return " index root state " + std::to_string(root != nullptr ? root->GetState() : -1) + " shown " +
           std::to_string(mall_->IndoorState() != nullptr && mall_->IndoorState()->IsShown());
  }

  CityView view_;
  maco::SeniorIndoorScene* mall_ = nullptr;
  maco::IndoorParkingScene* parking_ = nullptr;
};

TEST_F(CityIndoorLoopbackTest, TheMallOpensAtItsDefaultFloorOverLoopbackAndSwitchesFloors) {
  LookAt(bmd::kFixtureMallOriginX + bmd::kFixtureMallSide / 2.0, bmd::kFixtureMallOriginY + bmd::kFixtureMallSide / 2.0,
         kIndoorLoopMallZoom);
  ASSERT_TRUE(FramesUntil([this] { return ActiveFloorIs(mall_, bmd::kFixtureMallId, kIndoorLoopDefaultFloor); }))
      << "the mall does not open at its default floor; indoor requests:\n"
      << RequestTargets() << "runtime indoor " << view_.states()->GetBool(vitrel::kBoolStateRuntimeIndoor)
      << Diagnose();
  EXPECT_TRUE(view_.states()->GetBool(vitrel::kBoolStateRuntimeIndoor));
  EXPECT_GE(TileRequests(maco::kIndoorDetailIndexType), 1u);
  EXPECT_GE(TileRequests(maco::kIndoorDetailDataType), 1u);

  // The host switches the floor.
  maco::IndoorBuilding building;
  building.building_id = bmd::kFixtureMallId;
  building.current_floor = kIndoorLoopSwitchedFloor;
  view_.view()->GetMapOperations()->SetActiveBuildingInfo(&building);
  ASSERT_TRUE(FramesUntil([this] { return ActiveFloorIs(mall_, bmd::kFixtureMallId, kIndoorLoopSwitchedFloor); }))
      << "the floor switch does not settle";
}

// The car park scene opens with the cloud's car park record and reads the
// car park's index and floor tile over loopback: its default floor (B1)
// is loaded and ready to draw.
TEST_F(CityIndoorLoopbackTest, TheCarParkLoadsItsDefaultFloorOverLoopback) {
  LookAt(bmd::kFixtureCarParkOriginX + bmd::kFixtureCarParkSide / 2.0,
         bmd::kFixtureCarParkOriginY + bmd::kFixtureCarParkSide / 2.0, kIndoorLoopMallZoom);
  ASSERT_TRUE(FramesUntil([this] { return CarParkFloorLoaded(bmd::kFixtureCarParkDefaultFloor); }))
      << "indoor requests:\n"
      << RequestTargets() << DiagnoseParking();
  EXPECT_TRUE(view_.states()->GetBool(vitrel::kBoolStateIndoorParkingMapMode)) << "the car park record opens it";
  EXPECT_GE(TileRequests(maco::kIndoorParkingIndexType), 1u);
  EXPECT_GE(TileRequests(maco::kIndoorParkingDataType), 1u);
  ASSERT_NE(nullptr, parking_->GetParkingManager());
  EXPECT_EQ(view_.server().baseUrl() + "/", parking_->GetParkingManager()->parking_server_url);
}

}  // namespace
