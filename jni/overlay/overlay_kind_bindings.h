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

#define ORVO_JNI_HEAT_MAP_LAYER_OPTIONS_FIELDS(F)                                                       \
  F(float, mSize, mOpacity)                                                                             \
  F(double, maxIntensity)                                                                               \
  F(float, maxZoom, minZoom, mGap)                                                                      \
  F(int32_t, mType)                                                                                     \
  F(float, zIndex)                                                                                      \
  F(uint8_t, isVisible, isPointsUpdated)                                                                \
  F(JavaDoubleArrayRef, pointList) /* double[]: copied in one block by the reader, only when flagged */ \
  F(JavaIntArrayHolder, mColors)                                                                        \
  F(JavaFloatArrayHolder, mStartPoints)                                                                 \
  F(double, mLatitude)
// The table does not tie isPointsUpdated to pointList: the binding carries both, and the code that
// uses it has to look at the flag before it copies. mColors and mStartPoints have no flag of their
// own, and nothing here makes their lengths agree.
ORVO_JNI_BINDING(HeatMapLayerOptionsBinding, "com/orvo/api/maps/model/HeatMapLayerOptions",
                 ORVO_JNI_HEAT_MAP_LAYER_OPTIONS_FIELDS);

// Written, not read.
#define ORVO_JNI_HEAT_MAP_ITEM_FIELDS(F) \
  F(LatLngBinding, center)               \
  F(double, intensity)                   \
  F(JavaIntArrayHolder, indexes)
// center is itself a binding, so the position travels as a LatLng object and not as two doubles.
ORVO_JNI_BINDING(HeatMapItemBinding, "com/orvo/api/maps/model/HeatMapItem", ORVO_JNI_HEAT_MAP_ITEM_FIELDS);

// Notes inside these tables must use the slash-star form. Lines are joined before comments are
// removed, so a double-slash note would swallow every row after it.
#define ORVO_JNI_HEAT_MAP_GRID_LAYER_OPTIONS_FIELDS(F) \
  F(JavaListRef, mData) /* List of ColorLatLng */      \
  F(float, maxZoom, minZoom, zIndex)                   \
  F(uint8_t, isVisible)                                \
  F(int32_t, mType)                                    \
  F(uint8_t, isPointsUpdated)
// Generic types are erased in Java, so the field is a plain List and the element class named in
// the table's note is the only record of what to bind each element with.
ORVO_JNI_BINDING(HeatMapGridLayerOptionsBinding, "com/orvo/api/maps/model/HeatMapGridLayerOptions",
                 ORVO_JNI_HEAT_MAP_GRID_LAYER_OPTIONS_FIELDS);

#define ORVO_JNI_COLOR_LAT_LNG_FIELDS(F)       \
  F(JavaListRef, latLngs) /* List of LatLng */ \
  F(int32_t, color)
// Lists nest here: every element of mData has one colour for its whole list of points. A grid of 3
// elements with 4 points each takes 3 binds of this class and 12 reads of a point.
ORVO_JNI_BINDING(ColorLatLngBinding, "com/orvo/api/maps/model/ColorLatLng", ORVO_JNI_COLOR_LAT_LNG_FIELDS);

// ------------------------------------- multi-point, navigate arrow, model

#define ORVO_JNI_MULTI_POINT_OVERLAY_OPTIONS_FIELDS(F)         \
  F(BitmapDescriptorProxy, bitmapDescriptor)                   \
  F(float, anchorU, anchorV)                                   \
  F(uint8_t, multiPointItemsUpdated)                           \
  F(JavaListRef, multiPointItems) /* List of MultiPointItem */ \
  F(uint8_t, enable)
// The item list is held as a reference, so binding the options does not walk it.
// multiPointItemsUpdated lets the user of the binding leave a long, unchanged list alone.
ORVO_JNI_BINDING(MultiPointOverlayOptionsBinding, "com/orvo/api/maps/model/MultiPointOverlayOptions",
                 ORVO_JNI_MULTI_POINT_OVERLAY_OPTIONS_FIELDS);

// A row may name several fields of one type, and they are read from left to right: customerId,
// then title, then snippet.
#define ORVO_JNI_MULTI_POINT_ITEM_FIELDS(F) \
  F(LatLngBinding, latLng)                  \
  F(JavaStringHolder, customerId, title, snippet)
ORVO_JNI_BINDING(MultiPointItemBinding, "com/orvo/api/maps/model/MultiPointItem", ORVO_JNI_MULTI_POINT_ITEM_FIELDS);

// Written, not read.
#define ORVO_JNI_MULTI_POINT_ITEM_HIT_TEST_FIELDS(F) \
  F(int32_t, index)                                  \
  F(JavaStringHolder, overlayName)
// This class lies outside the model package of the other tables. Its name is a string looked up at
// run time, so moving or renaming the Java class gives no compile error here.
ORVO_JNI_BINDING(MultiPointItemHitTestBinding, "com/tessarin/base/qx/tarn/bean/MultiPointItemHitTest",
                 ORVO_JNI_MULTI_POINT_ITEM_HIT_TEST_FIELDS);

#define ORVO_JNI_NAVIGATE_ARROW_OPTIONS_FIELDS(F) \
  F(JavaListRef, points) /* List of LatLng */     \
  F(float, width)                                 \
  F(int32_t, topColor, sideColor)                 \
  F(float, zIndex)                                \
  F(uint8_t, isVisible, is3DModel)                \
  F(int32_t, arrowLineInnerResId, arrowLineOuterResId, arrowLineShadowResId)
// Java ints are signed: an opaque Android colour such as 0xFF0000FF arrives as -16776961. Convert
// it to an unsigned value before shifting out its channels.
ORVO_JNI_BINDING(NavigateArrowOptionsBinding, "com/orvo/api/maps/model/NavigateArrowOptions",
                 ORVO_JNI_NAVIGATE_ARROW_OPTIONS_FIELDS);

// The entry names are the names of the Java fields, so the two odd spellings noted in this table
// have to stay until the Java class itself changes.
#define ORVO_JNI_GL3_D_MODEL_OPTIONS_FIELDS(F)               \
  F(float, rotate)                                           \
  F(LatLngBinding, latLng)                                   \
  F(uint8_t, isModeltUpdate) /* the Java class's spelling */ \
  F(JavaStringHolder, modelData)                             \
  F(BitmapDescriptorProxy, bitmapDescriptor)                 \
  F(int32_t, fixedLength)                                    \
  F(double, altitude)                                        \
  F(uint8_t, fixedDisplaySizeEnabled)                        \
  F(double, fixedDisplaySizeX, fixedDisplaySizeY)            \
  F(uint8_t, visibile) /* the Java class's spelling */       \
  F(JavaStringHolder, title, snippet)                        \
  F(int32_t, zIndex)
// zIndex is an int in this class, while the z-index entries of the other tables are floats. JNI
// looks a field up by name and type together, so making it a float to match them would stop it
// from being found. The two display sizes are carried even when fixedDisplaySizeEnabled is 0.
ORVO_JNI_BINDING(GL3DModelOptionsBinding, "com/orvo/api/maps/model/GL3DModelOptions",
                 ORVO_JNI_GL3_D_MODEL_OPTIONS_FIELDS);

// -------------------------------------------------------------------- tiles

#define ORVO_JNI_TILE_OVERLAY_OPTIONS_FIELDS(F) \
  F(TileProviderInnerProxy, mTileProvider)      \
  F(uint8_t, mVisible)                          \
  F(float, mZIndex)                             \
  F(int32_t, memCacheSize)                      \
  F(int64_t, diskCacheSize)                     \
  F(JavaStringHolder, diskCacheDir)             \
  F(uint8_t, memoryCacheEnabled, diskCacheEnabled)
// diskCacheSize is a Java long and memCacheSize an int. The widths must follow the Java class: a
// disk size of 3000000000 fits in 64 bits but not in a signed 32-bit value.
ORVO_JNI_BINDING(TileOverlayOptionsBinding, "com/orvo/api/maps/model/TileOverlayOptions",
                 ORVO_JNI_TILE_OVERLAY_OPTIONS_FIELDS);

#define ORVO_JNI_TERRAIN_TILE_OVERLAY_OPTIONS_FIELDS(F)       \
  F(JavaListRef, mTileSource) /* List of TileOverlaySource */ \
  F(TileProviderInnerProxy, mTileProvider)                    \
  F(uint8_t, mVisible)
// Both a source list and a provider can be present in one object; the table gives neither
// precedence, so that choice rests with the code that uses the binding. There is no z-index to
// read.
ORVO_JNI_BINDING(TerrainTileOverlayOptionsBinding, "com/orvo/api/maps/model/TerrainTileOverlayOptions",
                 ORVO_JNI_TERRAIN_TILE_OVERLAY_OPTIONS_FIELDS);

#define ORVO_JNI_ORVO3_D_MODEL_TILE_OPTIONS_FIELDS(F)                                           \
  F(TileProviderInnerProxy, tileProviderInner)                                                  \
  F(float, zIndex)                                                                              \
  F(uint8_t, visible)                                                                           \
  F(JavaListRef, customBuildingColors)          /* List of Orvo3DTileBuildingColor */           \
  F(JavaListRef, customBuildingMaterialOptions) /* List of Orvo3DTileBuildingMaterialOptions */ \
  F(float, minZoom, maxZoom)
// The binding's name is shorter than the Java class's; only the string has to match Java. The
// colours and the materials are two independent lists, which need not have the same length or
// order.
ORVO_JNI_BINDING(Orvo3DModelTileOptionsBinding, "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DModelTileOverlayOptions",
                 ORVO_JNI_ORVO3_D_MODEL_TILE_OPTIONS_FIELDS);

#define ORVO_JNI_BUILDING_COLOR_FIELDS(F) \
  F(JavaStringHolder, type)               \
  F(int32_t, color)
// type is text, unlike the integer selectors called type in the particle tables.
ORVO_JNI_BINDING(BuildingColorBinding, "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DTileBuildingColor",
                 ORVO_JNI_BUILDING_COLOR_FIELDS);

#define ORVO_JNI_BUILDING_MATERIAL_FIELDS(F) \
  F(JavaStringHolder, type)                  \
  F(float, metallicFactor, roughnessFactor)
// Uses the same kind of text key as BuildingColorBinding, so a colour and a material for one
// building type are matched by string and not by list position.
ORVO_JNI_BINDING(BuildingMaterialBinding, "com/orvo/api/maps/model/orvo3dmodeltile/Orvo3DTileBuildingMaterialOptions",
                 ORVO_JNI_BUILDING_MATERIAL_FIELDS);

#define ORVO_JNI_MVT_TILE_OPTIONS_FIELDS(F)    \
  F(TileProviderInnerProxy, tileProviderInner) \
  F(float, zIndex)                             \
  F(uint8_t, visible)                          \
  F(JavaStringHolder, layerId)
// The provider and the visibility are tileProviderInner and visible here but mTileProvider and
// mVisible in TileOverlayOptionsBinding. The names follow each Java class and cannot be made
// uniform on this side alone.
ORVO_JNI_BINDING(MVTTileOptionsBinding, "com/orvo/api/maps/model/MVTTileOverlayOptions",
                 ORVO_JNI_MVT_TILE_OPTIONS_FIELDS);

// --------------------------------------------------------------------- glTF

// The model bytes are copied in one block by the reader.
#define ORVO_JNI_GLTF_OVERLAY_OPTIONS_FIELDS(F)                 \
  F(LatLngBinding, mLatLng)                                     \
  F(double, mZDegree, mXDegree, mYDegree, mAltitude, mScale)    \
  F(JavaByteArrayRef, mModelData)                               \
  F(JavaListRef, mUriResources) /* List of GLTFResourceIterm */ \
  F(BitmapDescriptorProxy, infoWindowView)                      \
  F(uint8_t, isClick)                                           \
  F(int32_t, currentAnimationIndex)                             \
  F(float, minZoom, maxZoom)                                    \
  F(uint8_t, isGlbFormat)                                       \
  F(float, zIndex)
// The angles stand in the order Z, X, Y. Take them by name: passing them on in table order to a
// function that expects X, Y, Z would turn the model about the wrong axes. isGlbFormat comes after
// mModelData, so finish the bind before deciding how to interpret the bytes.
ORVO_JNI_BINDING(GLTFOverlayOptionsBinding, "com/orvo/api/maps/model/GLTFOverlayOptions",
                 ORVO_JNI_GLTF_OVERLAY_OPTIONS_FIELDS);

#define ORVO_JNI_GLTF_RESOURCE_ITERM_FIELDS(F) \
  F(JavaStringHolder, name)                    \
  F(JavaByteArrayRef, data) /* byte[] */
// data is a reference to the Java array, so the bytes stay on the Java side until they are copied.
// Binding a long resource list therefore costs little by itself.
ORVO_JNI_BINDING(GLTFResourceItermBinding, "com/orvo/api/maps/model/GLTFResourceIterm",
                 ORVO_JNI_GLTF_RESOURCE_ITERM_FIELDS);

// ---------------------------------------------------- buildings, contours

#define ORVO_JNI_BUILDING_TOTAL_OPTIONS_FIELDS(F)                    \
  F(JavaListRef, allOptionList) /* List of BuildingOverlayOptions */ \
  F(uint8_t, isVisible)                                              \
  F(float, zIndex)
// The dollar sign is JNI's form for a nested class; a dot or a slash in its place would name a
// class that does not exist. Visibility and z-index appear here and again in each element of
// allOptionList, so the two levels have to be kept apart.
ORVO_JNI_BINDING(BuildingTotalOptionsBinding, "com/orvo/api/maps/model/BuildingOverlay$BuildingOverlayTotalOptions",
                 ORVO_JNI_BUILDING_TOTAL_OPTIONS_FIELDS);

#define ORVO_JNI_BUILDING_OPTIONS_FIELDS(F)                                            \
  F(int32_t, buildingHeight, buildingHeightScale, buildingTopColor, buildingSideColor) \
  F(uint8_t, isVisible)                                                                \
  F(float, zindex)                                                                     \
  F(IgnoredList, buildingLatlngs)                                                      \
  F(JavaIntArrayHolder, buildingLatlngsPoints)
// buildingLatlngs keeps its place in the field order but has the type IgnoredList; the int array
// buildingLatlngsPoints is the entry to use for the outline. Note the lower-case zindex, which
// differs from the other tables.
ORVO_JNI_BINDING(BuildingOptionsBinding, "com/orvo/api/maps/model/BuildingOverlayOptions",
                 ORVO_JNI_BUILDING_OPTIONS_FIELDS);

#define ORVO_JNI_CONTOUR_LINE_OPTIONS_FIELDS(F)                      \
  F(float, minZoom, maxZoom, minAltitude, maxAltitude, altitudeStep) \
  F(uint8_t, visible)                                                \
  F(int32_t, color)                                                  \
  F(double, lineWidth)                                               \
  F(JavaListRef, altitudeLatLngs) /* List of AltitudeLatLng */
// lineWidth is a double among floats, as its Java type requires. The values arrive as Java set
// them: nothing here orders the minimum and maximum pairs or excludes a zero altitudeStep, so code
// that divides by the step or loops over it has to check first.
ORVO_JNI_BINDING(ContourLineOptionsBinding, "com/orvo/api/maps/model/contourline/ContourLineOptions",
                 ORVO_JNI_CONTOUR_LINE_OPTIONS_FIELDS);

// ---------------------------------------------------------------- particles

#define ORVO_PARTICLE_CLASS(name) "com/orvo/api/maps/model/particle/" name

// Both values are ints, so dividing one by the other in C++ drops the fraction: 5 / 1000 is 0.
// Convert to floating point before forming a rate.
#define ORVO_JNI_PARTICLE_EMISSION_MODULE_FIELDS(F) F(int32_t, rate, rateTime)
// The macro joins two adjacent string literals into one class path, so its argument must be a
// literal and not a variable.
ORVO_JNI_BINDING(ParticleEmissionModuleBinding, ORVO_PARTICLE_CLASS("ParticleEmissionModule"),
                 ORVO_JNI_PARTICLE_EMISSION_MODULE_FIELDS);

#define ORVO_JNI_PARTICLE_SHAPE_MODULE_FIELDS(F) \
  F(int32_t, type)                               \
  F(uint8_t, isUseRatio)
// isUseRatio keeps this class off the shared selector table below, although its type entry plays
// the same part.
ORVO_JNI_BINDING(ParticleShapeModuleBinding, ORVO_PARTICLE_CLASS("ParticleShapeModule"),
                 ORVO_JNI_PARTICLE_SHAPE_MODULE_FIELDS);

// The other module base classes: each names its kind by a selector.
#define ORVO_JNI_PARTICLE_SELECTOR_FIELDS(F) F(int32_t, type)
// One table serves four classes. A field added to it is looked up in all four, so a field that
// only one class has needs a table of its own.
ORVO_JNI_BINDING(VelocityGenerateBinding, ORVO_PARTICLE_CLASS("VelocityGenerate"), ORVO_JNI_PARTICLE_SELECTOR_FIELDS);
ORVO_JNI_BINDING(ColorGenerateBinding, ORVO_PARTICLE_CLASS("ColorGenerate"), ORVO_JNI_PARTICLE_SELECTOR_FIELDS);
ORVO_JNI_BINDING(RotationOverLifeBinding, ORVO_PARTICLE_CLASS("RotationOverLife"), ORVO_JNI_PARTICLE_SELECTOR_FIELDS);
ORVO_JNI_BINDING(SizeOverLifeBinding, ORVO_PARTICLE_CLASS("SizeOverLife"), ORVO_JNI_PARTICLE_SELECTOR_FIELDS);

#define ORVO_JNI_PARTICLE_OVER_LIFE_MODULE_FIELDS(F) \
  F(JavaObjectRef, rotateOverLifeObject, sizeOverLifeObject, colorGenerateObject, velocityOverLifeObject)
// These are plain object references and not nested bindings, because the concrete class behind
// each is not fixed. Bind the object with its base binding to learn the type, then bind the same
// object with the matching concrete binding.
ORVO_JNI_BINDING(ParticleOverLifeModuleBinding, ORVO_PARTICLE_CLASS("ParticleOverLifeModule"),
                 ORVO_JNI_PARTICLE_OVER_LIFE_MODULE_FIELDS);

#define ORVO_JNI_SINGLE_POINT_PARTICLE_SHAPE_FIELDS(F) F(JavaFloatArrayHolder, point_3)
// The point is an array, and the table sets no length for it. Check the length before reading a
// component by index.
ORVO_JNI_BINDING(SinglePointParticleShapeBinding, ORVO_PARTICLE_CLASS("SinglePointParticleShape"),
                 ORVO_JNI_SINGLE_POINT_PARTICLE_SHAPE_FIELDS);

#define ORVO_JNI_RECT_PARTICLE_SHAPE_FIELDS(F) F(float, left, top, right, bottom)
// Edges, not an origin and a size: the width is right minus left. Nothing here makes left the
// smaller of the two.
ORVO_JNI_BINDING(RectParticleShapeBinding, ORVO_PARTICLE_CLASS("RectParticleShape"),
                 ORVO_JNI_RECT_PARTICLE_SHAPE_FIELDS);

#define ORVO_JNI_RANDOM_VELOCITY_FIELDS(F) F(float, x1, y1, z1, x2, y2, z2)
// The entries are grouped by end and not by axis: the x range runs from x1 to x2, the first and
// fourth values. Neither end is required to be the smaller.
ORVO_JNI_BINDING(RandomVelocityBinding, ORVO_PARTICLE_CLASS("RandomVelocityBetweenTwoConstants"),
                 ORVO_JNI_RANDOM_VELOCITY_FIELDS);

#define ORVO_JNI_RANDOM_COLOR_FIELDS(F) F(float, r, g, b, a, r1, g1, b1, a1)
// The first colour has no suffix and the second has 1, unlike the 1 and 2 of
// RandomVelocityBinding. Channels are separate floats here and not one packed int. The capital W
// in the class name is part of the string that is looked up.
ORVO_JNI_BINDING(RandomColorBinding, ORVO_PARTICLE_CLASS("RandomColorBetWeenTwoConstants"),
                 ORVO_JNI_RANDOM_COLOR_FIELDS);

#define ORVO_JNI_CONSTANT_ROTATION_OVER_LIFE_FIELDS(F) F(float, rotate)
// A single value, so unlike the two random classes above it gives no range to pick from.
ORVO_JNI_BINDING(ConstantRotationOverLifeBinding, ORVO_PARTICLE_CLASS("ConstantRotationOverLife"),
                 ORVO_JNI_CONSTANT_ROTATION_OVER_LIFE_FIELDS);

#define ORVO_JNI_CURVE_SIZE_OVER_LIFE_FIELDS(F) F(float, x, y, z)
// One float for each axis, so the three sizes can differ.
ORVO_JNI_BINDING(CurveSizeOverLifeBinding, ORVO_PARTICLE_CLASS("CurveSizeOverLife"),
                 ORVO_JNI_CURVE_SIZE_OVER_LIFE_FIELDS);

// The nested bindings serve as entry types, so their declarations have to stay above this table.
#define ORVO_JNI_PARTICLE_OVERLAY_OPTIONS_FIELDS(F)                                                               \
  F(BitmapDescriptorProxy, bitmapDescriptor)                                                                      \
  F(float, zIndex)                                                                                                \
  F(int32_t, maxParticles)                                                                                        \
  F(uint8_t, loop)                                                                                                \
  F(int64_t, duration, particleLifeTime)                                                                          \
  F(ParticleEmissionModuleBinding, particleEmissionModule)                                                        \
  F(ParticleShapeModuleBinding, particleShapeModule)                                                              \
  F(VelocityGenerateBinding, startSpeed)                                                                          \
  F(ColorGenerateBinding, startColor)                                                                             \
  F(ParticleOverLifeModuleBinding, particleOverLifeModule)                                                        \
  F(int32_t, startParticleW, startParticleH)                                                                      \
  F(uint8_t, visibile) /* the Java class's spelling */                                                            \
  F(uint8_t, isParticleEmissionModuleUpdate, isParticleShapeModuleUpdate, isStartSpeedUpdate, isStartColorUpdate, \
    isParticleOverLifeModuleUpdate)                                                                               \
  F(JavaObjectRef, particleShapeModuleObject, startSpeedObject, startColorObject)
// The shape, the start speed and the start colour each appear twice: as a nested base binding,
// which gives the type, and as an object reference, from which the concrete class can be bound.
// The emission module needs no second entry because its own table is complete, and the over-life
// module keeps its references inside. Each of the five nested modules has its own update flag, so
// one can change without the others.
ORVO_JNI_BINDING(ParticleOverlayOptionsBinding, ORVO_PARTICLE_CLASS("ParticleOverlayOptions"),
                 ORVO_JNI_PARTICLE_OVERLAY_OPTIONS_FIELDS);

#undef ORVO_PARTICLE_CLASS

}  // namespace orvo_jni
