// The numbers of the detailed indoor tile parser: data types, caps on the
// outside bytes, floor-area and shop geometry, corner rounding and the
// engine parameters it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// The last parking data type (the first two are in
// indoor_record_constants.h).
inline constexpr int32_t kIndoorParkingLastDataType = 27;
// A floor grid's data type.
inline constexpr int32_t kIndoorFloorGridDataType = 6;

// Caps on one tile: the bytes handed to the decoder (after inflating) and
// the records decoded from them (buildings, floors, shops, POIs, roads,
// shapes, points and ids together).
inline constexpr uint32_t kIndoorTileMaxBytes = uint32_t{64} << 20;
inline constexpr uint32_t kIndoorTileMaxRecords = uint32_t{4} << 20;
// A text field keeps at most this many bytes.
inline constexpr size_t kIndoorTileMaxText = 1024;

// The unit of outline offsets: 1/3,600,000 degree.
inline constexpr double kIndoorCoordinateUnit = 3600000.0;
// World pixels are those of zoom 20.
inline constexpr int32_t kIndoorWorldLevel = 20;
// The parser's style level.
inline constexpr int32_t kIndoorParseStyleLevel = 17;

// Building ids are base-36 text of at most 10 characters.
inline constexpr size_t kIndoorBase36MaxDigits = 10;
// Floor grid key records: the level range of floors.
inline constexpr int32_t kIndoorFloorLevelMin = 6;
inline constexpr int32_t kIndoorFloorLevelMax = 20;

// A shop main key and the sub keys that make its shops flat.
inline constexpr uint16_t kIndoorFlatShopMainKey = 50005;
inline constexpr uint16_t kIndoorFlatShopSubFirst = 2;
inline constexpr uint16_t kIndoorFlatShopSubLast = 6;
// The floor areas' second sub key when the floor names none.
inline constexpr int64_t kIndoorDefaultSecondSubKey = 104;

// Shop heights in `kIndoorHeightUnit`s: a low shop, and per storey.
inline constexpr float kIndoorLowShopUnits = 0.3f;
inline constexpr float kIndoorShopStoreyUnits = 4.9f;
// Floor-area side walls: height in `kIndoorHeightUnit`s.
inline constexpr float kIndoorSideWallUnits = 5.0f;
inline constexpr float kIndoorShopTopOffset = 2.0f;
// Floor-area outline shifts, with flag A and without.
inline constexpr float kIndoorAreaShiftFlagA = -5.0f;
inline constexpr float kIndoorAreaShiftPlain = 3.0f;

// Label levels above this one are cut off (no style has records there).
inline constexpr int32_t kIndoorLabelMaxLevel = 30;
// Main POI labels: height per storey in metres.
inline constexpr float kIndoorMainPoiStoreyMetres = 5.5f;

// Corner rounding: thinning distance (5 sqrt 2), turn threshold, the
// defaults of the three parameters and the points per arc.
inline constexpr float kIndoorThinDistance = 7.0710675f;
inline constexpr float kIndoorThinTurn = 0.0003f;
inline constexpr float kIndoorThinSameEpsilon = 1e-5f;
inline constexpr float kIndoorCornerScaleDefault = 0.15f;
inline constexpr float kIndoorCornerOffsetDefault = 0.15f;
inline constexpr float kIndoorCornerMaxRadiusDefault = 15.0f;
inline constexpr int32_t kIndoorArcPoints = 3;
// Roads: consecutive points closer than this in x and y are one.
inline constexpr double kIndoorRoadSameEpsilon = 1e-8;

// Engine and user parameters the parser reads.
inline constexpr int32_t kIndoorParamCornerRounding = 182;  // boolean
inline constexpr int32_t kIndoorParamCornerScale = 20;      // float
inline constexpr int32_t kIndoorParamCornerOffset = 21;     // float
inline constexpr int32_t kIndoorParamCornerMaxRadius = 22;  // float

// Reference tile keys: the level marker lies in bits 16 to 31.
inline constexpr int32_t kIndoorRefMarkerFirstBit = 16;
inline constexpr int32_t kIndoorRefMarkerLastBit = 31;

// Load task and group.
inline constexpr int32_t kIndoorTaskTypeCode = 16;
inline constexpr int64_t kIndoorLoadRetryInterval = 500;
inline constexpr int32_t kIndoorFrameReason = 214;
inline constexpr int32_t kIndoorParamUpdateVisibility = 172;  // boolean

}  // namespace maco
