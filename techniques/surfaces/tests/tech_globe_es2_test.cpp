// The globe, halo and star scenarios on a true OpenGL ES 2.0 context: the
// GLSL ES 1.00 texts of all six stages, the globe's night-light strength
// written as a division by 0.41.
#include <stdlib.h>

#include "gtest/gtest.h"
#include "techniques/surfaces/tests/globe_shared_cases.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kGeEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

class GlobeEs2Test : public gl_test::EffectDrawSuite<2> {
 protected:
  void SetUp() override {
    ASSERT_EQ(kGeEs2Override, 0);
    gl_test::EffectDrawSuite<2>::SetUp();
  }
};

TEST_F(GlobeEs2Test, GlobeDayAndNight) { gl_test::ExpectGlobeDayAndNight(d()); }
TEST_F(GlobeEs2Test, GlobeTexcoordTransform) { gl_test::ExpectGlobeTexcoordTransform(d()); }
TEST_F(GlobeEs2Test, HaloOcclusion) { gl_test::ExpectHaloOcclusion(d()); }
TEST_F(GlobeEs2Test, HaloCentre) { gl_test::ExpectHaloCentre(d()); }
TEST_F(GlobeEs2Test, StarGlow) { gl_test::ExpectStarGlow(d()); }

}  // namespace
}  // namespace vitrel
