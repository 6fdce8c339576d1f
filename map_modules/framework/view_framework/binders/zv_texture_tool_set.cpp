/*
 * Paints two textures in memory: a strip of traffic colours and a white spot that fades out. For
 * the strip, GenerateTmcKey resolves the map mode and the line styles into one flat description,
 * hashes it and hands the bytes back. GenTmcTexture later paints from those same bytes, so the
 * image matches its key even if the mode has changed in between. The flow spot needs no
 * description. Nothing is kept between calls; what varies comes in through the environment and the
 * caller's data block.
 */
#include "map_modules/framework/view_framework/binders/zv_texture_tool_set.h"

#include <math.h>
#include <string.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/checksum.h"
#include "qtk/host_hooks.h"
#include "render/resources/texture_resource.h"

namespace veld {

namespace {

constexpr char kToolSetLogTag[] = "texture.async";
constexpr int kHostSinkErrorLevel = 4;

// Traffic band of each of the six styled statuses (style id i + 1).
constexpr int32_t kTmcSlotOfStatus[kTmcFilledBands] = {5, 1, 0, 2, 3, 4};

// Night and day palettes (slots 0-5, ARGB).
constexpr uint32_t kTmcAltColors[kTmcFilledBands] = {0xff90a3f1, 0xff90a3f1, 0xffe8d44a,
                                                     0xff887e51, 0xff373530, 0xffb4bbd3};
constexpr uint32_t kTmcNightNaviColors[kTmcFilledBands] = {0xff165e4e, 0xff165e4e, 0xff736e25,
                                                           0xff8a3046, 0xff6e1a4f, 0xff2c394a};
// Night palette for map states 4 and 15; it differs from kTmcNightColors in slots 0, 1 and 3.
constexpr uint32_t kTmcNightCarColors[kTmcFilledBands] = {0xff1b5749, 0xff1b5749, 0xff999332,
                                                          0xffa2463d, 0xff751c33, 0xff2c394a};
constexpr uint32_t kTmcDayNaviColors[kTmcFilledBands] = {0xff99e6bd, 0xff99e6bd, 0xffe3d158,
                                                         0xffff867f, 0xffff867f, 0xffe8e8e8};
constexpr uint32_t kTmcNightColors[kTmcFilledBands] = {0xff1c6e5b, 0xff1c6e5b, 0xff999332,
                                                       0xffa93b56, 0xff751c33, 0xff2c394a};
// The one palette here whose slots 0 and 1 differ.
constexpr uint32_t kTmcDayColors[kTmcFilledBands] = {0xff11c372, 0xff12d17a, 0xffffc91b,
                                                     0xffff5252, 0xff9f2222, 0xffd3d3d3};

// Map states in which the alternative palette never applies.
constexpr int32_t kTmcNoAltStates[] = {1, 3, 4, 6, 7, 13, 14, 15, 23, 24};

// Indexed by the distance step of GenFlowTexture, which is capped at 7; the last entry must stay 0
// so that the spot ends fully transparent.
constexpr uint8_t kFlowAlphaRamp[8] = {255, 219, 183, 146, 110, 73, 37, 0};

constexpr int32_t kNightTime = 1;
// 8 bands of 16 rows make 128 rows; the two bands without a status take rows 96 to 127 and stay
// transparent.
constexpr int32_t kTmcImageRows = AutoGenTextureDataTMC::kBands * kTmcBandRows;
constexpr int32_t kRgbaBytes = 4;

// An ARGB colour as RGBA bytes in memory with `alpha`.
void PutPixel(uint8_t* pixel, uint32_t argb, uint8_t alpha) {
  // The alpha byte of `argb` is ignored in favour of `alpha`: 0xff165e4e with alpha 0 is stored as
  // 16 5e 4e 00.
  pixel[0] = static_cast<uint8_t>(argb >> 16);
  pixel[1] = static_cast<uint8_t>(argb >> 8);
  pixel[2] = static_cast<uint8_t>(argb);
  pixel[3] = alpha;
}

// Gives the image a zeroed buffer, 128 x 128 x 4 = 65536 bytes for the strip. If the resize fails,
// the old pixels are already released while size and format keep their former values, so the image
// must not be used after false.
bool AllocateRgba(vitrel::ImageData* image, int32_t width, int32_t height) {
  const uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * kRgbaBytes;
  image->data.Release();
  if (!image->data.Resize(bytes)) return false;
  memset(image->data.data(), 0, bytes);
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->mip_levels = 0;
  image->format = vitrel::kPixelFormatRGBA8;
  return true;
}

}  // namespace

// Needs the engine switch, a map state outside the excluded list, and a time other than night.
// Without an environment the answer is false.
bool CTextureToolSet::UseAltTmcPalette(TextureToolEnvironment* env, const MapModeState& state) {
  if (env == nullptr || !env->IsAltTmcPaletteOn()) return false;
  for (int32_t s : kTmcNoAltStates) {
    if (state.mapState == s) return false;
  }
  return state.mapTime != kNightTime;
}

// `alt` wins over time and state, so callers settle those first through UseAltTmcPalette. State
// 20, for example, takes the navigation palettes, but it is not excluded from the alternative one
// and gets that by day when the switch is on.
void CTextureToolSet::GetDefaultTmcColors(const MapModeState& state, bool alt, uint32_t colors[kTmcFilledBands]) {
  const bool night = state.mapTime == kNightTime;
  const int32_t s = state.mapState;
  const uint32_t* palette;
  if (alt) {
    palette = kTmcAltColors;
  } else if (night && (s == 1 || s == 14 || s == 20)) {
    palette = kTmcNightNaviColors;
  } else if (night && (s == 4 || s == 15)) {
    palette = kTmcNightCarColors;
  } else if (!night && (s == 1 || s == 4 || s == 14 || s == 15 || s == 20)) {
    palette = kTmcDayNaviColors;
  } else {
    palette = night ? kTmcNightColors : kTmcDayColors;
  }
  memcpy(colors, palette, sizeof(uint32_t) * kTmcFilledBands);
}

// `data` must arrive zeroed: border fields are written only for statuses with a usable style, and
// the two unfilled bands not at all.
bool CTextureToolSet::GenTmcTextureData(TextureToolEnvironment* env, int32_t type, const MapModeState& state,
                                        AutoGenTextureDataTMC* data) {
  const bool alt = UseAltTmcPalette(env, state);
  uint32_t defaults[kTmcFilledBands];
  GetDefaultTmcColors(state, alt, defaults);
  for (int32_t i = 0; i < kTmcFilledBands; ++i) {
    // Styles 1 to 6 serve the normal palette and 7 to 12 the alternative one. The slot does not
    // follow the id: style 1 fills slot 5 and style 3 fills slot 0.
    const int32_t styleId = i + 1 + (alt ? kTmcAltStyleOffset : 0);
    const int32_t slot = kTmcSlotOfStatus[i];
    uint32_t color = defaults[slot];
    TmcLineStyle style;
    if (env != nullptr && env->GetTmcLineStyle(styleId, &style)) {
      if (style.kind == kTmcLineStyleKind) {
        color = style.fillColor;
        data->borderColor[slot] = style.borderColor;
        // The style's width is the share of the body left to the fill, and the rest becomes border
        // on both sides. Width 75 gives floor(0.25 * 8 + 0.5) = 2 pixels a side; width 100 gives
        // 0. At 1 or below the border width stays 0.
        if (style.width > 1.0f) {
          float share = style.width / 100.0f;
          share = share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
          const int32_t width = static_cast<int32_t>(floorf((1.0f - share) * kTmcMaxBorderWidth + 0.5f));
          data->borderWidth[slot] = width < kTmcMaxBorderWidth ? width : kTmcMaxBorderWidth;
        }
      }
    } else {
      // A missing style is not fatal: the slot keeps its default colour and has no border.
      VELD_LOGE(kToolSetLogTag, "no tmc style, %d", styleId);
      if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
        sink->Log("map", kToolSetLogTag, __PRETTY_FUNCTION__, __LINE__, 0, kHostSinkErrorLevel, "no tmc style, %d",
                  styleId);
      }
    }
    // Copied bytewise so that R, G, B lie in memory order on any endianness; the alpha travels
    // separately as 0 to 255.
    uint8_t rgb[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color),
                      0};
    memcpy(&data->rgb[slot], rgb, sizeof(rgb));
    data->alpha[slot] = static_cast<int32_t>(color >> 24);
  }
  data->bodyStart = kTmcBodyStart;
  data->bodyWidth = kTmcBodyWidth;
  data->type = type;
  return true;
}

void CTextureToolSet::GenerateTmcKey(TextureToolEnvironment* env, int32_t type, uint64_t* key,
                                     std::vector<uint8_t>* data) {
  // For the flow type `key` and `data` stay as the caller passed them.
  if (type == kTextureTypeFlow) return;
  AutoGenTextureDataTMC tmc;
  // The hash covers the whole struct, so unfilled bands and absent borders must be zero, or equal
  // descriptions would get different keys.
  memset(&tmc, 0, sizeof(tmc));
  const MapModeState state = env != nullptr ? env->GetMapModeState() : MapModeState();
  GenTmcTextureData(env, type, state, &tmc);
  *key = qtk::MurmurHash64B(&tmc, sizeof(tmc), kTmcKeySeed);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&tmc);
  data->assign(bytes, bytes + sizeof(tmc));
}

bool CTextureToolSet::GenAutoTexture(TextureToolEnvironment* env, int32_t type, std::vector<uint8_t>* data,
                                     vitrel::ImageData* image) {
  if (type == kTextureTypeFlow) return GenFlowTexture(image);
  return GenTmcTexture(env, data, image);
}

bool CTextureToolSet::GenTmcTexture(TextureToolEnvironment* env, std::vector<uint8_t>* data, vitrel::ImageData* image) {
  // A block that is not one whole description is replaced by a fresh one.
  if (data->size() != sizeof(AutoGenTextureDataTMC)) {
    // The recomputed key is dropped; only the bytes are wanted here.
    uint64_t key = 0;
    GenerateTmcKey(env, kTextureTypeTraffic, &key, data);
  }
  AutoGenTextureDataTMC tmc;
  memcpy(&tmc, data->data(), sizeof(tmc));
  // The layout is fixed; a description with another layout is refused.
  if (tmc.bodyStart != kTmcBodyStart || tmc.bodyWidth != kTmcBodyWidth) return false;
  // 16 * 8 = 128 pixels. With the layout check passed, the body covers columns 96 to 111, and its
  // outer neighbours 95 and 112 also lie inside the row.
  const int32_t width = tmc.bodyWidth * AutoGenTextureDataTMC::kBands;
  if (!AllocateRgba(image, width, kTmcImageRows)) return false;
  uint8_t* pixels = static_cast<uint8_t*>(image->data.data());
  for (int32_t band = 0; band < AutoGenTextureDataTMC::kBands; ++band) {
    uint8_t rgb[4];
    memcpy(rgb, &tmc.rgb[band], sizeof(rgb));
    int32_t n = tmc.borderWidth[band];
    // The bytes come from the caller, so the width is clamped again; beyond 8 the two borders
    // would overlap within the 16-pixel body.
    n = n < 0 ? 0 : (n > kTmcMaxBorderWidth ? kTmcMaxBorderWidth : n);
    const uint32_t border = tmc.borderColor[band];
    for (int32_t row = band * kTmcBandRows; row < (band + 1) * kTmcBandRows; ++row) {
      uint8_t* line = pixels + static_cast<size_t>(row) * width * kRgbaBytes;
      for (int32_t x = 0; x < width; ++x) {
        // The colour fills the full row, even where alpha is 0, so that interpolation at the
        // body's edge does not blend in black.
        memcpy(line + x * kRgbaBytes, rgb, 3);
        line[x * kRgbaBytes + 3] = 0;
      }
      if (border != 0 && n != 0) {
        // The border colour's R, G, B land in memory order; the outer
        // pixels stay transparent.
        const uint32_t c = border;
        // Columns 95 and 112 take the border colour at alpha 0, for the same reason as the fill
        // colour around the body.
        PutPixel(line + (tmc.bodyStart - 1) * kRgbaBytes, c, 0);
        PutPixel(line + (tmc.bodyStart + tmc.bodyWidth) * kRgbaBytes, c, 0);
        const uint8_t borderAlpha = static_cast<uint8_t>(border >> 24);
        for (int32_t i = 0; i < n; ++i) {
          PutPixel(line + (tmc.bodyStart + i) * kRgbaBytes, c, borderAlpha);
          // With n = 2 the borders cover columns 96, 97, 110 and 111, and the loop below makes 98
          // to 109 visible. With n = 8 the borders meet and that loop does not run.
          PutPixel(line + (tmc.bodyStart + tmc.bodyWidth - n + i) * kRgbaBytes, c, borderAlpha);
        }
      }
      for (int32_t x = tmc.bodyStart + n; x <= tmc.bodyStart + tmc.bodyWidth - n - 1; ++x) {
        line[x * kRgbaBytes + 3] = static_cast<uint8_t>(tmc.alpha[band]);
      }
    }
  }
  return true;
}

bool CTextureToolSet::GenFlowTexture(vitrel::ImageData* image) {
  if (!AllocateRgba(image, kFlowTextureWidth, kFlowTextureHeight)) return false;
  uint8_t* pixels = static_cast<uint8_t*>(image->data.data());
  for (int32_t y = 0; y < kFlowTextureHeight; ++y) {
    for (int32_t x = 0; x < kFlowTextureWidth; ++x) {
      // The centre lies between pixels, so columns 15 and 16 both give dx 0 and the spot is
      // symmetric.
      const int32_t dx = static_cast<int32_t>(floorf(fabsf(x - 15.5f)));
      const int32_t dy = static_cast<int32_t>(floorf(fabsf(y - 23.5f)));
      // Sideways distance counts double, which makes the spot taller than wide. Pixel (14, 22) has
      // dx 1 and dy 1, so step 3 and alpha 146.
      int32_t step = 2 * dx + dy;
      step = step < 7 ? step : 7;
      uint8_t* p = pixels + (static_cast<size_t>(y) * kFlowTextureWidth + x) * kRgbaBytes;
      p[0] = p[1] = p[2] = 255;
      p[3] = kFlowAlphaRamp[step];
    }
  }
  return true;
}

}  // namespace veld
