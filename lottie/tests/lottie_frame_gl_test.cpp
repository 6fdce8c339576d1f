// Frames of the fixture documents drawn on a headless ES 3 context and held
// to their reference images; image layers drawn from their source's images
// and from the textures that replace them.
#include <gtest/gtest.h>

#include "lottie/layers/lottie_layers.h"
#include "lottie/lottie_resource_source.h"
#include "lottie/tests/lottie_frame_support.h"
#include "render/system/texture_desc.h"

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

std::string ImageDocument(const std::string& file, const std::string& layerName = "") {
  return R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":100,"h":100,)"
         R"("assets":[{"id":"img","p":")" +
         file +
         R"(","u":"images/","w":100,"h":100}],)"
         R"("layers":[{"ind":1,"ty":2,"nm":")" +
         layerName + R"(","refId":"img","ip":0,"op":30,"ks":{"o":{"k":100}}}]})";
}

// The four quadrants' centres (top row first) and the texels they show.
struct QuadrantProbe {
  int x, y;
  std::vector<int> colour;
};
const QuadrantProbe kQuadrants[] = {{64, 64, {255, 0, 0, 255}},
                                    {192, 64, {0, 255, 0, 255}},
                                    {64, 192, {0, 0, 255, 255}},
                                    {192, 192, {255, 255, 255, 255}}};

// A 2 x 2 texture of one colour on the context's render system; with
// `made` false a texture object that never got its pixels (not valid).
vitrel::SmartPtr<vitrel::Texture> SolidTexture(FrameContext* context, const uint8_t rgba[4], bool made = true) {
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(context->rs->CreateTexture());
  if (!texture || !made) return texture;
  uint8_t texels[16];
  for (int i = 0; i < 4; ++i) std::copy(rgba, rgba + 4, texels + 4 * i);
  vitrel::TextureDesc desc(2, 2, vitrel::TextureDesc::kDefaultFormat);
  EXPECT_EQ(texture->Create(desc, texels), vitrel::GPUOperateResult(0));
  return texture;
}

void ExpectEveryProbe(const std::vector<uint8_t>& rgba, const std::vector<int>* colour, const std::string& what) {
  for (const QuadrantProbe& probe : kQuadrants) {
    const std::vector<int> got = PixelAt(rgba, probe.x, probe.y);
    const std::vector<int>& want = colour != nullptr ? *colour : probe.colour;
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(got[k], want[k], 8) << what << " at " << probe.x << "," << probe.y << " channel " << k;
    }
  }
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

// A foreground image layer under a blue 50 x 50 solid that the document
// lists first (drawn last, over the image's top left quadrant).
std::string TintDocument() {
  return R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":100,"h":100,)"
         R"("assets":[{"id":"img","p":"rgba.png","u":"images/","w":100,"h":100}],)"
         R"("layers":[{"ind":1,"ty":1,"sc":"#0000ff","sw":50,"sh":50,"ip":0,"op":30,"ks":{"o":{"k":100}}},)"
         R"({"ind":2,"ty":2,"nm":"foreground","refId":"img","ip":0,"op":30,"ks":{"o":{"k":100}}}]})";
}

// The colour of a layer image replacement tints the layer's texels toward
// it by its alpha and keeps the texel alpha; the solid drawn after the
// layer keeps its own colour, and a replacement without a colour takes the
// tint away again.
TEST_F(LottieFrameGlTest, LayerImageColoursTintOnlyTheirLayer) {
  std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(TintDocument());
  ASSERT_NE(player, nullptr);
  player->setTextureLoader(LottieSourceRef(new QuadrantImages()));
  const struct {
    const char* what;
    bool hasColor;
    uint8_t a, r, g, b;
  } cases[] = {
      {"opaque yellow", true, 255, 255, 255, 0},
      {"half magenta", true, 128, 255, 0, 255},
      {"transparent tint", true, 0, 0, 255, 0},
      {"no colour", false, 255, 255, 255, 0},
  };
  const std::vector<int> blue = {0, 0, 255, 255};
  for (const auto& c : cases) {
    LottieLayerImage image;
    image.imageName = "rgba.png";
    image.hasColor = c.hasColor;
    image.color = static_cast<uint32_t>(c.a) | static_cast<uint32_t>(c.r) << 8 | static_cast<uint32_t>(c.g) << 16 |
                  static_cast<uint32_t>(c.b) << 24;
    player->replaceLayerImage(kReplaceForeground, image);
    DrawFrame(s_context, player.get(), 5);
    const std::vector<uint8_t> rgba = s_context->Pixels();
    const std::vector<int> solid = PixelAt(rgba, 64, 64);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(solid[k], blue[k], 8) << c.what << ": the solid, channel " << k;
    for (const QuadrantProbe& probe : kQuadrants) {
      if (probe.x == 64 && probe.y == 64) continue;
      const int tint[3] = {c.r, c.g, c.b};
      const float weight = c.hasColor ? static_cast<float>(c.a) / 255.0f : 0.0f;
      const std::vector<int> got = PixelAt(rgba, probe.x, probe.y);
      for (size_t k = 0; k < 3; ++k) {
        const float want = static_cast<float>(probe.colour[k]) * (1.0f - weight) + static_cast<float>(tint[k]) * weight;
        EXPECT_NEAR(got[k], want, 8) << c.what << " at " << probe.x << "," << probe.y << " channel " << k;
      }
      EXPECT_NEAR(got[3], 255, 8) << c.what << ": the texel alpha stays";
    }
  }
}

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
