// Whole Java value objects moved into native records and back. One proxy
// per Java value class: the object's GlobalRefHolder first, then one member
// per Java field in the class's field order (primitives as native values of
// the same width, Java boolean as a byte, String fields as
// JavaStringHolder, byte arrays as JavaByteArrayHolder, fields of another
// value class as its nested proxy, other objects as a GlobalRefHolder that
// names its Java type, JavaListRef and the like).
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

#include <string>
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

// A plain object field of the Java type `kJavaType`, named as FindClass
// names it (a class path, or an array's signature): `Holder`
// (GlobalRefHolder, LocalRefHolder or IgnoredObjectField) as it is.
template <class Holder, const char* kJavaType>
struct JavaTypedRef : Holder {
  using Holder::Holder;
  using Holder::operator=;
  static constexpr const char* kJavaTypeName = kJavaType;
};

namespace java_type {
inline constexpr char kList[] = "java/util/List";
inline constexpr char kObject[] = "java/lang/Object";
inline constexpr char kByteArray[] = "[B";
inline constexpr char kDoubleArray[] = "[D";
}  // namespace java_type

// A java/util/List, a java/lang/Object, held or dropped; a primitive array
// held as a plain reference (its reader copies the elements in one block).
using JavaListRef = JavaTypedRef<GlobalRefHolder, java_type::kList>;
using JavaObjectRef = JavaTypedRef<GlobalRefHolder, java_type::kObject>;
using LocalObjectRef = JavaTypedRef<LocalRefHolder, java_type::kObject>;
using JavaByteArrayRef = JavaTypedRef<GlobalRefHolder, java_type::kByteArray>;
using JavaDoubleArrayRef = JavaTypedRef<GlobalRefHolder, java_type::kDoubleArray>;
using IgnoredList = JavaTypedRef<IgnoredObjectField, java_type::kList>;
using IgnoredObject = JavaTypedRef<IgnoredObjectField, java_type::kObject>;

namespace binding_detail {

template <class T, class = void>
struct NamesJavaType : std::false_type {};
template <class T>
struct NamesJavaType<T, std::void_t<decltype(T::kJavaTypeName)>> : std::true_type {};

// "L" classPath ";".
inline std::string classSignature(const char* classPath) { return std::string("L") + classPath + ";"; }

// The JNI signature of a table row's type: a primitive's, a string's or a
// primitive array's, "L" class path ";" of a nested binding or of the class
// a plain reference names, the array signature it names. A type without one
// does not compile.
template <class T>
std::string signatureOf() {
  if constexpr (std::is_same<T, int32_t>::value) return "I";
  else if constexpr (std::is_same<T, int64_t>::value) return "J";
  else if constexpr (std::is_same<T, float>::value) return "F";
  else if constexpr (std::is_same<T, double>::value) return "D";
  else if constexpr (std::is_same<T, uint8_t>::value) return "Z";
  else if constexpr (std::is_same<T, JavaStringHolder>::value) return "Ljava/lang/String;";
  else if constexpr (std::is_same<T, JavaByteArrayHolder>::value) return "[B";
  else if constexpr (std::is_same<T, JavaIntArrayHolder>::value) return "[I";
  else if constexpr (std::is_same<T, JavaFloatArrayHolder>::value) return "[F";
  else if constexpr (std::is_same<T, JavaDoubleArrayHolder>::value) return "[D";
  else if constexpr (std::is_base_of<JavaObjectProxy<T>, T>::value) return classSignature(T::kClassPath);
  else {
    static_assert(NamesJavaType<T>::value, "a table row's type without a JNI signature");
    return T::kJavaTypeName[0] == '[' ? std::string(T::kJavaTypeName) : classSignature(T::kJavaTypeName);
  }
}

}  // namespace binding_detail

// The value classes (tarn = com/tessarin/base/qx/tarn, model =
// com/orvo/api/maps/model).

#define ORVO_JNI_MAP_POI_FIELDS(F)              \
  F(JavaStringHolder, name, poiid)              \
  F(int64_t, mainKey, subKey, poiType, subType) \
  F(uint8_t, isFocus)                           \
  F(int64_t, timestamp)                         \
  F(JavaStringHolder, extendInfo)               \
  F(float, screenX, screenY)                    \
  F(double, longitude, latitude, z)             \
  F(int64_t, iconXMin, iconXMax, iconYMin, iconYMax)
ORVO_JNI_BINDING(MapPoiProxy, "com/tessarin/base/qx/tarn/MapPoi", ORVO_JNI_MAP_POI_FIELDS);

#define ORVO_JNI_ORVO_APP_REQUEST_PARAM_FIELDS(F) \
  F(JavaStringHolder, url)                        \
  F(int32_t, resourceType)                        \
  F(int64_t, contextId)                           \
  F(int32_t, expectWidth, expectHeight)
// generateCallback calls the object's generateCallback "(J)V"; false without
// an object or when Java throws (the exception cleared).
ORVO_JNI_BINDING(OrvoAppRequestParamProxy, "com/tessarin/base/qx/tarn/OrvoAppRequestParam",
                 ORVO_JNI_ORVO_APP_REQUEST_PARAM_FIELDS, bool generateCallback(int64_t nativeContext););

#define ORVO_JNI_ORVO_APP_RESOURCE_ITEM_FIELDS(F) \
  F(int32_t, resourceType)                        \
  F(JavaByteArrayHolder, data)                    \
  F(int64_t, size)                                \
  F(uint8_t, preAlpha)                            \
  F(int32_t, imageWidth, imageHeight)             \
  F(float, imageScale)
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
#define ORVO_JNI_BITMAP_DESCRIPTOR_FIELDS(F) \
  F(LocalObjectRef, mBitmap)                 \
  F(JavaStringHolder, mId)
ORVO_JNI_BINDING(BitmapDescriptorProxy, "com/orvo/api/maps/model/BitmapDescriptor", ORVO_JNI_BITMAP_DESCRIPTOR_FIELDS);

// The text generator's records (inner classes of
// com/tessarin/base/qx/tarn/bean/NativeTextGenerate).
#define ORVO_JNI_TEXT_GENERATE_TEXT_STYLE_FIELDS(F) F(int32_t, singleLineCharaterLimit, textAlignment, layoutDirection)
ORVO_JNI_BINDING(TextGenerateTextStyleProxy, "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextStyle",
                 ORVO_JNI_TEXT_GENERATE_TEXT_STYLE_FIELDS);

#define ORVO_JNI_TEXT_GENERATE_POI_STYLE_DESC_FIELDS(F) \
  F(int32_t, fontSize, fontColor, fontBorderColor, fontBgColor, boldFont)
ORVO_JNI_BINDING(TextGeneratePOIStyleDescProxy,
                 "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGeneratePOIStyleDesc",
                 ORVO_JNI_TEXT_GENERATE_POI_STYLE_DESC_FIELDS);

#define ORVO_JNI_TEXT_GENERATE_TEXT_BITMAP_FIELDS(F) \
  F(JavaStringHolder, text)                          \
  F(double, width, height)                           \
  F(JavaByteArrayHolder, data)                       \
  F(int32_t, dataLength, dataId)                     \
  F(BitmapDescriptorProxy, imageData)
ORVO_JNI_BINDING(TextGenerateTextBitmapProxy,
                 "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextBitmap",
                 ORVO_JNI_TEXT_GENERATE_TEXT_BITMAP_FIELDS);

#define ORVO_JNI_TILE_OVERLAY_SOURCE_FIELDS(F) \
  F(int32_t, id, type)                         \
  F(JavaStringHolder, url, attribute)          \
  F(int32_t, minZoom, maxZoom)                 \
  F(uint8_t, cacheEnabled)
ORVO_JNI_BINDING(TileOverlaySourceProxy, "com/orvo/api/maps/model/TileOverlaySource",
                 ORVO_JNI_TILE_OVERLAY_SOURCE_FIELDS);

#define ORVO_JNI_TILE_PROVIDER_INNER_FIELDS(F) F(JavaListRef, mTileSource) /* a java/util/List */
ORVO_JNI_BINDING(TileProviderInnerProxy, "com/tessarin/base/qx/tarn/bean/TileProviderInner",
                 ORVO_JNI_TILE_PROVIDER_INNER_FIELDS);

#define ORVO_JNI_TILE_FIELDS(F)           \
  F(int32_t, mVersionCode, width, height) \
  F(JavaByteArrayHolder, data)            \
  F(uint8_t, isBitmap)                    \
  F(BitmapDescriptorProxy, bitmapDescriptor)
ORVO_JNI_BINDING(TileProxy, "com/orvo/api/maps/model/Tile", ORVO_JNI_TILE_FIELDS);

#define ORVO_JNI_TILE_REQ_TASK_HANDLE_FIELDS(F) \
  F(int64_t, nativeObj)                         \
  F(TileProxy, tile)                            \
  F(int32_t, status)
ORVO_JNI_BINDING(TileReqTaskHandleProxy, "com/tessarin/base/qx/tarn/bean/TileReqTaskHandle",
                 ORVO_JNI_TILE_REQ_TASK_HANDLE_FIELDS);

#define ORVO_JNI_TILE_SOURCE_REQ_FIELDS(F) F(int32_t, x, y, zoom, sourceType)
ORVO_JNI_BINDING(TileSourceReqProxy, "com/tessarin/base/qx/tarn/bean/TileSourceReq", ORVO_JNI_TILE_SOURCE_REQ_FIELDS);

// The route beans (model/routeoverlay unless noted).

#define ORVO_JNI_LAT_LNG_FIELDS(F) F(double, latitude, longitude)
ORVO_JNI_BINDING(LatLngProxy, "com/orvo/api/maps/model/LatLng", ORVO_JNI_LAT_LNG_FIELDS);

using LatLngBinding = LatLngProxy;

// The device's integer screen point.
#define ORVO_JNI_POINT_FIELDS(F) F(int32_t, x, y)
ORVO_JNI_BINDING(PointProxy, "android/graphics/Point", ORVO_JNI_POINT_FIELDS);

// The base class of every Java overlay options class; `type` is the simple
// name of the options class ("PolylineOptions", ...).
#define ORVO_JNI_BASE_OPTIONS_FIELDS(F) \
  F(IgnoredObject, Field1, Field2)      \
  F(JavaStringHolder, type)
ORVO_JNI_BINDING(BaseOptionsBinding, "com/orvo/api/maps/model/BaseOptions", ORVO_JNI_BASE_OPTIONS_FIELDS);

#define ORVO_JNI_ALTITUDE_LAT_LNG_FIELDS(F) \
  F(LatLngProxy, latLng)                    \
  F(float, altitude)
ORVO_JNI_BINDING(AltitudeLatLngProxy, "com/orvo/api/maps/model/contourline/AltitudeLatLng",
                 ORVO_JNI_ALTITUDE_LAT_LNG_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_TRAFFIC_STATE_FIELDS(F) F(int32_t, state, point2DIndex, point3DIndex, point3DCount)
ORVO_JNI_BINDING(MapRouteOverlayTrafficStateProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayTrafficState",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_TRAFFIC_STATE_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_ROAD_NAME_FIELDS(F) \
  F(JavaStringHolder, name)                            \
  F(int32_t, point2DIndex, point2DSize, point3DIndex, point3DSize, roadLength, roadClass)
ORVO_JNI_BINDING(MapRouteOverlayRoadNameProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayRoadName",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_ROAD_NAME_FIELDS);

#define ORVO_JNI_MAP_ROUTE_OVERLAY_COLOR_INDEX_FIELDS(F) \
  F(int32_t, nColor, point2DIndex, point3DIndex)         \
  F(int32_t, piont3DCount) /* the Java class's spelling */
ORVO_JNI_BINDING(MapRouteOverlayColorIndexProxy, "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayColorIndex",
                 ORVO_JNI_MAP_ROUTE_OVERLAY_COLOR_INDEX_FIELDS);

#define ORVO_JNI_GL_ROUTE_OVERLAY_DATA_FIELDS(F)                               \
  F(int32_t, checkFlag, routeType)                                             \
  F(JavaListRef, point2DVector)      /* List of LatLng */                      \
  F(JavaListRef, trafficStateVector) /* List of MapRouteOverlayTrafficState */ \
  F(JavaListRef, roadNameVector)     /* List of MapRouteOverlayRoadName */     \
  F(JavaIntArrayHolder, point2DFlagVector)                                     \
  F(JavaListRef, point3DVector) /* List of AltitudeLatLng */                   \
  F(JavaIntArrayHolder, point3DFlagVector)                                     \
  F(JavaListRef, colorIndexVector) /* List of MapRouteOverlayColorIndex */
ORVO_JNI_BINDING(GLRouteOverlayDataProxy, "com/orvo/api/maps/model/routeoverlay/GLRouteOverlayData",
                 ORVO_JNI_GL_ROUTE_OVERLAY_DATA_FIELDS);

#define ORVO_JNI_GL_ROUTE_PROPERTY_FIELDS(F)                                                                          \
  F(int32_t, mapRouteTexture, fillMarker, simple3DFillMarker, borderMarker, fillColor, borderColor, selectFillColor,  \
    unSelectFillColor, selectBorderColor, unSelectBorderColor, pointDistance, priority, mLineWidth, mBorderLineWidth) \
  F(float, mX1, mY1, mX2, mY2, mTextureLen, mSimple3DX1, mSimple3DY1, mSimple3DX2, mSimple3DY2, mSimple3DTextureLen,  \
    mCapX1, mCapY1, mCapX2, mCapY2)                                                                                   \
  F(JavaStringHolder, lineBorderQuery, lineFillQuery)                                                                 \
  F(int32_t, lineWidthType)                                                                                           \
  F(uint8_t, isLineExtract, isCanCovered, isUseColor, isUseCap, isUsePoint, mShowArrow, needColorGradient, clickable)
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
