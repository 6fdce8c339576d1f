// The engine configuration document (map profile) of a map view: per-level
// camera limits in landscape and portrait, content and option masks,
// platform, grid, DPI, DEM, device, address, sky and debug tables. Four
// independent sets are kept; every read goes to the current one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/map_business_data_types.h"
#include "qtk/lock.h"
#include "style/service/orvo_srv_style_base.h"

struct cJSON;

namespace veld {
class IMapConfigView;

// The custom map-profile record of business data 97.
struct MsgDataCustomMapProfile;
}  // namespace veld

// Slot numbers of a configuration set.
enum ConfigTypeSlot : int32_t {
  kConfigStateLandscape = 0,
  kConfigStateLandscapeNavi = 1,
  kConfigStateVertical = 2,
  kConfigStateVerticalNavi = 3,
  kConfigContent = 4,
  kConfigPlatform = 7,
  kConfigGrid = 8,
  kConfigDpi = 9,
  kConfigDpiTest = 10,
  kConfigDpiVertical = 11,
  kConfigOption = 12,
  kConfigDeviceAttr = 13,
  kConfigUrlAddress = 14,
  kConfigShowSkyLandscape = 15,
  kConfigShowSkyVertical = 16,
  kConfigStateFlyMapLandscape = 17,
  kConfigStateFlyMapVertical = 18,
  kConfigDem = 19,
  kConfigDebug = 20,
};

inline constexpr int32_t kConfigSlotCount = 21;
inline constexpr int32_t kConfigSetCount = 4;
inline constexpr int32_t kProfileStateCount = 42;
// Largest inflated document accepted from a compressed profile.
inline constexpr size_t kConfigMaxInflatedSize = 16u * 1024u * 1024u;

// An item of a configuration table, made from one JSON record.
class CConfigItem {
 public:
  virtual ~CConfigItem() {}
  // Reads the record; the table index at which the item belongs, or -1 when
  // a member is missing.
  virtual int32_t parseRecord(const cJSON* record) = 0;
  // The item's value as a 32-bit word (float bits for float items); false
  // for kinds without a single value.
  virtual bool valueWord(int32_t* out) const {
    (void)out;
    return false;
  }
};

class CConfigItemBase : public CConfigItem {
 public:
  int32_t parseRecord(const cJSON* record) override;
  bool valueWord(int32_t* out) const override;
  int32_t order = -1;
  int32_t value = 0;
  char name[64] = {};
};

class CConfigItemFloat : public CConfigItem {
 public:
  int32_t parseRecord(const cJSON* record) override;
  bool valueWord(int32_t* out) const override;
  int32_t order = -1;
  float value = 0.0f;
  char name[64] = {};
};

class CCfgContentParam : public CConfigItemBase {
 public:
  int32_t parseRecord(const cJSON* record) override;
  int32_t priority = 0;
  uint64_t mask = 0;
};

class CCfgMapStateParam : public CConfigItem {
 public:
  int32_t parseRecord(const cJSON* record) override;
  int32_t landscape = 0;
  int32_t level = 3;
  float maxPitchAngle = 40.0f;
  float fovAngle = 60.0f;
  float horizonFar = 40.0f;
};

class CCfgDemParam : public CConfigItem {
 public:
  int32_t parseRecord(const cJSON* record) override;
  int32_t level = 3;
  float baseNormalScale = 0.3f;
  float normalScale = 1.0f;
  float elevationScale = 1.0f;
  float latitudeHideNormalLow = 55.0f;
  float latitudeHideNormalHigh = 60.0f;
};

class CCfgDeviceAttrParam : public CConfigItem {
 public:
  int32_t parseRecord(const cJSON* record) override;
  int32_t deviceId = 0;
  int32_t antialias = 1;
  int32_t samples = 4;
};

class CCfgUrlAddressParam : public CConfigItem {
 public:
  // Starts as the vector base-map data service (type 1).
  CCfgUrlAddressParam();
  // The built-in values of `type` (1 "bmd" or 2 "rtt"); false for others.
  bool setBuiltIn(int32_t type);
  int32_t parseRecord(const cJSON* record) override;
  int32_t type = 1;
  char name[64] = {};
  char url[256] = {};
  int32_t mode = 1;
};

class CCfgShowSkyParam : public CConfigItem {
 public:
  int32_t parseRecord(const cJSON* record) override;
  float minShowSkyPitch = 40.0f;
  float maxShowSkyPitch = 80.0f;
  float maxShowSkyPercent = 0.3f;
  float minShowSkyLevel = 15.5f;
};

// Maximum pitch (degrees), field of view (degrees), horizon far value.
struct CfgCameraParam {
  float maxPitchAngle = 0.0f;
  float fovAngle = 0.0f;
  float horizonFar = 0.0f;
};

struct CfgDemParam {
  float baseNormalScale = 0.0f;
  float normalScale = 0.0f;
  float elevationScale = 0.0f;
  float latitudeHideNormalLow = 0.0f;
  float latitudeHideNormalHigh = 0.0f;
};

// The level scale of the map core: units of a zoom level 0 to 22, 7 for
// any other level.
int32_t MapCoreLevelScale(int32_t level);

class CZvConfigManager {
 public:
  // A table of one slot: its items by index (null = none).
  using ItemTable = std::vector<std::unique_ptr<CConfigItem>>;

  CZvConfigManager();
  virtual ~CZvConfigManager();
  CZvConfigManager(const CZvConfigManager&) = delete;
  CZvConfigManager& operator=(const CZvConfigManager&) = delete;

  // Parses a document (plain JSON, or gzip-compressed and then inflated to
  // at most kConfigMaxInflatedSize bytes) into the current set; records add
  // to or replace what the set holds.
  void SetDataWithBuffer(const void* data, int32_t size);
  // Empties every table of the current set.
  void ResetCurrentSet();
  void SetCurrentSet(int32_t index);
  int32_t GetCurrentSet() const;
  bool IsLoaded() const;

  int32_t GetItemInt(int32_t slot, int32_t index);
  bool GetItemBool(int32_t slot, int32_t index);
  uint32_t GetContentMask(int32_t set);
  uint32_t GetOptionMask();

  bool GetStateCameraParam(bool landscape, bool navi, int32_t level, CfgCameraParam* out);
  bool GetConfigCameraParam(int32_t slot, int32_t level, CfgCameraParam* out);
  bool GetProfileCameraParam(bool landscape, bool navi, int32_t level, CfgCameraParam* out);
  void SetProfileStates(const veld::MsgDataCustomMapProfile* message);
  float GetScaleByLevel(int32_t level, int32_t type);
  bool GetDemParam(int32_t level, CfgDemParam* out);
  bool UpdateDeviceRatingProfile(veld::IMapConfigView* view, const veld::MsgDeviceRatingProfileParam* param);

  // The key of a slot ("" for the unnamed slots 5 and 6 and others).
  static const char* SlotKey(int32_t slot);
  // The item of the current set at `index` of `slot` exactly (no clamping);
  // null when absent. For tests and readers of the stored-only slots.
  const CConfigItem* PeekItem(int32_t slot, int32_t index);

 private:
  struct TypeSlot {
    const char* key = "";
    ItemTable table;
  };
  struct ConfigSet {
    TypeSlot slots[kConfigSlotCount];
  };

  static void InitSet(ConfigSet* set);
  static bool ParseSlot(int32_t slot, TypeSlot* target, const cJSON* value);
  const CConfigItem* ItemAt(int32_t set, int32_t slot, int32_t index) const;

  mutable qtk::Mutex m_lock;
  bool m_loaded = false;
  int32_t m_currentSet = 0;
  ConfigSet m_sets[kConfigSetCount];
  std::unique_ptr<ItemTable> m_profileStates;
};
