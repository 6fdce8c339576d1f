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

#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

// The operations every proxy has; `Derived` lists its fields with
// `template <class V> void fields(V& v)` and names its class in kClassPath.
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

struct MapPoiProxy : JavaObjectProxy<MapPoiProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/MapPoi";
  JavaStringHolder name;
  JavaStringHolder poiid;
  int64_t mainKey = 0;
  int64_t subKey = 0;
  int64_t poiType = 0;
  int64_t subType = 0;
  uint8_t isFocus = 0;
  int64_t timestamp = 0;
  JavaStringHolder extendInfo;
  float screenX = 0.0f;
  float screenY = 0.0f;
  double longitude = 0.0;
  double latitude = 0.0;
  double z = 0.0;
  int64_t iconXMin = 0;
  int64_t iconXMax = 0;
  int64_t iconYMin = 0;
  int64_t iconYMax = 0;

  template <class V>
  void fields(V& v) {
    v("name", "Ljava/lang/String;", name);
    v("poiid", "Ljava/lang/String;", poiid);
    v("mainKey", "J", mainKey);
    v("subKey", "J", subKey);
    v("poiType", "J", poiType);
    v("subType", "J", subType);
    v("isFocus", "Z", isFocus);
    v("timestamp", "J", timestamp);
    v("extendInfo", "Ljava/lang/String;", extendInfo);
    v("screenX", "F", screenX);
    v("screenY", "F", screenY);
    v("longitude", "D", longitude);
    v("latitude", "D", latitude);
    v("z", "D", z);
    v("iconXMin", "J", iconXMin);
    v("iconXMax", "J", iconXMax);
    v("iconYMin", "J", iconYMin);
    v("iconYMax", "J", iconYMax);
  }
};

struct OrvoAppRequestParamProxy : JavaObjectProxy<OrvoAppRequestParamProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/OrvoAppRequestParam";
  JavaStringHolder url;
  int32_t resourceType = 0;
  int64_t contextId = 0;
  int32_t expectWidth = 0;
  int32_t expectHeight = 0;

  template <class V>
  void fields(V& v) {
    v("url", "Ljava/lang/String;", url);
    v("resourceType", "I", resourceType);
    v("contextId", "J", contextId);
    v("expectWidth", "I", expectWidth);
    v("expectHeight", "I", expectHeight);
  }
  // Calls the object's generateCallback "(J)V"; false without an object or
  // when Java throws (the exception cleared).
  bool generateCallback(int64_t nativeContext);
};

struct OrvoAppResourceItemProxy : JavaObjectProxy<OrvoAppResourceItemProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/OrvoAppResourceItem";
  int32_t resourceType = 0;
  JavaByteArrayHolder data;
  int64_t size = 0;
  uint8_t preAlpha = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  float imageScale = 0.0f;

  template <class V>
  void fields(V& v) {
    v("resourceType", "I", resourceType);
    v("data", "[B", data);
    v("size", "J", size);
    v("preAlpha", "Z", preAlpha);
    v("imageWidth", "I", imageWidth);
    v("imageHeight", "I", imageHeight);
    v("imageScale", "F", imageScale);
  }
};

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

struct BitmapDescriptorProxy : JavaObjectProxy<BitmapDescriptorProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/BitmapDescriptor";
  // The bitmap stays a local reference of the reading thread: the caller
  // converts it within the same call.
  LocalRefHolder mBitmap;
  JavaStringHolder mId;

  template <class V>
  void fields(V& v) {
    v("mBitmap", "Ljava/lang/Object;", mBitmap);
    v("mId", "Ljava/lang/String;", mId);
  }
};

// The text generator's records (inner classes of
// com/tessarin/base/qx/tarn/bean/NativeTextGenerate).
struct TextGenerateTextStyleProxy : JavaObjectProxy<TextGenerateTextStyleProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextStyle";
  int32_t singleLineCharaterLimit = 0;
  int32_t textAlignment = 0;
  int32_t layoutDirection = 0;

  template <class V>
  void fields(V& v) {
    v("singleLineCharaterLimit", "I", singleLineCharaterLimit);
    v("textAlignment", "I", textAlignment);
    v("layoutDirection", "I", layoutDirection);
  }
};

struct TextGeneratePOIStyleDescProxy : JavaObjectProxy<TextGeneratePOIStyleDescProxy> {
  static constexpr const char* kClassPath =
      "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGeneratePOIStyleDesc";
  int32_t fontSize = 0;
  int32_t fontColor = 0;
  int32_t fontBorderColor = 0;
  int32_t fontBgColor = 0;
  int32_t boldFont = 0;

  template <class V>
  void fields(V& v) {
    v("fontSize", "I", fontSize);
    v("fontColor", "I", fontColor);
    v("fontBorderColor", "I", fontBorderColor);
    v("fontBgColor", "I", fontBgColor);
    v("boldFont", "I", boldFont);
  }
};

struct TextGenerateTextBitmapProxy : JavaObjectProxy<TextGenerateTextBitmapProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextBitmap";
  JavaStringHolder text;
  double width = 0.0;
  double height = 0.0;
  JavaByteArrayHolder data;
  int32_t dataLength = 0;
  int32_t dataId = 0;
  BitmapDescriptorProxy imageData;

  template <class V>
  void fields(V& v) {
    v("text", "Ljava/lang/String;", text);
    v("width", "D", width);
    v("height", "D", height);
    v("data", "[B", data);
    v("dataLength", "I", dataLength);
    v("dataId", "I", dataId);
    v("imageData", "Lcom/orvo/api/maps/model/BitmapDescriptor;", imageData);
  }
};

struct TileOverlaySourceProxy : JavaObjectProxy<TileOverlaySourceProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/TileOverlaySource";
  int32_t id = 0;
  int32_t type = 0;
  JavaStringHolder url;
  JavaStringHolder attribute;
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  uint8_t cacheEnabled = 0;

  template <class V>
  void fields(V& v) {
    v("id", "I", id);
    v("type", "I", type);
    v("url", "Ljava/lang/String;", url);
    v("attribute", "Ljava/lang/String;", attribute);
    v("minZoom", "I", minZoom);
    v("maxZoom", "I", maxZoom);
    v("cacheEnabled", "Z", cacheEnabled);
  }
};

struct TileProviderInnerProxy : JavaObjectProxy<TileProviderInnerProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/bean/TileProviderInner";
  GlobalRefHolder mTileSource;  // a java/util/List

  template <class V>
  void fields(V& v) {
    v("mTileSource", "Ljava/util/List;", mTileSource);
  }
};

struct TileProxy : JavaObjectProxy<TileProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/Tile";
  int32_t mVersionCode = 0;
  int32_t width = 0;
  int32_t height = 0;
  JavaByteArrayHolder data;
  uint8_t isBitmap = 0;
  BitmapDescriptorProxy bitmapDescriptor;

  template <class V>
  void fields(V& v) {
    v("mVersionCode", "I", mVersionCode);
    v("width", "I", width);
    v("height", "I", height);
    v("data", "[B", data);
    v("isBitmap", "Z", isBitmap);
    v("bitmapDescriptor", "Lcom/orvo/api/maps/model/BitmapDescriptor;", bitmapDescriptor);
  }
};

struct TileReqTaskHandleProxy : JavaObjectProxy<TileReqTaskHandleProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/bean/TileReqTaskHandle";
  int64_t nativeObj = 0;
  TileProxy tile;
  int32_t status = 0;

  template <class V>
  void fields(V& v) {
    v("nativeObj", "J", nativeObj);
    v("tile", "Lcom/orvo/api/maps/model/Tile;", tile);
    v("status", "I", status);
  }
};

struct TileSourceReqProxy : JavaObjectProxy<TileSourceReqProxy> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/bean/TileSourceReq";
  int32_t x = 0;
  int32_t y = 0;
  int32_t zoom = 0;
  int32_t sourceType = 0;

  template <class V>
  void fields(V& v) {
    v("x", "I", x);
    v("y", "I", y);
    v("zoom", "I", zoom);
    v("sourceType", "I", sourceType);
  }
};

// The route beans (model/routeoverlay unless noted).

struct LatLngProxy : JavaObjectProxy<LatLngProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/LatLng";
  double latitude = 0.0;
  double longitude = 0.0;

  template <class V>
  void fields(V& v) {
    v("latitude", "D", latitude);
    v("longitude", "D", longitude);
  }
};

using LatLngBinding = LatLngProxy;

// The device's integer screen point.
struct PointProxy : JavaObjectProxy<PointProxy> {
  static constexpr const char* kClassPath = "android/graphics/Point";
  int32_t x = 0;
  int32_t y = 0;

  template <class V>
  void fields(V& v) {
    v("x", "I", x);
    v("y", "I", y);
  }
};

// The base class of every Java overlay options class; `type` is the simple
// name of the options class ("PolylineOptions", ...).
struct BaseOptionsBinding : JavaObjectProxy<BaseOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/BaseOptions";
  IgnoredObjectField Field1;
  IgnoredObjectField Field2;
  JavaStringHolder type;

  template <class V>
  void fields(V& v) {
    v("Field1", "Ljava/lang/Object;", Field1);
    v("Field2", "Ljava/lang/Object;", Field2);
    v("type", "Ljava/lang/String;", type);
  }
};

struct AltitudeLatLngProxy : JavaObjectProxy<AltitudeLatLngProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/contourline/AltitudeLatLng";
  LatLngProxy latLng;
  float altitude = 0.0f;

  template <class V>
  void fields(V& v) {
    v("latLng", "Lcom/orvo/api/maps/model/LatLng;", latLng);
    v("altitude", "F", altitude);
  }
};

struct MapRouteOverlayTrafficStateProxy : JavaObjectProxy<MapRouteOverlayTrafficStateProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayTrafficState";
  int32_t state = 0;
  int32_t point2DIndex = 0;
  int32_t point3DIndex = 0;
  int32_t point3DCount = 0;

  template <class V>
  void fields(V& v) {
    v("state", "I", state);
    v("point2DIndex", "I", point2DIndex);
    v("point3DIndex", "I", point3DIndex);
    v("point3DCount", "I", point3DCount);
  }
};

struct MapRouteOverlayRoadNameProxy : JavaObjectProxy<MapRouteOverlayRoadNameProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayRoadName";
  JavaStringHolder name;
  int32_t point2DIndex = 0;
  int32_t point2DSize = 0;
  int32_t point3DIndex = 0;
  int32_t point3DSize = 0;
  int32_t roadLength = 0;
  int32_t roadClass = 0;

  template <class V>
  void fields(V& v) {
    v("name", "Ljava/lang/String;", name);
    v("point2DIndex", "I", point2DIndex);
    v("point2DSize", "I", point2DSize);
    v("point3DIndex", "I", point3DIndex);
    v("point3DSize", "I", point3DSize);
    v("roadLength", "I", roadLength);
    v("roadClass", "I", roadClass);
  }
};

struct MapRouteOverlayColorIndexProxy : JavaObjectProxy<MapRouteOverlayColorIndexProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/routeoverlay/MapRouteOverlayColorIndex";
  int32_t nColor = 0;
  int32_t point2DIndex = 0;
  int32_t point3DIndex = 0;
  int32_t point3DCount = 0;

  template <class V>
  void fields(V& v) {
    v("nColor", "I", nColor);
    v("point2DIndex", "I", point2DIndex);
    v("point3DIndex", "I", point3DIndex);
    v("piont3DCount", "I", point3DCount);  // the Java class's spelling
  }
};

struct GLRouteOverlayDataProxy : JavaObjectProxy<GLRouteOverlayDataProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/routeoverlay/GLRouteOverlayData";
  int32_t checkFlag = 0;
  int32_t routeType = 0;
  GlobalRefHolder point2DVector;       // List of LatLng
  GlobalRefHolder trafficStateVector;  // List of MapRouteOverlayTrafficState
  GlobalRefHolder roadNameVector;      // List of MapRouteOverlayRoadName
  JavaIntArrayHolder point2DFlagVector;
  GlobalRefHolder point3DVector;  // List of AltitudeLatLng
  JavaIntArrayHolder point3DFlagVector;
  GlobalRefHolder colorIndexVector;  // List of MapRouteOverlayColorIndex

  template <class V>
  void fields(V& v) {
    v("checkFlag", "I", checkFlag);
    v("routeType", "I", routeType);
    v("point2DVector", "Ljava/util/List;", point2DVector);
    v("trafficStateVector", "Ljava/util/List;", trafficStateVector);
    v("roadNameVector", "Ljava/util/List;", roadNameVector);
    v("point2DFlagVector", "[I", point2DFlagVector);
    v("point3DVector", "Ljava/util/List;", point3DVector);
    v("point3DFlagVector", "[I", point3DFlagVector);
    v("colorIndexVector", "Ljava/util/List;", colorIndexVector);
  }
};

struct GLRoutePropertyProxy : JavaObjectProxy<GLRoutePropertyProxy> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/routeoverlay/GLRouteProperty";
  int32_t mapRouteTexture = 0;
  int32_t fillMarker = 0;
  int32_t simple3DFillMarker = 0;
  int32_t borderMarker = 0;
  int32_t fillColor = 0;
  int32_t borderColor = 0;
  int32_t selectFillColor = 0;
  int32_t unSelectFillColor = 0;
  int32_t selectBorderColor = 0;
  int32_t unSelectBorderColor = 0;
  int32_t pointDistance = 0;
  int32_t priority = 0;
  int32_t mLineWidth = 0;
  int32_t mBorderLineWidth = 0;
  float mX1 = 0.0f;
  float mY1 = 0.0f;
  float mX2 = 0.0f;
  float mY2 = 0.0f;
  float mTextureLen = 0.0f;
  float mSimple3DX1 = 0.0f;
  float mSimple3DY1 = 0.0f;
  float mSimple3DX2 = 0.0f;
  float mSimple3DY2 = 0.0f;
  float mSimple3DTextureLen = 0.0f;
  float mCapX1 = 0.0f;
  float mCapY1 = 0.0f;
  float mCapX2 = 0.0f;
  float mCapY2 = 0.0f;
  JavaStringHolder lineBorderQuery;
  JavaStringHolder lineFillQuery;
  int32_t lineWidthType = 0;
  uint8_t isLineExtract = 0;
  uint8_t isCanCovered = 0;
  uint8_t isUseColor = 0;
  uint8_t isUseCap = 0;
  uint8_t isUsePoint = 0;
  uint8_t mShowArrow = 0;
  uint8_t needColorGradient = 0;
  uint8_t clickable = 0;

  template <class V>
  void fields(V& v) {
    v("mapRouteTexture", "I", mapRouteTexture);
    v("fillMarker", "I", fillMarker);
    v("simple3DFillMarker", "I", simple3DFillMarker);
    v("borderMarker", "I", borderMarker);
    v("fillColor", "I", fillColor);
    v("borderColor", "I", borderColor);
    v("selectFillColor", "I", selectFillColor);
    v("unSelectFillColor", "I", unSelectFillColor);
    v("selectBorderColor", "I", selectBorderColor);
    v("unSelectBorderColor", "I", unSelectBorderColor);
    v("pointDistance", "I", pointDistance);
    v("priority", "I", priority);
    v("mLineWidth", "I", mLineWidth);
    v("mBorderLineWidth", "I", mBorderLineWidth);
    v("mX1", "F", mX1);
    v("mY1", "F", mY1);
    v("mX2", "F", mX2);
    v("mY2", "F", mY2);
    v("mTextureLen", "F", mTextureLen);
    v("mSimple3DX1", "F", mSimple3DX1);
    v("mSimple3DY1", "F", mSimple3DY1);
    v("mSimple3DX2", "F", mSimple3DX2);
    v("mSimple3DY2", "F", mSimple3DY2);
    v("mSimple3DTextureLen", "F", mSimple3DTextureLen);
    v("mCapX1", "F", mCapX1);
    v("mCapY1", "F", mCapY1);
    v("mCapX2", "F", mCapX2);
    v("mCapY2", "F", mCapY2);
    v("lineBorderQuery", "Ljava/lang/String;", lineBorderQuery);
    v("lineFillQuery", "Ljava/lang/String;", lineFillQuery);
    v("lineWidthType", "I", lineWidthType);
    v("isLineExtract", "Z", isLineExtract);
    v("isCanCovered", "Z", isCanCovered);
    v("isUseColor", "Z", isUseColor);
    v("isUseCap", "Z", isUseCap);
    v("isUsePoint", "Z", isUsePoint);
    v("mShowArrow", "Z", mShowArrow);
    v("needColorGradient", "Z", needColorGradient);
    v("clickable", "Z", clickable);
  }
};

// java/util/List through size "()I" and get "(I)Ljava/lang/Object;": the
// size (0 for null or when Java throws) and element i (null when absent;
// the exception of an index out of range is cleared).
int32_t javaListSize(JNIEnv* env, jobject list);
LocalRefHolder javaListGet(JNIEnv* env, jobject list, int32_t index);

}  // namespace orvo_jni
