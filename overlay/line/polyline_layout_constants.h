// Named values of the polyline item's layout: rebuild rules, thinning,
// draw order, hit widths and label avoidance areas.
#pragma once

#include <stdint.h>

namespace veld {

// A zoom change above this rebuilds the mesh.
inline constexpr float kPolylineRebuildZoomStep = 0.3f;

// Thinning distance: the line width shifted right by 2 from zoom 17 on, by
// 3 from zoom 15, by 2 below, by 1 at zoom 9 and below for lines of at
// least 100 points; lines of fewer than 3 points are not thinned.
inline constexpr int32_t kPolylineThinningMinPoints = 3;
inline constexpr float kPolylineThinningZoomNear = 17.0f;
inline constexpr float kPolylineThinningZoomMiddle = 15.0f;
inline constexpr float kPolylineThinningZoomFar = 9.0f;
inline constexpr int32_t kPolylineThinningFarMinPoints = 100;
inline constexpr int32_t kPolylineThinningShiftNear = 2;
inline constexpr int32_t kPolylineThinningShiftMiddle = 3;
inline constexpr int32_t kPolylineThinningShiftFar = 1;
// At this zoom and below a point with flag bits 0 and 1 clear drops.
inline constexpr float kPolylineLowZoomDrop = 10.0f;
// The argument of getMinPairDistance in 3D thinning.
inline constexpr int32_t kPolylineMinPairKind = 3;

// Building: 32-byte vertices with line attributes, end caps on.
inline constexpr int32_t kPolylineBuilderVertexMode = 1;
inline constexpr int32_t kPolylineEndCapsOn = 1;
// A point whose copy of the world moved by more than this from where it
// was emitted starts a new strip (a jump across the antimeridian).
inline constexpr double kPolylineWrapJump = 1.0;

// Textures by name: the request kinds of the build (the size) and of the
// layout (the texture) and the request flag.
inline constexpr int32_t kPolylineBuildTextureRequest = 2019;
inline constexpr int32_t kPolylineLayoutTextureRequest = 2014;
inline constexpr int32_t kPolylineTextureRequestFlag = 1;

// Draw order: border before fill, in the overlay line group (the key's
// top word; the order values are its low 24 bits).
inline constexpr uint32_t kPolylineFillOrder = 243038;
inline constexpr uint32_t kPolylineBorderOrder = 243037;
inline constexpr uint32_t kPolylineOrderGroup = 2000001;

inline constexpr float kPolylineOpacityEpsilon = 1e-8f;

// Hit tests: a hit width of at least 20 pixels times the screen scale;
// the item bound test's own tolerance.
inline constexpr double kPolylineMinHitPixels = 20.0;
inline constexpr float kPolylineDefaultScreenScale = 1.0f;
inline constexpr double kPolylineBoundTolerance = 1e-7;
// Hit width mode 1: the line width times the global pixel scale.
inline constexpr int32_t kPolylineHitWidthModeGlobal = 1;

// Label avoidance areas: the record's kind (1), its anchor (2), the
// priority in bits 0 to 4 and the on-top bit 5 of its priority word.
inline constexpr int32_t kPolylineAvoidanceKind = 1;
inline constexpr int32_t kPolylineAvoidanceAnchor = 2;
inline constexpr int32_t kPolylineAvoidancePriorityMask = 0x1F;
inline constexpr int32_t kPolylineAvoidanceOnTopBit = 0x20;
inline constexpr double kPolylineAvoidanceMinLength = 1e-8;

}  // namespace veld
