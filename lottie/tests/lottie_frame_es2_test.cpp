// Frames of the fixture documents drawn on a headless ES 2.0 context (the
// driver forced to 2.0) and held to the references of the ES 3 frames.
#include <gtest/gtest.h>

#include "lottie/tests/lottie_frame_support.h"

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
  for (const char* document : {"shapes", "fixture"}) {
    std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(LottieTestFile(std::string(document) + ".json"));
    ASSERT_NE(player, nullptr) << document;
    for (int32_t frame : {0, 15, 30, 59}) {
      DrawFrame(s_context, player.get(), frame);
      const std::vector<uint8_t> rgba = s_context->Pixels();
      const std::string name = std::string(document) + "_" + std::to_string(frame);
      bool matches = false;
      const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
          rgba, kFrameTestSize, kFrameTestSize, std::string(LOTTIE_TEST_DATA_DIR) + "/frames/" + name + ".png", 8, 0.01,
          ::testing::TempDir() + name + "_es2_diff.png", &matches);
      EXPECT_TRUE(matches) << name << ": " << result.differing << " of " << result.total << " pixels differ; diff "
                           << result.diff_path;
    }
  }
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
