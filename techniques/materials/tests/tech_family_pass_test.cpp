// Every pass the pipeline draws, for every technique family of the building
// colour, colour batch, unlit colour and flat broad line techniques: the
// pre-pass and shadow objects ask the render manager for their variant
// directly (a family without one is not drawn there); the light-pass objects
// go through the pipeline's resolver, which falls back to the variant the
// family has and remembers the answer.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/shading/technique_ids.h"
#include "render/shading/tests/recording_render_system.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

struct TfpFamily {
  const uint64_t* base;
  const char* prez;   // the pre-pass member, or null
  const char* light;  // what every light pass draws
};

TEST(TechniqueFamilyPassTest, EveryPassFindsTheVariantItsFamilyHas) {
  technique_test::GtRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  TechniqueLibrary* library = CreateRendererTechniqueLibrary();
  ASSERT_TRUE(rm->AddTechniqueLibrary(library));
  library->Release();

  const TfpFamily families[] = {
      // Lit families: pre-pass member where the family has one; the light
      // passes fall back to the per-pixel member, else the per-vertex one.
      {&renderer_tech::TECH_BUILD_COLOR, "TECH_BUILD_COLOR_PASSPREZ", "TECH_BUILD_COLOR_PASSLIGHTPS"},
      {&renderer_tech::TECH_BUILD_GRADIENT, "TECH_BUILD_GRADIENT_PASSPREZ", "TECH_BUILD_GRADIENT_PASSLIGHTPS"},
      {&renderer_tech::TECH_BUILD_WALL_COLOR, "TECH_BUILD_WALL_COLOR_PASSPREZ", "TECH_BUILD_WALL_COLOR_PASSLIGHTPS"},
      {&renderer_tech::TECH_BUILD_TOP_WIDE_LINE, "TECH_BUILD_TOP_WIDE_LINE_PASSPREZ",
       "TECH_BUILD_TOP_WIDE_LINE_PASSLIGHTVS"},
      {&renderer_tech::TECH_COLOR_LOW, nullptr, "TECH_COLOR_LOW_PASSLIGHTPS"},
      {&renderer_tech::TECH_COLOR_POLYGON_BATCH, nullptr, "TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS"},
      {&renderer_tech::TECH_BROADLINE_LIGHT, nullptr, "TECH_BROADLINE_LIGHT_PASSLIGHTPS"},
      {&renderer_tech::TECH_BROADLINE_PIPELINE, nullptr, "TECH_BROADLINE_PIPELINE_PASSLIGHTVS"},
      // Unlit techniques: their own id answers every light pass.
      {&renderer_tech::TECH_COLOR, "TECH_COLOR_PASSPREZ", "TECH_COLOR"},
      {&renderer_tech::TECH_COLOR_DIRECTION_EXPAND, nullptr, "TECH_COLOR_DIRECTION_EXPAND"},
      {&renderer_tech::TECH_COLOR_BORDER, nullptr, "TECH_COLOR_BORDER"},
      {&renderer_tech::TECH_COLOR_ANTIALIAS, nullptr, "TECH_COLOR_ANTIALIAS"},
      {&renderer_tech::TECH_COLOR_DIFF_WITH_VERTEX, nullptr, "TECH_COLOR_DIFF_WITH_VERTEX"},
      {&renderer_tech::TECH_COLOR_HEIGHT_LIMITED, nullptr, "TECH_COLOR_HEIGHT_LIMITED"},
      {&renderer_tech::TECH_COLOR_BATCH, nullptr, "TECH_COLOR_BATCH"},
      {&renderer_tech::TECH_COLOR_DISTORT_EFFECT, nullptr, "TECH_COLOR_DISTORT_EFFECT"},
      {&renderer_tech::TECH_BROADLINE, nullptr, "TECH_BROADLINE"},
  };
  // The light-pass objects' values: per vertex, per pixel, clustered,
  // unlit, depth-normal.
  const uint32_t kLightPasses[] = {0x04, 0x08, 0x10, 0x20, 0x40};

  PassVariantResolver resolver;
  for (const TfpFamily& f : families) {
    SCOPED_TRACE(f.light);
    const uint64_t prez_key = SetTechniquePassField(*f.base, 0x01ull << 32);
    Technique* prez = rm->FindTechnique(prez_key);
    if (f.prez == nullptr) {
      EXPECT_EQ(prez, nullptr);
    } else {
      ASSERT_NE(prez, nullptr);
      EXPECT_EQ(prez->GetPass(0)->GetName(), std::string("Pass") + f.prez);
    }
    EXPECT_EQ(rm->FindTechnique(SetTechniquePassField(*f.base, 0x02ull << 32)), nullptr);

    for (uint32_t pass : kLightPasses) {
      SCOPED_TRACE(pass);
      const uint64_t key = SetTechniquePassField(*f.base, static_cast<uint64_t>(pass) << 32);
      const uint64_t resolved = resolver.Resolve(rm, key);
      ASSERT_NE(FindTechniqueName(resolved), nullptr);
      EXPECT_STREQ(FindTechniqueName(resolved), f.light);
      Technique* technique = rm->FindTechnique(resolved);
      ASSERT_NE(technique, nullptr);
      EXPECT_EQ(technique->GetPass(0)->GetName(), std::string("Pass") + f.light);
    }
  }
  // Each key was looked up once; asking again is answered from memory with
  // the same result.
  const size_t remembered = resolver.Size();
  EXPECT_EQ(remembered, sizeof(families) / sizeof(families[0]) * 5);
  for (const TfpFamily& f : families) {
    const uint64_t key = SetTechniquePassField(*f.base, 0x20ull << 32);
    EXPECT_STREQ(FindTechniqueName(resolver.Resolve(rm, key)), f.light);
  }
  EXPECT_EQ(resolver.Size(), remembered);
}

}  // namespace
}  // namespace vitrel
