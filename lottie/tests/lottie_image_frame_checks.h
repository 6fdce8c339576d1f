// Image layers on a headless context for the frame tests: a source of 2 x 2
// images by name, documents with one image layer, probes of the image's
// quadrants, textures of one colour, and the checks that a layer image's
// colour tints its own layer only and that tiled assets draw their tiles
// (run on ES 3 and on ES 2.0).
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lottie/lottie_resource_source.h"
#include "lottie/tests/lottie_frame_support.h"
#include "render/system/texture_desc.h"

namespace orvo {
namespace lottie {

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

// Tiles of "tiled.png": a red 60 x 40 and a green 20 x 40 image in the
// layout the test sets; "tiled.png" itself is a blue 2 x 2 image. Names of
// no image answer null.
class TiledImages : public LottieResourceSource {
 public:
  TiledImages(std::vector<std::string> names, int32_t mode) : m_names(std::move(names)), m_mode(mode) {}
  std::shared_ptr<LottieImageAsset> GetImage(const std::string& name) override {
    if (name == "a.png") return Solid(60, 40, 255, 0, 0);
    if (name == "b.png") return Solid(20, 40, 0, 255, 0);
    if (name == "tiled.png") return Solid(2, 2, 0, 0, 255);
    return nullptr;
  }
  bool GetCustomTextures(const std::string& name, std::vector<std::string>* names, int32_t* mode) override {
    if (name != "tiled.png") return false;
    *names = m_names;
    *mode = m_mode;
    return true;
  }

 protected:
  ~TiledImages() override {}

 private:
  static std::shared_ptr<LottieImageAsset> Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    auto image = std::make_shared<LottieImageAsset>();
    image->width = w;
    image->height = h;
    for (uint32_t i = 0; i < w * h; ++i) image->pixels.insert(image->pixels.end(), {r, g, b, 255});
    return image;
  }
  std::vector<std::string> m_names;
  int32_t m_mode;
};

inline std::string ImageDocument(const std::string& file, const std::string& layerName = "") {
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
inline const QuadrantProbe kQuadrants[] = {{64, 64, {255, 0, 0, 255}},
                                           {192, 64, {0, 255, 0, 255}},
                                           {64, 192, {0, 0, 255, 255}},
                                           {192, 192, {255, 255, 255, 255}}};

// A 2 x 2 texture of one colour on the context's render system; with
// `made` false a texture object that never got its pixels (not valid).
inline vitrel::SmartPtr<vitrel::Texture> SolidTexture(FrameContext* context, const uint8_t rgba[4], bool made = true) {
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(context->rs->CreateTexture());
  if (!texture || !made) return texture;
  uint8_t texels[16];
  for (int i = 0; i < 4; ++i) std::copy(rgba, rgba + 4, texels + 4 * i);
  vitrel::TextureDesc desc(2, 2, vitrel::TextureDesc::kDefaultFormat);
  EXPECT_EQ(texture->Create(desc, texels), vitrel::GPUOperateResult(0));
  return texture;
}

inline void ExpectEveryProbe(const std::vector<uint8_t>& rgba, const std::vector<int>* colour,
                             const std::string& what) {
  for (const QuadrantProbe& probe : kQuadrants) {
    const std::vector<int> got = PixelAt(rgba, probe.x, probe.y);
    const std::vector<int>& want = colour != nullptr ? *colour : probe.colour;
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(got[k], want[k], 8) << what << " at " << probe.x << "," << probe.y << " channel " << k;
    }
  }
}

// A foreground image layer under a blue 50 x 50 solid that the document
// lists first (drawn last, over the image's top left quadrant).
inline std::string TintDocument() {
  return R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":100,"h":100,)"
         R"("assets":[{"id":"img","p":"rgba.png","u":"images/","w":100,"h":100}],)"
         R"("layers":[{"ind":1,"ty":1,"sc":"#0000ff","sw":50,"sh":50,"ip":0,"op":30,"ks":{"o":{"k":100}}},)"
         R"({"ind":2,"ty":2,"nm":"foreground","refId":"img","ip":0,"op":30,"ks":{"o":{"k":100}}}]})";
}

// The colour of a layer image replacement tints the layer's texels toward
// it by its alpha and keeps the texel alpha; the solid drawn after the
// layer keeps its own colour, and a replacement without a colour takes the
// tint away again.
inline void ExpectLayerImageColoursTintOnlyTheirLayer(FrameContext* context) {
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
    DrawFrame(context, player.get(), 5);
    const std::vector<uint8_t> rgba = context->Pixels();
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

// An asset the loader tiles draws its tiles at their own sizes, side by
// side or stacked, the row or column centred on the asset (100 x 100 over
// the whole frame); a tile without an image is left out and the next one
// closes up; a layout the layer does not know draws the asset's own image.
inline void ExpectTiledAssetsDrawTheirTiles(FrameContext* context) {
  const std::vector<int> red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255}, none = {0, 0, 0, 0};
  struct Probe {
    float x, y;  // in the document's units
    std::vector<int> colour;
  };
  const struct {
    const char* what;
    std::vector<std::string> names;
    int32_t mode;
    bool throughProvider;
    std::vector<Probe> probes;
  } cases[] = {
      // Row 80 x 40 from (10, 30): red to x 70, green to x 90.
      {"side by side",
       {"a.png", "b.png"},
       kLottieTilesSideBySide,
       false,
       {{40, 50, red}, {80, 50, green}, {5, 50, none}, {95, 50, none}, {40, 20, none}, {40, 80, none}}},
      {"side by side, a missing tile left out",
       {"a.png", "gone.png", "b.png"},
       kLottieTilesSideBySide,
       false,
       {{40, 50, red}, {80, 50, green}, {95, 50, none}}},
      {"side by side through a provider source",
       {"a.png", "b.png"},
       kLottieTilesSideBySide,
       true,
       {{40, 50, red}, {80, 50, green}, {5, 50, none}}},
      // Column 60 x 80 from (20, 10): red to y 50, green (20 wide) to y 90.
      {"stacked",
       {"a.png", "b.png"},
       kLottieTilesStacked,
       false,
       {{50, 30, red}, {30, 70, green}, {60, 70, none}, {50, 5, none}, {50, 95, none}, {10, 30, none}}},
      {"no tile has an image", {"gone.png"}, kLottieTilesStacked, false, {{50, 50, none}}},
      {"an unknown layout", {"a.png", "b.png"}, 3, false, {{50, 50, blue}, {5, 5, blue}, {95, 95, blue}}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(ImageDocument("tiled.png"));
    ASSERT_NE(player, nullptr) << c.what;
    LottieSourceRef tiles(new TiledImages(c.names, c.mode));
    if (c.throughProvider) {
      LottieProviderResourceSource* made = nullptr;
      player->setTextureLoader(LottieSourceRef::Make(&made, tiles.Get()));
    } else {
      player->setTextureLoader(tiles);
    }
    DrawFrame(context, player.get(), 5);
    const std::vector<uint8_t> rgba = context->Pixels();
    const float toPixels = static_cast<float>(kFrameTestSize) / 100.0f;
    for (const Probe& probe : c.probes) {
      const int x = static_cast<int>(probe.x * toPixels), y = static_cast<int>(probe.y * toPixels);
      const std::vector<int> got = PixelAt(rgba, x, y);
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(got[k], probe.colour[k], 8) << c.what << " at " << probe.x << "," << probe.y << " channel " << k;
      }
    }
  }
}

}  // namespace lottie
}  // namespace orvo
