// The code tables of the smart map's scene data: the record kinds of data
// items (the data cache's bucket keys), the geometry kinds, and the value
// kinds and length of a posture message content.
#pragma once

#include <stdint.h>

namespace smartmap {

// Kinds of CZvSmartDataItem.
enum SmartRecordKind : int32_t {
  kSmartKindNone = 0,
  kSmartKindSceneConfig = 1,
  kSmartKindPoint = 2,
  kSmartKindLine = 3,
  kSmartKindPolygon = 4,
  kSmartKindLineSurface = 5,
  kSmartKindPosture = 7,
  kSmartKindGroundOverlay = 9,
  kSmartKindLottie = 11,
  kSmartKindOpenLayer = 15,
  kSmartKindParticle = 21,
  kSmartKindText = 23,
  kSmartKindFilter = 28,
  kSmartKindSkeleton = 29,
  kSmartKindModel = 30,
  kSmartKindLight = 31,
  kSmartKindTimeline = 35,
  kSmartKindHeatPoint = 37,
  kSmartKindVideo = 39,
  kSmartKindObjectReference = 40,
  kSmartKindAnimation = 41,
};

// Kinds of geometry objects (createGeometry).
enum SmartGeometryKind : int32_t {
  kGeometryPoint = 1,
  kGeometryLineString = 2,
  kGeometryPolygon = 3,
  kGeometryLinePair = 4,
  kGeometryMultiPoint = 5,
  kGeometryMultiLine = 6,
  kGeometryMultiPolygon = 7,
  kGeometryMultiGeometry = 8,
  kGeometryRing = 11,
};

// Value kinds of a posture message content.
enum PostureValueKind : uint32_t {
  kPostureValueBool = 0,
  kPostureValueInt32 = 5,
  kPostureValueUint32 = 6,
  kPostureValueFloat = 9,
  kPostureValueDouble = 10,
  kPostureValueString = 14,
};

// A posture message content holds this many values (room for one more is
// reserved).
inline constexpr int kPostureContentCount = 23;
inline constexpr int kPostureContentReserve = 24;
// The posture attribute mask of a placemark's full content.
inline constexpr int32_t kPostureAttrOverview = 256;

// The order value of items whose record sets none.
inline constexpr float kDefaultItemOrder = 1000.0f;
// The rank of items without one.
inline constexpr float kNoRank = 999999.0f;

}  // namespace smartmap
