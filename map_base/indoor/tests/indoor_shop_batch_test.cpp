// Shop batches: a floor's shops merged into batches of 32 with colour
// slots, the 16-bit room of the merged geometries, colour overrides that
// rewrite only the slot floats (read back from the GPU buffer on Mesa),
// and the batch material's colours.
#include "map_base/indoor/indoor_shop_batch.h"

#include <gtest/gtest.h>

#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_mesh_items.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/meshes/indoor_effects.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"

namespace {

using indoor_records_test::Rect;
using indoor_records_test::Styles;
using maco::IndoorShopBatch;

// A shop item: a quad in the flat part and, unless `flat_only`, a wall
// quad with outline in the side part; `side_vertices` sizes the side part.
vitrel::SmartPtr<maco::IndoorMeshItem> ShopItem(uint64_t shop_id, uint64_t second_id = 0, bool flat_only = false,
                                                uint32_t side_vertices = 4) {
  // The positions matter little to these tests; they look at vertex counts, index offsets and slot
  // values.
  auto item = vitrel::MakeSmart<maco::IndoorMeshItem>();
  maco::IndoorMeshPart& flat = item->parts[maco::kIndoorPartFlat];
  flat.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  flat.indices = {0, 1, 2, 0, 2, 3};
  flat.used = true;
  if (!flat_only) {
    maco::IndoorMeshPart& side = item->parts[maco::kIndoorPartSide];
    // Three floats per vertex, all zero, so a part can be made as large as a test needs.
    side.positions.assign(static_cast<size_t>(side_vertices) * 3, 0.0f);
    // The triangles use the first four vertices whatever the part's size, so the part stays valid
    // with six indexes.
    side.indices = {0, 1, 2, 0, 2, 3};
    side.outline_indices = {0, 1};
    side.used = true;
  }
  item->shops.push_back({shop_id, second_id});
  return item;
}

// Each pair is an id and a style key. The colours are derived from the key, so key 0xA00 gives
// 0xFF000A00, 0xFF000A01 and so on, and ids with the same key get the same colours. Whether the id
// is a shop id or a second id depends on the mode the set is applied with.
maco::IndoorStyleSet Overrides(uint32_t version, std::initializer_list<std::pair<int64_t, uint64_t>> shops) {
  maco::IndoorStyleSet set;
  set.version = version;
  for (const auto& shop : shops) {
    maco::IndoorShopStyle style;
    style.style_key = shop.second;
    for (int32_t c = 0; c < maco::kIndoorColorEntries; ++c) style.colors[c].argb = 0xFF000000u | (shop.second + c);
    set.shop_styles[shop.first] = style;
  }
  return set;
}

// A batch of `count` shops with ids 1..count in slots 0..count-1.
std::unique_ptr<IndoorShopBatch> BatchOf(int32_t count) {
  auto batch = std::make_unique<IndoorShopBatch>();
  // Ids run one ahead of slots because id 0 is not indexed: shop 4 has own slot 3.
  for (int32_t slot = 0; slot < count; ++slot) batch->AddShop(slot, *ShopItem(static_cast<uint64_t>(slot + 1)));
  return batch;
}

// Reads the slot at the first vertex of the shop's flat range. The result for an unknown shop,
// -100, is neither a slot nor the -1 read after the GPU data is released, so a failed check shows
// which case it was.
float FlatSlot(const IndoorShopBatch& batch, uint64_t shop_id) {
  const maco::IndoorShopDrawRecord* record = batch.FindRecord(shop_id);
  if (record == nullptr) return -100.0f;
  const maco::IndoorShopDrawRange& range = record->parts[maco::kIndoorPartFlat];
  return batch.ReadSlot(maco::kIndoorPartFlat, range.geometry, range.first_vertex);
}

// Unlike FlatSlot this expects the shop to have a record and a side part.
float SideSlot(const IndoorShopBatch& batch, uint64_t shop_id) {
  const maco::IndoorShopDrawRange& range = batch.FindRecord(shop_id)->parts[maco::kIndoorPartSide];
  return batch.ReadSlot(maco::kIndoorPartSide, range.geometry, range.first_vertex);
}

// One shop more than a batch holds, run with and without keeping the shapes. The batches must come
// out the same both times; what differs is whether the shop sub-resources survive Finish.
TEST(IndoorBatchShopsTest, ThirtyThreeShopsMakeBatchesOf32And1) {
  for (bool keep_shapes : {false, true}) {
    Styles styles;
    // One style per shop, so each shop gets a sub-resource of its own and counts as one batch
    // member.
    for (uint16_t sub = 0; sub < 33; ++sub) styles.AddPart(5, sub, 0x100u * sub);
    maco::StyleManager* manager = styles.Install();
    maco::IndoorFloor floor;
    for (uint16_t sub = 0; sub < 33; ++sub) {
      indoor_parser::Indoor_Style style;
      style.mainKey = 5;
      style.subKey = sub;
      maco::IndoorSubResource* shop = floor.GetSubResource(manager, &floor.Shops(), style, 16, {0, 0}, nullptr,
                                                           maco::kIndoorStyleTypeBuilding, maco::kIndoorKindShop);
      ASSERT_NE(nullptr, shop);
      // The outlines are 10 wide and 20 apart, so the shops do not touch.
      const maco::IndoorPolygon outline = Rect(sub * 20.0f, 0, 10, 10);
      std::vector<vitrel::Vector3f> normals;
      ASSERT_TRUE(maco::IndoorVertexNormals(outline, &normals));
      maco::IndoorExtrusion extrusion;
      // The extrusion points at the outline and the normals, so both have to outlive the call that
      // adds the item.
      extrusion.polygon = &outline;
      extrusion.normals = &normals;
      extrusion.height = 30.0f;
      extrusion.top = true;
      extrusion.has_shop = true;
      extrusion.shop = {1000u + sub, 0};
      ASSERT_NE(nullptr, maco::AddIndoorExtrudedItem(shop, extrusion));
    }
    // A shop style without items is skipped.
    floor.Shops().push_back(maco::CreateIndoorSubResource(maco::kIndoorKindShop, 0, 0));
    floor.Finish(keep_shapes);

    ASSERT_EQ(2u, floor.ShopBatches().size());
    // The array holds the batches by their base type; the cast gives access to the batch and its
    // members.
    auto* first = static_cast<maco::IndoorShopBatchSubResource*>(floor.ShopBatches()[0].Get());
    auto* second = static_cast<maco::IndoorShopBatchSubResource*>(floor.ShopBatches()[1].Get());
    EXPECT_EQ(32u, first->Holder()->members.size());
    EXPECT_EQ(1u, second->Holder()->members.size());
    EXPECT_EQ(31, first->Batch()->LastOwnSlot());
    EXPECT_EQ(0, second->Batch()->LastOwnSlot());
    EXPECT_EQ(32u, first->Batch()->Records().size());
    // Shop 1032 is the 33rd. Slots start again at 0 in each batch, so the second batch has it in
    // slot 0.
    ASSERT_NE(nullptr, second->Batch()->FindRecord(1032));
    EXPECT_EQ(0, second->Batch()->FindRecord(1032)->own_slot);
    EXPECT_EQ(17, first->Batch()->FindRecord(1017)->own_slot);
    EXPECT_EQ(17, first->Holder()->member_by_slot.at(17));
    // The slot map and the style key map must lead to the same member, here number 17.
    EXPECT_EQ(17, first->Holder()->member_by_key.at(indoor_records_test::Key(5, 17)));
    // Side walls (4 x 2 vertices) and tops (4) of every shop share one
    // geometry per part.
    EXPECT_EQ(1u, first->Batch()->Geometries(maco::kIndoorPartSide).size());
    EXPECT_EQ(32u * 8u, first->Batch()->Geometries(maco::kIndoorPartSide)[0].vertex_count);
    EXPECT_EQ(32u * 4u, first->Batch()->Geometries(maco::kIndoorPartTop)[0].vertex_count);
    uint32_t vertex_bytes = 0;
    uint32_t index_bytes = 0;
    first->ReportSizes(&vertex_bytes, &index_bytes);
    // A shop has 8 side vertices of 4 floats and 4 top vertices of 6 floats. That is 56 floats or
    // 224 bytes, and 7168 bytes for the 32 shops.
    EXPECT_EQ(32u * (8u * 4u + 4u * 6u) * 4u, vertex_bytes);

    // The 33 shops and the empty one make 34. When shapes are not kept the entries are set to null
    // instead of being erased, so positions in the array do not shift.
    ASSERT_EQ(34u, floor.Shops().size()) << "the shops array keeps its entries";
    size_t kept = 0;
    for (const auto& shop : floor.Shops()) kept += shop ? 1 : 0;
    EXPECT_EQ(keep_shapes ? 34u : 0u, kept) << keep_shapes;
  }
}

// 40000 and 30000 vertices together are 70000, more than 16-bit indexes can address, so the second
// shop opens a new geometry. The third, with 500, goes back to the first one, which still has
// room: 40500.
TEST(IndoorShopBatchTest, APartPastTheVertexRoomStartsANewGeometry) {
  IndoorShopBatch batch;
  batch.AddShop(0, *ShopItem(1, 0, false, 40000));
  batch.AddShop(1, *ShopItem(2, 0, false, 30000));
  batch.AddShop(2, *ShopItem(3, 0, false, 500));
  ASSERT_EQ(2u, batch.Geometries(maco::kIndoorPartSide).size());
  EXPECT_EQ(40000u + 500u, batch.Geometries(maco::kIndoorPartSide)[0].vertex_count);
  EXPECT_EQ(30000u, batch.Geometries(maco::kIndoorPartSide)[1].vertex_count);
  EXPECT_EQ(2u, batch.Outlines().size()) << "each side geometry has its outline companion";
  EXPECT_EQ(1, batch.FindRecord(2)->parts[maco::kIndoorPartSide].geometry);
  // The third shop's indexes are re-based behind the first shop's vertices.
  const maco::IndoorShopDrawRange& third = batch.FindRecord(3)->parts[maco::kIndoorPartSide];
  EXPECT_EQ(0, third.geometry);
  // The first shop's six indexes come before it, so its range starts at index 6, while its
  // vertices start at 40000.
  EXPECT_EQ(6, third.first);
  EXPECT_EQ(40000u, third.first_vertex);
  // Parts are split independently: the three flat quads have 12 vertices in all and stay together
  // although the sides were divided.
  EXPECT_EQ(1u, batch.Geometries(maco::kIndoorPartFlat).size());
}

// A part that cannot be merged is left out by itself, with geometry -1 in its record; the shop's
// other parts are still merged.
TEST(IndoorShopBatchTest, BadPartsAndIdsAreLeftOut) {
  IndoorShopBatch batch;
  auto bad = ShopItem(1);
  bad->parts[maco::kIndoorPartSide].indices = {0, 1, 4};  // 4 vertices only
  // One vertex over the limit does not fit even an empty geometry, so starting a new one would not
  // help.
  auto too_big = ShopItem(2, 0, false, maco::kIndoorBatchVertexLimit + 1);
  auto unnamed = ShopItem(0);
  // The item now carries two shop entries and yields two records, which with the two other shops
  // makes the 4 counted below.
  unnamed->shops.push_back({~0ULL, 0});
  batch.AddShop(0, *bad);
  batch.AddShop(1, *too_big);
  batch.AddShop(2, *unnamed);
  EXPECT_EQ(-1, batch.FindRecord(1)->parts[maco::kIndoorPartSide].geometry);
  EXPECT_EQ(0, batch.FindRecord(1)->parts[maco::kIndoorPartFlat].geometry);
  EXPECT_EQ(-1, batch.FindRecord(2)->parts[maco::kIndoorPartSide].geometry);
  EXPECT_EQ(4u, batch.Records().size()) << "ids 0 and all-ones get records";
  EXPECT_EQ(nullptr, batch.FindRecord(0)) << "but are not indexed";
  EXPECT_EQ(nullptr, batch.FindRecord(~0ULL));
}

// The ten shops own slots 0 to 9, so override colours start at slot 10. A slot belongs to a style
// key, not to a shop: shops 4 and 7 share key 0xA00 and both get slot 10, and 0xB00 gets 11.
TEST(IndoorShopBatchTest, OverridesTakeSlotsAfterTheOwnOnes) {
  std::unique_ptr<IndoorShopBatch> batch = BatchOf(10);
  const maco::IndoorStyleSet set = Overrides(1, {{4, 0xA00}, {6, 0xB00}, {7, 0xA00}});
  EXPECT_TRUE(batch->ApplyOverrides(maco::kIndoorOverrideByShopId, &set));
  EXPECT_EQ(10, batch->OverrideSlot(0xA00));
  EXPECT_EQ(11, batch->OverrideSlot(0xB00));
  EXPECT_FLOAT_EQ(10.0f, FlatSlot(*batch, 4));
  EXPECT_FLOAT_EQ(11.0f, FlatSlot(*batch, 6));
  EXPECT_FLOAT_EQ(10.0f, FlatSlot(*batch, 7));
  EXPECT_FLOAT_EQ(2.0f, FlatSlot(*batch, 3));
  // Shop 4's side still has its own slot 3.
  EXPECT_FLOAT_EQ(3.0f, SideSlot(*batch, 4)) << "mode 3 rewrites the flat part only";
  // Two keys are waiting for their colours to be picked up, although three shops were changed.
  EXPECT_EQ(2u, batch->PendingSlots().size());

  // The same version again changes nothing.
  EXPECT_FALSE(batch->ApplyOverrides(maco::kIndoorOverrideByShopId, &set));
  // A new version that drops shop 7 and keeps key 0xB00 on shop 6.
  const maco::IndoorStyleSet next = Overrides(2, {{6, 0xB00}, {9, 0xC00}});
  // Key 0xA00 is no longer used, which frees slot 10 for 0xC00. Key 0xB00 must stay at 11. Shops 4
  // and 7, now without an override, return to their own slots 3 and 6.
  EXPECT_TRUE(batch->ApplyOverrides(maco::kIndoorOverrideByShopId, &next));
  EXPECT_EQ(11, batch->OverrideSlot(0xB00)) << "a key in use keeps its slot";
  EXPECT_EQ(10, batch->OverrideSlot(0xC00));
  EXPECT_FLOAT_EQ(6.0f, FlatSlot(*batch, 7));
  EXPECT_FLOAT_EQ(3.0f, FlatSlot(*batch, 4));
  EXPECT_FLOAT_EQ(11.0f, FlatSlot(*batch, 6));
  EXPECT_FLOAT_EQ(10.0f, FlatSlot(*batch, 9));

  // Removing every override restores every shop's own slot.
  EXPECT_TRUE(batch->ApplyOverrides(maco::kIndoorOverrideByShopId, nullptr));
  for (uint64_t shop = 1; shop <= 10; ++shop) EXPECT_FLOAT_EQ(static_cast<float>(shop - 1), FlatSlot(*batch, shop));
  // The version returns to 0 with the overrides, and clearing a second time reports no change.
  EXPECT_EQ(0u, batch->OverrideVersion());
  EXPECT_FALSE(batch->ApplyOverrides(maco::kIndoorOverrideByShopId, nullptr));
  EXPECT_FALSE(batch->ApplyOverrides(1, &set)) << "only modes 2 and 3";
}

// Slots 0 to 30 are taken by the shops, which leaves 31 as the one free slot. The first key gets
// it. The second is given number 32, but that lies past the last colour slot, so it is not written
// into the vertices and shop 2 keeps slot 1.
TEST(IndoorShopBatchTest, ASlotPast31KeepsTheShopsOwnColour) {
  std::unique_ptr<IndoorShopBatch> batch = BatchOf(31);
  const maco::IndoorStyleSet set = Overrides(1, {{1, 0xA00}, {2, 0xB00}});
  EXPECT_TRUE(batch->ApplyOverrides(maco::kIndoorOverrideByShopId, &set));
  EXPECT_EQ(31, batch->OverrideSlot(0xA00));
  EXPECT_EQ(32, batch->OverrideSlot(0xB00));
  EXPECT_FLOAT_EQ(31.0f, FlatSlot(*batch, 1));
  EXPECT_FLOAT_EQ(1.0f, FlatSlot(*batch, 2));
}

TEST(IndoorShopBatchTest, ModeTwoMatchesSecondIdsAndRewritesEveryPart) {
  IndoorShopBatch batch;
  batch.AddShop(0, *ShopItem(1, 501));
  batch.AddShop(1, *ShopItem(2, 501));
  batch.AddShop(2, *ShopItem(3, 0));
  // In this mode the ids in the set are second ids. 501 matches shops 1 and 2, and both move to
  // slot 3, the first after the three own slots. The entry for 3 equals a shop id but no second
  // id, so shop 3 keeps slot 2.
  const maco::IndoorStyleSet set = Overrides(1, {{501, 0xA00}, {3, 0xB00}});
  EXPECT_TRUE(batch.ApplyOverrides(maco::kIndoorOverrideBySecondId, &set));
  EXPECT_FLOAT_EQ(3.0f, FlatSlot(batch, 1));
  // Mode 2 also rewrites the side part, which mode 3 leaves alone.
  EXPECT_FLOAT_EQ(3.0f, SideSlot(batch, 1));
  EXPECT_FLOAT_EQ(3.0f, SideSlot(batch, 2));
  EXPECT_FLOAT_EQ(2.0f, FlatSlot(batch, 3)) << "second id 0 is not indexed";
}

TEST(IndoorShopBatchMaterialTest, MemberAndOverrideColoursBySlot) {
  Styles styles;
  styles.AddPart(5, 1, 0x10);
  styles.AddPart(5, 2, 0x20);
  maco::StyleManager* manager = styles.Install();
  auto batch = maco::CreateIndoorShopBatch(maco::kIndoorKindShop, 1, 0, 0);
  maco::IndoorEffectHolder* holder = batch->Holder();
  for (uint16_t sub : {1, 2}) {
    auto member = vitrel::MakeSmart<maco::IndoorEffectHolder>(maco::kIndoorKindShop);
    member->Init(5, sub, 0);
    // Taken before the push, so the size is the index the new member is about to get.
    holder->member_by_slot[sub - 1] = static_cast<int32_t>(holder->members.size());
    holder->members.push_back(member);
    batch->Batch()->AddShop(sub - 1, *ShopItem(sub));
  }
  maco::IndoorShopBatchEffect effect;
  // The material is later given the holder and the batch but no style manager, so the member
  // styles have to be applied to the batch first.
  ASSERT_TRUE(effect.ApplyStyle(batch.Get(), manager, 16));
  const maco::IndoorStyleSet set = Overrides(1, {{1, 0x700}});
  // The two members own slots 0 and 1, so the override lands in slot 2.
  ASSERT_TRUE(batch->Batch()->ApplyOverrides(maco::kIndoorOverrideByShopId, &set));
  maco::IndoorShopBatchMaterial material;
  material.Update(*holder, batch->Batch());
  // Update takes over the colours of the pending slots and empties the list, so they are not
  // written again next time.
  EXPECT_TRUE(batch->Batch()->PendingSlots().empty());

  // The test colours differ in their low byte, which is blue, so comparing that channel is enough.
  // For base 0x10 and index 3 it is 0x13, or 19 * 0.00392 = 0.07448.
  auto blue = [](uint32_t argb) { return static_cast<float>(argb & 0xFF) * 0.00392f; };
  // Roles 0 to 3 read the fourth, third, fifth and first colour.
  const uint32_t colour_index[4] = {3, 2, 4, 0};
  for (int32_t role = 0; role < 4; ++role) {
    EXPECT_FLOAT_EQ(blue(0x10 + colour_index[role]), material.Color(role, 0)[2]) << role;
    EXPECT_FLOAT_EQ(blue(0x20 + colour_index[role]), material.Color(role, 1)[2]) << role;
    EXPECT_FLOAT_EQ(blue(0x700 + colour_index[role]), material.Color(role, 2)[2]) << role;
  }
  // Alpha is checked because the colours set by this test are opaque; an alpha of 0 means nothing
  // was written there.
  EXPECT_FLOAT_EQ(0.0f, material.Color(0, 3)[3]) << "unused slots stay empty";
}

class IndoorShopBatchGpuTest : public gl_image_test::GlFrameworkTest {
 protected:
  IndoorShopBatchGpuTest() : GlFrameworkTest(16) {}
};

TEST_F(IndoorShopBatchGpuTest, OverridesRewriteTheSlotFloatsInTheVertexBuffer) {
  std::unique_ptr<IndoorShopBatch> batch = BatchOf(10);
  ASSERT_TRUE(batch->Upload(rs_.Get()));
  EXPECT_TRUE(batch->IsUploaded());
  EXPECT_TRUE(batch->Geometries(maco::kIndoorPartFlat)[0].vertices.empty()) << "the CPU copy goes with the upload";
  // The CPU vertices are gone, so this value has to come from the GPU buffer.
  EXPECT_FLOAT_EQ(4.0f, FlatSlot(*batch, 5));

  const maco::IndoorStyleSet set = Overrides(1, {{3, 0xA00}, {8, 0xB00}});
  ASSERT_TRUE(batch->ApplyOverrides(maco::kIndoorOverrideByShopId, &set));
  EXPECT_FLOAT_EQ(10.0f, FlatSlot(*batch, 3));
  EXPECT_FLOAT_EQ(11.0f, FlatSlot(*batch, 8));
  // Every vertex of the shop's range carries the new slot, the neighbours
  // keep theirs.
  const maco::IndoorShopDrawRange& range = batch->FindRecord(3)->parts[maco::kIndoorPartFlat];
  for (uint32_t v = 0; v < range.vertex_count; ++v) {
    EXPECT_FLOAT_EQ(10.0f, batch->ReadSlot(maco::kIndoorPartFlat, range.geometry, range.first_vertex + v));
  }
  // Each flat part has four vertices, so shop 3 covers vertices 8 to 11. Vertex 7 belongs to shop
  // 2 with slot 1 and vertex 12 to shop 4 with slot 3; a write one vertex too long would show at
  // either end.
  EXPECT_FLOAT_EQ(1.0f, batch->ReadSlot(maco::kIndoorPartFlat, range.geometry, range.first_vertex - 1));
  EXPECT_FLOAT_EQ(3.0f,
                  batch->ReadSlot(maco::kIndoorPartFlat, range.geometry, range.first_vertex + range.vertex_count));

  // Removing overrides must also write to the buffer, otherwise the shops would keep pointing at
  // the override slots.
  ASSERT_TRUE(batch->ApplyOverrides(maco::kIndoorOverrideByShopId, nullptr));
  EXPECT_FLOAT_EQ(2.0f, FlatSlot(*batch, 3));
  EXPECT_FLOAT_EQ(7.0f, FlatSlot(*batch, 8));
  batch->ReleaseGpuData();
  // After the release there is neither a CPU copy nor a buffer to read. The shop's record still
  // exists, so the result is -1 and not the helper's -100.
  EXPECT_FLOAT_EQ(-1.0f, FlatSlot(*batch, 3));
}

}  // namespace
