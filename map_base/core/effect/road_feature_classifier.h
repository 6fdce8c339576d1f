// Classifiers of road feature codes and feature kinds used by the road
// plugin and the smart map.
#pragma once

#include <stdint.h>

#include "map_base/core/effect/feature_code.h"

namespace maco {

// Road classes of ClassifyRoadFeature.
inline constexpr int32_t kRoadClassDefault = 0;
inline constexpr int32_t kRoadClassMinor = 1;
inline constexpr int32_t kRoadClassBranchLow = 2;
inline constexpr int32_t kRoadClassA4Branch = 3;
inline constexpr int32_t kRoadClassMajorFlagged = 4;
inline constexpr int32_t kRoadClassA2Branch = 5;
inline constexpr int32_t kRoadClassA3Branch = 6;
inline constexpr int32_t kRoadClassA1Branch = 7;
inline constexpr int32_t kRoadClassUnflagged = 8;
inline constexpr int32_t kRoadClassC = 10;
inline constexpr int32_t kRoadClassD010100 = 11;

// Groups of GetFeatureGroup.
inline constexpr int32_t kFeatureGroupOther = 4;
inline constexpr int32_t kFeatureGroupKind2D = 5;
inline constexpr int32_t kFeatureGroupD010100 = 6;

// Results of ClassifyFeatureKinds.
inline constexpr int32_t kFeatureKindsNone = -1;
inline constexpr int32_t kFeatureKindsOne = 1;
inline constexpr int32_t kFeatureKindsThree = 3;
inline constexpr int32_t kFeatureKindsFour = 4;
inline constexpr int32_t kFeatureKindsFive = 5;

// The road class of a feature, first matching rule of the table in the
// source; `b` false gives 8 for every code that is not of class C 2/4/5/6
// or D010100.
int32_t ClassifyRoadFeature(const FeatureCode& key, bool a, bool b);
int32_t ClassifyFeatureKinds(uint32_t type, uint32_t kind);
// True when `kind` is 3 and the key's pair is none of (2, C), (4, C),
// (5, C), (6, C).
bool IsPlainKind3(const FeatureCode& key, int32_t kind);
int32_t GetFeatureGroup(const FeatureCode& key);

}  // namespace maco
