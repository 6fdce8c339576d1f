// The indoor data source and its grid resources: tile groups by data type,
// the host's building list, group refresh against the cull result, the
// floor resource's batch set and grid id.
#include "map_base/indoor/senior/senior_indoor_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/indoor/indoor_mesh_items.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"
#include "map_base/mesh/render_batch_set.h"

namespace {

using maco::SeniorIndoorFloorGrid;
using maco::SeniorIndoorSource;
using vitrel::SmartPtr;

std::unique_ptr<SeniorIndoorSource> DetailSource() {
  auto source = std::make_unique<SeniorIndoorSource>(27, maco::kIndoorDetailDataType, maco::kIndoorDetailIndexType);
  EXPECT_TRUE(source->Initialize(nullptr));
  return source;
}

SmartPtr<SeniorIndoorFloorGrid> FloorGrid(SeniorIndoorSource* source, const std::string& id, int16_t floor,
                                          uint64_t key, bool with_resource = true) {
  auto grid = vitrel::MakeSmart<SeniorIndoorFloorGrid>(source);
  grid->building_id = id;
  grid->floor_index = floor;
  grid->SetGuid(key);
  // Touch gives the grid its resource. Without it the grid has only its ids and key, which is
  // enough for group matching but not for the building list.
  if (with_resource) grid->Touch();
  return grid;
}

TEST(SeniorIndoorSourceTest, PreloadGroupOnlyForCarParks) {
  std::unique_ptr<SeniorIndoorSource> detail = DetailSource();
  EXPECT_EQ(nullptr, detail->TileGroupFor(maco::kIndoorParkingPreloadType));
  ASSERT_NE(nullptr, detail->TileGroupFor(maco::kIndoorDetailDataType));
  EXPECT_EQ(detail->TileGroupFor(maco::kIndoorDetailDataType), detail->TileGroupFor(maco::kIndoorDetailIndexType));

  SeniorIndoorSource parking(maco::kIndoorParkingSceneType, maco::kIndoorParkingDataType,
                             maco::kIndoorParkingIndexType);
  ASSERT_TRUE(parking.Initialize(nullptr));
  ASSERT_NE(nullptr, parking.TileGroupFor(maco::kIndoorParkingPreloadType));
  EXPECT_NE(parking.TileGroupFor(maco::kIndoorParkingPreloadType), parking.TileGroupFor(maco::kIndoorParkingDataType));
  EXPECT_TRUE(parking.IsComplete()) << "the cull result starts complete";
}

TEST(SeniorIndoorSourceTest, WriteVisibleBuildingsSkipsWhatDoesNotFit) {
  std::unique_ptr<SeniorIndoorSource> source = DetailSource();
  uint8_t buffer[32];
  // No buffer or no length returns false, since even the count byte has no place. A buffer merely
  // too small for an entry returns true with a count of 0.
  EXPECT_FALSE(source->WriteVisibleBuildings(nullptr, sizeof(buffer)));
  EXPECT_FALSE(source->WriteVisibleBuildings(buffer, 0));

  SmartPtr<SeniorIndoorFloorGrid> six = FloorGrid(source.get(), "B00001", maco::kIndoorNoFloor, 1);
  six->GetResource()->SetState(9);
  source->GetVisibleGrids()->Append(six.Get());
  // An entry takes 1 length byte, the id, 2 floor bytes and 1 state byte. With the count byte in
  // front, a six-character id fills 1 + 1 + 6 + 2 + 1 = 11 bytes, yet a length of 11 still yields
  // nothing: the length has to exceed the bytes used, so 12 is the first that fits.
  struct Case {
    size_t length;
    uint8_t count;
  } cases[] = {{10, 0}, {11, 0}, {12, 1}};
  for (const Case& c : cases) {
    memset(buffer, 0xEE, sizeof(buffer));
    ASSERT_TRUE(source->WriteVisibleBuildings(buffer, c.length));
    EXPECT_EQ(c.count, buffer[0]) << c.length;
  }
  // Entry: n, the id, the floor (-9999 little-endian) and the load state.
  const uint8_t expected[] = {1, 6, 'B', '0', '0', '0', '0', '1', 0xF1, 0xD8, 9};
  // As a 16-bit value -9999 is 0xD8F1, so the low byte 0xF1 comes first; the final 9 is the state
  // set on the resource above.
  EXPECT_EQ(0, memcmp(expected, buffer, sizeof(expected)));
  EXPECT_EQ(0xEE, buffer[sizeof(expected)]) << "nothing past the entry";

  // A grid without resource is skipped; a later entry that fits after one
  // that did not is still written.
  source->GetVisibleGrids()->Clear();
  SmartPtr<SeniorIndoorFloorGrid> none = FloorGrid(source.get(), "X", 1, 2, false);
  SmartPtr<SeniorIndoorFloorGrid> longer = FloorGrid(source.get(), "LONGBUILDINGID", 2, 3);
  SmartPtr<SeniorIndoorFloorGrid> shorter = FloorGrid(source.get(), "C7", 3, 4);
  for (SeniorIndoorFloorGrid* grid : {none.Get(), longer.Get(), shorter.Get()}) source->GetVisibleGrids()->Append(grid);
  // The 14-character id would need 19 bytes and is passed over at a length of 12, while "C7" needs
  // 7. The count byte therefore counts entries written, not grids in the list.
  ASSERT_TRUE(source->WriteVisibleBuildings(buffer, 12));
  const uint8_t second[] = {1, 2, 'C', '7', 3, 0};
  EXPECT_EQ(0, memcmp(second, buffer, 6));
}

TEST(SeniorIndoorSourceTest, RefreshGroupsDropsGridsTheCullNoLongerWants) {
  std::unique_ptr<SeniorIndoorSource> source = DetailSource();
  SmartPtr<SeniorIndoorFloorGrid> kept = FloorGrid(source.get(), "A", 1, 10, false);
  SmartPtr<SeniorIndoorFloorGrid> dropped = FloorGrid(source.get(), "B", 1, 11, false);
  SmartPtr<SeniorIndoorFloorGrid> other_type = FloorGrid(source.get(), "C", 1, 12, false);
  maco::TileGroup* group = source->TileGroupFor(maco::kIndoorDetailDataType);
  for (SeniorIndoorFloorGrid* grid : {kept.Get(), dropped.Get(), other_type.Get()}) group->Append(grid);
  // The cull wants keys 10 and 12, but 12 only for another data type.
  SmartPtr<SeniorIndoorFloorGrid> wanted = FloorGrid(source.get(), "A", 1, 10, false);
  SmartPtr<SeniorIndoorFloorGrid> wanted_other = FloorGrid(source.get(), "C", 1, 12, false);
  // The wanted grids are separate objects with the same keys, so matching goes by key and data
  // type and not by object identity. Key 12 is in both lists, but the type set here differs, so
  // the group's grid counts as not wanted.
  wanted_other->SetDataType(maco::kIndoorDetailIndexType);
  source->GetCullResult()->groups->Append(wanted.Get());
  source->GetCullResult()->groups->Append(wanted_other.Get());
  ASSERT_TRUE(source->RefreshGroups());
  ASSERT_EQ(1u, group->Count());
  // The group keeps the grid it already held, not the equal one from the cull result, so whatever
  // is attached to the held grid survives the refresh.
  EXPECT_EQ(kept.Get(), group->GetAt(0).Get());

  source->Clear();
  EXPECT_EQ(0u, source->GetCullResult()->groups->Count());
}

TEST(SeniorIndoorSourceTest, UpdateWithoutStyleManagerClears) {
  std::unique_ptr<SeniorIndoorSource> source = DetailSource();
  SmartPtr<SeniorIndoorFloorGrid> grid = FloorGrid(source.get(), "A", 1, 10, false);
  source->GetVisibleGrids()->Append(grid.Get());
  int lost = 0;
  // Without a style manager Update fails, calls this handler once and empties the visible grids,
  // so no grid of an earlier pass stays on the list.
  source->SetStyleLostHandler([&] { ++lost; });
  vitrel::VisitorParameter param;
  EXPECT_FALSE(source->Update(&param));
  EXPECT_EQ(1, lost);
  EXPECT_EQ(0u, source->GetVisibleGrids()->Count());
}

class RecordingPoi : public maco::IndoorMainPoiItem {
 public:
  void Layout(void*) override { ++layouts; }
  void ApplyStyle(void* parameter) override {
    levels.push_back(static_cast<maco::SeniorIndoorGridResource::StyleParameter*>(parameter)->level);
  }
  int layouts = 0;
  std::vector<int32_t> levels;
};

TEST(SeniorIndoorGridResourceTest, LayoutAndStyleOfTheMainPois) {
  auto resource = vitrel::MakeSmart<maco::SeniorIndoorGridResource>();
  auto building = vitrel::MakeSmart<maco::IndoorOverallBuilding>();
  auto poi = vitrel::MakeSmart<RecordingPoi>();
  building->main_pois.resize(2);
  building->main_pois[0].item = poi;  // the second entry has no item
  resource->Buildings()[7] = building;

  resource->Layout(nullptr);
  EXPECT_EQ(1, poi->layouts);
  EXPECT_EQ(9, poi->state);
  EXPECT_EQ(9, building->GetStatus());

  maco::SeniorIndoorGridResource::StyleParameter parameter;
  parameter.level = 16;
  parameter.zoom = 16.7f;
  resource->UpdateStyle(&parameter);
  EXPECT_TRUE(parameter.changed);
  // The same level again, unchanged: nothing; marked changed: again.
  parameter.changed = false;
  // Three passes at level 16 apply the style twice: the first because the level is new to the poi,
  // the second not at all, the third because changed is set. The flag is reset by hand because it
  // reads true after the first pass.
  resource->UpdateStyle(&parameter);
  parameter.changed = true;
  resource->UpdateStyle(&parameter);
  EXPECT_EQ((std::vector<int32_t>{16, 16}), poi->levels);
  EXPECT_EQ(16, building->main_pois[0].last_level);
}

TEST(SeniorIndoorFloorResourceTest, GridIdIsComputedOnce) {
  auto info = std::make_unique<maco::IndoorBuilding>();
  info->building_id = "B0012";
  auto a = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
  a->SetBuildingInfo(std::move(info));
  a->floor_number = 3;
  // The first call fixes the id, so the building info and floor number must be in place before it;
  // the change to 4 afterwards has no effect.
  const uint32_t id = a->GridId();
  EXPECT_NE(0u, id);
  a->floor_number = 4;
  EXPECT_EQ(id, a->GridId()) << "cached";
  auto b = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
  auto other = std::make_unique<maco::IndoorBuilding>();
  other->building_id = "B0012";
  b->SetBuildingInfo(std::move(other));
  b->floor_number = 3;
  EXPECT_EQ(id, b->GridId()) << "same text, same id";
  // A new resource is needed because b has already cached its id. This one has no building info,
  // so it differs from the first in building as well as floor.
  b = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
  b->floor_number = 4;
  EXPECT_NE(id, b->GridId());
  EXPECT_EQ(35, b->ResourceDataType());
}

// The id is the 32-bit C-string hash of the id text, h = 5381 then
// h ^ c ^ (h << 5) per byte (values worked out by hand from that rule).
TEST(SeniorIndoorFloorResourceTest, GridIdIsTheCStringHashOfItsText) {
  struct Case {
    const char* building;
    int32_t floor;
    int32_t second;
    uint32_t id;
  };
  // The numbers enter the text as unsigned 32-bit hexadecimal without padding: -2 becomes fffffffe
  // and 20 becomes 14.
  const Case cases[] = {
      {"B0012", 3, 0, 37506503u},    // "B0012-3-0"
      {"B0012", -2, 20, 37599778u},  // "B0012-fffffffe-14"
      {"", 0, 0, 1346822405u},       // "-0-0"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.building);
    auto info = std::make_unique<maco::IndoorBuilding>();
    info->building_id = c.building;
    auto resource = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
    resource->SetBuildingInfo(std::move(info));
    resource->floor_number = c.floor;
    resource->second_value = c.second;
    // For the empty building the text is "-0-0". From 5381 (0x1505) the first '-' gives 0x2B588,
    // '0' gives 0x5404B8, the next '-' gives 0xAD49395, and the last '0' gives 0x5046E105 once the
    // bits above 32 are dropped, which is 1346822405.
    EXPECT_EQ(c.id, resource->GridId());
  }
}

// A floor resource with one area of an odd number of indexes (a triangle).
SmartPtr<maco::SeniorIndoorFloorResource> TriangleFloor() {
  auto resource = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
  auto floor = std::make_unique<maco::IndoorFloor>();
  vitrel::SmartPtr<maco::IndoorSubResource> area = maco::CreateIndoorSubResource(maco::kIndoorKindFloor, 0, 0);
  EXPECT_TRUE(maco::AddIndoorAreaPolygon(area.Get(), {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}));
  floor->Floors().push_back(area);
  // The floor is moved into the resource, so the area has to be added to it first; afterwards the
  // local pointer is null.
  resource->Floors().push_back(std::move(floor));
  return resource;
}

TEST(SeniorIndoorFloorResourceTest, PrepareBatchSetSizesRoundedBlocks) {
  auto empty = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
  empty->Floors().push_back(std::make_unique<maco::IndoorFloor>());
  maco::IndoorUploadBudget budget;
  budget.remaining = 1000;
  // Nothing to upload counts as success: the call returns true with no batch set, so a caller must
  // test the batch set and not the result.
  EXPECT_TRUE(empty->PrepareBatchSet(&budget, nullptr));
  EXPECT_EQ(nullptr, empty->BatchSet()) << "no vertex bytes, no batch set";
  EXPECT_EQ(1000, budget.remaining);

  SmartPtr<maco::SeniorIndoorFloorResource> resource = TriangleFloor();
  ASSERT_TRUE(resource->PrepareBatchSet(&budget, nullptr));
  ASSERT_NE(nullptr, resource->BatchSet());
  // Three vertices of 3 floats make 36 bytes and three 2-byte indexes make 6. The budget is
  // charged 36 + 6 = 42, while the index block itself is padded to 8.
  EXPECT_EQ(36u, resource->VertexBytes());
  EXPECT_EQ(8u, resource->IndexBytes()) << "6 index bytes rounded up to 8";
  EXPECT_EQ(1000 - 42, budget.remaining) << "the unrounded total is charged";
  EXPECT_EQ(resource->BatchSet(), budget.batch_set);
  EXPECT_EQ(resource->BatchSet(), resource->Floors()[0]->BatchSet());
  float x1 = 0.0f;
  memcpy(&x1, resource->VertexBlock().data() + 3 * sizeof(float), sizeof(float));
  EXPECT_FLOAT_EQ(4.0f, x1);
  // Preparing succeeds without a render system but uploading does not, so the failure shows only
  // at this step.
  EXPECT_FALSE(resource->Upload(&budget)) << "no buffers without a render system";
}

TEST(SeniorIndoorFloorResourceTest, ShopBatchesKeepTheirBytesOutOfTheBlocks) {
  auto resource = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
  auto floor = std::make_unique<maco::IndoorFloor>();
  auto batch = maco::CreateIndoorShopBatch(maco::kIndoorKindShop, 1, 0, 0);
  auto shop = vitrel::MakeSmart<maco::IndoorMeshItem>();
  maco::IndoorMeshPart& flat = shop->parts[maco::kIndoorPartFlat];
  flat.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  flat.indices = {0, 1, 2};
  flat.used = true;
  shop->shops.push_back({5, 0});
  batch->Batch()->AddShop(0, *shop);
  floor->ShopBatches().push_back(batch);
  resource->Floors().push_back(std::move(floor));
  uint32_t v = 0;
  uint32_t i = 0;
  resource->CountSizes(&v, &i);
  // The batch counts 16 bytes for each of its 3 vertices, 48 in all, and 2 bytes for each of its 3
  // indexes. CountSizes includes these, so a count above zero does not imply that the floor's own
  // blocks receive bytes.
  EXPECT_EQ(3u * 4u * 4u, v) << "the batch reports its sizes";
  EXPECT_EQ(6u, i);
  ASSERT_TRUE(resource->PrepareBatchSet(nullptr, nullptr));
  EXPECT_EQ(nullptr, resource->BatchSet()) << "but has nothing for the floor's blocks";
}

class SeniorIndoorFloorUploadTest : public gl_image_test::GlFrameworkTest {
 protected:
  SeniorIndoorFloorUploadTest() : GlFrameworkTest(16) {}
};

TEST_F(SeniorIndoorFloorUploadTest, UploadBuildsTheBuffersAndFreesTheBlocks) {
  SmartPtr<maco::SeniorIndoorFloorResource> resource = TriangleFloor();
  maco::IndoorUploadBudget budget;
  budget.remaining = 100;
  ASSERT_TRUE(resource->PrepareBatchSet(&budget, rs_.Get()));
  ASSERT_TRUE(resource->Upload(&budget));
  // The budget is charged twice: preparing takes 36 + 6 = 42 and uploading takes 36 + 8 = 44, so
  // 100 falls to 14.
  EXPECT_EQ(100 - 42 - 44, budget.remaining) << "the upload charges the rounded total";
  EXPECT_TRUE(resource->VertexBlock().empty());
  ASSERT_NE(nullptr, resource->BatchSet()->GetVertexBuffer());
  EXPECT_EQ(36u, resource->BatchSet()->GetVertexBuffer()->GetSize());
  EXPECT_EQ(8u, resource->BatchSet()->GetIndexBuffer()->GetSize());
}

}  // namespace
