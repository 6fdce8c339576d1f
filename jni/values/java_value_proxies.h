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
//              first, before the next field of its outer proxy; answers
//              whether the object was read (wasRead)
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
  // Answers wasRead().
  bool bind(jobject javaObject) {
    attach(javaObject);
    readAll();
    return fieldsRead;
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

// Whether a table row's JNI signature fits its C++ type: the exact
// signature of a primitive, a string or a primitive array, "L" class path
// ";" of a nested binding, an object or array signature for the plain
// reference holders.
namespace binding_detail {

constexpr bool same(const char* a, const char* b) { return *a == *b && (*a == '\0' || same(a + 1, b + 1)); }
// `signature` is "L" classPath ";".
constexpr bool namesClass(const char* signature, const char* classPath) {
  return *classPath == '\0' ? same(signature, ";")
                            : *signature == *classPath && namesClass(signature + 1, classPath + 1);
}
constexpr bool isObject(const char* signature) { return *signature == 'L' || *signature == '['; }

template <class T>
constexpr bool signatureFits(const char* signature) {
  if constexpr (std::is_same<T, int32_t>::value) return same(signature, "I");
  else if constexpr (std::is_same<T, int64_t>::value) return same(signature, "J");
  else if constexpr (std::is_same<T, float>::value) return same(signature, "F");
  else if constexpr (std::is_same<T, double>::value) return same(signature, "D");
  else if constexpr (std::is_same<T, uint8_t>::value) return same(signature, "Z");
  else if constexpr (std::is_same<T, JavaStringHolder>::value) return same(signature, "Ljava/lang/String;");
  else if constexpr (std::is_same<T, JavaByteArrayHolder>::value) return same(signature, "[B");
  else if constexpr (std::is_same<T, JavaIntArrayHolder>::value) return same(signature, "[I");
  else if constexpr (std::is_same<T, JavaFloatArrayHolder>::value) return same(signature, "[F");
  else if constexpr (std::is_same<T, JavaDoubleArrayHolder>::value) return same(signature, "[D");
  else if constexpr (std::is_same<T, JavaObjectArrayHolder>::value) return *signature == '[' && isObject(signature + 1);
  else if constexpr (std::is_base_of<JavaObjectProxy<T>, T>::value)
    return *signature == 'L' && namesClass(signature + 1, T::kClassPath);
  else return isObject(signature);  // GlobalRefHolder, LocalRefHolder, IgnoredObjectField
}

}  // namespace binding_detail

// The value classes (tarn = com/tessarin/base/qx/tarn, model =
// com/orvo/api/maps/model).

#define ORVO_JNI_MAP_POI_FIELDS(F)                       \
  F(JavaStringHolder, "Ljava/lang/String;", name, poiid) \
  F(int64_t, "J", mainKey, subKey, poiType, subType)     \
  F(uint8_t, "Z", isFocus)                               \
  F(int64_t, "J", timestamp)                             \
  F(JavaStringHolder, "Ljava/lang/String;", extendInfo)  \
  F(float, "F", screenX, screenY)                        \
  F(double, "D", longitude, latitude, z)                 \
  F(int64_t, "J", iconXMin, iconXMax, iconYMin, iconYMax)
ORVO_JNI_BINDING(MapPoiProxy, "com/tessarin/base/qx/tarn/MapPoi", ORVO_JNI_MAP_POI_FIELDS);

#define ORVO_JNI_ORVO_APP_REQUEST_PARAM_FIELDS(F) \
  F(JavaStringHolder, "Ljava/lang/String;", url)  \
  F(int32_t, "I", resourceType)                   \
  F(int64_t, "J", contextId)                      \
  F(int32_t, "I", expectWidth, expectHeight)
// generateCallback calls the object's generateCallback "(J)V"; false without
// an object or when Java throws (the exception cleared).
ORVO_JNI_BINDING(OrvoAppRequestParamProxy, "com/tessarin/base/qx/tarn/OrvoAppRequestParam",
                 ORVO_JNI_ORVO_APP_REQUEST_PARAM_FIELDS, bool generateCallback(int64_t nativeContext););

#define ORVO_JNI_ORVO_APP_RESOURCE_ITEM_FIELDS(F) \
  F(int32_t, "I", resourceType)                   \
  F(JavaByteArrayHolder, "[B", data)              \
  F(int64_t, "J", size)                           \
  F(uint8_t, "Z", preAlpha)                       \
  F(int32_t, "I", imageWidth, imageHeight)        \
  F(float, "F", imageScale)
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
  // members; false without an object of the class, or when a getter throws
  // (its member stays 0 or empty, the other getters are still called).
  bool readGetters();
};

// The bitmap stays a local reference of the reading thread: the caller
// converts it within the same call.
#define ORVO_JNI_BITMAP_DESCRIPTOR_FIELDS(F)       \
  F(LocalRefHolder, "Ljava/lang/Object;", mBitmap) \
  F(JavaStringHolder, "Ljava/lang/String;", mId)
ORVO_JNI_BINDING(BitmapDescriptorProxy, "com/orvo/api/maps/model/BitmapDescriptor", ORVO_JNI_BITMAP_DESCRIPTOR_FIELDS);

// The text generator's records (inner classes of
// com/tessarin/base/qx/tarn/bean/NativeTextGenerate).
#define ORVO_JNI_TEXT_GENERATE_TEXT_STYLE_FIELDS(F) \
  F(int32_t, "I", singleLineCharaterLimit, textAlignment, layoutDirection)
ORVO_JNI_BINDING(TextGenerateTextStyleProxy, "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextStyle",
                 ORVO_JNI_TEXT_GENERATE_TEXT_STYLE_FIELDS);

#define ORVO_JNI_TEXT_GENERATE_POI_STYLE_DESC_FIELDS(F) \
  F(int32_t, "I", fontSize, fontColor, fontBorderColor, fontBgColor, boldFont)
ORVO_JNI_BINDING(TextGeneratePOIStyleDescProxy,
                 "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGeneratePOIStyleDesc",
                 ORVO_JNI_TEXT_GENERATE_POI_STYLE_DESC_FIELDS);

#define ORVO_JNI_TEXT_GENERATE_TEXT_BITMAP_FIELDS(F) \
  F(JavaStringHolder, "Ljava/lang/String;", text)    \
  F(double, "D", width, height)                      \
  F(JavaByteArrayHolder, "[B", data)                 \
  F(int32_t, "I", dataLength, dataId)                \
  F(BitmapDescriptorProxy, "Lcom/orvo/api/maps/model/BitmapDescriptor;", imageData)
ORVO_JNI_BINDING(TextGenerateTextBitmapProxy,
                 "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextBitmap",
                 ORVO_JNI_TEXT_GENERATE_TEXT_BITMAP_FIELDS);

#define ORVO_JNI_TILE_OVERLAY_SOURCE_FIELDS(F)              \
  F(int32_t, "I", id, type)                                 \
  F(JavaStringHolder, "Ljava/lang/String;", url, attribute) \
  F(int32_t, "I", minZoom, maxZoom)                         \
  F(uint8_t, "Z", cacheEnabled)
ORVO_JNI_BINDING(TileOverlaySourceProxy, "com/orvo/api/maps/model/TileOverlaySource",
                 ORVO_JNI_TILE_OVERLAY_SOURCE_FIELDS);

#define ORVO_JNI_TILE_PROVIDER_INNER_FIELDS(F) \
  F(GlobalRefHolder, "Ljava/util/List;", mTileSource) /* a java/util/List */
ORVO_JNI_BINDING(TileProviderInnerProxy, "com/tessarin/base/qx/tarn/bean/TileProviderInner",
                 ORVO_JNI_TILE_PROVIDER_INNER_FIELDS);

#define ORVO_JNI_TILE_FIELDS(F)                \
  F(int32_t, "I", mVersionCode, width, height) \
  F(JavaByteArrayHolder, "[B", data)           \
  F(uint8_t, "Z", isBitmap)                    \
  F(BitmapDescriptorProxy, "Lcom/orvo/api/maps/model/BitmapDescriptor;", bitmapDescriptor)
ORVO_JNI_BINDING(TileProxy, "com/orvo/api/maps/model/Tile", ORVO_JNI_TILE_FIELDS);

#define ORVO_JNI_TILE_REQ_TASK_HANDLE_FIELDS(F)        \
  F(int64_t, "J", nativeObj)                           \
  F(TileProxy, "Lcom/orvo/api/maps/model/Tile;", tile) \
  F(int32_t, "I", status)
ORVO_JNI_BINDING(TileReqTaskHandleProxy, "com/tessarin/base/qx/tarn/bean/TileReqTaskHandle",
                 ORVO_JNI_TILE_REQ_TASK_HANDLE_FIELDS);

#define ORVO_JNI_TILE_SOURCE_REQ_FIELDS(F) F(int32_t, "I", x, y, zoom, sourceType)
ORVO_JNI_BINDING(TileSourceReqProxy, "com/tessarin/base/qx/tarn/bean/TileSourceReq", ORVO_JNI_TILE_SOURCE_REQ_FIELDS);

// The route beans (model/routeoverlay unless noted).

#define ORVO_JNI_LAT_LNG_FIELDS(F) F(double, "D", latitude, longitude)
ORVO_JNI_BINDING(LatLngProxy, "com/orvo/api/maps/model/LatLng", ORVO_JNI_LAT_LNG_FIELDS);

using LatLngBinding = LatLngProxy;

// The device's integer screen point.
#define ORVO_JNI_POINT_FIELDS(F) F(int32_t, "I", x, y)
ORVO_JNI_BINDING(PointProxy, "android/graphics/Point", ORVO_JNI_POINT_FIELDS);

// The base class of every Java overlay options class; `type` is the simple
// name of the options class ("PolylineOptions", ...).
#define ORVO_JNI_BASE_OPTIONS_FIELDS(F)                       \
  F(IgnoredObjectField, "Ljava/lang/Object;", Field1, Field2) \
  F(JavaStringHolder, "Ljava/lang/String;", type)
ORVO_JNI_BINDING(BaseOptionsBinding, "com/orvo/api/maps/model/BaseOptions", ORVO_JNI_BASE_OPTIONS_FIELDS);

#define ORVO_JNI_ALTITUDE_LAT_LNG_FIELDS(F)                  \
  F(LatLngProxy, "Lcom/orvo/api/maps/model/LatLng;", latLng) \
  F(float, "F", altitude)
ORVO_JNI_BINDING(AltitudeLatLngProxy, "com/orvo/api/maps/model/contourline/AltitudeLatLng",
                 ORVO_JNI_ALTITUDE_LAT_LNG_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_TRAFFIC_STATE_FIELDS(F) \
  F(int32_t, "I", state, point2DIndex, point3DIndex, point3DCount)
ORVO_JNI_BINDING(MapRouteOverlayTrafficStateProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayTrafficState",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_TRAFFIC_STATE_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_ROAD_NAME_FIELDS(F) \
  F(JavaStringHolder, "Ljava/lang/String;", name)      \
  F(int32_t, "I", point2DIndex, point2DSize, point3DIndex, point3DSize, roadLength, roadClass)
ORVO_JNI_BINDING(MapRouteOverlayRoadNameProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayRoadName",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_ROAD_NAME_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_COLOR_INDEX_FIELDS(F) \
  F(int32_t, "I", nColor, point2DIndex, point3DIndex)    \
  F(int32_t, "I", piont3DCount) /* the Java class's spelling */
ORVO_JNI_BINDING(MapRouteOverlayColorIndexProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayColorIndex",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_COLOR_INDEX_FIELDS);

#define ORVO_JNI_GL_ROUTE_OVERLAY_DATA_FIELDS(F)                                                       \
  F(int32_t, "I", checkFlag, routeType)                                                                \
  F(GlobalRefHolder, "Ljava/util/List;", point2DVector)      /* List of LatLng */                      \
  F(GlobalRefHolder, "Ljava/util/List;", trafficStateVector) /* List of MapRouteOverlayTrafficState */ \
  F(GlobalRefHolder, "Ljava/util/List;", roadNameVector)     /* List of MapRouteOverlayRoadName */     \
  F(JavaIntArrayHolder, "[I", point2DFlagVector)                                                       \
  F(GlobalRefHolder, "Ljava/util/List;", point3DVector) /* List of AltitudeLatLng */                   \
  F(JavaIntArrayHolder, "[I", point3DFlagVector)                                                       \
  F(GlobalRefHolder, "Ljava/util/List;", colorIndexVector) /* List of MapRouteOverlayColorIndex */
ORVO_JNI_BINDING(GLRouteOverlayDataProxy, "com/orvo/api/maps/model/routeoverlay/GLRouteOverlayData",
                 ORVO_JNI_GL_ROUTE_OVERLAY_DATA_FIELDS);

#define ORVO_JNI_GL_ROUTE_PROPERTY_FIELDS(F)                                                                         \
  F(int32_t, "I", mapRouteTexture, fillMarker, simple3DFillMarker, borderMarker, fillColor, borderColor,             \
    selectFillColor, unSelectFillColor, selectBorderColor, unSelectBorderColor, pointDistance, priority, mLineWidth, \
    mBorderLineWidth)                                                                                                \
  F(float, "F", mX1, mY1, mX2, mY2, mTextureLen, mSimple3DX1, mSimple3DY1, mSimple3DX2, mSimple3DY2,                 \
    mSimple3DTextureLen, mCapX1, mCapY1, mCapX2, mCapY2)                                                             \
  F(JavaStringHolder, "Ljava/lang/String;", lineBorderQuery, lineFillQuery)                                          \
  F(int32_t, "I", lineWidthType)                                                                                     \
  F(uint8_t, "Z", isLineExtract, isCanCovered, isUseColor, isUseCap, isUsePoint, mShowArrow, needColorGradient,      \
    clickable)
ORVO_JNI_BINDING(GLRoutePropertyProxy, "com/orvo/api/maps/model/routeoverlay/GLRouteProperty",
                 ORVO_JNI_GL_ROUTE_PROPERTY_FIELDS);

// java/util/List through size "()I" and get "(I)Ljava/lang/Object;": the
// size (0 for null or when Java throws) and element i (null when absent;
// the exception of an index out of range is cleared).
int32_t javaListSize(JNIEnv* env, jobject list);
LocalRefHolder javaListGet(JNIEnv* env, jobject list, int32_t index);

// Each element of `list`, the size taken once, bound in turn to a fresh
// Binding (one element alive at a time) and handed with its index to
// `use(Binding&, int32_t)`. A null element comes unbound (isNull), one of
// another class unread (wasRead false); the caller decides what they mean.
template <class Binding, class Use>
void forEachListElement(JNIEnv* env, jobject list, Use&& use) {
  const int32_t count = javaListSize(env, list);
  for (int32_t i = 0; i < count; ++i) {
    Binding binding;
    binding.bind(javaListGet(env, list, i).get());
    use(binding, i);
  }
}

}  // namespace orvo_jni
