/*
 * Sorts feature codes and type and kind numbers into the small classes used for roads and
 * features. Each function is a chain of tests in which the first match wins, so the order of the
 * tests is part of the result. Nothing is stored between calls.
 */
#include "map_base/core/effect/road_feature_classifier.h"

#include <stddef.h>

#include "map_base/core/effect/feature_code_constants.h"

namespace maco {

namespace {

// The feature types and kinds ClassifyFeatureKinds tests, first match wins.
constexpr uint32_t kPointTypes[] = {19, 20, 21};
constexpr uint32_t kAreaTypes[] = {3, 4, 5, 8, 9, 11, 12};
constexpr uint32_t kAreaKinds[] = {3, 4, 5, 11, 12, 17, 18};
constexpr uint32_t kRoadType = 1;
constexpr uint32_t kLineTypes[] = {2, 7, 10, 22};
constexpr uint32_t kLineKinds[] = {7, 10, 22};

template <size_t N>
bool IsOneOf(uint32_t value, const uint32_t (&values)[N]) {
  for (uint32_t v : values) {
    if (v == value) return true;
  }
  return false;
}

}  // namespace

int32_t ClassifyRoadFeature(const FeatureCode& key, bool a, bool b) {
  if (IsClassC2456(key)) return kRoadClassC;
  if (IsCodeD010100(key)) return kRoadClassD010100;
  // Without b, only the two tests above can give a class of their own; neither the branch tests
  // nor a is consulted.
  if (!b) return kRoadClassUnflagged;
  if (IsCodeA01Branch(key)) return kRoadClassA1Branch;
  if (IsCodeA02Branch(key)) return kRoadClassA2Branch;
  if (IsCodeA03Branch(key)) return kRoadClassA3Branch;
  if (IsCodeA04Branch(key)) return kRoadClassA4Branch;
  if (IsCodeA05To09Branch(key)) return kRoadClassBranchLow;
  // From here a decides: with it, A1 to A3 are major and the A4 and A5A8A9 classes fall to the
  // default; without it, all of them are minor.
  if ((IsClassA1(key) || IsClassA2(key) || IsClassA3(key)) && a) return kRoadClassMajorFlagged;
  if ((IsClassA4(key) || IsClassA5A8A9(key)) && a) return kRoadClassDefault;
  if (IsClassA1(key) || IsClassA2(key) || IsClassA3(key) || IsClassA4(key)) return kRoadClassMinor;
  if (IsClassA5A8A9(key)) return kRoadClassMinor;
  return kRoadClassDefault;
}

// A match on either number is enough in the area and line tests, and area is tried first: type 2
// with kind 3 gives four, not three. Type 1 with kind 7 gives one, because the road test precedes
// the line test.
int32_t ClassifyFeatureKinds(uint32_t type, uint32_t kind) {
  if (IsOneOf(type, kPointTypes)) return kFeatureKindsFive;
  if (IsOneOf(type, kAreaTypes) || IsOneOf(kind, kAreaKinds)) return kFeatureKindsFour;
  if (type == kRoadType) return kFeatureKindsOne;
  if (IsOneOf(type, kLineTypes) || IsOneOf(kind, kLineKinds)) return kFeatureKindsThree;
  return kFeatureKindsNone;
}

bool IsPlainKind3(const FeatureCode& key, int32_t kind) {
  constexpr int32_t kPlainKind = 3;
  return kind == kPlainKind && !IsClassC2456(key);
}

int32_t GetFeatureGroup(const FeatureCode& key) {
  // The exact code is tested first, so a key that passed both tests would still get its own group.
  if (IsCodeD010100(key)) return kFeatureGroupD010100;
  if (IsKind2ClassD(key)) return kFeatureGroupKind2D;
  return kFeatureGroupOther;
}

}  // namespace maco
