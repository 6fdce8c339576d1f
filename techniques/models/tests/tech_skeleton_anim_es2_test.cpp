// The plain-palette skeletal techniques on a true OpenGL ES 2.0 context:
// skinning of the two-bone strip, the alpha cut and the outline colours
// from the GLSL ES 1.00 texts. The toon and unlit-pass techniques read
// uniform blocks and have no program here.
#include <stdlib.h>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "techniques/models/tests/skeleton_anim_cases.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kSkaEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

class SkeletonAnimEs2Test : public gl_test::EffectDrawSuite<2> {
 protected:
  void SetUp() override {
    ASSERT_EQ(kSkaEs2Override, 0);
    gl_test::EffectDrawSuite<2>::SetUp();
  }
};

TEST_F(SkeletonAnimEs2Test, PlainPaletteSkinsTheStrip) { gl_test::ExpectSkeleAnimSkinsTheStrip(d()); }
TEST_F(SkeletonAnimEs2Test, AlphaCut) { gl_test::ExpectSkeleAnimAlphaCut(d()); }
TEST_F(SkeletonAnimEs2Test, OutlineColours) { gl_test::ExpectSkeleAnimBorderColours(d()); }

TEST_F(SkeletonAnimEs2Test, BlockPaletteTechniquesHaveNoProgram) {
  for (uint64_t id : {renderer_tech::TECH_SKELETON_UBO_TOON, renderer_tech::TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT}) {
    Technique* technique = d().rm()->FindTechnique(id);
    ASSERT_NE(technique, nullptr);
    ASSERT_NE(technique->GetPass(0), nullptr);
    EXPECT_EQ(technique->GetPass(0)->GetProgram(), nullptr);
  }
}

}  // namespace
}  // namespace vitrel
