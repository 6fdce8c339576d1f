// Skeleton models of the custom scene on a true OpenGL ES 2.0 context (run
// with MESA_GLES_VERSION_OVERRIDE=2.0): the plain, border and PBR skeletal
// techniques draw from their GLSL ES 1.00 texts, and the fixture's three
// looks at two animation times match the ES 3 frames' references.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "map_base/custom/tests/custom_skeleton_frames.h"
#include "render/base/engine_types.h"

namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kSkeletonEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

class CustomSkeletonRenderEs2Test : public skeleton_frames::SkeletonFrameTest {
 protected:
  CustomSkeletonRenderEs2Test() : SkeletonFrameTest(2) {}
  void SetUp() override {
    ASSERT_EQ(kSkeletonEs2Override, 0);
    SkeletonFrameTest::SetUp();
  }
};

TEST_F(CustomSkeletonRenderEs2Test, TheFixturePlainWithABorderAndPbrAtTwoTimes) {
  ASSERT_EQ(rs_->GetVersion(), vitrel::kRenderSystemGLES2);
  ExpectLooksAtTwoTimes("custom_skeleton");
}

}  // namespace
