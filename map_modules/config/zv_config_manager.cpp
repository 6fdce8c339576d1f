/*
 * Turns a JSON profile document into tables of typed items and answers lookups on them. The style
 * service loads the bytes and hands them to the manager, which inflates them if they are gzip,
 * matches top-level members to slots by key, and lets an item made for the slot parse each record
 * and name its own table index. Lookups then clamp the index, take the item and cast it to the
 * type its slot implies, so the slot-to-type mapping must agree on the writing and reading sides.
 * The sets, the current set number and the separate profile states are shared under one lock,
 * which methods take again when they call each other. A caller that loads a profile must select
 * the target set first, because reset and parse act on the current one.
 */
#include "map_modules/config/zv_config_manager.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/config/i_map_config_view.h"
#include "map_modules/config/map_cloud_config_param.h"

namespace {

constexpr char kCfgMgrTag[] = "config";
// Suffix of the data name that UpdateDeviceRatingProfile builds from a profile name.
constexpr int32_t kCfgMgrProfileNameNumber = 25;

// The array of these is indexed by slot number, so its rows must stay in the order of
// ConfigTypeSlot.
struct CfgMgrSlotInfo {
  // Compared with the document's member names case-sensitively, unlike the names inside a record.
  const char* key;
  // Number of table entries, so a record's index must lie in 0..size - 1; 0 means that the slot
  // takes no data.
  int32_t size;
};

// Keys and table sizes of the slots of a set (slots 5 and 6 have neither).
constexpr CfgMgrSlotInfo kCfgMgrSlots[kConfigSlotCount] = {
    {"CONFIG_TYPE_STATE_LANDSCAPE", 21},
    {"CONFIG_TYPE_STATE_LANDSCAPE_NAVI", 21},
    {"CONFIG_TYPE_STATE_VERTICAL", 21},
    {"CONFIG_TYPE_STATE_VERTICAL_NAVI", 21},
    {"CONFIG_TYPE_CONTENT", 32},
    {"", 0},
    {"", 0},
    {"CONFIG_TYPE_PLATFORM", 18},
    {"CONFIG_TYPE_GRID", 5},
    {"CONFIG_TYPE_DPI", 21},
    {"CONFIG_TYPE_DPI_TEST", 21},
    {"CONFIG_TYPE_DPI_VERTICAL", 21},
    {"CONFIG_TYPE_OPTION", 5},
    {"CONFIG_TYPE_DEVICEATTR", 9},
    {"CONFIG_TYPE_URLADDRESS", 3},
    {"CONFIG_TYPE_SHOWSKY_LANDSCAPE", 1},
    {"CONFIG_TYPE_SHOWSKY_VERTICAL", 1},
    {"CONFIG_TYPE_STATE_FLYMAP_LANDSCAPE", 21},
    {"CONFIG_TYPE_STATE_FLYMAP_VERTICAL", 21},
    {"CONFIG_TYPE_DEM", 21},
    {"CONFIG_TYPE_DEBUG", 17},
};

// Indexed by level 0 to 22: level 5 gives 280000, level 10 gives 7300 and level 22 gives 1.
constexpr int32_t kCfgMgrLevelScales[23] = {7,     4600000, 2300000, 1150000, 570000, 280000, 140000, 70000,
                                            35000, 18000,   7300,    3600,    1800,   900,    450,    220,
                                            110,   57,      28,      14,      7,      3,      1};

// Ends with a slash, so the paths that setBuiltIn appends start without one.
constexpr char kCfgMgrBmdTestUrl[] = "http://maptest.veld.local/";

// A required member of a record (case-insensitive); logs the missing name.
const cJSON* CfgMgrMember(const cJSON* record, const char* name) {
  const cJSON* item = cJSON_GetObjectItem(record, name);
  if (item == nullptr) VELD_REPORT(kCfgMgrTag, "[***error***] pName=%s\n", name);
  return item;
}

// Integer of a member: true is 1, a number is truncated, anything else 0.
int32_t CfgMgrInt(const cJSON* item) { return veld::CloudConfigInt(item); }

// Reads only the number field of the item: a parsed true gives 0 here, while CfgMgrInt gives 1 for
// it.
float CfgMgrFloat(const cJSON* item) { return static_cast<float>(item->valuedouble); }

// Copies the text of a string member into a zero-padded field.
void CfgMgrText(const cJSON* item, char* field, size_t size) {
  // With the field zeroed and at most size - 1 bytes copied, the last byte stays zero even when
  // the text is cut: a 64-byte field holds 63 bytes of text. A member that is not a string leaves
  // the field empty.
  memset(field, 0, size);
  if (cJSON_IsString(item) && item->valuestring != nullptr) strncpy(field, item->valuestring, size - 1);
}

// Looks up every member named (each missing one is reported); false when
// one of them is missing, logged with `missingLog` for `self` when given.
template <size_t N>
bool CfgMgrMembers(const cJSON* record, const char* const (&names)[N], const cJSON* (&out)[N],
                   const void* self = nullptr, const char* missingLog = nullptr) {
  bool all = true;
  // The loop goes on after a miss, so one pass reports all the missing names; their places in
  // `out` are null, and callers must not read `out` after a false result.
  for (size_t i = 0; i < N; ++i) {
    out[i] = CfgMgrMember(record, names[i]);
    all = all && out[i] != nullptr;
  }
  if (!all && missingLog != nullptr) VELD_LOGI(kCfgMgrTag, missingLog, self);
  return all;
}

// Reads the order and name of an item record and finds its value member,
// left to the caller's type; false, logged for `item`, when one of the three
// is missing (nothing is read then).
bool CfgMgrReadItem(const cJSON* record, const void* item, int32_t* order, char* name, size_t nameSize,
                    const cJSON** value) {
  // The positions in this list fix the meaning of items[0] to items[2] below; both must change
  // together.
  static constexpr const char* kNames[] = {"order", "value", "name"};
  const cJSON* items[3];
  if (!CfgMgrMembers(record, kNames, items, item, "[this=%p][cfgmgr] context get false")) return false;
  *order = CfgMgrInt(items[0]);
  CfgMgrText(items[2], name, nameSize);
  *value = items[1];
  return true;
}

// Reads an item record into `item` with its value read by `read`; the
// item's order, or -1 when the record lacks a member. `format` logs the
// item, its order, value and name.
template <typename Item, typename Value>
int32_t CfgMgrParseItem(const cJSON* record, Item* item, Value* value, Value (*read)(const cJSON*),
                        const char* format) {
  // `value` points into `item`, and its type selects the reader and must suit the third conversion
  // in `format`: %d for an integer, %f for a float.
  const cJSON* valueItem = nullptr;
  // On a missing member the item keeps its initial values, and the -1 makes ParseSlot drop it.
  if (!CfgMgrReadItem(record, item, &item->order, item->name, sizeof item->name, &valueItem)) return -1;
  *value = read(valueItem);
  VELD_LOGI(kCfgMgrTag, format, item, item->order, *value, item->name);
  return item->order;
}

// Reads the whole of a compressed buffer; false on a damaged stream or an
// output above the cap.
bool CfgMgrInflate(const uint8_t* data, size_t size, std::string* out) {
  z_stream stream;
  // Zeroed fields give zlib its default allocators and no input yet, which inflateInit2 needs to
  // find set.
  memset(&stream, 0, sizeof stream);
  // 15 + 32: a gzip or zlib header is detected.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  out->clear();
  // The first guess is four times the input, at least 4096 bytes and at most the cap: 1000 bytes
  // of input start with 4096, 10000 bytes with 40000.
  size_t capacity = std::min(kConfigMaxInflatedSize, std::max<size_t>(size * 4, 4096));
  int result = Z_OK;
  bool ok = false;
  for (;;) {
    // The buffer grows only when the last round filled it, doubling up to the cap. A stream that
    // has filled the cap without reporting its end is refused, which bounds the memory a small
    // input can claim.
    if (out->size() == capacity) {
      if (capacity >= kConfigMaxInflatedSize) break;  // over the cap
      capacity = std::min(kConfigMaxInflatedSize, capacity * 2);
    }
    const size_t used = out->size();
    out->resize(capacity);
    // Taken anew in each round, because the resize may have moved the string's storage; `used` is
    // where the previous output ended.
    stream.next_out = reinterpret_cast<Bytef*>(&(*out)[used]);
    stream.avail_out = static_cast<uInt>(capacity - used);
    result = inflate(&stream, Z_NO_FLUSH);
    // Cuts the string back to the bytes really written, so its size is the output length so far
    // and the test at the top of the loop works.
    out->resize(capacity - stream.avail_out);
    if (result == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Input that ends early shows up here: once no progress is possible, inflate answers
    // Z_BUF_ERROR rather than Z_OK, so the loop cannot spin.
    if (result != Z_OK) break;  // damaged, or input ended before the stream did
  }
  inflateEnd(&stream);
  // Partial output is dropped, so the caller gets either the whole document or an empty string.
  if (!ok) out->clear();
  return ok;
}

// The one place that ties a slot to an item class. The getters use static_cast on the strength of
// it, so a slot given another class here needs its readers changed too.
std::unique_ptr<CConfigItem> CfgMgrCreateItem(int32_t slot) {
  switch (slot) {
    case kConfigStateLandscape:
    case kConfigStateLandscapeNavi:
    case kConfigStateVertical:
    case kConfigStateVerticalNavi:
    case kConfigStateFlyMapLandscape:
    case kConfigStateFlyMapVertical:
      return std::make_unique<CCfgMapStateParam>();
    case kConfigContent:
    case kConfigOption:
      return std::make_unique<CCfgContentParam>();
    case kConfigPlatform:
    case kConfigGrid:
    case kConfigDebug:
      return std::make_unique<CConfigItemBase>();
    case kConfigDpi:
    case kConfigDpiTest:
    case kConfigDpiVertical:
      return std::make_unique<CConfigItemFloat>();
    case kConfigDeviceAttr:
      return std::make_unique<CCfgDeviceAttrParam>();
    case kConfigUrlAddress:
      return std::make_unique<CCfgUrlAddressParam>();
    case kConfigShowSkyLandscape:
    case kConfigShowSkyVertical:
      return std::make_unique<CCfgShowSkyParam>();
    case kConfigDem:
      return std::make_unique<CCfgDemParam>();
    // Slots 5 and 6 come here, as do numbers outside the enumeration; ParseSlot then gives up on
    // the whole member.
    default:
      return nullptr;
  }
}

// clamp(i): max(i, 0), then at most size - 1. -1 for an empty table.
int32_t CfgMgrClamp(int32_t index, size_t size) {
  if (size == 0) return -1;
  // For a table of 21 entries, index 25 reads entry 20 and index -3 reads entry 0. The entry
  // reached may still be null; no neighbour is searched.
  return std::min(std::max(index, 0), static_cast<int32_t>(size) - 1);
}

// The camera figures of a map state item into `out` (when given).
void CfgMgrCameraParam(const CConfigItem* item, CfgCameraParam* out) {
  // A null `out` is allowed, which lets a caller ask only whether the item exists.
  if (out == nullptr) return;
  // Unchecked cast: the item must be non-null and come from a map state slot or from the profile
  // states.
  const auto* state = static_cast<const CCfgMapStateParam*>(item);
  out->maxPitchAngle = state->maxPitchAngle;
  out->fovAngle = state->fovAngle;
  out->horizonFar = state->horizonFar;
}

}  // namespace

int32_t MapCoreLevelScale(int32_t level) {
  if (level < 0 || level > 22) return 7;
  return kCfgMgrLevelScales[level];
}

// ---------------------------------------------------------------------------
// Items

int32_t CConfigItemBase::parseRecord(const cJSON* record) {
  return CfgMgrParseItem(record, this, &value, CfgMgrInt, "[this=%p][cfgmgr] type=%d, value=%d, name=%s");
}

// The integer goes out unchanged, so GetItemInt returns the record's value itself.
bool CConfigItemBase::valueWord(int32_t* out) const {
  *out = value;
  return true;
}

int32_t CConfigItemFloat::parseRecord(const cJSON* record) {
  return CfgMgrParseItem(record, this, &value, CfgMgrFloat, "[this=%p][cfgmgr] type=%d, value=%f, name=%s");
}

bool CConfigItemFloat::valueWord(int32_t* out) const {
  // Copies the bits without converting: 1.0f comes out as 0x3F800000, not as 1. GetScaleByLevel
  // reads the float field directly instead.
  memcpy(out, &value, sizeof value);
  return true;
}

int32_t CCfgContentParam::parseRecord(const cJSON* record) {
  // Completeness is tested apart from the base class's result, since -1 from there can also be the
  // order of a complete record.
  const bool complete = cJSON_GetObjectItem(record, "order") != nullptr &&
                        cJSON_GetObjectItem(record, "value") != nullptr &&
                        cJSON_GetObjectItem(record, "name") != nullptr;
  // Called even for an incomplete record, because this is the call that reports the missing names;
  // the test above is silent.
  CConfigItemBase::parseRecord(record);
  if (!complete) return -1;
  const cJSON* priorityItem = CfgMgrMember(record, "priority");
  if (priorityItem == nullptr) {
    VELD_LOGI(kCfgMgrTag, "[this=%p][cfgmgr] context get false", this);
    return -1;
  }
  priority = CfgMgrInt(priorityItem);
  // Bit (order - 1), the shift taken modulo 64: order 0 gives bit 63.
  mask = uint64_t{1} << (static_cast<uint32_t>(order - 1) & 63u);
  return order;
}

int32_t CCfgMapStateParam::parseRecord(const cJSON* record) {
  static constexpr const char* kNames[] = {"SenceLandscape", "SenceLevel", "MaxPitchAngle", "FovAngle", "HorizonFar"};
  const cJSON* items[5];
  if (!CfgMgrMembers(record, kNames, items, this, "[this=%p][mapprofile] mapstate get false")) return -1;
  landscape = CfgMgrInt(items[0]);
  level = CfgMgrInt(items[1]);
  // Keeps the pitch limit in 1 to 85 degrees: a record with 90 is stored as 85, one with 0 as 1.
  // The field of view and the far value are stored as they come.
  maxPitchAngle = std::min(std::max(CfgMgrFloat(items[2]), 1.0f), 85.0f);
  fovAngle = CfgMgrFloat(items[3]);
  horizonFar = CfgMgrFloat(items[4]);
  VELD_LOGI(kCfgMgrTag, "[this=%p][mapprofile] landscape=%d, level=%d, maxPitch=%f, fov=%f, far=%f", this, landscape,
            level, maxPitchAngle, fovAngle, horizonFar);
  // The level is the table index, so a record whose level lies outside the table is dropped by
  // ParseSlot.
  return level;
}

int32_t CCfgDemParam::parseRecord(const cJSON* record) {
  static constexpr const char* kNames[] = {"Level",          "BaseNormalScale",       "NormalScale",
                                           "ElevationScale", "LatitudeHideNormalLow", "LatitudeHideNormalHigh"};
  const cJSON* items[6];
  if (!CfgMgrMembers(record, kNames, items, this, "[this=%p][mapprofile] dem get false")) return -1;
  level = CfgMgrInt(items[0]);
  baseNormalScale = CfgMgrFloat(items[1]);
  normalScale = CfgMgrFloat(items[2]);
  elevationScale = CfgMgrFloat(items[3]);
  latitudeHideNormalLow = CfgMgrFloat(items[4]);
  latitudeHideNormalHigh = CfgMgrFloat(items[5]);
  VELD_LOGI(kCfgMgrTag, "[this=%p][mapprofile] dem level=%d, scales=(%f, %f, %f), latitudes=(%f, %f)", this, level,
            baseNormalScale, normalScale, elevationScale, latitudeHideNormalLow, latitudeHideNormalHigh);
  return level;
}

int32_t CCfgDeviceAttrParam::parseRecord(const cJSON* record) {
  static constexpr const char* kNames[] = {"deviceId", "Antialias", "samples"};
  const cJSON* items[3];
  // No log text is passed, so a missing member is reported by name only, without the line that
  // names the item.
  if (!CfgMgrMembers(record, kNames, items)) return -1;
  deviceId = CfgMgrInt(items[0]);
  antialias = CfgMgrInt(items[1]);
  samples = CfgMgrInt(items[2]);
  VELD_LOGI(kCfgMgrTag, "[this=%p][cfgmgr] deviceId=%d, antialias=%d, samples=%d", this, deviceId, antialias, samples);
  // The device id serves as the table index; with 9 entries, ids 0 to 8 are kept.
  return deviceId;
}

// Gives the item a usable name, address and mode before any record is read.
CCfgUrlAddressParam::CCfgUrlAddressParam() { setBuiltIn(1); }

bool CCfgUrlAddressParam::setBuiltIn(int32_t kind) {
  const char* slotName = nullptr;
  const char* path = nullptr;
  int32_t slotMode = 0;
  if (kind == 1) {
    slotName = "bmd";
    path = "ws/mps/vmap";
    slotMode = 1;
  } else if (kind == 2) {
    slotName = "rtt";
    path = "ws/mps/rtt";
    slotMode = 0;
  } else {
    // Leaves before any field is written, so an unknown kind keeps the item's former values.
    return false;
  }
  type = kind;
  mode = slotMode;
  memset(name, 0, sizeof name);
  // Copies at most 63 bytes into the zeroed field, so the terminating zero stays.
  strncpy(name, slotName, sizeof name - 1);
  memset(url, 0, sizeof url);
  snprintf(url, sizeof url, "%s%s", kCfgMgrBmdTestUrl, path);
  return true;
}

int32_t CCfgUrlAddressParam::parseRecord(const cJSON* record) {
  // Restored first, so that a record with a missing member leaves the built-in values of kind 1
  // and no remains of an earlier parse.
  setBuiltIn(1);
  static constexpr const char* kNames[] = {"type", "name", "url", "mode"};
  const cJSON* items[4];
  if (!CfgMgrMembers(record, kNames, items)) return -1;
  type = CfgMgrInt(items[0]);
  CfgMgrText(items[1], name, sizeof name);
  CfgMgrText(items[2], url, sizeof url);
  mode = CfgMgrInt(items[3]);
  VELD_LOGI(kCfgMgrTag, "[this=%p][cfgmgr] type=%d, name=%s, url=%s, mode=%d", this, type, name, url, mode);
  return type;
}

int32_t CCfgShowSkyParam::parseRecord(const cJSON* record) {
  static constexpr const char* kNames[] = {"minShowSkyPitch", "maxShowSkyPitch", "maxShowSkyPercent",
                                           "minShowSkyLevel"};
  const cJSON* items[4];
  if (!CfgMgrMembers(record, kNames, items)) return -1;
  minShowSkyPitch = CfgMgrFloat(items[0]);
  maxShowSkyPitch = CfgMgrFloat(items[1]);
  maxShowSkyPercent = CfgMgrFloat(items[2]);
  minShowSkyLevel = CfgMgrFloat(items[3]);
  VELD_LOGI(kCfgMgrTag, "[this=%p][cfgmgr] showsky pitch=(%f, %f), percent=%f, level=%f", this, minShowSkyPitch,
            maxShowSkyPitch, maxShowSkyPercent, minShowSkyLevel);
  // A sky slot has a single entry, so every complete record goes to index 0 and the last one in
  // the document stays.
  return 0;
}

// ---------------------------------------------------------------------------
// Manager

CZvConfigManager::CZvConfigManager() {
  // Sizes the tables of all the sets at once; later parsing fills entries but never makes a table
  // longer.
  for (ConfigSet& set : m_sets) InitSet(&set);
}

CZvConfigManager::~CZvConfigManager() {
  qtk::AutoLock guard(m_lock);
  for (ConfigSet& set : m_sets) {
    for (TypeSlot& slot : set.slots) slot.table.clear();
  }
  m_profileStates.reset();
}

void CZvConfigManager::InitSet(ConfigSet* set) {
  for (int32_t i = 0; i < kConfigSlotCount; ++i) {
    set->slots[i].key = kCfgMgrSlots[i].key;
    set->slots[i].table.clear();
    // After the clear, resize fills the table with null pointers, which readers take as "no item".
    // The size comes from kCfgMgrSlots, so clamping works the same before and after a load.
    set->slots[i].table.resize(static_cast<size_t>(kCfgMgrSlots[i].size));
  }
}

const char* CZvConfigManager::SlotKey(int32_t slot) {
  if (slot < 0 || slot >= kConfigSlotCount) return "";
  return kCfgMgrSlots[slot].key;
}

bool CZvConfigManager::ParseSlot(int32_t slot, TypeSlot* target, const cJSON* value) {
  // A member without children, such as a number or an empty array, leaves the table as it was.
  if (value == nullptr || value->child == nullptr) return false;
  // Children of an array and of an object are walked alike; for an object the names of the
  // children are not looked at.
  for (const cJSON* record = value->child; record != nullptr; record = record->next) {
    std::unique_ptr<CConfigItem> item = CfgMgrCreateItem(slot);
    if (!item) return false;
    const int32_t index = item->parseRecord(record);
    // An index of -1 or one past the table drops just this record, and the walk goes on with the
    // next. The sign is tested first, as a negative number cast to size_t would become huge.
    if (index >= 0 && static_cast<size_t>(index) < target->table.size()) {
      target->table[static_cast<size_t>(index)] = std::move(item);  // a later record wins
    }
  }
  return true;
}

void CZvConfigManager::SetDataWithBuffer(const void* data, int32_t size) {
  // Held for the whole parse, so a reader that takes the lock sees the set either before the
  // document or after it, not half filled.
  qtk::AutoLock guard(m_lock);
  if (data == nullptr || size <= 0) {
    VELD_REPORT(kCfgMgrTag, "[this=%p][GconfigParam] SetDataWithBuffer databuffer=%p, datasize=%d error!", this, data,
                size);
    return;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::string text;
  // These two bytes open a gzip stream. Anything else is taken as JSON text, even data with a
  // plain zlib header, which CfgMgrInflate itself could read.
  if (size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    if (!CfgMgrInflate(bytes, static_cast<size_t>(size), &text)) {
      VELD_REPORT(kCfgMgrTag, "[this=%p][GconfigParam] data Orvobase_Gzdecompress error!", this);
      return;
    }
  } else {
    text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  }
  // std::string keeps a terminating zero after its bytes.
  cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size() + 1);
  // Up to this point nothing in the set has changed: empty input, a failed inflate and invalid
  // JSON all keep the old tables and the loaded flag.
  if (root == nullptr) {
    VELD_REPORT(kCfgMgrTag, "[this=%p][GconfigParam] data is not type of json error!, pNewBuffer: %s, nBufferSize: %d",
                this, text.c_str(), static_cast<int32_t>(std::min<size_t>(text.size() + 1, INT32_MAX)));
    return;
  }
  // Selected once, under the lock, so all the members of the document go into the same set.
  ConfigSet& set = m_sets[m_currentSet];
  for (const cJSON* member = root->child; member != nullptr; member = member->next) {
    if (member->string == nullptr) continue;
    VELD_LOGI(kCfgMgrTag, "[this=%p]pName=%s parsing begin ==>", this, member->string);
    for (int32_t slot = 0; slot < kConfigSlotCount; ++slot) {
      // Members that match no slot key are passed over, so a document may carry extra ones.
      if (kCfgMgrSlots[slot].size == 0 || strcmp(kCfgMgrSlots[slot].key, member->string) != 0) continue;
      ParseSlot(slot, &set.slots[slot], member);
      break;
    }
    VELD_LOGI(kCfgMgrTag, "[this=%p]pName=%s parsing end <==", this, member->string);
  }
  cJSON_Delete(root);
  VELD_LOGI(kCfgMgrTag, "[this=%p][GconfigParam] SetDataWithBuffer success!", this);
  // Set for the manager as a whole, not per set, and neither a reset nor a change of set clears
  // it. It tells that a document was parsed, even if none of its records was stored.
  m_loaded = true;
}

void CZvConfigManager::ResetCurrentSet() {
  qtk::AutoLock guard(m_lock);
  // Rebuilds only the current set; the other sets, the profile states and the loaded flag stay.
  InitSet(&m_sets[m_currentSet]);
}

void CZvConfigManager::SetCurrentSet(int32_t index) {
  qtk::AutoLock guard(m_lock);
  // An index outside the sets selects set 0, so m_currentSet can index m_sets without a further
  // check.
  m_currentSet = (index >= 0 && index < kConfigSetCount) ? index : 0;
}

int32_t CZvConfigManager::GetCurrentSet() const {
  qtk::AutoLock guard(m_lock);
  return m_currentSet;
}

bool CZvConfigManager::IsLoaded() const {
  qtk::AutoLock guard(m_lock);
  return m_loaded;
}

// Takes no lock: callers hold m_lock. The item stays owned by its table, and the index is clamped,
// while a wrong set or slot gives null.
const CConfigItem* CZvConfigManager::ItemAt(int32_t set, int32_t slot, int32_t index) const {
  if (set < 0 || set >= kConfigSetCount || slot < 0 || slot >= kConfigSlotCount) return nullptr;
  const ItemTable& table = m_sets[set].slots[slot].table;
  const int32_t at = CfgMgrClamp(index, table.size());
  return at < 0 ? nullptr : table[static_cast<size_t>(at)].get();
}

// The lock ends with the call, while the pointer leads into the table: a reset of the set or a
// later record at the same index destroys the item.
const CConfigItem* CZvConfigManager::PeekItem(int32_t slot, int32_t index) {
  qtk::AutoLock guard(m_lock);
  if (slot < 0 || slot >= kConfigSlotCount || index < 0) return nullptr;
  const ItemTable& table = m_sets[m_currentSet].slots[slot].table;
  return static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)].get() : nullptr;
}

int32_t CZvConfigManager::GetItemInt(int32_t slot, int32_t index) {
  qtk::AutoLock guard(m_lock);
  const CConfigItem* item = ItemAt(m_currentSet, slot, index);
  int32_t value = 0;
  // A missing item, a kind without a single value and a stored zero all give 0 and cannot be told
  // apart here.
  if (item == nullptr || !item->valueWord(&value)) return 0;
  return value;
}

bool CZvConfigManager::GetItemBool(int32_t slot, int32_t index) {
  qtk::AutoLock guard(m_lock);
  // GetItemInt takes m_lock a second time on this thread, so the mutex must allow re-entry; the
  // same holds for the camera getters below. Negative values count as false.
  return GetItemInt(slot, index) > 0;
}

// Reads the set that is asked for, not the current one, and leaves the current set alone.
uint32_t CZvConfigManager::GetContentMask(int32_t set) {
  qtk::AutoLock guard(m_lock);
  if (set < 0 || set >= kConfigSetCount) return 0;
  uint32_t mask = 0;
  for (const std::unique_ptr<CConfigItem>& item : m_sets[set].slots[kConfigContent].table) {
    const auto* content = static_cast<const CCfgContentParam*>(item.get());
    // Only a value of exactly 1 counts. Order 5 has mask 1 << 4 and adds 16; orders 1 to 31 fill
    // bits 0 to 30. Order 0 has bit 63, which the cast to 32 bits cuts off, so it adds nothing.
    if (content != nullptr && content->value == 1) mask |= static_cast<uint32_t>(content->mask);
  }
  return mask;
}

uint32_t CZvConfigManager::GetOptionMask() {
  qtk::AutoLock guard(m_lock);
  uint32_t mask = 0;
  for (const std::unique_ptr<CConfigItem>& item : m_sets[m_currentSet].slots[kConfigOption].table) {
    const auto* option = static_cast<const CCfgContentParam*>(item.get());
    // The option table has 5 entries, so orders 1 to 4 give bits 0 to 3.
    if (option != nullptr && option->value == 1) mask |= static_cast<uint32_t>(option->mask);
  }
  return mask;
}

bool CZvConfigManager::GetStateCameraParam(bool landscape, bool navi, int32_t level, CfgCameraParam* out) {
  qtk::AutoLock guard(m_lock);
  // The navigation tables belong to the map profile (set 0) only.
  const bool useNavi = navi && m_currentSet == 0;
  int32_t slot = landscape ? kConfigStateLandscape : kConfigStateVertical;
  // Relies on each navigation slot following its plain one: 0 to 1 for landscape, 2 to 3 for
  // portrait. If the navigation table has no item at the level, the plain table is not tried.
  if (useNavi) slot += 1;
  return GetConfigCameraParam(slot, level, out);
}

bool CZvConfigManager::GetConfigCameraParam(int32_t slot, int32_t level, CfgCameraParam* out) {
  qtk::AutoLock guard(m_lock);
  const CConfigItem* item = nullptr;
  // Only these six slots hold CCfgMapStateParam items. The test protects the cast in
  // CfgMgrCameraParam; another slot ends in the "not exist" report.
  if (slot == kConfigStateLandscape || slot == kConfigStateLandscapeNavi || slot == kConfigStateVertical ||
      slot == kConfigStateVerticalNavi || slot == kConfigStateFlyMapLandscape || slot == kConfigStateFlyMapVertical) {
    item = ItemAt(m_currentSet, slot, level);
  }
  if (item == nullptr) {
    VELD_REPORT(kCfgMgrTag, "[this=%p]config=%s level=%d not exist!", this, SlotKey(slot), level);
    return false;
  }
  CfgMgrCameraParam(item, out);
  return true;
}

bool CZvConfigManager::GetProfileCameraParam(bool landscape, bool navi, int32_t level, CfgCameraParam* out) {
  {
    qtk::AutoLock guard(m_lock);
    if (m_profileStates) {
      // Portrait entries are 0..20, landscape entries 21..41.
      const int32_t half = kProfileStateCount / 2;
      // With 21 entries to a half, level 5 in landscape reads 5 + 21 = 26, and level 30 in
      // portrait is clamped to 20. `navi` has no effect here, only in the fallback.
      const int32_t index = std::min(std::max(level, 0), half - 1) + (landscape ? half : 0);
      const CConfigItem* item = (*m_profileStates)[static_cast<size_t>(index)].get();
      // A level that the profile did not supply falls through to the tables of the current set.
      if (item != nullptr) {
        CfgMgrCameraParam(item, out);
        return true;
      }
    }
  }
  return GetStateCameraParam(landscape, navi, level, out);
}

void CZvConfigManager::SetProfileStates(const veld::MsgDataCustomMapProfile* message) {
  // An empty message or one of another kind keeps the profile states of before; it does not clear
  // them.
  if (message == nullptr || message->entries.empty() || message->kind != 0) return;
  // Filled before the lock is taken, so readers wait only for the exchange at the end.
  auto table = std::make_unique<ItemTable>(static_cast<size_t>(kProfileStateCount));
  const int32_t half = kProfileStateCount / 2;
  for (const veld::MapProfileEntry& entry : message->entries) {
    // Levels 0..20 only: portrait entries take indexes 0..20 and landscape
    // entries 21..41, so neither half can overwrite the other.
    if (entry.level < 0 || entry.level >= half) continue;
    // Landscape level 20 gives 41, the last index. Of two entries with the same level and
    // orientation, the later one stays.
    const int32_t index = entry.level + (entry.landscape != 0 ? half : 0);
    auto state = std::make_unique<CCfgMapStateParam>();
    state->landscape = entry.landscape != 0 ? 1 : 0;
    state->level = entry.level;
    state->maxPitchAngle = entry.maxPitch;
    state->fovAngle = entry.fov;
    state->horizonFar = entry.horizonFar;
    (*table)[static_cast<size_t>(index)] = std::move(state);
  }
  qtk::AutoLock guard(m_lock);
  // Replaces the whole table rather than merging: levels absent from this message lose their
  // former states, and lookups of them go to the set tables.
  m_profileStates = std::move(table);
}

float CZvConfigManager::GetScaleByLevel(int32_t level, int32_t type) {
  qtk::AutoLock guard(m_lock);
  // Table lookups use this raised level, while the built-in scale at the end gets the level as
  // passed: for -1 the tables are read at 0, but the built-in answer is 7.
  const int32_t l = std::max(level, 0);
  int32_t kind = type;
  // Runs at most twice: the vertical table is tried first, then the plain DPI table, and the
  // second round always leaves the loop.
  for (;;) {
    // The test table falls back to the plain one level by level, so it may be filled only in part.
    if (kind == kConfigDpiTest && ItemAt(m_currentSet, kConfigDpiTest, l) == nullptr) kind = kConfigDpi;
    if (kind == kConfigDpi || kind == kConfigDpiTest || kind == kConfigDpiVertical) {
      const CConfigItem* item = ItemAt(m_currentSet, kind, l);
      if (item != nullptr) return static_cast<const CConfigItemFloat*>(item)->value;
    }
    if (kind != kConfigDpiVertical) break;
    VELD_LOGI("dpi", "[this=%p]verticalDpi is NULL", this);
    kind = kConfigDpi;
  }
  // Also reached at once for any `type` that is not one of the three DPI slots.
  return static_cast<float>(MapCoreLevelScale(level));
}

bool CZvConfigManager::GetDemParam(int32_t level, CfgDemParam* out) {
  qtk::AutoLock guard(m_lock);
  const CConfigItem* item = ItemAt(m_currentSet, kConfigDem, level);
  if (item == nullptr) return false;
  const auto* dem = static_cast<const CCfgDemParam*>(item);
  // As with the camera getters, a null `out` turns the call into a test of existence.
  if (out != nullptr) {
    out->baseNormalScale = dem->baseNormalScale;
    out->normalScale = dem->normalScale;
    out->elevationScale = dem->elevationScale;
    out->latitudeHideNormalLow = dem->latitudeHideNormalLow;
    out->latitudeHideNormalHigh = dem->latitudeHideNormalHigh;
  }
  return true;
}

bool CZvConfigManager::UpdateDeviceRatingProfile(veld::IMapConfigView* view,
                                                 const veld::MsgDeviceRatingProfileParam* param) {
  if (view == nullptr || param == nullptr) {
    VELD_LOGW(kCfgMgrTag, "[this=%p]update Profile faild. view:%p param:%p", this, static_cast<void*>(view),
              static_cast<const void*>(param));
    return false;
  }
  COrvoSrvStyleBase* style = view->getStyleService();
  if (style == nullptr) {
    VELD_LOGW(kCfgMgrTag, "[this=%p]get CMapStyle from view failed. view:%p", this, static_cast<void*>(view));
    return false;
  }
  // Other types need no work here, so they count as success and the current set stays.
  if (param->type != 3) return true;
  const int32_t previous = GetCurrentSet();
  // The order is the preference: the default profile is loaded only when the first name is empty
  // or its load fails.
  const std::string* names[2] = {&param->profileName, &param->defaultProfileName};
  for (const std::string* profile : names) {
    if (profile->empty()) continue;
    char dataName[64];
    // A profile named "abc" is looked up as "abc_25"; names too long for the buffer are cut to 63
    // bytes.
    snprintf(dataName, sizeof dataName, "%s_%d", profile->c_str(), kCfgMgrProfileNameNumber);
    // Must come before the load, which resets and fills whichever set is current. Type 3 is the
    // last valid set index.
    SetCurrentSet(param->type);
    // On success set 3 stays selected, so later lookups read the new profile.
    if (style->SetGlobalConfigTable(this, dataName)) return true;
    VELD_LOGW(kCfgMgrTag, "[this=%p]update profile failed. type:%d, profile:%s", this, param->type, profile->c_str());
  }
  // Neither name could be loaded, so lookups return to the set that was in use at entry.
  SetCurrentSet(previous);
  return false;
}

// ---------------------------------------------------------------------------
// Style service

bool COrvoSrvStyleBase::SetGlobalConfigTable(CZvConfigManager* manager, const char* name) {
  VELD_LOGI(kCfgMgrTag, "[this=%p][engineid=%d]set mapprofile data begin------", static_cast<void*>(this), m_engineId);
  if (manager == nullptr || name == nullptr) return false;
  uint8_t* buffer = nullptr;
  const int32_t size = loadIconAndStyleByNameImpl(style_service::kCloudMain, name, style_service::kAssetProfile,
                                                  &buffer, nullptr, nullptr);
  if (size < 1 || buffer == nullptr) {
    // The buffer belongs to this function once the loader has filled it in, even when the size is
    // no good; free accepts null.
    free(buffer);
    // A host may ship no profile of this name: not an error of the engine
    // or of its input (the caller keeps what it has).
    VELD_LOGW(kCfgMgrTag, "[this=%p]load mapprofile fail %s: nDataSize %d", static_cast<void*>(this), name, size);
    return false;
  }
  // The reset comes after the load succeeded, so a missing profile leaves the set untouched. It is
  // needed because parsing merges: entries of the former profile that the new one lacks would
  // otherwise stay.
  manager->ResetCurrentSet();
  manager->SetDataWithBuffer(reinterpret_cast<const char*>(buffer), size);
  // The parsed items hold their own copies of numbers and texts, so the raw bytes are not needed
  // any longer.
  free(buffer);
  VELD_LOGI(kCfgMgrTag, "[this=%p][engineid=%d]set mapprofile data ok------", static_cast<void*>(this), m_engineId);
  return true;
}
