// Scenarios of the plain-palette skeletal techniques that run at both
// language levels (tech_skeleton_anim_gl_test at level 3, the es2 program
// at level 2): skinning of a synthetic two-bone strip, the alpha cut of
// TECH_SKELETON_ANIM and the three colour rules of the outline technique.
#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace gl_test {

inline constexpr int kSkaPaletteSize = 33;

inline std::vector<float> SkaTranslation(float x, float y, float z) {
  std::vector<float> m(kFxIdentity, kFxIdentity + 16);
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// Uploads the 33-matrix palette: every bone at the identity except those in
// `bones`.
inline void SkaPalette(EffectDraw& d, const std::vector<std::pair<int, std::vector<float>>>& bones) {
  std::vector<float> palette;
  for (int i = 0; i < kSkaPaletteSize; ++i) palette.insert(palette.end(), kFxIdentity, kFxIdentity + 16);
  for (const auto& b : bones) std::copy(b.second.begin(), b.second.end(), palette.begin() + b.first * 16);
  glUniformMatrix4fv(d.Location("g_boneMatrix"), kSkaPaletteSize, GL_FALSE, palette.data());
}

// The strip x in [x0, x1], y in [-1, 1], every vertex with the same normal,
// bone indices and weights (attribute names of RENDERER_SKELEANIM_VERT).
inline void SkaDrawStrip(EffectDraw& d, float x0, float x1, const std::vector<float>& index,
                         const std::vector<float>& weight, const float normal[3]) {
  std::vector<float> p, n, bi, bw;
  const float corners[4][2] = {{x0, -1}, {x1, -1}, {x0, 1}, {x1, 1}};
  for (const auto& c : corners) {
    p.insert(p.end(), {c[0], c[1], 0.0f});
    n.insert(n.end(), normal, normal + 3);
    bi.insert(bi.end(), index.begin(), index.end());
    bw.insert(bw.end(), weight.begin(), weight.end());
  }
  d.Draw({{"position", 3, p}, {"normal", 3, n}, {"boneindex", 4, bi}, {"boneweight", 4, bw}});
}

// The columns of the middle row that the last draw made opaque.
inline std::string SkaCoveredColumns(const EffectDraw& d) {
  std::string covered;
  for (int x = 0; x < kFxSize; ++x) covered += d.Read(x, kFxSize / 2).a == 255 ? '#' : '.';
  return covered;
}

// Identity camera, a 1x1 texture of `texel`, texture coordinates constant.
inline void SkaSetUp(EffectDraw& d, uint64_t id, const std::vector<uint8_t>& texel) {
  ASSERT_NE(d.Use(id), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Float("g_normMulti", 0.0);
  d.Attrib("texcoord", 0.5, 0.5);
  d.Texture("g_texSampler", 0, 1, 1, texel);
  SkaPalette(d, {});
}

// A strip over x in [0.5, 1] covers columns 6 and 7. Bone 1 and the last
// bone (32) move by -0.5; indices past the palette read its last bone and
// negative ones the first; two half weights blend two bones; the push
// along the normal comes before the skinning. Weights summing to 0.5 scale
// the homogeneous coordinate with the point, so the projected strip stays.
inline void ExpectSkeleAnimSkinsTheStrip(EffectDraw& d) {
  const float right[3] = {1, 0, 0};
  const float left[3] = {-1, 0, 0};
  struct Case {
    const char* what;
    std::vector<float> index, weight;
    float norm_multi;
    const float* normal;
    const char* covered;
  } cases[] = {
      {"identity bone", {0, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, right, "......##"},
      {"second bone", {0, 1, 0, 0}, {0, 1, 0, 0}, 0.0f, right, "....##.."},
      {"two bones, half each", {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, 0.0f, right, ".....##."},
      {"weights summing to 0.5", {0, 2, 0, 0}, {0.25f, 0.25f, 0, 0}, 0.0f, right, "......##"},
      {"pushed along the normal", {0, 0, 0, 0}, {1, 0, 0, 0}, 0.25f, left, ".....##."},
      {"pushed, then skinned", {1, 0, 0, 0}, {1, 0, 0, 0}, -0.5f, right, "..##...."},
      {"index past the palette", {40, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, right, "....##.."},
      {"negative index", {-3, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, right, "......##"},
  };
  for (uint64_t id : {renderer_tech::TECH_SKELETON_ANIM, renderer_tech::TECH_SKELETON_ANIM_BORDER}) {
    ASSERT_NO_FATAL_FAILURE(SkaSetUp(d, id, {255, 255, 255, 255}));
    d.Vec4("g_color", 1, 1, 1, 1);
    SkaPalette(d, {{1, SkaTranslation(-0.5f, 0, 0)}, {32, SkaTranslation(-0.5f, 0, 0)}});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      d.Float("g_normMulti", c.norm_multi);
      SkaDrawStrip(d, 0.5f, 1.0f, c.index, c.weight, c.normal);
      EXPECT_EQ(SkaCoveredColumns(d), c.covered);
    }
  }
}

// g_color times the texel; cut below alpha 0.01, drawn at exactly 0.01 (an
// opaque texel keeps g_color's alpha exact).
inline void ExpectSkeleAnimAlphaCut(EffectDraw& d) {
  const float front[3] = {0, 0, 1};
  struct Case {
    std::vector<uint8_t> texel;
    double color[4];
    bool drawn;
    double expected[4];
  } cases[] = {
      {{200, 100, 50, 128}, {0.5, 1, 1, 1}, true, {100 / 255.0, 100 / 255.0, 50 / 255.0, 128 / 255.0}},
      {{200, 100, 50, 255}, {1, 1, 1, 0.01}, true, {200 / 255.0, 100 / 255.0, 50 / 255.0, 0.01}},
      {{200, 100, 50, 255}, {1, 1, 1, 0.0099}, false, {}},
      {{200, 100, 50, 1}, {1, 1, 1, 1}, false, {}},
      {{200, 100, 50, 128}, {1, 1, 1, 0}, false, {}},
  };
  ASSERT_NO_FATAL_FAILURE(SkaSetUp(d, renderer_tech::TECH_SKELETON_ANIM, {255, 255, 255, 255}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color[3]);
    SCOPED_TRACE(static_cast<int>(c.texel[3]));
    d.Texture("g_texSampler", 0, 1, 1, c.texel);
    d.Vec4("g_color", c.color[0], c.color[1], c.color[2], c.color[3]);
    SkaDrawStrip(d, -1, 1, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    if (c.drawn) {
      ExpectFxPixel(d.Centre(), c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
    } else {
      EXPECT_TRUE(FxIsClear(d.Centre()));
    }
  }
}

// Opaque g_color draws flat, (nearly) transparent g_color the bare texel,
// anything between the product: alpha 0.5 halves the texel alpha. A texel
// of alpha 0 is still written.
inline void ExpectSkeleAnimBorderColours(EffectDraw& d) {
  const float front[3] = {0, 0, 1};
  const double texel[4] = {200 / 255.0, 100 / 255.0, 40 / 255.0, 200 / 255.0};
  struct Case {
    const char* what;
    double color[4];
    double expected[4];
  } cases[] = {
      {"opaque: flat colour", {0.2, 0.4, 0.6, 1}, {0.2, 0.4, 0.6, 1}},
      {"transparent: bare texel", {0.2, 0.4, 0.6, 0}, {texel[0], texel[1], texel[2], texel[3]}},
      {"alpha 0.01: bare texel", {0.2, 0.4, 0.6, 0.01}, {texel[0], texel[1], texel[2], texel[3]}},
      {"alpha 0.5: product", {0.5, 1, 0.25, 0.5}, {texel[0] * 0.5, texel[1], texel[2] * 0.25, texel[3] * 0.5}},
  };
  ASSERT_NO_FATAL_FAILURE(SkaSetUp(d, renderer_tech::TECH_SKELETON_ANIM_BORDER, {200, 100, 40, 200}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.Vec4("g_color", c.color[0], c.color[1], c.color[2], c.color[3]);
    SkaDrawStrip(d, -1, 1, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    ExpectFxPixel(d.Centre(), c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
  }
  d.Texture("g_texSampler", 0, 1, 1, {90, 90, 90, 0});
  d.Vec4("g_color", 1, 1, 1, 0.5);
  SkaDrawStrip(d, -1, 1, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
  ExpectFxPixel(d.Centre(), 90 / 255.0, 90 / 255.0, 90 / 255.0, 0);
}

}  // namespace gl_test
}  // namespace vitrel
