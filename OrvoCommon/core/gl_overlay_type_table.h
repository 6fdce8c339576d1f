// The one table of the SDK overlay engine's kinds: Java options class (the
// simple name, which is the `type` string the options bridge reads) ->
// native options kind -> type code -> overlay kind the factory makes; and
// which codes the dispatcher keeps in its own container.
#pragma once

#include <stdint.h>

#include <string>

#include "OrvoCommon/gl_overlay_constants.h"

namespace orvo_common {

struct GLOverlayTypeRow {
  // Null for kinds no Java options class names (made natively).
  const char* javaClass;
  const char* optionsKind;
  int32_t typeCode;
  // Null when the factory makes no overlay for the code.
  const char* overlayKind;
};

inline constexpr GLOverlayTypeRow kOverlayTypeTable[] = {
    {"PolylineOptions", "GLPolylineOptions", kTypePolyline, "GLPolylineOverlay"},
    {"ArcOptions", "GLPolylineOptions", kTypeArc, "GLPolylineOverlay"},
    {"PolygonOptions", "GLPolygonOptions", kTypePolygon, "GLPolygonOverlay"},
    {"CircleOptions", "GLPolygonOptions", kTypeCircle, "GLPolygonOverlay"},
    {"MarkerOptions", "GLMarkerOptions", kTypeMarker, "GLMarkerOverlay"},
    {"MultiPointOverlayOptions", "GLMultiPointOptions", kTypeMultiPoint, "GLMultiPointOverlay"},
    {"GroundOverlayOptions", "GLGroundOverlayOptions", kTypeGround, "GLGroundOverlay"},
    {"TileOverlayOptions", "GLTileOverlayOptions", kTypeTile, "GLImageTileOverlay"},
    {"TerrainTileOverlayOptions", "GLTerrainTileOptions", kTypeTerrain, "TerrainTileOverlay"},
    {"GL3DModelOptions", "GL3DModelOptions", kTypeModel, "GLObjModelOverlay"},
    {"GLTFOverlayOptions", "GLTFOverlayOptions", kTypeGltf, "GLTFOverlay"},
    {"BuildingOptions", "GLBuildingOptions", kTypeBuilding, "GLBuildingOverlay"},
    {"HeatMapLayerOptions", "GLHeatMapOptions", kTypeHeatMap, "GLHeatMapOverlay"},
    {"HeatMapGridLayerOptions", "GLHeatMapGridLayerOptions", kTypeHeatMapGrid, "GLHeatMapGridOverlay"},
    {"NavigateArrowOptions", "GLNavigateArrowOptions", kTypeNavigateArrow, "GLNavigateArrowOverlay"},
    {"ParticleOptions", "GLParticleOptions", kTypeParticle, "GLParticleOverlay"},
    {"MVTTileOverlayOptions", "GLMVTTileOptions", kTypeVectorTile, "GLMVTTileOverlay"},
    {"Orvo3DModelTileOverlayOptions", "GLModelTileOptions", kTypeModelTile, "GLModelTileOverlay"},
    {"ContourLineOptions", "ContourLineOptions", kTypeContourLine, "GLContourLineOverlay"},
    // Made natively: the bridge's own information window, the dispatcher's
    // sky box (no options) and contour tiles, the options base.
    {nullptr, "GLPopupOverlayOptions", kTypePopup, "GLPopupOverlay"},
    {nullptr, nullptr, kTypeSkyBox, "GLSkyBoxOverlay"},
    {nullptr, "GLContourTileOptions", kTypeContourLine, "GLContourLineOverlay"},
    {nullptr, "GLOverlayOptions", kTypeBase, nullptr},
    {nullptr, "GLLineOptions", kTypeLine, nullptr},
    // Options kinds of the 3D-model and polyhedron code with no overlay
    // kind in the factory.
    {nullptr, nullptr, kTypeModelTileAuxA, nullptr},
    {nullptr, nullptr, kTypePolyhedron, nullptr},
    {nullptr, nullptr, kTypeModelTileAuxB, nullptr},
};

// The codes the dispatcher keeps in its own container; every other code
// (and null options) goes to the engine object's container.
inline constexpr int32_t kDispatcherOwnTypes[] = {kTypeBase,  kTypeMarker, kTypeMultiPoint, kTypeTerrain,
                                                  kTypePopup, kTypeModel,  kTypeBuilding,   kTypeParticle};

// The row of a Java options class's simple name (exact comparison), or
// null.
const GLOverlayTypeRow* FindTypeRowOfJavaClass(const std::string& javaClass);
// Its type code, or 0 for a name that names none.
int32_t TypeCodeOfJavaClass(const std::string& javaClass);
// Whether the factory makes an overlay kind for the code.
bool FactoryMakesOverlay(int32_t typeCode);
bool IsDispatcherOwnType(int32_t typeCode);

}  // namespace orvo_common
