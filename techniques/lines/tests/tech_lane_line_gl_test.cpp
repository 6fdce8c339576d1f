// The renderer library's lane line techniques, read back: the moving
// windows of TECH_LINE and TECH_DIRECT_LINE keep their ends (strict
// discards), the lane fade of the three, and the guide band of
// TECH_LANELINE_GRADIENT with an empty distance range.
#include <GLES3/gl3.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::ExpectPixelNear;

class LaneLineTest : public gl_test::TechniqueDrawTest {
 protected:
  bool Discarded() {
    const gl_test::DrawPixel px = Centre();
    return px.r == 64 && px.g == 64 && px.b == 64 && px.a == 64;
  }
  // A technique of the three lane-fade stages with a white texture; the
  // constant texture coordinate (0.5, v) and lane position `length`.
  void Line(uint64_t id, float v, float length, float texspeed, float window) {
    ASSERT_NE(Use(id), 0u);
    Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
    Vec4("g_color", 1, 1, 1, 1);
    glUniform2f(Location("outPercentInLane"), 0.2f, 0.8f);
    if (window > 0) {
      Float("m_length", window);
      Float("texspeed", texspeed);
    }
    Texture("g_texSampler", 0, 1, 1, {255, 255, 255, 255}, false);
    Attrib("texcoord", 0.5f, v, 0, 0);
    Attrib("mlength", length, 0, 0, 0);
    DrawQuad("position");
  }
};

TEST_F(LaneLineTest, MovingWindowsKeepTheirEnds) {
  const struct {
    const char* name;
    const uint64_t* id;
    float v;
    bool drawn;
  } rows[] = {
      // TECH_LINE: the window [0.25, 0.75].
      {"line window start", &renderer_tech::TECH_LINE, 0.25f, true},
      {"line window end", &renderer_tech::TECH_LINE, 0.75f, true},
      {"line before", &renderer_tech::TECH_LINE, 0.2499f, false},
      {"line after", &renderer_tech::TECH_LINE, 0.7501f, false},
      // TECH_DIRECT_LINE: one window further, [0.75, 1.25].
      {"direct line window start", &renderer_tech::TECH_DIRECT_LINE, 0.75f, true},
      {"direct line window end", &renderer_tech::TECH_DIRECT_LINE, 1.25f, true},
      {"direct line inside TECH_LINE's window", &renderer_tech::TECH_DIRECT_LINE, 0.5f, false},
      {"direct line after", &renderer_tech::TECH_DIRECT_LINE, 1.2501f, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Lane position 0.5 (TECH_LINE) and lane length 2 (TECH_DIRECT_LINE:
    // progress 0.75 / 1.5 = 0.5): the fade is 1.
    const bool direct = row.id == &renderer_tech::TECH_DIRECT_LINE;
    Line(*row.id, row.v, direct ? 2.0f : 0.5f, 0.25f, 0.5f);
    if (row.drawn) {
      ExpectPixelNear(Centre(), 1, 1, 1, 1);
    } else {
      EXPECT_TRUE(Discarded());
    }
  }
}

TEST_F(LaneLineTest, LaneFadeInAndOut) {
  const struct {
    float r;
    double alpha;
  } rows[] = {{0.0f, 0.0}, {0.1f, 0.5}, {0.2f, 1.0}, {0.5f, 1.0}, {0.8f, 1.0}, {0.9f, 0.5}, {1.0f, 0.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.r);
    Line(renderer_tech::TECH_CROSS_LINE, 0.5f, row.r, 0, 0);
    ExpectPixelNear(Centre(), 1, 1, 1, row.alpha);
  }
  // The moving window fades with its progress (texspeed + m_length) /
  // (lane length - m_length): 0.2 / 2 = 0.1 gives half.
  Line(renderer_tech::TECH_DIRECT_LINE, 0.3f, 2.1f, 0.1f, 0.1f);
  ExpectPixelNear(Centre(), 1, 1, 1, 0.5);
}

TEST_F(LaneLineTest, GuideBandRunsTheTextureOnceOverItsRange) {
  const struct {
    const char* name;
    float p, q, d;
    bool drawn;
    double g;  // green: the band's start (v 1); red: its end (v 0)
  } rows[] = {
      {"at the start", 2, 5, 2, true, 1},
      {"at the end", 2, 5, 5, true, 0},
      {"before", 2, 5, 1.99f, false, 0},
      {"after", 2, 5, 5.01f, false, 0},
      {"empty range taken as 0.001 wide", 5, 5, 5, true, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(Use(renderer_tech::TECH_LANELINE_GRADIENT), 0u);
    Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
    Vec4("g_blendColor", 0, 0, 1, 1);
    Vec4("g_param", row.p, row.q, 1, 0);  // phase 0: the texel's own colour
    Float("g_guidPolygon", 1);
    // Bottom row red (v < 0.5), top row green.
    Texture("g_texSampler", 0, 1, 2, {255, 0, 0, 255, 0, 255, 0, 255}, false);
    Attrib("texcoord", 0.5f, 0.5f, 0, 0);
    Attrib("ptdistance", row.d, 0, 0, 0);
    DrawQuad("position");
    if (row.drawn) {
      ExpectPixelNear(Centre(), 1 - row.g, row.g, 0, 1);
    } else {
      EXPECT_TRUE(Discarded());
    }
  }
}

}  // namespace
}  // namespace vitrel
