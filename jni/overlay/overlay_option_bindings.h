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

#define ORVO_JNI_MARKER_UPDATE_FLAGS_FIELDS(F) \
  F(uint8_t, latlngUpdate, "Z")                \
  F(uint8_t, gpsLatLngUpdate, "Z")             \
  F(uint8_t, bitmapDescriptorsUpdate, "Z")
ORVO_JNI_BINDING(MarkerUpdateFlagsBinding, "com/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags",
                 ORVO_JNI_MARKER_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_MARKER_OPTIONS_FIELDS(F)                                                  \
  F(LatLngBinding, latLng, "Lcom/orvo/api/maps/model/LatLng;")                             \
  F(LatLngBinding, gpsLatLng, "Lcom/orvo/api/maps/model/LatLng;")                          \
  F(JavaStringHolder, title, "Ljava/lang/String;")                                         \
  F(JavaStringHolder, snippet, "Ljava/lang/String;")                                       \
  F(float, anchorU, "F")                                                                   \
  F(float, anchorV, "F")                                                                   \
  F(float, zIndex, "F")                                                                    \
  F(uint8_t, isDraggable, "Z")                                                             \
  F(uint8_t, isVisible, "Z")                                                               \
  F(float, altitude, "F")                                                                  \
  F(int32_t, offsetX, "I")                                                                 \
  F(int32_t, offsetY, "I")                                                                 \
  F(GlobalRefHolder, bitmapDescriptors, "Ljava/util/List;") /* List of BitmapDescriptor */ \
  F(int32_t, period, "I")                                                                  \
  F(uint8_t, isGps, "Z")                                                                   \
  F(uint8_t, isFlat, "Z")                                                                  \
  F(uint8_t, isRotatingMode, "Z")                                                          \
  F(float, angleOffset, "F")                                                               \
  F(int32_t, screenX, "I")                                                                 \
  F(int32_t, screenY, "I")                                                                 \
  F(uint8_t, isViewMode, "Z")                                                              \
  F(float, alpha, "F")                                                                     \
  F(uint8_t, autoOverturn, "Z")                                                            \
  F(uint8_t, infoWindowEnabled, "Z")                                                       \
  F(int32_t, dispLevel, "I")                                                               \
  F(float, rotate, "F")                                                                    \
  F(uint8_t, isBelowMaskLayer, "Z")                                                        \
  F(uint8_t, isOpenCollisionDetection, "Z")                                                \
  F(MarkerUpdateFlagsBinding, updateFlags, "Lcom/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags;")
ORVO_JNI_BINDING(MarkerOptionsBinding, "com/orvo/api/maps/model/MarkerOptions", ORVO_JNI_MARKER_OPTIONS_FIELDS);

#define ORVO_JNI_POLYLINE_UPDATE_FLAGS_FIELDS(F) \
  F(uint8_t, isPointsUpdated, "Z")               \
  F(uint8_t, isCustomIndexesUpdated, "Z")        \
  F(uint8_t, isCustomTextureListUpdated, "Z")    \
  F(uint8_t, isColorValuesUpdated, "Z")          \
  F(uint8_t, footPrintBDUpdate, "Z")             \
  F(uint8_t, eraseUpdate, "Z")
ORVO_JNI_BINDING(PolylineUpdateFlagsBinding, "com/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags",
                 ORVO_JNI_POLYLINE_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_POLYLINE_OPTIONS_FIELDS(F)                                                                           \
  F(GlobalRefHolder, points, "Ljava/util/List;") /* List of LatLng */                                                 \
  F(float, width, "F")                                                                                                \
  F(int32_t, color, "I")                                                                                              \
  F(float, zIndex, "F")                                                                                               \
  F(uint8_t, isVisible, "Z")                                                                                          \
  F(BitmapDescriptorProxy, customTexture, "Lcom/orvo/api/maps/model/BitmapDescriptor;")                               \
  F(GlobalRefHolder, customTextureList, "Ljava/util/List;") /* List of BitmapDescriptor */                            \
  F(uint8_t, isUseTexture, "Z")                                                                                       \
  F(uint8_t, isGeodesic, "Z")                                                                                         \
  F(uint8_t, isDottedLine, "Z")                                                                                       \
  F(uint8_t, isGradient, "Z")                                                                                         \
  F(float, transparency, "F")                                                                                         \
  F(uint8_t, isAboveMaskLayer, "Z")                                                                                   \
  F(int32_t, dottedLineType, "I")                                                                                     \
  F(int32_t, nLineCapType, "I")                                                                                       \
  F(int32_t, nLineJoinType, "I")                                                                                      \
  F(float, shownRatio, "F")                                                                                           \
  F(float, shownRangeBegin, "F")                                                                                      \
  F(float, shownRangeEnd, "F")                                                                                        \
  F(BitmapDescriptorProxy, footPrintTexture, "Lcom/orvo/api/maps/model/BitmapDescriptor;")                            \
  F(float, footPrintGap, "F")                                                                                         \
  F(uint8_t, eraseVisible, "Z")                                                                                       \
  F(int32_t, eraseColor, "I")                                                                                         \
  F(BitmapDescriptorProxy, eraseTexture, "Lcom/orvo/api/maps/model/BitmapDescriptor;")                                \
  F(JavaIntArrayHolder, jniColorValues, "[I")                                                                         \
  F(JavaIntArrayHolder, jniCustomIndexes, "[I")                                                                       \
  F(float, shownPolylineRangeBegin, "F")                                                                              \
  F(float, shownPolylineRangeEnd, "F")                                                                                \
  F(uint8_t, showPolylineRangeEnable, "Z")                                                                            \
  F(GlobalRefHolder, updateFlags,                                                                                     \
    "Lcom/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags;") /* PolylineOptions$PolylineUpdateFlags, bound by \
                                                                        the reader */                                 \
  F(uint8_t, useEngine, "Z")                                                                                          \
  F(uint8_t, reducePoint, "Z")
ORVO_JNI_BINDING(PolylineOptionsBinding, "com/orvo/api/maps/model/PolylineOptions", ORVO_JNI_POLYLINE_OPTIONS_FIELDS);

#define ORVO_JNI_ARC_OPTIONS_FIELDS(F)                              \
  F(LatLngBinding, startpoint, "Lcom/orvo/api/maps/model/LatLng;")  \
  F(LatLngBinding, passedpoint, "Lcom/orvo/api/maps/model/LatLng;") \
  F(LatLngBinding, endpoint, "Lcom/orvo/api/maps/model/LatLng;")    \
  F(float, strokeWidth, "F")                                        \
  F(int32_t, strokeColor, "I")                                      \
  F(float, zIndex, "F")                                             \
  F(uint8_t, isVisible, "Z")
ORVO_JNI_BINDING(ArcOptionsBinding, "com/orvo/api/maps/model/ArcOptions", ORVO_JNI_ARC_OPTIONS_FIELDS);

#define ORVO_JNI_CIRCLE_UPDATE_FLAGS_FIELDS(F) \
  F(uint8_t, isCenterUpdated, "Z")             \
  F(uint8_t, isRadiusUpdated, "Z")             \
  F(uint8_t, isHoleOptionsUpdated, "Z")
ORVO_JNI_BINDING(CircleUpdateFlagsBinding, "com/orvo/api/maps/model/CircleOptions$CircleUpdateFlags",
                 ORVO_JNI_CIRCLE_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_CIRCLE_OPTIONS_FIELDS(F)                                           \
  F(LatLngBinding, point, "Lcom/orvo/api/maps/model/LatLng;")                       \
  F(double, radius, "D")                                                            \
  F(float, strokeWidth, "F")                                                        \
  F(int32_t, strokeColor, "I")                                                      \
  F(int32_t, fillColor, "I")                                                        \
  F(float, zIndex, "F")                                                             \
  F(uint8_t, isVisible, "Z")                                                        \
  F(GlobalRefHolder, holeOptions, "Ljava/util/List;") /* List of BaseHoleOptions */ \
  F(int32_t, dottedLineType, "I")                                                   \
  F(uint8_t, isUsePolylineStroke, "Z")                                              \
  F(CircleUpdateFlagsBinding, updateFlags, "Lcom/orvo/api/maps/model/CircleOptions$CircleUpdateFlags;")
ORVO_JNI_BINDING(CircleOptionsBinding, "com/orvo/api/maps/model/CircleOptions", ORVO_JNI_CIRCLE_OPTIONS_FIELDS);

#define ORVO_JNI_POLYGON_UPDATE_FLAGS_FIELDS(F) \
  F(uint8_t, isPointsUpdated, "Z")              \
  F(uint8_t, isHoleOptionsUpdated, "Z")
ORVO_JNI_BINDING(PolygonUpdateFlagsBinding, "com/orvo/api/maps/model/PolygonOptions$PolygonUpdateFlags",
                 ORVO_JNI_POLYGON_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_POLYGON_OPTIONS_FIELDS(F)                                          \
  F(GlobalRefHolder, points, "Ljava/util/List;") /* List of LatLng */               \
  F(float, strokeWidth, "F")                                                        \
  F(int32_t, strokeColor, "I")                                                      \
  F(int32_t, fillColor, "I")                                                        \
  F(float, zIndex, "F")                                                             \
  F(uint8_t, isVisible, "Z")                                                        \
  F(GlobalRefHolder, holeOptions, "Ljava/util/List;") /* List of BaseHoleOptions */ \
  F(uint8_t, isUsePolylineStroke, "Z")                                              \
  F(int32_t, dottedLineType, "I")                                                   \
  F(int32_t, nLineCapType, "I")                                                     \
  F(int32_t, nLineJoinType, "I")                                                    \
  F(PolygonUpdateFlagsBinding, updateFlags, "Lcom/orvo/api/maps/model/PolygonOptions$PolygonUpdateFlags;")
ORVO_JNI_BINDING(PolygonOptionsBinding, "com/orvo/api/maps/model/PolygonOptions", ORVO_JNI_POLYGON_OPTIONS_FIELDS);

#define ORVO_JNI_BASE_HOLE_OPTIONS_FIELDS(F) F(uint8_t, isPolygonHoleOptions, "Z")
ORVO_JNI_BINDING(BaseHoleOptionsBinding, "com/orvo/api/maps/model/BaseHoleOptions", ORVO_JNI_BASE_HOLE_OPTIONS_FIELDS);

#define ORVO_JNI_POLYGON_HOLE_OPTIONS_FIELDS(F) F(GlobalRefHolder, points, "Ljava/util/List;") /* List of LatLng */
ORVO_JNI_BINDING(PolygonHoleOptionsBinding, "com/orvo/api/maps/model/PolygonHoleOptions",
                 ORVO_JNI_POLYGON_HOLE_OPTIONS_FIELDS);

#define ORVO_JNI_CIRCLE_HOLE_OPTIONS_FIELDS(F)                \
  F(LatLngBinding, point, "Lcom/orvo/api/maps/model/LatLng;") \
  F(double, radius, "D")
ORVO_JNI_BINDING(CircleHoleOptionsBinding, "com/orvo/api/maps/model/CircleHoleOptions",
                 ORVO_JNI_CIRCLE_HOLE_OPTIONS_FIELDS);

#define ORVO_JNI_GROUND_OVERLAY_OPTIONS_FIELDS(F)                                          \
  F(BitmapDescriptorProxy, bitmapDescriptor, "Lcom/orvo/api/maps/model/BitmapDescriptor;") \
  F(LatLngBinding, latLng, "Lcom/orvo/api/maps/model/LatLng;")                             \
  F(float, width, "F")                                                                     \
  F(float, height, "F")                                                                    \
  F(float, bearing, "F")                                                                   \
  F(float, zIndex, "F")                                                                    \
  F(uint8_t, isVisible, "Z")                                                               \
  F(float, transparency, "F")                                                              \
  F(float, anchorU, "F")                                                                   \
  F(float, anchorV, "F")                                                                   \
  F(LatLngBinding, southwest, "Lcom/orvo/api/maps/model/LatLng;")                          \
  F(LatLngBinding, northeast, "Lcom/orvo/api/maps/model/LatLng;")
ORVO_JNI_BINDING(GroundOverlayOptionsBinding, "com/orvo/api/maps/model/GroundOverlayOptions",
                 ORVO_JNI_GROUND_OVERLAY_OPTIONS_FIELDS);

}  // namespace orvo_jni
