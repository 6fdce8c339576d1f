// The colour batch conventions and the two flat colour batches drawn on a
// headless OpenGL ES 3 context, against the formulas computed here: palette
// look-up (rounded half up, clamped to the palette), height reduction
// bands, 2D flattening and the far fade of alpha and colour.
#include <GLES3/gl3.h>
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/gles/tests/gl_compile_support.h"
#include "render/shading/technique_ids.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawPixel;
using gl_test::ExpectPixelNear;

// Entry i of the test palette: distinct in red and green.
double CbPaletteRed(int i) { return i / 63.0; }
double CbPaletteGreen(int i) { return (63 - i) / 63.0; }

// The far-fade ramp and clamps as the stages compute them.
double CbRamp(double x, const double r[4]) {
  if (fabs(r[1] - r[0]) < 1e-6) return r[2];
  return (x - r[0]) * (r[3] - r[2]) / (r[1] - r[0]) + r[2];
}
double CbClamp(double x, double a, double b) { return std::min(std::max(x, std::min(a, b)), std::max(a, b)); }
double CbEase(double c) { return c < 0.5 ? 2 * c * c : 1 - 2 * (1 - c) * (1 - c); }

double CbReduceScale(double z, const double h[4], const double s[4]) {
  if (z <= 0) return 1.0;
  const double d[3] = {std::max(h[1] - h[0], 0.001), std::max(h[2] - h[1], 0.001), std::max(h[3] - h[2], 0.001)};
  double f[4], t[3];
  for (int i = 0; i < 4; ++i) f[i] = z >= h[i] ? 1 : 0;
  for (int i = 0; i < 3; ++i) t[i] = std::min(1.0, std::max(0.0, (z - h[i]) / d[i]));
  auto mix = [](double a, double b, double k) { return a + (b - a) * k; };
  return (1 - f[0]) * s[0] + (f[0] - f[1]) * mix(s[0], s[1], t[0]) + (f[1] - f[2]) * mix(s[1], s[2], t[1]) +
         (f[2] - f[3]) * mix(s[2], s[3], t[2]) + f[3] * s[3];
}

class ColorBatchGlTest : public gl_test::TechniqueDrawTest {
 protected:
  // The polygon batch with the test palette, fade colours (0, 0, 1) and the
  // far fade off (end values enclosing 1).
  void UsePolygonBatch(const std::vector<int>& enables) {
    ASSERT_NE(Use(renderer_tech::TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS), 0u);
    IdentityCamera();
    std::vector<float> colors, fade_colors;
    for (int i = 0; i < kColorBatchPolygonPaletteSize; ++i) {
      colors.insert(colors.end(),
                    {static_cast<float>(CbPaletteRed(i)), static_cast<float>(CbPaletteGreen(i)), 0.5f, 1});
      fade_colors.insert(fade_colors.end(), {0, 0, 1, 1});
    }
    Vec4Array("m_colors", colors);
    Vec4Array("m_far_fade_colors", fade_colors);
    IntArray("m_far_fade_color_enables", enables);
    Float("m_g_hdrExponent", 1.0f);
    Vec4("m_far_fade_anchor", 0, 0, 0, 0);
    Vec4("m_far_fade_vec", 0, 0, 0, 0);
    Vec4("m_far_fade_param", 0, 0, 1, 0);
    Vec4("m_far_fade_color_param", 0, 0, 1, 0);
  }
};

// The palette index is the position's w rounded half up; indices outside
// the 64 entries read the nearest end entry, never past the array.
TEST_F(ColorBatchGlTest, PolygonBatchPaletteRoundsHalfUpAndClamps) {
  ASSERT_NO_FATAL_FAILURE(UsePolygonBatch(std::vector<int>(64, 0)));
  const struct {
    float w;
    int entry;
  } cases[] = {{2.5f, 3}, {2.49f, 2}, {0.0f, 0}, {63.4f, 63}, {70.0f, 63}, {1e9f, 63}, {-3.0f, 0}, {-0.6f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    DrawQuad("vertex_attrib", 0.0f, 4, c.w);
    ExpectPixelNear(Centre(), CbPaletteRed(c.entry), CbPaletteGreen(c.entry), 0.5, 1.0);
  }
}

// Colour factor of the polygon batch: only entries whose switch is on fade
// towards their fade colour; with the switch off the factor stays 1 before
// the clamp even with the colour fade on.
TEST_F(ColorBatchGlTest, PolygonBatchFadesColourOnlyForEnabledEntries) {
  std::vector<int> enables(64, 0);
  enables[5] = 1;
  ASSERT_NO_FATAL_FAILURE(UsePolygonBatch(enables));
  // All four corners lie sqrt(2) from the anchor: a constant distance.
  const double d = sqrt(2.0);
  const double color_param[4] = {0, 4 * d, 1, 0};  // factor 0.75 at d
  Vec4("m_far_fade_anchor", 0, 0, 1, 0);
  Vec4("m_far_fade_color_param", 0, static_cast<float>(4 * d), 1, 0);
  const double c = CbEase(CbClamp(CbRamp(d, color_param), 0, 1));
  for (int entry : {5, 6}) {
    SCOPED_TRACE(entry);
    DrawQuad("vertex_attrib", 0.0f, 4, static_cast<float>(entry));
    const double k = entry == 5 ? c : 1.0;
    ExpectPixelNear(Centre(), CbPaletteRed(entry) * k, CbPaletteGreen(entry) * k, 1 + (0.5 - 1) * k, 1.0);
  }
}

// Far fade of TECH_COLOR_LOW_PASSLIGHTPS: radial and directional distance,
// the alpha and the colour ramp, the colour-fade modes and the clamp range.
TEST_F(ColorBatchGlTest, ColorLowFarFadeFollowsTheRamps) {
  ASSERT_NE(Use(renderer_tech::TECH_COLOR_LOW_PASSLIGHTPS), 0u);
  IdentityCamera();
  const double color[4] = {0.2, 0.4, 0.6, 1.0};
  const double fade_rgb[3] = {1.0, 0.0, 0.0};
  Vec4("m_g_color", 0.1f, 0.2f, 0.3f, 0.5f);
  Float("m_g_hdrExponent", 2.0f);  // colour x 2, alpha included
  Vec4("m_far_fade_color", 1, 0, 0, 1);
  const double d = sqrt(2.0);  // every corner's distance from an anchor at the origin
  const struct {
    const char* name;
    double anchor[4], vec[4], param[4], color_param[4];
    int row;      // pixel row read (its world y is the row's centre)
    double dist;  // the distance the stage sees there
  } cases[] = {
      {"off", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 100, 1, 0}, {0, 100, 1, 0}, 4, 0},
      {"off, range excluding 1", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.2, 0.6}, {0, 100, 1, 0}, 4, 0},
      {"alpha radial", {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 2 * d, 1, 0}, {0, 100, 1, 0}, 4, d},
      {"alpha, ramp ends closer than 1e-6", {0, 0, 0, 1}, {0, 0, 0, 0}, {5, 5, 0.3, 0.9}, {0, 100, 1, 0}, 4, d},
      // A ramp rising with distance: the clip range is (0.8, 0.2), lower end
      // last; the factor is still kept between the two.
      {"alpha rising radial", {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 2 * d, 0.2, 0.8}, {0, 100, 1, 0}, 4, d},
      {"colour radial, mode 1", {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 4 * d, 1, 0}, 4, d},
      {"colour radial, mode 2 leaves the colour", {0, 0, 2, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 4 * d, 1, 0}, 4, d},
      {"alpha along y, behind the anchor",
       {0, 0, 0, 1},
       {0, 1, 0, 1},
       {-1, 1, 0, 1},
       {0, 100, 1, 0},
       1,
       gl_test::DrawPixelCentre(1)},
      {"alpha along y, ahead of the anchor",
       {0, 0, 0, 1},
       {0, 1, 0, 1},
       {-1, 1, 0, 1},
       {0, 100, 1, 0},
       6,
       gl_test::DrawPixelCentre(6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec4("m_far_fade_anchor", c.anchor[0], c.anchor[1], c.anchor[2], c.anchor[3]);
    Vec4("m_far_fade_vec", c.vec[0], c.vec[1], c.vec[2], c.vec[3]);
    Vec4("m_far_fade_param", c.param[0], c.param[1], c.param[2], c.param[3]);
    Vec4("m_far_fade_color_param", c.color_param[0], c.color_param[1], c.color_param[2], c.color_param[3]);
    // The stage's rule, step by step.
    double fx = 1, fy = 1, fz = 1;
    if (c.anchor[3] > 0.5) fx = CbRamp(c.dist, c.param);
    if (c.anchor[2] > 0.5) {
      fy = CbRamp(c.dist, c.color_param);
      fz = c.anchor[2] < 1.5 ? 1 : 0;
    }
    const double af = CbClamp(fx, c.param[3], c.param[2]);
    double rgb[3] = {color[0], color[1], color[2]};
    if (fz > 0.5) {
      const double k = CbEase(CbClamp(fy, c.color_param[3], c.color_param[2]));
      for (int i = 0; i < 3; ++i) rgb[i] = fade_rgb[i] + (rgb[i] - fade_rgb[i]) * k;
    }
    DrawQuad("vertex_attrib");
    ExpectPixelNear(Read(3, c.row), rgb[0], rgb[1], rgb[2], color[3] * af);
  }
}

// The five-entry building palette, height reduction and 2D flattening, in a
// program of their own: the scale, the flattened height / 100 and the
// palette entry's red of a height u_z.
TEST_F(ColorBatchGlTest, HeightReductionBandsFlatteningAndBuildingPalette) {
  const char vs[] = VITREL_CB_ES3_VERT_PRELUDE VITREL_CB_GLSL_PALETTE_INDEX VITREL_CB_GLSL_BUILDING_PALETTE
      VITREL_CB_GLSL_REDUCE_HEIGHT VITREL_CB_GLSL_FLATTEN_2D
      "LIT_LOCATION(0) ATTRIBUTE highp vec3 corner;\n"
      "uniform highp float u_z;\n"
      "VARYING highp vec4 v_out;\n"
      "void main() {\n"
      "  gl_Position = vec4(corner, 1.0);\n"
      "  int i = m_building_palette_index(u_z);\n"
      "  v_out = vec4(m_calc_reduce_scale(u_z), m_flatten_2d(u_z) / 100.0,\n"
      "               m_uSubKeycolors[i].r, m_uSubKeyBloomcolors[i].r);\n"
      "}\n";
  const char fs[] = VITREL_CB_ES3_FRAG_PRELUDE
      "VARYING highp vec4 v_out;\n"
      "void main() { FragColor = v_out; }\n";
  const GLuint v = gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, vs);
  const GLuint f = gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, fs);
  program_ = gl_test::LinkProgramOrFail(v, f);
  glDeleteShader(v);
  glDeleteShader(f);
  ASSERT_NE(program_, 0u);
  glUseProgram(program_);
  const std::vector<float> palette = {0.0f, 0, 0, 0, 0.25f, 0, 0, 0, 0.5f, 0, 0, 0, 0.75f, 0, 0, 0, 1.0f, 0, 0, 0};
  Vec4Array("m_uSubKeycolors", palette);
  Vec4Array("m_uSubKeyBloomcolors", palette);

  struct Case {
    double z;
    double h[4], s[4];
    double cut, build_scale;
  };
  const Case cases[] = {
      // Bands: s0 below h0, ramps between the heights, s3 above; never
      // below or at 0.
      {-5, {10, 20, 30, 40}, {0.9, 0.7, 0.4, 0.2}, 100, 1},
      {0, {10, 20, 30, 40}, {0.9, 0.7, 0.4, 0.2}, 100, 1},
      {5, {10, 20, 30, 40}, {0.9, 0.7, 0.4, 0.2}, 100, 1},
      {10, {10, 20, 30, 40}, {0.9, 0.7, 0.4, 0.2}, 100, 1},
      {15, {10, 20, 30, 40}, {0.9, 0.7, 0.4, 0.2}, 100, 1},
      {27.5, {10, 20, 30, 40}, {0.9, 0.7, 0.4, 0.2}, 100, 1},
      {35, {10, 20, 30, 40}, {0.9, 0.7, 0.4, 0.2}, 100, 1},
      {60, {10, 20, 30, 40}, {0.9, 0.7, 0.4, 0.2}, 100, 1},
      // Equal heights: a step at h0, no division by zero.
      {9.9, {10, 10, 30, 40}, {0.9, 0.5, 0.4, 0.2}, 100, 1},
      {10, {10, 10, 30, 40}, {0.9, 0.5, 0.4, 0.2}, 100, 1},
      // Flattening: below the cut height unchanged, above scaled, cut off
      // with scale 0.
      {20, {10, 20, 30, 40}, {1, 1, 1, 1}, 30, 0.5},
      {50, {10, 20, 30, 40}, {1, 1, 1, 1}, 30, 0.5},
      {50, {10, 20, 30, 40}, {1, 1, 1, 1}, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    Vec4("m_reduce_heights", c.h[0], c.h[1], c.h[2], c.h[3]);
    Vec4("m_reduce_scales", c.s[0], c.s[1], c.s[2], c.s[3]);
    Float("m_g_2d_height", static_cast<float>(c.cut));
    Float("m_g_build_scale", static_cast<float>(c.build_scale));
    Float("u_z", static_cast<float>(c.z));
    DrawQuad("corner");
    const double flat = c.z > c.cut ? c.cut + (c.z - c.cut) * c.build_scale : c.z;
    const int entry = static_cast<int>(std::min(4.0, std::max(0.0, floor(c.z + 0.5))));
    ExpectPixelNear(Centre(), CbReduceScale(c.z, c.h, c.s), flat / 100.0, palette[4 * entry], palette[4 * entry]);
  }
  // Palette index of the building batches: 2.5 -> 3, 2.49 -> 2, clamped at
  // both ends.
  for (const auto& p :
       {std::make_pair(2.5, 3), std::make_pair(2.49, 2), std::make_pair(9.0, 4), std::make_pair(-2.0, 0)}) {
    SCOPED_TRACE(p.first);
    Float("u_z", static_cast<float>(p.first));
    DrawQuad("corner");
    EXPECT_NEAR(Centre().b, gl_test::DrawByte(palette[4 * p.second]), 1);
  }
  glDeleteProgram(program_);
}

}  // namespace
}  // namespace vitrel
