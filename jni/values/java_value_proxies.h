// Whole Java value objects moved into native records and back. One proxy
// per Java value class: the object's GlobalRefHolder first, then one member
// per Java field in the class's field order (primitives as native values of
// the same width, Java boolean as a byte, String fields as
// JavaStringHolder, byte arrays as JavaByteArrayHolder, fields of another
// value class as its nested proxy, other objects as GlobalRefHolder).
//
//   create     a new Java object ("<init>" "()V"), members empty or zero
//   attach     takes a global reference to an object; members reset
//   readAll    each field into its member (nothing for a null object or
//              an object of another class)
//   writeAll   each member into its field (nothing for a null object); a
//              byte array's elements, when it has them, are copied over the
//              Java array
//   bind       attach, then readAll: a nested proxy is read whole, depth
//              first, before the next field of its outer proxy
//   reread     readAll again from the object held
//
// The class is found through the SDK's class loader and its constructor and
// field ids are looked up once per process, on the first use that finds
// them all (a class without them leaves the proxy's operations doing
// nothing; the next use looks again). Proxies are values of one bridge call
// on one thread; the field ids are shared by every thread.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <type_traits>

#include "jni/values/java_binding_table.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

// The operations every proxy has; `Derived` lists its fields with
// `template <class V> void fields(V& v)` and names its class in kClassPath,
// both made from one table of its fields by ORVO_JNI_BINDING
// (java_binding_table.h).
template <class Derived>
struct JavaObjectProxy {
  GlobalRefHolder object;

  // False (the proxy unchanged) when the class or its constructor cannot be
  // had or the object cannot be made.
  bool create();
  void attach(jobject javaObject);
  void readAll();
  void writeAll();
  void bind(jobject javaObject) {
    attach(javaObject);
    readAll();
  }
  void reread() { readAll(); }
  bool isNull() const { return object.isNull(); }
  // Whether the last read found an object of this class (false for null,
  // for an object of another class, or when the class is missing).
  bool wasRead() const { return fieldsRead; }

  bool fieldsRead = false;
};

// The Java binding of the overlay options bridge is the value-object proxy.
template <class Derived>
using JavaBinding = JavaObjectProxy<Derived>;

// An object field that is read and dropped at once (nothing is kept,
// nothing is written back).
struct IgnoredObjectField {};

// The value classes (tarn = com/tessarin/base/qx/tarn, model =
// com/orvo/api/maps/model).

#define ORVO_JNI_MAP_POI_FIELDS(F)                      \
  F(JavaStringHolder, name, "Ljava/lang/String;")       \
  F(JavaStringHolder, poiid, "Ljava/lang/String;")      \
  F(int64_t, mainKey, "J")                              \
  F(int64_t, subKey, "J")                               \
  F(int64_t, poiType, "J")                              \
  F(int64_t, subType, "J")                              \
  F(uint8_t, isFocus, "Z")                              \
  F(int64_t, timestamp, "J")                            \
  F(JavaStringHolder, extendInfo, "Ljava/lang/String;") \
  F(float, screenX, "F")                                \
  F(float, screenY, "F")                                \
  F(double, longitude, "D")                             \
  F(double, latitude, "D")                              \
  F(double, z, "D")                                     \
  F(int64_t, iconXMin, "J")                             \
  F(int64_t, iconXMax, "J")                             \
  F(int64_t, iconYMin, "J")                             \
  F(int64_t, iconYMax, "J")
ORVO_JNI_BINDING(MapPoiProxy, "com/tessarin/base/qx/tarn/MapPoi", ORVO_JNI_MAP_POI_FIELDS);

#define ORVO_JNI_ORVO_APP_REQUEST_PARAM_FIELDS(F) \
  F(JavaStringHolder, url, "Ljava/lang/String;")  \
  F(int32_t, resourceType, "I")                   \
  F(int64_t, contextId, "J")                      \
  F(int32_t, expectWidth, "I")                    \
  F(int32_t, expectHeight, "I")
// generateCallback calls the object's generateCallback "(J)V"; false without
// an object or when Java throws (the exception cleared).
ORVO_JNI_BINDING(OrvoAppRequestParamProxy, "com/tessarin/base/qx/tarn/OrvoAppRequestParam",
                 ORVO_JNI_ORVO_APP_REQUEST_PARAM_FIELDS, bool generateCallback(int64_t nativeContext););

#define ORVO_JNI_ORVO_APP_RESOURCE_ITEM_FIELDS(F) \
  F(int32_t, resourceType, "I")                   \
  F(JavaByteArrayHolder, data, "[B")              \
  F(int64_t, size, "J")                           \
  F(uint8_t, preAlpha, "Z")                       \
  F(int32_t, imageWidth, "I")                     \
  F(int32_t, imageHeight, "I")                    \
  F(float, imageScale, "F")
ORVO_JNI_BINDING(OrvoAppResourceItemProxy, "com/tessarin/base/qx/tarn/OrvoAppResourceItem",
                 ORVO_JNI_ORVO_APP_RESOURCE_ITEM_FIELDS);

// No fields: read through its getters.
struct InitStorageParamProxy : JavaObjectProxy<InitStorageParamProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/bean/InitStorageParam";
  int32_t version = 0;
  int64_t maxFileSize = 0;
  int32_t maxFileCount = 0;
  JavaStringHolder path;

  template <class V>
  void fields(V&) {}
  // Calls getVersion, getMaxFileSize, getMaxFileCount and getPath into the
  // members; false without an object or when a getter throws.
  bool readGetters();
};

// The bitmap stays a local reference of the reading thread: the caller
// converts it within the same call.
#define ORVO_JNI_BITMAP_DESCRIPTOR_FIELDS(F)       \
  F(LocalRefHolder, mBitmap, "Ljava/lang/Object;") \
  F(JavaStringHolder, mId, "Ljava/lang/String;")
ORVO_JNI_BINDING(BitmapDescriptorProxy, "com/orvo/api/maps/model/BitmapDescriptor", ORVO_JNI_BITMAP_DESCRIPTOR_FIELDS);

// The text generator's records (inner classes of
// com/tessarin/base/qx/tarn/bean/NativeTextGenerate).
#define ORVO_JNI_TEXT_GENERATE_TEXT_STYLE_FIELDS(F) \
  F(int32_t, singleLineCharaterLimit, "I")          \
  F(int32_t, textAlignment, "I")                    \
  F(int32_t, layoutDirection, "I")
ORVO_JNI_BINDING(TextGenerateTextStyleProxy, "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextStyle",
                 ORVO_JNI_TEXT_GENERATE_TEXT_STYLE_FIELDS);

#define ORVO_JNI_TEXT_GENERATE_POI_STYLE_DESC_FIELDS(F) \
  F(int32_t, fontSize, "I")                             \
  F(int32_t, fontColor, "I")                            \
  F(int32_t, fontBorderColor, "I")                      \
  F(int32_t, fontBgColor, "I")                          \
  F(int32_t, boldFont, "I")
ORVO_JNI_BINDING(TextGeneratePOIStyleDescProxy,
                 "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGeneratePOIStyleDesc",
                 ORVO_JNI_TEXT_GENERATE_POI_STYLE_DESC_FIELDS);

#define ORVO_JNI_TEXT_GENERATE_TEXT_BITMAP_FIELDS(F) \
  F(JavaStringHolder, text, "Ljava/lang/String;")    \
  F(double, width, "D")                              \
  F(double, height, "D")                             \
  F(JavaByteArrayHolder, data, "[B")                 \
  F(int32_t, dataLength, "I")                        \
  F(int32_t, dataId, "I")                            \
  F(BitmapDescriptorProxy, imageData, "Lcom/orvo/api/maps/model/BitmapDescriptor;")
ORVO_JNI_BINDING(TextGenerateTextBitmapProxy,
                 "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextBitmap",
                 ORVO_JNI_TEXT_GENERATE_TEXT_BITMAP_FIELDS);

#define ORVO_JNI_TILE_OVERLAY_SOURCE_FIELDS(F)         \
  F(int32_t, id, "I")                                  \
  F(int32_t, type, "I")                                \
  F(JavaStringHolder, url, "Ljava/lang/String;")       \
  F(JavaStringHolder, attribute, "Ljava/lang/String;") \
  F(int32_t, minZoom, "I")                             \
  F(int32_t, maxZoom, "I")                             \
  F(uint8_t, cacheEnabled, "Z")
ORVO_JNI_BINDING(TileOverlaySourceProxy, "com/orvo/api/maps/model/TileOverlaySource",
                 ORVO_JNI_TILE_OVERLAY_SOURCE_FIELDS);

#define ORVO_JNI_TILE_PROVIDER_INNER_FIELDS(F) \
  F(GlobalRefHolder, mTileSource, "Ljava/util/List;") /* a java/util/List */
ORVO_JNI_BINDING(TileProviderInnerProxy, "com/tessarin/base/qx/tarn/bean/TileProviderInner",
                 ORVO_JNI_TILE_PROVIDER_INNER_FIELDS);

#define ORVO_JNI_TILE_FIELDS(F)      \
  F(int32_t, mVersionCode, "I")      \
  F(int32_t, width, "I")             \
  F(int32_t, height, "I")            \
  F(JavaByteArrayHolder, data, "[B") \
  F(uint8_t, isBitmap, "Z")          \
  F(BitmapDescriptorProxy, bitmapDescriptor, "Lcom/orvo/api/maps/model/BitmapDescriptor;")
ORVO_JNI_BINDING(TileProxy, "com/orvo/api/maps/model/Tile", ORVO_JNI_TILE_FIELDS);

#define ORVO_JNI_TILE_REQ_TASK_HANDLE_FIELDS(F)        \
  F(int64_t, nativeObj, "J")                           \
  F(TileProxy, tile, "Lcom/orvo/api/maps/model/Tile;") \
  F(int32_t, status, "I")
ORVO_JNI_BINDING(TileReqTaskHandleProxy, "com/tessarin/base/qx/tarn/bean/TileReqTaskHandle",
                 ORVO_JNI_TILE_REQ_TASK_HANDLE_FIELDS);

#define ORVO_JNI_TILE_SOURCE_REQ_FIELDS(F) \
  F(int32_t, x, "I")                       \
  F(int32_t, y, "I")                       \
  F(int32_t, zoom, "I")                    \
  F(int32_t, sourceType, "I")
ORVO_JNI_BINDING(TileSourceReqProxy, "com/tessarin/base/qx/tarn/bean/TileSourceReq", ORVO_JNI_TILE_SOURCE_REQ_FIELDS);

// The route beans (model/routeoverlay unless noted).

#define ORVO_JNI_LAT_LNG_FIELDS(F) \
  F(double, latitude, "D")         \
  F(double, longitude, "D")
ORVO_JNI_BINDING(LatLngProxy, "com/orvo/api/maps/model/LatLng", ORVO_JNI_LAT_LNG_FIELDS);

using LatLngBinding = LatLngProxy;

// The device's integer screen point.
#define ORVO_JNI_POINT_FIELDS(F) \
  F(int32_t, x, "I")             \
  F(int32_t, y, "I")
ORVO_JNI_BINDING(PointProxy, "android/graphics/Point", ORVO_JNI_POINT_FIELDS);

// The base class of every Java overlay options class; `type` is the simple
// name of the options class ("PolylineOptions", ...).
#define ORVO_JNI_BASE_OPTIONS_FIELDS(F)               \
  F(IgnoredObjectField, Field1, "Ljava/lang/Object;") \
  F(IgnoredObjectField, Field2, "Ljava/lang/Object;") \
  F(JavaStringHolder, type, "Ljava/lang/String;")
ORVO_JNI_BINDING(BaseOptionsBinding, "com/orvo/api/maps/model/BaseOptions", ORVO_JNI_BASE_OPTIONS_FIELDS);

#define ORVO_JNI_ALTITUDE_LAT_LNG_FIELDS(F)                  \
  F(LatLngProxy, latLng, "Lcom/orvo/api/maps/model/LatLng;") \
  F(float, altitude, "F")
ORVO_JNI_BINDING(AltitudeLatLngProxy, "com/orvo/api/maps/model/contourline/AltitudeLatLng",
                 ORVO_JNI_ALTITUDE_LAT_LNG_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_TRAFFIC_STATE_FIELDS(F) \
  F(int32_t, state, "I")                                   \
  F(int32_t, point2DIndex, "I")                            \
  F(int32_t, point3DIndex, "I")                            \
  F(int32_t, point3DCount, "I")
ORVO_JNI_BINDING(MapRouteOverlayTrafficStateProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayTrafficState",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_TRAFFIC_STATE_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_ROAD_NAME_FIELDS(F) \
  F(JavaStringHolder, name, "Ljava/lang/String;")      \
  F(int32_t, point2DIndex, "I")                        \
  F(int32_t, point2DSize, "I")                         \
  F(int32_t, point3DIndex, "I")                        \
  F(int32_t, point3DSize, "I")                         \
  F(int32_t, roadLength, "I")                          \
  F(int32_t, roadClass, "I")
ORVO_JNI_BINDING(MapRouteOverlayRoadNameProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayRoadName",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_ROAD_NAME_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_COLOR_INDEX_FIELDS(F) \
  F(int32_t, nColor, "I")                                \
  F(int32_t, point2DIndex, "I")                          \
  F(int32_t, point3DIndex, "I")                          \
  F(int32_t, piont3DCount, "I") /* the Java class's spelling */
ORVO_JNI_BINDING(MapRouteOverlayColorIndexProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayColorIndex",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_COLOR_INDEX_FIELDS);

#define ORVO_JNI_GL_ROUTE_OVERLAY_DATA_FIELDS(F)                                                       \
  F(int32_t, checkFlag, "I")                                                                           \
  F(int32_t, routeType, "I")                                                                           \
  F(GlobalRefHolder, point2DVector, "Ljava/util/List;")      /* List of LatLng */                      \
  F(GlobalRefHolder, trafficStateVector, "Ljava/util/List;") /* List of MapRouteOverlayTrafficState */ \
  F(GlobalRefHolder, roadNameVector, "Ljava/util/List;")     /* List of MapRouteOverlayRoadName */     \
  F(JavaIntArrayHolder, point2DFlagVector, "[I")                                                       \
  F(GlobalRefHolder, point3DVector, "Ljava/util/List;") /* List of AltitudeLatLng */                   \
  F(JavaIntArrayHolder, point3DFlagVector, "[I")                                                       \
  F(GlobalRefHolder, colorIndexVector, "Ljava/util/List;") /* List of MapRouteOverlayColorIndex */
ORVO_JNI_BINDING(GLRouteOverlayDataProxy, "com/orvo/api/maps/model/routeoverlay/GLRouteOverlayData",
                 ORVO_JNI_GL_ROUTE_OVERLAY_DATA_FIELDS);

#define ORVO_JNI_GL_ROUTE_PROPERTY_FIELDS(F)                 \
  F(int32_t, mapRouteTexture, "I")                           \
  F(int32_t, fillMarker, "I")                                \
  F(int32_t, simple3DFillMarker, "I")                        \
  F(int32_t, borderMarker, "I")                              \
  F(int32_t, fillColor, "I")                                 \
  F(int32_t, borderColor, "I")                               \
  F(int32_t, selectFillColor, "I")                           \
  F(int32_t, unSelectFillColor, "I")                         \
  F(int32_t, selectBorderColor, "I")                         \
  F(int32_t, unSelectBorderColor, "I")                       \
  F(int32_t, pointDistance, "I")                             \
  F(int32_t, priority, "I")                                  \
  F(int32_t, mLineWidth, "I")                                \
  F(int32_t, mBorderLineWidth, "I")                          \
  F(float, mX1, "F")                                         \
  F(float, mY1, "F")                                         \
  F(float, mX2, "F")                                         \
  F(float, mY2, "F")                                         \
  F(float, mTextureLen, "F")                                 \
  F(float, mSimple3DX1, "F")                                 \
  F(float, mSimple3DY1, "F")                                 \
  F(float, mSimple3DX2, "F")                                 \
  F(float, mSimple3DY2, "F")                                 \
  F(float, mSimple3DTextureLen, "F")                         \
  F(float, mCapX1, "F")                                      \
  F(float, mCapY1, "F")                                      \
  F(float, mCapX2, "F")                                      \
  F(float, mCapY2, "F")                                      \
  F(JavaStringHolder, lineBorderQuery, "Ljava/lang/String;") \
  F(JavaStringHolder, lineFillQuery, "Ljava/lang/String;")   \
  F(int32_t, lineWidthType, "I")                             \
  F(uint8_t, isLineExtract, "Z")                             \
  F(uint8_t, isCanCovered, "Z")                              \
  F(uint8_t, isUseColor, "Z")                                \
  F(uint8_t, isUseCap, "Z")                                  \
  F(uint8_t, isUsePoint, "Z")                                \
  F(uint8_t, mShowArrow, "Z")                                \
  F(uint8_t, needColorGradient, "Z")                         \
  F(uint8_t, clickable, "Z")
ORVO_JNI_BINDING(GLRoutePropertyProxy, "com/orvo/api/maps/model/routeoverlay/GLRouteProperty",
                 ORVO_JNI_GL_ROUTE_PROPERTY_FIELDS);

// java/util/List through size "()I" and get "(I)Ljava/lang/Object;": the
// size (0 for null or when Java throws) and element i (null when absent;
// the exception of an index out of range is cleared).
int32_t javaListSize(JNIEnv* env, jobject list);
LocalRefHolder javaListGet(JNIEnv* env, jobject list, int32_t index);

}  // namespace orvo_jni
