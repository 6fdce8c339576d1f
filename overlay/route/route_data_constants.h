// Named values of the route data forms and their parsers: the binary
// buffer's header and record widths, the structured record's check value,
// the road-name entry limits, the JSON parser's flag byte, default colour,
// speed bands and tree arena, and the log channel of the parsers.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace route_data {

// Buffer types of addRouteItem.
inline constexpr uint8_t kBufTypeBinary = 0;
inline constexpr uint8_t kBufTypeJson = 1;
inline constexpr uint8_t kBufTypeRecord = 2;

// Geographic integers are 1/3,600,000 degree.
inline constexpr double kGeoUnitsPerDegree = 3600000.0;
// Heights: centimetres to metres, metres to world units.
inline constexpr float kCentimetresPerMetre = 100.0f;
inline constexpr float kWorldUnitsPerMetre = 6.698324f;

// Binary buffer header: field offsets and the least header size (the four
// offset fields); the checksum sits just before the point section.
inline constexpr uint32_t kHeaderPointOffsetAt = 0;
inline constexpr uint32_t kHeaderStatusOffsetAt = 8;
inline constexpr uint32_t kHeaderRoadOffsetAt = 16;
inline constexpr uint32_t kHeaderFlagOffsetAt = 24;
inline constexpr uint32_t kHeaderMinBytes = 32;
inline constexpr uint32_t kChecksumBytes = 4;
// A point section offset above this marks extended records.
inline constexpr int32_t kExtendedPointOffsetAbove = 43;
// Section counts and record fields are int32.
inline constexpr uint32_t kCountBytes = 4;
inline constexpr uint32_t kPointBytes = 8;
inline constexpr uint32_t kNarrowStatusBytes = 8;
inline constexpr uint32_t kExtendedStatusBytes = 16;
inline constexpr int kNarrowStatusInts = 2;
inline constexpr int kExtendedStatusInts = 4;
// Road-name entry: the name length word, then after the name four int32
// (six with the 3D fields).
inline constexpr uint32_t kRoadNameLengthBytes = 4;
inline constexpr uint32_t kRoadTailBytes = 16;
inline constexpr uint32_t kRoadTail3DBytes = 24;
// UTF-8 byte lengths of names that are written.
inline constexpr size_t kRoadNameMinBytes = 1;
inline constexpr size_t kRoadNameMaxBytes = 255;

// Header-covering checksum: a writer that puts kHeaderChecksumTag into the
// header word at kHeaderChecksumTagAt (a word the layout leaves to the
// writer) stores the CRC-32 of the whole buffer but the checksum word
// itself, header offsets included. Without the tag the stored CRC-32
// covers the bytes from the point section on, as older writers make it.
inline constexpr uint32_t kHeaderChecksumTagAt = 4;
inline constexpr uint32_t kHeaderChecksumTag = 0x4B435452u;  // "RTCK"

// Sound route contents, alike in every form: a drawn route has at least
// kMinRoutePoints points; a traffic status is a word of the status bits the
// route scenes read, so it lies in 0 to kStatusHighest: the plain status
// (kStatusPlainBits, the status of scenes 0, 2 and 3) and the flags of at
// most one route scene: 0x20 the selected run of scene 1, 0x40 the run of
// scene 2, 0x80 and 0x100 the two runs of scene 3. A word with the flags of
// two scenes (99 = 3 | 0x20 | 0x40) is no status any scene draws as given.
inline constexpr int32_t kMinRoutePoints = 2;
inline constexpr int32_t kStatusHighest = 0x1FF;
inline constexpr int32_t kStatusPlainBits = 0x1F;
inline constexpr int32_t kStatusSceneFlags[] = {0x20, 0x40, 0x80 | 0x100};
// Road-name entry tails: the int32 words after the name, and where the
// ranges and the length sit in them.
inline constexpr size_t kRoadTailInts = 4;
inline constexpr size_t kRoadTail3DInts = 6;
inline constexpr size_t kRoadTailPoint2DIndex = 0;
inline constexpr size_t kRoadTailPoint2DSize = 1;
inline constexpr size_t kRoadTailPoint3DIndex = 2;
inline constexpr size_t kRoadTailPoint3DSize = 3;
inline constexpr size_t kRoadTailLengthFromEnd = 2;

// Structured record check value and route types.
inline constexpr uint32_t kRecordCheckFlag = 0xFEFEFEFEu;
inline constexpr int32_t kRouteTypeTrafficState = 0;
inline constexpr int32_t kRouteTypeColorIndex = 1;
// Update types: a new route (0), a piece that continues the route shown at
// the overlay's start distance (1), a route that replaces everything shown
// (2); no other value.
inline constexpr int32_t kUpdateTypeNew = 0;
inline constexpr int32_t kUpdateTypeContinue = 1;
inline constexpr int32_t kUpdateTypeReplace = 2;
// The JSON form's version code: a whole number from 0 to this.
inline constexpr double kVersionCodeHighest = 2147483647.0;
// A colour entry's point2DIndex that names no 2D point.
inline constexpr int32_t kNoPoint2DIndex = -1;

// JSON form: every point's flag byte, the colour of points whose colour is
// missing or cannot be computed, the colour a fresh colour array starts
// with, the limit given to a last band without one.
inline constexpr uint8_t kJsonPointFlag = 5;
inline constexpr uint32_t kDefaultRouteColor = 0xFF0999E0u;
inline constexpr uint32_t kBlankRouteColor = 0xFFFFFFFFu;
inline constexpr int32_t kOpenBandMaxSpeed = 10000;

// Default speed bands (lowest speed, limit, colour).
struct SpeedBand {
  int32_t minSpeed;
  int32_t maxSpeed;
  uint32_t color;
};
inline constexpr SpeedBand kDefaultSpeedBands[] = {
    {0, 50, 0xFFFF661Au},
    {50, 90, 0xFFB6CC10u},
    {90, 150, 0xFF6CB309u},
    {150, 10000, 0xFF00997Fu},
};

// Speed smoothing: windows by speed count (the window applies from its
// count on), the normal density's factor and the denominator of its
// exponent (2 x 10^2).
struct GaussWindow {
  size_t fromCount;
  int width;
};
inline constexpr GaussWindow kGaussWindows[] = {{0, 1}, {100, 5}, {500, 11}, {1000, 51}};
inline constexpr size_t kGaussMaxCount = 9999999;
inline constexpr double kGaussFactor = 0.039894228040143226;
inline constexpr double kGaussExponentDenominator = 200.0;

// The JSON tree's arena on a parsing thread: bytes asked for each byte of
// input (a route document's tree takes six to eight), the least and the most
// an arena holds; allocations beyond it come from the heap.
inline constexpr size_t kJsonArenaBytesPerInputByte = 8;
inline constexpr size_t kJsonArenaMinBytes = size_t{16} << 10;
inline constexpr size_t kJsonArenaMaxBytes = size_t{16} << 20;

// Log channel and levels.
inline constexpr char kLogModule[] = "map";
inline constexpr char kLogTag[] = "RouteLine";
inline constexpr uint32_t kLogInfo = 8;
inline constexpr uint32_t kLogWarn = 32;
inline constexpr uint32_t kLogError = 64;
inline constexpr uint32_t kLogGroup = 2;
inline constexpr int kHostSinkErrorLevel = 4;

}  // namespace route_data
}  // namespace veld
