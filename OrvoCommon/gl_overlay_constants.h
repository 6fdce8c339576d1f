// Numbers shared by the SDK overlay engine's options, overlays and
// container.
#pragma once

#include <stdint.h>

namespace orvo_common {

// Draw levels: the container draws one level per pass, lowest first.
inline constexpr int32_t kMinOverlayLevel = 1;
inline constexpr int32_t kMaxOverlayLevel = 9;

// Width of the world in level-20 units; bounds near the antimeridian are
// also tested one world width to either side.
inline constexpr double kWorldWidthLevel20 = 268435456.0;  // 2^28

// Doubles per point of an options point buffer (x, y).
inline constexpr int32_t kDoublesPerPoint = 2;

// Overlay type codes (the table of Java options class, options kind, type
// code and overlay kind is gl_overlay_type_table.h).
inline constexpr int32_t kTypeBase = 0;
inline constexpr int32_t kTypeLine = 1;
inline constexpr int32_t kTypePolyline = 2;
inline constexpr int32_t kTypeCircle = 3;
inline constexpr int32_t kTypeMarker = 5;
inline constexpr int32_t kTypeMultiPoint = 6;
inline constexpr int32_t kTypeGround = 7;
inline constexpr int32_t kTypeTile = 8;
inline constexpr int32_t kTypeTerrain = 9;
inline constexpr int32_t kTypePolygon = 10;
inline constexpr int32_t kTypePopup = 11;
inline constexpr int32_t kTypeModel = 12;
inline constexpr int32_t kTypeGltf = 13;
inline constexpr int32_t kTypeModelTileAuxA = 14;
inline constexpr int32_t kTypeBuilding = 15;
inline constexpr int32_t kTypeArc = 16;
inline constexpr int32_t kTypeHeatMap = 17;
inline constexpr int32_t kTypeHeatMapGrid = 18;
inline constexpr int32_t kTypeNavigateArrow = 19;
inline constexpr int32_t kTypeParticle = 20;
inline constexpr int32_t kTypeSkyBox = 21;
inline constexpr int32_t kTypeVectorTile = 22;
inline constexpr int32_t kTypePolyhedron = 23;
inline constexpr int32_t kTypeModelTile = 24;
inline constexpr int32_t kTypeModelTileAuxB = 25;
inline constexpr int32_t kTypeContourLine = 26;

// Level of new options unless their kind says otherwise.
inline constexpr int32_t kDefaultOverlayLevel = 2;
// Level of new tile options (image, vector and model tiles).
inline constexpr int32_t kTileOverlayLevel = 4;
// The name of the dispatcher's terrain options.
inline constexpr char kTerrainOverlayName[] = "TerrainTileOverlay";
// Level of the info-window pop-up.
inline constexpr int32_t kPopupOverlayLevel = 5;

// The info-window pop-up: its refresh intervals (ms) and where its window
// sits on the image by default (fractions of its size).
inline constexpr int64_t kPopupRefreshFloorMs = 100;
inline constexpr int64_t kPopupNeverRefreshMs = INT64_MAX;
inline constexpr float kPopupAnchorX = 0.5f;
inline constexpr float kPopupAnchorY = 1.0f;
// Pixels added below the point's window offset.
inline constexpr int32_t kPopupOffsetYPad = 2;
// A window further off screen than this many window sizes is not drawn.
inline constexpr int32_t kPopupOffScreenSizes = 2;

// The bounds of options without points: (-1, -1, -1, -1).
inline constexpr double kNoBounds = -1.0;

// Bits of the options' update flags.
inline constexpr uint32_t kUpdatePointsChanged = 0x1;
// Bits of the overlay's dirty state word set by MarkAllDirty.
inline constexpr uint64_t kAllDirty = ~uint64_t{0};

// The stable zoom follows the zoom across an integer boundary only once it
// is this far past it; held below the boundary it reads boundary - 0.01.
inline constexpr float kStableZoomMargin = 0.02f;
inline constexpr float kStableZoomBelowBoundary = 0.01f;
// Doubles of a visible quad (four x, y world points).
inline constexpr int32_t kQuadDoubles = 8;
// Floats at or beyond this magnitude do not truncate into 32 bits.
inline constexpr float kInt32Limit = 2147483648.0f;

// The pass that only refreshes the map state and runs pending tasks, and
// the pass that also refreshes the auxiliary overlays' map state.
inline constexpr int32_t kTaskPass = 3;
inline constexpr int32_t kMapStatePass = 0;

// The change bits of GLShapeOverlay's stroke properties (low 16 bits of the
// overlay's change word).
inline constexpr uint32_t kShapeDirtyLineCap = 0x0002;
inline constexpr uint32_t kShapeDirtyLineJoin = 0x0004;
inline constexpr uint32_t kShapeDirtyDashType = 0x0008;
inline constexpr uint32_t kShapeDirtyShownRange = 0x0010;
inline constexpr uint32_t kShapeDirtyWidth = 0x0020;
inline constexpr uint32_t kShapeDirtyMiterValue = 0x0040;
inline constexpr uint32_t kShapeDirtyColor = 0x0100;
inline constexpr uint32_t kShapeDirtyTexture = 0x0200;
inline constexpr uint32_t kShapeDirtyFootprintTexture = 0x1000;
inline constexpr uint32_t kShapeDirtyFootprintGap = 0x2000;
// GLShapeOverlay's initial stroke: green, opaque, miter 2.
inline constexpr float kShapeDefaultColor[4] = {0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr double kShapeDefaultMiterValue = 2.0;

}  // namespace orvo_common
