// Named values of the distance item and the 3D point store with its
// colour and status properties.
#pragma once

#include <stdint.h>

namespace veld {

// Log tags.
inline constexpr char kDistanceItemLogTag[] = "overlay.polyline3d.distance";
inline constexpr char kPoint3DLogTag[] = "overlay.point3d";
inline constexpr char kColorPropertyLogTag[] = "overlay.polyline3d.color";
inline constexpr char kStatusPropertyLogTag[] = "overlay.polyline3d.status";

// Item type bit of the distance item.
inline constexpr uint64_t kItemTypeBitDistance = 0x100ull;

// A split position of -1: the car has reached no point yet.
inline constexpr float kSplitPositionNone = -1.0f;

// Texture ids of a new 3D store: none.
inline constexpr int32_t kPoint3DNoTexture = -1;

// The running integer rectangle of setPoints3D starts from these.
inline constexpr int32_t kPoint3DBoundStartMin = 2147483647;
inline constexpr int32_t kPoint3DBoundStartMax = -1;

// A grade index no grade has.
inline constexpr int32_t kStatusNoGradeThreshold = -1;

// RGBA floats per palette entry.
inline constexpr int32_t kPaletteChannels = 4;

}  // namespace veld
