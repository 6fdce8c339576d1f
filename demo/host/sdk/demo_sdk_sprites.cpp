/*
 * Supplies made-up points of interest for a sprite layer, with their styles, icon and drawn names.
 * DemoPoiSource makes a peak and a hut for each tile asked for, DemoPoiStyles says how each type
 * looks, and DemoSpriteTextService draws the peak's icon and rasterises names from font glyphs.
 * The parts meet through shared constants: a feature's type is the key of its style, and the
 * style's icon name is the one name GetIconImage answers. Names are measured and drawn by the same
 * routine, so a bitmap has the size its text needs, up to a fixed greatest width.
 */
#include "demo/host/sdk/demo_sdk_sprites.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/gl_image.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_records.h"

namespace demo_host {
namespace {

// Level-20 world units of a tile's side at level 20; a level less doubles it.
constexpr double kLevel20TileUnits = 256.0;
constexpr int32_t kWorldLevel = 20;
// Where a tile's hut lies, as fractions of the tile from its north-west
// corner.
constexpr double kHutAcross = 0.3;
constexpr double kHutDown = 0.68;
constexpr uint64_t kPeakPriority = 20;
constexpr uint64_t kHutPriority = 10;
constexpr uint64_t kDemoPoiIdBase = 7700000;
constexpr float kDemoPoiMinZoom = 3.0f;
constexpr float kDemoPoiMaxZoom = 20.0f;
constexpr uint32_t kRegularFontStyle = (5u << 16) | 400u;  // width class 5, weight 400, upright
constexpr uint32_t kBoldFontStyle = (5u << 16) | 700u;
// Text pixels: a name's line is this many times its font size high, with
// the border's pixel round it.
constexpr double kLineHeight = 1.3;
constexpr int32_t kBorder = 1;
// Bounds of a drawn name.
constexpr int32_t kMaxTextPixels = 512;
constexpr int32_t kIconGapY = 2;

// The letter's name per tile, by the tile's position.
const char* const kPeakNames[] = {"Ash Fell", "Black Crag", "Cold Pike", "Dun Tor", "Eagle Knott", "Fox How"};

// Takes one byte of an 0xAARRGGBB colour: shift 24 is alpha, 16 red, 8 green and 0 blue.
uint8_t Channel(uint32_t argb, int shift) { return static_cast<uint8_t>((argb >> shift) & 0xffu); }

// Source-over of a colour with coverage onto an RGBA pixel (straight alpha).
void Blend(uint8_t* px, uint32_t argb, uint8_t coverage) {
  const double a = coverage / 255.0 * (Channel(argb, 24) / 255.0);
  const double under = px[3] / 255.0;
  const double out = a + under * (1.0 - a);
  // Nothing on top and nothing below: the pixel stays clear, and the division by `out` is avoided.
  if (out <= 0.0) return;
  const uint8_t rgb[3] = {Channel(argb, 16), Channel(argb, 8), Channel(argb, 0)};
  // On a clear pixel `under` is 0, so the result is the pure colour with the coverage as its
  // alpha: an opaque colour at coverage 128 leaves its own RGB and alpha 128.
  for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(lround((rgb[c] * a + px[c] * under * (1.0 - a)) / out));
  px[3] = static_cast<uint8_t>(lround(out * 255.0));
}

}  // namespace

DemoSpriteTextService::DemoSpriteTextService()
    : fonts_(std::make_unique<platform::FreeTypeFontLoader>(platform::FontFiles::FromEnvironment())) {}

DemoSpriteTextService::~DemoSpriteTextService() = default;

// Builds a fresh image at each call; any other name gets null.
std::shared_ptr<GLOverlayImage> DemoSpriteTextService::GetIconImage(const std::string& name) {
  if (name != kDemoPeakIconName) return nullptr;
  // A brown triangle with a white snow cap, on a clear ground.
  const int32_t side = kDemoPeakIconSide;
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 0);
  for (int32_t y = 2; y < side - 2; ++y) {
    // The triangle widens by half a pixel to each side per row, from 1 at the tip to side / 2 -
    // 1.5 in the last row, which leaves a clear column at both edges.
    const double half = (y - 2) * 0.5 + 1.0;
    for (int32_t x = 0; x < side; ++x) {
      if (fabs(x + 0.5 - side / 2.0) > half) continue;
      uint8_t* px = &rgba[(static_cast<size_t>(y) * side + x) * 4];
      const bool snow = y < side / 3;
      px[0] = snow ? 255 : kDemoPeakIconRgb[0];
      px[1] = snow ? 255 : kDemoPeakIconRgb[1];
      px[2] = snow ? 255 : kDemoPeakIconRgb[2];
      px[3] = 255;
    }
  }
  // Pixels here are either fully opaque or all zero, so straight and premultiplied alpha are the
  // same and no conversion is needed as it is for text.
  return orvo_common::MakeSharedImage(side, side, rgba);
}

// Without `rgba` it only measures; with it, it also draws into a `width` x `height` buffer. Both
// ways move the pen alike and return the width with the border on both sides. Both callers hold
// mutex_ while it runs.
double DemoSpriteTextService::Lay(const std::string& text, const GLHostPoiStyleDesc& font, std::vector<uint8_t>* rgba,
                                  int32_t width, int32_t height) {
  const float size = static_cast<float>(font.fontSize > 0 ? font.fontSize : orvo_common::kPoiDefaultFontSize);
  const uint32_t style = font.boldFont != 0 ? kBoldFontStyle : kRegularFontStyle;
  double pen = kBorder;
  for (char ch : text) {
    // Each byte is taken as one UTF-16 unit, so names are limited to Latin-1 and UTF-8 sequences
    // are not joined. The unsigned cast stops sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    const uint16_t unit = static_cast<uint8_t>(ch);
    glyph::GlyphDataRequest request;
    request.units = &unit;
    request.count = 1;
    request.font = glyph::Font(nullptr, glyph::FontStyle(style), size);
    glyph::GlyphMetrics metrics;
    // A character without metrics is left out and takes no room, in measuring and drawing alike.
    if (!fonts_->loadGlyphMetrics(request, metrics)) continue;
    if (rgba != nullptr) {
      request.metrics = &metrics;
      glyph::GlyphRasterData raster;
      if (fonts_->loadGlyphRaster(request, raster) && raster.bitmap != nullptr && raster.bitmap->hasData() &&
          raster.bitmap->pixelMode() == glyph::kPixelModeCoverage) {
        const glyph::GlyphBitmap& bitmap = *raster.bitmap;
        const int32_t w = bitmap.width(), h = bitmap.height();
        const int32_t left = static_cast<int32_t>(lround(pen + metrics.l));
        const int32_t top = kBorder + static_cast<int32_t>(lround(metrics.t));
        // The loops read w x h bytes with no padding between rows, so a smaller buffer is not
        // drawn from.
        if (bitmap.size() >= static_cast<uint32_t>(w) * static_cast<uint32_t>(h)) {
          // The border first (each covered pixel's neighbours), then the text.
          for (int pass = 0; pass < 2; ++pass) {
            for (int32_t gy = 0; gy < h; ++gy) {
              for (int32_t gx = 0; gx < w; ++gx) {
                const uint8_t coverage = bitmap.data()[static_cast<size_t>(gy) * w + gx];
                if (coverage == 0) continue;
                for (int32_t dy = -kBorder; dy <= kBorder; ++dy) {
                  for (int32_t dx = -kBorder; dx <= kBorder; ++dx) {
                    // Only the first pass spreads to the neighbours; spreading in the second would
                    // paint the text over its own border.
                    if (pass == 1 && (dx != 0 || dy != 0)) continue;
                    const int32_t x = left + gx + dx, y = top + gy + dy;
                    // Clips glyphs that overhang the image, including the tail of a name cut at
                    // kMaxTextPixels.
                    if (x < 0 || y < 0 || x >= width || y >= height) continue;
                    // A pixel beside several covered ones is blended once for each, so the border
                    // builds up: two blends at half coverage give about 0.75.
                    Blend(&(*rgba)[(static_cast<size_t>(y) * width + x) * 4],
                          pass == 0 ? font.fontBorderColor : font.fontColor, coverage);
                  }
                }
              }
            }
          }
        }
      }
    }
    // Advances even when the glyph had no usable raster, such as a space, so the drawn width
    // agrees with the measured one.
    pen += metrics.ad;
  }
  return pen + kBorder;
}

// Leaves the block unchanged when the fonts are not ready.
void DemoSpriteTextService::CalculateTextBoundSize(GLHostTextBlock* block, const GLHostTextStyle& /*style*/,
                                                   const GLHostPoiStyleDesc& font) {
  if (block == nullptr || !fonts_->ready()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The same fallback size as in Lay; the two must agree, or the height would not suit the glyphs
  // drawn.
  const double size = font.fontSize > 0 ? font.fontSize : orvo_common::kPoiDefaultFontSize;
  block->width = std::min<double>(ceil(Lay(block->text, font, nullptr, 0, 0)), kMaxTextPixels);
  // At font size 12 this is ceil(15.6) + 2 = 18 pixels.
  block->height = ceil(size * kLineHeight) + 2 * kBorder;
}

void DemoSpriteTextService::GenerateTextBitmap(GLHostTextBlock* block, const GLHostTextStyle& style,
                                               const GLHostPoiStyleDesc& font) {
  // Must run before the lock is taken: it locks mutex_ itself, and a std::mutex locked twice by
  // one thread is undefined behaviour, typically a deadlock.
  CalculateTextBoundSize(block, style, font);
  // Written as negated comparisons so that a NaN size is refused too.
  if (block == nullptr || !(block->width >= 1.0) || !(block->height >= 1.0)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t w = static_cast<int32_t>(block->width), h = static_cast<int32_t>(block->height);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  Lay(block->text, font, &rgba, w, h);
  // Straight alpha to the premultiplied pixels the sprites blend.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // The product is computed as int, so it cannot overflow a byte, and the division rounds down:
    // 200 at alpha 128 becomes 100.
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>(rgba[i + c] * rgba[i + 3] / 255);
  }
  block->bitmap = orvo_common::MakeSharedImage(w, h, rgba);
}

// Features are made at a tile's first request and kept in made_, so later requests hand out the
// same objects. Results are appended to `out`, and a key listed twice is appended twice; the
// return value tells whether this call added anything.
bool DemoPoiSource::QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>& tileKeys) {
  const size_t before = out->size();
  for (uint64_t key : tileKeys) {
    auto found = std::find_if(made_.begin(), made_.end(), [key](const auto& entry) { return entry.first == key; });
    if (found == made_.end()) {
      uint32_t level = 0, x = 0, y = 0;
      UnpackTileKey(key, &level, &x, &y);
      // Tiles deeper than level 20 are skipped, so the exponent below is never negative.
      if (level > static_cast<uint32_t>(kWorldLevel)) continue;
      // At level 18 a tile spans 256 x 4 = 1024 units, so in column 3 the peak lies at x = 3584
      // and the hut at about 3379.
      const double span = ldexp(kLevel20TileUnits, kWorldLevel - static_cast<int32_t>(level));
      PoiFeatureList features;
      auto peak = std::make_shared<PoiFeature>();
      peak->x = (x + 0.5) * span;
      peak->y = (y + 0.5) * span;
      peak->key = PoiFeatureKey(peak->x, peak->y);
      // Peaks get ids 7700000 to 7700999, and the 1000 added for huts puts theirs in the next
      // thousand.
      peak->poiId = kDemoPoiIdBase + key % 1000;
      // Tile x = 2, y = 1 gives 7 % 6 = 1, "Black Crag".
      peak->name = kPeakNames[(x * 3 + y) % (sizeof(kPeakNames) / sizeof(kPeakNames[0]))];
      peak->type = kDemoPoiTypePeak;
      peak->priority = kPeakPriority;
      peak->minZoom = kDemoPoiMinZoom;
      peak->maxZoom = kDemoPoiMaxZoom;
      features.push_back(peak);
      // The hut starts as a copy of the peak and keeps its zoom range; a field added to the peak
      // is inherited unless it is overwritten here. The key is derived from the position, so it is
      // made again after the move.
      auto hut = std::make_shared<PoiFeature>(*peak);
      hut->x = (x + kHutAcross) * span;
      hut->y = (y + kHutDown) * span;
      hut->key = PoiFeatureKey(hut->x, hut->y);
      hut->poiId = peak->poiId + 1000;
      hut->name = "Hut";
      hut->type = kDemoPoiTypeHut;
      hut->priority = kHutPriority;
      features.push_back(hut);
      made_.emplace_back(key, std::move(features));
      // The search ended at end(), and adding an entry may move the vector's storage, so the
      // iterator is taken anew.
      found = made_.end() - 1;
    }
    out->insert(out->end(), found->second.begin(), found->second.end());
  }
  return out->size() > before;
}

orvo_common::PoiIconStyleTable DemoPoiStyles() {
  orvo_common::PoiIconStyleTable table;
  auto peak = std::make_shared<orvo_common::PoiIconStyleEntry>();
  peak->mainKey = kDemoPoiTypePeak;
  orvo_common::PoiIconStyle icon;
  icon.iconId = 1;
  icon.iconName = kDemoPeakIconName;
  icon.iconWidth = icon.iconHeight = kDemoPeakIconSide;
  icon.iconBaseSize = orvo_common::kPoiIconBaseSize;
  icon.fontSize = kDemoPeakFontSize;
  icon.bold = 1;
  icon.textColor = kDemoSpriteTextColor;
  icon.textStrokeColor = kDemoSpriteTextBorderColor;
  icon.labelGapY = kIconGapY;
  peak->styles.push_back(icon);
  auto hut = std::make_shared<orvo_common::PoiIconStyleEntry>();
  // This style names no icon, so only text settings are given for huts.
  hut->mainKey = kDemoPoiTypeHut;
  orvo_common::PoiIconStyle name;
  name.fontSize = kDemoHutFontSize;
  name.textColor = kDemoSpriteTextColor;
  name.textStrokeColor = kDemoSpriteTextBorderColor;
  hut->styles.push_back(name);
  // Each value is an index into `styles`, where 0 is the single style added above. Levels below 3
  // keep the entry's default, in line with the features' own minZoom.
  for (int z = static_cast<int>(kDemoPoiMinZoom); z < orvo_common::kPoiZoomLevelCount; ++z) {
    peak->zoomIndex[z] = 0;
    hut->zoomIndex[z] = 0;
  }
  table[orvo_common::poiCategoryKey(kDemoPoiTypePeak, 0)] = peak;
  table[orvo_common::poiCategoryKey(kDemoPoiTypeHut, 0)] = hut;
  return table;
}

}  // namespace demo_host
