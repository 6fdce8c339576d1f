// Frames of the fixture documents drawn on a headless ES 3 context and held
// to their reference images; image layers drawn from their source's images
// and from the textures that replace them.
#include <gtest/gtest.h>

#include "lottie/layers/lottie_layers.h"
#include "lottie/tests/lottie_image_frame_checks.h"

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

// The owner's replacement for the asset's file name stands in for the
// package's image from the next draw of a held frame on, and only while it
// is handed to the draws with a valid texture.
TEST_F(LottieFrameGlTest, ReplacementTexturesStandInForTheImageFromTheNextDraw) {
  std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(ImageDocument("rgba.png"));
  ASSERT_NE(player, nullptr);
  player->setTextureLoader(LottieSourceRef(new QuadrantImages()));
  DrawFrame(s_context, player.get(), 5);
  ExpectEveryProbe(s_context->Pixels(), nullptr, "before any replacement");

  const uint8_t yellow[4] = {255, 255, 0, 255};
  const std::vector<int> yellowPixel = {255, 255, 0, 255};
  vitrel::SmartPtr<vitrel::Texture> made = SolidTexture(s_context, yellow);
  vitrel::SmartPtr<vitrel::Texture> notMade = SolidTexture(s_context, yellow, false);
  ASSERT_TRUE(made && notMade);
  const struct {
    const char* what;
    const char* name;
    vitrel::Texture* texture;
    bool replaced;
  } cases[] = {
      {"the asset's file name", "rgba.png", made.Get(), true},
      {"another file name", "other.png", made.Get(), false},
      {"a texture not made yet", "rgba.png", notMade.Get(), false},
      {"the replacement again", "rgba.png", made.Get(), true},
  };
  LottieTextureManager& textures = player->drawContext().textures;
  for (const auto& c : cases) {
    LottieReplaceTextureMap replacements;
    replacements[c.name].texture = vitrel::SmartPtr<vitrel::Texture>(c.texture);
    textures.setReplaceTextures(&replacements);
    DrawFrame(s_context, player.get(), 5);
    textures.setReplaceTextures(nullptr);
    ExpectEveryProbe(s_context->Pixels(), c.replaced ? &yellowPixel : nullptr, c.what);
  }
  // Handed back: the package's image again.
  DrawFrame(s_context, player.get(), 5);
  ExpectEveryProbe(s_context->Pixels(), nullptr, "after the replacement was taken back");
}

// A layer image replacement after the frame was recorded: its texture
// coordinates and its texture show at the next draw of the held frame, and
// a replacement without a texture draws the package's image of the new
// file name.
TEST_F(LottieFrameGlTest, LayerImageReplacementsShowOnTheHeldFrame) {
  std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(ImageDocument("rgba.png", "foreground"));
  ASSERT_NE(player, nullptr);
  player->setTextureLoader(LottieSourceRef(new QuadrantImages()));
  DrawFrame(s_context, player.get(), 5);
  ExpectEveryProbe(s_context->Pixels(), nullptr, "the package's image");

  // Every corner at the top left texel's centre: red over the whole layer.
  LottieLayerImage topLeft;
  topLeft.imageName = "rgb.png";
  topLeft.values.assign(8, 0.25f);
  player->replaceLayerImage(kReplaceForeground, topLeft);
  DrawFrame(s_context, player.get(), 5);
  const std::vector<int> red = {255, 0, 0, 255};
  ExpectEveryProbe(s_context->Pixels(), &red, "the new coordinates on the held frame");

  const uint8_t cyan[4] = {0, 255, 255, 255};
  LottieLayerImage textured;
  textured.imageName = "given.png";
  textured.texture = SolidTexture(s_context, cyan);
  player->replaceLayerImage(kReplaceForeground, textured);
  DrawFrame(s_context, player.get(), 5);
  const std::vector<int> cyanPixel = {0, 255, 255, 255};
  ExpectEveryProbe(s_context->Pixels(), &cyanPixel, "the layer image's texture");

  // A name the package lacks, without a texture: nothing.
  LottieLayerImage missing;
  missing.imageName = "missing.png";
  player->replaceLayerImage(kReplaceForeground, missing);
  DrawFrame(s_context, player.get(), 5);
  const std::vector<int> nothing = {0, 0, 0, 0};
  ExpectEveryProbe(s_context->Pixels(), &nothing, "an image the package lacks");
}

// The colour of a layer image replacement tints the layer's texels toward
// it by its alpha and keeps the texel alpha; the solid drawn after the
// layer keeps its own colour, and a replacement without a colour takes the
// tint away again.
TEST_F(LottieFrameGlTest, LayerImageColoursTintOnlyTheirLayer) { ExpectLayerImageColoursTintOnlyTheirLayer(s_context); }

// A document given as text has no texture loader: its image layer draws
// nothing of its own, but a layer image replacement's texture shows, and a
// loader set later gives the package's image from the next recorded frame.
TEST_F(LottieFrameGlTest, ImageLayersOfADocumentWithoutALoaderShowTheirReplacements) {
  std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(ImageDocument("rgba.png", "foreground"));
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(nullptr, player->getTextureLoader());
  DrawFrame(s_context, player.get(), 5);
  const std::vector<int> nothing = {0, 0, 0, 0};
  ExpectEveryProbe(s_context->Pixels(), &nothing, "no loader, no replacement");

  const uint8_t cyan[4] = {0, 255, 255, 255};
  LottieLayerImage textured;
  textured.imageName = "given.png";
  textured.texture = SolidTexture(s_context, cyan);
  player->replaceLayerImage(kReplaceForeground, textured);
  DrawFrame(s_context, player.get(), 5);
  const std::vector<int> cyanPixel = {0, 255, 255, 255};
  ExpectEveryProbe(s_context->Pixels(), &cyanPixel, "the replacement without a loader");

  LottieLayerImage packaged;
  packaged.imageName = "rgba.png";
  player->replaceLayerImage(kReplaceForeground, packaged);
  player->setTextureLoader(LottieSourceRef(new QuadrantImages()));
  DrawFrame(s_context, player.get(), 6);
  ExpectEveryProbe(s_context->Pixels(), nullptr, "the package's image once a loader came");
}

// A package's custom layer size resizes the image layer of its id, also on
// a frame already drawn: the image fills the custom size, and a size equal
// to the asset's draws the whole image again; other ids change nothing.
TEST_F(LottieFrameGlTest, CustomLayerSizesResizeTheirImageLayer) {
  std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(ImageDocument("rgba.png"));
  ASSERT_NE(player, nullptr);
  player->setTextureLoader(LottieSourceRef(new QuadrantImages()));
  DrawFrame(s_context, player.get(), 5);
  // The quadrants of the image at half size (top left quarter of the frame).
  const QuadrantProbe half[] = {{32, 32, {255, 0, 0, 255}},
                                {96, 32, {0, 255, 0, 255}},
                                {32, 96, {0, 0, 255, 255}},
                                {96, 96, {255, 255, 255, 255}},
                                {192, 192, {0, 0, 0, 0}}};
  const struct {
    const char* what;
    LottieCustomSize size;
    bool halved;
  } cases[] = {
      {"another layer's id", {7, 50.0f, 50.0f}, false},
      {"half the asset's size", {1, 50.0f, 50.0f}, true},
      {"the asset's own size", {1, 100.0f, 100.0f}, false},
  };
  for (const auto& c : cases) {
    player->setLayerSizes({c.size});
    DrawFrame(s_context, player.get(), 5);
    const std::vector<uint8_t> rgba = s_context->Pixels();
    if (!c.halved) {
      ExpectEveryProbe(rgba, nullptr, c.what);
      continue;
    }
    for (const QuadrantProbe& probe : half) {
      const std::vector<int> got = PixelAt(rgba, probe.x, probe.y);
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(got[k], probe.colour[k], 8) << c.what << " at " << probe.x << "," << probe.y << " channel " << k;
      }
    }
  }
}

// Tiled assets (see the check).
TEST_F(LottieFrameGlTest, TiledAssetsDrawTheirTilesInTheirLayout) { ExpectTiledAssetsDrawTheirTiles(s_context); }

// A linear gradient's end colour goes on past its end point (the ramp is
// clamped, not started over): red at x 0 to blue at x 50 over a square of
// side 100.
TEST_F(LottieFrameGlTest, LinearGradientsKeepTheirEndColourPastTheEndPoint) {
  const std::string document =
      R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":100,"h":100,"layers":[{"ind":1,"ty":4,"ip":0,"op":30,)"
      R"("ks":{"o":{"k":100}},"shapes":[{"ty":"rc","s":{"k":[100,100]},"p":{"k":[50,50]},"r":{"k":0}},)"
      R"({"ty":"gf","t":1,"o":{"k":100},"s":{"k":[0,50]},"e":{"k":[50,50]},)"
      R"("g":{"p":2,"k":{"k":[0,1,0,0,1,0,0,1]}}}]}]})";
  std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(document);
  ASSERT_NE(player, nullptr);
  DrawFrame(s_context, player.get(), 5);
  const std::vector<uint8_t> rgba = s_context->Pixels();
  // Near the start point mostly red; past the end point blue throughout.
  const std::vector<int> start = PixelAt(rgba, 3, 128);
  EXPECT_GT(start[0], 200);
  EXPECT_LT(start[2], 64);
  const std::vector<int> blue = {0, 0, 255, 255};
  for (int x : {160, 200, 250}) {
    const std::vector<int> got = PixelAt(rgba, x, 128);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], blue[k], 12) << "x " << x << " channel " << k;
  }
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
