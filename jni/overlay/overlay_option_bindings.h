// The Java bindings of the marker, line, area and ground overlay options
// classes (com/orvo/api/maps/model) and of their update flags and holes.
// Members are declared in the order of the classes' fields, which is the
// order of the reads (java_value_proxies.h).
#pragma once

#include <stdint.h>

#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"

namespace orvo_jni {

struct MarkerUpdateFlagsBinding : JavaBinding<MarkerUpdateFlagsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags";
  uint8_t latlngUpdate = 0;
  uint8_t gpsLatLngUpdate = 0;
  uint8_t bitmapDescriptorsUpdate = 0;

  template <class V>
  void fields(V& v) {
    v("latlngUpdate", "Z", latlngUpdate);
    v("gpsLatLngUpdate", "Z", gpsLatLngUpdate);
    v("bitmapDescriptorsUpdate", "Z", bitmapDescriptorsUpdate);
  }
};

struct MarkerOptionsBinding : JavaBinding<MarkerOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/MarkerOptions";
  LatLngBinding latLng;
  LatLngBinding gpsLatLng;
  JavaStringHolder title;
  JavaStringHolder snippet;
  float anchorU = 0.0f;
  float anchorV = 0.0f;
  float zIndex = 0.0f;
  uint8_t isDraggable = 0;
  uint8_t isVisible = 0;
  float altitude = 0.0f;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  GlobalRefHolder bitmapDescriptors;  // List of BitmapDescriptor
  int32_t period = 0;
  uint8_t isGps = 0;
  uint8_t isFlat = 0;
  uint8_t isRotatingMode = 0;
  float angleOffset = 0.0f;
  int32_t screenX = 0;
  int32_t screenY = 0;
  uint8_t isViewMode = 0;
  float alpha = 0.0f;
  uint8_t autoOverturn = 0;
  uint8_t infoWindowEnabled = 0;
  int32_t dispLevel = 0;
  float rotate = 0.0f;
  uint8_t isBelowMaskLayer = 0;
  uint8_t isOpenCollisionDetection = 0;
  MarkerUpdateFlagsBinding updateFlags;

  template <class V>
  void fields(V& v) {
    v("latLng", "Lcom/orvo/api/maps/model/LatLng;", latLng);
    v("gpsLatLng", "Lcom/orvo/api/maps/model/LatLng;", gpsLatLng);
    v("title", "Ljava/lang/String;", title);
    v("snippet", "Ljava/lang/String;", snippet);
    v("anchorU", "F", anchorU);
    v("anchorV", "F", anchorV);
    v("zIndex", "F", zIndex);
    v("isDraggable", "Z", isDraggable);
    v("isVisible", "Z", isVisible);
    v("altitude", "F", altitude);
    v("offsetX", "I", offsetX);
    v("offsetY", "I", offsetY);
    v("bitmapDescriptors", "Ljava/util/List;", bitmapDescriptors);
    v("period", "I", period);
    v("isGps", "Z", isGps);
    v("isFlat", "Z", isFlat);
    v("isRotatingMode", "Z", isRotatingMode);
    v("angleOffset", "F", angleOffset);
    v("screenX", "I", screenX);
    v("screenY", "I", screenY);
    v("isViewMode", "Z", isViewMode);
    v("alpha", "F", alpha);
    v("autoOverturn", "Z", autoOverturn);
    v("infoWindowEnabled", "Z", infoWindowEnabled);
    v("dispLevel", "I", dispLevel);
    v("rotate", "F", rotate);
    v("isBelowMaskLayer", "Z", isBelowMaskLayer);
    v("isOpenCollisionDetection", "Z", isOpenCollisionDetection);
    v("updateFlags", "Lcom/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags;", updateFlags);
  }
};

struct PolylineUpdateFlagsBinding : JavaBinding<PolylineUpdateFlagsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags";
  uint8_t isPointsUpdated = 0;
  uint8_t isCustomIndexesUpdated = 0;
  uint8_t isCustomTextureListUpdated = 0;
  uint8_t isColorValuesUpdated = 0;
  uint8_t footPrintBDUpdate = 0;
  uint8_t eraseUpdate = 0;

  template <class V>
  void fields(V& v) {
    v("isPointsUpdated", "Z", isPointsUpdated);
    v("isCustomIndexesUpdated", "Z", isCustomIndexesUpdated);
    v("isCustomTextureListUpdated", "Z", isCustomTextureListUpdated);
    v("isColorValuesUpdated", "Z", isColorValuesUpdated);
    v("footPrintBDUpdate", "Z", footPrintBDUpdate);
    v("eraseUpdate", "Z", eraseUpdate);
  }
};

struct PolylineOptionsBinding : JavaBinding<PolylineOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/PolylineOptions";
  GlobalRefHolder points;  // List of LatLng
  float width = 0.0f;
  int32_t color = 0;
  float zIndex = 0.0f;
  uint8_t isVisible = 0;
  BitmapDescriptorProxy customTexture;
  GlobalRefHolder customTextureList;  // List of BitmapDescriptor
  uint8_t isUseTexture = 0;
  uint8_t isGeodesic = 0;
  uint8_t isDottedLine = 0;
  uint8_t isGradient = 0;
  float transparency = 0.0f;
  uint8_t isAboveMaskLayer = 0;
  int32_t dottedLineType = 0;
  int32_t nLineCapType = 0;
  int32_t nLineJoinType = 0;
  float shownRatio = 0.0f;
  float shownRangeBegin = 0.0f;
  float shownRangeEnd = 0.0f;
  BitmapDescriptorProxy footPrintTexture;
  float footPrintGap = 0.0f;
  uint8_t eraseVisible = 0;
  int32_t eraseColor = 0;
  BitmapDescriptorProxy eraseTexture;
  JavaIntArrayHolder jniColorValues;
  JavaIntArrayHolder jniCustomIndexes;
  float shownPolylineRangeBegin = 0.0f;
  float shownPolylineRangeEnd = 0.0f;
  uint8_t showPolylineRangeEnable = 0;
  GlobalRefHolder updateFlags;  // PolylineOptions$PolylineUpdateFlags, bound by the reader
  uint8_t useEngine = 0;
  uint8_t reducePoint = 0;

  template <class V>
  void fields(V& v) {
    v("points", "Ljava/util/List;", points);
    v("width", "F", width);
    v("color", "I", color);
    v("zIndex", "F", zIndex);
    v("isVisible", "Z", isVisible);
    v("customTexture", "Lcom/orvo/api/maps/model/BitmapDescriptor;", customTexture);
    v("customTextureList", "Ljava/util/List;", customTextureList);
    v("isUseTexture", "Z", isUseTexture);
    v("isGeodesic", "Z", isGeodesic);
    v("isDottedLine", "Z", isDottedLine);
    v("isGradient", "Z", isGradient);
    v("transparency", "F", transparency);
    v("isAboveMaskLayer", "Z", isAboveMaskLayer);
    v("dottedLineType", "I", dottedLineType);
    v("nLineCapType", "I", nLineCapType);
    v("nLineJoinType", "I", nLineJoinType);
    v("shownRatio", "F", shownRatio);
    v("shownRangeBegin", "F", shownRangeBegin);
    v("shownRangeEnd", "F", shownRangeEnd);
    v("footPrintTexture", "Lcom/orvo/api/maps/model/BitmapDescriptor;", footPrintTexture);
    v("footPrintGap", "F", footPrintGap);
    v("eraseVisible", "Z", eraseVisible);
    v("eraseColor", "I", eraseColor);
    v("eraseTexture", "Lcom/orvo/api/maps/model/BitmapDescriptor;", eraseTexture);
    v("jniColorValues", "[I", jniColorValues);
    v("jniCustomIndexes", "[I", jniCustomIndexes);
    v("shownPolylineRangeBegin", "F", shownPolylineRangeBegin);
    v("shownPolylineRangeEnd", "F", shownPolylineRangeEnd);
    v("showPolylineRangeEnable", "Z", showPolylineRangeEnable);
    v("updateFlags", "Lcom/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags;", updateFlags);
    v("useEngine", "Z", useEngine);
    v("reducePoint", "Z", reducePoint);
  }
};

struct ArcOptionsBinding : JavaBinding<ArcOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/ArcOptions";
  LatLngBinding startpoint;
  LatLngBinding passedpoint;
  LatLngBinding endpoint;
  float strokeWidth = 0.0f;
  int32_t strokeColor = 0;
  float zIndex = 0.0f;
  uint8_t isVisible = 0;

  template <class V>
  void fields(V& v) {
    v("startpoint", "Lcom/orvo/api/maps/model/LatLng;", startpoint);
    v("passedpoint", "Lcom/orvo/api/maps/model/LatLng;", passedpoint);
    v("endpoint", "Lcom/orvo/api/maps/model/LatLng;", endpoint);
    v("strokeWidth", "F", strokeWidth);
    v("strokeColor", "I", strokeColor);
    v("zIndex", "F", zIndex);
    v("isVisible", "Z", isVisible);
  }
};

struct CircleUpdateFlagsBinding : JavaBinding<CircleUpdateFlagsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/CircleOptions$CircleUpdateFlags";
  uint8_t isCenterUpdated = 0;
  uint8_t isRadiusUpdated = 0;
  uint8_t isHoleOptionsUpdated = 0;

  template <class V>
  void fields(V& v) {
    v("isCenterUpdated", "Z", isCenterUpdated);
    v("isRadiusUpdated", "Z", isRadiusUpdated);
    v("isHoleOptionsUpdated", "Z", isHoleOptionsUpdated);
  }
};

struct CircleOptionsBinding : JavaBinding<CircleOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/CircleOptions";
  LatLngBinding point;
  double radius = 0.0;
  float strokeWidth = 0.0f;
  int32_t strokeColor = 0;
  int32_t fillColor = 0;
  float zIndex = 0.0f;
  uint8_t isVisible = 0;
  GlobalRefHolder holeOptions;  // List of BaseHoleOptions
  int32_t dottedLineType = 0;
  uint8_t isUsePolylineStroke = 0;
  CircleUpdateFlagsBinding updateFlags;

  template <class V>
  void fields(V& v) {
    v("point", "Lcom/orvo/api/maps/model/LatLng;", point);
    v("radius", "D", radius);
    v("strokeWidth", "F", strokeWidth);
    v("strokeColor", "I", strokeColor);
    v("fillColor", "I", fillColor);
    v("zIndex", "F", zIndex);
    v("isVisible", "Z", isVisible);
    v("holeOptions", "Ljava/util/List;", holeOptions);
    v("dottedLineType", "I", dottedLineType);
    v("isUsePolylineStroke", "Z", isUsePolylineStroke);
    v("updateFlags", "Lcom/orvo/api/maps/model/CircleOptions$CircleUpdateFlags;", updateFlags);
  }
};

struct PolygonUpdateFlagsBinding : JavaBinding<PolygonUpdateFlagsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/PolygonOptions$PolygonUpdateFlags";
  uint8_t isPointsUpdated = 0;
  uint8_t isHoleOptionsUpdated = 0;

  template <class V>
  void fields(V& v) {
    v("isPointsUpdated", "Z", isPointsUpdated);
    v("isHoleOptionsUpdated", "Z", isHoleOptionsUpdated);
  }
};

struct PolygonOptionsBinding : JavaBinding<PolygonOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/PolygonOptions";
  GlobalRefHolder points;  // List of LatLng
  float strokeWidth = 0.0f;
  int32_t strokeColor = 0;
  int32_t fillColor = 0;
  float zIndex = 0.0f;
  uint8_t isVisible = 0;
  GlobalRefHolder holeOptions;  // List of BaseHoleOptions
  uint8_t isUsePolylineStroke = 0;
  int32_t dottedLineType = 0;
  int32_t nLineCapType = 0;
  int32_t nLineJoinType = 0;
  PolygonUpdateFlagsBinding updateFlags;

  template <class V>
  void fields(V& v) {
    v("points", "Ljava/util/List;", points);
    v("strokeWidth", "F", strokeWidth);
    v("strokeColor", "I", strokeColor);
    v("fillColor", "I", fillColor);
    v("zIndex", "F", zIndex);
    v("isVisible", "Z", isVisible);
    v("holeOptions", "Ljava/util/List;", holeOptions);
    v("isUsePolylineStroke", "Z", isUsePolylineStroke);
    v("dottedLineType", "I", dottedLineType);
    v("nLineCapType", "I", nLineCapType);
    v("nLineJoinType", "I", nLineJoinType);
    v("updateFlags", "Lcom/orvo/api/maps/model/PolygonOptions$PolygonUpdateFlags;", updateFlags);
  }
};

struct BaseHoleOptionsBinding : JavaBinding<BaseHoleOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/BaseHoleOptions";
  uint8_t isPolygonHoleOptions = 0;

  template <class V>
  void fields(V& v) {
    v("isPolygonHoleOptions", "Z", isPolygonHoleOptions);
  }
};

struct PolygonHoleOptionsBinding : JavaBinding<PolygonHoleOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/PolygonHoleOptions";
  GlobalRefHolder points;  // List of LatLng

  template <class V>
  void fields(V& v) {
    v("points", "Ljava/util/List;", points);
  }
};

struct CircleHoleOptionsBinding : JavaBinding<CircleHoleOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/CircleHoleOptions";
  LatLngBinding point;
  double radius = 0.0;

  template <class V>
  void fields(V& v) {
    v("point", "Lcom/orvo/api/maps/model/LatLng;", point);
    v("radius", "D", radius);
  }
};

struct GroundOverlayOptionsBinding : JavaBinding<GroundOverlayOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/GroundOverlayOptions";
  BitmapDescriptorProxy bitmapDescriptor;
  LatLngBinding latLng;
  float width = 0.0f;
  float height = 0.0f;
  float bearing = 0.0f;
  float zIndex = 0.0f;
  uint8_t isVisible = 0;
  float transparency = 0.0f;
  float anchorU = 0.0f;
  float anchorV = 0.0f;
  LatLngBinding southwest;
  LatLngBinding northeast;

  template <class V>
  void fields(V& v) {
    v("bitmapDescriptor", "Lcom/orvo/api/maps/model/BitmapDescriptor;", bitmapDescriptor);
    v("latLng", "Lcom/orvo/api/maps/model/LatLng;", latLng);
    v("width", "F", width);
    v("height", "F", height);
    v("bearing", "F", bearing);
    v("zIndex", "F", zIndex);
    v("isVisible", "Z", isVisible);
    v("transparency", "F", transparency);
    v("anchorU", "F", anchorU);
    v("anchorV", "F", anchorV);
    v("southwest", "Lcom/orvo/api/maps/model/LatLng;", southwest);
    v("northeast", "Lcom/orvo/api/maps/model/LatLng;", northeast);
  }
};

}  // namespace orvo_jni
