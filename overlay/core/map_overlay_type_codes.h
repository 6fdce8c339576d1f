// The type codes of overlays and overlay items, for the whole engine. An
// overlay's code is also what its type query answers (the store overlay,
// code 29, answers 28); an item's code is its type bit, the "itemType" of
// click messages. The factories (map_overlay_factory.h) make one object per
// listed code and nothing for any other value.
#pragma once

#include <stdint.h>

namespace veld {

// Overlay type codes, 0 to 29. Codes 7, 12, 20 and 21 have no overlay.
enum MapOverlayType : int32_t {
  kMapOverlayTypePoint = 0,             // MapPointOverlay, markers
  kMapOverlayTypePolyline = 1,          // MapPolylineOverlay
  kMapOverlayTypeLevelRange = 2,        // MapLevelRangeOverlay
  kMapOverlayTypeEagerLayout = 3,       // MapEagerLayoutOverlay
  kMapOverlayTypeArrow = 4,             // MapArrowOverlay, turn arrows
  kMapOverlayTypeVectorJunction = 5,    // MapVectorOverLay, vector junction views
  kMapOverlayTypeGroup = 6,             // MapGroupOverlay
  kMapOverlayTypeAlwaysLocked = 8,      // MapAlwaysLockedOverlay
  kMapOverlayTypeRaster = 9,            // MapRasterOverlay
  kMapOverlayTypeSkeleton = 10,         // MapSkeletonOverlay
  kMapOverlayTypeLottie = 11,           // MapLottieOverlay
  kMapOverlayTypeParticle = 13,         // MapParticleOverlay
  kMapOverlayTypeGPS = 14,              // MapGPSOverlay, the own position
  kMapOverlayTypeDeepInfo = 15,         // MapDeepInfoOverlay
  kMapOverlayTypeRoute = 16,            // MapRouteOverlay
  kMapOverlayTypeWidget = 17,           // MapWidgetOverlay, screen widgets
  kMapOverlayTypeAnimationLabel = 18,   // MapAnimationLabelOverlay
  kMapOverlayTypeDirectLayout = 19,     // MapDirectLayoutOverlay
  kMapOverlayTypeGeometry3D = 22,       // Map3DGeometryOverlay
  kMapOverlayTypeModel = 23,            // MapModelOverlay
  kMapOverlayTypePointStyle = 24,       // MapPointStyleOverlay
  kMapOverlayTypePolylineStyle = 25,    // MapPolylineStyleOverlay
  kMapOverlayTypeIndicativeArrow = 26,  // MapIndicativeArrowOverlay
  kMapOverlayTypePlain = 27,            // MapPlainOverlay
  kMapOverlayTypeBase = 28,             // MapBaseOverlay, the generic overlay
  kMapOverlayTypeStore = 29,            // MapStoreOverlay (answers 28)
  // The default kind: the point overlay.
  kMapOverlayTypeDefault = kMapOverlayTypePoint,
};

inline constexpr int32_t kMapOverlayTypeFirst = 0;
inline constexpr int32_t kMapOverlayTypeLast = 29;

// Item type codes: exactly one bit each.
enum : uint64_t {
  kMapOverlayItemTypePoint = 0x1ull,                        // MapPointOverlayItem
  kMapOverlayItemTypePoint3D = 0x2ull,                      // MapPoint3DOverlayItem
  kMapOverlayItemTypePolygon = 0x10ull,                     // MapPolygonOverlayItem
  kMapOverlayItemTypePlainPolyline = 0x20ull,               // MapPolylineOverlayItem
  kMapOverlayItemTypePlainArrow = 0x40ull,                  // MapArrowOverlayItem
  kMapOverlayItemTypeArrow3D = 0x80ull,                     // MapArrow3DOverlayItem
  kMapOverlayItemTypePolyline3DColor = 0x2000ull,           // MapPolyline3DColorOverlayItem
  kMapOverlayItemTypePolyline3DColorAlt = 0x4000ull,        // the same class
  kMapOverlayItemTypeSector = 0x8000ull,                    // MapSectorOverlayItem
  kMapOverlayItemTypeSkeleton = 0x20000ull,                 // MapSkeletonOverlayItem
  kMapOverlayItemTypePlane = 0x40000ull,                    // MapPlaneOverLayItem
  kMapOverlayItemTypeRaster = 0x200000ull,                  // MapRasterOverlayItem
  kMapOverlayItemTypeLottie = 0x800000ull,                  // MapLottieOverlayItem
  kMapOverlayItemTypeDeepInfo = 0x1000000ull,               // MapDeepInfoOverlayItem
  kMapOverlayItemTypePoint3DExtended = 0x2000000ull,        // MapPoint3DExtendedOverlayItem
  kMapOverlayItemTypeParticle = 0x4000000ull,               // MapParticleOverlayItem
  kMapOverlayItemTypeAnimationLabel = 0x8000000ull,         // MapAnimationLabelOverlayItem
  kMapOverlayItemTypeTwistArrow = 0x10000000ull,            // MapTwistArrowOverlayItem
  kMapOverlayItemTypeWingArrow = 0x20000000ull,             // MapWingArrowOverlayItem
  kMapOverlayItemTypePolyMultiLine3DColor = 0x40000000ull,  // MapPolyMultiLine3DColorOverlayItem
  kMapOverlayItemTypeCurveMeetSector = 0x100000000ull,      // MapCurveMeetSectorOverlayItem
  kMapOverlayItemTypeBox = 0x8000000000ull,                 // MapBoxOverlayItem
  kMapOverlayItemTypeModel = 0x10000000000ull,              // MapModelOverlayItem
  kMapOverlayItemTypePolylineStyle = 0x20000000000ull,      // MapPolylineStyleOverlayItem
  kMapOverlayItemTypePointStyle = 0x40000000000ull,         // MapPointStyleOverlayItem
  kMapOverlayItemTypeIndicativeArrow = 0x80000000000ull,    // MapPointIndicativeArrowOverlayItem
  kMapOverlayItemTypeLanePolyline = 0x100000000000ull,      // MapLanePolylineOverlayItem
  kMapOverlayItemTypeWidgetScaleLine = 0x400000000000ull,   // MapWidgetScaleLineOverlayItem
  kMapOverlayItemTypeWidgetTMCBar = 0x800000000000ull,      // MapWidgetTMCBarOverlayItem
  // Carried by the radar-wave navigation point; no item of the table.
  kMapOverlayItemTypeRadarWave = 0x8ull,
  // The line and arrow kinds the navigation overlays hold, under the names
  // their callers use.
  kMapOverlayItemTypePolyline = kMapOverlayItemTypePolyline3DColorAlt,
  kMapOverlayItemTypeArrow = kMapOverlayItemTypeArrow3D,
};

// Navigation item codes, 0 to 5.
enum MapNaviOverlayItemType : int32_t {
  kMapNaviItemTypeLine = 0,       // MapNaviLineOverlayItem
  kMapNaviItemTypeArc = 1,        // MapArcOverlayItem
  kMapNaviItemTypePoint = 2,      // MapNaviPointOverlayItem
  kMapNaviItemTypeExplore = 3,    // MapNaviExploreOverlayItem
  kMapNaviItemTypeShield = 4,     // MapNaviShieldOverlayItem
  kMapNaviItemTypeRadarWave = 5,  // MapNaviPointRadarWaveOverlayItem
};

}  // namespace veld
