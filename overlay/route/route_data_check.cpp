/*
 * Judges route data by syntax, range and order, and stops at the first thing that is wrong. The
 * field readers turn text into numbers without judging whether they make sense as positions; the
 * world tests do that for coordinates. CheckRouteContents runs on a parser that has already been
 * filled: it checks point counts, then status records, then walks the packed road names entry by
 * entry. Checks that take a RouteFault write one reason into it just before returning false and
 * leave it alone on success, so LogRefusal can print it afterwards. Nothing here keeps state
 * between calls.
 */
#include "overlay/route/route_data_check.h"

#include <math.h>
#include <stdlib.h>

#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace route_data {

namespace {

// The longest number text a point field may hold; longer ones are no
// coordinate.
constexpr size_t kNumberTextBytes = 64;
// Low enough that one more decimal step, 2^40 * 10 + 9, still fits in int64_t.
constexpr int64_t kIntegerFieldLimit = int64_t{1} << 40;
constexpr int kDecimalBase = 10;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [begin, end) without its leading and trailing blanks.
void TrimBlanks(const char*& begin, const char*& end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
}

// Digits from `p` on, before `end`; true when there was at least one.
bool SkipDigits(const char*& p, const char* end) {
  const char* start = p;
  while (p < end && IsDigit(*p)) ++p;
  // `p` stays on the first non-digit, which the caller examines next.
  return p > start;
}

// The road-name entry at `at`: its tail words into `tail`, `at` moved past
// the entry; false when the entry runs past `size`.
bool ReadRoadTail(const uint8_t* blob, uint64_t size, uint64_t& at, size_t tailInts, int32_t* tail) {
  // The sums are 64-bit, so even a name length of 2^32 - 1 cannot wrap them and slip under `size`.
  if (at + kRoadNameLengthBytes > size) return false;
  const uint64_t nameLength = ReadUint32(blob + at);
  at += kRoadNameLengthBytes + nameLength;
  const uint64_t tailBytes = static_cast<uint64_t>(tailInts) * kCountBytes;
  // This one test covers the name as well, since `at` already stands behind it; no tail word is
  // read before it passes.
  if (at + tailBytes > size) return false;
  for (size_t i = 0; i < tailInts; ++i) tail[i] = ReadInt32(blob + at + i * kCountBytes);
  at += tailBytes;
  return true;
}

// A range of `size` points from `first` inside `points`.
bool RangeInside(int64_t first, int64_t size, int64_t points) {
  // Subtracting avoids the overflow that first + size could have when `points` is INT64_MAX. With
  // 5 points, 3 + 2 passes (3 <= 3) and 4 + 2 fails; an empty range may start at 5.
  return first >= 0 && size >= 0 && first <= points - size;
}

}  // namespace

bool GeoPointInWorld(int32_t lon, int32_t lat) {
  // The divisor is a double, so fractions of a degree survive: 1800000 becomes 0.5.
  return DegreesInWorld(lon / kGeoUnitsPerDegree, lat / kGeoUnitsPerDegree);
}

bool DegreesInWorld(double lon, double lat) { return IsValidLonLat(lon, lat); }

bool WorldPointInWorld(double x, double y) { return IsValidPixel20(x, y); }

bool ReadDecimalField(const char* begin, const char* end, double* out) {
  TrimBlanks(begin, end);
  const size_t length = static_cast<size_t>(end - begin);
  // The strict limit leaves one byte of the buffer for the terminator, so at most 63 characters
  // pass.
  if (length == 0 || length >= kNumberTextBytes) return false;
  const char* p = begin;
  if (*p == '+' || *p == '-') ++p;
  const bool whole = SkipDigits(p, end);
  bool fraction = false;
  if (p < end && *p == '.') {
    ++p;
    fraction = SkipDigits(p, end);
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-" do not.
  if (!whole && !fraction) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    // An exponent mark must be followed by digits, so "1e" and "1e+" are refused.
    if (!SkipDigits(p, end)) return false;
  }
  if (p != end) return false;
  // The field is a plain decimal number: strtod reads it whole.
  char text[kNumberTextBytes];
  // The field need not be zero-terminated where it lies in its text, while strtod needs a
  // terminator, hence the copy.
  for (size_t i = 0; i < length; ++i) text[i] = begin[i];
  text[length] = '\0';
  *out = strtod(text, nullptr);
  return true;
}

bool ReadIntegerField(const char* begin, const char* end, int64_t* out) {
  TrimBlanks(begin, end);
  const char* p = begin;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  int64_t value = 0;
  const char* digits = p;
  for (; p < end && IsDigit(*p); ++p) {
    value = value * kDecimalBase + (*p - '0');
    // Clamping inside the loop keeps the value bounded however many digits follow; the remaining
    // digits are still checked.
    if (value > kIntegerFieldLimit) value = kIntegerFieldLimit;
  }
  // The first test refuses an empty field or a lone sign, the second anything left after the
  // digits, such as the point in "12.5".
  if (p == digits || p != end) return false;
  *out = negative ? -value : value;
  return true;
}

bool StatusInRange(int32_t status) {
  if (status < 0 || status > kStatusHighest) return false;
  int scenes = 0;
  for (const int32_t flags : kStatusSceneFlags) {
    // Both bits of one scene count once: 0x183 gives one scene and passes, while 0xA3 holds 0x20
    // and 0x80, gives two and fails.
    if ((status & flags) != 0) ++scenes;
  }
  return scenes <= 1;
}

bool CheckUpdateType(int32_t updateType, RouteFault* fault) {
  if (updateType >= kUpdateTypeNew && updateType <= kUpdateTypeReplace) return true;
  fault->Set("update type %d outside %d to %d", updateType, kUpdateTypeNew, kUpdateTypeReplace);
  return false;
}

bool CheckStatusRecords(const int32_t* records, int stride, int32_t count, int32_t points, RouteFault* fault) {
  // No records is a valid state, so a null pointer is accepted here as long as the count is not
  // positive.
  if (count <= 0) return true;
  if (records == nullptr || stride < kNarrowStatusInts) {
    fault->Set("%d status records without their data", count);
    return false;
  }
  int32_t previous = 0;
  for (int32_t line = 0; line < count; ++line) {
    // Only the first two words of a record are read; `stride` steps over the others. Widening
    // first keeps the product out of 32-bit arithmetic.
    const int32_t* record = records + static_cast<ptrdiff_t>(line) * stride;
    const int32_t status = record[0];
    const int32_t index = record[1];
    if (status < 0 || status > kStatusHighest) {
      fault->Set("status record %d: status %d outside 0 to %d", line, status, kStatusHighest);
      return false;
    }
    // The range was tested separately above, so a failure here can only come from mixed scene
    // flags and gets its own message.
    if (!StatusInRange(status)) {
      fault->Set("status record %d: status %d carries the flags of more than one route scene", line, status);
      return false;
    }
    if (index < 0 || index >= points) {
      fault->Set("status record %d: point %d outside the route's %d points", line, index, points);
      return false;
    }
    // Equal indexes pass, so several records may share a point.
    if (line > 0 && index < previous) {
      fault->Set("status record %d: point %d before the previous record's point %d", line, index, previous);
      return false;
    }
    previous = index;
  }
  return true;
}

bool CheckColorEntries(const std::vector<MapRouteOverlayColorIndex>& entries, int64_t points2D, int64_t points3D,
                       RouteFault* fault) {
  // Starts below every valid index, so a first entry at point 0 passes. Entries without a 2D point
  // leave it unchanged: the order 4, -1, 3 is still refused because 3 is compared with 4.
  int64_t previous2D = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MapRouteOverlayColorIndex& entry = entries[i];
    const int entryNumber = static_cast<int>(i);
    if (entry.point2DIndex != kNoPoint2DIndex) {
      // The last entry's index marks the end of the 2D points.
      if (entry.point2DIndex < 0 || entry.point2DIndex > points2D) {
        fault->Set("colour entry %d: 2D point %d outside the route's %lld points", entryNumber, entry.point2DIndex,
                   static_cast<long long>(points2D));
        return false;
      }
      if (entry.point2DIndex < previous2D) {
        fault->Set("colour entry %d: 2D point %d before the previous entry's point %lld", entryNumber,
                   entry.point2DIndex, static_cast<long long>(previous2D));
        return false;
      }
      previous2D = entry.point2DIndex;
    }
    // Checked even for entries that name no 2D point.
    if (!RangeInside(entry.point3DIndex, entry.piont3DCount, points3D)) {
      fault->Set("colour entry %d: 3D points %d + %d outside the route's %lld points", entryNumber, entry.point3DIndex,
                 entry.piont3DCount, static_cast<long long>(points3D));
      return false;
    }
  }
  return true;
}

bool CheckRouteContents(const CMapRouteOverLayParser& route, RouteFault* fault) {
  const int32_t points2D = route.GetPt2DNum();
  const int32_t points3D = route.GetPt3DNum();
  // A route of points draws a line: one point is no route.
  for (const int32_t points : {points2D, points3D}) {
    // Zero points pass, since a route may lack either kind; a status record then still fails, as
    // no index lies below 0 points.
    if (points > 0 && points < kMinRoutePoints) {
      fault->Set("a route of %d point, at least %d are needed", points, kMinRoutePoints);
      return false;
    }
  }
  // The same flag selects the width of both the status records and the road tails; a wrong width
  // would misread every record after the first.
  const int stride = route.Has3DIndex() ? kExtendedStatusInts : kNarrowStatusInts;
  if (!CheckStatusRecords(route.GetLineStates(), stride, route.GetLineStateNum(), points2D, fault)) return false;

  const uint8_t* blob = route.GetRoadNames();
  const uint64_t size = route.GetRoadNamesSize();
  const size_t tailInts = route.Has3DIndex() ? kRoadTail3DInts : kRoadTailInts;
  uint64_t at = 0;
  for (int32_t road = 0; road < route.GetRoadNameNum(); ++road) {
    int32_t tail[kRoadTail3DInts] = {};
    // `at` carries over from entry to entry, as each one's start is known only from the lengths
    // before it. A null blob matters only when roads are announced.
    if (blob == nullptr || !ReadRoadTail(blob, size, at, tailInts, tail)) {
      fault->Set("road %d runs past the road names", road);
      return false;
    }
    const int32_t first = tail[kRoadTailPoint2DIndex];
    const int32_t count = tail[kRoadTailPoint2DSize];
    if (!RangeInside(first, count, points2D)) {
      fault->Set("road %d: points %d + %d outside the route's %d points", road, first, count, points2D);
      return false;
    }
    // A route without 3D points bounds the 3D fields only below.
    if (tailInts == kRoadTail3DInts &&
        !RangeInside(tail[kRoadTailPoint3DIndex], tail[kRoadTailPoint3DSize], points3D > 0 ? points3D : INT64_MAX)) {
      fault->Set("road %d: 3D points %d + %d outside the route's %d points", road, tail[kRoadTailPoint3DIndex],
                 tail[kRoadTailPoint3DSize], points3D);
      return false;
    }
    // Counted from the end because the length moves with the layout: word 2 of a four-word tail,
    // word 4 of a six-word one.
    const int32_t length = tail[tailInts - kRoadTailLengthFromEnd];
    if (length < 0) {
      fault->Set("road %d: length %d negative", road, length);
      return false;
    }
  }
  return true;
}

void LogRefusal(const void* owner, const RouteFault& fault) {
  ROUTE_LOGE("[this=%p]route refused: %s", owner, fault.Found() ? fault.text : "no reason given");
}

}  // namespace route_data
}  // namespace veld
