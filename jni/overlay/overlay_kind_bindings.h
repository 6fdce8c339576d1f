// The Java bindings of the heat map, grid, multi-point, navigate-arrow,
// model, tile, terrain, glTF, building, contour, model-tile, vector-tile and
// particle options classes (com/orvo/api/maps/model and its sub-packages)
// and of the results written for the layer's property calls. Members are
// declared in the order of the classes' fields, which is the order of the
// reads (java_value_proxies.h).
#pragma once

#include <stdint.h>

#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"

namespace orvo_jni {

// ---------------------------------------------------------------- heat maps

struct HeatMapLayerOptionsBinding : JavaBinding<HeatMapLayerOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/HeatMapLayerOptions";
  float mSize = 0.0f;
  float mOpacity = 0.0f;
  double maxIntensity = 0.0;
  float maxZoom = 0.0f;
  float minZoom = 0.0f;
  float mGap = 0.0f;
  int32_t mType = 0;
  float zIndex = 0.0f;
  uint8_t isVisible = 0;
  uint8_t isPointsUpdated = 0;
  GlobalRefHolder pointList;  // double[]: copied in one block by the reader, only when flagged
  JavaIntArrayHolder mColors;
  JavaFloatArrayHolder mStartPoints;
  double mLatitude = 0.0;

  template <class V>
  void fields(V& v) {
    v("mSize", "F", mSize);
    v("mOpacity", "F", mOpacity);
    v("maxIntensity", "D", maxIntensity);
    v("maxZoom", "F", maxZoom);
    v("minZoom", "F", minZoom);
    v("mGap", "F", mGap);
    v("mType", "I", mType);
    v("zIndex", "F", zIndex);
    v("isVisible", "Z", isVisible);
    v("isPointsUpdated", "Z", isPointsUpdated);
    v("pointList", "[D", pointList);
    v("mColors", "[I", mColors);
    v("mStartPoints", "[F", mStartPoints);
    v("mLatitude", "D", mLatitude);
  }
};

// Written, not read.
struct HeatMapItemBinding : JavaBinding<HeatMapItemBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/HeatMapItem";
  LatLngBinding center;
  double intensity = 0.0;
  JavaIntArrayHolder indexes;

  template <class V>
  void fields(V& v) {
    v("center", "Lcom/orvo/api/maps/model/LatLng;", center);
    v("intensity", "D", intensity);
    v("indexes", "[I", indexes);
  }
};

struct HeatMapGridLayerOptionsBinding : JavaBinding<HeatMapGridLayerOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/HeatMapGridLayerOptions";
  GlobalRefHolder mData;  // List of ColorLatLng
  float maxZoom = 0.0f;
  float minZoom = 0.0f;
  float zIndex = 0.0f;
  uint8_t isVisible = 0;
  int32_t mType = 0;
  uint8_t isPointsUpdated = 0;

  template <class V>
  void fields(V& v) {
    v("mData", "Ljava/util/List;", mData);
    v("maxZoom", "F", maxZoom);
    v("minZoom", "F", minZoom);
    v("zIndex", "F", zIndex);
    v("isVisible", "Z", isVisible);
    v("mType", "I", mType);
    v("isPointsUpdated", "Z", isPointsUpdated);
  }
};

struct ColorLatLngBinding : JavaBinding<ColorLatLngBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/ColorLatLng";
  GlobalRefHolder latLngs;  // List of LatLng
  int32_t color = 0;

  template <class V>
  void fields(V& v) {
    v("latLngs", "Ljava/util/List;", latLngs);
    v("color", "I", color);
  }
};

// ------------------------------------- multi-point, navigate arrow, model

struct MultiPointOverlayOptionsBinding : JavaBinding<MultiPointOverlayOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/MultiPointOverlayOptions";
  BitmapDescriptorProxy bitmapDescriptor;
  float anchorU = 0.0f;
  float anchorV = 0.0f;
  uint8_t multiPointItemsUpdated = 0;
  GlobalRefHolder multiPointItems;  // List of MultiPointItem
  uint8_t enable = 0;

  template <class V>
  void fields(V& v) {
    v("bitmapDescriptor", "Lcom/orvo/api/maps/model/BitmapDescriptor;", bitmapDescriptor);
    v("anchorU", "F", anchorU);
    v("anchorV", "F", anchorV);
    v("multiPointItemsUpdated", "Z", multiPointItemsUpdated);
    v("multiPointItems", "Ljava/util/List;", multiPointItems);
    v("enable", "Z", enable);
  }
};

struct MultiPointItemBinding : JavaBinding<MultiPointItemBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/MultiPointItem";
  LatLngBinding latLng;
  JavaStringHolder customerId;
  JavaStringHolder title;
  JavaStringHolder snippet;

  template <class V>
  void fields(V& v) {
    v("latLng", "Lcom/orvo/api/maps/model/LatLng;", latLng);
    v("customerId", "Ljava/lang/String;", customerId);
    v("title", "Ljava/lang/String;", title);
    v("snippet", "Ljava/lang/String;", snippet);
  }
};

// Written, not read.
struct MultiPointItemHitTestBinding : JavaBinding<MultiPointItemHitTestBinding> {
  static constexpr const char* kClassPath = "com/tessarin/base/qx/tarn/bean/MultiPointItemHitTest";
  int32_t index = -1;
  JavaStringHolder overlayName;

  template <class V>
  void fields(V& v) {
    v("index", "I", index);
    v("overlayName", "Ljava/lang/String;", overlayName);
  }
};

struct NavigateArrowOptionsBinding : JavaBinding<NavigateArrowOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/NavigateArrowOptions";
  GlobalRefHolder points;  // List of LatLng
  float width = 0.0f;
  int32_t topColor = 0;
  int32_t sideColor = 0;
  float zIndex = 0.0f;
  uint8_t isVisible = 0;
  uint8_t is3DModel = 0;
  int32_t arrowLineInnerResId = 0;
  int32_t arrowLineOuterResId = 0;
  int32_t arrowLineShadowResId = 0;

  template <class V>
  void fields(V& v) {
    v("points", "Ljava/util/List;", points);
    v("width", "F", width);
    v("topColor", "I", topColor);
    v("sideColor", "I", sideColor);
    v("zIndex", "F", zIndex);
    v("isVisible", "Z", isVisible);
    v("is3DModel", "Z", is3DModel);
    v("arrowLineInnerResId", "I", arrowLineInnerResId);
    v("arrowLineOuterResId", "I", arrowLineOuterResId);
    v("arrowLineShadowResId", "I", arrowLineShadowResId);
  }
};

struct GL3DModelOptionsBinding : JavaBinding<GL3DModelOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/GL3DModelOptions";
  float rotate = 0.0f;
  LatLngBinding latLng;
  uint8_t isModeltUpdate = 0;
  JavaStringHolder modelData;
  BitmapDescriptorProxy bitmapDescriptor;
  int32_t fixedLength = 0;
  double altitude = 0.0;
  uint8_t fixedDisplaySizeEnabled = 0;
  double fixedDisplaySizeX = 0.0;
  double fixedDisplaySizeY = 0.0;
  uint8_t visibile = 0;
  JavaStringHolder title;
  JavaStringHolder snippet;
  int32_t zIndex = 0;

  template <class V>
  void fields(V& v) {
    v("rotate", "F", rotate);
    v("latLng", "Lcom/orvo/api/maps/model/LatLng;", latLng);
    v("isModeltUpdate", "Z", isModeltUpdate);  // the Java class's spelling
    v("modelData", "Ljava/lang/String;", modelData);
    v("bitmapDescriptor", "Lcom/orvo/api/maps/model/BitmapDescriptor;", bitmapDescriptor);
    v("fixedLength", "I", fixedLength);
    v("altitude", "D", altitude);
    v("fixedDisplaySizeEnabled", "Z", fixedDisplaySizeEnabled);
    v("fixedDisplaySizeX", "D", fixedDisplaySizeX);
    v("fixedDisplaySizeY", "D", fixedDisplaySizeY);
    v("visibile", "Z", visibile);  // the Java class's spelling
    v("title", "Ljava/lang/String;", title);
    v("snippet", "Ljava/lang/String;", snippet);
    v("zIndex", "I", zIndex);
  }
};

// -------------------------------------------------------------------- tiles

struct TileOverlayOptionsBinding : JavaBinding<TileOverlayOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/TileOverlayOptions";
  TileProviderInnerProxy mTileProvider;
  uint8_t mVisible = 0;
  float mZIndex = 0.0f;
  int32_t memCacheSize = 0;
  int64_t diskCacheSize = 0;
  JavaStringHolder diskCacheDir;
  uint8_t memoryCacheEnabled = 0;
  uint8_t diskCacheEnabled = 0;

  template <class V>
  void fields(V& v) {
    v("mTileProvider", "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;", mTileProvider);
    v("mVisible", "Z", mVisible);
    v("mZIndex", "F", mZIndex);
    v("memCacheSize", "I", memCacheSize);
    v("diskCacheSize", "J", diskCacheSize);
    v("diskCacheDir", "Ljava/lang/String;", diskCacheDir);
    v("memoryCacheEnabled", "Z", memoryCacheEnabled);
    v("diskCacheEnabled", "Z", diskCacheEnabled);
  }
};

struct TerrainTileOverlayOptionsBinding : JavaBinding<TerrainTileOverlayOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/TerrainTileOverlayOptions";
  GlobalRefHolder mTileSource;  // List of TileOverlaySource
  TileProviderInnerProxy mTileProvider;
  uint8_t mVisible = 0;

  template <class V>
  void fields(V& v) {
    v("mTileSource", "Ljava/util/List;", mTileSource);
    v("mTileProvider", "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;", mTileProvider);
    v("mVisible", "Z", mVisible);
  }
};

struct Orvo3DModelTileOptionsBinding : JavaBinding<Orvo3DModelTileOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DModelTileOverlayOptions";
  TileProviderInnerProxy tileProviderInner;
  float zIndex = 0.0f;
  uint8_t visible = 0;
  GlobalRefHolder customBuildingColors;           // List of Orvo3DTileBuildingColor
  GlobalRefHolder customBuildingMaterialOptions;  // List of Orvo3DTileBuildingMaterialOptions

  template <class V>
  void fields(V& v) {
    v("tileProviderInner", "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;", tileProviderInner);
    v("zIndex", "F", zIndex);
    v("visible", "Z", visible);
    v("customBuildingColors", "Ljava/util/List;", customBuildingColors);
    v("customBuildingMaterialOptions", "Ljava/util/List;", customBuildingMaterialOptions);
  }
};

struct BuildingColorBinding : JavaBinding<BuildingColorBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DTileBuildingColor";
  JavaStringHolder type;
  int32_t color = 0;

  template <class V>
  void fields(V& v) {
    v("type", "Ljava/lang/String;", type);
    v("color", "I", color);
  }
};

struct BuildingMaterialBinding : JavaBinding<BuildingMaterialBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DTileBuildingMaterialOptions";
  JavaStringHolder type;
  float metallicFactor = 0.0f;
  float roughnessFactor = 0.0f;

  template <class V>
  void fields(V& v) {
    v("type", "Ljava/lang/String;", type);
    v("metallicFactor", "F", metallicFactor);
    v("roughnessFactor", "F", roughnessFactor);
  }
};

struct MVTTileOptionsBinding : JavaBinding<MVTTileOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/MVTTileOverlayOptions";
  TileProviderInnerProxy tileProviderInner;
  float zIndex = 0.0f;
  uint8_t visible = 0;
  JavaStringHolder layerId;

  template <class V>
  void fields(V& v) {
    v("tileProviderInner", "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;", tileProviderInner);
    v("zIndex", "F", zIndex);
    v("visible", "Z", visible);
    v("layerId", "Ljava/lang/String;", layerId);
  }
};

// --------------------------------------------------------------------- glTF

struct GLTFOverlayOptionsBinding : JavaBinding<GLTFOverlayOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/GLTFOverlayOptions";
  LatLngBinding mLatLng;
  double mZDegree = 0.0;
  double mXDegree = 0.0;
  double mYDegree = 0.0;
  double mAltitude = 0.0;
  double mScale = 0.0;
  // The model bytes are copied in one block by the reader.
  GlobalRefHolder mModelData;     // byte[]
  GlobalRefHolder mUriResources;  // List of GLTFResourceIterm
  BitmapDescriptorProxy infoWindowView;
  uint8_t isClick = 0;
  int32_t currentAnimationIndex = 0;
  float minZoom = 0.0f;
  float maxZoom = 0.0f;
  uint8_t isGlbFormat = 0;
  float zIndex = 0.0f;

  template <class V>
  void fields(V& v) {
    v("mLatLng", "Lcom/orvo/api/maps/model/LatLng;", mLatLng);
    v("mZDegree", "D", mZDegree);
    v("mXDegree", "D", mXDegree);
    v("mYDegree", "D", mYDegree);
    v("mAltitude", "D", mAltitude);
    v("mScale", "D", mScale);
    v("mModelData", "[B", mModelData);
    v("mUriResources", "Ljava/util/List;", mUriResources);
    v("infoWindowView", "Lcom/orvo/api/maps/model/BitmapDescriptor;", infoWindowView);
    v("isClick", "Z", isClick);
    v("currentAnimationIndex", "I", currentAnimationIndex);
    v("minZoom", "F", minZoom);
    v("maxZoom", "F", maxZoom);
    v("isGlbFormat", "Z", isGlbFormat);
    v("zIndex", "F", zIndex);
  }
};

struct GLTFResourceItermBinding : JavaBinding<GLTFResourceItermBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/GLTFResourceIterm";
  JavaStringHolder name;
  GlobalRefHolder data;  // byte[]

  template <class V>
  void fields(V& v) {
    v("name", "Ljava/lang/String;", name);
    v("data", "[B", data);
  }
};

// ---------------------------------------------------- buildings, contours

struct BuildingTotalOptionsBinding : JavaBinding<BuildingTotalOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/BuildingOverlay$BuildingOverlayTotalOptions";
  GlobalRefHolder allOptionList;  // List of BuildingOverlayOptions
  uint8_t isVisible = 0;
  float zIndex = 0.0f;

  template <class V>
  void fields(V& v) {
    v("allOptionList", "Ljava/util/List;", allOptionList);
    v("isVisible", "Z", isVisible);
    v("zIndex", "F", zIndex);
  }
};

struct BuildingOptionsBinding : JavaBinding<BuildingOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/BuildingOverlayOptions";
  int32_t buildingHeight = 0;
  int32_t buildingHeightScale = 0;
  int32_t buildingTopColor = 0;
  int32_t buildingSideColor = 0;
  uint8_t isVisible = 0;
  float zindex = 0.0f;
  IgnoredObjectField buildingLatlngs;
  JavaIntArrayHolder buildingLatlngsPoints;

  template <class V>
  void fields(V& v) {
    v("buildingHeight", "I", buildingHeight);
    v("buildingHeightScale", "I", buildingHeightScale);
    v("buildingTopColor", "I", buildingTopColor);
    v("buildingSideColor", "I", buildingSideColor);
    v("isVisible", "Z", isVisible);
    v("zindex", "F", zindex);
    v("buildingLatlngs", "Ljava/util/List;", buildingLatlngs);
    v("buildingLatlngsPoints", "[I", buildingLatlngsPoints);
  }
};

struct ContourLineOptionsBinding : JavaBinding<ContourLineOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/contourline/ContourLineOptions";
  float minZoom = 0.0f;
  float maxZoom = 0.0f;
  float minAltitude = 0.0f;
  float maxAltitude = 0.0f;
  float altitudeStep = 0.0f;
  uint8_t visible = 0;
  int32_t color = 0;
  double lineWidth = 0.0;
  GlobalRefHolder altitudeLatLngs;  // List of AltitudeLatLng

  template <class V>
  void fields(V& v) {
    v("minZoom", "F", minZoom);
    v("maxZoom", "F", maxZoom);
    v("minAltitude", "F", minAltitude);
    v("maxAltitude", "F", maxAltitude);
    v("altitudeStep", "F", altitudeStep);
    v("visible", "Z", visible);
    v("color", "I", color);
    v("lineWidth", "D", lineWidth);
    v("altitudeLatLngs", "Ljava/util/List;", altitudeLatLngs);
  }
};

// ---------------------------------------------------------------- particles

#define ORVO_PARTICLE_CLASS(name) "com/orvo/api/maps/model/particle/" name

struct ParticleEmissionModuleBinding : JavaBinding<ParticleEmissionModuleBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("ParticleEmissionModule");
  int32_t rate = 0;
  int32_t rateTime = 0;

  template <class V>
  void fields(V& v) {
    v("rate", "I", rate);
    v("rateTime", "I", rateTime);
  }
};

struct ParticleShapeModuleBinding : JavaBinding<ParticleShapeModuleBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("ParticleShapeModule");
  int32_t type = 0;
  uint8_t isUseRatio = 0;

  template <class V>
  void fields(V& v) {
    v("type", "I", type);
    v("isUseRatio", "Z", isUseRatio);
  }
};

// The selector of the other module base classes.
template <class Derived>
struct ParticleSelectorBinding : JavaBinding<Derived> {
  int32_t type = 0;

  template <class V>
  void fields(V& v) {
    v("type", "I", type);
  }
};

struct VelocityGenerateBinding : ParticleSelectorBinding<VelocityGenerateBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("VelocityGenerate");
};
struct ColorGenerateBinding : ParticleSelectorBinding<ColorGenerateBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("ColorGenerate");
};
struct RotationOverLifeBinding : ParticleSelectorBinding<RotationOverLifeBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("RotationOverLife");
};
struct SizeOverLifeBinding : ParticleSelectorBinding<SizeOverLifeBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("SizeOverLife");
};

struct ParticleOverLifeModuleBinding : JavaBinding<ParticleOverLifeModuleBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("ParticleOverLifeModule");
  GlobalRefHolder rotateOverLifeObject;
  GlobalRefHolder sizeOverLifeObject;
  GlobalRefHolder colorGenerateObject;
  GlobalRefHolder velocityOverLifeObject;

  template <class V>
  void fields(V& v) {
    v("rotateOverLifeObject", "Ljava/lang/Object;", rotateOverLifeObject);
    v("sizeOverLifeObject", "Ljava/lang/Object;", sizeOverLifeObject);
    v("colorGenerateObject", "Ljava/lang/Object;", colorGenerateObject);
    v("velocityOverLifeObject", "Ljava/lang/Object;", velocityOverLifeObject);
  }
};

struct SinglePointParticleShapeBinding : JavaBinding<SinglePointParticleShapeBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("SinglePointParticleShape");
  JavaFloatArrayHolder point_3;

  template <class V>
  void fields(V& v) {
    v("point_3", "[F", point_3);
  }
};

struct RectParticleShapeBinding : JavaBinding<RectParticleShapeBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("RectParticleShape");
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  template <class V>
  void fields(V& v) {
    v("left", "F", left);
    v("top", "F", top);
    v("right", "F", right);
    v("bottom", "F", bottom);
  }
};

struct RandomVelocityBinding : JavaBinding<RandomVelocityBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("RandomVelocityBetweenTwoConstants");
  float x1 = 0.0f, y1 = 0.0f, z1 = 0.0f, x2 = 0.0f, y2 = 0.0f, z2 = 0.0f;

  template <class V>
  void fields(V& v) {
    v("x1", "F", x1);
    v("y1", "F", y1);
    v("z1", "F", z1);
    v("x2", "F", x2);
    v("y2", "F", y2);
    v("z2", "F", z2);
  }
};

struct RandomColorBinding : JavaBinding<RandomColorBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("RandomColorBetWeenTwoConstants");
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f, r1 = 0.0f, g1 = 0.0f, b1 = 0.0f, a1 = 0.0f;

  template <class V>
  void fields(V& v) {
    v("r", "F", r);
    v("g", "F", g);
    v("b", "F", b);
    v("a", "F", a);
    v("r1", "F", r1);
    v("g1", "F", g1);
    v("b1", "F", b1);
    v("a1", "F", a1);
  }
};

struct ConstantRotationOverLifeBinding : JavaBinding<ConstantRotationOverLifeBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("ConstantRotationOverLife");
  float rotate = 0.0f;

  template <class V>
  void fields(V& v) {
    v("rotate", "F", rotate);
  }
};

struct CurveSizeOverLifeBinding : JavaBinding<CurveSizeOverLifeBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("CurveSizeOverLife");
  float x = 0.0f, y = 0.0f, z = 0.0f;

  template <class V>
  void fields(V& v) {
    v("x", "F", x);
    v("y", "F", y);
    v("z", "F", z);
  }
};

struct ParticleOverlayOptionsBinding : JavaBinding<ParticleOverlayOptionsBinding> {
  static constexpr const char* kClassPath = ORVO_PARTICLE_CLASS("ParticleOverlayOptions");
  BitmapDescriptorProxy bitmapDescriptor;
  float zIndex = 0.0f;
  int32_t maxParticles = 0;
  uint8_t loop = 0;
  int64_t duration = 0;
  int64_t particleLifeTime = 0;
  ParticleEmissionModuleBinding particleEmissionModule;
  ParticleShapeModuleBinding particleShapeModule;
  VelocityGenerateBinding startSpeed;
  ColorGenerateBinding startColor;
  ParticleOverLifeModuleBinding particleOverLifeModule;
  int32_t startParticleW = 0;
  int32_t startParticleH = 0;
  uint8_t visibile = 0;
  uint8_t isParticleEmissionModuleUpdate = 0;
  uint8_t isParticleShapeModuleUpdate = 0;
  uint8_t isStartSpeedUpdate = 0;
  uint8_t isStartColorUpdate = 0;
  uint8_t isParticleOverLifeModuleUpdate = 0;
  GlobalRefHolder particleShapeModuleObject;
  GlobalRefHolder startSpeedObject;
  GlobalRefHolder startColorObject;

  template <class V>
  void fields(V& v) {
    v("bitmapDescriptor", "Lcom/orvo/api/maps/model/BitmapDescriptor;", bitmapDescriptor);
    v("zIndex", "F", zIndex);
    v("maxParticles", "I", maxParticles);
    v("loop", "Z", loop);
    v("duration", "J", duration);
    v("particleLifeTime", "J", particleLifeTime);
    v("particleEmissionModule", "L" ORVO_PARTICLE_CLASS("ParticleEmissionModule;"), particleEmissionModule);
    v("particleShapeModule", "L" ORVO_PARTICLE_CLASS("ParticleShapeModule;"), particleShapeModule);
    v("startSpeed", "L" ORVO_PARTICLE_CLASS("VelocityGenerate;"), startSpeed);
    v("startColor", "L" ORVO_PARTICLE_CLASS("ColorGenerate;"), startColor);
    v("particleOverLifeModule", "L" ORVO_PARTICLE_CLASS("ParticleOverLifeModule;"), particleOverLifeModule);
    v("startParticleW", "I", startParticleW);
    v("startParticleH", "I", startParticleH);
    v("visibile", "Z", visibile);  // the Java class's spelling
    v("isParticleEmissionModuleUpdate", "Z", isParticleEmissionModuleUpdate);
    v("isParticleShapeModuleUpdate", "Z", isParticleShapeModuleUpdate);
    v("isStartSpeedUpdate", "Z", isStartSpeedUpdate);
    v("isStartColorUpdate", "Z", isStartColorUpdate);
    v("isParticleOverLifeModuleUpdate", "Z", isParticleOverLifeModuleUpdate);
    v("particleShapeModuleObject", "Ljava/lang/Object;", particleShapeModuleObject);
    v("startSpeedObject", "Ljava/lang/Object;", startSpeedObject);
    v("startColorObject", "Ljava/lang/Object;", startColorObject);
  }
};

#undef ORVO_PARTICLE_CLASS

}  // namespace orvo_jni
