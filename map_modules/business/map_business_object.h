// Business objects: latest-value mailboxes of a map view's settings, numbered
// 0 to 7 and owned by the view's message manager. A set (any thread) copies
// the request under the object's mutex, marks the object pending and asks
// the view to render; the logic frame's process takes the pending value out
// under the mutex and applies it outside the lock. A second set before the
// frame overwrites the first, except that a map mode state's force flag is
// ORed and internal textures are kept per texture type.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/business/map_business_data_types.h"
#include "qtk/lock.h"

namespace veld {

class IMapView;
class IMapBusinessDataObserver;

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

// ---------------------------------------------------------------------------

class MapBusinessObject {
 public:
  MapBusinessObject() {}
  virtual ~MapBusinessObject() {}
  MapBusinessObject(const MapBusinessObject&) = delete;
  MapBusinessObject& operator=(const MapBusinessObject&) = delete;

  // Logic thread: applies the pending value (nothing with a null view or
  // without a pending value).
  virtual void process(IMapView* view) = 0;

  bool isPending();

 protected:
  // Asks the view to render (reason code) and gives its engine id.
  static void requireRender(IMapView* view, int32_t reason);
  static int32_t engineIdOf(IMapView* view);

  qtk::Mutex m_mutex;
  uint8_t m_pending = 0;
};

// 0: refreshes the base map.
class Business_RefreshRequest : public MapBusinessObject {
 public:
  void set(IMapView* view);
  bool take();
  void process(IMapView* view) override;
};

// 1: dynamic sky.
class Business_SetDynamicSky : public MapBusinessObject {
 public:
  void set(IMapView* view, const MsgDataDynamicSky& sky);
  bool take(MsgDataDynamicSky* out);
  void process(IMapView* view) override;

 private:
  MsgDataDynamicSky m_value;
};

// 2: custom style path; a path of 0 or more than 255 bytes is refused.
class Business_SetCustomPath : public MapBusinessObject {
 public:
  // False when the path was refused.
  bool set(IMapView* view, const CustomStylePath& path);
  bool take(CustomStylePath* out);
  void process(IMapView* view) override;

 private:
  CustomStylePath m_value;
};

// 3: map mode, time and state; force is ORed until applied.
class Business_SetMapModeState : public MapBusinessObject {
 public:
  void set(IMapView* view, const SetMapModeState& value, IMapBusinessDataObserver* listener);
  // Takes the pending record and listener; false (nothing written) when
  // nothing is pending.
  bool take(SetMapModeState* out, IMapBusinessDataObserver** listener);
  void process(IMapView* view) override;

 private:
  SetMapModeState m_value;
  IMapBusinessDataObserver* m_listener = nullptr;
};

// 4: 3D filter with day and night colour tables.
class Business_Set3DFilter : public MapBusinessObject {
 public:
  void set(IMapView* view, const MsgData3DFilter& filter);
  bool take(Pending3DFilter* out);
  void process(IMapView* view) override;

 private:
  Pending3DFilter m_value;
};

// 5: language.
class Business_SetLanguage : public MapBusinessObject {
 public:
  void set(IMapView* view, const MsgDataLanguage& language);
  bool take(MsgDataLanguage* out);
  void process(IMapView* view) override;

 private:
  MsgDataLanguage m_value;
};

// 7: internal textures by texture type; empty bytes cancel a pending texture
// of the type.
class Business_SetInternalTexture : public MapBusinessObject {
 public:
  void set(IMapView* view, const MsgDataInternalTexture& texture);
  // The pending textures in ascending order of type.
  bool take(std::vector<InternalTextureRecord>* out);
  void process(IMapView* view) override;

 private:
  std::map<int32_t, InternalTextureRecord> m_textures;
};

// Makes the business object of a number (null for 6 and unknown numbers).
std::unique_ptr<MapBusinessObject> CreateMapBusinessObject(int32_t index);

}  // namespace veld
