// What the terrain scene's POI sprites are made of on the desktop host:
// the host's text service (names measured and drawn with the host's
// FreeType fonts, and the peak icon), the scene's POIs (a named peak on
// each hill, the middle of every terrain tile, and a hut on its south-west
// slope) and their styles.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/poi_icon_style.h"

namespace platform {
class FreeTypeFontLoader;
}

namespace demo_host {

// POI categories of the scene.
inline constexpr int32_t kDemoPoiTypePeak = 9001;
inline constexpr int32_t kDemoPoiTypeHut = 9002;
inline constexpr char kDemoPeakIconName[] = "demo_peak";
// The peak icon's side and colours (r, g, b).
inline constexpr int32_t kDemoPeakIconSide = 24;
inline constexpr uint8_t kDemoPeakIconRgb[3] = {150, 70, 40};
// Names: dark text with a white border.
inline constexpr uint32_t kDemoSpriteTextColor = 0xff202020u;
inline constexpr uint32_t kDemoSpriteTextBorderColor = 0xffffffffu;
inline constexpr int32_t kDemoPeakFontSize = 16;
inline constexpr int32_t kDemoHutFontSize = 14;

// Text and icons of the desktop host: names drawn glyph by glyph with the
// host's fonts (Latin text; other characters take the face's box), a
// border of one pixel round them; the one icon kDemoPeakIconName.
class DemoSpriteTextService : public GLHostIconSource {
 public:
  DemoSpriteTextService();
  ~DemoSpriteTextService() override;
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string& name) override;
  void CalculateTextBoundSize(GLHostTextBlock* block, const GLHostTextStyle& style,
                              const GLHostPoiStyleDesc& font) override;
  void GenerateTextBitmap(GLHostTextBlock* block, const GLHostTextStyle& style,
                          const GLHostPoiStyleDesc& font) override;

 private:
  // The text's pen advance in pixels; with `rgba`, also draws it.
  double Lay(const std::string& text, const GLHostPoiStyleDesc& font, std::vector<uint8_t>* rgba, int32_t width,
             int32_t height);

  std::mutex mutex_;
  std::unique_ptr<platform::FreeTypeFontLoader> fonts_;
};

// A peak in the middle of every tile the view names and a hut on its
// south-west slope (tile keys as PackTileKey makes them).
class DemoPoiSource : public PoiFeatureSource {
 public:
  bool QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>& tileKeys) override;

 private:
  // The POIs of each tile, made once.
  std::vector<std::pair<uint64_t, PoiFeatureList>> made_;
};

// The styles of the scene's two categories.
orvo_common::PoiIconStyleTable DemoPoiStyles();

}  // namespace demo_host
