// Read-back pixels of the lane and road library's unlit techniques on an
// 8x8 target: road palettes and traffic colours, the one-blend road
// stencil, lanes, stop lines, arrows, areas, route marks, lines and the
// road colour stream. Each case draws the full-screen quad (clip space =
// model space) with constant attributes and reads the centre pixel, at
// clip (0.125, 0.125); a discarded fragment leaves the clear colour.
#include <GLES3/gl3.h>

#include <functional>
#include <vector>

#include "gtest/gtest.h"
#include "techniques/lane_road/lane_road_technique_library.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawPixel;
using gl_test::ExpectPixelNear;
using namespace lane_road_tech;  // NOLINT: the library's ids

// Used for all four channels of the clear colour. No drawn case in the tests that clear to it
// expects 0.25 in every channel, so a pixel that still holds it can be read as a discard.
constexpr double kClear = 0.25;

// The edges may run downwards: with a > b both differences change sign and t still goes from 0 at
// a to 1 at b. Smoothstep(0.2, 0.0, 0.1375) has t = -0.0625 / -0.2 = 0.3125 and returns about
// 0.232. The edges must differ, because b - a is the divisor.
double Smoothstep(double a, double b, double x) {
  double t = (x - a) / (b - a);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

// Adds the uniform and texture helpers that the lane and road cases share to the generic draw
// fixture. The helpers act on the program in use, so a test calls Use before it calls them.
class LaneRoadUnlitTest : public gl_test::TechniqueDrawTest {
 protected:
  // The base SetUp goes first because rm_ comes from the fixture. If the install fails, the fatal
  // assertion in SetUp makes googletest skip the test body, so no test draws without the library.
  void SetUp() override {
    gl_test::TechniqueDrawTest::SetUp();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateLaneRoadTechniqueLibrary()));
  }
  // A 1x1 texture of one colour on `unit`.
  void Solid(const char* sampler, int unit, double r, double g, double b, double a) {
    // With a single texel the sampled colour does not depend on where the texture is read. The
    // cases rely on this: they use texcoord to carry palette keys, dot positions and directions
    // without changing the texture's colour.
    Texture(sampler, unit, 1, 1,
            {static_cast<uint8_t>(gl_test::DrawByte(r)), static_cast<uint8_t>(gl_test::DrawByte(g)),
             static_cast<uint8_t>(gl_test::DrawByte(b)), static_cast<uint8_t>(gl_test::DrawByte(a))},
            false);
  }
  // A palette of `n` transparent-black entries with entry `index` = c.
  void Palette(const char* name, int n, int index, std::vector<float> c) {
    // The upload covers the full array, so a call after an earlier upload of the same uniform also
    // wipes the other entries. `index` must be below `n` and `c` must hold four floats, as neither
    // is checked. Entry 23, for example, fills floats 92 to 95.
    std::vector<float> v(static_cast<size_t>(n) * 4, 0.0f);
    for (int k = 0; k < 4; ++k) v[static_cast<size_t>(index) * 4 + k] = c[k];
    Vec4Array(name, v);
  }
  // glUniform1fv writes to the current program, which must therefore be the one that owns `name`.
  void Floats(const char* name, int n, float value) {
    std::vector<float> v(static_cast<size_t>(n), value);
    glUniform1fv(Location(name), n, v.data());
  }
  // Draws the quad with position attribute `position` and returns the centre.
  DrawPixel Quad(const char* position = "position") {
    DrawQuad(position, 0.0f, 3, 0.0f, static_cast<float>(kClear));
    return Centre();
  }
  // Compares exact bytes with no tolerance, and all four channels must match. A drawn pixel that
  // shares one or two channels with the clear colour does not count as cleared.
  static bool Cleared(const DrawPixel& px) {
    const int c = gl_test::DrawByte(kClear);
    return px.r == c && px.g == c && px.b == c && px.a == c;
  }
};

// One case: a technique, the uniforms and attributes it draws with, and the
// colour read back (nullptr expect: discarded).
struct UnlitCase {
  const char* name;
  // The address of the library's id constant, read when Run reaches the case.
  const uint64_t* id;
  // Runs after the technique is in use and before the draw, so it can set uniforms on the current
  // program directly.
  std::function<void(LaneRoadUnlitTest*)> setup;
  // When true, the pixel must still hold the clear colour and r, g, b and a below are not read.
  bool discarded;
  // The fragment's own output, not mixed with the clear colour: an alpha of 0 still expects the
  // full colour beside it. This is how a hidden fragment, written with alpha 0, differs from a
  // discarded one.
  double r, g, b, a;
};

// Runs tables of UnlitCase. The setup functions are lambdas and free functions, not members, so
// the using declarations at the end make the protected fixture helpers public for them.
class LaneRoadUnlitCases : public LaneRoadUnlitTest {
 protected:
  // For each case the order is fixed: choose the program, set its inputs, draw, compare. GL keeps
  // uniform values in the program object, so a setup has to set every input its result depends on,
  // or a value from an earlier case with the same technique could decide the result.
  void Run(const std::vector<UnlitCase>& cases) {
    for (const UnlitCase& c : cases) {
      SCOPED_TRACE(c.name);
      // The assertion returns from Run, so when a technique gives no program the rest of the table
      // is not run either.
      ASSERT_NE(Use(*c.id), 0u);
      c.setup(this);
      const DrawPixel px = Quad();
      if (c.discarded) {
        EXPECT_TRUE(Cleared(px)) << px.r << " " << px.g << " " << px.b << " " << px.a;
      } else {
        // Reported apart from the colour check, so that an unexpected discard shows up as such and
        // not just as a wrong colour.
        EXPECT_FALSE(Cleared(px));
        ExpectPixelNear(px, c.r, c.g, c.b, c.a);
      }
    }
  }
  // Friends of the cases' lambdas.
 public:
  using LaneRoadUnlitTest::Attrib;
  using LaneRoadUnlitTest::Float;
  using LaneRoadUnlitTest::Location;
  using LaneRoadUnlitTest::Floats;
  using LaneRoadUnlitTest::Mat4;
  using LaneRoadUnlitTest::Palette;
  using LaneRoadUnlitTest::Solid;
  using LaneRoadUnlitTest::Vec4;
  using LaneRoadUnlitTest::Vec4Array;
};

using T = LaneRoadUnlitTest;
const float* kIdentityMvp = gl_test::kDrawFixtureIdentity;

// --- roads -----------------------------------------------------------------------------

// The road palette entry `index` red, every other black; key `key`.
std::function<void(T*)> RoadKey(float key, float offset) {
  // The lambda runs after RoadKey has returned, hence the captures by value. It leaves the whole
  // palette black, so a case that needs a colour uploads its own palette afterwards. Other inputs,
  // such as the dot ratio or the alpha, are overridden in the same way by setting them again after
  // this call.
  return [key, offset](T* t) {
    auto* c = static_cast<LaneRoadUnlitCases*>(t);
    c->Mat4("g_mvpMatrix", kIdentityMvp);
    std::vector<float> palette(69 * 4, 0.0f);
    for (int i = 0; i < 69; ++i) palette[i * 4 + 3] = 1.0f;  // black, full weight
    c->Vec4Array("g_roadSubKeycolors", palette);
    // Flag 1 shows a key; the case "flag 0 hides the key" sets the same array to 0.
    c->Floats("g_vectorModelFlags", 69, 1.0f);
    c->Float("g_offset", offset);
    c->Vec4("shiftParam", 0, 0, 0, 0);
    c->Float("g_gradientAlpha", 1.0f);
    c->Float("g_dotLineSpaceRatio", 0.0f);
    c->Vec4("g_cameraPos", 0, 0, 0, 0);
    c->Solid("g_texSampler", 0, 1, 1, 1, 1);
    // The third component of texcoord carries the palette key. The first two are the texture
    // position, which the dotted cases replace.
    c->Attrib("texcoord", 0.5f, 0.5f, key, 0);
  };
}

TEST_F(LaneRoadUnlitCases, RoadPaletteKeysClampToTheSixtyNineEntries) {
  const struct {
    const char* name;
    float key;
    float offset;
    int index;
  } rows[] = {
      {"2.03 with 10 sub-keys", 2.03f, 10.0f, 23},
      {"beyond the palette", 9.99f, 10.0f, 68},
      {"negative", -3.5f, 10.0f, 0},
      {"plain key", 5.0f, 0.0f, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(Use(TECH_LR_ROAD_SIMPLE), 0u);
    RoadKey(row.key, row.offset)(this);
    // Has to follow RoadKey, whose upload would turn the palette black again. Only the expected
    // entry has a colour and the others are transparent black, so reading a neighbouring index
    // fails the comparison.
    Palette("g_roadSubKeycolors", 69, row.index, {0.8f, 0.4f, 0.2f, 1.0f});
    ExpectPixelNear(Quad(), 0.8, 0.4, 0.2, 1.0);
  }
}

TEST_F(LaneRoadUnlitCases, RoadFlagsDotsAndTraffic) {
  // Only entries 3 and 10 of the traffic colours are set, so the pixel shows which one was chosen.
  // Entry 3 is red, and the colour-blind switch moves the choice by 7 to entry 10, which is blue.
  auto tmc = [](float index, float second, float blind) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      c->Float("g_offset", 0.0f);
      c->Vec4("shiftParam", 0, 0, 0, 0);
      std::vector<float> colors(20 * 4, 0.0f);
      colors[3 * 4 + 0] = 1.0f;   // index 3 red
      colors[10 * 4 + 2] = 1.0f;  // index 10 (3 in the colour-blind palette) blue
      c->Vec4Array("g_tmcColors", colors);
      c->Float("g_isBlind", blind);
      // An alpha other than 1 shows that the global alpha reaches the output; the visible traffic
      // cases expect 0.75.
      c->Float("g_gradientAlpha", 0.75f);
      c->Solid("g_texSampler", 0, 1, 1, 1, 1);
      c->Attrib("tmcindex", index, 0, 0, 0);
      c->Attrib("tmcsecondindex", second, 0, 0, 0);
      c->Attrib("texcoord", 0, 0, 1, 0);
    };
  };
  // RoadKey sets the dot ratio, camera and texcoord too, so it runs first and the three lines
  // after it replace those values.
  auto dotted = [](float u, float v) {
    return [=](T* t) {
      RoadKey(0.0f, 0.0f)(t);
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      // The fraction of v is measured against this ratio: v 2.25 has 0.25, below 0.3, and falls in
      // the gap, while 2.35 has 0.35 and is drawn. The u cases bracket the dotted part: 0.2
      // belongs to it and 0.22 does not.
      c->Float("g_dotLineSpaceRatio", 0.3f);
      c->Vec4("g_cameraPos", 0.125f, 0.125f, 0, 1e6f);  // no distance fade
      c->Attrib("texcoord", u, v, 0, 0);
    };
  };
  // In the traffic rows tmcindex chooses which digit of tmcsecondindex is read. With 1.5 the value
  // 3.0 gives its whole part, 3, and with 2.5 the value 0.3 gives its first decimal, also 3. With
  // 0.5 the red of entry 3 is still written, but with alpha 0.
  Run({
      {"flag 0 hides the key", &TECH_LR_ROAD_SIMPLE,
       [](T* t) {
         RoadKey(0.0f, 0.0f)(t);
         static_cast<LaneRoadUnlitCases*>(t)->Floats("g_vectorModelFlags", 69, 0.0f);
       },
       false, 0, 0, 0, 0},  // at the far plane, and transparent
      {"dotted gap discarded", &TECH_LR_ROAD_SIMPLE, dotted(0.2f, 2.25f), true, 0, 0, 0, 0},
      {"dotted mark drawn", &TECH_LR_ROAD_SIMPLE, dotted(0.2f, 2.35f), false, 0, 0, 0, 1},
      {"u 0.22 is not dotted", &TECH_LR_ROAD_SIMPLE, dotted(0.22f, 2.25f), false, 0, 0, 0, 1},
      {"traffic index below 0.99 transparent", &TECH_LR_ROAD_TMC, tmc(0.5f, 3.0f, 0.0f), false, 1, 0, 0, 0},
      {"traffic digit 3", &TECH_LR_ROAD_TMC, tmc(1.5f, 3.0f, 0.0f), false, 1, 0, 0, 0.75},
      {"colour-blind palette 7 further", &TECH_LR_ROAD_TMC, tmc(1.5f, 3.0f, 1.0f), false, 0, 0, 1, 0.75},
      {"second packed digit", &TECH_LR_ROAD_TMC, tmc(2.5f, 0.3f, 0.0f), false, 1, 0, 0, 0.75},
  });
}

TEST_F(LaneRoadUnlitTest, OverlappingHalfTransparentRoadTrianglesBlendOncePerPixel) {
  // A depth-stencil buffer under the colour target, cleared to stencil 0.
  GLuint depth = 0;
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  // The packed format lets one renderbuffer serve both depth and stencil through
  // GL_DEPTH_STENCIL_ATTACHMENT. It has the size of the colour target because rendering is limited
  // to the area that all attachments share.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, gl_test::kDrawFixtureSize, gl_test::kDrawFixtureSize);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

  Technique* technique = rm_->FindTechnique(TECH_LR_ROAD_SIMPLE);
  ASSERT_NE(technique, nullptr);
  // The depth-stencil and blend states under test come from this pass and are applied by hand
  // further down, just before the draws.
  TechniquePass* pass = technique->GetPass(0);
  ASSERT_NE(Use(TECH_LR_ROAD_SIMPLE), 0u);
  RoadKey(0.0f, 0.0f)(this);
  Palette("g_roadSubKeycolors", 69, 0, {1.0f, 0.0f, 0.0f, 1.0f});
  // Replaces the 1.0 that RoadKey set. At full alpha a second blend would give the same red as the
  // first and the test could not tell them apart.
  Float("g_gradientAlpha", 0.5f);

  gl_test::ClearPlainTarget(fbo_, gl_test::kDrawFixtureSize, 0.0f);
  glClearDepthf(1.0f);
  glClearStencil(0);
  // glClear obeys the depth and stencil write masks, so the clear comes before the pass's own
  // state is applied. After it, a mask in that state could keep old stencil values, and pixels
  // would be rejected or blended according to leftovers.
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  pass->GetDepthStencilState()->Apply();
  pass->GetBlendState()->Apply();
  // Two full-screen quads and a third covering the left half, all red at
  // alpha 0.5: without the stencil the left half would blend three times.
  const std::vector<float> full = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  const std::vector<float> left = {-1, -1, 0, 0, -1, 0, -1, 1, 0, 0, 1, 0};
  // The pixels read at x = 1 lie under three quads and those at x = 6 under two. One blend gives
  // red 0.5 and alpha 0.5 * 0.5 = 0.25. A second would raise red to 0.75 and a third to 0.875, so
  // either side shows a stencil that lets a repeat through.
  for (const auto* quad : {&full, &full, &left})
    gl_test::DrawStreams(program_, buffer_, {{"position", 3, *quad}}, GL_TRIANGLE_STRIP);
  // These switches are context state and would stay on for later draws if the test left them set.
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  for (int x : {1, 6}) {
    // Pixels (1, 6) and (6, 1) have their centres exactly on the diagonal shared by the two
    // triangles of a full quad, so the seam is covered as well as the interior.
    for (int y : {1, 6}) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      // src alpha 0.5 over black, alpha blended the same way.
      ExpectPixelNear(Read(x, y), 0.5, 0, 0, 0.25);
    }
  }
  // fbo_ belongs to the fixture, so the attachment is removed before the renderbuffer is deleted
  // and the framebuffer is left with its colour target alone.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glDeleteRenderbuffers(1, &depth);
}

// --- lanes and stop lines ---------------------------------------------------------------

std::function<void(T*)> FullLane(float ratio, std::vector<float> dis, std::vector<float> band, float fade_enable) {
  // `dis` holds the two values of g_gradientDis and `band` holds the upper edge, then the under
  // edge; both need two elements. The white palette entry is mixed over a blue gradient colour by
  // the lane alpha, so the pixel is (alpha, alpha, 1, 1), and red and green show directly which
  // alpha was used.
  return [=](T* t) {
    auto* c = static_cast<LaneRoadUnlitCases*>(t);
    c->Mat4("g_mvpMatrix", kIdentityMvp);
    c->Palette("g_vectorModelcolors", 14, 2, {1, 1, 1, 1});
    c->Floats("g_vectorModelFlags", 14, 1.0f);
    c->Vec4("shiftParam", 0, 0, 0, 0);
    c->Float("g_gradientRatio", ratio);
    c->Float("g_shrink_x", 0);
    c->Float("g_shrink_y", 0);
    // The model-space point under the centre pixel, so its distance from the anchor is 0 unless a
    // case moves the anchor.
    c->Vec4("anchorPos", 0.125f, 0.125f, 0, 0);
    c->Vec4("lookDir", 1, 0, 0, 1);  // along x: linear, so exact per pixel
    glUniform2f(c->Location("fadeAwayInfo"), 0.0f, 1.0f);
    c->Float("fadeAwayColorEnable", fade_enable);
    c->Float("g_gradientAlpha", 1.0f);
    glUniform2f(c->Location("g_gradientDis"), dis[0], dis[1]);
    c->Vec4("g_gradientColor", 0, 0, 1, 1);
    c->Float("isGreenBelt", 0);
    c->Float("g_upper", band[0]);
    c->Float("g_under", band[1]);
    c->Float("g_fadeScale", 0.5f);
    c->Float("g_fadeRate", 1.0f);
    // The two band colours use separate channels. Inside the band only red rises in the expected
    // result, so light from g_color2 would show up in green.
    c->Vec4("g_color1", 1, 0, 0, 0);
    c->Vec4("g_color2", 0, 1, 0, 0);
    c->Vec4("fadeAwayColor", 0, 1, 0, 1);
    c->Solid("g_texSampler", 0, 1, 1, 1, 1);
    // Key 2 selects the white entry uploaded above; the rest of that palette is transparent black.
    c->Attrib("texcoord", 0.5f, 0.5f, 2.0f, 0);
    // The new and old alphas differ so that g_gradientRatio can be seen: ratio 0 reads 0.8 and
    // ratio 1 reads 0.2.
    c->Attrib("alpha", 0.2f, 0, 0, 0);
    c->Attrib("oldAlpha", 0.8f, 0, 0, 0);
    c->Attrib("overpassAlpha", 1.0f, 0, 0, 0);
    c->Attrib("oldOverpassAlpha", 1.0f, 0, 0, 0);
  };
}

TEST_F(LaneRoadUnlitCases, FullLaneAnimationDistanceFadeAndStream) {
  // The band at screen height 0.5625: fade share 0.2 of [0.5, 0.9], e 0.0625.
  const double band_red = Smoothstep(0.2, 0.0, 0.2 - 0.0625) * 0.6;
  // Height 0.5625 lies outside both [0.1, 0.5] and [0.6, 0.9], so those two rows expect the plain
  // lane colour. In the last row the anchor sits at x = -0.875, a distance of 1 from the pixel.
  // That is the far end of fadeAwayInfo, and the fade-away green replaces the lane colour
  // completely.
  Run({
      {"ratio 0 shows the old alpha", &TECH_LR_SINGLE, FullLane(0, {10, 20}, {0, 0}, 0), false, 0.8, 0.8, 1, 1},
      {"ratio 1 the new one", &TECH_LR_SINGLE, FullLane(1, {10, 20}, {0, 0}, 0), false, 0.2, 0.2, 1, 1},
      {"beyond gradientDis discarded", &TECH_LR_SINGLE, FullLane(1, {0.2f, 0.5f}, {0, 0}, 0), true, 0, 0, 0, 0},
      {"below the band nothing added", &TECH_LR_SINGLE, FullLane(1, {10, 20}, {0.5f, 0.1f}, 0), false, 0.2, 0.2, 1, 1},
      {"above the band nothing added", &TECH_LR_SINGLE, FullLane(1, {10, 20}, {0.9f, 0.6f}, 0), false, 0.2, 0.2, 1, 1},
      {"inside the band", &TECH_LR_SINGLE, FullLane(1, {10, 20}, {0.9f, 0.5f}, 0), false, 0.2 + band_red, 0.2, 1, 1},
      // Distance 0 from the anchor with fadeAwayInfo (0, 1): no fade; the
      // anchor one unit behind: all fade-away colour.
      {"fade-away enabled at the anchor", &TECH_LR_SINGLE, FullLane(1, {10, 20}, {0, 0}, 1), false, 0.2, 0.2, 1, 1},
      {"fade-away enabled far away", &TECH_LR_SINGLE,
       [](T* t) {
         FullLane(1, {10, 20}, {0, 0}, 1)(t);
         static_cast<LaneRoadUnlitCases*>(t)->Vec4("anchorPos", -0.875f, 0.125f, 0, 0);
       },
       false, 0, 1, 0, 1},
  });
}

TEST_F(LaneRoadUnlitCases, LanePaletteKeysAreClampedAndFlagsHide) {
  // The first and last palette entries have different colours and those between are black, so a
  // clamped key shows which end it reached: 40 reads red from entry 13 and -7 reads green from
  // entry 0. With flag 0 the colour of entry 0 is still written, but its alpha is 0.
  auto simple = [](float key, float flag) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      std::vector<float> palette(14 * 4, 0.0f);
      for (int i = 0; i < 14; ++i) palette[i * 4 + 3] = 1.0f;
      palette[0 * 4 + 1] = 1.0f;   // entry 0 green
      palette[13 * 4 + 0] = 1.0f;  // entry 13 red
      c->Vec4Array("g_vectorModelcolors", palette);
      c->Floats("g_vectorModelFlags", 14, flag);
      c->Vec4("shiftParam", 0, 0, 0, 0);
      c->Float("g_shrink_x", 0);
      c->Float("g_shrink_y", 0);
      c->Float("g_gradientAlpha", 1.0f);
      c->Solid("g_texSampler", 0, 1, 1, 1, 1);
      c->Attrib("texcoord", 0.5f, 0.5f, key, 0);
    };
  };
  Run({
      {"key 13", &TECH_LR_SIMPLE_SINGLE, simple(13.0f, 1), false, 1, 0, 0, 1},
      {"key 40 clamps to 13", &TECH_LR_SIMPLE_SINGLE, simple(40.0f, 1), false, 1, 0, 0, 1},
      {"key -7 clamps to 0", &TECH_LR_SIMPLE_SINGLE, simple(-7.0f, 1), false, 0, 1, 0, 1},
      {"flag 0 hides", &TECH_LR_SIMPLE_SINGLE, simple(0.0f, 0), false, 0, 1, 0, 0},
  });
}

TEST_F(LaneRoadUnlitCases, StopLineAngleFadeAndDistanceFade) {
  // Here the first two components of texcoord hold the marking's direction, not a texture
  // position, and the third holds key 1, the yellow entry. `camera` needs three elements and
  // `direction` two.
  auto simple = [](std::vector<float> camera, std::vector<float> direction) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      c->Palette("g_vectorModelcolors", 14, 1, {1, 1, 0, 1});
      c->Floats("g_vectorModelFlags", 14, 1.0f);
      c->Float("g_gradientAlpha", 1.0f);
      c->Vec4("g_cameraPos", camera[0], camera[1], camera[2], 0);
      c->Solid("g_texSampler", 0, 1, 1, 1, 1);
      c->Attrib("texcoord", direction[0], direction[1], 1.0f, 0);
    };
  };
  // All four alpha attributes are 1, which leaves the palette colour unmixed, so g_gradientDis
  // alone decides between a drawn and a discarded pixel.
  auto full = [](float near_end, float far_end) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      c->Palette("g_vectorModelcolors", 14, 1, {1, 1, 0, 1});
      c->Floats("g_vectorModelFlags", 14, 1.0f);
      c->Float("g_gradientRatio", 1.0f);
      c->Float("g_gradientAlpha", 1.0f);
      glUniform2f(c->Location("g_gradientDis"), near_end, far_end);
      c->Vec4("g_gradientColor", 0, 0, 0, 0);
      c->Solid("g_texSampler", 0, 1, 1, 1, 1);
      c->Attrib("texcoord", 0.5f, 0.5f, 1.0f, 0);
      c->Attrib("alpha", 1, 0, 0, 0);
      c->Attrib("oldAlpha", 1, 0, 0, 0);
      c->Attrib("overpassAlpha", 1, 0, 0, 0);
      c->Attrib("oldOverpassAlpha", 1, 0, 0, 0);
    };
  };
  // The point at (0.125, 0.125, 0); ratio 1 / d along the marking's direction.
  const float d = 1.0f / 0.000065f;
  // The row with direction (0, 0) covers a marking without a direction seen from straight above,
  // which must still read alpha 1. The far row expects a plain 0, since an alpha below 0 is stored
  // as 0.
  Run({
      {"seen from above", &TECH_LR_SIMPLE_STOPLINE, simple({0.125f, 0.125f, 100}, {1, 0}), false, 1, 1, 0, 1},
      {"grazing: halfway in the fade", &TECH_LR_SIMPLE_STOPLINE, simple({0.125f + d, 0.125f, 0}, {1, 0}), false, 1, 1,
       0, 0.5},
      {"far and low: negative alpha reads 0", &TECH_LR_SIMPLE_STOPLINE, simple({100000.125f, 0.125f, 1}, {0, 1}), false,
       1, 1, 0, 0},
      {"straight above the point", &TECH_LR_SIMPLE_STOPLINE, simple({0.125f, 0.125f, 50}, {0, 0}), false, 1, 1, 0, 1},
      {"full stop line within gradientDis", &TECH_LR_STOPLINE, full(5.0f, 10.0f), false, 1, 1, 0, 1},
      {"full stop line beyond gradientDis", &TECH_LR_STOPLINE, full(0.1f, 0.5f), true, 0, 0, 0, 0},
  });
}

// --- arrows and areas ---------------------------------------------------------------------

std::function<void(T*)> PolygonArrow(float dis, float band_side, float distanc_car) {
  // `dis` is the fragment's distance along the route, in the same units as carDis 100 and arrowDis
  // 500. The first texture is white, so the pixel shows tmcColor[0] alone, multiplied by 1.2 in
  // the rows with band_side 1: 0.2 becomes 0.24.
  return [=](T* t) {
    auto* c = static_cast<LaneRoadUnlitCases*>(t);
    c->Mat4("g_mvpMatrix", kIdentityMvp);
    c->Float("isNeedOffset", 0);
    c->Vec4("g_shiftParam", 0, 0, 1, 0);
    std::vector<float> colors(6 * 4, 0.0f);
    colors[0] = 0.2f, colors[1] = 0.4f, colors[2] = 0.6f, colors[3] = 1.0f;
    c->Vec4Array("tmcColor", colors);
    c->Float("disRatio", 0.001f);
    c->Vec4("g_color", 1, 1, 1, 1);
    c->Float("arrowDis", 500);
    c->Float("carDis", 100);
    c->Float("isBandSide", band_side);
    c->Float("fadeAlpha", 1);
    c->Float("highLightALpha", 1);
    c->Float("distancCar", distanc_car);
    c->Float("distanceGradient", 20);
    c->Float("totalLength", 5000);
    c->Float("arrowLength", 50);
    c->Float("arrowRange", 2000);
    c->Solid("g_texSampler", 0, 1, 1, 1, 1);
    c->Solid("g_texSampler2", 1, 0, 0, 1, 1);  // all weight on tmcColor[0]
    c->Solid("g_texSampler3", 2, 0, 0, 0, 0);
    c->Attrib("texcoord", 0.5f, 0.5f, 0, 0);
    c->Attrib("vDis", dis, 0, 0, 0);
    c->Attrib("alpha", 1, 0, 0, 0);
    c->Attrib("normal", 0, 0, 1, 0);
    c->Attrib("vType", 0, 0, 0, 0);
  };
}

std::function<void(T*)> RecommendArrow(float dis, float fade) {
  // The white texture leaves cclr as the visible colour, and its alpha is scaled by the fade: 0.8
  // * 0.5 = 0.4 in the "ahead" row.
  return [=](T* t) {
    auto* c = static_cast<LaneRoadUnlitCases*>(t);
    c->Mat4("g_mvpMatrix", kIdentityMvp);
    c->Float("carDis", 100);
    c->Float("offset", 0);
    c->Float("fadeAlpha", fade);
    c->Float("isTexFlow", 0);
    c->Float("highLightRatio", 0);
    c->Float("isHeadTailFade", 0);
    c->Float("distanceGradient", 10);
    // The reciprocal of distanceGradient, 1 / 10; the two have to change together.
    c->Float("recipDistanceGradient", 0.1f);
    c->Float("isUseTexClr", 0);
    c->Solid("g_texSampler", 0, 1, 1, 1, 1);
    c->Attrib("texcoord", 0.5f, 0.5f, 0, 0);
    c->Attrib("vDis", dis, 0, 0, 0);
    c->Attrib("cclr", 0, 0.5f, 1, 0.8f);
  };
}

TEST_F(LaneRoadUnlitCases, ArrowsFadeAndDiscardAlongTheRoute) {
  // beginDis = carDis + arrowLength / 2 - distancCar; the arrow image spans
  // [carDis + arrowDis, + arrowLength] = [600, 650].
  Run({
      {"band side before beginDis", &TECH_POLYGON_ARROW, PolygonArrow(110, 1, 10), false, 0.24, 0.48, 0.72, 0},
      {"band side after the ramp", &TECH_POLYGON_ARROW, PolygonArrow(200, 1, 10), false, 0.24, 0.48, 0.72, 1},
      {"arrow before beginDis", &TECH_POLYGON_ARROW, PolygonArrow(610, 0, -1000), false, 0.2, 0.4, 0.6, 0},
      {"arrow image shown", &TECH_POLYGON_ARROW, PolygonArrow(610, 0, 0), false, 0.2, 0.4, 0.6, 1},
      {"beyond the arrow image", &TECH_POLYGON_ARROW, PolygonArrow(700, 0, 0), true, 0, 0, 0, 0},
      {"before the arrow image", &TECH_POLYGON_ARROW, PolygonArrow(590, 0, 0), true, 0, 0, 0, 0},
      // A reference point level with the flat arrow gives no lift instead of
      // a depth of 0 / 0.
      {"no lift from a level reference point", &TECH_POLYGON_ARROW,
       [](T* t) {
         PolygonArrow(610, 0, 0)(t);
         static_cast<LaneRoadUnlitCases*>(t)->Vec4("g_shiftParam", 0, 0, 0, 0);
       },
       false, 0.2, 0.4, 0.6, 1},
      {"recommend arrow behind the car", &TECH_RECOMMEND_ARROW, RecommendArrow(99.9f, 1), true, 0, 0, 0, 0},
      {"recommend arrow faded out", &TECH_RECOMMEND_ARROW, RecommendArrow(150, 0.009f), true, 0, 0, 0, 0},
      {"recommend arrow ahead", &TECH_RECOMMEND_ARROW, RecommendArrow(150, 0.5f), false, 0, 0.5, 1, 0.4},
  });
}

TEST_F(LaneRoadUnlitTest, ParkingSquareTakesHalfAsRightAndTop) {
  ASSERT_NE(Use(TECH_PARKING), 0u);
  Mat4("g_mvpMatrix", kIdentityMvp);
  Vec4("shiftParam", 0, 0, 0, 0);
  Float("parkingType", 1);
  Vec4("centerPosition", 0, 0, 0, 1);
  Vec4("cameraRight", 1, 0, 0, 0);
  Vec4("cameraUp", 0, 1, 0, 0);
  Float("width", 1);
  Float("fadeAlpha", 1);
  Solid("g_texSampler", 0, 0, 1, 0, 1);
  // u 0 / 0.5 and v 1 / 0.5 at the corners: a square of side 1 only when
  // 0.5 counts as right and as top.
  const std::vector<float> position = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};  // ignored
  const std::vector<float> texcoord = {0, 1, 0.5f, 1, 0, 0.5f, 0.5f, 0.5f};
  Draw({{"position", 3, position}, {"texcoord", 2, texcoord}}, static_cast<float>(kClear));
  // Side 1 around the origin spans clip -0.5 to 0.5, which is pixels 2 to 5. These reads therefore
  // take the outermost pixels inside the square, and those at 1 and 6 take the first ones outside
  // it.
  for (int i : {2, 5}) ExpectPixelNear(Read(i, i), 0, 1, 0, 1);
  for (int i : {1, 6}) EXPECT_TRUE(Cleared(Read(i, i))) << i;
}

TEST_F(LaneRoadUnlitCases, AreasShowTheirTextureUnderFadeAlpha) {
  auto area = [](float fade, float parking_type) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      c->Vec4("shiftParam", 0, 0, 0, 0);
      c->Float("fadeAlpha", fade);
      c->Solid("g_texSampler", 0, 0.2, 0.4, 0.6, 0.8);
      c->Attrib("texcoord", 0.5f, 0.5f, 0, 0);
      // A negative type stands for the bus lane technique, which takes a colour uniform in place
      // of parkingType.
      if (parking_type >= 0) c->Float("parkingType", parking_type);
      else c->Vec4("color", 1, 0, 1, 1);
    };
  };
  auto polygon = [](float a) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      c->Float("g_alpha", a);
      c->Solid("g_texSampler", 0, 0.2, 0.4, 0.6, 0.8);
      c->Attrib("texcoord", 0.5f, 0.5f, 0, 0);
    };
  };
  // Alpha is the texture's 0.8 times the fade: 0.8 * 0.5 = 0.4. The bus lane takes only that alpha
  // from the texture and its colour from the uniform. A fade of 0 still writes the colour with
  // alpha 0, so the hidden rows are not discards.
  Run({
      {"parking mesh", &TECH_PARKING, area(0.5f, 0), false, 0.2, 0.4, 0.6, 0.4},
      {"parking hidden", &TECH_PARKING, area(0.0f, 0), false, 0.2, 0.4, 0.6, 0},
      {"bus lane colour through the texture alpha", &TECH_PATHBUS, area(0.5f, -1), false, 1, 0, 1, 0.4},
      {"bus lane hidden", &TECH_PATHBUS, area(0.0f, -1), false, 1, 0, 1, 0},
      {"prohibited area", &TECH_PROHIBITION_POLYGON, polygon(0.5f), false, 0.2, 0.4, 0.6, 0.4},
      {"prohibited area hidden", &TECH_PROHIBITION_POLYGON, polygon(0.0f), false, 0.2, 0.4, 0.6, 0},
  });
}

// --- route marks, lines, colour stream ------------------------------------------------------

std::function<void(T*)> BroadLine(float dis) {
  // carPos 100 less distancCar 20 starts the ramp at 80, and distanceGradient 10 ends it at 90.
  // The same 10 units fade the line out before totalLength 1000. Both normal and g_widthParam are
  // zero, so the quad keeps its size.
  return [=](T* t) {
    auto* c = static_cast<LaneRoadUnlitCases*>(t);
    c->Mat4("g_mvpMatrix", kIdentityMvp);
    c->Vec4("g_widthParam", 0, 0, 0, 0);
    c->Vec4("g_shiftParam", 0, 0, 1, 0);
    std::vector<float> colors(6 * 4, 0.0f);
    colors[4 * 4 + 1] = 1.0f, colors[4 * 4 + 3] = 1.0f;  // tmcColor[4]: green of the second texture
    c->Vec4Array("tmcColor", colors);
    c->Float("disRatio", 0.001f);
    c->Float("alpha", 1);
    c->Float("carPos", 100);
    c->Float("distancCar", 20);
    c->Float("distanceGradient", 10);
    c->Float("totalLength", 1000);
    c->Solid("g_texSampler", 0, 0, 0, 0, 0);
    c->Solid("g_texSampler2", 1, 0, 1, 0, 0);
    c->Attrib("normal", 0, 0, 0, 0);
    c->Attrib("face_normal", 0, 0, 1, 0);
    c->Attrib("alpha", 1, 0, 0, 0);
    c->Attrib("vdis", dis, 0, 0, 0);
  };
}

TEST_F(LaneRoadUnlitCases, RouteMarksAlongTheRoute) {
  // eventWidth and normal are zero, so the quad is not widened, and with g_isUseTexColor 0 the
  // pixel shows cclr.
  auto event = [](float dis) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      c->Float("eventWidth", 0);
      c->Float("fadeAlpha", 1);
      c->Float("g_isUseTexColor", 0);
      c->Solid("g_texSampler", 0, 1, 1, 1, 1);
      c->Attrib("texcoord", 0.5f, 0.5f, 0, 0);
      c->Attrib("vDis", dis, 0, 0, 0);
      c->Attrib("cclr", 1, 0.5f, 0, 0.6f);
      c->Attrib("normal", 0, 0, 0, 0);
    };
  };
  // Speed and time are 0, so nothing scrolls. The traffic colours and the third and fourth
  // textures are zero as well, which leaves the first texture's (0.5, 0.25, 1) as the result.
  auto flowing = [](float dis) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      glUniform2f(c->Location("texspeed"), 0, 0);
      c->Float("flowtime", 0);
      c->Float("carDis", 0);
      c->Float("fadeAlpha", 1);
      c->Float("beginDis", 50);
      c->Float("endDis", 80);
      c->Vec4("g_color", 1, 1, 1, 1);
      c->Vec4Array("tmcColor", std::vector<float>(24, 0.0f));
      c->Float("disRatio", 0.001f);
      c->Solid("g_texSampler", 0, 0.5, 0.25, 1, 1);
      c->Solid("g_texSampler2", 1, 1, 1, 1, 1);
      c->Solid("g_texSampler3", 2, 0, 0, 0, 0);
      c->Solid("g_texSampler4", 3, 0, 0, 0, 0);
      c->Attrib("texcoord", 0.5f, 0.5f, 0, 0);
      c->Attrib("vDis", dis, 0, 0, 0);
    };
  };
  // On the broad line, 85 gives (85 - 80) / 10 = 0.5 and 995 gives (1000 - 995) / 10 = 0.5. The
  // event lane keeps distance 0 and drops anything just below it. The flowing arrow includes both
  // ends of [50, 80], so the last row steps just past the end.
  Run({
      {"band alpha 0 below carPos - distancCar", &TECH_BROADLINE_3D_DISTANCE_GRADIENT, BroadLine(70), false, 0, 1, 0,
       0},
      {"ramp 0 at carPos - distancCar", &TECH_BROADLINE_3D_DISTANCE_GRADIENT, BroadLine(80), false, 0, 1, 0, 0},
      {"ramp halfway", &TECH_BROADLINE_3D_DISTANCE_GRADIENT, BroadLine(85), false, 0, 1, 0, 0.5},
      {"ramp done", &TECH_BROADLINE_3D_DISTANCE_GRADIENT, BroadLine(95), false, 0, 1, 0, 1},
      {"fading out before the end", &TECH_BROADLINE_3D_DISTANCE_GRADIENT, BroadLine(995), false, 0, 1, 0, 0.5},
      {"no lift along a face the eye lies in", &TECH_BROADLINE_3D_DISTANCE_GRADIENT,
       [](T* t) {
         BroadLine(95)(t);
         static_cast<LaneRoadUnlitCases*>(t)->Vec4("g_shiftParam", 0, 0, 0, 1);
       },
       false, 0, 1, 0, 1},
      {"event lane at -0.0001 discarded", &TECH_EVENT_LANE, event(-0.0001f), true, 0, 0, 0, 0},
      {"event lane at 0 drawn", &TECH_EVENT_LANE, event(0.0f), false, 1, 0.5, 0, 0.6},
      {"flowing arrow at beginDis", &TECH_FLOWING_ARROW, flowing(50), false, 0.5, 0.25, 1, 1},
      {"flowing arrow at endDis", &TECH_FLOWING_ARROW, flowing(80), false, 0.5, 0.25, 1, 1},
      {"flowing arrow beyond endDis", &TECH_FLOWING_ARROW, flowing(80.01f), true, 0, 0, 0, 0},
  });
}

TEST_F(LaneRoadUnlitCases, PlainAndDebugLines) {
  auto debug_line = [](float a, float rate) {
    return [=](T* t) {
      auto* c = static_cast<LaneRoadUnlitCases*>(t);
      c->Mat4("g_mvpMatrix", kIdentityMvp);
      c->Vec4("g_color", 0.2f, 0.4f, 0.6f, a);
      c->Float("g_alphaRate", rate);
    };
  };
  // The alphas are products: 0.5 * 3 = 1.5 is held at 1, 0.5 * 0.5 gives 0.25, and the line's 0.8
  // times its vertex alpha 0.5 gives 0.4. The colour stays as set and is not scaled by alpha.
  Run({
      {"debug line alpha rate 3 of 0.5 caps at 1", &TECH_LR_DEBUG_LINE, debug_line(0.5f, 3), false, 0.2, 0.4, 0.6, 1},
      {"debug line alpha rate 0.5", &TECH_LR_DEBUG_LINE, debug_line(0.5f, 0.5f), false, 0.2, 0.4, 0.6, 0.25},
      {"line with vertex alpha", &TECH_LR_LINE_NOTEX,
       [](T* t) {
         auto* c = static_cast<LaneRoadUnlitCases*>(t);
         c->Mat4("g_mvpMatrix", kIdentityMvp);
         c->Vec4("g_color", 0.2f, 0.4f, 0.6f, 0.8f);
         c->Attrib("alpha", 0.5f, 0, 0, 0);
       },
       false, 0.2, 0.4, 0.6, 0.4},
  });
}

std::function<void(T*)> Stream(float tunnel, std::vector<float> tc) {
  // `tunnel` sits on either side of a threshold: at 0.5 the red palette entry is shown, and at
  // 0.49 it is left out and the pixel is white. `tc` needs two elements and uses the same dot
  // ratio of 0.3 as the plain road cases.
  return [=](T* t) {
    auto* c = static_cast<LaneRoadUnlitCases*>(t);
    c->Mat4("g_mvpMatrix", kIdentityMvp);
    c->Palette("g_roadSubKeycolors", 69, 0, {1, 0, 0, 1});
    c->Floats("g_vectorModelFlags", 69, 1.0f);
    c->Float("g_offset", 0);
    c->Vec4("shiftParam", 0, 0, 0, 0);
    c->Float("g_gradientRatio", 1);
    c->Float("fadeAwayColorEnable", 0);
    c->Float("tunnelRaiseHeight", tunnel);
    c->Float("g_gradientAlpha", 1);
    glUniform2f(c->Location("g_gradientDis"), 10, 20);
    // Equal band edges and black band colours keep the animated band from adding anything to the
    // palette colour.
    c->Float("g_upper", 0);
    c->Float("g_under", 0);
    c->Float("g_fadeScale", 0.5f);
    c->Float("g_fadeRate", 1);
    c->Vec4("g_color1", 0, 0, 0, 0);
    c->Vec4("g_color2", 0, 0, 0, 0);
    c->Vec4("g_gradientColor", 0, 0, 0, 0);
    c->Vec4("fadeAwayColor", 0, 0, 0, 0);
    c->Float("g_dotLineSpaceRatio", 0.3f);
    c->Solid("g_texSampler", 0, 1, 1, 1, 1);
    c->Attrib("texcoord", tc[0], tc[1], 0, 0);
    c->Attrib("alpha", 0, 0, 0, 0);
    c->Attrib("oldAlpha", 0, 0, 0, 0);
    c->Attrib("overpassAlpha", 1, 0, 0, 0);
    c->Attrib("oldOverpassAlpha", 1, 0, 0, 0);
  };
}

std::function<void(T*)> LaneTmc(float u, float k) {
  // `k` is the traffic value and `u` the position across the lane. No texture is bound here, as
  // the colours come from the technique itself.
  return [=](T* t) {
    auto* c = static_cast<LaneRoadUnlitCases*>(t);
    c->Mat4("g_mvpMatrix", kIdentityMvp);
    c->Float("g_alphaRatio", 1);
    c->Vec4("shiftParam", 0, 0, 0, 0);
    c->Float("g_gradientAlpha", 1);
    c->Attrib("tmcindex", k, 0, 0, 0);
    c->Attrib("texcoord", u, 0, 1, 0);
    c->Attrib("alpha", 1, 0, 0, 0);
    c->Attrib("oldAlpha", 1, 0, 0, 0);
  };
}

TEST_F(LaneRoadUnlitCases, ColourStreamAndLaneTraffic) {
  // Traffic value 2.5 expects the mean of green and yellow, with red (0.094 + 1.0) / 2 = 0.547.
  // The discard rows pair with drawn ones to fix the limits: u 0.75 is kept and 0.76 dropped, k
  // 1.0 is kept and 0.9 dropped. At u 0.4 the fragment is still drawn, but with alpha 0.12.
  Run({
      {"palette colour", &TECH_LR_ROAD_GRADIENT_COLOR_STREAM, Stream(0.5f, {0.5f, 0.5f}), false, 1, 0, 0, 1},
      {"tunnel mode at 0.49: no palette", &TECH_LR_ROAD_GRADIENT_COLOR_STREAM, Stream(0.49f, {0.5f, 0.5f}), false, 1, 1,
       1, 1},
      {"u 0.22 is not dotted", &TECH_LR_ROAD_GRADIENT_COLOR_STREAM, Stream(0.5f, {0.22f, 2.25f}), false, 1, 0, 0, 1},
      {"dotted gap", &TECH_LR_ROAD_GRADIENT_COLOR_STREAM, Stream(0.5f, {0.2f, 2.25f}), true, 0, 0, 0, 0},
      {"dotted mark", &TECH_LR_ROAD_GRADIENT_COLOR_STREAM, Stream(0.5f, {0.2f, 2.35f}), false, 1, 0, 0, 1},
      {"lane traffic 2.5 halfway green to yellow", &TECH_LR_ROAD_LANETMC, LaneTmc(0.6f, 2.5f), false, (0.094 + 1.0) / 2,
       (0.8196 + 0.831372) / 2, 0.396078 / 2, 1},
      {"u 0.75 drawn", &TECH_LR_ROAD_LANETMC, LaneTmc(0.75f, 1.0f), false, 0.094, 0.8196, 0.396078, 1},
      {"u above 0.75 discarded", &TECH_LR_ROAD_LANETMC, LaneTmc(0.76f, 1.0f), true, 0, 0, 0, 0},
      {"k 0.9 discarded", &TECH_LR_ROAD_LANETMC, LaneTmc(0.6f, 0.9f), true, 0, 0, 0, 0},
      {"u 0.4 scales alpha by 0.12", &TECH_LR_ROAD_LANETMC, LaneTmc(0.4f, 4.0f), false, 1, 0.16862745, 0, 0.12},
  });
}

}  // namespace
}  // namespace vitrel
