// Records and byte layouts of the per-view framework's map operations
// (CZvOrvoFramework, zv_orvo_framework_operations.cpp): the point-light message with
// its decoder, the tile-name list the host reads, and the camera frame of
// the augmented-reality foot view. Each decoder of outside bytes checks
// every length and offset first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "map_modules/framework/view_framework/business/zv_business_values.h"
#include "qtk/screen_rect.h"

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

class CZvOrvoFramework;
namespace maco {
struct IndoorBuilding;
}  // namespace maco
namespace veld {
struct MapModeState;
struct MapParameter;
struct MsgData3DFilter;
}  // namespace veld

// The operations the map view and its messages apply to the per-view
// framework: the map and text scales, the mode state, the active indoor
// building, point lights, language, viewport changes, host textures, the
// tile and service names, the 3D filter, the screen rectangle and business
// data. A part of the framework, which it works on.
class CZvMapOperations {
 public:
  explicit CZvMapOperations(CZvOrvoFramework& framework) : m_framework(framework) {}
  CZvMapOperations(const CZvMapOperations&) = delete;
  CZvMapOperations& operator=(const CZvMapOperations&) = delete;

  // The map scale at which a host's `lonPerPixel` degrees of longitude per
  // pixel show at zoom `level`: the world units of that span over the
  // current camera's units per pixel at the level; 1.0 (with a warning)
  // for a level outside 3..20, a span outside (0, 360) or no camera.
  float adaptMapScreenToLon(double lonPerPixel, int32_t level) const;
  // A longitude span in (0, 360) replaces the map scale by its adapted
  // value; each positive value that differs from the current one by more
  // than 1e-6 is applied (camera scale, text scale with the label margins,
  // density), then labels, the POI cache and the scenes learn of it.
  void SetMapScaleAndTextScale(float mapScale, float lonPerPixel, float textScale, float density);
  // The new mode, time and state (the flag is not compared) go to the
  // engine parameters 19, 20, 23, 45 and 46; navigation starts and ends
  // are told to the map cache controller.
  void UpdateMapModeState(const veld::MapModeState& state);
  // Activates the building in its indoor scene, or deactivates it when its
  // id begins with "-1"; null does nothing.
  void SetActiveBuildingInfo(maco::IndoorBuilding* building);
  // Sets, switches off or removes a point or spot light of the view.
  void setPointLight(const MsgDataSetPointLight& message);
  // The lights take the settings of the new zoom level.
  void UpdateLightsForLevel(int32_t previous, int32_t level);
  void SetLanguage(const std::string& language, int32_t languageType);
  void OnViewportChanged();
  // Texture data handed in by the host; false when no texture took it.
  bool SetTextureData(const CZvTextureDataBlock& block, int32_t type, const std::string& name, bool flag);
  // The bytes of the traffic texture's image; false when there are none.
  bool GetTrafficTextureData(std::vector<uint8_t>* out);
  bool IsTextureReady(const std::string& name);
  // The quadkey names of the tiles the layer type's scene shows (see
  // WriteTileNames), and the names of the indoor services: type 25 the car
  // park's, type 35 the detailed indoor map's visible buildings, written by
  // their scene (the buffer stays zeroed without the service or its scene).
  void GetTileNames(uint8_t* buffer, int32_t length, int32_t layerType);
  void GetServiceNames(uint8_t* buffer, int32_t length, int32_t type);
  // With `enable`, the user parameters keep a copy of the 3D filter record
  // without its colour tables (those travel in messages of their own);
  // without it nothing changes.
  void Set3DFilter(bool enable, const veld::MsgData3DFilter& record);
  // The screen rectangle (left, top, right, bottom): the current camera's
  // pixel viewport as UpdateScreenRect last took it (all zero before, or
  // without a camera). Any thread: the view's GL thread sizes its HUD frame
  // buffer by it.
  veld::Rect<int32_t> GetScreenRect();
  // Takes the screen rectangle from the current camera: the view's logic
  // frame once its posture has set the camera, and every viewport change.
  void UpdateScreenRect();
  // Business data, forwarded to the message consumer; the values of the
  // kept types (CZvBusinessValues) are kept as they are applied.
  void ProcessBusiness(int32_t type, int32_t value1, int32_t value2, int32_t value3, int32_t value4);
  bool GetBusinessParameter(int32_t type, veld::MapParameter* out);
  // The business values the host set: the last record applied for a kept
  // type (zeros before any). Any thread.
  const CZvBusinessValues& GetBusinessValues() const { return m_businessValues; }
  CZvBusinessValues& GetBusinessValues() { return m_businessValues; }

 private:
  CZvOrvoFramework& m_framework;
  CZvBusinessValues m_businessValues;
  std::mutex m_screenRectMutex;
  veld::Rect<int32_t> m_screenRect;  // guarded by m_screenRectMutex
};
