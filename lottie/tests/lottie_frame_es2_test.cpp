// Frames of the fixture documents drawn on a headless ES 2.0 context (the
// driver forced to 2.0) and held to the references of the ES 3 frames;
// layer image colours tinting their layer.
#include <gtest/gtest.h>

#include "lottie/tests/lottie_frame_support.h"
#include "lottie/tests/lottie_image_frame_checks.h"

namespace orvo {
namespace lottie {
namespace {

class LottieFrameEs2Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new FrameContext();
    s_context->Open(2, vitrel::kRenderSystemGLES2);
  }
  static void TearDownTestSuite() {
    s_context->Close();
    delete s_context;
    s_context = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_context->opened); }
  static FrameContext* s_context;
};

FrameContext* LottieFrameEs2Test::s_context = nullptr;

TEST_F(LottieFrameEs2Test, FixtureFramesHoldToTheirReferences) {
  ExpectFixtureFramesMatchTheirReferences(s_context, "_es2");
}

TEST_F(LottieFrameEs2Test, TiledAssetsDrawTheirTilesInTheirLayout) { ExpectTiledAssetsDrawTheirTiles(s_context); }

TEST_F(LottieFrameEs2Test, LayerImageColoursTintOnlyTheirLayer) {
  ExpectLayerImageColoursTintOnlyTheirLayer(s_context);
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
