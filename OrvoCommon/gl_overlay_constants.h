// Numbers shared by the SDK overlay engine's options, overlays and
// container.
#pragma once

#include <stdint.h>

namespace orvo_common {

// Draw levels: the container draws one level per pass, lowest first.
inline constexpr int32_t kMinOverlayLevel = 1;
inline constexpr int32_t kMaxOverlayLevel = 9;

// Width of the world in level-20 units; bounds near the antimeridian are
// also tested one world width to either side.
inline constexpr double kWorldWidthLevel20 = 268435456.0;  // 2^28

// Doubles per point of an options point buffer (x, y).
inline constexpr int32_t kDoublesPerPoint = 2;

// Overlay type codes.
inline constexpr int32_t kTypePolyline = 2;
inline constexpr int32_t kTypeCircle = 3;
inline constexpr int32_t kTypeMarker = 5;
inline constexpr int32_t kTypeMultiPoint = 6;
inline constexpr int32_t kTypeGround = 7;
inline constexpr int32_t kTypeTile = 8;
inline constexpr int32_t kTypeTerrain = 9;
inline constexpr int32_t kTypePolygon = 10;
inline constexpr int32_t kTypePopup = 11;
inline constexpr int32_t kTypeModel = 12;
inline constexpr int32_t kTypeGltf = 13;
inline constexpr int32_t kTypeBuilding = 15;
inline constexpr int32_t kTypeArc = 16;
inline constexpr int32_t kTypeHeatMap = 17;
inline constexpr int32_t kTypeHeatMapGrid = 18;
inline constexpr int32_t kTypeNavigateArrow = 19;
inline constexpr int32_t kTypeParticle = 20;
inline constexpr int32_t kTypeSkyBox = 21;
inline constexpr int32_t kTypeVectorTile = 22;
inline constexpr int32_t kTypeModelTile = 24;
inline constexpr int32_t kTypeContourLine = 26;

// Level of new options unless their kind says otherwise.
inline constexpr int32_t kDefaultOverlayLevel = 7;
// Level of the info-window pop-up.
inline constexpr int32_t kPopupOverlayLevel = 5;

}  // namespace orvo_common
