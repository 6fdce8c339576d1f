// The checks a route passes whatever form it came in (binary buffer, JSON
// document or structured record): coordinates finite and inside the world,
// at least two points, traffic statuses in range and in point order, road
// and colour ranges inside the points and no negative lengths. Each parser
// runs them on what it read, so that one damaged route is refused alike in
// every form, and a refusal logs its reason.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "overlay/route/route_fault.h"

namespace veld {

class CMapRouteOverLayParser;
struct MapRouteOverlayColorIndex;

namespace route_data {

// A point of geographic integers (1/3,600,000 degree) inside the world:
// longitude -180 to 180, latitude within the Mercator world's limit.
bool GeoPointInWorld(int32_t lon, int32_t lat);
// The same for degrees (any non-finite value is outside).
bool DegreesInWorld(double lon, double lat);
// World coordinates (P20) inside the world's square.
bool WorldPointInWorld(double x, double y);

// A decimal number field of a point text, [begin, end): blanks, an optional
// sign, digits with an optional fraction and exponent, blanks; nothing
// else (no hexadecimal, "inf", "nan" or letters, not empty). False when the
// field is not such a number.
bool ReadDecimalField(const char* begin, const char* end, double* out);
// An integer field, [begin, end): blanks, an optional sign, digits, blanks.
// Saturates at +-2^40, far outside the world; false when it is no integer.
bool ReadIntegerField(const char* begin, const char* end, int64_t* out);

// A traffic status word: 0 to kStatusHighest with the flags of at most one
// route scene (route_data_constants.h).
bool StatusInRange(int32_t status);

// An update type of 0 to 2; false with `fault` set otherwise.
bool CheckUpdateType(int32_t updateType, RouteFault* fault);

// Status records of `stride` int32 (status, 2D point index, ...) over
// `points` 2D points: statuses in range (StatusInRange), indexes inside the
// points and never below the record before.
bool CheckStatusRecords(const int32_t* records, int stride, int32_t count, int32_t points, RouteFault* fault);

// Colour entries of a colour-index record over its 2D and 3D point counts:
// each 2D index -1 (none) or 0 to the 2D count, the valid ones in order;
// each 3D range non-negative and inside the 3D points.
bool CheckColorEntries(const std::vector<MapRouteOverlayColorIndex>& entries, int64_t points2D, int64_t points3D,
                       RouteFault* fault);

// What a parser read: at least kMinRoutePoints points in a route that has
// points, the status records, and each road-name entry's point ranges
// inside the route with a non-negative length.
bool CheckRouteContents(const CMapRouteOverLayParser& route, RouteFault* fault);

// Logs "[this=%p]route refused: <reason>" at the error level (also to the
// host's log sink).
void LogRefusal(const void* owner, const RouteFault& fault);

}  // namespace route_data
}  // namespace veld
