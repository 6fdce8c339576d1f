/*
 * Holds the key table and default numbers of the lane tunables and moves them between three forms:
 * the object's own fields, a LaneJsonNode tree and a stream of key and value events. Everything is
 * addressed by one index that names the JSON key, the presence flag and, below kTunableFloatCount,
 * the slot in the float array. Reading and events record which keys were seen, and merging uses
 * those marks to decide what to copy. In the event form a key must come before its value, because
 * the value goes to the key selected last.
 */
#include "map_lane/render/config/lane_render_tunables.h"

#include <string.h>

namespace lane {

namespace {

// Position is the LaneTunableKey value, so the strings must stay in enum order, with the float
// keys first because the float loops run from 0 to kTunableFloatCount. The same spelling serves
// reading, writing and OnKey, so changing a string cuts off documents that use it.
const char* const kKeyNames[kTunableKeyCount] = {
    "TexLength_HDLRLaneSubKey_RoadDotLine_White",
    "TexLength_HDLRLaneSubKey_RoadShortDotLine_White",
    "TexLength_HDLRLaneSubKey_RoadDoubleDotLine_White",
    "TexLength_HDLRLaneSubKey_RoadSolidDotLine_White",
    "TexLength_HDLRLaneSubKey_RoadSpeedBump_Left",
    "SpaceRatio_HDLRLaneSubKey_RoadDotLine_White",
    "INROAD_SOLID_SEGMENT_LENGTH",
    "INROAD_SOLID_NULL_SEGMENT_LENGTH",
    "INROAD_DASHED_SEGMENT_LENGTH",
    "INROAD_SPACE_SEGMENT_LENGTH",
    "INROAD_UPDOWNLINE_SPACE_SEGMENT_LENGTH",
    "INROAD_ARROW_LENGTH",
    "INROAD_MAX_ARROW_RATIO",
    "INROAD_MAX_ARROW_WIDTH",
    "INROAD_SOLID_LINE_WIDTH",
    "HD_FLOW_TEXTURE_SPACING",
    "HD_ZEBRALINE_TEXTURE_SPACING",
    "UD_ZEBRALINE_TEXTURE_SPACING",
    "MODEL_SHOW_LENGTH",
    "MODEL_DISAPEAR_LENGTH",
    "VLM_CAR_URL",
    "BANNED_MODEL_TYPE",
    "BANNED_MODEL_GUID",
};

// Indexed like the key table: entry 5 (0.45) is the gap ratio and entry 11 (12.0) the in-road
// arrow length. A missing number at the end would compile and silently become 0.
const float kDefaults[kTunableFloatCount] = {30.0f, 50.0f, 22.5f, 3.75f, 5.0f, 0.45f, 30.0f, 5.0f, 20.0f,   25.0f,
                                             25.0f, 12.0f, 0.8f,  2.0f,  2.0f, 1.5f,  0.3f,  0.8f, 2000.0f, 2600.0f};

// Reads a list member: false when present but not an array; elements that
// give no number are skipped.
template <typename T, typename Read>
bool readList(const LaneJsonNode& node, const char* key, std::vector<T>& list, Read read) {
  // An absent key counts as success and leaves the list as it was.
  if (!node.HasMember(key)) return true;
  // Cleared before the type check, so a member that is no array leaves an empty list as well as
  // returning false.
  list.clear();
  const LaneJsonNode& member = node.Member(key);
  if (!member.IsArray()) return false;
  for (size_t i = 0; i < member.ElementCount(); ++i) {
    const auto v = read(member.Element(i));
    // Skipped elements leave no gap: [3,"x",true,null,5] read as integers gives 3, 0, 1, 5, since
    // only null fails to convert.
    if (!v.failed) list.push_back(static_cast<T>(v.value));
  }
  return true;
}

}  // namespace

const char* LaneTunableKeyName(uint32_t key) { return key < kTunableKeyCount ? kKeyNames[key] : ""; }

LaneRenderTunables::LaneRenderTunables() {
  for (uint32_t i = 0; i < kTunableFloatCount; ++i) floats_[i] = kDefaults[i];
}

// listMode_ is not copied, so a copy starts with no list open even when the source is in the
// middle of one.
LaneRenderTunables::LaneRenderTunables(const LaneRenderTunables& other)
    : present_(other.present_),
      currentKey_(other.currentKey_),
      floats_(other.floats_),
      carUrl_(other.carUrl_),
      bannedTypes_(other.bannedTypes_),
      bannedGuids_(other.bannedGuids_) {}

LaneRenderTunables& LaneRenderTunables::operator=(const LaneRenderTunables& other) {
  if (this == &other) return *this;
  present_ = other.present_;
  currentKey_ = other.currentKey_;
  floats_ = other.floats_;
  carUrl_ = other.carUrl_;
  bannedTypes_ = other.bannedTypes_;
  bannedGuids_ = other.bannedGuids_;
  return *this;
}

bool LaneRenderTunables::readFrom(const LaneJsonNode& node) {
  if (!node.valid()) return false;
  // Presence is overwritten for each key, so a second read forgets the marks of the first while
  // the values it set remain. A mark says the key was there, not that its value converted.
  for (uint32_t key = 0; key < kTunableKeyCount; ++key) present_[key] = node.HasMember(kKeyNames[key]);
  for (uint32_t key = 0; key < kTunableFloatCount; ++key) {
    // A missing member gives the null node, whose conversion fails, so the old number stays
    // without a separate presence test.
    const LaneJsonValue<float> v = node.Member(kKeyNames[key]).AsFloat(false);
    if (!v.failed) floats_[key] = v.value;
  }
  const LaneJsonValue<std::string> url = node.Member(kKeyNames[kTunableCarUrl]).AsString(false);
  if (!url.failed) carUrl_ = url.value;
  const bool types = readList(node, kKeyNames[kTunableBannedModelTypes], bannedTypes_,
                              [](const LaneJsonNode& e) { return e.AsInt32(false); });
  const bool guids = readList(node, kKeyNames[kTunableBannedModelGuids], bannedGuids_,
                              [](const LaneJsonNode& e) { return e.AsInt64(false); });
  // Both lists have been read by now; joining the calls themselves with && would skip the second
  // after the first failed.
  return types && guids;
}

void LaneRenderTunables::mergeFrom(const LaneRenderTunables& other) {
  if (&other == this) return;
  for (uint32_t key = 0; key < kTunableKeyCount; ++key) {
    // Values the other object holds only as defaults are not copied, so they cannot overwrite
    // numbers set here.
    if (!other.present_[key]) continue;
    present_[key] = true;
    if (key < kTunableFloatCount) {
      floats_[key] = other.floats_[key];
    } else if (key == kTunableCarUrl) {
      carUrl_ = other.carUrl_;
    } else if (key == kTunableBannedModelTypes) {
      // Lists are replaced whole, not joined.
      bannedTypes_ = other.bannedTypes_;
    } else {
      bannedGuids_ = other.bannedGuids_;
    }
  }
}

bool LaneRenderTunables::writeTo(LaneJsonNode& node) const {
  for (uint32_t key = 0; key < kTunableFloatCount; ++key) node.MemberForWrite(kKeyNames[key]).SetDouble(floats_[key]);
  node.MemberForWrite(kKeyNames[kTunableCarUrl]).SetString(carUrl_);
  LaneJsonNode& types = node.MemberForWrite(kKeyNames[kTunableBannedModelTypes]);
  // Append turns the new member into an array; its unset element prints nothing, so an empty list
  // is written as [] instead of being left out.
  if (bannedTypes_.empty()) types.Append();
  for (uint32_t v : bannedTypes_) types.Append().SetInt64(v);
  LaneJsonNode& guids = node.MemberForWrite(kKeyNames[kTunableBannedModelGuids]);
  if (bannedGuids_.empty()) guids.Append();
  for (uint64_t v : bannedGuids_) guids.Append().SetUInt64(v);
  return true;
}

void LaneRenderTunables::OnKey(const char* text, size_t length) {
  if (text == nullptr || length == 0) return;
  for (uint32_t key = 0; key < kTunableKeyCount; ++key) {
    // The length is compared first, so memcmp stays inside both strings and the text needs no
    // terminating zero.
    if (strlen(kKeyNames[key]) == length && memcmp(kKeyNames[key], text, length) == 0) {
      currentKey_ = key;
      present_[key] = true;
      if (key == kTunableBannedModelTypes || key == kTunableBannedModelGuids) listMode_ = true;
      return;
    }
  }
}

void LaneRenderTunables::OnReal(double value) {
  // Before the first key currentKey_ is kTunableNoKey (23), which fails this test, so early values
  // are dropped.
  if (currentKey_ < kTunableFloatCount) floats_[currentKey_] = static_cast<float>(value);
}

void LaneRenderTunables::OnString(const std::string& value) {
  if (currentKey_ == kTunableCarUrl) carUrl_ = value;
}

void LaneRenderTunables::OnUnsigned(uint64_t value) {
  if (!listMode_) return;
  if (currentKey_ == kTunableBannedModelTypes) {
    // Types keep the low 32 bits of the value; guids keep all 64.
    bannedTypes_.push_back(static_cast<uint32_t>(value));
  } else if (currentKey_ == kTunableBannedModelGuids) {
    bannedGuids_.push_back(value);
  }
}

}  // namespace lane
