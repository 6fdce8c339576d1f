// Records and byte layouts of the per-view framework's map operations
// (CZvOrvoFramework, zv_map_operations.cpp): the point-light message with
// its decoder, the tile-name list the host reads, and the camera frame of
// the augmented-reality foot view. Each decoder of outside bytes checks
// every length and offset first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Levels a point-light message carries (0..20).
inline constexpr int32_t kPointLightMessageLevels = 21;
// Bytes of one level entry and of the whole message in its outside form:
// four 32-bit words, two doubles, then the level entries (three floats,
// red, green, blue bytes, one unused byte, the height float).
inline constexpr size_t kPointLightLevelBytes = 20;
inline constexpr size_t kPointLightMessageBytes = 32 + kPointLightMessageLevels * kPointLightLevelBytes;

// Point-light operations, light types and coordinate kinds.
inline constexpr int32_t kPointLightOpOff = 0;
inline constexpr int32_t kPointLightOpSet = 1;
inline constexpr int32_t kPointLightOpRemove = 2;
inline constexpr int32_t kPointLightNoId = -1;
inline constexpr int32_t kPointLightCoordP20 = 1;

struct MsgDataSetPointLightLevel {
  float first = 0.0f;
  float second = 0.0f;
  float third = 0.0f;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  float height = 0.0f;
};

struct MsgDataSetPointLight {
  int32_t lightId = kPointLightNoId;
  int32_t lightType = 0;  // 0 point light, 1 spot light
  int32_t coordKind = 0;  // 1 level-20 world units, else degrees
  int32_t operation = kPointLightOpOff;
  double x = 0.0;
  double y = 0.0;
  MsgDataSetPointLightLevel levels[kPointLightMessageLevels];
};

// The message at the start of `size` bytes (little-endian); false when the
// bytes are fewer than kPointLightMessageBytes.
bool DecodePointLightMessage(const uint8_t* bytes, size_t size, MsgDataSetPointLight* out);

// The texture data the view hands in: the bytes and the block's extra data.
struct CZvTextureDataBlock {
  const uint8_t* data = nullptr;
  size_t size = 0;
  const uint8_t* extra = nullptr;
  size_t extraSize = 0;
};

// The two planes of a camera frame (texture data type 23): luminance of
// width x height bytes, then interleaved chroma of (width / 2) x
// (height / 2) pixels of two bytes.
struct CZvArFootPlanes {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t lumaOffset = 0;
  size_t lumaBytes = 0;
  size_t chromaOffset = 0;
  size_t chromaBytes = 0;
};
inline constexpr int32_t kTextureDataArFoot = 23;
inline constexpr size_t kArFootExtraBytes = 8;
// Splits a type-23 block; false (nothing to make) when the extra data gives
// no size (fewer than 8 bytes), a side is below 2 (no chroma plane) or
// above 65535 (no texture takes it), or the block holds fewer bytes than
// both planes need.
bool SplitArFootPlanes(const CZvTextureDataBlock& block, CZvArFootPlanes* out);

// Writes the quadkey names of `count` grid keys into `buffer` of `length`
// bytes: byte 0 the number of names written, then per name one length
// byte, its digits and a 0 byte. The buffer is zeroed first; a name that
// would reach the end of the buffer stops the list. Returns the number of
// names written (0 for a null buffer or a zero length, nothing written).
int32_t WriteTileNames(const uint64_t* keys, size_t count, uint8_t* buffer, size_t length);
// The quadkey of a grid key: `level` digits (bits 48-52), most significant
// first, each 2 x row bit + column bit (row bits 24-47, column bits 0-23);
// at most 20 digits.
std::string GridKeyQuadkey(uint64_t key);
// The scene whose tiles GetTileNames lists for a layer type (0: none).
int32_t TileNameSceneOfLayer(int32_t layerType);
