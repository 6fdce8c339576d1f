// The building mesh builders, the walls with tangents, the parser and the
// building chapter reader.
#include "map_base/buildings/chapter/building_mesh_builder.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/batch/building_batch_model.h"
#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/buildings/chapter/building_mesh_parser.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {
namespace {

// Makes one building on one shape. The building keeps its default shape index, which has to be 0
// here, as the single shape is the only one there is. The base is 2 and the height above it is 40,
// so the walls end at 42, the value the tests below look for. Point flags, round bits, trim and
// the plain flag stay at their defaults, and a test that needs one sets it on the returned data
// before building.
BuildingVectorData MeshOneBuilding(std::vector<int32_t> ring, bool convex = false) {
  BuildingVectorData d;
  BuildingShape s;
  s.ring = std::move(ring);
  s.convex = convex ? 1 : 0;
  d.shapes.push_back(s);
  BuildingInfo b;
  b.height = 40.0f;
  b.base_height = 2.0f;
  d.buildings.push_back(b);
  return d;
}

// Rings are x, y pairs without a repeated first point. Both run clockwise with x right and y up,
// the direction that makes walls face out. This one is a 100 x 100 square, so its perimeter is 400
// and its area 10000.
const std::vector<int32_t> kMeshRect{0, 0, 0, 100, 100, 100, 100, 0};
// An L of six points with an inward corner at (100, 100), so a fan from an arbitrary corner could
// leave the footprint. It is passed with the convex flag off.
const std::vector<int32_t> kMeshL{0, 0, 0, 200, 100, 200, 100, 100, 200, 100, 200, 0};

// Copies a part's index element out as 32-bit values; the element's length is in bytes, so 96
// bytes give 24 indexes. A part without an index element gives an empty list. An element that has
// a length but no data gives zeros of the right number, so the size check alone would not notice
// it; ExpectMeshSound tests the data pointer separately for that reason.
std::vector<uint32_t> MeshIndexes(const BuildingGeometry& g, const BuildingPrimitive& p) {
  const BuildingLayoutElement* e = p.Find(kBuildingKeyIndex);
  if (e == nullptr) return {};
  const uint8_t* data = g.ElementData(*e);
  std::vector<uint32_t> out(static_cast<size_t>(e->length) / 4);
  if (data != nullptr && !out.empty()) memcpy(out.data(), data, out.size() * 4);
  return out;
}

// Reads the element as one unbroken run of floats and does not look at its stride, so the caller
// must know the width: vertex v starts at 3 * v for positions, normals and tangents, and at 2 * v
// for texture coordinates. A key the part does not carry gives an empty list, which lets callers
// loop over optional keys without asking first.
std::vector<float> MeshFloats(const BuildingGeometry& g, const BuildingPrimitive& p, uint32_t key) {
  const BuildingLayoutElement* e = p.Find(key);
  if (e == nullptr) return {};
  const uint8_t* data = g.ElementData(*e);
  std::vector<float> out(static_cast<size_t>(e->length) / 4);
  if (data != nullptr && !out.empty()) memcpy(out.data(), data, out.size() * 4);
  return out;
}

// Finds the nth part with the given number, counting from 0 in the order the builder added them. A
// null geometry or too few such parts gives null, so callers assert on the result before they use
// it.
const BuildingPrimitive* MeshPart(const BuildingGeometry* g, int32_t part, size_t nth = 0) {
  if (g == nullptr) return nullptr;
  for (const BuildingPrimitive& p : g->primitives()) {
    // The countdown runs only when the part number matches, because && stops early otherwise. With
    // parts 1, 2, 2 and a request for part 2, nth 1, the first 2 lowers nth to 0 and the second
    // one is returned.
    if (p.part == part && nth-- == 0) return &p;
  }
  return nullptr;
}

// Derived from the position element, so a part without positions counts as having no vertices, and
// an index into it then fails the range check. The stride test also keeps the division from
// dividing by zero. For example, 384 bytes at a stride of 12 are 32 vertices.
uint32_t MeshVertexCount(const BuildingPrimitive& p) {
  const BuildingLayoutElement* e = p.Find(kBuildingKeyPosition);
  return e == nullptr || e->stride <= 0 ? 0 : static_cast<uint32_t>(e->length / e->stride);
}

// Every element lies inside its block, every index addresses a vertex
// (secondary parts address the primary part of the same number), counts
// match the index bytes, and no vertex value is NaN or infinite.
void ExpectMeshSound(const BuildingTileRecord& record, const std::string& what) {
  // The geometry is dereferenced right below, so this has to be fatal. A fatal assertion in a
  // helper only leaves the helper: the calling test is marked as failed but goes on with its next
  // statement.
  ASSERT_TRUE(record.primary) << what;
  const BuildingGeometry& g = *record.primary;
  for (const BuildingPrimitive& p : g.primitives()) {
    for (const BuildingLayoutElement& e : p.elements) {
      // An element of length 0 may have no data, so only elements that claim bytes must resolve to
      // a pointer.
      if (e.length > 0) {
        EXPECT_NE(g.ElementData(e), nullptr) << what << " part " << p.part;
      }
    }
    const uint32_t n = MeshVertexCount(p);
    const std::vector<uint32_t> idx = MeshIndexes(g, p);
    // The count is in primitives, not indexes: 8 wall triangles need 24 indexes and 8 roof lines
    // need 16. The mode of the part decides the factor.
    EXPECT_EQ(idx.size(), static_cast<size_t>(p.count * p.IndexesPerPrimitive())) << what << " part " << p.part;
    for (uint32_t i : idx) ASSERT_LT(i, n) << what << " part " << p.part;
    // Tangents exist only on walls from the second builder and other parts may lack further keys;
    // a missing key yields an empty list and passes.
    for (uint32_t key : {kBuildingKeyPosition, kBuildingKeyNormal, kBuildingKeyTexCoord, kBuildingKeyTangent}) {
      for (float v : MeshFloats(g, p, key)) ASSERT_TRUE(std::isfinite(v)) << what << " part " << p.part;
    }
  }
  if (!record.secondary) return;
  // One counter per part number. Several buildings share a geometry, so a part number repeats, and
  // the nth secondary part of a number has to be paired with the nth primary part of that number
  // rather than with the first.
  std::vector<size_t> seen(kBuildingPartCount, 0);
  for (const BuildingPrimitive& p : record.secondary->primitives()) {
    // Both bounds are checked before the number is used as a position in the counter list.
    ASSERT_GE(p.part, 0);
    ASSERT_LT(p.part, kBuildingPartCount);
    // The increment after the lookup moves on to the next primary part of this number. Secondary
    // parts hold indexes that address the primary part's vertices, so a builder that skips or
    // reorders a part in one of the two geometries breaks this pairing.
    const BuildingPrimitive* primary = MeshPart(&g, p.part, seen[static_cast<size_t>(p.part)]++);
    ASSERT_NE(primary, nullptr) << what << " secondary part " << p.part;
    const uint32_t n = MeshVertexCount(*primary);
    for (uint32_t i : MeshIndexes(*record.secondary, p)) ASSERT_LT(i, n) << what << " secondary part " << p.part;
  }
}

// Builds into a fresh record with the default rounding. The builder belongs to the caller and may
// be used for several calls, so nothing from an earlier building may leak into the next record.
vitrel::SmartPtr<BuildingTileRecord> MeshBuild(BuildingMeshBuilder* builder, const BuildingVectorData& data) {
  auto record = vitrel::MakeSmart<BuildingTileRecord>();
  builder->Build(data, kBuildingRoundingDefaults, record.Get());
  return record;
}

TEST(BuildingMeshBuilderTest, ConvexTriangleRoofIsAFan) {
  BuildingMeshBuilder builder(false, false, false);
  auto record = MeshBuild(&builder, MeshOneBuilding({0, 0, 0, 100, 100, 0}, true));
  const BuildingPrimitive* roof = MeshPart(record->primary.Get(), kBuildingPartRoof);
  ASSERT_NE(roof, nullptr);
  // The ring is clockwise, and the fan visits it as 0, 2, 1: (0, 0), (100, 0), (0, 100). That is
  // counter-clockwise seen from above, so the roof's front side points up.
  EXPECT_EQ(MeshIndexes(*record->primary, *roof), (std::vector<uint32_t>{0, 2, 1}));
  // Element 2 is the z of vertex 0: base 2 plus height 40.
  EXPECT_EQ(MeshFloats(*record->primary, *roof, kBuildingKeyPosition)[2], 42.0f);
  ExpectMeshSound(*record, "triangle");
}

TEST(BuildingMeshBuilderTest, RectangleWallsCarryPerimeterAndRunningDistance) {
  BuildingMeshBuilder builder(false, false, false);
  auto record = MeshBuild(&builder, MeshOneBuilding(kMeshRect));
  const BuildingPrimitive* walls = MeshPart(record->primary.Get(), kBuildingPartTexturedWalls);
  ASSERT_NE(walls, nullptr);
  // The 4 corners are doubled so that each face has its own normals, which gives 8 wall points,
  // and each point has a lower and an upper vertex. The 4 faces are two triangles each, hence the
  // count of 8.
  EXPECT_EQ(MeshVertexCount(*walls), 16u);
  EXPECT_EQ(walls->count, 8);
  const std::vector<float> normals = MeshFloats(*record->primary, *walls, kBuildingKeyNormal);
  const std::vector<float> uv = MeshFloats(*record->primary, *walls, kBuildingKeyTexCoord);
  ASSERT_EQ(uv.size(), 32u);
  // Perimeter over the wall points (the closing face's copies coincide).
  EXPECT_FLOAT_EQ(normals[2], 400.0f);
  // Texture coordinates are two floats per vertex and two vertices per wall point. Index 4 is
  // therefore the u of wall point 1, one side of 100 along, and index 30 is the u of vertex 15 on
  // the last wall point, after all four sides.
  EXPECT_FLOAT_EQ(uv[0], 0.0f);
  EXPECT_FLOAT_EQ(uv[1], 42.0f);
  EXPECT_FLOAT_EQ(uv[4], 100.0f);
  EXPECT_FLOAT_EQ(uv[30], 400.0f);
  // The record's box covers the walls from base to top.
  EXPECT_EQ(record->box[2], 2.0);
  // The box holds the three minima first and then the three maxima. For x only the width is
  // compared, 100 for this square.
  EXPECT_EQ(record->box[5], 42.0);
  EXPECT_EQ(record->box[3] - record->box[0], 100.0);
  // The counts are filled by this call, so it must come before they are read. The slots are not
  // part numbers: slot 1 holds the 16 wall vertices and slot 0 the 4 roof vertices, while the
  // roof's part number is 1.
  record->ComputeVertexCounts();
  EXPECT_EQ(record->vertex_counts[1], 16);
  EXPECT_EQ(record->vertex_counts[0], 4);
  ExpectMeshSound(*record, "rectangle");
}

// Each row lists part numbers in the order the builder adds them. Together with the tests that ask
// for parts by name, 0 is the textured walls, 1 the roof, 2 a plain part, 3 the trim and 4 the
// edge lines. The rows show how the switches depend on each other: edge lines and the sharp roof
// need the outline switch, edge lines bring the sharp roof with them, and so does a bevel once the
// outline is on. A plain building puts its roof, walls and box under part 2.
TEST(BuildingMeshBuilderTest, SwitchesAndTrimTypesDecideTheParts) {
  const struct {
    const char* name;
    bool edge, outline, sharp;
    int32_t trim_type;
    uint8_t plain;
    bool secondary;
    std::vector<int32_t> primary_parts;
    std::vector<int32_t> secondary_parts;
  } cases[] = {
      {"plain extrusion", false, false, false, 0, 0, false, {1, 0}, {}},
      {"outline off keeps switches off", true, false, true, 0, 0, false, {1, 0}, {}},
      {"edge lines", true, true, false, 0, 0, true, {1, 0}, {1, 0}},
      {"sharp roof only", false, true, true, 0, 0, true, {1, 0}, {1}},
      {"roof edges", false, false, false, 3, 0, false, {1, 4, 0}, {}},
      {"roof edges, sharp roof", false, true, true, 3, 0, true, {1, 4, 0}, {4, 1}},
      {"bevel", false, false, false, 2, 0, false, {3, 1, 0}, {}},
      {"bevel turns the sharp roof on", false, true, false, 2, 0, true, {3, 1, 0}, {1}},
      {"box", false, false, false, 1, 0, false, {3, 1, 0}, {}},
      {"plain building", false, false, false, 0, 1, false, {2, 2}, {}},
      {"plain building with box", false, false, false, 1, 1, false, {2, 2, 2}, {}},
  };
  for (const auto& c : cases) {
    // The switches are fixed when the builder is made, in the order edge lines, outline, sharp
    // roof, so each row needs a builder of its own.
    BuildingMeshBuilder builder(c.edge, c.outline, c.sharp);
    BuildingVectorData data = MeshOneBuilding(kMeshL);
    // The builder reads both the flag and the type, so they are set together; type 0 goes with no
    // trim.
    data.buildings[0].has_trim = c.trim_type != 0;
    data.buildings[0].trim_type = c.trim_type;
    data.buildings[0].plain = c.plain;
    // Marks a single corner for rounding, so that the rows that ask for a sharp roof have a corner
    // on which it differs from the first roof.
    data.shapes[0].round_bits = {0x20};
    auto record = MeshBuild(&builder, data);
    EXPECT_EQ(static_cast<bool>(record->secondary), c.secondary) << c.name;
    std::vector<int32_t> parts;
    // The whole ordered list is compared, so a part that is added twice or in another place fails
    // as well as a missing one.
    for (const auto& p : record->primary->primitives()) parts.push_back(p.part);
    EXPECT_EQ(parts, c.primary_parts) << c.name;
    parts.clear();
    if (record->secondary) {
      for (const auto& p : record->secondary->primitives()) parts.push_back(p.part);
    }
    EXPECT_EQ(parts, c.secondary_parts) << c.name;
    ExpectMeshSound(*record, c.name);
    // Edge lines are the one part here that is checked for line mode, two indexes per primitive.
    // In triangle mode the same indexes would be joined into faces.
    const BuildingPrimitive* lines = MeshPart(record->primary.Get(), kBuildingPartEdgeLines);
    if (lines != nullptr) {
      EXPECT_EQ(lines->mode, kBuildingModeLines) << c.name;
    }
  }
}

// Sums half the length of each triangle's cross product, so it works for upright walls as well as
// flat roofs. The areas are unsigned: winding does not matter, but triangles that overlap count
// twice, so a matching total also speaks against overlaps. A 100 x 100 roof gives 5000 + 5000.
double MeshTriangleArea(const std::vector<float>& pos, const std::vector<uint32_t>& idx) {
  double total = 0.0;
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    const float* a = &pos[3 * idx[t]];
    const float* b = &pos[3 * idx[t + 1]];
    const float* c = &pos[3 * idx[t + 2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double x = u[1] * v[2] - u[2] * v[1];
    const double y = u[2] * v[0] - u[0] * v[2];
    const double z = u[0] * v[1] - u[1] * v[0];
    total += sqrt(x * x + y * y + z * z) / 2.0;
  }
  return total;
}

// With every corner rounded, the sharp roof and the wall edge quads of the
// secondary geometry still give the unrounded box: a 100 x 100 roof and
// four 100 x 40 walls.
TEST(BuildingMeshBuilderTest, SecondaryGeometryKeepsTheUnroundedCorners) {
  // The sharp roof switch is off on purpose: edge lines turn it on by themselves.
  BuildingMeshBuilder builder(true, true, false);
  BuildingVectorData data = MeshOneBuilding(kMeshRect);
  // The four high bits mark the square's four corners.
  data.shapes[0].round_bits = {0xF0};
  // The convex flag changes how the roof is cut into triangles, with a fan for convex footprints,
  // so the sharp roof is measured both ways.
  for (bool convex : {false, true}) {
    data.shapes[0].convex = convex ? 1 : 0;
    auto record = MeshBuild(&builder, data);
    ASSERT_TRUE(record->secondary);
    ExpectMeshSound(*record, "rounded box");
    const BuildingPrimitive* roof = MeshPart(record->primary.Get(), kBuildingPartRoof);
    const BuildingPrimitive* sharp = MeshPart(record->secondary.Get(), kBuildingPartRoof);
    const BuildingPrimitive* walls = MeshPart(record->primary.Get(), kBuildingPartTexturedWalls);
    const BuildingPrimitive* edges = MeshPart(record->secondary.Get(), kBuildingPartTexturedWalls);
    ASSERT_TRUE(roof && sharp && walls && edges);
    const std::vector<float> roof_pos = MeshFloats(*record->primary, *roof, kBuildingKeyPosition);
    // The rounded roof is smaller than the box; the sharp one is the box.
    const double rounded = MeshTriangleArea(roof_pos, MeshIndexes(*record->primary, *roof));
    // Rounding cuts a little off each corner: some area has to go, but less than a tenth of the
    // 10000.
    EXPECT_LT(rounded, 10000.0);
    EXPECT_GT(rounded, 9000.0);
    // The secondary indexes are looked up in the primary roof's positions. The unrounded corners
    // must therefore be stored among the primary vertices even though the rounded roof does not
    // use them for its outline.
    EXPECT_NEAR(MeshTriangleArea(roof_pos, MeshIndexes(*record->secondary, *sharp)), 10000.0, 1e-3) << convex;
    const std::vector<float> wall_pos = MeshFloats(*record->primary, *walls, kBuildingKeyPosition);
    EXPECT_NEAR(MeshTriangleArea(wall_pos, MeshIndexes(*record->secondary, *edges)), 4 * 100.0 * 40.0, 1e-2) << convex;
  }
}

TEST(BuildingMeshBuilderTest, TrimSweepsTheProfileAlongTheWalls) {
  BuildingMeshBuilder builder(false, false, false);
  BuildingVectorData data = MeshOneBuilding(kMeshRect);
  data.buildings[0].has_trim = 1;
  data.buildings[0].trim_type = kBuildingTrimBevel;
  auto record = MeshBuild(&builder, data);
  const BuildingPrimitive* trim = MeshPart(record->primary.Get(), kBuildingPartTrim);
  ASSERT_NE(trim, nullptr);
  // 8 wall points x 2 profile points; one quad per wall face.
  EXPECT_EQ(MeshVertexCount(*trim), 16u);
  EXPECT_EQ(trim->count, 8);
  // The roof sits on top of the bevel.
  const BuildingPrimitive* roof = MeshPart(record->primary.Get(), kBuildingPartRoof);
  ASSERT_NE(roof, nullptr);
  // The top of the walls is 42 and the bevel rises 2.66 above it, so the roof has to be lifted by
  // the same amount or a gap would show between the two.
  EXPECT_FLOAT_EQ(MeshFloats(*record->primary, *roof, kBuildingKeyPosition)[2], 42.0f + 2.66f);
  ExpectMeshSound(*record, "bevel");
}

TEST(BuildingMeshBuilderTest, BadShapeIndexSkipsOnlyThatBuilding) {
  BuildingMeshBuilder builder(false, false, false);
  BuildingVectorData data = MeshOneBuilding(kMeshRect);
  // There is one shape, so 0 is the only valid index. The list tries a negative one, the first one
  // past the end and a very large one.
  for (int32_t bad : {-1, 1, 1 << 30}) {
    BuildingInfo b = data.buildings[0];
    b.shape_index = bad;
    data.buildings.push_back(b);
  }
  auto record = MeshBuild(&builder, data);
  size_t walls = 0;
  // Each true comparison adds 1. Only the first building has a valid shape, so exactly one wall
  // part may come out of the four buildings.
  for (const auto& p : record->primary->primitives()) walls += p.part == kBuildingPartTexturedWalls;
  EXPECT_EQ(walls, 1u);
}

// Random footprints with every switch, trim type, flag and rounding mix:
// the geometry stays sound.
TEST(BuildingMeshBuilderTest, RandomFootprintsGiveSoundGeometry) {
  // The fixed seed makes a failing round repeat on the next run. The draws share one generator, so
  // adding or moving one changes all shapes after it, and the distributions may give other values
  // with another standard library.
  std::mt19937 rng(31);
  std::uniform_int_distribution<int32_t> coord(0, 300);
  std::uniform_int_distribution<int32_t> bit(0, 1);
  for (int round = 0; round < 60; ++round) {
    BuildingVectorData data;
    for (int k = 0; k < 4; ++k) {
      BuildingShape s;
      // Between 3 and 11 points, at equal angles round (500, 500).
      const int n = 3 + static_cast<int>(rng() % 9);
      for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        // The radius lies between 40 and 140, so coordinates stay within 360 to 640. Because the
        // angle only grows, the outline does not cross itself, though it often has inward corners.
        // It runs counter-clockwise, against the direction of the fixed rings above.
        const double r = 40 + coord(rng) / 3.0;
        s.ring.push_back(static_cast<int32_t>(500 + r * cos(a)));
        s.ring.push_back(static_cast<int32_t>(500 + r * sin(a)));
        // Two bits combined by & set the flag on about one point in four.
        s.point_flags.push_back(static_cast<uint8_t>(bit(rng) & bit(rng)));
      }
      // Half of the rings repeat their first point at the end, so the builder has to cope with a
      // closing side of length 0. The point flags are not extended, which leaves the repeated
      // point without an entry.
      if (bit(rng)) s.ring.insert(s.ring.end(), {s.ring[0], s.ring[1]});
      // Two bytes are 16 marks, enough for the longest ring of 11 points plus the repeated one.
      s.round_bits = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
      // Drawn without looking at the outline, so the flag may be set on a ring that is not convex.
      // That is why only sound indexes and finite values are expected here, not a roof area.
      s.convex = static_cast<uint8_t>(bit(rng));
      data.shapes.push_back(s);
      BuildingInfo b;
      b.shape_index = k;
      b.height = 10.0f + coord(rng);
      b.has_trim = static_cast<uint8_t>(bit(rng));
      // Type and flag are drawn separately, so a trim flag with type 0 and a type without the flag
      // both occur.
      b.trim_type = static_cast<int32_t>(rng() % 4);
      b.plain = static_cast<uint8_t>(bit(rng) & bit(rng));
      b.rotation_deg = static_cast<float>(rng() % 360);
      b.scale = bit(rng) ? 1.0f : 1.5f;
      data.buildings.push_back(b);
    }
    // Kind 0 asks for a sharp roof with the outline off, which leaves it off; kind 1 has all
    // switches on; kind 2 is the builder with tangents.
    for (int builder_kind = 0; builder_kind < 3; ++builder_kind) {
      std::unique_ptr<BuildingMeshBuilder> builder;
      if (builder_kind == 2) {
        builder = std::make_unique<BuildingMeshBuilder2>();
      } else {
        builder = std::make_unique<BuildingMeshBuilder>(builder_kind == 1, builder_kind == 1, true);
      }
      auto record = MeshBuild(builder.get(), data);
      ExpectMeshSound(*record, "round " + std::to_string(round) + " builder " + std::to_string(builder_kind));
    }
  }
}

// Gives the tangent builder a wall list of its own.
class MeshTangentProbe : public BuildingMeshBuilder2 {
 public:
  // Puts one wall strip straight into the builder's outline, past the footprint code, so that a
  // test can choose normals no footprint would give. Points and normals are x, y pairs and must be
  // equally many.
  void SetWalls(std::vector<float> points, std::vector<float> normals) {
    outline_.Clear();
    outline_.wall_points = std::move(points);
    outline_.wall_normals = std::move(normals);
    // The strip entry is a number of points, half the number of floats. It is taken from the
    // member because the argument has been moved from by now.
    outline_.wall_strips = {static_cast<int32_t>(outline_.wall_points.size() / 2)};
  }
};

TEST(BuildingMeshBuilder2Test, WallNormalsAreUnitAndCarryATangent) {
  MeshTangentProbe probe;
  // Three points with sides of 5 and 6, which makes a perimeter of 11. The normals are one of
  // length 5, a zero one and a unit one.
  probe.SetWalls({0, 0, 3, 4, 3, 10}, {3, 4, 0, 0, 1, 0});
  BuildingInfo b;
  b.height = 12.0f;
  auto record = vitrel::MakeSmart<BuildingTileRecord>();
  // BuildWalls is called directly here, so the geometry it adds to has to be made by hand first.
  record->primary = vitrel::MakeSmart<BuildingGeometry>();
  probe.BuildWalls(b, record.Get());
  const BuildingPrimitive* walls = MeshPart(record->primary.Get(), kBuildingPartTexturedWalls);
  ASSERT_NE(walls, nullptr);
  // Indexes, positions, normals, texture coordinates and the tangents.
  ASSERT_EQ(walls->elements.size(), 5u);
  const std::vector<float> n = MeshFloats(*record->primary, *walls, kBuildingKeyNormal);
  const std::vector<float> t = MeshFloats(*record->primary, *walls, kBuildingKeyTangent);
  const std::vector<float> uv = MeshFloats(*record->primary, *walls, kBuildingKeyTexCoord);
  // Three points with a lower and an upper vertex each are 6 vertices of 3 floats.
  ASSERT_EQ(n.size(), 18u);
  // Point 0: (3, 4) becomes (0.6, 0.8), tangent (-0.8, 0.6, 0), on both
  // vertices; the perimeter is 11.
  for (size_t v : {0u, 1u}) {
    EXPECT_FLOAT_EQ(n[3 * v], 0.6f);
    EXPECT_FLOAT_EQ(n[3 * v + 1], 0.8f);
    EXPECT_FLOAT_EQ(n[3 * v + 2], 11.0f);
    EXPECT_FLOAT_EQ(t[3 * v], -0.8f);
    EXPECT_FLOAT_EQ(t[3 * v + 1], 0.6f);
    EXPECT_FLOAT_EQ(t[3 * v + 2], 0.0f);
  }
  // Point 1: a zero normal stays zero and so does its tangent.
  EXPECT_EQ(n[6], 0.0f);
  // Dividing a zero normal by its length would give NaN, so it has to be left as it is. The third
  // component is the perimeter and not part of the direction, so it is still written.
  EXPECT_EQ(n[7], 0.0f);
  EXPECT_FLOAT_EQ(n[8], 11.0f);
  EXPECT_EQ(t[6], 0.0f);
  EXPECT_EQ(t[7], 0.0f);
  // u: whole distance along the wall points; v: the top height.
  EXPECT_EQ(uv[4], 5.0f);
  // Wall point 2 starts at vertex 4, so its u is element 8, 5 + 6 = 11, and its v is element 9,
  // the height of 12 on a base of 0.
  EXPECT_EQ(uv[8], 11.0f);
  EXPECT_EQ(uv[9], 12.0f);
  // Three points in a strip bound two faces of two triangles each.
  EXPECT_EQ(walls->count, 4);
  ExpectMeshSound(*record, "tangent walls");
}

TEST(BuildingMeshBuilder2Test, PlainBuildingsKeepTheBasePlainWalls) {
  BuildingMeshBuilder2 builder;
  BuildingVectorData data = MeshOneBuilding(kMeshRect);
  data.buildings[0].plain = 1;
  auto record = MeshBuild(&builder, data);
  for (const auto& p : record->primary->primitives()) {
    EXPECT_EQ(p.part, kBuildingPartPlain);
    // Tangents are added to textured walls only. A plain building has just plain parts, even when
    // the builder is the one with tangents.
    EXPECT_EQ(p.Find(kBuildingKeyTangent), nullptr);
  }
}

TEST(BuildingMeshParserTest, ChoosesTheBuilderAndDropsEmptyRecords) {
  BuildingMeshParser parser;
  std::vector<vitrel::SmartPtr<BuildingTileRecord>> out;
  const BuildingVectorData data = MeshOneBuilding(kMeshRect);
  // The job holds plain pointers to the data and to the output list, so both must outlive each
  // Parse call that uses it.
  BuildingParseJob job;
  job.output = &out;
  job.data = &data;
  job.style_id = 401;
  job.edge_lines = job.outline = job.sharp_roof = 1;
  // With this flag the parser takes the builder with tangents. That one makes no secondary
  // geometry, so the three switches set above have no effect on this first record.
  job.flags = kBuildingJobTangentWalls;
  ASSERT_TRUE(parser.Parse(nullptr, &job));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->style_id, 401);
  EXPECT_FALSE(out[0]->secondary);
  const BuildingPrimitive* walls = MeshPart(out[0]->primary.Get(), kBuildingPartTexturedWalls);
  ASSERT_NE(walls, nullptr);
  EXPECT_NE(walls->Find(kBuildingKeyTangent), nullptr);

  // Only the flag changes, so the difference between the two records comes from the choice of
  // builder. Parse appends to the output and does not clear it, which is why the list grows to 2.
  job.flags = 0;
  ASSERT_TRUE(parser.Parse(nullptr, &job));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[1]->secondary);
  // A height band of -1 means that none was asked for.
  EXPECT_EQ(out[1]->height_band, -1);

  // No buildings, or a height band asked without user parameters: no record.
  const BuildingVectorData empty;
  job.data = &empty;
  EXPECT_FALSE(parser.Parse(nullptr, &job));
  job.data = &data;
  job.height_band_flag = 1;
  EXPECT_FALSE(parser.Parse(nullptr, &job));
  // The refused jobs added nothing to the output.
  EXPECT_EQ(out.size(), 2u);
  EXPECT_FALSE(parser.Parse(nullptr, nullptr));

  // Through the factory table's creator and the parser interface.
  vitrel::SmartPtr<vitrel::Parser> created = vitrel::SmartPtr<vitrel::Parser>::Adopt(CreateBuildingMeshParser());
  vitrel::ParserParameter param;
  // Put back to 0, since the job would otherwise be refused as above.
  job.height_band_flag = 0;
  // Through the interface the job travels in the auxiliary field. The same pointer comes back on
  // success, and null when there is no job or it fails.
  param.auxiliary = &job;
  EXPECT_EQ(created->Parse(&param), &job);
  EXPECT_EQ(out.size(), 3u);
  param.auxiliary = nullptr;
  EXPECT_EQ(created->Parse(&param), nullptr);
}

// Block numbers are 16-bit: a tile with more buildings than one record's
// geometry can number goes on in further records, each building once.
TEST(BuildingMeshParserTest, ManyBuildingsSpillIntoFurtherRecords) {
  // Bevelled buildings add six blocks each: 6000 of them need 36,000.
  BuildingVectorData data = MeshOneBuilding(kMeshRect);
  data.buildings[0].has_trim = 1;
  data.buildings[0].trim_type = kBuildingTrimBevel;
  constexpr int32_t kBuildings = 6000;
  // The copies all stand on shape 0, so the size of the data comes from the buildings alone.
  for (int32_t i = 1; i < kBuildings; ++i) data.buildings.push_back(data.buildings[0]);
  BuildingMeshParser parser;
  std::vector<vitrel::SmartPtr<BuildingTileRecord>> out;
  BuildingParseJob job;
  job.output = &out;
  job.data = &data;
  // The outline is on so that the secondary geometry exists and is read below; it numbers its
  // blocks separately from the primary one and has to keep within the same limit.
  job.outline = job.edge_lines = 1;
  ASSERT_TRUE(parser.Parse(nullptr, &job));
  ASSERT_GE(out.size(), 2u);
  size_t walls = 0;
  for (const auto& record : out) {
    // NextBlock is the number the next block would get, so a geometry filled to the limit answers
    // one more than the largest number.
    EXPECT_LE(record->primary->NextBlock(), kBuildingMaxBlockNumber + 1);
    EXPECT_LE(record->secondary->NextBlock(), kBuildingMaxBlockNumber + 1);
    for (const auto& p : record->primary->primitives()) walls += p.part == kBuildingPartTexturedWalls;
    ExpectMeshSound(*record, "spilled record");
  }
  // The exact total shows that the building at a seam between two records is neither lost nor
  // built in both.
  EXPECT_EQ(walls, static_cast<size_t>(kBuildings));
}

TEST(BuildingChapterReaderTest, ReadsFootprintsFlagsAndHeights) {
  bmd::TileData tile;
  bmd::StyleGroup<bmd::BuildingData> group;
  group.style.style_id = 401;
  bmd::BuildingData b;
  // The tile gives the top and the base, both in tenths of a metre from the ground. The reader
  // turns them into a base and a height above that base: 300 and 100 become a height of 200, each
  // times 0.6698324.
  b.f.height_dm = 300;
  b.f.base_height_dm = 100;
  b.f.roof_kind = kBmdRoofBox;
  b.f.flags = kBmdFeaturePlainBit;
  // A delta-coded rectangle with a flag on point 1 and a round mark on 2.
  b.footprint = {{10, 10, 0, 0, 0},
                 {0, 20, 0, kBmdPointFlagBit, bmd::kCoordDelta},
                 {30, 0, 0, kBmdPointRoundBit, bmd::kCoordDelta},
                 {0, -20, 0, 0, bmd::kCoordDelta | bmd::kCoordRingEnd},
                 {99, 99, 0, 0, 0}};
  group.features.push_back(b);
  tile.buildings.push_back(group);
  std::string bytes;
  ASSERT_TRUE(bmd::EncodeTile(tile, &bytes));

  BuildingChapterOptions options;
  // Twice the tile unit, so a coordinate that was not scaled cannot pass for a scaled one.
  options.world_per_tile_unit = 2.0;
  BuildingVectorData data;
  ASSERT_EQ(ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, &data),
            bmd::kResultOk);
  ASSERT_EQ(data.shapes.size(), 1u);
  ASSERT_EQ(data.buildings.size(), 1u);
  const BuildingShape& s = data.shapes[0];
  // The deltas add up to (10, 10), (10, 30), (40, 30) and (40, 10), and the scale of 2 gives the
  // numbers here. The point at (99, 99) lies behind the ring end and adds neither a corner nor a
  // second shape.
  EXPECT_EQ(s.ring, (std::vector<int32_t>{20, 20, 20, 60, 80, 60, 80, 20}));
  EXPECT_EQ(s.convex, 1);
  // The ring is clockwise already, so the reader does not turn it and the marks can be checked at
  // the positions they were given.
  EXPECT_TRUE(s.PointFlag(1));
  EXPECT_FALSE(s.PointFlag(2));
  EXPECT_TRUE(s.RoundBit(2));
  EXPECT_FALSE(s.RoundBit(1));
  const BuildingInfo& info = data.buildings[0];
  EXPECT_EQ(info.plain, 1);
  EXPECT_EQ(info.trim_type, kBuildingTrimBox);
  EXPECT_FLOAT_EQ(info.base_height, 100 * 0.6698324f);
  EXPECT_FLOAT_EQ(info.height, 200 * 0.6698324f);

  // A cut-off buffer is refused.
  EXPECT_NE(ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() - 3, options, &data),
            bmd::kResultOk);
}

// Footprints arrive either way round; walls face out for both.
TEST(BuildingChapterReaderTest, FootprintsAreTurnedSoThatWallsFaceOut) {
  for (bool ccw : {false, true}) {
    bmd::TileData tile;
    bmd::StyleGroup<bmd::BuildingData> group;
    bmd::BuildingData b;
    b.f.height_dm = 100;
    // The coordinates are absolute, without the delta flag, so the list can be reversed below
    // without changing the outline.
    b.footprint = {{0, 0, 0, kBmdPointRoundBit, 0},
                   {0, 100, 0, kBmdPointFlagBit, 0},
                   {100, 100, 0, 0, 0},
                   {100, 0, 0, 0, bmd::kCoordRingEnd}};
    if (ccw) {
      std::reverse(b.footprint.begin(), b.footprint.end());
      // Reversing carries the ring-end flag to the front, where it would end the ring after one
      // point. It is cleared and set again on the new last point; the value words with the flag
      // and the round mark stay with their points.
      for (auto& c : b.footprint) c.flags = 0;
      b.footprint.back().flags = bmd::kCoordRingEnd;
    }
    group.features.push_back(b);
    tile.buildings.push_back(group);
    std::string bytes;
    ASSERT_TRUE(bmd::EncodeTile(tile, &bytes));
    BuildingVectorData data;
    ASSERT_EQ(ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  BuildingChapterOptions(), &data),
              bmd::kResultOk);
    ASSERT_EQ(data.shapes.size(), 1u);
    const BuildingShape& s = data.shapes[0];
    // Clockwise, and the flag and the round mark stay on their points.
    for (uint32_t i = 0; i < 4; ++i) {
      // The marks are looked up by coordinates and not by position, because the reader may have
      // turned the ring.
      const int32_t x = s.ring[2 * i];
      const int32_t y = s.ring[2 * i + 1];
      EXPECT_EQ(s.PointFlag(i), x == 0 && y == 100) << ccw << " " << i;
      EXPECT_EQ(s.RoundBit(i), x == 0 && y == 0) << ccw << " " << i;
    }
    BuildingMeshBuilder builder(false, false, false);
    auto record = MeshBuild(&builder, data);
    const BuildingPrimitive* walls = MeshPart(record->primary.Get(), kBuildingPartTexturedWalls);
    ASSERT_NE(walls, nullptr);
    const std::vector<float> pos = MeshFloats(*record->primary, *walls, kBuildingKeyPosition);
    const std::vector<float> nor = MeshFloats(*record->primary, *walls, kBuildingKeyNormal);
    for (size_t v = 0; v < pos.size() / 3; ++v) {
      // The product of the way from the middle (50, 50) to the vertex with its normal is positive
      // when the wall faces out. At (0, 100) on the left wall it is -50 * -1 + 50 * 0 = 50. The
      // third component is left out, as it carries the perimeter.
      const float out = (pos[3 * v] - 50.0f) * nor[3 * v] + (pos[3 * v + 1] - 50.0f) * nor[3 * v + 1];
      EXPECT_GT(out, 0.0f) << ccw << " vertex " << v;
    }
  }
}

TEST(BuildingChapterReaderTest, FixtureCityBuildingsBuildSoundMeshes) {
  const bmd::FixtureCity city(7);
  size_t buildings = 0;
  size_t tiles = 0;
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    if (id.level != 16) continue;
    bmd::TileData tile;
    std::string bytes;
    ASSERT_TRUE(city.MakeTile(id, &tile));
    ASSERT_TRUE(bmd::EncodeTile(tile, &bytes));
    BuildingChapterOptions options;
    // Tile coordinates cover a different distance at each level, so the scale has to come from the
    // level of this tile.
    options.world_per_tile_unit = BuildingWorldPerTileUnit(id.level);
    BuildingVectorData data;
    ASSERT_EQ(ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, &data),
              bmd::kResultOk);
    // A tile without buildings would give a record with nothing to check, so it is left out of the
    // counts as well.
    if (data.buildings.empty()) continue;
    ++tiles;
    buildings += data.buildings.size();
    BuildingMeshBuilder builder(true, true, true);
    auto record = MeshBuild(&builder, data);
    ExpectMeshSound(*record, "tile " + std::to_string(id.key));
    // Every building stands: one wall part each.
    size_t walls = 0;
    for (const auto& p : record->primary->primitives()) walls += p.part == kBuildingPartTexturedWalls;
    EXPECT_EQ(walls, data.buildings.size());
    BuildingBatchModel model;
    // The model counts the vertices of the geometries it is given. With the primary one alone, its
    // count must agree with the sum of the record's three slots, which have to be computed first.
    model.geometry[0] = record->primary;
    record->ComputeVertexCounts();
    EXPECT_EQ(model.GetVertexCount(), record->vertex_counts[0] + record->vertex_counts[1] + record->vertex_counts[2]);
  }
  // Without these two checks the test would also pass if the city had no tile with buildings. The
  // second one asks for more than one building per tile on average.
  EXPECT_GT(tiles, 0u);
  EXPECT_GT(buildings, tiles);
}

// A point of a footprint as a tile carries it, with its value word (point
// flag and round-corner bits).
struct TilePoint {
  int32_t x = 0;
  int32_t y = 0;
  uint16_t value = 0;
};

// A tile of one building feature 10 m tall whose point list holds `rings`
// one after another, each ending with a ring-end point.
std::string RingsTile(const std::vector<std::vector<TilePoint>>& rings, uint8_t roof_kind = kBmdRoofFlat) {
  bmd::TileData tile;
  bmd::StyleGroup<bmd::BuildingData> group;
  bmd::BuildingData b;
  b.f.height_dm = 100;
  b.f.roof_kind = roof_kind;
  for (const std::vector<TilePoint>& ring : rings) {
    for (size_t i = 0; i < ring.size(); ++i) {
      // Coordinates are absolute and only the last point of a ring has the ring-end flag. A ring
      // without points adds nothing, not even a ring end.
      b.footprint.push_back({ring[i].x, ring[i].y, 0, ring[i].value,
                             static_cast<uint8_t>(i + 1 == ring.size() ? bmd::kCoordRingEnd : 0)});
    }
  }
  group.features.push_back(b);
  tile.buildings.push_back(group);
  std::string bytes;
  // A fatal assertion cannot be used in a function that returns a value, so a failed encoding is
  // reported here and the bytes are returned as they are.
  EXPECT_TRUE(bmd::EncodeTile(tile, &bytes));
  return bytes;
}

// Reads with the default options, and the callers expect tile coordinates unchanged in the rings.
// A failed read is reported and whatever was read is returned, so callers assert on the number of
// shapes before they look at one.
BuildingVectorData ReadTile(const std::string& bytes) {
  BuildingVectorData data;
  EXPECT_EQ(ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), BuildingChapterOptions(),
                                &data),
            bmd::kResultOk);
  return data;
}

// Twice the signed area of x, y pairs (x right, y up: positive
// counter-clockwise).
double TwiceArea(const std::vector<int32_t>& ring) {
  // Sums the cross products of neighbouring points, with the last point joined to the first.
  // Square(0, 0, 400) gives -320000, negative for clockwise.
  double a = 0.0;
  const size_t n = ring.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    // One factor is made a double before multiplying, so large coordinates cannot overflow 32
    // bits.
    a += static_cast<double>(ring[2 * i]) * ring[2 * j + 1] - static_cast<double>(ring[2 * j]) * ring[2 * i + 1];
  }
  return a;
}

std::vector<TilePoint> Square(int32_t x0, int32_t y0, int32_t side, uint16_t value = 0) {
  // Clockwise (x right, y up), as every ring below is given: the reader
  // turns the inner ones round.
  return {{x0, y0, value}, {x0, y0 + side, value}, {x0 + side, y0 + side, value}, {x0 + side, y0, value}};
}

// Rings nest even-odd: a ring inside an odd number of others is a
// courtyard of the smallest outer ring around it, whatever the order and
// the direction the rings are given in.
TEST(BuildingChapterReaderTest, RingsNestEvenOddIntoBlocksAndCourtyards) {
  const std::vector<TilePoint> block = Square(0, 0, 400);
  // The yard spans 100 to 300 and lies inside one ring, which is odd, so it is a courtyard. The
  // island spans 150 to 250 and lies inside two, which is even, so it becomes a block of its own.
  const std::vector<TilePoint> yard = Square(100, 100, 200);
  const std::vector<TilePoint> island = Square(150, 150, 100);
  const std::vector<TilePoint> other = Square(1000, 0, 100);
  const struct {
    const char* name;
    std::vector<std::vector<TilePoint>> rings;
    // Per shape in reading order: its outer ring's least x and its number
    // of inner rings.
    std::vector<std::pair<int32_t, size_t>> shapes;
  } cases[] = {
      {"one ring", {block}, {{0, 0}}},
      {"block round a courtyard", {block, yard}, {{0, 1}}},
      {"courtyard given first", {yard, block}, {{0, 1}}},
      {"two blocks", {block, other}, {{0, 0}, {1000, 0}}},
      {"island in the courtyard", {block, yard, island}, {{0, 1}, {150, 0}}},
      {"two courtyards", {block, Square(20, 20, 100), Square(200, 200, 100)}, {{0, 2}}},
      {"a ring of two points is dropped", {block, {{50, 50, 0}, {60, 60, 0}}}, {{0, 0}}},
  };
  for (const auto& c : cases) {
    const BuildingVectorData data = ReadTile(RingsTile(c.rings));
    ASSERT_EQ(data.shapes.size(), c.shapes.size()) << c.name;
    // One feature becomes one building per outer ring. Each of them points at its own shape and
    // keeps the height of the whole feature.
    ASSERT_EQ(data.buildings.size(), c.shapes.size()) << c.name;
    for (size_t i = 0; i < c.shapes.size(); ++i) {
      const BuildingShape& s = data.shapes[i];
      const BuildingInfo& b = data.buildings[i];
      EXPECT_EQ(b.shape_index, static_cast<int32_t>(i)) << c.name;
      EXPECT_FLOAT_EQ(b.height, 100 * 0.6698324f) << c.name;
      ASSERT_EQ(s.inner_rings.size(), c.shapes[i].second) << c.name << " shape " << i;
      // The least x tells the blocks apart: 0, 150 for the island and 1000 for the block beside.
      int32_t min_x = s.ring[0];
      for (size_t k = 0; k < s.ring.size(); k += 2) min_x = std::min(min_x, s.ring[k]);
      EXPECT_EQ(min_x, c.shapes[i].first) << c.name << " shape " << i;
      EXPECT_LT(TwiceArea(s.ring), 0.0) << c.name << " outer ring clockwise";
      for (const BuildingInnerRing& inner : s.inner_rings) {
        // Turning the ring must not add a closing point.
        EXPECT_EQ(inner.point_count(), 4u) << c.name;
        EXPECT_GT(TwiceArea(inner.ring), 0.0) << c.name << " inner ring counter-clockwise";
      }
      // A square is convex; one with a courtyard is not.
      EXPECT_EQ(s.convex, s.inner_rings.empty() ? 1 : 0) << c.name << " shape " << i;
    }
  }
}

// An inner ring turned round keeps each point's flag and round mark on its
// point.
TEST(BuildingChapterReaderTest, TurnedCourtyardKeepsItsPointFlagsAndRoundMarks) {
  std::vector<TilePoint> yard = Square(100, 100, 200);
  yard[1].value = kBmdPointFlagBit;   // (100, 300)
  yard[2].value = kBmdPointRoundBit;  // (300, 300)
  const BuildingVectorData data = ReadTile(RingsTile({Square(0, 0, 400), yard}));
  ASSERT_EQ(data.shapes.size(), 1u);
  ASSERT_EQ(data.shapes[0].inner_rings.size(), 1u);
  // The yard was given clockwise and is stored counter-clockwise, so its points now sit at other
  // positions and are found by their coordinates.
  const BuildingInnerRing& inner = data.shapes[0].inner_rings[0];
  for (uint32_t i = 0; i < inner.point_count(); ++i) {
    const int32_t x = inner.ring[2 * i];
    const int32_t y = inner.ring[2 * i + 1];
    EXPECT_EQ(inner.PointFlag(i), x == 100 && y == 300) << i;
    EXPECT_EQ(inner.RoundBit(i), x == 300 && y == 300) << i;
  }
}

// The courtyard block of RingsTile: 400 across round a courtyard of 200,
// 10 m (66.98 units) tall.
constexpr double kYardBlockSide = 400.0;
constexpr double kYardSide = 200.0;
// Both squares have their middle at (200, 200), so one centre serves for the block and for the
// courtyard.
constexpr double kYardCentre = 200.0;
constexpr double kYardHeight = 100 * 0.6698324;
// 160000 less 40000 is 120000.
constexpr double kYardRoofArea = kYardBlockSide * kYardBlockSide - kYardSide * kYardSide;
// 1600 round the outside and 800 round the courtyard.
constexpr double kYardPerimeters = 4 * kYardBlockSide + 4 * kYardSide;

// How far a point lies from the courtyard's middle along the farther axis:
// 100 on the courtyard's walls, 200 on the block's outside.
double YardDistance(const float* p) { return std::max(fabs(p[0] - kYardCentre), fabs(p[1] - kYardCentre)); }

// The value word goes on all eight points, so a round mark rounds the courtyard's corners as well
// as the block's.
std::string CourtyardTile(uint16_t value = 0, uint8_t roof_kind = kBmdRoofFlat) {
  return RingsTile({Square(0, 0, 400, value), Square(100, 100, 200, value)}, roof_kind);
}

TEST(BuildingCourtyardMeshTest, WallsStandAlongTheCourtyardAndFaceIntoIt) {
  const BuildingVectorData data = ReadTile(CourtyardTile());
  // Both builders are run because the one with tangents makes its textured walls in its own way.
  for (int builder_kind = 0; builder_kind < 2; ++builder_kind) {
    std::unique_ptr<BuildingMeshBuilder> builder;
    if (builder_kind == 0) {
      builder = std::make_unique<BuildingMeshBuilder>(false, false, false);
    } else {
      builder = std::make_unique<BuildingMeshBuilder2>();
    }
    auto record = MeshBuild(builder.get(), data);
    ExpectMeshSound(*record, "courtyard");
    const BuildingPrimitive* walls = MeshPart(record->primary.Get(), kBuildingPartTexturedWalls);
    ASSERT_NE(walls, nullptr);
    // Each ring's 4 corners doubled: 16 wall points, 32 vertices, 8 faces.
    EXPECT_EQ(MeshVertexCount(*walls), 32u) << builder_kind;
    EXPECT_EQ(walls->count, 16) << builder_kind;
    const std::vector<float> pos = MeshFloats(*record->primary, *walls, kBuildingKeyPosition);
    const std::vector<float> nor = MeshFloats(*record->primary, *walls, kBuildingKeyNormal);
    const std::vector<float> uv = MeshFloats(*record->primary, *walls, kBuildingKeyTexCoord);
    ASSERT_EQ(pos.size(), 96u);
    size_t inner = 0;
    for (size_t v = 0; v < 32; ++v) {
      const float* p = &pos[3 * v];
      // 100 from the middle is a courtyard wall and 200 an outside wall, so the tolerance cannot
      // confuse the two.
      const bool on_yard = fabs(YardDistance(p) - kYardSide / 2) < 1e-3;
      inner += on_yard;
      // Every wall faces away from the material: out of the block on the
      // outside, into the courtyard on the inside.
      const double out = (p[0] - kYardCentre) * nor[3 * v] + (p[1] - kYardCentre) * nor[3 * v + 1];
      EXPECT_TRUE(on_yard ? out < 0.0 : out > 0.0) << builder_kind << " vertex " << v;
      // Each ring's walls carry its own perimeter and run from 0 round it.
      EXPECT_FLOAT_EQ(nor[3 * v + 2], on_yard ? 4 * kYardSide : 4 * kYardBlockSide) << builder_kind << " vertex " << v;
      EXPECT_LE(uv[2 * v], nor[3 * v + 2]) << builder_kind << " vertex " << v;
    }
    EXPECT_EQ(inner, 16u) << builder_kind;
    // The outer ring comes first with 8 wall points of 2 vertices, so vertex 16 is the first one
    // of the courtyard. A run carried over from the outer ring would show 1600 here.
    EXPECT_EQ(uv[2 * 16], 0.0f) << builder_kind << " the courtyard's walls start their run at 0";

    // The roof covers the block less the courtyard.
    const BuildingPrimitive* roof = MeshPart(record->primary.Get(), kBuildingPartRoof);
    ASSERT_NE(roof, nullptr);
    EXPECT_NEAR(MeshTriangleArea(MeshFloats(*record->primary, *roof, kBuildingKeyPosition),
                                 MeshIndexes(*record->primary, *roof)),
                kYardRoofArea, 1e-3)
        << builder_kind;
  }
}

// Every switch, trim and roof-line mode builds the courtyard: roofs (the
// first and the sharp one) cover the block less the courtyard, the wall
// edge quads cover both rings' walls, roof lines never join the rings, and
// trims lean onto the roof from the courtyard's walls as from the block's.
TEST(BuildingCourtyardMeshTest, EveryModeLeavesTheCourtyardOpen) {
  const struct {
    const char* name;
    bool edge, outline, sharp;
    uint8_t roof_kind;
    int32_t trim_type;  // kept from the roof kind unless 3
    uint8_t plain;
    uint16_t value;
  } cases[] = {
      {"plain extrusion", false, false, false, kBmdRoofFlat, 0, 0, 0},
      {"sharp roof", false, true, true, kBmdRoofFlat, 0, 0, 0},
      {"edge lines", true, true, false, kBmdRoofFlat, 0, 0, 0},
      {"edge lines, rounded corners", true, true, false, kBmdRoofFlat, 0, 0, kBmdPointRoundBit},
      {"roof lines", false, false, false, kBmdRoofFlat, kBuildingTrimEdgeLines, 0, 0},
      {"roof lines, sharp roof", false, true, true, kBmdRoofFlat, kBuildingTrimEdgeLines, 0, 0},
      {"bevel", false, false, false, kBmdRoofBevel, 0, 0, 0},
      {"box", false, false, false, kBmdRoofBox, 0, 0, 0},
      {"plain building", false, false, false, kBmdRoofFlat, 0, 1, 0},
  };
  for (const auto& c : cases) {
    BuildingVectorData data = ReadTile(CourtyardTile(c.value, c.roof_kind));
    ASSERT_EQ(data.buildings.size(), 1u) << c.name;
    BuildingInfo& b = data.buildings[0];
    // No roof kind used here stands for roof lines, so the type is set after reading. The trim
    // flag stays as the reader left it for a flat roof, and the lines come from the type.
    if (c.trim_type == kBuildingTrimEdgeLines) b.trim_type = kBuildingTrimEdgeLines;
    b.plain = c.plain;
    BuildingMeshBuilder builder(c.edge, c.outline, c.sharp);
    auto record = MeshBuild(&builder, data);
    ExpectMeshSound(*record, c.name);
    const BuildingGeometry& g = *record->primary;
    const bool rounded = c.value != 0;

    // A plain building has its roof and its walls under the same part number; the roof is added
    // first, so the first match is the one wanted.
    const BuildingPrimitive* roof = MeshPart(&g, c.plain ? kBuildingPartPlain : kBuildingPartRoof);
    ASSERT_NE(roof, nullptr) << c.name;
    const std::vector<float> roof_pos = MeshFloats(g, *roof, kBuildingKeyPosition);
    const std::vector<uint32_t> roof_idx = MeshIndexes(g, *roof);
    ASSERT_FALSE(roof_idx.empty()) << c.name;
    // Rounded corners cut into the roof by an amount not worked out here. That row is still
    // measured below through its sharp roof.
    if (!rounded) {
      // A bevel moves the roof's edges its depth onto the material on both
      // rings: in from the block's outside, out from the courtyard.
      const double d = c.roof_kind == kBmdRoofBevel ? kBuildingTrimBevelSize : 0.0;
      // A depth of 2, say, would give 396 * 396 - 204 * 204 = 115200 instead of 120000. A box has
      // no such depth and leaves the roof its full area.
      const double expected =
          (kYardBlockSide - 2 * d) * (kYardBlockSide - 2 * d) - (kYardSide + 2 * d) * (kYardSide + 2 * d);
      EXPECT_NEAR(MeshTriangleArea(roof_pos, roof_idx), expected, 1e-1) << c.name;
    }
    // No roof triangle covers the courtyard's middle.
    for (size_t t = 0; t + 2 < roof_idx.size(); t += 3) {
      // Adds 1 for each side that has the middle on its left and -1 otherwise, in x and y alone.
      // The middle is inside only if all three agree, which gives 3 or -1 * 3 depending on the
      // winding.
      double c_sum = 0.0;
      for (int k = 0; k < 3; ++k) {
        const float* p = &roof_pos[3 * roof_idx[t + k]];
        const float* q = &roof_pos[3 * roof_idx[t + (k + 1) % 3]];
        c_sum += (q[0] - p[0]) * (kYardCentre - p[1]) - (q[1] - p[1]) * (kYardCentre - p[0]) > 0 ? 1 : -1;
      }
      EXPECT_NE(fabs(c_sum), 3.0) << c.name << " triangle " << t / 3 << " covers the courtyard";
    }

    if (record->secondary) {
      const BuildingPrimitive* sharp = MeshPart(record->secondary.Get(), kBuildingPartRoof);
      ASSERT_NE(sharp, nullptr) << c.name;
      // The full area holds for rounded corners too, because the sharp roof uses the unrounded
      // ones. Its indexes address the primary roof's vertices.
      EXPECT_NEAR(MeshTriangleArea(roof_pos, MeshIndexes(*record->secondary, *sharp)), kYardRoofArea, 1e-3) << c.name;
    }
    if (c.edge) {
      const BuildingPrimitive* walls = MeshPart(&g, kBuildingPartTexturedWalls);
      const BuildingPrimitive* edges = MeshPart(record->secondary.Get(), kBuildingPartTexturedWalls);
      ASSERT_TRUE(walls && edges) << c.name;
      // Both rings together are 2400 long and the walls 66.98 high, about 160760. Leaving out the
      // courtyard's walls would take a third off.
      EXPECT_NEAR(
          MeshTriangleArea(MeshFloats(g, *walls, kBuildingKeyPosition), MeshIndexes(*record->secondary, *edges)),
          kYardPerimeters * kYardHeight, 1e-1)
          << c.name;
    }
    if (c.trim_type == kBuildingTrimEdgeLines) {
      // The roof outline: 4 lines round each ring, none across.
      std::vector<const BuildingGeometry*> holders = {&g};
      // When there is a secondary geometry it carries the roof lines as well, so both copies are
      // checked.
      if (record->secondary) holders.push_back(record->secondary.Get());
      for (const BuildingGeometry* h : holders) {
        const BuildingPrimitive* lines = MeshPart(h, kBuildingPartEdgeLines);
        ASSERT_NE(lines, nullptr) << c.name;
        const std::vector<uint32_t> idx = MeshIndexes(*h, *lines);
        // Eight lines with two ends each.
        EXPECT_EQ(idx.size(), 16u) << c.name;
        for (size_t k = 0; k + 1 < idx.size(); k += 2) {
          // A line that follows a ring has both ends at 200 or both at 100, while one that joined
          // the rings would have one of each. The ends are looked up in the roof's positions, so
          // the lines must number their vertices as the roof does.
          EXPECT_NEAR(YardDistance(&roof_pos[3 * idx[k]]), YardDistance(&roof_pos[3 * idx[k + 1]]), 1e-3)
              << c.name << " line " << k / 2;
        }
      }
    }
    // Plain buildings are left out because their trim is filed under the plain part number. A flat
    // roof has no trim flag, so the row with roof lines does not come here either.
    if (b.has_trim && !c.plain) {
      const BuildingPrimitive* trim = MeshPart(&g, kBuildingPartTrim);
      ASSERT_NE(trim, nullptr) << c.name;
      const std::vector<float> tp = MeshFloats(g, *trim, kBuildingKeyPosition);
      // The profile leans onto the material from the walls of both rings:
      // no trim vertex lies out in the courtyard or beyond the block.
      ASSERT_FALSE(tp.empty()) << c.name;
      for (size_t v = 0; v < tp.size() / 3; ++v) {
        const double d = YardDistance(&tp[3 * v]);
        // The courtyard's walls are at 100 and the block's outside at 200. A profile leaning the
        // wrong way would end below 100 or above 200.
        EXPECT_TRUE(d >= kYardSide / 2 - 1e-3 && d <= kYardBlockSide / 2 + 1e-3)
            << c.name << " trim vertex " << v << " at " << d;
      }
    }
  }
}

}  // namespace
}  // namespace maco
