// Frames of the fixture documents drawn on a headless ES 3 context and held
// to their reference images; image layers drawn from their source's images.
#include <gtest/gtest.h>

#include "lottie/layers/lottie_layers.h"
#include "lottie/lottie_resource_source.h"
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

// Images by name: a 2 x 2 image (red, green / blue, white) as RGBA and as
// RGB, and one whose pixels do not fill its size.
class QuadrantImages : public LottieResourceSource {
 public:
  std::shared_ptr<LottieImageAsset> GetImage(const std::string& name) override {
    auto image = std::make_shared<LottieImageAsset>();
    image->name = name;
    image->width = 2;
    image->height = 2;
    const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    image->format = name == "rgb.png" ? LottieImageAsset::kFormatRGB : LottieImageAsset::kFormatRGBA;
    for (const auto& texel : rgb) {
      image->pixels.insert(image->pixels.end(), texel, texel + 3);
      if (image->format == LottieImageAsset::kFormatRGBA) image->pixels.push_back(255);
    }
    if (name == "short.png") image->pixels.resize(5);
    if (name == "missing.png") return nullptr;
    return image;
  }

 protected:
  ~QuadrantImages() override {}
};

std::string ImageDocument(const std::string& file) {
  return R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":100,"h":100,)"
         R"("assets":[{"id":"img","p":")" +
         file +
         R"(","u":"images/","w":100,"h":100}],)"
         R"("layers":[{"ind":1,"ty":2,"refId":"img","ip":0,"op":30,"ks":{"o":{"k":100}}}]})";
}

TEST_F(LottieFrameGlTest, ImageLayersDrawTheirSourcesImage) {
  const struct {
    const char* file;
    bool drawn;
  } cases[] = {{"rgba.png", true}, {"rgb.png", true}, {"short.png", false}, {"missing.png", false}};
  for (const auto& c : cases) {
    std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(ImageDocument(c.file));
    ASSERT_NE(player, nullptr) << c.file;
    player->setTextureLoader(LottieSourceRef(new QuadrantImages()));
    DrawFrame(s_context, player.get(), 5);
    const std::vector<uint8_t> rgba = s_context->Pixels();
    // The quadrants' centres show the texels (top row first).
    const struct {
      int x, y;
      std::vector<int> colour;
    } probes[] = {{64, 64, {255, 0, 0, 255}},
                  {192, 64, {0, 255, 0, 255}},
                  {64, 192, {0, 0, 255, 255}},
                  {192, 192, {255, 255, 255, 255}}};
    for (const auto& probe : probes) {
      const std::vector<int> got = PixelAt(rgba, probe.x, probe.y);
      const std::vector<int> want = c.drawn ? probe.colour : std::vector<int>{0, 0, 0, 0};
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(got[k], want[k], 8) << c.file << " at " << probe.x << "," << probe.y << " channel " << k;
      }
    }
  }
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
