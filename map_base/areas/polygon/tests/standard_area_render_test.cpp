// Areas of standard tiles drawn on a headless Mesa context in a flat view:
// the tile format's bytes go through the standard tile expansion, and what
// the tiles hand to the GPU is drawn and read back. The area triangles are
// drawn as the tile's buffers hold them (in merge mode the style pair's
// index ranges); the outline polylines are stroked as quads of a fixed
// width over the tile's ground. The checks are pixel probes and counts, and
// one small reference image of a fixture city tile beside a tile that
// carries no chapters.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "gtest/gtest.h"
#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/areas/polygon/standard_tile_expansion.h"
#include "map_base/areas/polygon/tests/polygon_test_support.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/mesh/batch_geometry_builder.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/mesh/tests/batch_draw_support.h"
#include "map_data/bmd/bmd_constants.h"

namespace {

constexpr int32_t kLevel = 15;
constexpr int32_t kColumn = 100;
constexpr int32_t kRow = 8000;
constexpr uint32_t kAreaFirst = 700;
constexpr uint32_t kAreaSecond = 3;
constexpr uint32_t kOutlinePair = 9;
// Pixels per tile side, and the stroke width of an outline in pixels.
constexpr int32_t kTilePixels = 128;
constexpr float kStrokePixels = 3.0f;
constexpr int32_t kTraceId = 100302;

const vitrel::Vector4f kFillColor{0.0f, 1.0f, 0.0f, 1.0f};
const vitrel::Vector4f kOutlineColor{1.0f, 0.0f, 0.0f, 1.0f};

bmd::StyleRecord AreaStyle() {
  bmd::StyleRecord style;
  style.word0 = kAreaFirst;
  style.word1 = kAreaSecond;
  style.kind = 2;
  style.level = kLevel;
  style.min_level = 10.0f;
  style.max_level = 20.0f;
  style.style_id = 41;
  return style;
}

// A stadium (a rectangle with half discs at both ends) around (cx, cy) in
// tile-local units: straight half length a, radius r, `arc` points per end,
// counter-clockwise when `ccw`.
std::vector<int32_t> Stadium(double cx, double cy, double a, double r, int arc, bool ccw) {
  std::vector<int32_t> ring;
  for (int end = 0; end < 2; ++end) {
    const double centre = end == 0 ? cx + a : cx - a;
    for (int i = 0; i <= arc; ++i) {
      const double angle = -M_PI / 2 + M_PI * (end + static_cast<double>(i) / arc);
      ring.push_back(static_cast<int32_t>(lround(centre + r * cos(angle))));
      ring.push_back(static_cast<int32_t>(lround(cy + r * sin(angle))));
    }
  }
  if (!ccw) {
    std::vector<int32_t> reversed;
    for (size_t i = ring.size(); i >= 2; i -= 2) reversed.insert(reversed.end(), {ring[i - 2], ring[i - 1]});
    ring = reversed;
  }
  return ring;
}

double StadiumArea(double a, double r) { return 4 * a * r + M_PI * r * r; }

class StandardAreaRenderTest : public maco::batch_test::BatchDrawTest {
 protected:
  void SetUp() override {
    surface_ = kTilePixels * 2;
    ASSERT_NO_FATAL_FAILURE(OpenContext(false));
    framework_.GetStateMachine()->SetupEntries();
    polygontest::Log() = polygontest::EffectLog();
    maco::CZvBmdPolygonMerge::SetEffectSource(&polygontest::RecordingEffectSource);
    states()->SetBool(maco::kBoolExpandAreas, true);
    styles_ = vitrel::MakeSmart<polygontest::TestStyles>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kStandardStyleLookupService, styles_.Get()));
    styles_->AddArea(kAreaFirst, kAreaSecond);
    styles_->AddLine(kOutlinePair, kOutlinePair);
    styles_->AddLine(maco::kOutlineAllStyleFirst, maco::kOutlineAllStyleSecond);
    source_ = vitrel::MakeSmart<maco::StandardSource>();
    source_->SetFlagBits(maco::kStandardSourceAreas);
  }
  void TearDown() override {
    grids_.clear();
    sets_.clear();
    source_.Reset();
    maco::CZvBmdPolygonMerge::SetEffectSource(nullptr);
    vitrel::ServiceTable(&framework_).Remove(maco::kStandardStyleLookupService);
    BatchDrawTest::TearDown();
  }
  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  // Expands the features, in the area style, as the tile `column`; its
  // resource (kept until the test ends).
  StandardGridResource* ExpandTile(int32_t column, const std::vector<bmd::PolygonData>& features) {
    bmd::TileData tile;
    bmd::StyleGroup<bmd::PolygonData> group;
    group.style = AreaStyle();
    group.features = features;
    tile.polygons.push_back(group);
    return ExpandTileData(column, tile);
  }

  // Expands the tile as the tile `column` through the standard parser.
  StandardGridResource* ExpandTileData(int32_t column, const bmd::TileData& tile) {
    std::string bytes;
    EXPECT_TRUE(bmd::EncodeTile(tile, &bytes));
    grids_.push_back(vitrel::MakeSmart<StandardGrid>(source_.Get()));
    grids_.back()->SetGuid(maco::MakeGridKeyEx(kLevel, column, kRow, maco::kStandardDataType, 0));
    grids_.back()->Touch();
    auto* resource = dynamic_cast<StandardGridResource*>(grids_.back()->GetCurrentResource());
    EXPECT_NE(nullptr, resource);
    if (resource == nullptr) return nullptr;
    EXPECT_TRUE(maco::StandardTileParser::Parse(&framework_, resource, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                bytes.size()));
    return resource;
  }

  // The world rectangle of a tile of the test's row.
  static maco::GridRect TileRect(int32_t column) {
    maco::GridRect rect{};
    EXPECT_TRUE(
        maco::GetGridKeyBounds(rect, maco::MakeGridKeyEx(kLevel, column, kRow, maco::kStandardDataType, 0), false));
    return rect;
  }

  // The view: the tiles from `first_column` on, kTilePixels each, the top
  // row of the surface at the tiles' top. World point to clip space.
  void SetView(int32_t first_column) {
    const maco::GridRect rect = TileRect(first_column);
    view_left_ = rect.left;
    view_top_ = rect.top;
    // The grid's tiles need not be square in world units: each axis has its
    // own scale.
    units_per_pixel_[0] = static_cast<double>(rect.right - rect.left) / kTilePixels;
    units_per_pixel_[1] = static_cast<double>(rect.bottom - rect.top) / kTilePixels;
  }
  void ToClip(double wx, double wy, float* out) const {
    out[0] = static_cast<float>((wx - view_left_) / units_per_pixel_[0] / surface_ * 2.0 - 1.0);
    out[1] = static_cast<float>(1.0 - (wy - view_top_) / units_per_pixel_[1] / surface_ * 2.0);
    out[2] = 0.0f;
  }

  // A renderer of `color` over the triangles (x, y, z clip vertices).
  vitrel::SmartPtr<maco::batch_test::GeometryRenderer> Mesh(std::vector<float>* xyz, std::vector<uint16_t>* indexes,
                                                            const vitrel::Vector4f& color) {
    auto set = std::make_unique<maco::RenderBatchSet>(rs_.Get(), kTraceId);
    vitrel::VertexBufferDesc vdesc;
    vdesc.size = static_cast<uint32_t>(xyz->size() * sizeof(float));
    vdesc.usage = vitrel::kBufferUsageGpuStatic;
    vitrel::IndexBufferDesc idesc;
    idesc.size = static_cast<uint32_t>(indexes->size() * sizeof(uint16_t));
    idesc.usage = vitrel::kBufferUsageGpuStatic;
    idesc.index_size = 2;
    EXPECT_TRUE(set->BuildVertexBuffers(vdesc, true));
    EXPECT_TRUE(set->BuildIndexBuffers(idesc, true));
    auto renderer = MakeRenderer(color);
    maco::BatchDescription description;
    maco::BatchStream stream;
    stream.data = xyz->data();
    stream.size = vdesc.size;
    stream.stride = 3 * sizeof(float);
    description.streams.push_back(stream);
    description.index_data = indexes->data();
    description.index_count = static_cast<uint32_t>(indexes->size());
    description.index_size = 2;
    EXPECT_TRUE(maco::BatchGeometryBuilder::AddBatch(renderer->Geometry(), set.get(), &description, 3, true, false));
    sets_.push_back(std::move(set));
    return renderer;
  }

  // The area triangles the tile hands to the GPU: every batch's indexes of
  // the plain sub-resources, the style pairs' index ranges of the shared
  // ones; in clip space.
  // With `only_key` other than 0, only the plain sub-resources of that
  // style pair.
  void CollectFill(StandardGridResource* resource, int32_t column, std::vector<float>* xyz,
                   std::vector<uint16_t>* indexes, uint64_t only_key = 0) const {
    const maco::GridRect rect = TileRect(column);
    for (int32_t list : {maco::kListAreas, maco::kListMergedAreas}) {
      for (size_t s = 0; s < resource->GetBatchCount(list); ++s) {
        auto* sub = dynamic_cast<maco::BmdPolygonSubResource*>(resource->GetBatch(list, s));
        if (sub == nullptr || (only_key != 0 && sub->GetStyleKey() != only_key)) continue;
        auto* shared = dynamic_cast<maco::BmdPolygonBatchSubResource*>(sub);
        for (size_t b = 0; b < sub->GetPolygonBatchCount(); ++b) {
          const maco::PolygonBatch* batch = sub->GetPolygonBatch(b);
          const size_t base = xyz->size() / 3;
          for (size_t v = 0; v + 2 < batch->Vertices().size(); v += 3) {
            float clip[3];
            ToClip(rect.left + batch->Vertices()[v], rect.top + batch->Vertices()[v + 1], clip);
            xyz->insert(xyz->end(), clip, clip + 3);
          }
          std::vector<std::pair<uint32_t, uint32_t>> ranges;
          if (shared != nullptr && shared->StyleRanges() != nullptr) {
            for (const maco::StyleKeyIboInfo& range : *shared->StyleRanges()) {
              if (range.buffer_block == static_cast<int32_t>(b))
                ranges.emplace_back(range.first_start, range.first_count);
            }
          } else {
            ranges.emplace_back(0, batch->IndexCount());
          }
          for (const auto& range : ranges) {
            for (uint32_t i = range.first; i < range.first + range.second && i < batch->IndexCount(); ++i) {
              indexes->push_back(static_cast<uint16_t>(base + batch->Indexes()[i]));
            }
          }
        }
      }
    }
  }

  // Quads of kStrokePixels along every segment of the tile's outline
  // polylines, in clip space (worked out in pixels).
  void CollectStrokes(StandardGridResource* resource, int32_t column, std::vector<float>* xyz,
                      std::vector<uint16_t>* indexes) const {
    const maco::GridRect rect = TileRect(column);
    const double half = kStrokePixels / 2;
    const double sx = units_per_pixel_[0], sy = units_per_pixel_[1];
    for (const std::vector<float>& line : polygontest::OutlinePolylines(resource)) {
      for (size_t i = 0; i + 3 < line.size(); i += 2) {
        const double ax = (rect.left + line[i] - view_left_) / sx, ay = (rect.top + line[i + 1] - view_top_) / sy;
        const double bx = (rect.left + line[i + 2] - view_left_) / sx, by = (rect.top + line[i + 3] - view_top_) / sy;
        const double length = hypot(bx - ax, by - ay);
        if (length <= 0) continue;
        // Along and across the segment, half a stroke each way, the ends
        // carried on by half a stroke so that corners close.
        const double ux = (bx - ax) / length * half, uy = (by - ay) / length * half;
        const double corners[4][2] = {{ax - ux - uy, ay - uy + ux},
                                      {bx + ux - uy, by + uy + ux},
                                      {bx + ux + uy, by + uy - ux},
                                      {ax - ux + uy, ay - uy - ux}};
        const uint16_t base = static_cast<uint16_t>(xyz->size() / 3);
        for (const auto& corner : corners) {
          float clip[3];
          ToClip(view_left_ + corner[0] * sx, view_top_ + corner[1] * sy, clip);
          xyz->insert(xyz->end(), clip, clip + 3);
        }
        for (uint16_t k : {0, 1, 2, 0, 2, 3}) indexes->push_back(static_cast<uint16_t>(base + k));
      }
    }
  }

  // The read-back pixel at the world point (its row counted from the top).
  bool PixelAt(const vitrel::ReadPixelResult& r, double wx, double wy, const uint8_t (&rgba)[4]) const {
    const int32_t x = static_cast<int32_t>(floor((wx - view_left_) / units_per_pixel_[0]));
    const int32_t y = static_cast<int32_t>(floor((wy - view_top_) / units_per_pixel_[1]));
    EXPECT_TRUE(x >= 0 && x < surface_ && y >= 0 && y < surface_) << x << ", " << y;
    return PixelIs(r, x, surface_ - 1 - y, rgba);
  }
  // Pixels of the colour in the view.
  size_t CountPixels(const vitrel::ReadPixelResult& r, const uint8_t (&rgba)[4]) const {
    size_t count = 0;
    for (int32_t y = 0; y < surface_; ++y) {
      for (int32_t x = 0; x < surface_; ++x) count += PixelIs(r, x, y, rgba) ? 1 : 0;
    }
    return count;
  }

  vitrel::SmartPtr<polygontest::TestStyles> styles_;
  vitrel::SmartPtr<maco::StandardSource> source_;
  std::vector<vitrel::SmartPtr<StandardGrid>> grids_;
  std::vector<std::unique_ptr<maco::RenderBatchSet>> sets_;
  double view_left_ = 0.0;
  double view_top_ = 0.0;
  double units_per_pixel_[2] = {1.0, 1.0};
};

// A running track: a stadium whose inner ring, a hole of 70 % of its area,
// keeps the ground's colour; only the band around it is filled. The area
// comes as one feature of two rings, in the plain and in the merge mode,
// with the hole wound either way.
TEST_F(StandardAreaRenderTest, ATrackKeepsTheGroundInsideItsHole) {
  // Outer stadium: straight half length 700, radius 1000, centred in the
  // tile; the inner one scaled by sqrt(0.7) so that the hole is 70 % of it.
  const double scale = sqrt(0.7);
  const double a = 700, r = 1000;
  const double filled_share_of_tile = StadiumArea(a, r) * (1 - 0.7) / (4096.0 * 4096.0);
  struct Case {
    const char* name;
    bool merge;
    bool hole_ccw;
  } cases[] = {
      {"plain mode", false, false},
      {"plain mode, hole wound like the outer ring", false, true},
      {"merge mode", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    states()->SetBool(maco::kBoolAreaMergeMode, c.merge);
    const bmd::PolygonData track = polygontest::FeatureOfRings(
        {Stadium(2048, 2048, a, r, 16, true), Stadium(2048, 2048, a * scale, r * scale, 16, c.hole_ccw)});
    StandardGridResource* resource = ExpandTile(kColumn, {track});
    ASSERT_NE(nullptr, resource);
    SetView(kColumn);
    std::vector<float> xyz;
    std::vector<uint16_t> indexes;
    CollectFill(resource, kColumn, &xyz, &indexes);
    ASSERT_FALSE(indexes.empty());
    auto fill = Mesh(&xyz, &indexes, kFillColor);
    const vitrel::ReadPixelResult pixels = Draw({fill.Get()});
    ASSERT_TRUE(pixels.ok);

    const maco::GridRect rect = TileRect(kColumn);
    auto world = [&](double x, double y, double* wx, double* wy) {
      *wx = rect.left + x * (rect.right - rect.left) / 4096.0;
      *wy = rect.top + y * (rect.bottom - rect.top) / 4096.0;
    };
    struct Probe {
      const char* what;
      double x, y;
      bool filled;
    } probes[] = {
        {"the hole's middle", 2048, 2048, false},
        {"the hole near its straight edge", 2048, 2048 - 0.9 * r * scale, false},
        {"the hole near its round end", 2048 + a * scale + 0.9 * r * scale, 2048, false},
        {"the track's straight", 2048, 2048 - r * (1 + scale) / 2, true},
        {"the track's round end", 2048 - a * (1 + scale) / 2 - r * (1 + scale) / 2, 2048, true},
        {"outside the track", 200, 200, false},
    };
    for (const Probe& p : probes) {
      double wx = 0, wy = 0;
      world(p.x, p.y, &wx, &wy);
      EXPECT_EQ(p.filled, PixelAt(pixels, wx, wy, kGreen)) << p.what;
      if (!p.filled) {
        EXPECT_TRUE(PixelAt(pixels, wx, wy, kBlack)) << p.what << " shows the ground";
      }
    }
    // The filled share of the tile is the band's: 30 % of the stadium.
    const double tile_pixels = static_cast<double>(kTilePixels) * kTilePixels;
    EXPECT_NEAR(filled_share_of_tile, CountPixels(pixels, kGreen) / tile_pixels, 0.01);
    grids_.clear();
  }
}

// One area across two tiles, each tile cut through it at their shared
// border: the outline runs along the area's boundary in both tiles and not
// along the border between them. The area's left half lies in the first
// tile (x from 2048 to the far border, 4095), its right half in the second
// (from 0 to 2048); both halves span y 1024 to 3072.
TEST_F(StandardAreaRenderTest, NoOutlineAlongTheBorderBetweenTwoTilesOfOneArea) {
  struct Case {
    const char* name;
    bool outline_all;
  } cases[] = {{"the style's outline", false}, {"outline all areas", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maco::StandardStyle& area = styles_->AddArea(kAreaFirst, kAreaSecond);
    area.outline[0] = area.outline[1] = c.outline_all ? 0 : kOutlinePair;
    states()->SetBool(maco::kBoolOutlineAllAreas, c.outline_all);
    StandardGridResource* left =
        ExpandTile(kColumn, {polygontest::FeatureOfRings({{2048, 1024, 4095, 1024, 4095, 3072, 2048, 3072}})});
    StandardGridResource* right =
        ExpandTile(kColumn + 1, {polygontest::FeatureOfRings({{0, 1024, 2048, 1024, 2048, 3072, 0, 3072}})});
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    SetView(kColumn);
    std::vector<float> fill_xyz, stroke_xyz;
    std::vector<uint16_t> fill_indexes, stroke_indexes;
    CollectFill(left, kColumn, &fill_xyz, &fill_indexes);
    CollectFill(right, kColumn + 1, &fill_xyz, &fill_indexes);
    CollectStrokes(left, kColumn, &stroke_xyz, &stroke_indexes);
    CollectStrokes(right, kColumn + 1, &stroke_xyz, &stroke_indexes);
    ASSERT_FALSE(fill_indexes.empty());
    ASSERT_FALSE(stroke_indexes.empty());
    auto fill = Mesh(&fill_xyz, &fill_indexes, kFillColor);
    auto stroke = Mesh(&stroke_xyz, &stroke_indexes, kOutlineColor);
    const vitrel::ReadPixelResult pixels = Draw({fill.Get(), stroke.Get()});
    ASSERT_TRUE(pixels.ok);

    // In pixels: the area spans x 64 to 192 and y 32 to 96; the tiles meet
    // at x 128.
    auto at = [&](double px, double py, const uint8_t(&rgba)[4]) {
      return PixelAt(pixels, view_left_ + (px + 0.5) * units_per_pixel_[0],
                     view_top_ + (py + 0.5) * units_per_pixel_[1], rgba);
    };
    int border_outline = 0;
    int border_fill = 0;
    for (int y = 36; y <= 92; ++y) {
      for (int x = 126; x <= 129; ++x) {
        border_outline += at(x, y, kRed) ? 1 : 0;
        border_fill += at(x, y, kGreen) ? 1 : 0;
      }
    }
    EXPECT_EQ(0, border_outline) << "outline pixels along the border between the tiles";
    EXPECT_EQ(4 * (92 - 36 + 1), border_fill) << "the fill runs on across the border";
    // The area's own boundary is stroked all round: its west and east
    // edges, and its north and south edges on both sides of the border.
    struct Edge {
      const char* what;
      double x, y;
    } edges[] = {{"west", 64, 64},
                 {"east", 192, 64},
                 {"north, first tile", 96, 32},
                 {"north, second tile", 160, 32},
                 {"south, first tile", 96, 96},
                 {"south, second tile", 160, 96}};
    for (const Edge& e : edges) EXPECT_TRUE(at(e.x, e.y, kRed)) << e.what;
    grids_.clear();
  }
}

// A small picture of two standard tiles side by side, each through the
// standard parser with every ring outlined (parameter 218): on the left the
// fixture city's level-15 tile with the most areas, each style pair filled
// in its own colour; on the right a tile that carries no chapters, which
// the parser covers with the background area. The picture matches its
// reference (at most 1 % of the pixels with a channel off by more than 8; a
// diff image is written to the build tree otherwise).
TEST_F(StandardAreaRenderTest, AFixtureTileAndAnEmptyTileMatchTheirReference) {
  constexpr uint64_t kCitySeed = 23;
  constexpr int32_t kCityLevel = 15;
  const bmd::FixtureCity city(kCitySeed);
  bmd::TileData tile;
  size_t most = 0;
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    bmd::TileData candidate;
    if (id.level != kCityLevel || !city.MakeTile(id, &candidate)) continue;
    // The most kinds of area first, then the most areas.
    size_t score = 0;
    for (const auto& group : candidate.polygons) score += group.features.empty() ? 0 : 1000 + group.features.size();
    if (score > most) {
      most = score;
      tile = candidate;
    }
  }
  ASSERT_GT(most, 2000u) << "no fixture tile with two kinds of area";
  // Fill colours by style pair, in the order the tile lists its styles.
  const vitrel::Vector4f kPalette[] = {{0.25f, 0.45f, 0.85f, 1.0f},
                                       {0.30f, 0.70f, 0.30f, 1.0f},
                                       {0.85f, 0.80f, 0.55f, 1.0f},
                                       {0.60f, 0.40f, 0.70f, 1.0f}};
  const vitrel::Vector4f kBackground{0.92f, 0.92f, 0.90f, 1.0f};
  std::vector<std::pair<uint64_t, vitrel::Vector4f>> fills;
  for (const auto& group : tile.polygons) {
    const uint64_t key = maco::StylePairKey(group.style.word0, group.style.word1);
    bool known = false;
    for (const auto& f : fills) known = known || f.first == key;
    if (group.features.empty() || known) continue;
    styles_->AddArea(group.style.word0, group.style.word1);
    fills.emplace_back(key, kPalette[fills.size() % (sizeof(kPalette) / sizeof(kPalette[0]))]);
  }
  styles_->AddArea(maco::kBackgroundStyleFirst, maco::kBackgroundStyleSecond);
  states()->SetBool(maco::kBoolOutlineAllAreas, true);

  StandardGridResource* city_tile = ExpandTileData(kColumn, tile);
  bmd::TileData empty;
  empty.flags = 0x20;  // carries no chapters
  StandardGridResource* empty_tile = ExpandTileData(kColumn + 1, empty);
  ASSERT_NE(nullptr, city_tile);
  ASSERT_NE(nullptr, empty_tile);
  SetView(kColumn);

  // Keeps each mesh's buffers until the draw.
  std::vector<std::vector<float>> vertices;
  std::vector<std::vector<uint16_t>> indexes;
  std::vector<vitrel::SmartPtr<maco::batch_test::GeometryRenderer>> meshes;
  auto add = [&](StandardGridResource* resource, int32_t column, uint64_t key, const vitrel::Vector4f& colour) {
    vertices.emplace_back();
    indexes.emplace_back();
    CollectFill(resource, column, &vertices.back(), &indexes.back(), key);
    if (indexes.back().empty()) return false;
    meshes.push_back(Mesh(&vertices.back(), &indexes.back(), colour));
    return true;
  };
  vertices.reserve(fills.size() + 2);
  indexes.reserve(fills.size() + 2);
  EXPECT_TRUE(add(empty_tile, kColumn + 1,
                  maco::StylePairKey(maco::kBackgroundStyleFirst, maco::kBackgroundStyleSecond), kBackground))
      << "the empty tile's background";
  for (const auto& f : fills) EXPECT_TRUE(add(city_tile, kColumn, f.first, f.second)) << "style pair " << f.first;
  vertices.emplace_back();
  indexes.emplace_back();
  CollectStrokes(city_tile, kColumn, &vertices.back(), &indexes.back());
  CollectStrokes(empty_tile, kColumn + 1, &vertices.back(), &indexes.back());
  ASSERT_FALSE(indexes.back().empty()) << "the rings' outlines";
  meshes.push_back(Mesh(&vertices.back(), &indexes.back(), kOutlineColor));
  std::vector<maco::batch_test::GeometryRenderer*> draw;
  for (auto& m : meshes) draw.push_back(m.Get());
  const vitrel::ReadPixelResult pixels = Draw(draw);
  ASSERT_TRUE(pixels.ok);

  // Top row first, for the reference.
  std::vector<uint8_t> image(static_cast<size_t>(surface_) * surface_ * 4);
  const size_t row = static_cast<size_t>(surface_) * 4;
  for (int32_t y = 0; y < surface_; ++y) {
    memcpy(&image[y * row], pixels.pixels.data() + static_cast<size_t>(surface_ - 1 - y) * pixels.stride, row);
  }
  // The empty tile shows only its background: no outline round it.
  EXPECT_TRUE(PixelAt(pixels, view_left_ + 1.5 * kTilePixels * units_per_pixel_[0],
                      view_top_ + 0.5 * kTilePixels * units_per_pixel_[1], {235, 235, 230, 255}));
  bool matches = false;
  const devkit::testing::ImageComparison comparison = devkit::testing::CompareWithReference(
      image, static_cast<uint32_t>(surface_), static_cast<uint32_t>(surface_),
      std::string(POLYGON_TEST_DATA_DIR) + "/standard_tiles_small.png", 8, 0.01,
      std::string(POLYGON_TEST_OUTPUT_DIR) + "/standard_tiles_small_diff.png", &matches);
  EXPECT_TRUE(matches) << comparison.differing << " of " << comparison.total << " pixels differ (reference read "
                       << comparison.reference_read << ", same size " << comparison.same_size << "); diff image "
                       << comparison.diff_path;
}

}  // namespace
