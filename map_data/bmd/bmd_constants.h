// Named numbers of the bmd tile format: header, chapter types, request kinds,
// result codes and record sizes. The layout itself is described in
// bmd_reader.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace bmd {

// Header.
constexpr uint8_t kMagic0 = 'B';
constexpr uint8_t kMagic1 = 'M';
constexpr size_t kHeaderSize = 6;
constexpr size_t kHeaderVersionOffset = 2;
constexpr size_t kHeaderChapterCountOffset = 4;
constexpr size_t kHeaderFlagsOffset = 5;
constexpr uint16_t kDataVersion = 8000;
constexpr uint16_t kMinDataVersion = 8000;
constexpr uint16_t kMaxDataVersion = 8999;
// Flags byte: a value above this carries header information only (its high
// nibble goes to the polygon observer and no chapter is read).
constexpr uint8_t kFlagsHeaderOnlyAbove = 15;
constexpr unsigned kFlagsHighNibbleShift = 4;
constexpr uint8_t kFlagBit3 = 0x08;
constexpr uint8_t kFlagBit2 = 0x04;
// Set on tiles whose roads carry heights (3D roads).
constexpr uint8_t kFlag3dRoads = 0x01;

// Chapter header: type (u8) and body length (u32).
constexpr size_t kChapterHeaderSize = 5;

// Chapter types.
constexpr uint8_t kChapterLines = 1;
constexpr uint8_t kChapterPolygons = 2;
constexpr uint8_t kChapterTrafficMapping = 3;
constexpr uint8_t kChapterPoints = 6;
constexpr uint8_t kChapterBuildings = 50;
// The building model block (footprint shapes and styled buildings with
// parts), read by the building scene's chapter parser, not by DataParse.
constexpr uint8_t kChapterBuildingModels = 51;
constexpr uint8_t kChapterMultiNames = 60;

// Request kinds of DataParse.
constexpr int kKindRoad = 1;
constexpr int kKindTraffic = 2;
constexpr int kKindPoints = 3;
constexpr int kKindPolygonsLines = 4;
constexpr int kKindBuildings = 5;
constexpr int kKindMultiNames = 6;
constexpr int kKindStandard = 7;
constexpr int kKindLast = 7;

// Result codes of DataParse.
constexpr int kResultOk = 0;
constexpr int kResultObserverMissing = 1;
constexpr int kResultBadHeader = 2;
constexpr int kResultBadVersion = 3;
// A chapter whose records run past its end or past the buffer (the reader's
// own code beyond the four above).
constexpr int kResultBadChapter = 4;

// Code passed to OnError for a malformed chapter.
constexpr int kErrorMalformed = -1;

// Record sizes (bytes).
constexpr size_t kStyleRecordSize = 22;
constexpr size_t kCoordRecordSize = 13;
// Fields of a coordinate record after x (at 0).
constexpr size_t kCoordYOffset = 4;
constexpr size_t kCoordHeightOffset = 8;
constexpr size_t kCoordValueOffset = 10;
constexpr size_t kCoordFlagsOffset = 12;
// Bytes of one range of the traffic-mapping chapter and of its header.
constexpr size_t kTrafficRangeSize = 3;
constexpr size_t kTrafficMappingHeaderSize = 2;
// Base-128 numbers of the traffic mapping.
constexpr int kVarintMaxBytes = 5;
constexpr int kVarintGroupBits = 7;
constexpr uint8_t kVarintPayloadMask = 0x7F;
constexpr uint8_t kVarintMoreBit = 0x80;

// Line feature flag bit: a direction byte follows the line's name.
constexpr uint8_t kLineFlagDirection = 0x02;
// Directions of a line (the direction byte): open both ways, one way in the
// order of its points, one way against it.
constexpr uint8_t kRoadBothWays = 0;
constexpr uint8_t kRoadForward = 1;
constexpr uint8_t kRoadBackward = 2;

// Coordinate flag bits.
constexpr uint8_t kCoordDelta = 0x01;
constexpr uint8_t kCoordClosed = 0x02;
constexpr uint8_t kCoordRingEnd = 0x04;

// "No multi-language name" id.
constexpr uint32_t kNoNameId = 0xFFFFFFFFu;

// Tile-local coordinates: a tile spans this many units on each side.
constexpr int32_t kTileExtent = 4096;

}  // namespace bmd
