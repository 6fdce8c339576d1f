// The textures the map needs that no file holds: the traffic strip (texture
// type 21: one 16-row band per traffic status, in the current style's
// colours) and the flow spot (texture type 45: white with an alpha
// fall-off). The texture binder asks for the traffic description when it
// keys a traffic request and for the images when it decodes one.
//
// Static functions; the view's logic thread (they read the view's mode
// state and styles through the given environment).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/param/map_mode_state.h"

namespace vitrel {
struct ImageData;
}  // namespace vitrel

namespace veld {

// Texture types the tool set generates.
inline constexpr int32_t kTextureTypeTraffic = 21;
inline constexpr int32_t kTextureTypeFlow = 45;

// The traffic description: held as the data block of a traffic request and
// hashed whole into its key. All fields 0 until filled; bands 6 and 7 are
// never filled.
struct AutoGenTextureDataTMC {
  static constexpr int32_t kBands = 8;
  int32_t bodyStart;
  int32_t bodyWidth;
  uint32_t rgb[kBands];  // bytes R, G, B, 0 in memory order
  int32_t alpha[kBands];
  uint32_t borderColor[kBands];  // ARGB; 0 = no border
  int32_t borderWidth[kBands];
  int32_t type;
};
static_assert(sizeof(AutoGenTextureDataTMC) == 140, "the traffic description is hashed as 140 bytes");

// One traffic line style record of the current style.
struct TmcLineStyle {
  int32_t kind = 0;  // 4 = a traffic line description
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  float width = 0.0f;  // percent
};

// What the tool set reads of its view.
class TextureToolEnvironment {
 public:
  virtual ~TextureToolEnvironment() {}
  virtual MapModeState GetMapModeState() = 0;
  // Boolean engine parameter 257 (alternative traffic palette).
  virtual bool IsAltTmcPaletteOn() = 0;
  // The traffic style record of `styleId`; false when the style has none.
  virtual bool GetTmcLineStyle(int32_t styleId, TmcLineStyle* out) = 0;
};

// Layout and palette numbers of the traffic and flow textures.
inline constexpr int32_t kTmcBodyStart = 96;
inline constexpr int32_t kTmcBodyWidth = 16;
inline constexpr int32_t kTmcBandRows = 16;
inline constexpr int32_t kTmcFilledBands = 6;
inline constexpr int32_t kTmcMaxBorderWidth = 8;
inline constexpr int32_t kTmcAltStyleOffset = 6;
inline constexpr uint32_t kTmcStyleCategory = 0x4e41;
inline constexpr uint32_t kTmcKeySeed = 0xee6b27ebu;
inline constexpr int32_t kTmcLineStyleKind = 4;
inline constexpr int32_t kFlowTextureWidth = 32;
inline constexpr int32_t kFlowTextureHeight = 48;

class CTextureToolSet {
 public:
  // For type 45 nothing. Otherwise the view's description for `type`, its
  // key (MurmurHash64B of the 140 bytes, seed kTmcKeySeed) and the bytes.
  static void GenerateTmcKey(TextureToolEnvironment* env, int32_t type, uint64_t* key, std::vector<uint8_t>* data);
  // Fills `data` for `type` in `state`. True.
  static bool GenTmcTextureData(TextureToolEnvironment* env, int32_t type, const MapModeState& state,
                                AutoGenTextureDataTMC* data);
  // The six default colours (slots 0-5, ARGB) of a mode state.
  static void GetDefaultTmcColors(const MapModeState& state, bool alt, uint32_t colors[kTmcFilledBands]);
  // Whether the alternative palette applies.
  static bool UseAltTmcPalette(TextureToolEnvironment* env, const MapModeState& state);
  // Type 45: the flow image; any other: the traffic image of `data` (an
  // empty or short block gets a fresh description). True on success.
  static bool GenAutoTexture(TextureToolEnvironment* env, int32_t type, std::vector<uint8_t>* data,
                             vitrel::ImageData* image);
  static bool GenTmcTexture(TextureToolEnvironment* env, std::vector<uint8_t>* data, vitrel::ImageData* image);
  static bool GenFlowTexture(vitrel::ImageData* image);
};

}  // namespace veld
