// The requests a map view's business objects take (map_business_object.h),
// with the objects' numbers: what a business-data record carries to them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace veld {

// Business object numbers.
enum MapBusinessObjectIndex : int32_t {
  kBusinessRefreshRequest = 0,
  kBusinessDynamicSky = 1,
  kBusinessCustomPath = 2,
  kBusinessMapModeState = 3,
  kBusiness3DFilter = 4,
  kBusinessLanguage = 5,
  kBusinessSkyBox = 6,  // no object
  kBusinessInternalTexture = 7,
};

// Internal texture types the engine's host calls set.
inline constexpr int32_t kInternalTextureBackground = 3;
inline constexpr int32_t kInternalTextureSky = 14;
inline constexpr int32_t kInternalTextureTraffic = 21;
inline constexpr int32_t kInternalTextureCustomStyle = 31;
// Texture type of an internal texture that is applied on the GL thread.
inline constexpr int32_t kInternalTextureRenderType = 20;
// Internal texture types of the 3D filter's colour tables.
inline constexpr int32_t kInternalTextureDayLUT = 74;
inline constexpr int32_t kInternalTextureNightLUT = 75;

// Longest custom style path, in bytes.
inline constexpr size_t kCustomStylePathMax = 255;

struct MsgDataDynamicSky {
  uint8_t isOn = 1;
  uint8_t bMakeCubeMap = 1;
  float sunDirection[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct CustomStylePath {
  std::string path;  // 1 to 255 bytes
};

// A new filter record's maximum colour count and image height.
inline constexpr int32_t k3DFilterDefaultMaxColors = 1;
inline constexpr int32_t k3DFilterDefaultImageHeight = 1;

// Colour tables are borrowed in a request; the object keeps copies.
struct MsgData3DFilter {
  uint8_t isOn = 0;
  const uint8_t* bufferDayLUT = nullptr;
  int32_t bufferDayLUTLen = 0;
  const uint8_t* bufferNightLUT = nullptr;
  int32_t bufferNightLUTLen = 0;
  int32_t colors = 0;
  int32_t maxColors = k3DFilterDefaultMaxColors;
  int32_t imageWidth = 0;
  int32_t imageHeight = k3DFilterDefaultImageHeight;
};

// The 3D filter value as the object holds it (owned tables, each with a
// trailing zero byte beyond its length).
struct Pending3DFilter {
  uint8_t isOn = 0;
  std::vector<uint8_t> dayLUT;
  int32_t dayLUTLen = 0;
  std::vector<uint8_t> nightLUT;
  int32_t nightLUTLen = 0;
  int32_t colors = 0;
  int32_t maxColors = k3DFilterDefaultMaxColors;
  int32_t imageWidth = 0;
  int32_t imageHeight = k3DFilterDefaultImageHeight;
};

struct MsgDataLanguage {
  std::string language = "zh-Hans";
  int32_t value = 0;
};

// A request for an internal texture; the bytes are borrowed.
struct MsgDataInternalTexture {
  std::string name;
  int32_t type = 0;
  uint8_t flag = 0;
  const uint8_t* buffer = nullptr;
  size_t bufferLen = 0;
};

// An internal texture as the object holds it and hands it to the view.
struct InternalTextureRecord {
  std::string name;
  int32_t type = 0;
  uint8_t flag = 0;
  std::vector<uint8_t> bytes;
};

}  // namespace veld
