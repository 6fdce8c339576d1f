// The fixture city's indoor data over the network path: the loopback server
// serves the index tiles and the data tiles of the mall and the car park;
// each goes out through the data access's map data request, the online map
// data manager, the SDK network service and the host network proxy. The
// index tile fills the source's spatial index, whose walk over the view
// names the data tile; its group's load task hands the answer to the
// parser. The car park's live status then comes from the same server, per
// floor, and lands as the spaces' style overrides.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/fixture_indoor.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/index/index_tree.h"
#include "map_base/core/index/indexed_parser.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/parking/indoor_parking_cull_visitor.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/parking/indoor_parking_status.h"
#include "map_base/indoor/senior/senior_indoor_group.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/tests/tile_service_provider.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::SmartPtr;

constexpr char kIndoorLoopTilePath[] = "/ws/render/bmd/tile/";
constexpr char kIndoorLoopParkingPath[] = "/ws/render/parking/info";
constexpr auto kIndoorLoopBound = std::chrono::seconds(120);
constexpr uint16_t kIndoorLoopRequestType = 256;
constexpr uint8_t kIndoorLoopPost = 1;
constexpr uint32_t kIndoorLoopPriority = 300;
constexpr double kIndoorLoopUnitsPerDegree = 3600000.0;
constexpr int32_t kIndoorLoopWorldLevel = 20;

using IndoorLoopLinks = datafake::ForwardingLinks<veld::mapdata::MapDataManagerImpl>;

// One tile request's answer, as the data layer's thread delivers it.
class IndoorLoopFetch : public veld::mapdata::MapDataRequestListener {
 public:
  void OnResponse(uint64_t /*requestId*/, const veld::mapdata::MapDataRequestBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = buffer.networkStatus;
    if (buffer.data != nullptr && buffer.length > 0) {
      body_.assign(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.length));
    }
    answered_ = true;
    changed_.notify_all();
  }
  // Waits (bounded) for the answer; false without one or on a failure.
  bool Wait(std::string* body) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, kIndoorLoopBound, [this] { return answered_; })) return false;
    *body = body_;
    return status_ == veld::mapdata::kNetworkStatusSuccess;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_ = false;
  int32_t status_ = 0;
  std::string body_;
};

// The value of `field` in an "a=1&b=2" form (empty when missing).
std::string IndoorLoopField(const std::string& form, const std::string& field) {
  const std::string key = field + "=";
  size_t at = 0;
  while (at < form.size()) {
    size_t end = form.find('&', at);
    if (end == std::string::npos) end = form.size();
    if (form.compare(at, key.size(), key) == 0) return form.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return std::string();
}

// The world box (level-20 pixels) of a fixture square given in
// 1/3,600,000 degree, every height.
vitrel::AABBox3d IndoorLoopWorldBox(int32_t x, int32_t y, int32_t side) {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  veld::LonLatToPixel(kIndoorLoopWorldLevel, x / kIndoorLoopUnitsPerDegree, y / kIndoorLoopUnitsPerDegree, x0, y0);
  veld::LonLatToPixel(kIndoorLoopWorldLevel, (x + side) / kIndoorLoopUnitsPerDegree,
                      (y + side) / kIndoorLoopUnitsPerDegree, x1, y1);
  vitrel::AABBox3d box;
  box.ExpandByPoint(vitrel::Vector3d(x0, y0, -1.0e9));
  box.ExpandByPoint(vitrel::Vector3d(x1, y1, 1.0e9));
  return box;
}

class IndoorLoopback : public ::testing::Test {
 protected:
  IndoorLoopback() : mall_(maco::kIndoorDetailSceneType), park_(maco::kIndoorParkingSceneType) {}

  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    ASSERT_TRUE(server_.start());
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    for (const char* path : {kIndoorLoopTilePath, kIndoorLoopParkingPath}) {
      lbs::network::NetworkServiceManager::instance()->registerRoute(server_.baseUrl() + path,
                                                                     lbs::network::getOrvoNetworkService());
    }
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    provider_ = std::make_unique<online_data_test::TileServiceProvider>();
    ASSERT_TRUE(provider_->service->init(veld::sd::SDTileRequestConfig()));
    data_.setDataProvider(provider_.get());
    links_ = std::make_unique<IndoorLoopLinks>(&data_);
    access_ = std::make_unique<DataAccessMgr>(links_.get());

    // The indoor tile server: the fixture's tiles by type and key.
    server_.setResponder(kIndoorLoopTilePath, [](const host_network::LoopbackRequest& request) {
      const std::string type = IndoorLoopField(request.body, "tileType");
      const std::string key = IndoorLoopField(request.body, "tileId");
      host_network::LoopbackRoute route;
      if (type == "34") {
        route.body = bmd::MakeFixtureMallIndexTile();
      } else if (type == "24") {
        route.body = bmd::MakeFixtureCarParkIndexTile();
      } else if (type == "35" && key == std::to_string(bmd::FixtureMallTileKey())) {
        route.body = bmd::MakeFixtureMallTile();
      } else if (type == "25" && key == std::to_string(bmd::FixtureCarParkKey())) {
        route.body = bmd::MakeFixtureCarParkTile();
      } else {
        route.status = 404;
      }
      return route;
    });
    // The parking server: each floor's status.
    server_.setResponder(kIndoorLoopParkingPath, [](const host_network::LoopbackRequest& request) {
      host_network::LoopbackRoute route;
      if (!bmd::FixtureParkingStatusForForm(request.body, &route.body)) route.status = 404;
      return route;
    });

    for (indoor_test::FakeScene* scene : {&mall_, &park_}) {
      maco::SeniorIndoorSource* source = &scene->source;
      const int32_t scene_type = scene->SceneTypeCode();
      source->SetParserFactory([source, scene_type](uint32_t type) -> SmartPtr<vitrel::Parser> {
        if (static_cast<int32_t>(type) != source->MainDataType()) return nullptr;
        auto parser = vitrel::MakeSmart<maco::SeniorIndoorParser>(false);
        maco::IndoorParseContext context;
        context.scene_type = scene_type;
        context.owner = source;
        parser->SetContext(context);
        return parser;
      });
    }
  }
  void TearDown() override {
    tasks_.clear();
    manager_ = nullptr;
    host_.reset();
    if (provider_ != nullptr) provider_->service->unInit();
    server_.stop();
    framework_.Uninit();
  }

  // Asks the server for a tile through the map data request.
  bool FetchTile(int32_t type, uint64_t key, std::string* body) {
    IndoorLoopFetch fetch;
    veld::mapdata::BinStreamRequestParam param(kIndoorLoopRequestType, kIndoorLoopPost, kIndoorLoopPriority,
                                               server_.baseUrl() + kIndoorLoopTilePath,
                                               "tileType=" + std::to_string(type) + "&tileId=" + std::to_string(key));
    if (access_->RequestMapData(param, fetch) == 0) return false;
    return fetch.Wait(body);
  }

  // The index tile of the source's second type fetched into its root; the
  // walk's data keys over `volume`.
  std::vector<uint64_t> WalkIndex(indoor_test::FakeScene* scene, const vitrel::AABBox3d& volume, bool* complete) {
    maco::IndexTree* index = scene->source.SpatialIndex();
    maco::IndexResource* root = index->GetRoot();
    std::vector<uint64_t> keys;
    if (root == nullptr) return keys;
    if (!root->IsReady()) {
      std::string bytes;
      EXPECT_TRUE(FetchTile(scene->source.SecondDataType(), root->GetGridKey(), &bytes));
      maco::IndexedParser::ParseInto(root, {}, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<int32_t>(bytes.size()));
      root->SetState(vitrel::kTileExpanded);
      index->Update(nullptr);
    }
    std::vector<const maco::IndexNode*> leaves;
    *complete = index->Walk(volume, &leaves);
    maco::CollectIndexLeafKeys(leaves, &keys);
    return keys;
  }

  // The group of a data key, loaded: its task takes the fetched answer as
  // its record, as the local provider hands one over.
  SmartPtr<maco::SeniorIndoorGroup> LoadGroup(indoor_test::FakeScene* scene, uint64_t key) {
    const int32_t type = scene->source.MainDataType();
    auto group = vitrel::MakeSmart<maco::SeniorIndoorGroup>(&scene->source);
    group->SetGuid(key);
    group->SetDataType(type);
    group->Touch();
    std::string bytes;
    EXPECT_TRUE(FetchTile(type, key, &bytes));
    auto task =
        SmartPtr<maco::SeniorIndoorDataAsyncTask>::Adopt(new maco::SeniorIndoorDataAsyncTask(type, &framework_));
    task->AddResource(group->GetCurrentResource());
    SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(type);
    record->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    task->OnRecord(0, record.Get());
    // The task would give its listed resources back when it goes; it ends
    // with the test.
    tasks_.push_back(task);
    return group;
  }

  static maco::IndoorOverallBuilding* OnlyBuilding(maco::SeniorIndoorGroup* group) {
    maco::SeniorIndoorGridResource* resource = group->IndoorResource();
    if (resource == nullptr || resource->Buildings().size() != 1) return nullptr;
    return resource->Buildings().begin()->second.Get();
  }

  static std::vector<int16_t> BuiltFloors(const maco::IndoorOverallBuilding& building) {
    std::vector<int16_t> floors;
    for (const maco::IndoorFloorGridEntry& entry : building.floor_grids) {
      auto* grid = dynamic_cast<maco::SeniorIndoorFloorGrid*>(entry.grid.Get());
      if (grid != nullptr) floors.push_back(grid->floor_index);
    }
    return floors;
  }

  vitrel::Framework framework_;
  indoor_test::FakeScene mall_;
  indoor_test::FakeScene park_;
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  std::unique_ptr<online_data_test::TileServiceProvider> provider_;
  veld::mapdata::MapDataManagerImpl data_;
  std::unique_ptr<IndoorLoopLinks> links_;
  std::unique_ptr<DataAccessMgr> access_;
  std::vector<SmartPtr<maco::SeniorIndoorDataAsyncTask>> tasks_;
  indoor_records_test::Styles styles_;
  SmartPtr<maco::IndoorParkingManager> manager_;
};

TEST_F(IndoorLoopback, TheMallComesThroughTheIndexAndOpensAtItsDefaultFloors) {
  const vitrel::AABBox3d mall_box =
      IndoorLoopWorldBox(bmd::kFixtureMallOriginX, bmd::kFixtureMallOriginY, bmd::kFixtureMallSide);
  bool complete = false;
  const std::vector<uint64_t> keys = WalkIndex(&mall_, mall_box, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(std::vector<uint64_t>({bmd::FixtureMallTileKey()}), keys);
  // The car park's ground is not the mall's.
  const vitrel::AABBox3d park_box =
      IndoorLoopWorldBox(bmd::kFixtureCarParkOriginX, bmd::kFixtureCarParkOriginY, bmd::kFixtureCarParkSide);
  EXPECT_TRUE(WalkIndex(&mall_, park_box, &complete).empty());

  SmartPtr<maco::SeniorIndoorGroup> group = LoadGroup(&mall_, keys[0]);
  ASSERT_EQ(vitrel::kTileExpanded, group->IndoorResource()->GetState());
  maco::IndoorOverallBuilding* mall = OnlyBuilding(group.Get());
  ASSERT_NE(nullptr, mall);
  EXPECT_EQ(bmd::kFixtureMallId, mall->info.building_id);
  EXPECT_EQ("Fixture Mall", mall->info.name);
  EXPECT_EQ(2, mall->info.default_floor);
  EXPECT_EQ(std::vector<int32_t>({-2, -1, 1, 2, 3}), mall->info.floor_numbers);
  std::vector<int16_t> built = BuiltFloors(*mall);
  std::sort(built.begin(), built.end());
  EXPECT_EQ(std::vector<int16_t>({1, 2}), built) << "the default floor and those between it and the ground";
  // The parsed building lies where its index entry put it.
  EXPECT_TRUE(maco::IndexBoxesMeet(mall->bounds, mall_box));

  // Every request went to the loopback server: the index tile, then the
  // data tile.
  const std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("POST", seen[1].method);
  EXPECT_EQ("35", IndoorLoopField(seen[1].body, "tileType"));
  EXPECT_EQ(std::to_string(bmd::FixtureMallTileKey()), IndoorLoopField(seen[1].body, "tileId"));
}

TEST_F(IndoorLoopback, TheCarParkLoadsAndItsFloorsTakeTheirLiveStatus) {
  const vitrel::AABBox3d park_box =
      IndoorLoopWorldBox(bmd::kFixtureCarParkOriginX, bmd::kFixtureCarParkOriginY, bmd::kFixtureCarParkSide);
  bool complete = false;
  const std::vector<uint64_t> keys = WalkIndex(&park_, park_box, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(std::vector<uint64_t>({bmd::FixtureCarParkKey()}), keys);
  SmartPtr<maco::SeniorIndoorGroup> group = LoadGroup(&park_, keys[0]);
  maco::IndoorOverallBuilding* park = OnlyBuilding(group.Get());
  ASSERT_NE(nullptr, park);
  EXPECT_EQ(bmd::kFixtureCarParkId, park->info.building_id);
  EXPECT_EQ(bmd::FixtureCarParkKey(), park->info.building_id_hash);
  std::vector<int16_t> built = BuiltFloors(*park);
  std::sort(built.begin(), built.end());
  ASSERT_EQ(std::vector<int16_t>({-2, -1}), built);

  // The car park's floor grids, shown in the view.
  styles_.AddPart(bmd::kFixtureCarParkSpaceMain, bmd::kFixtureParkingFreeSub, 0x20);
  styles_.AddPart(bmd::kFixtureCarParkSpaceMain, bmd::kFixtureParkingTakenSub, 0x21);
  park_.styles = styles_.Install();
  park_.requester = access_.get();
  const vitrel::AABBox3d& bounds = park->bounds;
  park_.view[0] = bounds.minimum.x;
  park_.view[1] = bounds.minimum.y;
  park_.view[2] = bounds.maximum.x;
  park_.view[3] = bounds.maximum.y;
  park_.centre[0] = park_.target[0] = (bounds.minimum.x + bounds.maximum.x) / 2;
  park_.centre[1] = park_.target[1] = (bounds.minimum.y + bounds.maximum.y) / 2;
  for (const maco::IndoorFloorGridEntry& entry : park->floor_grids) {
    auto* grid = dynamic_cast<maco::SeniorIndoorFloorGrid*>(entry.grid.Get());
    ASSERT_NE(nullptr, grid);
    // As the frame's upload leaves a floor it has drawn.
    grid->GetCurrentResource()->SetState(maco::kIndoorStateShown);
  }
  // The cloud configuration's car park entry (view mode).
  maco::IndoorParkingConfigEntry config;
  config.enable = true;
  park_.configs[0] = config;
  manager_ = vitrel::MakeSmart<maco::IndoorParkingManager>(&park_);
  // The cull's floor pass: the floor grids of the floor the manager shows.
  auto cull_floors = [&] {
    int16_t chosen = maco::kIndoorNoFloor;
    auto* first = dynamic_cast<maco::SeniorIndoorFloorGrid*>(park->floor_grids.front().grid.Get());
    manager_->GetShowFloorIndex(dynamic_cast<maco::SeniorIndoorFloorResource*>(first->GetCurrentResource()),
                                park->info.building_id, &chosen);
    if (chosen == maco::kIndoorNoFloor) chosen = park->info.default_floor;
    park_.floor_grids->Clear();
    for (const maco::IndoorFloorGridEntry& entry : park->floor_grids) {
      auto* grid = dynamic_cast<maco::SeniorIndoorFloorGrid*>(entry.grid.Get());
      if (maco::IndoorParkingCullVisitor::IsFloorDrawn(grid->floor_index, chosen)) park_.floor_grids->Append(grid);
    }
  };
  cull_floors();
  manager_->Initialize();
  manager_->parking_server_url = server_.baseUrl() + "/";
  manager_->CheckIndoorBuildingsWithInView();
  ASSERT_NE(nullptr, manager_->ActiveGrid());
  EXPECT_EQ(bmd::kFixtureCarParkDefaultFloor, manager_->ActiveGrid()->floor_index);

  // The logic thread's frames run on while the answer is decoded on the
  // data layer's thread.
  maco::CZvIndoorParkingStatusHandle* handle = manager_->GetParkingStatusHandle();
  // Frames until the overrides hold exactly the floor's spaces.
  auto frames_until = [&](int32_t floor) {
    const std::vector<int64_t> spaces = bmd::FixtureCarParkSpaces(floor);
    auto holds = [&] {
      if (park_.state->shop_styles.size() != spaces.size()) return false;
      for (int64_t space : spaces) {
        if (park_.state->shop_styles.count(static_cast<uint64_t>(space)) != 1) return false;
      }
      return true;
    };
    const auto end = std::chrono::steady_clock::now() + kIndoorLoopBound;
    while (std::chrono::steady_clock::now() < end) {
      handle->Update();
      if (holds()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  ASSERT_TRUE(frames_until(-1));
  std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(kIndoorLoopParkingPath, seen.back().path);
  EXPECT_EQ("buildingId=P0042&floorId=-1&floorName=B1", seen.back().body);
  // Free and taken spaces take different styles.
  // Free (the first half) and taken spaces take their two styles' colours.
  const auto& styles = park_.state->shop_styles;
  EXPECT_TRUE(styles.at(101) == styles.at(106));
  EXPECT_TRUE(styles.at(107) == styles.at(112));
  EXPECT_FALSE(styles.at(101) == styles.at(112));

  // The host opens B2: its own status follows.
  const maco::IndoorBuilding b2 = indoor_test::Activation(bmd::kFixtureCarParkId, -2);
  manager_->SetActiveBuildingInfo(&b2);
  // The next frame: the scene drops the active grid before the cull and the
  // manager's pass find the new one.
  manager_->DropActiveBuilding();
  cull_floors();
  manager_->CheckIndoorBuildingsWithInView();
  ASSERT_NE(nullptr, manager_->ActiveGrid());
  ASSERT_EQ(-2, manager_->ActiveGrid()->floor_index);
  ASSERT_TRUE(frames_until(-2));
  seen = server_.requests();
  EXPECT_EQ("buildingId=P0042&floorId=-2&floorName=B2", seen.back().body);
}

}  // namespace
