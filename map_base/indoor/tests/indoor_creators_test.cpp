// The indoor creators and the indoor building parser: what each data type's
// creator makes, a ring with a hole through the parser and a floor
// resource's floor meshes, the hidden-edge list, and sources whose counts
// do not hold.
#include "map_base/indoor/indoor_creators.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/meshes/indoor_building_render_effect.h"
#include "map_base/indoor/meshes/indoor_building_render_style.h"
#include "map_base/indoor/meshes/indoor_line_area_effects.h"
#include "map_base/indoor/tests/indoor_effect_test_support.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using indoor_effect_test::SourceRings;
using indoor_effect_test::SquareRing;
using maco::IndoorBuildingParser;
using maco::IndoorSource;

TEST(IndoorCreatorsTest, EachDataTypeGetsItsParserEffectsBufferAndStyle) {
  maco::IndoorCreatorTables tables;
  maco::RegisterIndoorCreators(&tables);
  struct CreatorCase {
    const maco::EffectCreatorTable* table;
    int32_t type;
    const std::type_info* made;
  };
  const CreatorCase cases[] = {
      {&tables.effects_a, 1000, &typeid(maco::IndoorLineRenderEffectGeneral)},
      {&tables.effects_b, 1000, &typeid(maco::IndoorLineLightRenderEffectGeneral)},
      {&tables.effects_a, 1001, &typeid(maco::IndoorAreaRenderEffectGeneral)},
      {&tables.effects_b, 1001, &typeid(maco::IndoorAreaLightRenderEffectGeneral)},
      {&tables.parsers, 1002, &typeid(IndoorBuildingParser)},
      {&tables.effects_a, 1002, &typeid(maco::IndoorBuildingRenderEffectGeneral)},
      {&tables.effects_b, 1002, &typeid(maco::IndoorBuildingLightRenderEffectGeneral)},
      {&tables.param_buffers, 1002, &typeid(maco::IndoorParamBuffer)},
      {&tables.styles, 1002, &typeid(maco::IndoorBuildingRenderStyle)},
  };
  for (const CreatorCase& c : cases) {
    auto found = c.table->find(c.type);
    ASSERT_NE(found, c.table->end()) << c.type << " " << c.made->name();
    vitrel::SmartPtr<vitrel::RefCounted> made = found->second(c.type, 5, 6);
    ASSERT_TRUE(made);
    const auto& madeObject = *made;
    EXPECT_EQ(typeid(madeObject), *c.made);
  }
  // Types 1000 and 1001 have no parser, buffer or style; the style starts
  // with a ceiling of 17 and a height scale of 1.
  for (int32_t type : {1000, 1001}) {
    EXPECT_EQ(tables.parsers.count(type), 0u);
    EXPECT_EQ(tables.param_buffers.count(type), 0u);
    EXPECT_EQ(tables.styles.count(type), 0u);
  }
  auto style = tables.styles[1002](1002, 0, 0);
  auto* indoor = dynamic_cast<maco::IndoorBuildingRenderStyle*>(style.Get());
  ASSERT_NE(indoor, nullptr);
  EXPECT_EQ(indoor->LevelCeiling(), 17.0f);
  EXPECT_EQ(indoor->HeightScale(), 1.0f);
}

// The roof vertices of a mesh as (x, y) pairs.
std::vector<float> ParsedRoofXY(const maco::IndoorBuildingMesh& mesh) {
  std::vector<float> out;
  for (uint32_t i = 0; i < mesh.FirstRegionCount(); ++i) {
    out.push_back(mesh.FirstRegionVertices()[i * 3]);
    out.push_back(mesh.FirstRegionVertices()[i * 3 + 1]);
  }
  return out;
}

// Whether a roof triangle covers (x, y); the fill indexes count from the
// mesh's first base.
bool RoofCovers(const maco::IndoorBuildingMesh& mesh, float x, float y) {
  const float* v = mesh.FirstRegionVertices();
  for (uint32_t i = 0; i + 2 < mesh.FillIndexCount(); i += 3) {
    const float* p[3];
    for (int k = 0; k < 3; ++k) p[k] = v + (mesh.FillIndexes()[i + k] - mesh.FirstRegionBase()) * 3;
    float d[3];
    for (int k = 0; k < 3; ++k) {
      const float* a = p[k];
      const float* b = p[(k + 1) % 3];
      d[k] = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    }
    if ((d[0] > 0 && d[1] > 0 && d[2] > 0) || (d[0] < 0 && d[1] < 0 && d[2] < 0)) return true;
  }
  return false;
}

TEST(IndoorBuildingParserTest, ARingWithAHoleWalksBothRingsAndNothingPastThem) {
  // A 40 x 40 room with a 10 x 10 hole, in both point kinds and with both
  // triangulations. Each ring lies in an array of its own: a walk of the
  // total count over the first ring would read past its allocation.
  struct HoleCase {
    bool three;
    uint8_t fan;
  };
  for (const HoleCase& c : {HoleCase{true, 0}, HoleCase{false, 0}, HoleCase{true, 1}, HoleCase{false, 1}}) {
    SCOPED_TRACE(testing::Message() << "three " << c.three << " fan " << int(c.fan));
    SourceRings rings;
    const std::vector<float> outer = SquareRing(0, 0, 40);
    const std::vector<float> hole = {15, 15, 0, 15, 25, 0, 25, 25, 0, 25, 15, 0};
    auto two = [](const std::vector<float>& v) {
      std::vector<float> out;
      for (size_t i = 0; i < v.size(); i += 3) out.insert(out.end(), {v[i], v[i + 1]});
      return out;
    };
    rings.AddRing(c.three ? outer : two(outer), c.three);
    rings.AddRing(c.three ? hole : two(hole), c.three);
    IndoorSource source = rings.Source(12.0f, 77);
    source.fan = c.fan;
    source.first_base = 5;
    source.second_base = 9;
    source.group_value = 4;
    source.parameters[0] = 11;
    source.parameters[1] = 12;
    std::unique_ptr<maco::IndoorBuildingMesh> mesh = IndoorBuildingParser::ParseSource(source);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->PointCount(), 8u);
    EXPECT_EQ(mesh->Id(), 77u);
    EXPECT_EQ(mesh->GroupValue(), 4);
    EXPECT_EQ(mesh->FirstRegionBase(), 5u);
    EXPECT_EQ(mesh->SecondRegionBase(), 9u);
    EXPECT_EQ(mesh->Parameter(0), 11);
    EXPECT_EQ(mesh->Parameter(1), 12);
    // The roof and the walls stand on the room's own eight points.
    const std::vector<float> expected = {0, 0, 40, 0, 40, 40, 0, 40, 15, 15, 15, 25, 25, 25, 25, 15};
    EXPECT_EQ(ParsedRoofXY(*mesh), expected);
    for (uint32_t i = 0; i < mesh->SecondRegionCount(); ++i) {
      const float* v = mesh->SecondRegionVertices() + i * maco::kIndoorWallFloats;
      const bool on_ring = (v[0] == 0 || v[0] == 40 || v[0] == 15 || v[0] == 25) &&
                           (v[1] == 0 || v[1] == 40 || v[1] == 15 || v[1] == 25);
      EXPECT_TRUE(on_ring) << "wall vertex " << i << " at " << v[0] << ", " << v[1];
      EXPECT_TRUE(v[2] == 0.0f || v[2] == 12.0f) << i;
    }
    // One outline segment per edge of the walk, indexes from the base.
    EXPECT_EQ(mesh->LineIndexCount(), 16u);
    for (uint32_t i = 0; i < mesh->LineIndexCount(); ++i) {
      EXPECT_GE(mesh->LineIndexes()[i], 5u);
      EXPECT_LT(mesh->LineIndexes()[i], 13u);
    }
    // Ear clipping keeps the hole open: 8 triangles, with a fan asked for
    // too (a fan over the eight points would lay 6 across the hole).
    EXPECT_EQ(mesh->FillIndexCount(), 24u);
    EXPECT_FALSE(RoofCovers(*mesh, 20, 20)) << "the hole";
    EXPECT_TRUE(RoofCovers(*mesh, 5, 20)) << "the room around it";
  }
}

TEST(IndoorBuildingParserTest, HiddenEdgesBeyondThePointsAreIgnored) {
  SourceRings rings;
  rings.AddRing(SquareRing(0, 0, 10), true);
  IndoorSource plain = rings.Source();
  const uint32_t one[] = {1};
  IndoorSource with_one = plain;
  with_one.hidden_edges = one;
  with_one.hidden_edge_count = 1;
  const uint32_t with_far[] = {1, 4, 1000, 0xFFFFFFFFu};
  IndoorSource with_more = plain;
  with_more.hidden_edges = with_far;
  with_more.hidden_edge_count = 4;
  auto a = IndoorBuildingParser::ParseSource(with_one);
  auto b = IndoorBuildingParser::ParseSource(with_more);
  auto none = IndoorBuildingParser::ParseSource(plain);
  ASSERT_TRUE(a && b && none);
  EXPECT_EQ(none->LineIndexCount(), 8u);
  EXPECT_EQ(a->LineIndexCount(), 6u);
  EXPECT_EQ(std::vector<uint16_t>(a->LineIndexes(), a->LineIndexes() + a->LineIndexCount()),
            std::vector<uint16_t>(b->LineIndexes(), b->LineIndexes() + b->LineIndexCount()));
  EXPECT_EQ(std::vector<uint16_t>(a->SecondIndexes(), a->SecondIndexes() + a->SecondIndexCount()),
            std::vector<uint16_t>(b->SecondIndexes(), b->SecondIndexes() + b->SecondIndexCount()));
}

TEST(IndoorBuildingParserTest, SourcesWhoseCountsDoNotHoldGiveNoMesh) {
  SourceRings rings;
  rings.AddRing(SquareRing(0, 0, 10), true);
  const float normals[] = {1, 0, 0, 0, 1, 0};
  struct BadCase {
    const char* what;
    void (*spoil)(IndoorSource*, const float*);
  };
  const BadCase cases[] = {
      {"total above the rings", [](IndoorSource* s, const float*) { s->rings.total_points = 5; }},
      {"total below the rings", [](IndoorSource* s, const float*) { s->rings.total_points = 3; }},
      {"no ring arrays", [](IndoorSource* s, const float*) { s->rings.points = nullptr; }},
      {"normals shorter than the points",
       [](IndoorSource* s, const float* n) {
         s->normals = n;
         s->normal_count = 2;
       }},
      {"hidden edges announced but missing", [](IndoorSource* s, const float*) { s->hidden_edge_count = 3; }},
      {"indexes past 16 bits", [](IndoorSource* s, const float*) { s->first_base = 65533; }},
      {"wall indexes past 16 bits", [](IndoorSource* s, const float*) { s->second_base = 65530; }},
      {"fan past 16 bits",
       [](IndoorSource* s, const float*) {
         s->fan = 1;
         s->first_base = 65533;
       }},
      {"no rings",
       [](IndoorSource* s, const float*) {
         s->rings.ring_count = 0;
         s->rings.total_points = 0;
       }},
  };
  for (const BadCase& c : cases) {
    IndoorSource source = rings.Source();
    c.spoil(&source, normals);
    EXPECT_EQ(IndoorBuildingParser::ParseSource(source), nullptr) << c.what;
  }
}

TEST(IndoorBuildingParserTest, DoParseStoresTheMeshAsTheParametersResult) {
  SourceRings rings;
  rings.AddRing(SquareRing(0, 0, 10), true);
  const IndoorSource source = rings.Source();
  auto parser = vitrel::MakeSmart<IndoorBuildingParser>();
  maco::IndoorParseInput input;
  input.source = &source;
  vitrel::ParserParameter param;
  param.auxiliary = &input;
  void* result = parser->Parse(&param);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, input.result.get());
  // Without a source the result is cleared.
  input.source = nullptr;
  EXPECT_EQ(parser->Parse(&param), nullptr);
  EXPECT_EQ(input.result, nullptr);
  param.auxiliary = nullptr;
  EXPECT_EQ(parser->Parse(&param), nullptr);
}

TEST(IndoorFloorMeshesTest, SourcesGetTheFloorMeshTotalsAsBasesAndANewMeshWhenFull) {
  // Rooms of 4 points and 20 vertices (4 roof, 16 wall): a mesh holds
  // below 65,535 vertices, so 3,400 rooms need a second mesh.
  std::vector<SourceRings> rooms(3400);
  maco::IndoorFloorSources floor;
  for (size_t i = 0; i < rooms.size(); ++i) {
    rooms[i].AddRing(SquareRing(static_cast<float>(i % 50) * 20.0f, static_cast<float>(i / 50) * 20.0f, 10.0f), true);
    floor.sources.push_back(rooms[i].Source(10.0f, i + 1));
  }
  batch_mesh_test::KeptBufferRenderSystem rs;
  auto layer = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
  ASSERT_TRUE(layer->AddFloorMeshes(floor));
  ASSERT_GE(layer->FloorMeshes().size(), 2u);
  size_t merged = 0;
  for (const auto& mesh : layer->FloorMeshes()) {
    EXPECT_LT(mesh->VertexTotal(), 65535u);
    merged += mesh->SubBuildings().size();
    // Sub-building boxes follow the sources one after another.
    const auto& ranges = mesh->SourceRanges();
    for (size_t j = 1; j < ranges.size(); ++j) {
      EXPECT_EQ(ranges[j].first_base, ranges[j - 1].first_base + ranges[j - 1].first_count);
      EXPECT_EQ(ranges[j].second_base, ranges[j - 1].second_base + ranges[j - 1].second_count);
    }
  }
  EXPECT_EQ(merged, rooms.size());
  EXPECT_TRUE(layer->UploadFloorMeshes(&rs));
  for (const auto& mesh : layer->FloorMeshes()) EXPECT_TRUE(mesh->IsUploaded());
}

}  // namespace
