// Every technique family of the renderer and skeleton PBR libraries asked for
// by the light-pass objects with each of their pass values: a variant the
// family lacks falls back to one it has (the pipeline's resolver), within
// the same family; a family with nothing built resolves to the request.
#include <set>

#include "gtest/gtest.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/shading/tests/recording_render_system.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

TEST(RendererPassVariantTest, MissingLightPassVariantsFallBackWithinTheFamily) {
  technique_test::GtRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  for (TechniqueLibrary* library : {CreateRendererTechniqueLibrary(), CreateSkeletonPbrTechniqueLibrary()}) {
    ASSERT_TRUE(rm->AddTechniqueLibrary(library));
    library->Release();
  }
  PassVariantResolver resolver;
  std::set<uint64_t> bases;
  for (TechniqueLibraryKind kind : {kTechniqueLibraryRenderer, kTechniqueLibrarySkeletonPbr}) {
    uint32_t count = 0;
    const TechniqueIdEntry* table = GetTechniqueIdTable(kind, &count);
    for (uint32_t i = 0; i < count; ++i) bases.insert(TechniqueFamilyBase(*table[i].id));
  }
  ASSERT_EQ(bases.size(), 142u);

  // The light-pass objects' pass values: per vertex, per pixel, clustered,
  // unlit and the depth-normal value.
  const uint32_t kPasses[] = {0x04, 0x08, 0x10, 0x20, 0x40};
  // What the resolver may fall back to.
  const uint32_t kFallbacks[] = {0x08, 0x04, 0x20, 0x00};
  size_t resolved = 0;
  for (uint64_t base : bases) {
    for (uint32_t pass : kPasses) {
      const uint64_t key = SetTechniquePassField(base, static_cast<uint64_t>(pass) << 32);
      bool available = rm->FindTechnique(key) != nullptr;
      for (uint32_t f : kFallbacks) {
        available = available || rm->FindTechnique(SetTechniquePassField(base, static_cast<uint64_t>(f) << 32));
      }
      const uint64_t result = resolver.Resolve(rm, key);
      SCOPED_TRACE(FindTechniqueName(result) != nullptr ? FindTechniqueName(result) : "none");
      if (available) {
        ++resolved;
        EXPECT_NE(rm->FindTechnique(result), nullptr) << std::hex << key;
        EXPECT_EQ(TechniqueFamilyBase(result), base) << std::hex << key;
      } else {
        EXPECT_EQ(result, key);
      }
    }
  }
  // TECH_COLOR answers every light pass through its base technique.
  EXPECT_GE(resolved, 5u);
  EXPECT_EQ(resolver.Resolve(rm, SetTechniquePassField(renderer_tech::TECH_COLOR, 0x08ull << 32)),
            renderer_tech::TECH_COLOR);
}

}  // namespace
}  // namespace vitrel
