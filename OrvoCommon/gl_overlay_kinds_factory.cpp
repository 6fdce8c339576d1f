/*
 * Turns an overlay type code into a new options object or a new overlay through two separate
 * switches, with a shared table look-up for codes a switch does not list. The switches cover
 * different codes: a pop-up has its own overlay class but goes to the look-up for its options,
 * while a tile has its own options class but goes to the look-up for its overlay. A new kind
 * therefore needs a decision in both, and a table row wherever it relies on the base class.
 */
#include "OrvoCommon/gl_overlay_kinds_factory.h"

#include <algorithm>
#include <iterator>

#include "OrvoCommon/core/gl_overlay_type_table.h"
#include "OrvoCommon/gl_ground_overlay.h"
#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_particle_overlay.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/gl_sky_box_overlay.h"
#include "OrvoCommon/gl_tile_overlay_options.h"

namespace {

using namespace orvo_common;

// A row counts only if it also has an overlay kind, so a code listed with a null kind is treated
// like an absent one. Both creators ask this after their own cases, so a code with a case does not
// depend on the table.
bool IsKnownTypeCode(int32_t code) {
  for (const GLOverlayTypeRow& row : kOverlayTypeTable) {
    if (row.typeCode == code && row.overlayKind != nullptr) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<GLOverlayOptions> CreateOptionsOfTypeCode(int32_t typeCode) {
  switch (typeCode) {
    case kTypeMarker:
      return std::make_unique<GLMarkerOptions>();
    case kTypePolyline:
    case kTypeArc:
      // One class serves both codes, so the code is passed on to keep a polyline and an arc apart.
      return std::make_unique<GLPolylineOptions>(typeCode);
    case kTypePolygon:
    case kTypeCircle:
      return std::make_unique<GLPolygonOptions>(typeCode);
    case kTypeGround:
      return std::make_unique<GLGroundOverlayOptions>();
    case kTypeMultiPoint:
      return std::make_unique<GLMultiPointOptions>();
    case kTypeTile:
      return std::make_unique<GLTileOverlayOptions>();
    case kTypeHeatMap:
      return std::make_unique<GLHeatMapOptions>();
    case kTypeHeatMapGrid:
      return std::make_unique<GLHeatMapGridLayerOptions>();
    case kTypeModel:
      return std::make_unique<GL3DModelOptions>();
    case kTypeGltf:
      return std::make_unique<GLTFOverlayOptions>();
    case kTypeVectorTile:
      return std::make_unique<GLMVTTileOptions>();
    case kTypeModelTile:
      return std::make_unique<GL3DModelTileOptions>();
    case kTypeContourLine:
      return std::make_unique<GLContourLineOptions>();
    default:
      break;
  }
  // Without this check a mistyped code would yield a base object that looks valid; null lets the
  // caller tell it from a known kind that has no options class of its own.
  if (!IsKnownTypeCode(typeCode)) return nullptr;
  return std::make_unique<GLOverlayOptions>(typeCode);
}

std::unique_ptr<GLOverlay> CreateOverlayOfTypeCode(int32_t typeCode) {
  switch (typeCode) {
    case kTypeMarker:
      return std::make_unique<GLMarkerOverlay>();
    case kTypePolyline:
    case kTypeArc:
      // Unlike the options, the overlay is not told which of the two codes it was made for.
      return std::make_unique<GLPolylineOverlay>();
    case kTypePolygon:
    case kTypeCircle:
      return std::make_unique<GLPolygonOverlay>();
    case kTypeGround:
      return std::make_unique<GLGroundOverlay>();
    case kTypePopup:
      return std::make_unique<GLPopupOverlay>();
    case kTypeMultiPoint:
      return std::make_unique<GLMultiPointOverlay>();
    case kTypeNavigateArrow:
      return std::make_unique<GLNavigateArrowOverlay>();
    case kTypeHeatMap:
      return std::make_unique<GLHeatMapOverlay>();
    case kTypeHeatMapGrid:
      return std::make_unique<GLHeatMapGridOverlay>();
    case kTypeBuilding:
      return std::make_unique<GLBuildingOverlay>();
    case kTypeParticle:
      return std::make_unique<GLParticleOverlay>();
    case kTypeSkyBox:
      return std::make_unique<GLSkyBoxOverlay>();
    default:
      break;
  }
  if (!IsKnownTypeCode(typeCode)) return nullptr;
  // The OBJ and glTF models' overlays and the 3D model tile overlay are
  // made by the SDK models' module (CreateModelOverlayOfTypeCode), and the
  // image tile, terrain, vector tile and contour line overlays by the SDK
  // tiles' module (CreateTileOverlayOfTypeCode); here their codes get the
  // plain overlay, which draws nothing and is hit nowhere.
  return std::make_unique<GLOverlay>();
}
