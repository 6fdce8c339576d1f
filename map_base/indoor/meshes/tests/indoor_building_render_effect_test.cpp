// The indoor building effects: per-floor items of a floor mesh, their
// binders and ranges, colours, orders and levels, the selection rules, the
// overview passes and the renderer factories of both variants.
#include "map_base/indoor/meshes/indoor_building_render_effect.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/indoor_floor_data.h"
#include "map_base/indoor/meshes/mesh_accumulator.h"
#include "map_base/indoor/tests/indoor_effect_test_support.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/system/render_geometry.h"

namespace {

using maco::IndoorBuildingLightRenderEffectGeneral;
using maco::IndoorBuildingRenderEffectGeneral;
using vitrel::SmartPtr;

// The two keys share their low bits and differ only in the value at bit 58, which is 0 here and 6
// below. A difference in orders or levels between them therefore comes from that field alone.
constexpr uint64_t kBuildingKeyType0 = 0x0001000200030004ull;
constexpr uint64_t kBuildingKeyType6 = (6ull << 58) | 0x0001000200030004ull;

// Per room: its shop colours (entries 1 to 5) as ARGB words.
struct BuildingRoomColors {
  // The colour test shows which slot feeds which item: index 0 colours the roof and index 2 the
  // side. A slot of 0 leaves the colour to the render style.
  uint32_t entries[maco::kIndoorColorEntries];
};

// Returns null only when the renderer has no command. With a command the geometry is created on
// demand, so a renderer that was never bound gives an empty geometry. Tests for "nothing bound"
// must look at its index buffer, not at the pointer.
vitrel::RenderGeometry* BuildingGeometryOf(const vitrel::Renderer* renderer) {
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  return command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
}

// Wires one tile record, one node and one set of layout fields to a real framework. A test builds
// the mesh with MakeThreeFloors, changes record_, node_ or the state machine, calls LayOut and
// reads what the committer kept. The fields hold pointers to these members, so a change made
// between two layouts is seen by the next one without wiring again.
class IndoorBuildingEffectTest : public ::testing::Test {
 protected:
  // The framework must be initialised first, because the state entries, the committer and the
  // style are all made on it. A failed ASSERT here also keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    committer_ = std::make_unique<indoor_effect_test::KeepingCommitter>(&framework_);
    style_ = indoor_effect_test::MakeIndoorStyle(&framework_);
    record_.render_style = style_.Get();
    record_.grid_key = kBuildingKeyType0;
    // The value 0.5 makes the scaling visible: a colour with alpha 1 must come out with alpha 0.5.
    record_.indoor.alpha_scale = 0.5f;
    // The low 20 bits are set on purpose for the flags test. Only 0xABC00000 of this word may
    // reach the token, and stray low bits would disturb the floor code and item fields there.
    record_.indoor.order_word = 0xABC12345u;
    // Wider than the eight bits the token keeps: 0x1F7 must arrive as 0xF7.
    record_.indoor.floor_code = 0x1F7;
    fields_.framework = &framework_;
    fields_.render_system = &rs_;
    fields_.committer = committer_.get();
    fields_.record = &record_;
    fields_.current_item = &node_;
  }
  // The kept items and the floor resource are released while the framework is still initialised;
  // Uninit comes last.
  void TearDown() override {
    committer_.reset();
    layer_ = nullptr;
    framework_.Uninit();
  }

  // Three square rooms, uploaded. Without `floor_area` they are grouped
  // into three floors by shop style (room i has style key i + 1 and the
  // colours given); with it they stay one floor (no regroup) with an area
  // part of two triangles.
  void MakeThreeFloors(bool floor_area = false, std::vector<BuildingRoomColors> colors = {}) {
    // The helper has to return void, since the ASSERT macros leave it with a plain return. It
    // gives record_ its buffer set, so it must run before any LayOut.
    layer_ = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
    maco::IndoorFloorSources floor;
    floor.floor_area = floor_area;
    // Comes back as the value at bit 48 of the token flags.
    floor.level_bucket = 2;
    for (int i = 0; i < 3; ++i) {
      // The squares start at x = 0, 20 and 40 with sides of 10, so the last one ends at x = 50.
      // With the height of 10 given to Source, this yields the box (50, 10, 10) that the first
      // test expects. The ring sets are fixture members and so outlast this call.
      rings_[i].AddRing(indoor_effect_test::SquareRing(20.0f * static_cast<float>(i), 0.0f, 10.0f), true);
      floor.sources.push_back(rings_[i].Source(10.0f, static_cast<uint64_t>(i + 1)));
    }
    ASSERT_TRUE(layer_->AddFloorMeshes(floor));
    ASSERT_EQ(layer_->FloorMeshes().size(), 1u);
    maco::IndoorFloorMesh* mesh = layer_->FloorMeshes()[0].get();
    // Appears in the token flags as 5 << 6.
    mesh->SetFloorKind(5);
    if (floor_area) {
      // Each vertex is three floats, so 12 bytes. The four corners form a unit square, which six
      // indexes split into two triangles. The part joins the mesh's area group before the upload
      // below.
      maco::MeshAccumulator areas(12);
      const float vertices[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
      const uint16_t indexes[] = {0, 1, 2, 0, 2, 3};
      areas.AppendVertices(vertices, 4);
      areas.AppendIndexes(indexes, 6);
      auto area = maco::BuildRangeGeometry({vitrel::kPrimitiveTriangles, 1, 0, 0, 6}, &areas);
      mesh->AreaGroup()->AddPart(area.Get());
    }
    ASSERT_TRUE(layer_->UploadFloorMeshes(&rs_));
    record_.buffer_set = layer_->FloorMeshBuffers();
    if (floor_area) {
      // No shop styles are applied on this path, so the mesh keeps a single floor and its items
      // take their colours without any shop entry.
      ASSERT_EQ(mesh->FloorData()->GetFloorCount(), 1);
      return;
    }
    shops_.version = 1;
    // Style key i + 1 matches the key given to room i above; that match is what ties a shop's
    // colours to its room. Without colours each entry is 0, which counts as absent.
    for (int i = 0; i < 3; ++i) {
      maco::IndoorShopStyle shop;
      shop.style_key = static_cast<uint64_t>(i + 1);
      for (int c = 0; c < maco::kIndoorColorEntries; ++c) {
        shop.colors[c] = {colors.empty() ? 0u : colors[static_cast<size_t>(i)].entries[c], 0.0f};
      }
      shops_.shop_styles[i + 1] = shop;
    }
    // The refresh splits the one uploaded floor into three, one for each style key. The floor
    // count is checked because the later tests index items by floor.
    ASSERT_TRUE(layer_->RefreshFloorMeshStyles({maco::kIndoorStyleModeShopByPiece, &shops_}));
    ASSERT_EQ(mesh->FloorData()->GetFloorCount(), 3);
    // Fetched again after the regroup, so that the record refers to the buffers the resource holds
    // now and not to those from the first upload.
    record_.buffer_set = layer_->FloorMeshBuffers();
  }

  // Borrowed from layer_ and valid only after MakeThreeFloors; the index 0 relies on the one mesh
  // asserted there.
  maco::IndoorFloorMesh* Mesh() const { return layer_->FloorMeshes()[0].get(); }

  // Binds the mesh to `effect` and lays it out.
  void LayOut(IndoorBuildingRenderEffectGeneral* effect) { layer_->LayoutFloorMeshes(&fields_, effect); }

  // Declared first and therefore destroyed last, after the members that were built on it.
  vitrel::Framework framework_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  std::unique_ptr<indoor_effect_test::KeepingCommitter> committer_;
  SmartPtr<maco::IndoorBuildingRenderStyle> style_;
  maco::TileBatchRecord record_;
  maco::EffectLayoutFields fields_;
  maco::IndoorNode node_{1, 0};
  indoor_effect_test::SourceRings rings_[3];
  vitrel::SmartPtr<maco::SeniorIndoorFloorResource> layer_;
  maco::IndoorStyleSet shops_;
};

// Items are committed floor by floor, so item k of a floor sits at floor * 3 + k: 0 is the side, 1
// the roof, 2 the outline. Item 5, for example, is the outline of floor 1.
TEST_F(IndoorBuildingEffectTest, ThreeFloorsGiveSideRoofAndOutlinePerFloorOverTheirOwnRanges) {
  MakeThreeFloors();
  auto effect = vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
  LayOut(effect.Get());
  ASSERT_EQ(committer_->items.size(), 9u);
  // The layout walks floors 0 to 2 and leaves the effect on the last one.
  EXPECT_EQ(effect->GetCurrentFloor(), 2);
  // Every item is bounded by the floor mesh's world box: the three rooms
  // from (0, 0, 0) to (50, 10, 10).
  for (const auto& item : committer_->items) {
    const vitrel::AABBox3d& box = item->GetBoundingBox();
    EXPECT_EQ(box.minimum.x, 0.0);
    EXPECT_EQ(box.minimum.y, 0.0);
    EXPECT_EQ(box.maximum.x, 50.0);
    EXPECT_EQ(box.maximum.y, 10.0);
    EXPECT_EQ(box.maximum.z, 10.0);
  }
  const maco::IndoorFloorData& data = *Mesh()->FloorData();
  struct Expected {
    const std::type_info* type;
    int32_t block;
    int32_t primitive;
    int32_t order;
  };
  // The rows follow commit order, which is not draw order: the roof is committed after the side
  // but has the lower order, 107003 against 107004.
  const Expected per_floor[] = {
      {&typeid(maco::IndoorWallColorRenderer), maco::kIndoorBlockSecond, vitrel::kPrimitiveTriangles, 107004},
      {&typeid(maco::IndoorColorRenderer), maco::kIndoorBlockFill, vitrel::kPrimitiveTriangles, 107003},
      {&typeid(maco::IndoorScaledColorRenderer), maco::kIndoorBlockLine, vitrel::kPrimitiveLines, 107008},
  };
  for (int32_t floor = 0; floor < 3; ++floor) {
    for (int k = 0; k < 3; ++k) {
      const vitrel::Renderer* item = committer_->items[static_cast<size_t>(floor * 3 + k)].Get();
      SCOPED_TRACE(testing::Message() << "floor " << floor << " item " << k);
      EXPECT_EQ(typeid(*item), *per_floor[k].type);
      int32_t first = 0;
      int32_t count = 0;
      // The expected range is read from the mesh's own floor data, so the test does not depend on
      // how the rooms were triangulated. The first value is compared with an index position, the
      // count with a number of primitives.
      ASSERT_TRUE(data.GetRange(per_floor[k].block, floor, &first, &count));
      vitrel::RenderGeometry* geometry = BuildingGeometryOf(item);
      ASSERT_NE(geometry, nullptr);
      // All items share the one index buffer of the floor meshes; only the range within it tells
      // the floors apart.
      EXPECT_EQ(geometry->Indices().GetBuffer(), layer_->FloorMeshBuffers()->GetIndexBuffer());
      EXPECT_EQ(geometry->Part(0).primitive_type, per_floor[k].primitive);
      EXPECT_EQ(geometry->Part(0).first_index, static_cast<uint32_t>(first));
      EXPECT_EQ(geometry->Part(0).primitive_count, static_cast<uint32_t>(count));
      // The draw order takes the low 24 bits of the token's order; the bits above hold the sort
      // keys.
      EXPECT_EQ(static_cast<int32_t>(item->GetCommandToken().order & 0xFFFFFF), per_floor[k].order);
    }
  }
}

TEST_F(IndoorBuildingEffectTest, BindersReturnFalseWithoutARangeAndBindNoIndexBuffer) {
  MakeThreeFloors();
  for (bool lit : {false, true}) {
    // Both branches of the conditional need one common type, hence the explicit conversion of the
    // light effect to a pointer to its base.
    SmartPtr<IndoorBuildingRenderEffectGeneral> effect =
        lit ? SmartPtr<IndoorBuildingRenderEffectGeneral>(vitrel::MakeSmart<IndoorBuildingLightRenderEffectGeneral>())
            : vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
    maco::IndoorFloorRenderData data(Mesh());
    effect->SetRenderData(&data);
    SmartPtr<maco::EffectRenderer> renderer = effect->CreateColorRenderer(&framework_);
    ASSERT_TRUE(renderer);
    renderer->Initialize(&rs_);
    // Floor 2 is the last valid index of three floors, the counterpart to the failing floor 3
    // below.
    effect->SetCurrentFloor(2);
    EXPECT_TRUE(effect->BindRoofGeometry(layer_->FloorMeshBuffers(), renderer.Get())) << lit;
    // A floor equal to the floor count: nothing is bound.
    SmartPtr<maco::EffectRenderer> fresh = effect->CreateColorRenderer(&framework_);
    // A second renderer is needed because the first already carries the roof's index buffer. Only
    // an untouched one can show that the three refused calls bound nothing.
    fresh->Initialize(&rs_);
    effect->SetCurrentFloor(3);
    EXPECT_FALSE(effect->BindRoofGeometry(layer_->FloorMeshBuffers(), fresh.Get()));
    EXPECT_FALSE(effect->BindOutlineGeometry(layer_->FloorMeshBuffers(), fresh.Get()));
    EXPECT_FALSE(effect->BindSideGeometry(layer_->FloorMeshBuffers(), fresh.Get()));
    EXPECT_EQ(BuildingGeometryOf(fresh.Get())->Indices().GetBuffer(), nullptr);
    // The render data is a local declared after the effect and so is destroyed before it. Clearing
    // the pointer keeps the effect from holding a dangling one.
    effect->SetRenderData(nullptr);
  }

  // A mesh that was never uploaded: no ranges in any block, nothing laid out.
  maco::IndoorFloorMesh pending;
  // The buffers passed below belong to the uploaded mesh and are present, so the refusal can only
  // come from the missing ranges of this mesh.
  maco::IndoorFloorRenderData data(&pending);
  auto effect = vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
  effect->SetRenderData(&data);
  SmartPtr<maco::EffectRenderer> renderer = effect->CreateColorRenderer(&framework_);
  renderer->Initialize(&rs_);
  EXPECT_FALSE(effect->BindRoofGeometry(layer_->FloorMeshBuffers(), renderer.Get()));
  EXPECT_FALSE(effect->BindOutlineGeometry(layer_->FloorMeshBuffers(), renderer.Get()));
  effect->LayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
}

// The token's order packs three values: draw order in bits 0 to 23, sort key a in bits 24 to 31
// and sort key b, plus any raise, from bit 32 up. The key with type 6 adds 1 to each order except
// that of the unlit roof, and raises every item by 100000. With type 0 only the unlit roof is
// raised.
TEST_F(IndoorBuildingEffectTest, OrdersAndLevelsFollowTheVariantAndTheKeysDataType) {
  MakeThreeFloors(true);
  struct OrderCase {
    bool lit;
    uint64_t key;
    // Floor area, side, roof, outline: order and level above sort key b.
    int32_t orders[4];
    int32_t raises[4];
  };
  // Row one, roof: low 24 bits 107003 and upper half kStyleSortB + 100000. The light variant
  // instead moves the roof to 107014, behind the outline's 107008, and leaves its level alone.
  const OrderCase cases[] = {
      {false, kBuildingKeyType0, {107006, 107004, 107003, 107008}, {0, 0, 100000, 0}},
      {false, kBuildingKeyType6, {107007, 107005, 107003, 107009}, {100000, 100000, 100000, 100000}},
      {true, kBuildingKeyType0, {107006, 107004, 107014, 107008}, {0, 0, 0, 0}},
      {true, kBuildingKeyType6, {107007, 107005, 107015, 107009}, {100000, 100000, 100000, 100000}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "lit " << c.lit << " key " << std::hex << c.key);
    // The committer keeps adding items, so each case must start from an empty list for the indexes
    // 0 to 3 to hold.
    committer_->items.clear();
    record_.grid_key = c.key;
    SmartPtr<IndoorBuildingRenderEffectGeneral> effect =
        c.lit ? SmartPtr<IndoorBuildingRenderEffectGeneral>(vitrel::MakeSmart<IndoorBuildingLightRenderEffectGeneral>())
              : vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
    LayOut(effect.Get());
    // One floor with its area part: area, side, roof, outline.
    ASSERT_EQ(committer_->items.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      const vitrel::CommandToken& token = committer_->items[static_cast<size_t>(k)]->GetCommandToken();
      EXPECT_EQ(static_cast<int32_t>(token.order & 0xFFFFFF), c.orders[k]) << k;
      EXPECT_EQ(static_cast<int32_t>((token.order >> 24) & 0xFF), indoor_effect_test::kStyleSortA) << k;
      EXPECT_EQ(static_cast<int32_t>(token.order >> 32), indoor_effect_test::kStyleSortB + c.raises[k]) << k;
      EXPECT_EQ(token.key, c.key);
    }
  }
}

TEST_F(IndoorBuildingEffectTest, TokenFlagsCarryBucketOrderWordFloorCodeKindAndItem) {
  MakeThreeFloors();
  // Must be set before the layout, because the tokens are read from the items committed there. The
  // low three bits expected below are 5, equal to 13 & 7.
  framework_.GetStateMachine()->SetInt(maco::kIndoorIntStateTokenBits, 13);
  auto effect = vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
  LayOut(effect.Get());
  ASSERT_EQ(committer_->items.size(), 9u);
  // The parts combine to 0x00020000ABC1EF45. The item number is then added at bit 3: the side
  // stays at ...45, the roof with 2 << 3 ends in ...55 and the outline with 3 << 3 in ...5D.
  const uint64_t common = (2ull << 48) | 0xABC00000ull | (0xF7ull << 9) | (5ull << 6) | 5ull;
  EXPECT_EQ(static_cast<uint64_t>(committer_->items[0]->GetCommandToken().flags), common | (0ull << 3));
  EXPECT_EQ(static_cast<uint64_t>(committer_->items[1]->GetCommandToken().flags), common | (2ull << 3));
  EXPECT_EQ(static_cast<uint64_t>(committer_->items[2]->GetCommandToken().flags), common | (3ull << 3));
}

TEST_F(IndoorBuildingEffectTest, FloorColoursWinOverTheStyleAndBlackCountsAsAbsent) {
  // Room 1: its own entries; room 2: a black side entry (absent); room 3:
  // none (every entry 0).
  MakeThreeFloors(false, {{{0xFF0000FFu, 0, 0xFF00FF00u, 0, 0xFFFF0000u}},
                          {{0xFF0000FFu, 0, 0xFF000000u, 0, 0xFFFF0000u}},
                          {{0, 0, 0, 0, 0}}});
  auto effect = vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
  LayOut(effect.Get());
  ASSERT_EQ(committer_->items.size(), 9u);
  // The same conversion with intensity 0 as for the shop colours, so expected and actual values
  // are comparable.
  const maco::RgbaColor side_style = maco::ColorFromArgbWithIntensity(indoor_effect_test::kStyleSideArgb, 0.0f);
  const maco::RgbaColor roof_style = maco::ColorFromArgbWithIntensity(indoor_effect_test::kStyleRoofArgb, 0.0f);
  auto color_of = [&](size_t i) {
    // Gives null when an item's render state is of another type; the loop asserts on that before
    // it reads the colour.
    auto* state = dynamic_cast<maco::AreaColorMaterial*>(committer_->items[i]->GetOrCreateRenderState());
    return state;
  };
  // The floors are in style-key order (rooms 1, 2, 3).
  struct ColorCase {
    size_t item;
    float r, g, b;
  };
  // Item numbers are floor * 3 + k, so 7 is floor 2, roof. The side of floor 1 has 0xFF000000:
  // full alpha does not make black count as a colour, and the style's side colour is used.
  const ColorCase cases[] = {
      {0, 0.0f, 1.0f, 0.0f},                          // floor 0 side: its own
      {1, 0.0f, 0.0f, 1.0f},                          // floor 0 roof: its own
      {3, side_style.r, side_style.g, side_style.b},  // floor 1 side: black is absent
      {7, roof_style.r, roof_style.g, roof_style.b},  // floor 2 roof: the style's
  };
  for (const ColorCase& c : cases) {
    maco::AreaColorMaterial* state = color_of(c.item);
    ASSERT_NE(state, nullptr) << c.item;
    EXPECT_NEAR(state->color[0], c.r, 1e-6) << c.item;
    EXPECT_NEAR(state->color[1], c.g, 1e-6) << c.item;
    EXPECT_NEAR(state->color[2], c.b, 1e-6) << c.item;
    // Alpha 1 times the tile's alpha scale, also as the item's opacity.
    EXPECT_FLOAT_EQ(state->color[3], 0.5f) << c.item;
    EXPECT_FLOAT_EQ(state->base_alpha, 0.5f) << c.item;
  }
}

// Unselected, this one-floor mesh gives four items. Selection drops the floor area, and keeps the
// outline only if it is forced by the state, the building matches or the active floor equals the
// node's floor number.
TEST_F(IndoorBuildingEffectTest, SelectedBuildingsDrawOutlinesOnlyOnTheirFloorOrWhenForced) {
  MakeThreeFloors(true);
  record_.indoor.selection = 1;
  record_.indoor.active_floor = 4;
  // Differs from the active floor 4, so no condition for an outline holds in the first layout.
  node_.floor_number = 2;
  auto effect = vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
  LayOut(effect.Get());
  // Side and roof only: no outline, no floor area.
  ASSERT_EQ(committer_->items.size(), 2u);
  for (const auto& item : committer_->items) {
    const auto& renderer = *item;
    EXPECT_NE(typeid(renderer), typeid(maco::IndoorScaledColorRenderer));
    EXPECT_NE(static_cast<int32_t>(item->GetCommandToken().order & 0xFFFFFF), 107006);
  }

  struct OutlineCase {
    bool forced;
    uint8_t match;
    int16_t active_floor;
    size_t items;
  };
  // The first three cases each meet exactly one condition: forced, matching building, active floor
  // 2 equal to the node's floor number. The last meets none and falls back to two items, which
  // also shows that the reused effect keeps nothing from earlier layouts.
  const OutlineCase cases[] = {{true, 0, 4, 3}, {false, 1, 4, 3}, {false, 0, 2, 3}, {false, 0, 4, 2}};
  for (const OutlineCase& c : cases) {
    committer_->items.clear();
    framework_.GetStateMachine()->SetBool(maco::kIndoorBoolStateOutlines, c.forced);
    record_.indoor.building_match = c.match;
    record_.indoor.active_floor = c.active_floor;
    LayOut(effect.Get());
    EXPECT_EQ(committer_->items.size(), c.items) << c.forced << " " << int(c.match) << " " << c.active_floor;
  }

  // A node without floors draws nothing in selection mode.
  committer_->items.clear();
  // Here even the side and roof disappear, which the last case above still drew.
  node_.floor_count = 0;
  LayOut(effect.Get());
  EXPECT_TRUE(committer_->items.empty());
}

TEST_F(IndoorBuildingEffectTest, OverviewModeDrawsFourPartPassesAndNothingElse) {
  MakeThreeFloors();
  // The part renderers are prepared with the framework's render system.
  framework_.SetRenderSystem(&rs_);
  auto style = vitrel::MakeSmart<maco::IndoorOverviewStyle>();
  // Each block starts with its own number, p + 1, so the first value in a material reveals which
  // block its pass took.
  for (int p = 0; p < maco::kIndoorOverviewPasses; ++p) style->blocks[p][0] = static_cast<float>(p + 1);
  style->SetSortKey(2, 9);
  record_.render_style = style.Get();
  record_.indoor.overview = 1;
  record_.origin_x = 100.0;
  record_.origin_y = 200.0;
  maco::IndoorOverviewRenderData data;
  data.overview_count = 1;
  maco::IndoorModelPart part;
  part.streams = {{12, 0}, {12, 4}};
  // The range starts at index 6 and has 3 indexes, which the geometry must report as first index 6
  // and one triangle.
  part.ranges = {{vitrel::kPrimitiveTriangles, 6, 3}};
  // Placed beside usable parts to show that a part without ranges yields no item: six parts go in,
  // and four items are expected.
  maco::IndoorModelPart no_ranges;
  no_ranges.streams = {{12, 0}};
  data.first = {part, no_ranges};
  data.second = {part};
  data.third = {part};
  data.by_id[7] = part;
  data.by_id[3] = no_ranges;

  for (bool lit : {false, true}) {
    SmartPtr<IndoorBuildingRenderEffectGeneral> effect =
        lit ? SmartPtr<IndoorBuildingRenderEffectGeneral>(vitrel::MakeSmart<IndoorBuildingLightRenderEffectGeneral>())
            : vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
    // The flag byte clear: nothing, also not the floor mesh's items.
    committer_->items.clear();
    data.overview_flag = 0;
    effect->SetRenderData(&data);
    // Both entry paths are tried: the overview data directly, then the floor resource with its
    // mesh.
    effect->LayoutFields(&fields_);
    LayOut(effect.Get());
    EXPECT_TRUE(committer_->items.empty());

    data.overview_flag = 1;
    // Given again, so that this layout does not depend on what the LayOut call above left in the
    // effect.
    effect->SetRenderData(&data);
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 4u) << lit;
    const std::type_info& first_type =
        lit ? typeid(maco::IndoorLitIndexColorRenderer) : typeid(maco::IndoorIndexColorRenderer);
    const std::type_info& second_type =
        lit ? typeid(maco::IndoorLitNormalIndexColorRenderer) : typeid(maco::IndoorIndexColorRenderer);
    // Pointers, because type_info cannot be copied and an array cannot hold references. Only the
    // second pass differs in type, and only in the light variant.
    const std::type_info* types[] = {&first_type, &second_type, &first_type, &first_type};
    for (int p = 0; p < 4; ++p) {
      SCOPED_TRACE(testing::Message() << "lit " << lit << " pass " << p);
      const vitrel::Renderer* item = committer_->items[static_cast<size_t>(p)].Get();
      EXPECT_EQ(typeid(*item), *types[p]);
      // The passes take consecutive orders, 107010 to 107013, in commit order. The level is the
      // style's sort key b, 9, with no raise.
      EXPECT_EQ(static_cast<int32_t>(item->GetCommandToken().order & 0xFFFFFF), 107010 + p);
      EXPECT_EQ(static_cast<int32_t>(item->GetCommandToken().order >> 32), 9);
      EXPECT_EQ(item->GetCommandToken().flags, 0);
      auto* state =
          dynamic_cast<maco::IndoorIndexColorMaterial*>(const_cast<vitrel::Renderer*>(item)->GetOrCreateRenderState());
      ASSERT_NE(state, nullptr);
      EXPECT_EQ(state->style_block[0], static_cast<float>(p + 1));
      // Two passes stand out from the rest: the last alone sets the outline switch, and the third
      // alone has a fade of 1.
      EXPECT_EQ(state->outline_switch, p == 3 ? 1 : 0);
      EXPECT_EQ(state->fade, p == 2 ? 1.0f : 0.0f);
      EXPECT_EQ(state->origin[0], 100.0f);
      vitrel::RenderGeometry* geometry = BuildingGeometryOf(item);
      ASSERT_NE(geometry, nullptr);
      EXPECT_EQ(geometry->Part(0).first_index, 6u);
      EXPECT_EQ(geometry->Part(0).primitive_count, 1u);
    }
    EXPECT_EQ(committer_->items[3]->GetStateDescr().GetDepthStencilPreset(), maco::kIndoorBareDepthPreset);
    EXPECT_EQ(static_cast<maco::EffectRenderer*>(committer_->items[2].Get())->GetOverrideFlags(),
              maco::kOverrideBlend | maco::kOverrideDepthStencil);
    effect->SetRenderData(nullptr);
  }
  // An overview count below 1 draws nothing.
  committer_->items.clear();
  // The flag is still 1 from the loop, so the count alone stops the layout.
  data.overview_count = 0;
  auto effect = vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
  effect->SetRenderData(&data);
  effect->LayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
  // Detaches the fixture's render system, which is destroyed before the framework.
  framework_.SetRenderSystem(nullptr);
}

TEST_F(IndoorBuildingEffectTest, FactoriesOfBothVariantsShareOneMaterialPerIdAndFramework) {
  auto general_a = vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
  auto general_b = vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>();
  auto light = vitrel::MakeSmart<IndoorBuildingLightRenderEffectGeneral>();
  struct FactoryCase {
    SmartPtr<maco::EffectRenderer> made;
    const std::type_info* type;
    int32_t material;
  };
  // The factories run while this table is built, so the materials have been requested before the
  // registry is searched below.
  const FactoryCase cases[] = {
      {general_a->CreateWallColorRenderer(&framework_), &typeid(maco::IndoorWallColorRenderer), 19},
      {general_a->CreateColorRenderer(&framework_), &typeid(maco::IndoorColorRenderer), 28},
      {general_a->CreateScaledColorRenderer(&framework_), &typeid(maco::IndoorScaledColorRenderer), 32},
      {general_a->CreateBarePartRenderer(&framework_), &typeid(maco::IndoorIndexColorRenderer), 123},
      {light->CreateWallColorRenderer(&framework_), &typeid(maco::IndoorLitNormalColorRenderer), 29},
      {light->CreateColorRenderer(&framework_), &typeid(maco::IndoorRoofRenderer), 24},
      {light->CreateScaledColorRenderer(&framework_), &typeid(maco::IndoorLitColorRenderer), 33},
      {light->CreateBarePartRenderer(&framework_), &typeid(maco::IndoorLitIndexColorRenderer), 124},
  };
  SmartPtr<maco::MaterialRegistry> registry = maco::MaterialRegistry::Of(&framework_);
  for (const FactoryCase& c : cases) {
    ASSERT_TRUE(c.made) << c.material;
    const auto& made = *c.made;
    EXPECT_EQ(typeid(made), *c.type) << c.material;
    // Compares addresses: the renderer must hold the very object registered under the id, not an
    // equal copy.
    EXPECT_EQ(c.made->GetMaterialData(), registry->Find(c.material).Get()) << c.material;
  }
  // A second effect of the same framework finds the material in the
  // registry; the light variant's roof material is the base's reference.
  EXPECT_EQ(general_b->CreateColorRenderer(&framework_)->GetMaterialData(), cases[1].made->GetMaterialData());
  // Id 24 belongs to the light variant's roof renderer. It stays the effect's own material even
  // though the other factories ran on the same effect.
  EXPECT_EQ(light->GetMaterial(), registry->Find(24).Get());
  // Without a framework a new effect makes no renderer.
  EXPECT_FALSE(vitrel::MakeSmart<IndoorBuildingRenderEffectGeneral>()->CreateWallColorRenderer(nullptr));
  EXPECT_FALSE(vitrel::MakeSmart<IndoorBuildingLightRenderEffectGeneral>()->CreateColorRenderer(nullptr));
}

}  // namespace
