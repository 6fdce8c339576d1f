// The Java bindings of the marker, line, area and ground overlay options
// classes (com/orvo/api/maps/model) and of their update flags and holes.
// Each binding is one table of its class's fields, in the class's field
// order, which is the order of the reads (java_binding_table.h).
#pragma once

#include <stdint.h>

#include "jni/values/java_binding_table.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"

namespace orvo_jni {

// Which of the base options Java changed (BaseOptions.getUpdateFlags).
#define ORVO_JNI_BASE_UPDATE_FLAGS_FIELDS(F) F(uint8_t, "Z", zIndexUpdate)
ORVO_JNI_BINDING(BaseUpdateFlagsBinding, "com/orvo/api/maps/model/BaseOptions$BaseUpdateFlags",
                 ORVO_JNI_BASE_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_MARKER_UPDATE_FLAGS_FIELDS(F) F(uint8_t, "Z", latlngUpdate, gpsLatLngUpdate, bitmapDescriptorsUpdate)
ORVO_JNI_BINDING(MarkerUpdateFlagsBinding, "com/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags",
                 ORVO_JNI_MARKER_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_MARKER_OPTIONS_FIELDS(F)                                                  \
  F(LatLngBinding, "Lcom/orvo/api/maps/model/LatLng;", latLng, gpsLatLng)                  \
  F(JavaStringHolder, "Ljava/lang/String;", title, snippet)                                \
  F(float, "F", anchorU, anchorV, zIndex)                                                  \
  F(uint8_t, "Z", isDraggable, isVisible)                                                  \
  F(float, "F", altitude)                                                                  \
  F(int32_t, "I", offsetX, offsetY)                                                        \
  F(GlobalRefHolder, "Ljava/util/List;", bitmapDescriptors) /* List of BitmapDescriptor */ \
  F(int32_t, "I", period)                                                                  \
  F(uint8_t, "Z", isGps, isFlat, isRotatingMode)                                           \
  F(float, "F", angleOffset)                                                               \
  F(int32_t, "I", screenX, screenY)                                                        \
  F(uint8_t, "Z", isViewMode)                                                              \
  F(float, "F", alpha)                                                                     \
  F(uint8_t, "Z", autoOverturn, infoWindowEnabled)                                         \
  F(int32_t, "I", dispLevel)                                                               \
  F(float, "F", rotate)                                                                    \
  F(uint8_t, "Z", isBelowMaskLayer, isOpenCollisionDetection)                              \
  F(MarkerUpdateFlagsBinding, "Lcom/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags;", updateFlags)
ORVO_JNI_BINDING(MarkerOptionsBinding, "com/orvo/api/maps/model/MarkerOptions", ORVO_JNI_MARKER_OPTIONS_FIELDS);

#define ORVO_JNI_POLYLINE_UPDATE_FLAGS_FIELDS(F)                                                             \
  F(uint8_t, "Z", isPointsUpdated, isCustomIndexesUpdated, isCustomTextureListUpdated, isColorValuesUpdated, \
    footPrintBDUpdate, eraseUpdate)
ORVO_JNI_BINDING(PolylineUpdateFlagsBinding, "com/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags",
                 ORVO_JNI_POLYLINE_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_POLYLINE_OPTIONS_FIELDS(F)                                                \
  F(GlobalRefHolder, "Ljava/util/List;", points) /* List of LatLng */                      \
  F(float, "F", width)                                                                     \
  F(int32_t, "I", color)                                                                   \
  F(float, "F", zIndex)                                                                    \
  F(uint8_t, "Z", isVisible)                                                               \
  F(BitmapDescriptorProxy, "Lcom/orvo/api/maps/model/BitmapDescriptor;", customTexture)    \
  F(GlobalRefHolder, "Ljava/util/List;", customTextureList) /* List of BitmapDescriptor */ \
  F(uint8_t, "Z", isUseTexture, isGeodesic, isDottedLine, isGradient)                      \
  F(float, "F", transparency)                                                              \
  F(uint8_t, "Z", isAboveMaskLayer)                                                        \
  F(int32_t, "I", dottedLineType, nLineCapType, nLineJoinType)                             \
  F(float, "F", shownRatio, shownRangeBegin, shownRangeEnd)                                \
  F(BitmapDescriptorProxy, "Lcom/orvo/api/maps/model/BitmapDescriptor;", footPrintTexture) \
  F(float, "F", footPrintGap)                                                              \
  F(uint8_t, "Z", eraseVisible)                                                            \
  F(int32_t, "I", eraseColor)                                                              \
  F(BitmapDescriptorProxy, "Lcom/orvo/api/maps/model/BitmapDescriptor;", eraseTexture)     \
  F(JavaIntArrayHolder, "[I", jniColorValues, jniCustomIndexes)                            \
  F(float, "F", shownPolylineRangeBegin, shownPolylineRangeEnd)                            \
  F(uint8_t, "Z", showPolylineRangeEnable)                                                 \
  F(GlobalRefHolder, "Lcom/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags;",      \
    updateFlags) /* PolylineOptions$PolylineUpdateFlags, bound by the reader */            \
  F(uint8_t, "Z", useEngine, reducePoint)
ORVO_JNI_BINDING(PolylineOptionsBinding, "com/orvo/api/maps/model/PolylineOptions", ORVO_JNI_POLYLINE_OPTIONS_FIELDS);

#define ORVO_JNI_ARC_OPTIONS_FIELDS(F)                                                    \
  F(LatLngBinding, "Lcom/orvo/api/maps/model/LatLng;", startpoint, passedpoint, endpoint) \
  F(float, "F", strokeWidth)                                                              \
  F(int32_t, "I", strokeColor)                                                            \
  F(float, "F", zIndex)                                                                   \
  F(uint8_t, "Z", isVisible)
ORVO_JNI_BINDING(ArcOptionsBinding, "com/orvo/api/maps/model/ArcOptions", ORVO_JNI_ARC_OPTIONS_FIELDS);

#define ORVO_JNI_CIRCLE_UPDATE_FLAGS_FIELDS(F) F(uint8_t, "Z", isCenterUpdated, isRadiusUpdated, isHoleOptionsUpdated)
ORVO_JNI_BINDING(CircleUpdateFlagsBinding, "com/orvo/api/maps/model/CircleOptions$CircleUpdateFlags",
                 ORVO_JNI_CIRCLE_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_CIRCLE_OPTIONS_FIELDS(F)                                           \
  F(LatLngBinding, "Lcom/orvo/api/maps/model/LatLng;", point)                       \
  F(double, "D", radius)                                                            \
  F(float, "F", strokeWidth)                                                        \
  F(int32_t, "I", strokeColor, fillColor)                                           \
  F(float, "F", zIndex)                                                             \
  F(uint8_t, "Z", isVisible)                                                        \
  F(GlobalRefHolder, "Ljava/util/List;", holeOptions) /* List of BaseHoleOptions */ \
  F(int32_t, "I", dottedLineType)                                                   \
  F(uint8_t, "Z", isUsePolylineStroke)                                              \
  F(CircleUpdateFlagsBinding, "Lcom/orvo/api/maps/model/CircleOptions$CircleUpdateFlags;", updateFlags)
ORVO_JNI_BINDING(CircleOptionsBinding, "com/orvo/api/maps/model/CircleOptions", ORVO_JNI_CIRCLE_OPTIONS_FIELDS);

#define ORVO_JNI_POLYGON_UPDATE_FLAGS_FIELDS(F) F(uint8_t, "Z", isPointsUpdated, isHoleOptionsUpdated)
ORVO_JNI_BINDING(PolygonUpdateFlagsBinding, "com/orvo/api/maps/model/PolygonOptions$PolygonUpdateFlags",
                 ORVO_JNI_POLYGON_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_POLYGON_OPTIONS_FIELDS(F)                                          \
  F(GlobalRefHolder, "Ljava/util/List;", points) /* List of LatLng */               \
  F(float, "F", strokeWidth)                                                        \
  F(int32_t, "I", strokeColor, fillColor)                                           \
  F(float, "F", zIndex)                                                             \
  F(uint8_t, "Z", isVisible)                                                        \
  F(GlobalRefHolder, "Ljava/util/List;", holeOptions) /* List of BaseHoleOptions */ \
  F(uint8_t, "Z", isUsePolylineStroke)                                              \
  F(int32_t, "I", dottedLineType, nLineCapType, nLineJoinType)                      \
  F(PolygonUpdateFlagsBinding, "Lcom/orvo/api/maps/model/PolygonOptions$PolygonUpdateFlags;", updateFlags)
ORVO_JNI_BINDING(PolygonOptionsBinding, "com/orvo/api/maps/model/PolygonOptions", ORVO_JNI_POLYGON_OPTIONS_FIELDS);

#define ORVO_JNI_BASE_HOLE_OPTIONS_FIELDS(F) F(uint8_t, "Z", isPolygonHoleOptions)
ORVO_JNI_BINDING(BaseHoleOptionsBinding, "com/orvo/api/maps/model/BaseHoleOptions", ORVO_JNI_BASE_HOLE_OPTIONS_FIELDS);

#define ORVO_JNI_POLYGON_HOLE_OPTIONS_FIELDS(F) F(GlobalRefHolder, "Ljava/util/List;", points) /* List of LatLng */
ORVO_JNI_BINDING(PolygonHoleOptionsBinding, "com/orvo/api/maps/model/PolygonHoleOptions",
                 ORVO_JNI_POLYGON_HOLE_OPTIONS_FIELDS);

#define ORVO_JNI_CIRCLE_HOLE_OPTIONS_FIELDS(F)                \
  F(LatLngBinding, "Lcom/orvo/api/maps/model/LatLng;", point) \
  F(double, "D", radius)
ORVO_JNI_BINDING(CircleHoleOptionsBinding, "com/orvo/api/maps/model/CircleHoleOptions",
                 ORVO_JNI_CIRCLE_HOLE_OPTIONS_FIELDS);

#define ORVO_JNI_GROUND_OVERLAY_OPTIONS_FIELDS(F)                                          \
  F(BitmapDescriptorProxy, "Lcom/orvo/api/maps/model/BitmapDescriptor;", bitmapDescriptor) \
  F(LatLngBinding, "Lcom/orvo/api/maps/model/LatLng;", latLng)                             \
  F(float, "F", width, height, bearing, zIndex)                                            \
  F(uint8_t, "Z", isVisible)                                                               \
  F(float, "F", transparency, anchorU, anchorV)                                            \
  F(LatLngBinding, "Lcom/orvo/api/maps/model/LatLng;", southwest, northeast)
ORVO_JNI_BINDING(GroundOverlayOptionsBinding, "com/orvo/api/maps/model/GroundOverlayOptions",
                 ORVO_JNI_GROUND_OVERLAY_OPTIONS_FIELDS);

}  // namespace orvo_jni
