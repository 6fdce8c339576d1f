// The base map of the fixture city drawn by a map view through its real
// path: the view's culls make the grids, the tiles come from the loopback
// tile server, the standard plugin's expansion turns them into area batches
// styled by the view's default day style (the view's feature style
// look-ups), the scenes' style pass applies the styles, the layout tree's
// polygon node lays the tiles out through the map-core area effects into
// the view's render pipeline (their parameter blocks follow the view's
// camera every frame), and the pipeline draws them into a 512 x 512
// headless surface. The road tiles go the same way through the road
// plugin's expansion and the road layout node, whose line effects draw every
// road's casing under its fill, over the areas.
//
// The frame is compared with a checked-in reference image: a pixel differs
// when a channel differs by more than 8, and at most 1 % of the pixels may
// differ; on a mismatch a diff image is written to the build tree. With
// ENGINE_UPDATE_REFERENCE_IMAGES set the frame replaces the reference.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/gles/gles_functions.h"
#include "render/gles/tests/gl_call_counter.h"

namespace {

using cityview::CityView;

constexpr int32_t kBaseMapSide = 512;
constexpr auto kBaseMapBound = std::chrono::seconds(240);
constexpr auto kBaseMapPause = std::chrono::milliseconds(1);
// Frames drawn after every visible tile arrived, so that the last one
// shows the settled view.
constexpr int32_t kBaseMapSettleFrames = 3;
// The reference comparison: a pixel differs when a channel differs by more
// than this, and at most this share of the pixels may differ.
constexpr int kBaseMapChannelTolerance = 8;
constexpr double kBaseMapMaxDifferingShare = 0.01;
// A feature's pixel has the style's colour within this much per channel.
constexpr int kBaseMapColourTolerance = 3;
// The colours of the default day style (style/framework/default_styles).
constexpr uint32_t kBaseMapLand = 0xF5F3EF;
constexpr uint32_t kBaseMapWater = 0xA8D4F5;
constexpr uint32_t kBaseMapPark = 0xCDE8C4;
constexpr uint32_t kBaseMapMainRoadFill = 0xFFFFFF;
// Area and building probes this close (pixels) to a main road's centre line
// are left out: the road is drawn over them.
constexpr int32_t kBaseMapRoadClearance = 8;

// The pixel at (x, y) of a top-down RGBA image as 0xRRGGBB.
uint32_t BaseMapPixel(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
  const size_t at = (static_cast<size_t>(y) * kBaseMapSide + static_cast<size_t>(x)) * 4;
  return (uint32_t{image[at]} << 16) | (uint32_t{image[at + 1]} << 8) | image[at + 2];
}

bool BaseMapSameColour(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kBaseMapColourTolerance) {
      return false;
    }
  }
  return true;
}

class CityBaseMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view_.Open(kBaseMapSide, kBaseMapSide, 2, true)) << view_.error(); }
  void TearDown() override { view_.Close(); }

  // Runs and draws frames until every visible tile of the view's level is
  // complete and every visible road tile has its lines laid out (the road
  // tiles come on their own path: areas complete first leave the roads
  // undrawn); false when the bound passed first.
  bool RunUntilSettled() {
    const auto end = std::chrono::steady_clock::now() + kBaseMapBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.DrawFrame();
      size_t complete = 0;
      const size_t count = view_.CountAtViewLevel(&complete);
      if (count > 0 && complete == count && view_.RoadTilesLaidOut()) return true;
      std::this_thread::sleep_for(kBaseMapPause);
    }
    return false;
  }

  // The screen position of a fixture-city point through the map state's
  // conversion; false when it is not in front of the camera.
  bool ScreenOf(const bmd::FixtureCity::Point& point, int32_t* x, int32_t* y) {
    vitrel::Vector3d world;
    vitrel::Vector3f screen;
    if (!cityview::CityPointInView(view_.anchor(), static_cast<double>(point.x), static_cast<double>(point.y),
                                   &world) ||
        !view_.camera()->worldToScreen(world, screen)) {
      return false;
    }
    *x = static_cast<int32_t>(screen.x);
    *y = static_cast<int32_t>(screen.y);
    return true;
  }

  CityView view_;
};

// Between the park's south-east corner and the river at the view's zoom,
// straight down: the frame matches the reference image, and at the screen
// positions the map state's conversion gives for the park, the river, the
// main roads and the buildings of the city the pixels have the style's
// colours for them (a main road's fill colour; buildings are not drawn by
// the base map: their footprints show the land).
TEST_F(CityBaseMapTest, TheViewDrawsTheCityWhereTheMapStatePutsItsFeatures) {
  const bmd::FixtureCity city(cityview::kCitySeed);
  ASSERT_TRUE(cityview::LookAtParkAndRiver(view_, city));
  view_.Frame(true);
  ASSERT_TRUE(RunUntilSettled());
  for (int32_t i = 0; i < kBaseMapSettleFrames; ++i) {
    view_.Frame(false);
    view_.DrawFrame();
  }
  const std::vector<uint8_t> image = view_.ReadSurface();
  ASSERT_EQ(image.size(), static_cast<size_t>(kBaseMapSide) * kBaseMapSide * 4);

  // Points inside the features: the park a sixteenth of its side in from
  // its south-east corner, the middle of the river between its banks at
  // each of its points, the middle of every stretch between two points of a
  // main road, the centre of every building.
  struct Probe {
    int kind;  // 0 park, 1 river, 2 building, 3 main road
    bmd::FixtureCity::Point at;
    uint32_t colour;
  };
  std::vector<Probe> probes;
  for (const bmd::FixtureCity::Area& area : city.areas()) {
    const size_t n = area.ring.size();
    if (area.name == "Central Park") {
      probes.push_back({0,
                        {(area.ring[0].x + 15 * area.ring[2].x) / 16, (area.ring[0].y + 15 * area.ring[2].y) / 16},
                        kBaseMapPark});
    } else if (area.name == "Silver River") {
      // The ring runs along the north bank and back along the south bank:
      // point i faces point n - 1 - i.
      for (size_t i = 0; i < n / 2; ++i) {
        probes.push_back(
            {1,
             {(area.ring[i].x + area.ring[n - 1 - i].x) / 2, (area.ring[i].y + area.ring[n - 1 - i].y) / 2},
             kBaseMapWater});
      }
    }
  }
  // The main roads run straight along the grid: their screen columns and
  // rows.
  std::vector<int32_t> road_columns;
  std::vector<int32_t> road_rows;
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    if (!road.main || road.points.size() < 2) continue;
    for (size_t i = 0; i + 1 < road.points.size(); ++i) {
      probes.push_back({3,
                        {(road.points[i].x + road.points[i + 1].x) / 2, (road.points[i].y + road.points[i + 1].y) / 2},
                        kBaseMapMainRoadFill});
    }
    int32_t x = 0;
    int32_t y = 0;
    if (!ScreenOf(road.points.front(), &x, &y)) continue;
    if (road.points.front().x == road.points.back().x) {
      road_columns.push_back(x);
    } else {
      road_rows.push_back(y);
    }
  }
  auto near_main_road = [&road_columns, &road_rows](int32_t x, int32_t y) {
    for (int32_t column : road_columns) {
      if (abs(x - column) <= kBaseMapRoadClearance) return true;
    }
    for (int32_t row : road_rows) {
      if (abs(y - row) <= kBaseMapRoadClearance) return true;
    }
    return false;
  };
  for (const bmd::FixtureCity::Building& building : city.buildings()) {
    int64_t sx = 0;
    int64_t sy = 0;
    for (const bmd::FixtureCity::Point& p : building.footprint) {
      sx += p.x;
      sy += p.y;
    }
    const int64_t n = static_cast<int64_t>(building.footprint.size());
    probes.push_back({2, {sx / n, sy / n}, kBaseMapLand});
  }
  const char* const names[4] = {"park", "river", "building", "main road"};
  int checked[4] = {0, 0, 0, 0};
  for (const Probe& probe : probes) {
    int32_t x = 0;
    int32_t y = 0;
    if (!ScreenOf(probe.at, &x, &y) || x < 0 || y < 0 || x >= kBaseMapSide || y >= kBaseMapSide) continue;
    if (probe.kind != 3 && near_main_road(x, y)) continue;
    const uint32_t drawn = BaseMapPixel(image, x, y);
    EXPECT_TRUE(BaseMapSameColour(drawn, probe.colour))
        << names[probe.kind] << " at " << x << "," << y << ": " << std::hex << drawn << " instead of " << probe.colour;
    ++checked[probe.kind];
  }
  EXPECT_EQ(1, checked[0]) << "the park is in view";
  EXPECT_GT(checked[1], 0) << "the river is in view";
  EXPECT_GT(checked[2], 0) << "buildings are in view";
  EXPECT_GT(checked[3], 0) << "main roads are in view";

  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kBaseMapSide, kBaseMapSide, std::string(VIEW_TEST_DATA_DIR) + "/city_base_map.png",
      kBaseMapChannelTolerance, kBaseMapMaxDifferingShare,
      std::string(VIEW_TEST_OUTPUT_DIR) + "/city_base_map_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

// The GL state a render-state reset puts back, read from GL by name.
using ResetGlState = std::map<std::string, std::vector<GLint>>;

ResetGlState ReadResetGlState() {
  ResetGlState s;
  const struct {
    const char* name;
    GLenum cap;
  } caps[] = {{"blend", GL_BLEND},
              {"depth test", GL_DEPTH_TEST},
              {"stencil test", GL_STENCIL_TEST},
              {"cull face", GL_CULL_FACE},
              {"polygon offset", GL_POLYGON_OFFSET_FILL},
              {"scissor test", GL_SCISSOR_TEST}};
  for (const auto& cap : caps) s[cap.name] = {glIsEnabled(cap.cap) ? 1 : 0};
  const struct {
    const char* name;
    GLenum pname;
    int count;
  } values[] = {{"colour mask", GL_COLOR_WRITEMASK, 4},
                {"blend equation rgb", GL_BLEND_EQUATION_RGB, 1},
                {"blend equation alpha", GL_BLEND_EQUATION_ALPHA, 1},
                {"blend src rgb", GL_BLEND_SRC_RGB, 1},
                {"blend dst rgb", GL_BLEND_DST_RGB, 1},
                {"blend src alpha", GL_BLEND_SRC_ALPHA, 1},
                {"blend dst alpha", GL_BLEND_DST_ALPHA, 1},
                {"depth mask", GL_DEPTH_WRITEMASK, 1},
                {"depth func", GL_DEPTH_FUNC, 1},
                {"stencil func", GL_STENCIL_FUNC, 1},
                {"stencil ref", GL_STENCIL_REF, 1},
                {"stencil value mask", GL_STENCIL_VALUE_MASK, 1},
                {"stencil fail", GL_STENCIL_FAIL, 1},
                {"stencil depth fail", GL_STENCIL_PASS_DEPTH_FAIL, 1},
                {"stencil pass", GL_STENCIL_PASS_DEPTH_PASS, 1},
                {"stencil write mask", GL_STENCIL_WRITEMASK, 1},
                {"back stencil func", GL_STENCIL_BACK_FUNC, 1},
                {"back stencil ref", GL_STENCIL_BACK_REF, 1},
                {"back stencil value mask", GL_STENCIL_BACK_VALUE_MASK, 1},
                {"back stencil fail", GL_STENCIL_BACK_FAIL, 1},
                {"back stencil depth fail", GL_STENCIL_BACK_PASS_DEPTH_FAIL, 1},
                {"back stencil pass", GL_STENCIL_BACK_PASS_DEPTH_PASS, 1},
                {"back stencil write mask", GL_STENCIL_BACK_WRITEMASK, 1},
                {"front face", GL_FRONT_FACE, 1},
                {"cull face mode", GL_CULL_FACE_MODE, 1},
                {"viewport", GL_VIEWPORT, 4},
                {"array buffer", GL_ARRAY_BUFFER_BINDING, 1},
                {"element array buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING, 1},
                {"uniform buffer", GL_UNIFORM_BUFFER_BINDING, 1},
                {"program", GL_CURRENT_PROGRAM, 1}};
  for (const auto& value : values) {
    std::vector<GLint> v(static_cast<size_t>(value.count));
    if (value.pname == GL_COLOR_WRITEMASK || value.pname == GL_DEPTH_WRITEMASK) {
      GLboolean b[4] = {};
      glGetBooleanv(value.pname, b);
      for (int i = 0; i < value.count; ++i) v[static_cast<size_t>(i)] = b[i];
    } else {
      glGetIntegerv(value.pname, v.data());
    }
    s[value.name] = v;
  }
  // The box is part of the reset state only where a reset turns the test
  // on (a fallback scissor).
  if (s["scissor test"][0] != 0) {
    s["scissor box"] = std::vector<GLint>(4);
    glGetIntegerv(GL_SCISSOR_BOX, s["scissor box"].data());
  }
  GLint attribs = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
  std::vector<GLint> enabled(static_cast<size_t>(attribs));
  for (GLint i = 0; i < attribs; ++i) {
    glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[static_cast<size_t>(i)]);
  }
  s["enabled attribute arrays"] = enabled;
  return s;
}

// The states in which `a` differs from `b`, with both values.
std::string ResetGlStateDifferences(const ResetGlState& a, const ResetGlState& b) {
  std::string text;
  for (const auto& entry : a) {
    const auto other = b.find(entry.first);
    if (other != b.end() && other->second == entry.second) continue;
    text += entry.first + ":";
    for (GLint v : entry.second) text += " " + std::to_string(v);
    text += " against";
    if (other != b.end()) {
      for (GLint v : other->second) text += " " + std::to_string(v);
    }
    text += "\n";
  }
  return text;
}

// The GL calls `reset` makes through the render system's table.
template <typename Reset>
int CountResetCalls(Reset reset) {
  vitrel::gl_test::GlCallCounts().clear();
  vitrel::SetGLESFunctions(&vitrel::gl_test::GlCountingTable());
  reset();
  vitrel::SetGLESFunctions(nullptr);
  return vitrel::gl_test::GlCallTotal();
}

// The reset before the host's drawing that follows the engine's own frame
// sets only what the caches say differs: after a settled city frame it
// leaves GL exactly as the complete reset does (every state either reset
// puts back, read from GL), with fewer calls; a second one without a
// complete reset in between (the host drew) is complete again.
TEST_F(CityBaseMapTest, TheResetAfterTheEnginesFrameLeavesGlAsTheCompleteResetDoes) {
  const bmd::FixtureCity city(cityview::kCitySeed);
  ASSERT_TRUE(cityview::LookAtParkAndRiver(view_, city));
  view_.Frame(true);
  ASSERT_TRUE(RunUntilSettled());
  vitrel::OGLRenderSystem* rs = view_.renderSystem();
  const int full_calls = CountResetCalls([rs] { rs->ResetState(); });
  const ResetGlState reset = ReadResetGlState();
  // What the complete reset puts back.
  EXPECT_EQ(reset.at("program"), std::vector<GLint>{0});
  EXPECT_EQ(reset.at("blend"), std::vector<GLint>{0});
  EXPECT_EQ(reset.at("depth test"), std::vector<GLint>{0});
  EXPECT_EQ(reset.at("array buffer"), std::vector<GLint>{0});
  EXPECT_EQ(reset.at("element array buffer"), std::vector<GLint>{0});
  EXPECT_EQ(reset.at("enabled attribute arrays"), std::vector<GLint>(reset.at("enabled attribute arrays").size(), 0));

  view_.Frame(false);
  view_.DrawFrame();
  // The engine's last pass may end on any states: ones away from every
  // default, set through the render system as a pass sets them.
  vitrel::BlendDesc blend;
  blend.enable = 1;
  blend.write_alpha = 0;
  blend.color_dst = 1;
  blend.alpha_dst = 1;
  vitrel::DepthStencilDesc depth;
  depth.depth_test = 1;
  depth.depth_write = 1;
  depth.depth_compare = 3;
  depth.front.enable = 1;
  depth.front.write_mask = 0x0F;
  depth.back = depth.front;
  vitrel::RasterizerDesc raster;
  raster.cull_mode = 1;
  raster.front_face = 0;
  raster.depth_bias_factor = 1;
  raster.depth_bias_units = 1;
  vitrel::ScissorRect rect;
  rect.width = 16;
  rect.height = 16;
  auto blend_state = vitrel::SmartPtr<vitrel::BlendState>::Adopt(rs->CreateBlendStateFromPreset(blend));
  auto depth_state = vitrel::SmartPtr<vitrel::DepthStencilState>::Adopt(rs->CreateDepthStencilState(depth));
  auto raster_state = vitrel::SmartPtr<vitrel::RasterizerState>::Adopt(rs->CreateRasterizerState(raster));
  auto scissor_state = vitrel::SmartPtr<vitrel::ScissorState>::Adopt(rs->CreateScissorState(rect));
  rs->GetStateCache().SetBlendState(blend_state.Get());
  rs->GetStateCache().SetDepthStencilState(depth_state.Get());
  rs->GetStateCache().SetRasterizerState(raster_state.Get());
  rs->GetStateCache().SetScissorState(scissor_state.Get());
  // The frame and the passes left their own state behind.
  const ResetGlState drawn = ReadResetGlState();
  for (const char* name : {"program", "blend", "colour mask", "depth test", "stencil test", "cull face",
                           "polygon offset", "scissor test"}) {
    EXPECT_NE(drawn.at(name), reset.at(name)) << name;
  }
  const int changed_calls = CountResetCalls([rs] { rs->ResetChangedState(); });
  const ResetGlState changed = ReadResetGlState();
  EXPECT_TRUE(changed == reset) << "after the reset of what changed, against the complete reset:\n"
                                << ResetGlStateDifferences(changed, reset);
  EXPECT_LT(changed_calls, full_calls);

  // The host's drawing since: the next one is complete.
  EXPECT_EQ(CountResetCalls([rs] { rs->ResetChangedState(); }), full_calls);
  const ResetGlState again = ReadResetGlState();
  EXPECT_TRUE(again == reset) << ResetGlStateDifferences(again, reset);
}

}  // namespace
