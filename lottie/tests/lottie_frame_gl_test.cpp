// Frames of the fixture documents drawn on a headless ES 3 context and held
// to their reference images.
#include <gtest/gtest.h>

#include "lottie/tests/lottie_frame_support.h"

namespace orvo {
namespace lottie {
namespace {

class LottieFrameGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new FrameContext();
    s_context->Open(3, vitrel::kRenderSystemGLES3);
  }
  static void TearDownTestSuite() {
    s_context->Close();
    delete s_context;
    s_context = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_context->opened); }
  static FrameContext* s_context;
};

FrameContext* LottieFrameGlTest::s_context = nullptr;

TEST_F(LottieFrameGlTest, FixtureFramesHoldToTheirReferences) {
  ExpectFixtureFramesMatchTheirReferences(s_context, "");
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
