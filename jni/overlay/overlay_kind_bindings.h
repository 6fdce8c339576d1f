// The Java bindings of the heat map, grid, multi-point, navigate-arrow,
// model, tile, terrain, glTF, building, contour, model-tile, vector-tile and
// particle options classes (com/orvo/api/maps/model and its sub-packages)
// and of the results written for the layer's property calls. Each binding is
// one table of its class's fields, in the class's field order, which is the
// order of the reads (java_binding_table.h).
#pragma once

#include <stdint.h>

#include "jni/values/java_binding_table.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"

namespace orvo_jni {

// ---------------------------------------------------------------- heat maps

#define ORVO_JNI_HEAT_MAP_LAYER_OPTIONS_FIELDS(F)                                                          \
  F(float, mSize, "F")                                                                                     \
  F(float, mOpacity, "F")                                                                                  \
  F(double, maxIntensity, "D")                                                                             \
  F(float, maxZoom, "F")                                                                                   \
  F(float, minZoom, "F")                                                                                   \
  F(float, mGap, "F")                                                                                      \
  F(int32_t, mType, "I")                                                                                   \
  F(float, zIndex, "F")                                                                                    \
  F(uint8_t, isVisible, "Z")                                                                               \
  F(uint8_t, isPointsUpdated, "Z")                                                                         \
  F(GlobalRefHolder, pointList, "[D") /* double[]: copied in one block by the reader, only when flagged */ \
  F(JavaIntArrayHolder, mColors, "[I")                                                                     \
  F(JavaFloatArrayHolder, mStartPoints, "[F")                                                              \
  F(double, mLatitude, "D")
ORVO_JNI_BINDING(HeatMapLayerOptionsBinding, "com/orvo/api/maps/model/HeatMapLayerOptions",
                 ORVO_JNI_HEAT_MAP_LAYER_OPTIONS_FIELDS);

// Written, not read.
#define ORVO_JNI_HEAT_MAP_ITEM_FIELDS(F)                       \
  F(LatLngBinding, center, "Lcom/orvo/api/maps/model/LatLng;") \
  F(double, intensity, "D")                                    \
  F(JavaIntArrayHolder, indexes, "[I")
ORVO_JNI_BINDING(HeatMapItemBinding, "com/orvo/api/maps/model/HeatMapItem", ORVO_JNI_HEAT_MAP_ITEM_FIELDS);

#define ORVO_JNI_HEAT_MAP_GRID_LAYER_OPTIONS_FIELDS(F)                    \
  F(GlobalRefHolder, mData, "Ljava/util/List;") /* List of ColorLatLng */ \
  F(float, maxZoom, "F")                                                  \
  F(float, minZoom, "F")                                                  \
  F(float, zIndex, "F")                                                   \
  F(uint8_t, isVisible, "Z")                                              \
  F(int32_t, mType, "I")                                                  \
  F(uint8_t, isPointsUpdated, "Z")
ORVO_JNI_BINDING(HeatMapGridLayerOptionsBinding, "com/orvo/api/maps/model/HeatMapGridLayerOptions",
                 ORVO_JNI_HEAT_MAP_GRID_LAYER_OPTIONS_FIELDS);

#define ORVO_JNI_COLOR_LAT_LNG_FIELDS(F)                               \
  F(GlobalRefHolder, latLngs, "Ljava/util/List;") /* List of LatLng */ \
  F(int32_t, color, "I")
ORVO_JNI_BINDING(ColorLatLngBinding, "com/orvo/api/maps/model/ColorLatLng", ORVO_JNI_COLOR_LAT_LNG_FIELDS);

// ------------------------------------- multi-point, navigate arrow, model

#define ORVO_JNI_MULTI_POINT_OVERLAY_OPTIONS_FIELDS(F)                                     \
  F(BitmapDescriptorProxy, bitmapDescriptor, "Lcom/orvo/api/maps/model/BitmapDescriptor;") \
  F(float, anchorU, "F")                                                                   \
  F(float, anchorV, "F")                                                                   \
  F(uint8_t, multiPointItemsUpdated, "Z")                                                  \
  F(GlobalRefHolder, multiPointItems, "Ljava/util/List;") /* List of MultiPointItem */     \
  F(uint8_t, enable, "Z")
ORVO_JNI_BINDING(MultiPointOverlayOptionsBinding, "com/orvo/api/maps/model/MultiPointOverlayOptions",
                 ORVO_JNI_MULTI_POINT_OVERLAY_OPTIONS_FIELDS);

#define ORVO_JNI_MULTI_POINT_ITEM_FIELDS(F)                    \
  F(LatLngBinding, latLng, "Lcom/orvo/api/maps/model/LatLng;") \
  F(JavaStringHolder, customerId, "Ljava/lang/String;")        \
  F(JavaStringHolder, title, "Ljava/lang/String;")             \
  F(JavaStringHolder, snippet, "Ljava/lang/String;")
ORVO_JNI_BINDING(MultiPointItemBinding, "com/orvo/api/maps/model/MultiPointItem", ORVO_JNI_MULTI_POINT_ITEM_FIELDS);

// Written, not read.
#define ORVO_JNI_MULTI_POINT_ITEM_HIT_TEST_FIELDS(F) \
  F(int32_t, index, "I", -1)                         \
  F(JavaStringHolder, overlayName, "Ljava/lang/String;")
ORVO_JNI_BINDING(MultiPointItemHitTestBinding, "com/tessarin/base/qx/tarn/bean/MultiPointItemHitTest",
                 ORVO_JNI_MULTI_POINT_ITEM_HIT_TEST_FIELDS);

#define ORVO_JNI_NAVIGATE_ARROW_OPTIONS_FIELDS(F)                     \
  F(GlobalRefHolder, points, "Ljava/util/List;") /* List of LatLng */ \
  F(float, width, "F")                                                \
  F(int32_t, topColor, "I")                                           \
  F(int32_t, sideColor, "I")                                          \
  F(float, zIndex, "F")                                               \
  F(uint8_t, isVisible, "Z")                                          \
  F(uint8_t, is3DModel, "Z")                                          \
  F(int32_t, arrowLineInnerResId, "I")                                \
  F(int32_t, arrowLineOuterResId, "I")                                \
  F(int32_t, arrowLineShadowResId, "I")
ORVO_JNI_BINDING(NavigateArrowOptionsBinding, "com/orvo/api/maps/model/NavigateArrowOptions",
                 ORVO_JNI_NAVIGATE_ARROW_OPTIONS_FIELDS);

#define ORVO_JNI_GL3_D_MODEL_OPTIONS_FIELDS(F)                                             \
  F(float, rotate, "F")                                                                    \
  F(LatLngBinding, latLng, "Lcom/orvo/api/maps/model/LatLng;")                             \
  F(uint8_t, isModeltUpdate, "Z") /* the Java class's spelling */                          \
  F(JavaStringHolder, modelData, "Ljava/lang/String;")                                     \
  F(BitmapDescriptorProxy, bitmapDescriptor, "Lcom/orvo/api/maps/model/BitmapDescriptor;") \
  F(int32_t, fixedLength, "I")                                                             \
  F(double, altitude, "D")                                                                 \
  F(uint8_t, fixedDisplaySizeEnabled, "Z")                                                 \
  F(double, fixedDisplaySizeX, "D")                                                        \
  F(double, fixedDisplaySizeY, "D")                                                        \
  F(uint8_t, visibile, "Z") /* the Java class's spelling */                                \
  F(JavaStringHolder, title, "Ljava/lang/String;")                                         \
  F(JavaStringHolder, snippet, "Ljava/lang/String;")                                       \
  F(int32_t, zIndex, "I")
ORVO_JNI_BINDING(GL3DModelOptionsBinding, "com/orvo/api/maps/model/GL3DModelOptions",
                 ORVO_JNI_GL3_D_MODEL_OPTIONS_FIELDS);

// -------------------------------------------------------------------- tiles

#define ORVO_JNI_TILE_OVERLAY_OPTIONS_FIELDS(F)                                                  \
  F(TileProviderInnerProxy, mTileProvider, "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;") \
  F(uint8_t, mVisible, "Z")                                                                      \
  F(float, mZIndex, "F")                                                                         \
  F(int32_t, memCacheSize, "I")                                                                  \
  F(int64_t, diskCacheSize, "J")                                                                 \
  F(JavaStringHolder, diskCacheDir, "Ljava/lang/String;")                                        \
  F(uint8_t, memoryCacheEnabled, "Z")                                                            \
  F(uint8_t, diskCacheEnabled, "Z")
ORVO_JNI_BINDING(TileOverlayOptionsBinding, "com/orvo/api/maps/model/TileOverlayOptions",
                 ORVO_JNI_TILE_OVERLAY_OPTIONS_FIELDS);

#define ORVO_JNI_TERRAIN_TILE_OVERLAY_OPTIONS_FIELDS(F)                                          \
  F(GlobalRefHolder, mTileSource, "Ljava/util/List;") /* List of TileOverlaySource */            \
  F(TileProviderInnerProxy, mTileProvider, "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;") \
  F(uint8_t, mVisible, "Z")
ORVO_JNI_BINDING(TerrainTileOverlayOptionsBinding, "com/orvo/api/maps/model/TerrainTileOverlayOptions",
                 ORVO_JNI_TERRAIN_TILE_OVERLAY_OPTIONS_FIELDS);

#define ORVO_JNI_ORVO3_D_MODEL_TILE_OPTIONS_FIELDS(F)                                                                \
  F(TileProviderInnerProxy, tileProviderInner, "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;")                 \
  F(float, zIndex, "F")                                                                                              \
  F(uint8_t, visible, "Z")                                                                                           \
  F(GlobalRefHolder, customBuildingColors, "Ljava/util/List;")          /* List of Orvo3DTileBuildingColor */        \
  F(GlobalRefHolder, customBuildingMaterialOptions, "Ljava/util/List;") /* List of Orvo3DTileBuildingMaterialOptions \
                                                                         */                                          \
  F(float, minZoom, "F")                                                                                             \
  F(float, maxZoom, "F")
ORVO_JNI_BINDING(Orvo3DModelTileOptionsBinding, "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DModelTileOverlayOptions",
                 ORVO_JNI_ORVO3_D_MODEL_TILE_OPTIONS_FIELDS);

#define ORVO_JNI_BUILDING_COLOR_FIELDS(F)         \
  F(JavaStringHolder, type, "Ljava/lang/String;") \
  F(int32_t, color, "I")
ORVO_JNI_BINDING(BuildingColorBinding, "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DTileBuildingColor",
                 ORVO_JNI_BUILDING_COLOR_FIELDS);

#define ORVO_JNI_BUILDING_MATERIAL_FIELDS(F)      \
  F(JavaStringHolder, type, "Ljava/lang/String;") \
  F(float, metallicFactor, "F")                   \
  F(float, roughnessFactor, "F")
ORVO_JNI_BINDING(BuildingMaterialBinding, "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DTileBuildingMaterialOptions",
                 ORVO_JNI_BUILDING_MATERIAL_FIELDS);

#define ORVO_JNI_MVT_TILE_OPTIONS_FIELDS(F)                                                          \
  F(TileProviderInnerProxy, tileProviderInner, "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;") \
  F(float, zIndex, "F")                                                                              \
  F(uint8_t, visible, "Z")                                                                           \
  F(JavaStringHolder, layerId, "Ljava/lang/String;")
ORVO_JNI_BINDING(MVTTileOptionsBinding, "com/orvo/api/maps/model/MVTTileOverlayOptions",
                 ORVO_JNI_MVT_TILE_OPTIONS_FIELDS);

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

#define ORVO_JNI_GLTF_RESOURCE_ITERM_FIELDS(F)    \
  F(JavaStringHolder, name, "Ljava/lang/String;") \
  F(GlobalRefHolder, data, "[B") /* byte[] */
ORVO_JNI_BINDING(GLTFResourceItermBinding, "com/orvo/api/maps/model/GLTFResourceIterm",
                 ORVO_JNI_GLTF_RESOURCE_ITERM_FIELDS);

// ---------------------------------------------------- buildings, contours

#define ORVO_JNI_BUILDING_TOTAL_OPTIONS_FIELDS(F)                                            \
  F(GlobalRefHolder, allOptionList, "Ljava/util/List;") /* List of BuildingOverlayOptions */ \
  F(uint8_t, isVisible, "Z")                                                                 \
  F(float, zIndex, "F")
ORVO_JNI_BINDING(BuildingTotalOptionsBinding, "com/orvo/api/maps/model/BuildingOverlay$BuildingOverlayTotalOptions",
                 ORVO_JNI_BUILDING_TOTAL_OPTIONS_FIELDS);

#define ORVO_JNI_BUILDING_OPTIONS_FIELDS(F)                  \
  F(int32_t, buildingHeight, "I")                            \
  F(int32_t, buildingHeightScale, "I")                       \
  F(int32_t, buildingTopColor, "I")                          \
  F(int32_t, buildingSideColor, "I")                         \
  F(uint8_t, isVisible, "Z")                                 \
  F(float, zindex, "F")                                      \
  F(IgnoredObjectField, buildingLatlngs, "Ljava/util/List;") \
  F(JavaIntArrayHolder, buildingLatlngsPoints, "[I")
ORVO_JNI_BINDING(BuildingOptionsBinding, "com/orvo/api/maps/model/BuildingOverlayOptions",
                 ORVO_JNI_BUILDING_OPTIONS_FIELDS);

#define ORVO_JNI_CONTOUR_LINE_OPTIONS_FIELDS(F) \
  F(float, minZoom, "F")                        \
  F(float, maxZoom, "F")                        \
  F(float, minAltitude, "F")                    \
  F(float, maxAltitude, "F")                    \
  F(float, altitudeStep, "F")                   \
  F(uint8_t, visible, "Z")                      \
  F(int32_t, color, "I")                        \
  F(double, lineWidth, "D")                     \
  F(GlobalRefHolder, altitudeLatLngs, "Ljava/util/List;") /* List of AltitudeLatLng */
ORVO_JNI_BINDING(ContourLineOptionsBinding, "com/orvo/api/maps/model/contourline/ContourLineOptions",
                 ORVO_JNI_CONTOUR_LINE_OPTIONS_FIELDS);

// ---------------------------------------------------------------- particles

#define ORVO_PARTICLE_CLASS(name) "com/orvo/api/maps/model/particle/" name

#define ORVO_JNI_PARTICLE_EMISSION_MODULE_FIELDS(F) \
  F(int32_t, rate, "I")                             \
  F(int32_t, rateTime, "I")
ORVO_JNI_BINDING(ParticleEmissionModuleBinding, ORVO_PARTICLE_CLASS("ParticleEmissionModule"),
                 ORVO_JNI_PARTICLE_EMISSION_MODULE_FIELDS);

#define ORVO_JNI_PARTICLE_SHAPE_MODULE_FIELDS(F) \
  F(int32_t, type, "I")                          \
  F(uint8_t, isUseRatio, "Z")
ORVO_JNI_BINDING(ParticleShapeModuleBinding, ORVO_PARTICLE_CLASS("ParticleShapeModule"),
                 ORVO_JNI_PARTICLE_SHAPE_MODULE_FIELDS);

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

#define ORVO_JNI_PARTICLE_OVER_LIFE_MODULE_FIELDS(F)             \
  F(GlobalRefHolder, rotateOverLifeObject, "Ljava/lang/Object;") \
  F(GlobalRefHolder, sizeOverLifeObject, "Ljava/lang/Object;")   \
  F(GlobalRefHolder, colorGenerateObject, "Ljava/lang/Object;")  \
  F(GlobalRefHolder, velocityOverLifeObject, "Ljava/lang/Object;")
ORVO_JNI_BINDING(ParticleOverLifeModuleBinding, ORVO_PARTICLE_CLASS("ParticleOverLifeModule"),
                 ORVO_JNI_PARTICLE_OVER_LIFE_MODULE_FIELDS);

#define ORVO_JNI_SINGLE_POINT_PARTICLE_SHAPE_FIELDS(F) F(JavaFloatArrayHolder, point_3, "[F")
ORVO_JNI_BINDING(SinglePointParticleShapeBinding, ORVO_PARTICLE_CLASS("SinglePointParticleShape"),
                 ORVO_JNI_SINGLE_POINT_PARTICLE_SHAPE_FIELDS);

#define ORVO_JNI_RECT_PARTICLE_SHAPE_FIELDS(F) \
  F(float, left, "F")                          \
  F(float, top, "F")                           \
  F(float, right, "F")                         \
  F(float, bottom, "F")
ORVO_JNI_BINDING(RectParticleShapeBinding, ORVO_PARTICLE_CLASS("RectParticleShape"),
                 ORVO_JNI_RECT_PARTICLE_SHAPE_FIELDS);

#define ORVO_JNI_RANDOM_VELOCITY_FIELDS(F) \
  F(float, x1, "F")                        \
  F(float, y1, "F")                        \
  F(float, z1, "F")                        \
  F(float, x2, "F")                        \
  F(float, y2, "F")                        \
  F(float, z2, "F")
ORVO_JNI_BINDING(RandomVelocityBinding, ORVO_PARTICLE_CLASS("RandomVelocityBetweenTwoConstants"),
                 ORVO_JNI_RANDOM_VELOCITY_FIELDS);

#define ORVO_JNI_RANDOM_COLOR_FIELDS(F) \
  F(float, r, "F")                      \
  F(float, g, "F")                      \
  F(float, b, "F")                      \
  F(float, a, "F")                      \
  F(float, r1, "F")                     \
  F(float, g1, "F")                     \
  F(float, b1, "F")                     \
  F(float, a1, "F")
ORVO_JNI_BINDING(RandomColorBinding, ORVO_PARTICLE_CLASS("RandomColorBetWeenTwoConstants"),
                 ORVO_JNI_RANDOM_COLOR_FIELDS);

#define ORVO_JNI_CONSTANT_ROTATION_OVER_LIFE_FIELDS(F) F(float, rotate, "F")
ORVO_JNI_BINDING(ConstantRotationOverLifeBinding, ORVO_PARTICLE_CLASS("ConstantRotationOverLife"),
                 ORVO_JNI_CONSTANT_ROTATION_OVER_LIFE_FIELDS);

#define ORVO_JNI_CURVE_SIZE_OVER_LIFE_FIELDS(F) \
  F(float, x, "F")                              \
  F(float, y, "F")                              \
  F(float, z, "F")
ORVO_JNI_BINDING(CurveSizeOverLifeBinding, ORVO_PARTICLE_CLASS("CurveSizeOverLife"),
                 ORVO_JNI_CURVE_SIZE_OVER_LIFE_FIELDS);

#define ORVO_JNI_PARTICLE_OVERLAY_OPTIONS_FIELDS(F)                                                            \
  F(BitmapDescriptorProxy, bitmapDescriptor, "Lcom/orvo/api/maps/model/BitmapDescriptor;")                     \
  F(float, zIndex, "F")                                                                                        \
  F(int32_t, maxParticles, "I")                                                                                \
  F(uint8_t, loop, "Z")                                                                                        \
  F(int64_t, duration, "J")                                                                                    \
  F(int64_t, particleLifeTime, "J")                                                                            \
  F(ParticleEmissionModuleBinding, particleEmissionModule, "L" ORVO_PARTICLE_CLASS("ParticleEmissionModule;")) \
  F(ParticleShapeModuleBinding, particleShapeModule, "L" ORVO_PARTICLE_CLASS("ParticleShapeModule;"))          \
  F(VelocityGenerateBinding, startSpeed, "L" ORVO_PARTICLE_CLASS("VelocityGenerate;"))                         \
  F(ColorGenerateBinding, startColor, "L" ORVO_PARTICLE_CLASS("ColorGenerate;"))                               \
  F(ParticleOverLifeModuleBinding, particleOverLifeModule, "L" ORVO_PARTICLE_CLASS("ParticleOverLifeModule;")) \
  F(int32_t, startParticleW, "I")                                                                              \
  F(int32_t, startParticleH, "I")                                                                              \
  F(uint8_t, visibile, "Z") /* the Java class's spelling */                                                    \
  F(uint8_t, isParticleEmissionModuleUpdate, "Z")                                                              \
  F(uint8_t, isParticleShapeModuleUpdate, "Z")                                                                 \
  F(uint8_t, isStartSpeedUpdate, "Z")                                                                          \
  F(uint8_t, isStartColorUpdate, "Z")                                                                          \
  F(uint8_t, isParticleOverLifeModuleUpdate, "Z")                                                              \
  F(GlobalRefHolder, particleShapeModuleObject, "Ljava/lang/Object;")                                          \
  F(GlobalRefHolder, startSpeedObject, "Ljava/lang/Object;")                                                   \
  F(GlobalRefHolder, startColorObject, "Ljava/lang/Object;")
ORVO_JNI_BINDING(ParticleOverlayOptionsBinding, ORVO_PARTICLE_CLASS("ParticleOverlayOptions"),
                 ORVO_JNI_PARTICLE_OVERLAY_OPTIONS_FIELDS);

#undef ORVO_PARTICLE_CLASS

}  // namespace orvo_jni
