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
#define ORVO_JNI_BASE_UPDATE_FLAGS_FIELDS(F) F(uint8_t, zIndexUpdate)
// JNI names a nested class with `$` between the outer and the inner name, and packages with
// slashes, so this path means BaseUpdateFlags inside BaseOptions.
ORVO_JNI_BINDING(BaseUpdateFlagsBinding, "com/orvo/api/maps/model/BaseOptions$BaseUpdateFlags",
                 ORVO_JNI_BASE_UPDATE_FLAGS_FIELDS);

// Each F entry gives one type followed by the fields that have it. The flags use uint8_t, which is
// the width of a jboolean.
#define ORVO_JNI_MARKER_UPDATE_FLAGS_FIELDS(F) F(uint8_t, latlngUpdate, gpsLatLngUpdate, bitmapDescriptorsUpdate)
ORVO_JNI_BINDING(MarkerUpdateFlagsBinding, "com/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags",
                 ORVO_JNI_MARKER_UPDATE_FLAGS_FIELDS);

// Entries are grouped by type only where neighbouring fields share one. That is why float appears
// several times: altitude comes after isVisible and must not be merged into the anchorU group,
// since that would change the read order. Notes inside the list have to be block comments; the
// backslashes join the lines first, so a line comment would swallow every entry after it.
#define ORVO_JNI_MARKER_OPTIONS_FIELDS(F)                          \
  F(LatLngBinding, latLng, gpsLatLng)                              \
  F(JavaStringHolder, title, snippet)                              \
  F(float, anchorU, anchorV, zIndex)                               \
  F(uint8_t, isDraggable, isVisible)                               \
  F(float, altitude)                                               \
  F(int32_t, offsetX, offsetY)                                     \
  F(JavaListRef, bitmapDescriptors) /* List of BitmapDescriptor */ \
  F(int32_t, period)                                               \
  F(uint8_t, isGps, isFlat, isRotatingMode)                        \
  F(float, angleOffset)                                            \
  F(int32_t, screenX, screenY)                                     \
  F(uint8_t, isViewMode)                                           \
  F(float, alpha)                                                  \
  F(uint8_t, autoOverturn, infoWindowEnabled)                      \
  F(int32_t, dispLevel)                                            \
  F(float, rotate)                                                 \
  F(uint8_t, isBelowMaskLayer, isOpenCollisionDetection)           \
  F(MarkerUpdateFlagsBinding, updateFlags)
// The list is expanded here, not where it is defined, so the types it names, such as
// MarkerUpdateFlagsBinding, must be declared above this line.
ORVO_JNI_BINDING(MarkerOptionsBinding, "com/orvo/api/maps/model/MarkerOptions", ORVO_JNI_MARKER_OPTIONS_FIELDS);

// The path is a named array because it also serves as a template argument of JavaTypedRef, where a
// string literal is not allowed. `inline` makes it one object for the whole program, so
// PolylineUpdateFlagsRef is the same type in every source file that includes this header.
inline constexpr char kPolylineUpdateFlagsClass[] = "com/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags";
#define ORVO_JNI_POLYLINE_UPDATE_FLAGS_FIELDS(F)                                                        \
  F(uint8_t, isPointsUpdated, isCustomIndexesUpdated, isCustomTextureListUpdated, isColorValuesUpdated, \
    footPrintBDUpdate, eraseUpdate)
// Unlike the marker's flags, this binding is not the type of a field in the options table below.
// The table holds only a global reference to the flags object, and this binding is applied to it
// in a separate step.
ORVO_JNI_BINDING(PolylineUpdateFlagsBinding, kPolylineUpdateFlagsClass, ORVO_JNI_POLYLINE_UPDATE_FLAGS_FIELDS);

using PolylineUpdateFlagsRef = JavaTypedRef<GlobalRefHolder, kPolylineUpdateFlagsClass>;

// Two range pairs look alike but are separate fields: shownRangeBegin and shownRangeEnd sit next
// to shownRatio, while shownPolylineRangeBegin and shownPolylineRangeEnd sit next to
// showPolylineRangeEnable. Keep them apart when adding or moving entries. A single texture goes
// through BitmapDescriptorProxy, but customTextureList is a list reference whose elements are not
// described by this table.
#define ORVO_JNI_POLYLINE_OPTIONS_FIELDS(F)                        \
  F(JavaListRef, points) /* List of LatLng */                      \
  F(float, width)                                                  \
  F(int32_t, color)                                                \
  F(float, zIndex)                                                 \
  F(uint8_t, isVisible)                                            \
  F(BitmapDescriptorProxy, customTexture)                          \
  F(JavaListRef, customTextureList) /* List of BitmapDescriptor */ \
  F(uint8_t, isUseTexture, isGeodesic, isDottedLine, isGradient)   \
  F(float, transparency)                                           \
  F(uint8_t, isAboveMaskLayer)                                     \
  F(int32_t, dottedLineType, nLineCapType, nLineJoinType)          \
  F(float, shownRatio, shownRangeBegin, shownRangeEnd)             \
  F(BitmapDescriptorProxy, footPrintTexture)                       \
  F(float, footPrintGap)                                           \
  F(uint8_t, eraseVisible)                                         \
  F(int32_t, eraseColor)                                           \
  F(BitmapDescriptorProxy, eraseTexture)                           \
  F(JavaIntArrayHolder, jniColorValues, jniCustomIndexes)          \
  F(float, shownPolylineRangeBegin, shownPolylineRangeEnd)         \
  F(uint8_t, showPolylineRangeEnable)                              \
  F(PolylineUpdateFlagsRef, updateFlags) /* bound by the reader */ \
  F(uint8_t, useEngine, reducePoint)
// JNI finds a field by its name and type signature, so the names in the list must stay spelled as
// in the Java class, even where the style varies, as with nLineCapType beside dottedLineType.
ORVO_JNI_BINDING(PolylineOptionsBinding, "com/orvo/api/maps/model/PolylineOptions", ORVO_JNI_POLYLINE_OPTIONS_FIELDS);

// The arc has no updateFlags entry, unlike marker, polyline, circle and polygon, so this table
// alone cannot tell which of its fields changed.
#define ORVO_JNI_ARC_OPTIONS_FIELDS(F)                \
  F(LatLngBinding, startpoint, passedpoint, endpoint) \
  F(float, strokeWidth)                               \
  F(int32_t, strokeColor)                             \
  F(float, zIndex)                                    \
  F(uint8_t, isVisible)
ORVO_JNI_BINDING(ArcOptionsBinding, "com/orvo/api/maps/model/ArcOptions", ORVO_JNI_ARC_OPTIONS_FIELDS);

// No field in the options table is called center; the circle's one LatLng there is `point`.
#define ORVO_JNI_CIRCLE_UPDATE_FLAGS_FIELDS(F) F(uint8_t, isCenterUpdated, isRadiusUpdated, isHoleOptionsUpdated)
ORVO_JNI_BINDING(CircleUpdateFlagsBinding, "com/orvo/api/maps/model/CircleOptions$CircleUpdateFlags",
                 ORVO_JNI_CIRCLE_UPDATE_FLAGS_FIELDS);

// radius is a double while strokeWidth is a float, and the difference matters: the two have
// different JNI signatures, D and F, so giving an entry the wrong type would not match the Java
// field.
#define ORVO_JNI_CIRCLE_OPTIONS_FIELDS(F)                   \
  F(LatLngBinding, point)                                   \
  F(double, radius)                                         \
  F(float, strokeWidth)                                     \
  F(int32_t, strokeColor, fillColor)                        \
  F(float, zIndex)                                          \
  F(uint8_t, isVisible)                                     \
  F(JavaListRef, holeOptions) /* List of BaseHoleOptions */ \
  F(int32_t, dottedLineType)                                \
  F(uint8_t, isUsePolylineStroke)                           \
  F(CircleUpdateFlagsBinding, updateFlags)
ORVO_JNI_BINDING(CircleOptionsBinding, "com/orvo/api/maps/model/CircleOptions", ORVO_JNI_CIRCLE_OPTIONS_FIELDS);

// Polygon and circle flags share only isHoleOptionsUpdated, so neither table can stand in for the
// other.
#define ORVO_JNI_POLYGON_UPDATE_FLAGS_FIELDS(F) F(uint8_t, isPointsUpdated, isHoleOptionsUpdated)
ORVO_JNI_BINDING(PolygonUpdateFlagsBinding, "com/orvo/api/maps/model/PolygonOptions$PolygonUpdateFlags",
                 ORVO_JNI_POLYGON_UPDATE_FLAGS_FIELDS);

// The tail resembles the circle's but the order differs: here isUsePolylineStroke comes before
// dottedLineType, and in the circle it comes after. Copying entries from one table to the other
// would break the field order.
#define ORVO_JNI_POLYGON_OPTIONS_FIELDS(F)                  \
  F(JavaListRef, points) /* List of LatLng */               \
  F(float, strokeWidth)                                     \
  F(int32_t, strokeColor, fillColor)                        \
  F(float, zIndex)                                          \
  F(uint8_t, isVisible)                                     \
  F(JavaListRef, holeOptions) /* List of BaseHoleOptions */ \
  F(uint8_t, isUsePolylineStroke)                           \
  F(int32_t, dottedLineType, nLineCapType, nLineJoinType)   \
  F(PolygonUpdateFlagsBinding, updateFlags)
ORVO_JNI_BINDING(PolygonOptionsBinding, "com/orvo/api/maps/model/PolygonOptions", ORVO_JNI_POLYGON_OPTIONS_FIELDS);

// The holeOptions lists above hold BaseHoleOptions, so this binding suits an element whose
// concrete class is not yet known. Its one flag is about the kind of hole, which the two bindings
// below then cover in detail.
#define ORVO_JNI_BASE_HOLE_OPTIONS_FIELDS(F) F(uint8_t, isPolygonHoleOptions)
ORVO_JNI_BINDING(BaseHoleOptionsBinding, "com/orvo/api/maps/model/BaseHoleOptions", ORVO_JNI_BASE_HOLE_OPTIONS_FIELDS);

#define ORVO_JNI_POLYGON_HOLE_OPTIONS_FIELDS(F) F(JavaListRef, points) /* List of LatLng */
ORVO_JNI_BINDING(PolygonHoleOptionsBinding, "com/orvo/api/maps/model/PolygonHoleOptions",
                 ORVO_JNI_POLYGON_HOLE_OPTIONS_FIELDS);

// Lists only the fields the circle hole adds; isPolygonHoleOptions stays in the base binding and
// is not repeated here. Types match the circle's own point and radius.
#define ORVO_JNI_CIRCLE_HOLE_OPTIONS_FIELDS(F) \
  F(LatLngBinding, point)                      \
  F(double, radius)
ORVO_JNI_BINDING(CircleHoleOptionsBinding, "com/orvo/api/maps/model/CircleHoleOptions",
                 ORVO_JNI_CIRCLE_HOLE_OPTIONS_FIELDS);

// Both ways of placing the image are listed, latLng with width and height as well as the southwest
// and northeast corners. The table picks neither, so the choice is left to the code that uses the
// binding.
#define ORVO_JNI_GROUND_OVERLAY_OPTIONS_FIELDS(F) \
  F(BitmapDescriptorProxy, bitmapDescriptor)      \
  F(LatLngBinding, latLng)                        \
  F(float, width, height, bearing, zIndex)        \
  F(uint8_t, isVisible)                           \
  F(float, transparency, anchorU, anchorV)        \
  F(LatLngBinding, southwest, northeast)
ORVO_JNI_BINDING(GroundOverlayOptionsBinding, "com/orvo/api/maps/model/GroundOverlayOptions",
                 ORVO_JNI_GROUND_OVERLAY_OPTIONS_FIELDS);

}  // namespace orvo_jni
