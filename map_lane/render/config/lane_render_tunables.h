// LaneRenderTunables: the named numbers of the lane geometry creators
// (texture repeat lengths and gap ratio of dashed lane lines, in-road
// marking lengths, arrow limits, area texture spacings, model distances),
// the default car model and the banned model lists, with their JSON form
// over LaneJsonNode and a key-and-value event form. The scene owns one;
// each creator copies it before a build.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "map_lane/render/config/lane_json_node.h"

namespace lane {

// Key indexes, in table (and JSON) order.
enum LaneTunableKey : uint32_t {
  kTunableDotLineTexLength = 0,
  kTunableShortDotLineTexLength = 1,
  kTunableDoubleDotLineTexLength = 2,
  kTunableSolidDotLineTexLength = 3,
  kTunableSpeedBumpTexLength = 4,
  kTunableDotLineSpaceRatio = 5,
  kTunableInroadSolidSegment = 6,
  kTunableInroadSolidNullSegment = 7,
  kTunableInroadDashedSegment = 8,
  kTunableInroadSpaceSegment = 9,
  kTunableInroadUpDownSpaceSegment = 10,
  kTunableInroadArrowLength = 11,
  kTunableInroadMaxArrowRatio = 12,
  kTunableInroadMaxArrowWidth = 13,
  kTunableInroadSolidLineWidth = 14,
  kTunableFlowTextureSpacing = 15,
  kTunableHdZebraTextureSpacing = 16,
  kTunableUdZebraTextureSpacing = 17,
  kTunableModelShowLength = 18,
  kTunableModelDisappearLength = 19,
  kTunableCarUrl = 20,
  kTunableBannedModelTypes = 21,
  kTunableBannedModelGuids = 22,
  kTunableKeyCount = 23,
};
constexpr uint32_t kTunableFloatCount = 20;
constexpr uint32_t kTunableNoKey = kTunableKeyCount;

// The JSON key of an index below kTunableKeyCount.
const char* LaneTunableKeyName(uint32_t key);

class LaneRenderTunables {
 public:
  LaneRenderTunables();
  LaneRenderTunables(const LaneRenderTunables& other);
  LaneRenderTunables& operator=(const LaneRenderTunables& other);

  float value(LaneTunableKey key) const { return key < kTunableFloatCount ? floats_[key] : 0.0f; }
  const float& flowTextureSpacing() const { return floats_[kTunableFlowTextureSpacing]; }
  const float& hdZebraTextureSpacing() const { return floats_[kTunableHdZebraTextureSpacing]; }
  const float& udZebraTextureSpacing() const { return floats_[kTunableUdZebraTextureSpacing]; }
  const std::string& carUrl() const { return carUrl_; }
  const std::vector<uint32_t>& bannedModelTypes() const { return bannedTypes_; }
  const std::vector<uint64_t>& bannedModelGuids() const { return bannedGuids_; }
  bool present(uint32_t key) const { return key < kTunableKeyCount && present_[key]; }

  // Reads the keys the node holds (lenient conversions; values a member
  // cannot give stay as they were). False for a node without item, or when
  // a list member is present but not an array.
  bool readFrom(const LaneJsonNode& node);
  // Copies the keys present in `other`.
  void mergeFrom(const LaneRenderTunables& other);
  // Writes every key.
  bool writeTo(LaneJsonNode& node) const;

  // Event form: a key selects the value that the next real number, string
  // or unsigned number (for the two lists) sets; OnListEnd ends a list.
  void OnKey(const char* text, size_t length);
  void OnReal(double value);
  void OnString(const std::string& value);
  void OnUnsigned(uint64_t value);
  void OnListEnd() { listMode_ = false; }

 private:
  bool listMode_ = false;
  std::array<bool, kTunableKeyCount> present_{};
  uint32_t currentKey_ = kTunableNoKey;
  std::array<float, kTunableFloatCount> floats_{};
  std::string carUrl_;
  std::vector<uint32_t> bannedTypes_;
  std::vector<uint64_t> bannedGuids_;
};

}  // namespace lane
