// The indoor plugins: what their factories make for each name and data
// type, the detailed indoor cull visitor (groups of the index leaves in
// view, visible buildings, the floors the chosen floor draws) and the
// indoor layout node over the building manager (which floors each layer
// emits at which heights, and the floor-switch animation it plays).
#include "map_base/indoor/indoor_plugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/index/indexed_parser.h"
#include "map_base/core/keys/base36.h"
#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_interfaces.h"
#include "map_base/indoor/indoor_layers.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/indoor/parking/indoor_parking_cull_visitor.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/senior/senior_indoor_group.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"

namespace {

using vitrel::SmartPtr;

// Takes ownership of the raw pointer a factory returns, so the object is released when the
// returned holder goes. A null result is passed through as an empty holder, which the tests below
// rely on when they expect a factory to make nothing.
template <class T>
SmartPtr<T> AdoptPluginMade(T* made) {
  return SmartPtr<T>::Adopt(made);
}

// Both plugins run through one table because they make the same layer family under different
// names: the mall says "floor" where the car park says "layer_floor", and each turns down the
// other's spelling.
TEST(IndoorPluginFactoryTest, LayersByNameWithTypeCodesAndContentKinds) {
  indoor_test::FakeScene view;
  auto senior = vitrel::MakeSmart<maco::SeniorIndoorPlugin>(&view);
  auto parking = vitrel::MakeSmart<maco::IndoorParkingPlugin>(&view);
  struct Case {
    maco::MapCorePlugin* plugin;
    const char* name;
    int32_t type_code;  // 0: none is made
    // Runs from 1 to 5 in the order floors, roads, shops, sides, roofs. It does not follow the
    // type codes: roads are kind 2 but code 48, the highest of the five.
    int32_t kind;
  };
  const Case cases[] = {
      {senior.Get(), "floor", 44, 1},        {senior.Get(), "shop", 45, 3},        {senior.Get(), "side", 46, 4},
      {senior.Get(), "roof", 47, 5},         {senior.Get(), "layer_floor", 0, 0},  {senior.Get(), "road", 0, 0},
      {parking.Get(), "layer_floor", 44, 1}, {parking.Get(), "layer_road", 48, 2}, {parking.Get(), "layer_shop", 45, 3},
      {parking.Get(), "layer_side", 46, 4},  {parking.Get(), "layer_roof", 47, 5}, {parking.Get(), "floor", 0, 0},
  };
  for (const Case& c : cases) {
    // The third argument is the layer's id as text: "7" must come back as the number 7 from GetId.
    // The name is the part that decides whether a layer is made and of which type.
    SmartPtr<maco::MapCoreLayerBase> layer = AdoptPluginMade(c.plugin->CreateLayer(c.name, nullptr, "7", nullptr));
    // The cast is made before the null check on purpose: dynamic_cast of a null pointer gives
    // null, so the rows that expect no layer pass through it unharmed.
    auto* indoor = dynamic_cast<maco::IndoorLayerBase*>(layer.Get());
    if (c.type_code == 0) {
      EXPECT_EQ(nullptr, layer.Get()) << c.name;
      continue;
    }
    // ASSERT ends the test here because the next three checks dereference the pointer. EXPECT
    // would go on and crash on a layer of the wrong class.
    ASSERT_NE(nullptr, indoor) << c.name;
    EXPECT_EQ(c.type_code, indoor->TypeCode()) << c.name;
    EXPECT_EQ(c.kind, indoor->ContentKind()) << c.name;
    EXPECT_EQ(7, indoor->GetId()) << c.name;
  }
  // A null name must be answered with null, not read as a string. The result is not adopted, since
  // nothing is made when the check holds.
  EXPECT_EQ(nullptr, senior->CreateLayer(nullptr, nullptr, nullptr, nullptr));
}

// The server base URL reaches the car park manager whenever it is given:
// before the scene is made, between making and initialising it, and after.
TEST(IndoorPluginFactoryTest, ServerBaseUrlReachesTheCarParkManager) {
  // Declared before the plugins and scenes that are given its address, so it is destroyed after
  // them. The other tests here keep the same order.
  indoor_test::FakeScene view;
  auto early = vitrel::MakeSmart<maco::IndoorParkingPlugin>(&view);
  // No scene exists yet, so the plugin has to keep the address itself and hand it on later. The
  // check after Initialize shows that it arrived.
  early->SetServerBaseUrl("http://127.0.0.1:1/a/");
  SmartPtr<maco::MapCoreScene> first = AdoptPluginMade(early->CreateScene("indoor_parking"));
  auto* first_scene = dynamic_cast<maco::IndoorParkingScene*>(first.Get());
  ASSERT_NE(nullptr, first_scene);
  EXPECT_EQ(nullptr, first_scene->GetParkingManager()) << "no manager before the scene is initialised";
  // Initialize is what creates the parking manager. Before it the accessor gives null, so the
  // manager's fields can be read only from here on.
  first_scene->Initialize(nullptr);
  ASSERT_NE(nullptr, first_scene->GetParkingManager());
  EXPECT_EQ("http://127.0.0.1:1/a/", first_scene->GetParkingManager()->parking_server_url);
  // A later address replaces it; an empty one empties it (no request).
  early->SetServerBaseUrl("http://127.0.0.1:1/b/");
  // Only the plugin was called. The change still shows in the manager, so the plugin keeps track
  // of the scene it made and passes each new address on at once.
  EXPECT_EQ("http://127.0.0.1:1/b/", first_scene->GetParkingManager()->parking_server_url);
  early->SetServerBaseUrl("");
  EXPECT_EQ("", first_scene->GetParkingManager()->parking_server_url);

  auto late = vitrel::MakeSmart<maco::IndoorParkingPlugin>(&view);
  SmartPtr<maco::MapCoreScene> second = AdoptPluginMade(late->CreateScene("indoor_parking"));
  auto* second_scene = dynamic_cast<maco::IndoorParkingScene*>(second.Get());
  ASSERT_NE(nullptr, second_scene);
  // This is the middle case: the scene exists but has no manager to store the address in. It must
  // survive until Initialize makes one.
  late->SetServerBaseUrl("http://127.0.0.1:1/c/");
  second_scene->Initialize(nullptr);
  ASSERT_NE(nullptr, second_scene->GetParkingManager());
  EXPECT_EQ("http://127.0.0.1:1/c/", second_scene->GetParkingManager()->parking_server_url);

  // A scene its owner let go is never reached again: a later address and a
  // later cull filter find no scene.
  second = nullptr;
  // The holder above was the scene's owner, so second_scene now points to a destroyed object and
  // must not be used again. The plugin must have dropped its own link too, or this call would
  // write into freed memory.
  late->SetServerBaseUrl("http://127.0.0.1:1/d/");
  EXPECT_EQ("http://127.0.0.1:1/d/", late->GetServerBaseUrl());
  // A cull filter is still made when the plugin has no living scene, so callers cannot take a
  // non-null filter as proof that a scene exists.
  SmartPtr<vitrel::Visitor> filter = AdoptPluginMade(late->CreateFilter("cull"));
  EXPECT_NE(nullptr, filter.Get());
}

TEST(IndoorPluginFactoryTest, ScenesFiltersNodesLoadersAndComponents) {
  indoor_test::FakeScene view;
  auto senior = vitrel::MakeSmart<maco::SeniorIndoorPlugin>(&view);
  auto parking = vitrel::MakeSmart<maco::IndoorParkingPlugin>(&view);

  SmartPtr<maco::MapCoreScene> detail = AdoptPluginMade(senior->CreateScene("senior_indoor"));
  auto* detail_scene = dynamic_cast<maco::SeniorIndoorScene*>(detail.Get());
  ASSERT_NE(nullptr, detail_scene);
  // The two scene classes must stay distinguishable by cast: a mall scene must not pass for a car
  // park scene.
  EXPECT_EQ(nullptr, dynamic_cast<maco::IndoorParkingScene*>(detail.Get()));
  EXPECT_EQ(maco::kIndoorDetailSceneType, detail_scene->SceneTypeCode());
  // The id is compared after Initialize, while the type code just above is already right on a
  // scene that has only been made.
  detail_scene->Initialize(nullptr);
  EXPECT_EQ(maco::kIndoorDetailSceneType, detail_scene->GetId()) << "found in the scene table by its type code";
  // The car park plugin does not check the scene name: "anything" makes the same class of scene
  // that "indoor_parking" makes in the test above.
  SmartPtr<maco::MapCoreScene> car_park = AdoptPluginMade(parking->CreateScene("anything"));
  auto* parking_scene = dynamic_cast<maco::IndoorParkingScene*>(car_park.Get());
  ASSERT_NE(nullptr, parking_scene);
  EXPECT_EQ(maco::kIndoorParkingSceneType, parking_scene->SceneTypeCode());
  // Without view links a plugin makes no scene.
  auto unlinked = vitrel::MakeSmart<maco::SeniorIndoorPlugin>(nullptr);
  // Creation is refused with null instead of making a scene that has no view to read its zoom,
  // states and source from.
  EXPECT_EQ(nullptr, unlinked->CreateScene("senior_indoor"));

  SmartPtr<vitrel::Visitor> cull = AdoptPluginMade(senior->CreateFilter("cull"));
  ASSERT_NE(nullptr, dynamic_cast<maco::SeniorIndoorCullVisitor*>(cull.Get()));
  EXPECT_EQ(maco::kSeniorIndoorCullType, cull->GetId());
  SmartPtr<vitrel::Visitor> parking_cull = AdoptPluginMade(parking->CreateFilter("cull"));
  ASSERT_NE(nullptr, dynamic_cast<maco::IndoorParkingCullVisitor*>(parking_cull.Get()));
  EXPECT_EQ(maco::kIndoorParkingCullType, parking_cull->GetId());
  // An unknown filter name gives null. Of the names tried here, "cull" is the one that makes a
  // filter, and the plugin it is asked of decides the class and the type id.
  EXPECT_EQ(nullptr, senior->CreateFilter("screen_cull"));

  SmartPtr<vitrel::LayoutNode> node = AdoptPluginMade(parking->CreateLayoutNode("layout", "3", nullptr));
  EXPECT_NE(nullptr, dynamic_cast<maco::IndoorLayoutNode*>(node.Get()));
  // The name of another kind of layout node is refused, although the id "3" is the same one
  // accepted on the line before.
  EXPECT_EQ(nullptr, senior->CreateLayoutNode("BuildingTileLayoutNode", "3", nullptr));

  SmartPtr<maco::TileLoader> loader = AdoptPluginMade(senior->CreateLoader("loader", "1", nullptr));
  ASSERT_NE(nullptr, loader.Get());
  EXPECT_EQ(maco::kIndoorDetailDataType, loader->GetDataType());
  EXPECT_TRUE(loader->GroupsByResourceType()) << "requests queue under their own data type";
  SmartPtr<maco::TileLoader> parking_loader = AdoptPluginMade(parking->CreateLoader("loader", "1", nullptr));
  ASSERT_NE(nullptr, parking_loader.Get());
  EXPECT_EQ(maco::kIndoorParkingDataType, parking_loader->GetDataType());
  EXPECT_EQ(nullptr, parking->CreateLoader("tiles", "1", nullptr));
  // Each loader's local provider reads in its plugin's mode: the mall as
  // each load asks, the car park only what the device holds while its
  // offline switch is off.
  // Each one's index provider makes no grid records of reported index
  // tiles (they come from the store through their own load task); the data
  // tiles' provider does.
  const struct {
    // Borrowed pointers: the holders loader and parking_loader above own the objects and outlive
    // this table.
    maco::TileLoader* loader;
    int32_t read_mode;
    int32_t data_type;
    int32_t index_type;
  } loaders[] = {
      {loader.Get(), maco::kLocalReadAsParameter, maco::kIndoorDetailDataType, maco::kIndoorDetailIndexType},
      {parking_loader.Get(), maco::kLocalReadLocalOnly, maco::kIndoorParkingDataType, maco::kIndoorParkingIndexType}};
  for (const auto& l : loaders) {
    ASSERT_NE(nullptr, l.loader->GetLocalProvider());
    EXPECT_EQ(l.read_mode, l.loader->GetLocalProvider()->GetReadMode());
    // A loader keeps a separate cache for each data type. Both lookups are asserted first because
    // the two checks below dereference them, and those must differ: true for the data tiles, false
    // for the index tiles.
    ASSERT_NE(nullptr, l.loader->GetDataCache(l.data_type));
    ASSERT_NE(nullptr, l.loader->GetDataCache(l.index_type));
    EXPECT_TRUE(l.loader->GetDataCache(l.data_type)->MakesGridData()) << l.data_type;
    EXPECT_FALSE(l.loader->GetDataCache(l.index_type)->MakesGridData()) << l.index_type;
  }

  // Both ids start at -1 so that a factory that forgot to fill its out parameter would show up in
  // the comparison with the registered component id.
  int32_t senior_id = -1;
  int32_t parking_id = -1;
  SmartPtr<vitrel::ComponentHost> host = AdoptPluginMade(senior->CreateComponent("com", &senior_id));
  SmartPtr<vitrel::ComponentHost> parking_host = AdoptPluginMade(parking->CreateComponent("com", &parking_id));
  EXPECT_NE(nullptr, dynamic_cast<maco::SeniorIndoorComponentHost*>(host.Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::IndoorParkingComponentHost*>(parking_host.Get()));
  EXPECT_EQ(maco::GetSeniorIndoorComponentId(), senior_id);
  EXPECT_EQ(maco::GetIndoorParkingComponentId(), parking_id);
  // Equal ids would make the two hosts impossible to tell apart when components are looked up by
  // id.
  EXPECT_NE(senior_id, parking_id);
}

// Which parser, task and grid each data type of each plugin's source gets.
TEST(IndoorPluginFactoryTest, SourceFactoriesByDataType) {
  indoor_test::FakeScene view;
  auto senior = vitrel::MakeSmart<maco::SeniorIndoorPlugin>(&view);
  auto parking = vitrel::MakeSmart<maco::IndoorParkingPlugin>(&view);
  SmartPtr<maco::TileSource> detail_source = AdoptPluginMade(senior->CreateSource("source", nullptr, nullptr, nullptr));
  SmartPtr<maco::TileSource> parking_source =
      AdoptPluginMade(parking->CreateSource("source", nullptr, nullptr, nullptr));
  auto* detail = dynamic_cast<maco::SeniorIndoorSource*>(detail_source.Get());
  // Both plugins make the same source class. What sets the car park apart is the pair of data
  // types it was built with, which the next four checks pin down.
  auto* car_park = dynamic_cast<maco::SeniorIndoorSource*>(parking_source.Get());
  ASSERT_NE(nullptr, detail);
  ASSERT_NE(nullptr, car_park);
  EXPECT_EQ(maco::kIndoorDetailDataType, detail->MainDataType());
  EXPECT_EQ(maco::kIndoorDetailIndexType, detail->SecondDataType());
  EXPECT_EQ(maco::kIndoorParkingDataType, car_park->MainDataType());
  EXPECT_EQ(maco::kIndoorParkingIndexType, car_park->SecondDataType());

  // Both sources cull only while the view has its style: without it an
  // update reports the style lost.
  indoor_records_test::Styles styles;
  for (maco::SeniorIndoorSource* source : {detail, car_park}) {
    // Counts the handler's calls for one source. It lives for one turn of the loop only, so the
    // handler that refers to it is removed at the end of that turn, before the counter goes.
    int32_t lost = 0;
    source->SetStyleLostHandler([&lost]() { ++lost; });
    view.styles = nullptr;
    // With no style manager in the view the update must call the handler exactly once. The second
    // update, with the manager back, must leave the count at 1.
    source->Update(nullptr);
    EXPECT_EQ(1, lost) << source->MainDataType();
    view.styles = styles.Install();
    source->Update(nullptr);
    EXPECT_EQ(1, lost) << "the view's style is there: " << source->MainDataType();
    source->SetStyleLostHandler(nullptr);
  }

  // kIndoor and kIndoorParking are the same parser class and differ in ParkingFlag alone. kIndex
  // stands for the parser of the index tiles, and kNone for a data type the source does not parse.
  enum Parser { kNone, kIndoor, kIndoorParking, kIndex };
  struct Case {
    maco::SeniorIndoorSource* source;
    uint32_t data_type;
    Parser parser;
    bool grid;
  };
  // Parser and grid are independent answers. Type 25 on the mall source has no parser yet gets a
  // grid, while type 24 on the car park source has an index parser and no grid. Type 35 on the car
  // park source gets neither.
  const Case cases[] = {
      {detail, 35, kIndoor, true},   {detail, 34, kIndex, true},           {detail, 25, kNone, true},
      {car_park, 25, kIndoor, true}, {car_park, 26, kIndoorParking, true}, {car_park, 27, kIndoor, true},
      {car_park, 24, kIndex, false}, {car_park, 35, kNone, false},
  };
  for (const Case& c : cases) {
    SmartPtr<vitrel::Parser> parser = c.source->CreateParser(c.data_type);
    auto* indoor = dynamic_cast<maco::SeniorIndoorParser*>(parser.Get());
    switch (c.parser) {
      case kNone:
        EXPECT_EQ(nullptr, parser.Get()) << c.data_type;
        break;
      case kIndex:
        EXPECT_NE(nullptr, dynamic_cast<maco::IndexedParser*>(parser.Get())) << c.data_type;
        break;
      // Covers both kIndoor and kIndoorParking. Of the car park's three data types only 26 expects
      // the flag to be set, so 25 and 27 must read false here.
      default:
        ASSERT_NE(nullptr, indoor) << c.data_type;
        EXPECT_EQ(c.parser == kIndoorParking, indoor->ParkingFlag()) << c.data_type;
        break;
    }
    // The source hands over a raw task that the caller must delete, hence the unique_ptr. A task
    // exists exactly when a parser does, so a type that cannot be parsed is not loaded either.
    std::unique_ptr<zrc::AsyncTask> task(c.source->CreateLoadTask(c.data_type));
    EXPECT_EQ(c.parser != kNone, task != nullptr) << c.data_type;
    if (c.parser == kIndoor || c.parser == kIndoorParking) {
      EXPECT_NE(nullptr, dynamic_cast<maco::SeniorIndoorDataAsyncTask*>(task.get())) << c.data_type;
    }
    SmartPtr<maco::GridBase> grid = c.source->CreateGrid(c.data_type);
    // The cast folds two failures into one answer: no grid at all and a grid of another class both
    // count as false.
    EXPECT_EQ(c.grid, dynamic_cast<maco::SeniorIndoorGroup*>(grid.Get()) != nullptr) << c.data_type;
  }
}

// A detailed indoor scene with its cull visitor over an index walk the
// test answers.
class SeniorIndoorCullTestBase : public ::testing::Test {
 protected:
  // scene and visitor take addresses of members declared before them, so the declaration order at
  // the end of the class matters: view first, then scene, then visitor.
  SeniorIndoorCullTestBase() : scene(&view), visitor(&scene) {
    view.source.SetGridFactory([](maco::TileSource* source, uint32_t) -> SmartPtr<maco::GridBase> {
      return vitrel::MakeSmart<maco::SeniorIndoorGroup>(source);
    });
    // The scene gets its source before Initialize, as the other tests that use a source do. The
    // display state and zoom 18 set below are the conditions under which a building with show zoom
    // 16 can be visible.
    scene.SetIndoorSource(&view.source);
    scene.Initialize(nullptr);
    view.states.SetBool(maco::kIndoorParamDisplayState, true);
    view.zoom = 18.0f;
    // Stands in for the walk through the index tiles. It captures this and copies the fields on
    // each call, so a test changes leaves or walk_complete and simply visits again.
    visitor.SetIndexWalk([this](std::vector<maco::IndoorIndexEntry>* entries) {
      *entries = leaves;
      return walk_complete;
    });
    // Gives the same answer for each box, so with this test installed a building's bounds play no
    // part and in_view alone decides.
    visitor.SetViewTest([this](const vitrel::AABBox3d&) { return in_view; });
  }
  // Asks the source again on each call, so the checks read the outcome of the latest visit and not
  // a result kept from an earlier one.
  maco::SeniorIndoorSource::CullResult& result() { return *view.source.GetCullResult(); }
  maco::SeniorIndoorGroup* GroupAt(size_t i) {
    return dynamic_cast<maco::SeniorIndoorGroup*>(result().groups->GetAt(i).Get());
  }
  // Loads building `id` with floors -1 and 1 to 4 (default floor
  // `default_floor`) into the group of the first leaf.
  SmartPtr<maco::IndoorOverallBuilding> LoadBuilding(const std::string& id, int16_t default_floor) {
    // Needs an earlier DoVisit with at least one leaf: that visit makes the group taken here.
    // Without it the list is empty and there is no group 0.
    maco::SeniorIndoorGroup* group = GroupAt(0);
    group->Touch();
    auto* resource = group->IndoorResource();
    auto building = vitrel::MakeSmart<maco::IndoorOverallBuilding>();
    building->info.building_id = id;
    // The decoded id is also the key under which the building is stored below, so text and hash
    // must come from the same id.
    building->info.building_id_hash = maco::DecodeBase36(id.c_str());
    building->info.show_zoom = 16.0f;
    building->info.default_floor = default_floor;
    // There is no floor 0: the numbering steps from -1 to 1. The fourth argument becomes 99, 101,
    // 102, 103 and 104, different for each floor.
    for (int16_t floor : {-1, 1, 2, 3, 4}) {
      // The fixture keeps its own reference to each grid, so a test can change the default floor
      // of grids that are already loaded.
      floors.push_back(indoor_test::ReadyFloorGrid(&view.source, id, floor, 100 + floor, maco::kIndoorStateReadyLast,
                                                   default_floor));
      maco::IndoorFloorGridEntry entry;
      entry.grid = floors.back();
      building->floor_grids.push_back(entry);
    }
    resource->Buildings()[building->info.building_id_hash] = building;
    // Set last, once the building and its grids are in place. Until the resource has a ready
    // state, the cull result reports all_groups_ready as false.
    resource->SetState(maco::kIndoorStateReadyLast);
    return building;
  }
  // Reads the scene's list, which the visitor fills, in its order. Comparing the whole vector
  // therefore checks the order of the floors as well as the choice.
  std::vector<int16_t> DrawnFloors() {
    std::vector<int16_t> drawn;
    for (size_t i = 0; i < scene.FloorGrids()->Count(); ++i)
      drawn.push_back(dynamic_cast<maco::SeniorIndoorFloorGrid*>(scene.FloorGrids()->GetAt(i).Get())->floor_index);
    return drawn;
  }

  indoor_test::FakeScene view;
  maco::SeniorIndoorScene scene;
  maco::SeniorIndoorCullVisitor visitor;
  std::vector<maco::IndoorIndexEntry> leaves;
  bool walk_complete = true;
  bool in_view = true;
  std::vector<SmartPtr<maco::SeniorIndoorFloorGrid>> floors;
};

using SeniorIndoorCullVisitorTest = SeniorIndoorCullTestBase;

// With no leaves there is no group that could be unready, so all_groups_ready is true for an empty
// result. Callers must look at the group count as well.
TEST_F(SeniorIndoorCullVisitorTest, EmptyIndexMakesNoGroupAndCullsAgain) {
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(0u, result().groups->Count());
  EXPECT_TRUE(result().all_groups_ready);
  EXPECT_TRUE(result().complete);
  // A missing child node leaves the traversal incomplete.
  walk_complete = false;
  // DoVisit still returns true: an incomplete walk is reported through the complete flags of the
  // result and the visitor, not as a failed visit.
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_FALSE(result().complete);
  EXPECT_FALSE(visitor.complete);
}

TEST_F(SeniorIndoorCullVisitorTest, LeavesBecomeGroupsOncePerKey) {
  maco::IndoorIndexEntry leaf;
  leaf.key = 0x1234;
  leaves = {leaf, leaf};
  view.source.GetCullResult();
  // Set before the visit because the visitor marks a group for refreshing while it handles the
  // leaf.
  scene.GetManager()->SetRefreshList({"CP1"});
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(1u, view.source.TileGroupFor(maco::kIndoorDetailDataType)->Count()) << "the second entry reuses the group";
  // The result keeps one entry per leaf, here two, although both name the same group. The source's
  // table holds it once, so code that runs over the result can meet a group twice.
  ASSERT_EQ(2u, result().groups->Count());
  EXPECT_EQ(GroupAt(0), GroupAt(1));
  EXPECT_EQ(0x1234u, GroupAt(0)->GetKey());
  EXPECT_EQ(maco::kIndoorDetailDataType, GroupAt(0)->GetDataType());
  EXPECT_TRUE(GroupAt(0)->RefreshFlag()) << "the manager holds a refresh list";
  // Making a group does not load it. The flag stays false until the resource reaches a ready
  // state, which LoadBuilding brings about in the other tests.
  EXPECT_FALSE(result().all_groups_ready) << "the group's resource is not loaded yet";
}

TEST_F(SeniorIndoorCullVisitorTest, WithoutAViewTestTheViewsGroundRectangleDecides) {
  maco::IndoorIndexEntry leaf;
  leaf.key = 0x78;
  leaves = {leaf};
  visitor.SetViewTest(nullptr);
  // This first visit has nothing to draw. It only creates the group that LoadBuilding then fills.
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  SmartPtr<maco::IndoorOverallBuilding> building = LoadBuilding("B0018", 1);
  building->bounds = vitrel::AABBox3d(vitrel::Vector3d(2000.0, 3000.0, 0.0), vitrel::Vector3d(2500.0, 3400.0, 50.0));
  struct Case {
    const char* name;
    // The order is least x, least y, greatest x, greatest y, the same as in the view's own four
    // values.
    double rect[4];
    bool visible;
  };
  // The building covers x 2000 to 2500 and y 3000 to 3400. The second rectangle shares only the
  // corner from (2400, 3300) to (2500, 3400), which is enough. The last two miss by one unit: x
  // starts at 2501, or y ends at 2999.
  const Case cases[] = {
      {"the view holds it", {0.0, 0.0, 10000.0, 10000.0}, true},
      {"the view meets one corner", {2400.0, 3300.0, 9000.0, 9000.0}, true},
      {"the view lies right of it", {2501.0, 0.0, 9000.0, 9000.0}, false},
      {"the view lies below it", {0.0, 0.0, 9000.0, 2999.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; ++i) view.view[i] = c.rect[i];
    // A changed rectangle takes effect only with the next visit, so each row culls anew before the
    // result is read.
    ASSERT_TRUE(visitor.DoVisit(nullptr));
    EXPECT_EQ(c.visible ? 1u : 0u, result().visible_buildings.size());
  }
}

TEST_F(SeniorIndoorCullVisitorTest, ChosenFloorDecidesTheFloorGridsDrawn) {
  maco::IndoorIndexEntry leaf;
  leaf.key = 0x77;
  leaves = {leaf};
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  SmartPtr<maco::IndoorOverallBuilding> building = LoadBuilding("B0017", 3);

  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_TRUE(result().all_groups_ready);
  ASSERT_EQ(1u, result().visible_buildings.size());
  // Default floor 3 draws floor 3 and the floors above ground beneath it. Floor 4 lies above the
  // choice, and -1 is left out because the chosen floor is above ground.
  EXPECT_EQ(std::vector<int16_t>({1, 2, 3}), DrawnFloors());
  // The visit writes its choice back into the building, so later readers of the building need not
  // work it out again.
  EXPECT_EQ(3, building->info.current_floor);

  // Floor -1 draws only -1 and marks the group's key changed.
  scene.GetManager()->Records()->clear();
  // With the manager's records cleared the choice falls back to the grids' default floor. The
  // building's own info still says 3 at this point, so the -1 drawn below comes from the grids.
  for (auto& grid : floors) indoor_test::MutableInfo(grid.Get())->default_floor = -1;
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(std::vector<int16_t>({-1}), DrawnFloors());
  EXPECT_TRUE(scene.GetManager()->IsFloorChanged(0x77));
  // The changed mark sits in the manager under the group's key. ReadyCheck carries it over to the
  // group, so it has to run after the visit that chose the new floor.
  visitor.ReadyCheck(nullptr);
  EXPECT_TRUE(GroupAt(0)->VariantFlag());

  // Out of view, or above the camera's zoom: not visible, nothing drawn.
  in_view = false;
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_TRUE(result().visible_buildings.empty());
  in_view = true;
  // The camera is at zoom 18 and the building now shows from 19, so it drops out although the view
  // test answers true again.
  building->info.show_zoom = 19.0f;
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_TRUE(result().visible_buildings.empty());
  EXPECT_TRUE(DrawnFloors().empty());
}

TEST_F(SeniorIndoorCullVisitorTest, SettledFrameReusesTheResultAndTheCarParkTakesItsBuildings) {
  maco::IndoorIndexEntry leaf;
  leaf.key = 0x77;
  leaves = {leaf};
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  LoadBuilding("B0017", 2);
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  // Default floor 2 draws floors 1 and 2, hence two grids. The number serves as the mark that
  // tells a reused result from a fresh one below.
  ASSERT_EQ(2u, scene.FloorGrids()->Count());

  // Settled: the previous result stays even when the index changed.
  view.states.SetInt(maco::kIndoorParamFramesSinceChange, 2);
  // The change is made behind the visitor's back: with the frame count at 2 the visit must not
  // walk the index, so the old group and both grids stay. At a count of 1 the same empty index
  // gives no groups.
  leaves.clear();
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(1u, result().groups->Count());
  EXPECT_EQ(2u, scene.FloorGrids()->Count());
  view.states.SetInt(maco::kIndoorParamFramesSinceChange, 1);
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(0u, result().groups->Count());

  // A shown car park that shows the building takes it out of this view.
  leaves = {leaf};
  // The car park has a view of its own, with its own source and states. Its scene type keeps it
  // apart from the mall scene of the fixture.
  indoor_test::FakeScene parking_view(maco::kIndoorParkingSceneType);
  parking_view.states.SetBool(maco::kIndoorParamDisplayState, true);
  parking_view.states.SetBool(maco::kIndoorParamParkingEnabled, true);
  maco::IndoorParkingScene parking(&parking_view);
  parking.SetIndoorSource(&parking_view.source);
  parking.Initialize(nullptr);
  bool shown = true;
  // The operation takes its value through a pointer to a bool. The scene must be shown, the view
  // must have parking enabled, and the entry below must allow the car park by default before it
  // counts as shown.
  parking.UpdateState(maco::kIndoorOpShowState, &shown);
  maco::IndoorParkingConfigEntry config;
  config.enable = true;
  config.show_default = true;
  parking_view.configs[0] = config;
  maco::IndoorParkingManager* parking_manager = parking.GetParkingManager();
  // One round of tracking: begin, name each visible car park, then update. The set of shown car
  // parks is read only after the update.
  parking_manager->BeginVisibleTracking();
  parking_manager->TrackVisibleParking("B0017", maco::DecodeBase36("B0017"));
  parking_manager->UpdateShownParkings();
  // Checks the setup. Without it a car park that failed to show would make the next part fail for
  // a reason that has nothing to do with culling.
  ASSERT_TRUE(parking_manager->IsParkingShown("B0017"));
  // The visitor asks this query during a visit, so hiding the car park further down works without
  // setting the query again.
  visitor.SetParkingSceneQuery([&parking]() { return &parking; });
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_TRUE(result().visible_buildings.empty());
  EXPECT_TRUE(DrawnFloors().empty());
  // Hidden, the car park takes nothing.
  shown = false;
  parking.UpdateState(maco::kIndoorOpShowState, &shown);
  // The frame count is still 1, so this visit culls anew. With a settled count the empty result of
  // the previous visit would stay.
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(1u, result().visible_buildings.size());
}

// The layout node of each content kind over a manager with an active
// building (at the view's centre) and a candidate beside it.
class IndoorLayoutNodeTest : public SeniorIndoorCullTestBase {
 protected:
  IndoorLayoutNodeTest() {
    bool shown = true;
    scene.UpdateState(maco::kIndoorOpShowState, &shown);
    active = indoor_test::ReadyFloorGrid(&view.source, "B1", 2, 11, maco::kIndoorStateReadyLast, 2);
    // Placed from 5000 to 6000 on both axes, away from the view's centre. That is what makes it
    // the candidate and B1 the active building.
    candidate = indoor_test::ReadyFloorGrid(&view.source, "B2", 2, 12, maco::kIndoorStateReadyLast, 2, 16.0f, 5000,
                                            5000, 6000, 6000);
    for (auto* grid : {active.Get(), candidate.Get()}) {
      auto* resource = indoor_test::ResourceOf(grid);
      // Floors 1 to 3 (order values 1 to 3), each with one sub-resource of
      // every kind (two shop batches, two roofs).
      for (int8_t number = 1; number <= 3; ++number) {
        auto floor = std::make_unique<maco::IndoorFloor>();
        floor->SetNumber(number);
        floor->SetStorey(number);
        floor->Floors().push_back(vitrel::MakeSmart<maco::IndoorSubResource>(maco::kIndoorKindFloor, 1, 2));
        floor->Roads().push_back(vitrel::MakeSmart<maco::IndoorSubResource>(maco::kIndoorKindRoad, 1, 2));
        for (int i = 0; i < 2; ++i) {
          floor->ShopBatches().push_back(vitrel::MakeSmart<maco::IndoorSubResource>(maco::kIndoorKindShop, 1, 2));
          floor->Roofs().push_back(vitrel::MakeSmart<maco::IndoorSubResource>(maco::kIndoorKindRoof, 1, 2));
        }
        floor->Sides().push_back(vitrel::MakeSmart<maco::IndoorSubResource>(maco::kIndoorKindSide, 1, 2));
        // The floor is handed over to the resource, so it must be complete before this line. Each
        // floor holds seven sub-resources: one area, one road, two shop batches, two roofs and one
        // side.
        resource->Floors().push_back(std::move(floor));
      }
      scene.FloorGrids()->Append(grid);
    }
    // Sorts the scene's grids into the active building and the candidates. Both grids and their
    // floors have to be in place first, since the layout nodes read the manager's outcome.
    scene.GetManager()->CheckIndoorBuildingsWithInView();
    // The index is the content kind itself, so slot 0 of the array stays empty and must not be
    // used.
    for (int32_t kind = 1; kind <= 5; ++kind) {
      nodes[kind] = vitrel::MakeSmart<maco::IndoorLayoutNode>(nullptr);
      nodes[kind]->Bind(scene.GetManager(), scene.IndoorState(), kind, maco::kIndoorDetailSceneType);
    }
  }
  // Runs one real layout and returns what it drew. This is not a plain read: while a floor switch
  // is playing, the call for the roof kind moves the animation on by one frame. Some tests call it
  // for the layout alone and then read Draws.
  std::vector<std::pair<int16_t, bool>> FloorsOf(int32_t kind) {
    maco::IndoorLayoutContext context;
    nodes[kind]->LayoutIndoor(&context);
    std::vector<std::pair<int16_t, bool>> out;
    for (const maco::IndoorLayoutDraw& draw : nodes[kind]->Draws()) out.push_back({draw.floor, draw.is_active});
    return out;
  }

  SmartPtr<maco::SeniorIndoorFloorGrid> active;
  SmartPtr<maco::SeniorIndoorFloorGrid> candidate;
  SmartPtr<maco::IndoorLayoutNode> nodes[6];
};

TEST_F(IndoorLayoutNodeTest, CandidatesDrawTheirChosenFloorAndEveryWallAndRoof) {
  ASSERT_EQ(active.Get(), scene.GetManager()->ActiveGrid());
  ASSERT_EQ(1u, scene.GetManager()->Candidates().size());
  using Floors = std::vector<std::pair<int16_t, bool>>;
  // The candidate (not active) first, at its chosen floor 2; then the
  // active building, every floor.
  EXPECT_EQ(Floors({{2, false}, {1, true}, {2, true}, {3, true}}), FloorsOf(maco::kIndoorContentAreas));
  // Each floor has a single road sub-resource, so the pairs come from the two passes and not from
  // two roads. The candidate adds its chosen floor only.
  EXPECT_EQ(Floors({{2, false}, {2, false}, {1, true}, {1, true}, {2, true}, {2, true}, {3, true}, {3, true}}),
            FloorsOf(maco::kIndoorContentRoads))
      << "roads twice, in passes 2 and 4";
  // Unlike areas and roads, the candidate's side walls are drawn for all three floors, not just
  // for the chosen floor 2.
  EXPECT_EQ(Floors({{1, false}, {2, false}, {3, false}, {1, true}, {2, true}, {3, true}}),
            FloorsOf(maco::kIndoorContentSides));
  // Roofs: the candidate's floors except its chosen one, two each; the
  // active building none (roofs are off outside the candidate pass).
  EXPECT_EQ(Floors({{1, false}, {1, false}, {3, false}, {3, false}}), FloorsOf(maco::kIndoorContentRoofs));

  // Heights: shop batches stack 0.3 units apart above the floor, storeys
  // 5 units apart; roads carry their pass.
  FloorsOf(maco::kIndoorContentShops);
  const auto& shops = nodes[maco::kIndoorContentShops]->Draws();
  // The candidate gives its chosen floor with two batches, the active building three floors with
  // two batches each: 2 + 6.
  ASSERT_EQ(2u + 6u, shops.size());
  const float unit = maco::kIndoorHeightUnit;
  // The height is (floor - 1) * 5 units plus 0.3 units for each batch counted from 1. Floor 2
  // therefore gives 5.3 and 5.6 units, and floor 1 starts at 0.3.
  EXPECT_FLOAT_EQ(5.0f * unit + 0.3f * unit, shops[0].height) << "candidate floor 2, first batch";
  EXPECT_FLOAT_EQ(5.0f * unit + 0.6f * unit, shops[1].height);
  EXPECT_FLOAT_EQ(0.3f * unit, shops[2].height) << "active floor 1";
  EXPECT_EQ(maco::kIndoorKindBitsShops, shops[0].kind_bits);
  FloorsOf(maco::kIndoorContentRoads);
  const auto& roads = nodes[maco::kIndoorContentRoads]->Draws();
  // The two draws of one road follow each other directly, first pass before second, so entries 0
  // and 1 are the same road on the candidate's floor 2.
  EXPECT_EQ(maco::kIndoorRoadPassFirst, roads[0].pass);
  EXPECT_EQ(maco::kIndoorRoadPassSecond, roads[1].pass);
  EXPECT_EQ(maco::kIndoorKindBitsRoads, roads[0].kind_bits);

  // Hidden indoor display: nothing.
  view.states.SetBool(maco::kIndoorParamDisplayState, false);
  EXPECT_TRUE(FloorsOf(maco::kIndoorContentAreas).empty());
}

TEST_F(IndoorLayoutNodeTest, DownwardSwitchAtZoom18SlidesBy60AndSettles) {
  view.zoom = 18.0f;
  maco::IndoorBuildingManager* manager = scene.GetManager();
  manager->animation.direction = maco::kIndoorSwitchStartDown;
  std::vector<int32_t> offsets;
  float lowest_alpha = 1.0f;
  // The limit of 20 frames only stops the test from hanging if the switch never finishes. The
  // expected run is much shorter.
  for (int frame = 0; frame < 20 && manager->animation.direction != maco::kIndoorSwitchFinished; ++frame) {
    // Every node lays out; only the roof node stores the state.
    for (int32_t kind = 1; kind <= 5; ++kind) FloorsOf(kind);
    for (const maco::IndoorLayoutDraw& draw : nodes[maco::kIndoorContentSides]->Draws()) {
      if (draw.is_active) lowest_alpha = std::min(lowest_alpha, draw.alpha);
    }
    // Read after all five nodes have run, so the first value is already the offset of the first
    // step.
    offsets.push_back(manager->animation.offset);
  }
  ASSERT_EQ(maco::kIndoorSwitchFinished, manager->animation.direction);
  ASSERT_GE(offsets.size(), 2u);
  EXPECT_EQ(60, offsets[0]);
  EXPECT_EQ(120, offsets[1]);
  // Six steps reach 360, still short of 400, and the seventh would reach 420, which ends the
  // switch. That makes seven frames.
  EXPECT_EQ(7u, offsets.size()) << "60 per frame until 400";
  EXPECT_GE(lowest_alpha, maco::kIndoorSwitchMinAlpha);
  EXPECT_FALSE(view.frame_requests.empty()) << "frames are asked for while the switch plays";
  // The side walls of the active building rose with the switch.
  FloorsOf(maco::kIndoorContentSides);
  // Once the switch has finished, a further layout leaves the offset at 0, so the building stands
  // at its normal heights again.
  EXPECT_EQ(0, manager->animation.offset);
}

TEST_F(IndoorLayoutNodeTest, EffectChangeLaysTheOpenFloorsOutAnew) {
  // Collects the effect holders of one grid over the five lists of each floor. With three floors
  // of seven sub-resources that gives 21.
  auto holders = [](maco::SeniorIndoorFloorGrid* grid) {
    std::vector<maco::IndoorEffectHolder*> out;
    for (const auto& floor : indoor_test::ResourceOf(grid)->Floors()) {
      for (auto* list : {&floor->Floors(), &floor->Roads(), &floor->Sides(), &floor->Roofs(), &floor->ShopBatches()})
        for (const auto& sub : *list) out.push_back(sub->Holder());
    }
    return out;
  };
  auto queued = [&holders](maco::SeniorIndoorFloorGrid* grid) {
    size_t count = 0;
    // The condition is added as 0 or 1. A missing holder counts as not queued, which is why the
    // setup below asserts that each holder exists.
    for (maco::IndoorEffectHolder* holder : holders(grid)) count += holder != nullptr && holder->HasQueue();
    return count;
  };
  for (auto* grid : {active.Get(), candidate.Get()}) {
    for (maco::IndoorEffectHolder* holder : holders(grid)) {
      ASSERT_NE(nullptr, holder);
      holder->queue_built = true;
    }
    // Proves that each holder has a queue before the operation, so the zeros at the end can only
    // come from it.
    ASSERT_EQ(holders(grid).size(), queued(grid));
  }
  // This operation carries no value, so null is passed. It must reach the candidate as well as the
  // active building, which is why both are counted afterwards.
  scene.UpdateState(maco::kIndoorOpEffectChanged, nullptr);
  EXPECT_EQ(0u, queued(active.Get()));
  EXPECT_EQ(0u, queued(candidate.Get()));
}

// A shop of the batch: one flat quad.
vitrel::SmartPtr<maco::IndoorMeshItem> PluginTestShop(uint64_t shop_id) {
  auto item = vitrel::MakeSmart<maco::IndoorMeshItem>();
  maco::IndoorMeshPart& flat = item->parts[maco::kIndoorPartFlat];
  // Three values per corner, four corners, at height 0. The indices below split the square into
  // two triangles that share the diagonal from corner 0 to corner 2.
  flat.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  flat.indices = {0, 1, 2, 0, 2, 3};
  flat.used = true;
  // Without an entry here the item would name no shop, and the batch could not be asked for a
  // record by shop id.
  item->shops.push_back({shop_id, 0});
  return item;
}

TEST_F(IndoorLayoutNodeTest, ShopLayerOffersTheOverridesOncePerTableVersion) {
  auto batch_sub = vitrel::MakeSmart<maco::IndoorShopBatchSubResource>(11, 1, 2);
  batch_sub->Batch()->AddShop(0, *PluginTestShop(1));
  batch_sub->Batch()->AddShop(1, *PluginTestShop(2));
  indoor_test::ResourceOf(active.Get())->Floors()[0]->ShopBatches()[0] = batch_sub;
  maco::SeniorIndoorSceneState* state = scene.IndoorState();
  maco::IndoorShopStyleOverride style;
  // Word 0 is the key that ties a shop's record to its set of colours. The words after it are the
  // colours themselves.
  style.words[0] = 0xABCD;
  // Each colour word gets a different value, from 0xFF102031 for word 1 upwards, so a colour
  // stored in the wrong place would be noticed.
  for (size_t w = 1; w <= maco::kIndoorBuildingStyleValues; ++w) style.words[w] = 0xFF102030u + w;
  state->shop_styles[1] = style;
  // Raised by hand after the table is filled: the shop layer uses the version to tell that there
  // is something new to offer to the batches.
  ++state->shop_style_version;

  FloorsOf(maco::kIndoorContentShops);
  maco::IndoorShopBatch* batch = batch_sub->Batch();
  EXPECT_EQ(0xABCDu, batch->FindRecord(1)->override_key);
  // Shop 2 has no entry in the table. Key 0 means that a shop keeps its own colours, so no real
  // style may use 0 as its key.
  EXPECT_EQ(0u, batch->FindRecord(2)->override_key);
  // Tells whether the latest layout changed the batch, not whether overrides exist: it turns false
  // at the next layout although the override still applies.
  EXPECT_TRUE(batch_sub->OverridesChanged());
  ASSERT_EQ(1u, batch->OverrideColors().count(0xABCD));
  // Word k holds colour kIndoorOverrideValueOf[k - 1] of the style.
  EXPECT_EQ(0xFF102031u, batch->OverrideColors().at(0xABCD).colors[maco::kIndoorOverrideValueOf[0]].argb);

  FloorsOf(maco::kIndoorContentShops);
  EXPECT_FALSE(batch_sub->OverridesChanged()) << "the same table version changes nothing";

  // An emptied table: the shops return to their own colours.
  state->shop_styles.clear();
  // Emptying the table is a change like any other and needs a new version. Otherwise the layer
  // would treat it as the table it has already offered.
  ++state->shop_style_version;
  FloorsOf(maco::kIndoorContentShops);
  EXPECT_EQ(0u, batch->FindRecord(1)->override_key);
  EXPECT_TRUE(batch_sub->OverridesChanged());
}

// Interfaces registered for each scene type, and what they forward.
TEST(IndoorComponentHostTest, InterfacesOnlyForTheirSceneType) {
  indoor_test::FakeScene view;
  maco::SeniorIndoorScene detail(&view);
  detail.Initialize(nullptr);
  indoor_test::FakeScene parking_view(maco::kIndoorParkingSceneType);
  maco::IndoorParkingScene parking(&parking_view);
  parking.Initialize(nullptr);
  // The same scene class under a type code that belongs to neither host, to show that the host
  // goes by the scene's type and not by its class.
  maco::SeniorIndoorScene other(&view, 25);
  other.Initialize(nullptr);

  struct Case {
    vitrel::ComponentHost* host;
    vitrel::Scene* scene;
    size_t count;
  };
  // One host for each row, since each is attached once and then asked for its number of
  // components.
  auto senior_host = vitrel::MakeSmart<maco::SeniorIndoorComponentHost>();
  auto senior_on_parking = vitrel::MakeSmart<maco::SeniorIndoorComponentHost>();
  auto senior_on_other = vitrel::MakeSmart<maco::SeniorIndoorComponentHost>();
  auto parking_host = vitrel::MakeSmart<maco::IndoorParkingComponentHost>();
  auto parking_on_detail = vitrel::MakeSmart<maco::IndoorParkingComponentHost>();
  const Case cases[] = {
      {senior_host.Get(), &detail, 2},   {senior_on_parking.Get(), &parking, 0}, {senior_on_other.Get(), &other, 0},
      {parking_host.Get(), &parking, 3}, {parking_on_detail.Get(), &detail, 0},
  };
  for (const Case& c : cases) {
    // Attaching is what registers the interfaces. A host on a scene of the wrong type stays empty
    // instead of failing, so a later query simply finds nothing.
    c.host->AttachScene(c.scene);
    EXPECT_EQ(c.count, c.host->GetComponentCount());
  }
  auto building =
      vitrel::QueryComponentAs<maco::IndoorBuildingInterface>(senior_host.Get(), maco::GetIndoorBuildingInterfaceKey());
  ASSERT_TRUE(building);
  EXPECT_FLOAT_EQ(18.0f, building->GetInterfaceZoom());
  EXPECT_EQ(detail.GetLabelFilter(), building->GetLabelFilter());
  EXPECT_NE(nullptr, vitrel::QueryComponentAs<maco::CollisionKindInterface>(senior_host.Get(),
                                                                            maco::GetIndoorCollisionInterfaceKey())
                         .Get());
  maco::CollisionKindAddress address;
  // This lookup goes by collision kind alone and uses no host. It fills the address that both
  // checks share, so each lookup is asserted before the id is compared.
  ASSERT_TRUE(maco::FindCollisionKind(maco::kIndoorDetailCollisionKind, &address));
  EXPECT_EQ(maco::GetSeniorIndoorComponentId(), address.component_id);
  ASSERT_TRUE(maco::FindCollisionKind(maco::kIndoorParkingCollisionKind, &address));
  EXPECT_EQ(maco::GetIndoorParkingComponentId(), address.component_id);
}

TEST(IndoorComponentHostTest, BuildingInterfaceForwardsToTheSceneAndItsManager) {
  indoor_test::FakeScene view;
  maco::SeniorIndoorScene scene(&view);
  scene.SetIndoorSource(&view.source);
  scene.Initialize(nullptr);
  auto host = vitrel::MakeSmart<maco::SeniorIndoorComponentHost>();
  host->AttachScene(&scene);
  auto face =
      vitrel::QueryComponentAs<maco::IndoorBuildingInterface>(host.Get(), maco::GetIndoorBuildingInterfaceKey());
  ASSERT_TRUE(face);
  maco::IndoorBuildingManager* manager = scene.GetManager();

  // The refresh list goes to the manager, and the source's lists are emptied.
  view.source.GetCullResult()->visible_buildings.push_back(vitrel::MakeSmart<maco::IndoorOverallBuilding>());
  // One call has two effects: the manager takes the list, and the buildings already culled are
  // dropped. The building added above is there to make the second effect visible.
  face->SetRefreshList({"CP1", "CP2"});
  EXPECT_EQ(std::vector<std::string>({"CP1", "CP2"}), manager->GetRefreshList());
  EXPECT_TRUE(view.source.GetCullResult()->visible_buildings.empty());
  face->ClearRefreshList();
  EXPECT_TRUE(manager->GetRefreshList().empty());

  manager->animation.direction = maco::kIndoorSwitchStartDown;
  // The switch direction leaves the interface as a plain number, and callers see the start of a
  // downward switch as 2.
  EXPECT_EQ(2, face->GetFloorDirection());
  manager->change_flag = true;
  EXPECT_TRUE(face->GetChangeFlag());
  EXPECT_FALSE(face->HasBuildings());
  EXPECT_FALSE(face->HasIndoorBuilding("B1", false)) << "hidden scene";
  // With no buffer and no floor grids in the scene the call answers false and must not touch the
  // null pointer.
  EXPECT_FALSE(face->SerializeFloorGrids(nullptr, 16));
  EXPECT_TRUE(face->SetSourceAttributes("city=1"));
  // The attribute text arrives in the source unchanged as its request parameter.
  EXPECT_EQ("city=1", view.source.RequestParameter());

  scene.IndoorState()->MarkStyleChanged(1);
  EXPECT_TRUE(face->IsStyleChanged());
  // Clears the mark in the scene's state, not a copy held by the interface, so it is gone for
  // others who read that state too.
  face->ClearStyleChanged();
  EXPECT_FALSE(face->IsStyleChanged());
  bool shown = true;
  scene.UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_TRUE(face->GetPreviousShowFlag());
}

TEST(IndoorComponentHostTest, ParkingInterfaceHighlightAndClear) {
  indoor_test::FakeScene view(maco::kIndoorParkingSceneType);
  maco::IndoorParkingScene parking(&view);
  parking.SetIndoorSource(&view.source);
  parking.Initialize(nullptr);
  auto host = vitrel::MakeSmart<maco::IndoorParkingComponentHost>();
  host->AttachScene(&parking);
  auto face = vitrel::QueryComponentAs<maco::IndoorParkingInterface>(host.Get(), maco::GetIndoorParkingInterfaceKey());
  ASSERT_TRUE(face);
  maco::IndoorParkingManager* manager = parking.GetParkingManager();

  // Set first so that the check after clearing can show that the address is not part of what is
  // cleared.
  face->SetIndoorParkingServerUrl("http://127.0.0.1:1/");
  // The floor comes first, then the building, then the space ids, which the manager keeps as one
  // text joined by commas: 12 and 34 become "12,34".
  EXPECT_TRUE(face->SetIndoorParkingHightLis(-1, "B0017", {12, 34}));
  EXPECT_EQ("B0017", manager->highlight_building_id);
  EXPECT_EQ(-1, manager->highlight_floor_index);
  EXPECT_EQ("12,34", manager->highlight_parking_text);
  EXPECT_TRUE(face->SetIndoorParkingHightLis(1, "B0017", {}));
  EXPECT_EQ("", manager->highlight_parking_text) << "no ids: no parking text is sent";

  face->ClearIndoorParkingAllMaps();
  EXPECT_EQ("", manager->highlight_building_id);
  // No highlighted floor is a value of its own. It cannot be 0 or -1 by convention of the caller,
  // since -1 is a real floor in the call above.
  EXPECT_EQ(maco::kIndoorNoFloor, manager->highlight_floor_index);
  EXPECT_EQ("http://127.0.0.1:1/", manager->parking_server_url) << "the server address stays";

  // Parking is enabled in the view before the active car parks are set; the one pair passed in
  // must then appear as one entry in the manager.
  view.states.SetBool(maco::kIndoorParamParkingEnabled, true);
  EXPECT_TRUE(face->SetIndoorParkingActiveParam({{"P1", 2}}));
  EXPECT_EQ(1u, manager->ActiveParkings().size());
}

// A label that answers the id the filter tests.
class IndoorFilterTestLabel : public veld::BaseLabelItem {
 public:
  // Replaces the label's own answer with a plain field, so each row can place its label inside or
  // outside the building by id alone.
  uint64_t GetFeatureId() const override { return id; }
  uint64_t id = 0;
};

TEST(IndoorLabelFilterTest, OnlyLabelsTheOpenBuildingsCover) {
  indoor_test::FakeScene view;
  indoor_records_test::Styles styles;
  // The filter needs the view's style manager, as the last check shows by taking it away. The
  // styles object is declared before the scene and outlives it.
  view.styles = styles.Install();
  maco::SeniorIndoorScene scene(&view);
  scene.SetIndoorSource(&view.source);
  scene.Initialize(nullptr);
  maco::IndoorLabelFilter* filter = scene.GetLabelFilter();
  ASSERT_NE(nullptr, filter);
  EXPECT_EQ(20, filter->order);
  EXPECT_EQ(2, filter->kind);
  // The filter exists from Initialize on but stays disabled until the scene is shown.
  EXPECT_FALSE(filter->IsEnabled());
  bool shown = true;
  scene.UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_TRUE(filter->IsEnabled());

  auto building = vitrel::MakeSmart<maco::IndoorOverallBuilding>();
  building->info.building_id = "B1";
  building->SetStatus(static_cast<uint16_t>(maco::kIndoorStateReadyLast));
  // The building covers the labels whose feature id it holds. With 555 added, a label with id 556
  // is outside.
  building->AddId(555);
  // Put straight into the cull result without a visit: the filter reads the visible buildings from
  // there.
  view.source.GetCullResult()->visible_buildings.push_back(building);
  view.states.SetBool(maco::kIndoorParamDisplayState, true);

  struct Case {
    uint32_t type;
    uint32_t state;
    uint64_t poi;
    bool taken_out;
  };
  const Case cases[] = {
      {1, 0, 555, true},                                  // a base-map label under the open building
      {1, 0, 556, false},                                 // elsewhere
      {1, 3, 555, false},                                 // a label in another state
      {maco::kIndoorFilterPassLabelType, 0, 555, false},  // never taken out
      {maco::kIndoorPoiLabelType, 0, 555, false},         // indoor POIs: no label flag is ever set
  };
  for (const Case& c : cases) {
    auto label = vitrel::MakeSmart<IndoorFilterTestLabel>();
    label->label_type = c.type;
    label->state = c.state;
    label->id = c.poi;
    // True means that the label is taken out, so the row's expected value is compared directly.
    EXPECT_EQ(c.taken_out, filter->Filter(label.Get())) << c.type << " " << c.poi;
  }
  view.styles = nullptr;
  auto label = vitrel::MakeSmart<IndoorFilterTestLabel>();
  label->label_type = 1;
  label->state = 0;
  // The same label as in the first row, which was taken out. The missing style manager is the only
  // difference, and without it the filter leaves the label in place.
  label->id = 555;
  EXPECT_FALSE(filter->Filter(label.Get())) << "no style manager";
}

}  // namespace
