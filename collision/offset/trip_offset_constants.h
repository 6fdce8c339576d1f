// Numbers of the route-aware bubble offset, shared by its code and tests.
#pragma once

#include <stdint.h>

namespace veld {

// Collision item types with a role in the offset.
inline constexpr uint32_t kTripItemBubble = 0x80;
inline constexpr uint32_t kTripItemFixedPoint = 0x20;
inline constexpr uint32_t kTripItemFixedAreas = 0x40;
inline constexpr uint32_t kTripItemMainRoute = 0x4000;
inline constexpr uint32_t kTripItemOtherRoute = 0x400;
inline constexpr uint32_t kTripItemSpecialRoute = 0x2000;
inline constexpr uint32_t kTripItemMapAreaFilter = 0x8000;
// Items the proxy looks at at all.
inline constexpr uint32_t kTripSelectedTypes = 0x8000 | 0x4000 | 0x2000 | 0x400 | 0x80 | 0x20;

// Check enables of a layer's collision sets.
inline constexpr uint32_t kTripCheckMainRoute = 0x4000;
inline constexpr uint32_t kTripCheckOutOfView = 0x40;
inline constexpr uint32_t kTripCheckPoints = 0x20;
inline constexpr uint32_t kTripCheckViewFilters = 0x200;
inline constexpr uint32_t kTripCheckMapAreasFiltersOnly = 0x8000;
inline constexpr uint32_t kTripCheckOtherRoutes = 0x400;
inline constexpr uint32_t kTripCheckSpecialItem = 0x2000;

// Template bits the proxy tests.
inline constexpr int32_t kTripTemplatePointBit = 1;
inline constexpr int32_t kTripTemplateLineBit = 4;
inline constexpr int32_t kTripTemplateAreas = 64;

// Overlay item types of route lines and of the special route item.
inline constexpr int32_t kTripRouteItemTypePolyline = 1;
inline constexpr int32_t kTripRouteItemTypeRoute = 16;
inline constexpr int32_t kTripRouteItemTypeSpecial = 4;

inline constexpr int32_t kTripNoRouteId = -1;
// Map state whose corridor comes from the corridor service.
inline constexpr int32_t kTripMapStateCorridorService = 22;

// Layer kind of offset bubbles.
inline constexpr int32_t kTripOffsetLayerKind = 2;
// Collision rule copies of a pinned bubble.
inline constexpr int32_t kTripPinnedCollisionRule = 3;
// Order of a pinned bubble's rectangles.
inline constexpr int32_t kTripPinnedOrder = 10000;

// Problem flags, heaviest first in kTripProblemOrder.
inline constexpr int32_t kTripProblemMainRoute = 0x1;
inline constexpr int32_t kTripProblemSpecialItem = 0x2;
inline constexpr int32_t kTripProblemPoints = 0x4;
inline constexpr int32_t kTripProblemOutOfView = 0x8;
inline constexpr int32_t kTripProblemViewFilters = 0x10;
inline constexpr int32_t kTripProblemMapAreas = 0x20;
inline constexpr int32_t kTripProblemOtherRoutes = 0x40;
inline constexpr int32_t kTripProblemAll = 0x7F;
inline constexpr int32_t kTripProblemOrder[7] = {0x4, 0x2, 0x1, 0x40, 0x8, 0x10, 0x20};

// Corridor polygon.
inline constexpr int32_t kTripBandHeight = 10;
inline constexpr double kTripSeparator = -9999999.0;
inline constexpr int32_t kTripIntervalOpenEnd = 2147483647;
inline constexpr int32_t kTripGapLow = -2147483647 - 1;
inline constexpr int32_t kTripRayLength = 1000;
inline constexpr int32_t kTripCrossingKeyShift = 10;
inline constexpr double kTripClipStepMetres = 5.0;
inline constexpr double kTripDegreeUnits = 3600000.0;
inline constexpr double kTripOpenEndMargin = 200.0;
inline constexpr double kTripSteepTangent = 1.7320508075688772;

// Corridor polylines cache.
inline constexpr double kTripExpansionDefault = 2.0;
inline constexpr double kTripExpansionMax = 5.0;
inline constexpr double kTripExpansionSegments = 100.0;
inline constexpr int32_t kTripExpansionFewSegments = 98;
inline constexpr int32_t kTripLongRunSegments = 1000;
inline constexpr float kTripCacheZoomSpan = 3.0f;
inline constexpr float kTripSimplifyPixels = 5.0f;
inline constexpr double kTripShortChord = 0.001;

// Candidate search.
inline constexpr int32_t kTripSearchStep = 10;
inline constexpr int32_t kTripJumpGap = 5;
inline constexpr int32_t kTripMaxVisits = 201;
inline constexpr int64_t kTripExceedLogIntervalMs = 599999;
inline constexpr int32_t kTripNoOffset = 9999999;
inline constexpr double kTripEpsilon = 1e-8;
inline constexpr double kTripPositionTolerance = 0.01;
inline constexpr int32_t kTripFlickerOffsetTolerance = 9;
inline constexpr double kTripNearFactor = 1.2;
inline constexpr double kTripHoldLengthChange = 0.1;
inline constexpr double kTripHoldAngleDegrees = 15.0;
inline constexpr float kTripHoldRouteRatio = 0.3f;

// Log tag of the offset.
inline constexpr char kTripLogTag[] = "trip.collision";

// Engine parameter of the density scale.
inline constexpr int32_t kTripDensityParameter = 10;

}  // namespace veld
