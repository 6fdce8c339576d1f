// Named numbers of the indoor records: outline geometry, extruded mesh
// items, buildings and floors, sub-resources and their effects, shop
// batches, and the indoor data source with its grid resources.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// --- heights ------------------------------------------------------------------------------

// World units per metre of indoor height (2^28 / 40,075,016.686).
inline constexpr float kIndoorHeightUnit = 6.698324f;
// A storey is 5 metres plus this many world units of slab.
inline constexpr float kIndoorStoreyMetres = 5.0f;
inline constexpr float kIndoorStoreySlab = 3.0f;
// Base height of a basement floor is at least this.
inline constexpr float kIndoorBasementMinBase = 10.0f;

// --- outline geometry --------------------------------------------------------------------

// Two unit vectors whose dot product is this close to 1 or -1 make no turn.
inline constexpr float kIndoorStraightEpsilon = 1e-5f;
// Two points this close in x, y and z are one point.
inline constexpr float kIndoorSamePointEpsilon = 1e-5f;
// An offset, width or shift of at most this is no offset.
inline constexpr float kIndoorNoOffset = 1e-8f;
// Corner types: the point itself, a cut, an arc of (type) points.
inline constexpr int32_t kIndoorCornerPoint = 1;
inline constexpr int32_t kIndoorCornerCut = 2;
inline constexpr int32_t kIndoorCornerArcFirst = 3;
// Arcs take at most this many points (the type comes from the tile).
inline constexpr int32_t kIndoorCornerTypeMax = 32;
// The wall band's corner radius: the shorter side over this, at most the cap.
inline constexpr float kIndoorCornerRadiusDivisor = 5.0f;
inline constexpr float kIndoorCornerRadiusCap = 5.0f;

// --- extruded mesh items --------------------------------------------------------------------

// Height classes of extruded items: trunc(height / (6 H)) below 11 is
// class 1, 11 to 21 class 2, 22 and more class 3.
inline constexpr float kIndoorHeightClassMetres = 6.0f;
inline constexpr int32_t kIndoorHeightClassLow = 1;
inline constexpr int32_t kIndoorHeightClassMid = 2;
inline constexpr int32_t kIndoorHeightClassHigh = 3;
inline constexpr int32_t kIndoorHeightClassMidFirst = 11;
inline constexpr int32_t kIndoorHeightClassHighFirst = 22;
// Added before truncating so that an exact multiple of 6 H computed in
// floats does not fall into the class below.
inline constexpr float kIndoorHeightClassSlack = 1e-4f;
// Vertices a mesh item holds at most (16-bit indexes 0..65,534).
inline constexpr uint32_t kIndoorItemVertexLimit = 65535;
// Wall vertices per outline point (bottom and top).
inline constexpr uint32_t kIndoorWallVerticesPerPoint = 2;
// Value of floor side walls (they belong to no shop).
inline constexpr int32_t kIndoorFloorSideValue = -1;

// --- records --------------------------------------------------------------------------------

// Storey number meaning "no floor".
inline constexpr int16_t kIndoorNoFloor = -9999;
// Characters kept of a floor name (not terminated when that long).
inline constexpr size_t kIndoorFloorNameLength = 8;
// Room reserved in the floor's sub-resource arrays.
inline constexpr size_t kIndoorFloorArrayReserve = 16;
// Empty bounds of a building.
inline constexpr double kIndoorEmptyBoundMin = 3.4028234663852886e38;
inline constexpr double kIndoorEmptyBoundMax = -3.4028234663852886e38;
// POI label levels used when the data gives none, and the label request's
// fixed values.
inline constexpr int32_t kIndoorPoiDefaultMinLevel = 15;
inline constexpr int32_t kIndoorPoiDefaultMaxLevel = 20;
inline constexpr uint32_t kIndoorPoiLabelFlags = 0x10040;
inline constexpr uint16_t kIndoorPoiLabelTrailer = 50;
inline constexpr char kIndoorPoiMetricCode[] = "QXT100001";
// Style types of the style records.
inline constexpr int32_t kIndoorStyleTypePoi = 0;
inline constexpr int32_t kIndoorStyleTypeLine = 1;
inline constexpr int32_t kIndoorStyleTypeArea = 2;
inline constexpr int32_t kIndoorStyleTypeBuilding = 3;
// Record-set slots of the look-ups (the look-up flag).
inline constexpr int32_t kIndoorLookupSlot0 = 0;
inline constexpr int32_t kIndoorLookupSlot1 = 1;

// --- sub-resources and effects --------------------------------------------------------------

inline constexpr int32_t kIndoorKindFloor = 1;
inline constexpr int32_t kIndoorKindRoad = 2;
inline constexpr int32_t kIndoorKindShop = 3;
inline constexpr int32_t kIndoorKindSide = 4;
inline constexpr int32_t kIndoorKindRoof = 5;
// Value of shop and side sub-resources at construction.
inline constexpr int32_t kIndoorPartValueNone = -1;
// The area holder's two bounds.
inline constexpr int32_t kIndoorAreaLow = 0;
inline constexpr int32_t kIndoorAreaHigh = 2147483647;
// Renderer ids and the technique of the building parts.
inline constexpr int32_t kIndoorRendererLine = 1000;
inline constexpr int32_t kIndoorRendererArea = 1001;
inline constexpr int32_t kIndoorRendererParts = 1002;
inline constexpr int32_t kIndoorTechniqueParts = 1002;
// Sub key of the side walls of a main key outside the moded look-ups.
inline constexpr uint16_t kIndoorSideSubKey = 20;
// Render flags of the passes and the queue they draw into.
inline constexpr uint32_t kIndoorRenderFlagsArea = 32;
inline constexpr uint32_t kIndoorRenderFlagsRoad = 128;
inline constexpr int32_t kIndoorRenderQueue = 1002;
// Boolean engine states: rebuild the indoor queues; keep the CPU shapes.
inline constexpr int32_t kIndoorBoolStateRebuild = 10;
inline constexpr int32_t kIndoorBoolStateKeepShapes = 98;
// A road line value change smaller than this is no change.
inline constexpr float kIndoorLineValueEpsilon = 1e-8f;

// --- shop batches ---------------------------------------------------------------------------

inline constexpr int32_t kIndoorShopSlots = 32;
inline constexpr int32_t kIndoorNoSlot = -1;
inline constexpr int32_t kIndoorShopParts = 3;
inline constexpr int32_t kIndoorPartFlat = 0;
inline constexpr int32_t kIndoorPartTop = 1;
inline constexpr int32_t kIndoorPartSide = 2;
// Vertices a batch geometry holds at most.
inline constexpr uint32_t kIndoorBatchVertexLimit = 65534;
// Floats per vertex of the flat and side parts (x, y, z, slot) and of the
// top part (x, y, z, two-float attribute, slot).
inline constexpr uint32_t kIndoorBatchFloats = 4;
inline constexpr uint32_t kIndoorBatchTopFloats = 6;
// Colour roles of the batch material and the style colour each reads
// (fourth, third, fifth and first of five).
inline constexpr int32_t kIndoorColorRoles = 4;
inline constexpr int32_t kIndoorRoleColor[kIndoorColorRoles] = {3, 2, 4, 0};
// Override modes: by second id, by shop id.
inline constexpr int32_t kIndoorOverrideBySecondId = 2;
inline constexpr int32_t kIndoorOverrideByShopId = 3;
// Shop ids that are never indexed.
inline constexpr uint64_t kIndoorNoShopId = 0;
inline constexpr uint64_t kIndoorAllOnesShopId = ~0ULL;

// --- source and grid resources ------------------------------------------------------------

inline constexpr int32_t kIndoorParkingDataType = 25;
inline constexpr int32_t kIndoorParkingIndexType = 24;
inline constexpr int32_t kIndoorParkingPreloadType = 26;
inline constexpr int32_t kIndoorDetailDataType = 35;
inline constexpr int32_t kIndoorDetailIndexType = 34;
inline constexpr int32_t kIndoorParkingSceneType = 24;
// The one colour slot of a floor area, road, side wall or roof draw batch.
inline constexpr int32_t kIndoorDrawBatchSlot = 0;
inline constexpr int32_t kIndoorFloorResourceType = 35;
// Id of a floor resource's batch set and the rounding of its blocks.
inline constexpr int32_t kIndoorBatchSetId = 100501;
inline constexpr uint32_t kIndoorBlockRounding = 4;
// Buffer of the grid id text.
inline constexpr size_t kIndoorGridIdTextSize = 256;
// Bytes after an entry's id in the visible-building list (floor, state).
inline constexpr size_t kIndoorVisibleEntryTail = 3;

}  // namespace maco
