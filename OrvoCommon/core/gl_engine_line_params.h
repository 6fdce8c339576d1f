// The parameter records of the map engine's own overlays that the SDK
// overlay engine hands over. The parameter record of a polyline overlay the map engine draws in its
// own passes, as the SDK overlay engine's engine line renderer fills it:
// only the width and the points are set here; the other fields travel with
// their defaults and mean what the engine makes of them. The record is
// copied whole (lists included) each time it is handed over.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

// Bytes of the record's reserved tail.
inline constexpr int32_t kEnginePolylineTailBytes = 37;

struct EnginePolylineParams {
  float width = 20.0f;
  float secondWidth = 30.0f;
  uint32_t colorA = 0xff0000ffu;  // ARGB
  uint32_t colorB = 0x00ff00ffu;
  std::vector<double> points;  // (x, y) world units
  std::vector<uint32_t> colorListA;
  std::vector<uint32_t> colorListB;
  int32_t textureIdA = -1;
  int32_t textureIdB = -1;
  std::array<uint8_t, 4> flags{{1, 1, 0, 1}};
  uint16_t flagWord = 1;
  uint8_t flagByte = 0;
  std::array<uint8_t, kEnginePolylineTailBytes> tail{};
};

// The parameters of an arrow overlay the map engine draws for a raised
// navigation arrow; colours ARGB, points level-20 world units as integers
// (x, y, x, y, ...).
struct EngineArrowParams {
  float width = 75.0f;
  uint32_t topColor = 0xffffffffu;
  uint32_t sideColor = 0xaa00ac92u;
  uint32_t reserved = 0;
  int32_t textureIds[3] = {0, 0, 0};
  std::vector<int32_t> points;
  bool visible = true;
};

// Icon kind of a texture handed to the map engine: raw RGBA pixels.
inline constexpr int32_t kEngineTextureRgba = 2;

// A texture the map engine keeps under `id` for its own overlays (the
// raised arrow's built-in images): RGBA pixels, rows from the top, borrowed
// for the call.
struct EngineTextureRecord {
  int32_t id = 0;
  const uint8_t* pixels = nullptr;
  int32_t byteLength = 0;
  int32_t bytesPerPixel = 4;
  int32_t width = 0;
  int32_t height = 0;
  int32_t iconKind = kEngineTextureRgba;
  bool mipmaps = true;
};
