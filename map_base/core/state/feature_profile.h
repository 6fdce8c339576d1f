// Feature profiles: per kind of rendering feature, which set of values
// applies in which map mode, map state and map time, and at which zoom
// levels. A profile arrives as one protobuf buffer (see
// feature_profile_message.h for its layout); the view's
// FeatureProfileControler decodes it into one FeatureRecordContainer per
// feature type and answers look-ups by (feature type, mode, state, time,
// level).
//
// Feature type 1 holds the post-processing settings (FeaturePostProcess),
// feature type 2 a record of floats, vectors, colours, colour lists and
// texture references (FeatureRecordType2).
//
// Threads: the controller takes no lock; loads and look-ups run on the
// view's logic thread and must not overlap.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/state/feature_profile_constants.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

struct FeatureProfileEntryMessage;

// r, g, b, a.
using FeatureColor = std::array<float, 4>;

// Unpacks a 0xAARRGGBB colour (each byte times 0.00392, so 255 gives 0.9996)
// and, when `hasIntensity` and |intensity| > 1e-8, scales r, g and b (not a)
// by 2^intensity.
FeatureColor FeatureColorFromArgb(uint32_t argb, bool hasIntensity, float intensity);

// The 32-bit state key of (mode, state, time): one byte each.
inline uint32_t MakeFeatureStateKey(uint32_t mode, uint32_t state, uint32_t time) {
  return (mode & 0xFFu) << 16 | (state & 0xFFu) << 8 | (time & 0xFFu);
}

// A record decoded from one entry of a record list; shared by every level of
// that entry.
class FeatureRecord : public vitrel::RefCounted {
 public:
  // kFeatureTypePostProcess or kFeatureTypeRecord2.
  virtual uint32_t GetType() const = 0;
};

// Post-processing settings (feature type 1).
class FeaturePostProcess : public FeatureRecord {
 public:
  struct BloomEntry {
    uint8_t m_sceneBloom = 0;
    uint8_t m_customBloom = 0;
    float m_intensityBloom = 2.0f;
    float m_thresholdBloom = 1.0f;
    float m_softKneeBloom = 0.5f;
    float m_diffutionBloom = 7.0f;
    FeatureColor tintColor = {1.0f, 1.0f, 1.0f, 1.0f};
  };
  struct ColorGradingEntry {
    uint8_t flag = 0;  // 1 when built from a message
    float m_postExposure = 0.0f;
    float m_temperature = 0.0f;
    float m_tint = 0.0f;
    std::array<float, 3> m_colorFilter = {1.0f, 1.0f, 1.0f};
    std::array<float, 3> m_hueSatCon = {0.0f, 0.0f, 0.0f};
    std::array<float, 3> red = {100.0f, 0.0f, 0.0f};
    std::array<float, 3> green = {0.0f, 100.0f, 0.0f};
    std::array<float, 3> blue = {0.0f, 0.0f, 100.0f};
    std::array<float, 4> m_lift = {1.0f, 1.0f, 1.0f, 0.0f};
    std::array<float, 4> m_invGamma = {1.0f, 1.0f, 1.0f, 0.0f};
    std::array<float, 4> m_gain = {1.0f, 1.0f, 1.0f, 0.0f};
  };
  struct SSAOParam {
    float values[3] = {0.0f, 0.0f, 0.0f};
    int32_t qualityLevel = 0;
    float fourth = 1.0f;
    int32_t second = 0;
    float levelValues[2] = {0.9f, 0.5f};
    uint8_t flag = 0;
    float last = 0.8f;
  };
  // The further values: colour (4), vector of 3, vector of 3, vector of 2,
  // seven values, then two values no message sets.
  static constexpr size_t kBlockValues = 21;
  static constexpr size_t kBlockValuesFromMessage = 19;

  // Zoom-ranged table: end level -> (span = end - start, entry).
  template <typename T>
  using RangeTable = std::map<int32_t, std::pair<int32_t, std::shared_ptr<const T>>>;

  uint32_t GetType() const override { return kFeatureTypePostProcess; }

  uint8_t hdr = 0;
  uint8_t linearSpace = 0;
  uint8_t fxaa = 0;
  uint8_t pick = 0;  // the fourth flag
  float exposure = 0.0f;
  uint8_t dithering = 0;
  RangeTable<BloomEntry> bloom;
  RangeTable<ColorGradingEntry> colorGrading;
  RangeTable<SSAOParam> ssao;
  std::array<float, kBlockValues> block = {0.0f,    0.6f, 2.0f, 0.0f, 0.1f, 0.2f, 0.1f, 10.0f, 20.0f,   10.0f, 1000.0f,
                                           1000.0f, 4.0f, 0.1f, 1.0f, 1.0f, 0.9f, 0.2f, 1.0f,  1200.0f, 0.0f};
};

// A texture reference of a type-2 record.
struct FeatureTextureRef {
  std::string name;
  int32_t id = 0;
  uint32_t value = 0;
  uint8_t flag = 0;
};
struct FeatureWeightedTexture {
  FeatureTextureRef texture;
  float weight = 0.0f;
};

// The type-2 record; fields carry the numbers of the message tags that fill
// them (their meaning belongs to the readers).
class FeatureRecordType2 : public FeatureRecord {
 public:
  uint32_t GetType() const override { return kFeatureTypeRecord2; }

  std::array<float, 10> f1to10 = {100.0f, 0.0f, 1.0f, 3.0f, 0.5f, 0.3f, 0.7f, 16.0f, 2.0f, 5.0f};
  float f27 = 0.999f;  // clamped to 0.5..0.9999
  float f11 = 0.75f;
  float f12 = 0.5f;
  float f28 = 1.0f;
  float f13 = 0.2f;
  std::array<float, 2> v14 = {0.0f, 0.0f};
  std::array<float, 2> v15 = {2.0f, 2.0f};
  std::array<float, 2> v30 = {2.0f, 2.0f};
  std::array<float, 3> v29 = {0.5f, 0.5f, 0.707f};  // normalised to unit length
  FeatureColor color16 = {0.0f, 0.0f, 0.0f, 0.0f};
  // Colour lists: the five fixed colours, then the further ones in order.
  std::vector<FeatureColor> colors17;
  std::vector<FeatureColor> colors18;
  std::vector<FeatureColor> colors19;
  std::vector<FeatureColor> colors20;
  std::vector<FeatureColor> colors26;              // empty when absent
  std::vector<FeatureColor> colors25;              // empty when absent
  std::vector<FeatureWeightedTexture> textures24;  // empty when absent
  FeatureTextureRef texture21;
  FeatureTextureRef texture22;
  FeatureTextureRef texture23;
  uint8_t flag = 0;
};

// The records of one record list by level. A record stored for a level stays
// (the first entry covering a level wins); look-ups outside
// minimum..maximum answer none.
class FeatureRecordGroup : public vitrel::RefCounted {
 public:
  // Stores `record` for `level` unless the level holds one already; no
  // range check.
  void StoreRecord(uint16_t level, FeatureRecord* record);
  // The stored record of `level` (borrowed), or null.
  FeatureRecord* GetRecord(int32_t level) const;

  void SetId(int64_t id) { m_id = id; }
  int64_t GetId() const { return m_id; }
  void SetFeatureType(uint32_t type) { m_featureType = type; }
  uint32_t GetFeatureType() const { return m_featureType; }
  void SetLevelRange(int16_t minLevel, int16_t maxLevel) {
    m_minLevel = minLevel;
    m_maxLevel = maxLevel;
  }
  int16_t GetMinLevel() const { return m_minLevel; }
  int16_t GetMaxLevel() const { return m_maxLevel; }

 private:
  int64_t m_id = 0;
  uint32_t m_featureType = 0;
  int16_t m_minLevel = kFeatureGroupInitialMinLevel;
  int16_t m_maxLevel = kFeatureGroupInitialMaxLevel;
  std::unordered_map<uint16_t, vitrel::SmartPtr<FeatureRecord>> m_records;
};

// The records of one feature type: record groups by id and the mapping of
// state keys to record ids.
class FeatureRecordContainer : public vitrel::RefCounted {
 public:
  explicit FeatureRecordContainer(uint32_t featureType) : m_featureType(featureType) {}

  // Builds `container`'s groups and mappings from one decoded feature entry.
  // False (with a log line) when the entry has no record lists, neither a
  // mapping nor a default id, or the feature type has no record parser.
  static bool Parser(const FeatureProfileEntryMessage& entry, FeatureRecordContainer* container);

  // The group mapped to `stateKey` (or the default group), or null.
  FeatureRecordGroup* FindGroup(uint32_t stateKey) const;
  // That group's record of `level`, or null.
  FeatureRecord* FindRecord(uint32_t stateKey, int32_t level) const;

  uint32_t GetFeatureType() const { return m_featureType; }
  int32_t GetDefaultId() const { return m_defaultId; }
  size_t GetGroupCount() const { return m_groups.size(); }
  size_t GetMappingCount() const { return m_mapping.size(); }

 private:
  uint32_t m_featureType;
  int32_t m_defaultId = kFeatureNoRecordId;
  std::unordered_map<uint32_t, int32_t> m_mapping;
  std::unordered_map<int32_t, vitrel::SmartPtr<FeatureRecordGroup>> m_groups;
};

// Containers by feature type.
class FeatureContainerMap {
 public:
  FeatureRecordContainer* FindContainer(uint32_t featureType) const;
  // The record for (feature type, mode, state, time, level), or null. The
  // record is the stored one: no copy, no extra reference.
  FeatureRecord* FindRecord(uint32_t featureType, uint32_t mode, uint32_t state, uint32_t time, int32_t level) const;

  // Puts `container` in place of the container of its type.
  void Set(FeatureRecordContainer* container);
  void Clear() { m_containers.clear(); }
  size_t Size() const { return m_containers.size(); }

 private:
  std::unordered_map<uint32_t, vitrel::SmartPtr<FeatureRecordContainer>> m_containers;
};

// The eight global profile values (tags 1 to 8 of the global-parameter
// message) and a counter of their changes.
struct FeatureProfileGlobalParams {
  static constexpr size_t kCount = 8;
  FeatureProfileGlobalParams() { Reset(); }
  // Back to the defaults; counts a change.
  void Reset();

  std::array<float, kCount> values{};
  int32_t changeCount = 0;  // 1 after construction
};

// Decodes one feature record from its bytes (one parser per feature type).
class FeatureRecordParser {
 public:
  virtual ~FeatureRecordParser() = default;
  // A new record, or null when the bytes do not decode or lack the part of
  // the message for this feature type.
  virtual vitrel::SmartPtr<FeatureRecord> ParseRecord(const uint8_t* bytes, int32_t size) const = 0;
};

// 1: the post-processing parser, 2: the type-2 parser, anything else null.
std::unique_ptr<FeatureRecordParser> CreateFeatureRecordParser(uint32_t featureType);

// The feature profiles of one map view (framework controller 12).
class FeatureProfileControler : public vitrel::RefCounted {
 public:
  explicit FeatureProfileControler(vitrel::Framework* framework) : m_framework(framework) {}
  ~FeatureProfileControler() override;
  FeatureProfileControler(const FeatureProfileControler&) = delete;
  FeatureProfileControler& operator=(const FeatureProfileControler&) = delete;

  // Loads a profile. A buffer that does not decode clears every container;
  // otherwise each feature entry that parses replaces the container of its
  // type, the global values are reset and applied, the framework is told
  // (change 53 to all scenes) and integer engine parameter 55 counts the
  // load.
  void SetDataWithBuffer(const uint8_t* buffer, int32_t size);
  // Releases every container.
  void Clear();

  const FeatureContainerMap& GetContainers() const { return m_containers; }
  const FeatureProfileGlobalParams& GetGlobalParams() const { return m_globalParams; }

 private:
  void BuildContainers(const std::vector<FeatureProfileEntryMessage>& entries);

  vitrel::Framework* m_framework;  // not owned; may be null
  FeatureContainerMap m_containers;
  FeatureProfileGlobalParams m_globalParams;
};

}  // namespace maco
