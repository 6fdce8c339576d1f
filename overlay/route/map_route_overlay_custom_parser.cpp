/*
 * Turns an in-memory route record into the flat arrays that the parser's getters hand out.
 * ParseRecord is the way in: it clears the parser, and ReadRecord tests the record's check value
 * and update type, then branches on the route type. A traffic route fills 2D points, status pairs
 * and road names; a colour route fills 3D points, index ranges and per-point colours. A failing
 * step leaves its reason in m_refusal, which Clear does not touch, so ParseRecord can still log it
 * after the arrays are emptied.
 */
#include "overlay/route/map_route_overlay_custom_parser.h"

#include <math.h>

#include <algorithm>

#include "overlay/route/route_data_check.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"

namespace veld {

using namespace route_data;

// The parsing steps rely on this having run: ParseRouteState appends to m_states and
// ParseRoute3DOfHD to m_ranges without emptying them first, so a second record would otherwise add
// to the first.
void CMapRouteOverLayCustomParser::Clear() {
  m_lineStateNum = 0;
  m_roadNameNum = 0;
  m_has3DIndex = false;
  m_states.clear();
  m_xs.clear();
  m_ys.clear();
  m_dists.clear();
  m_flags.clear();
  m_xs3D.clear();
  m_ys3D.clear();
  m_zs3D.clear();
  m_dists3D.clear();
  m_flags3D.clear();
  m_roadNames.clear();
  m_colors2D.clear();
  m_colors3D.clear();
  m_ranges.clear();
}

// Sets and logs a refusal and changes nothing else, so what an earlier ParseRecord stored is still
// there afterwards.
bool CMapRouteOverLayCustomParser::ParseRoute(const uint8_t*, uint32_t, float, float) {
  ROUTE_LOGI("[this=%p]Input RouteData Error.\n", static_cast<void*>(this));
  m_refusal.Set("a structured record is never read from bytes");
  LogRefusal(this, m_refusal);
  return false;
}

// Copies the kept ranges out. Without any it returns false and leaves `out` as it was, so the
// caller has to test the result first.
bool CMapRouteOverLayCustomParser::GetPt3DRanges(std::vector<std::pair<int32_t, int32_t>>& out) const {
  if (m_ranges.empty()) return false;
  out = m_ranges;
  return true;
}

// Starts from empty arrays and a fresh RouteFault, so that neither data nor a reason from an
// earlier record shows through. The Clear on failure covers steps that stop halfway, with some
// arrays already filled. The last distance has no name because 3D distances start at 0.
bool CMapRouteOverLayCustomParser::ParseRecord(const MapRouteOverlayData& data, float start2DDist, float) {
  Clear();
  m_refusal = RouteFault();
  const bool parsed = ReadRecord(data, start2DDist);
  if (!parsed) {
    LogRefusal(this, m_refusal);
    Clear();
  }
  return parsed;
}

bool CMapRouteOverLayCustomParser::ReadRecord(const MapRouteOverlayData& data, float start2DDist) {
  // Tested before any other field, so a structure without the value is refused with none of its
  // vectors read.
  if (data.checkFlag != kRecordCheckFlag) {
    ROUTE_LOGI("[this=%p]RouteData Struct Type Check Failure.\n", static_cast<void*>(this));
    m_refusal.Set("check value 0x%08X, not 0x%08X", data.checkFlag, kRecordCheckFlag);
    return false;
  }
  if (!CheckUpdateType(data.updateType, &m_refusal)) return false;
  m_updateType = data.updateType;
  if (data.routeType == kRouteTypeTrafficState) {
    // Only a continuing route takes over the caller's distance: with start2DDist 250 its first
    // point lies at 250, while under the other update types it lies at 0.
    const float startDist = data.updateType == kUpdateTypeContinue ? start2DDist : 0.0f;
    // Points go first: ParseRouteState measures its indices against GetPt2DNum, which is 0 until
    // ParseRoute2D has run, and would refuse the first record.
    if (!ParseRoute2D(data, startDist) || !ParseRouteState(data)) {
      ROUTE_LOGI("[this=%p]TrafficeState RouteData Parse Failure.\n", static_cast<void*>(this));
      Clear();
      return false;
    }
    ParseRoadNames(data);
    if (!CheckContents()) return false;
    ROUTE_LOGI(
        "[this=%p]TrafficeState RouteData Parse Success. pt2DNum = %d, pt3DNum = %d, lineStateNum = %d, "
        "roadNameNum = %d.\n",
        static_cast<void*>(this), GetPt2DNum(), GetPt3DNum(), m_lineStateNum, m_roadNameNum);
    return true;
  }
  if (data.routeType == kRouteTypeColorIndex) {
    // No 2D coordinates are stored in this branch. point2DVector serves only for its size, which
    // the 2D colours have to match, so GetPt2DNum stays 0.
    if (!ParseRoute3DOfHD(data) || !ParseColorIndexs(data)) {
      ROUTE_LOGI("[this=%p]ColorIndex RouteData Parse Failure.", static_cast<void*>(this));
      Clear();
      return false;
    }
    if (!CheckContents()) return false;
    ROUTE_LOGI("[this=%p]ColorIndex RouteData Parse Success. pt3DNum = %d ", static_cast<void*>(this), GetPt3DNum());
    return true;
  }
  ROUTE_LOGI("[this=%p]Undefined RouteType[%d]", static_cast<void*>(this), data.routeType);
  m_refusal.Set("route type %d outside 0 to %d", data.routeType, kRouteTypeColorIndex);
  Clear();
  return false;
}

bool CMapRouteOverLayCustomParser::CheckContents() {
  // Hands over the parser itself, so the arrays must be complete: call it after the last step of a
  // branch.
  if (CheckRouteContents(*this, &m_refusal)) return true;
  Clear();
  return false;
}

// Stops at the first point outside and names its index in the reason. Both callers run it before
// they resize or convert anything.
bool CMapRouteOverLayCustomParser::PointsInWorld(const MapRouteOverlayData& data, bool threeD) {
  RouteFault fault;
  const size_t count = threeD ? data.point3DVector.size() : data.point2DVector.size();
  for (size_t i = 0; i < count && !fault.Found(); ++i) {
    const bool inside = threeD ? GeoPointInWorld(data.point3DVector[i].lon, data.point3DVector[i].lat)
                               : GeoPointInWorld(data.point2DVector[i].lon, data.point2DVector[i].lat);
    if (!inside) fault.Set("%spoint %d outside the world", threeD ? "3D " : "", static_cast<int32_t>(i));
  }
  if (!fault.Found()) return true;
  m_refusal = fault;
  return false;
}

bool CMapRouteOverLayCustomParser::ParseRoute2D(const MapRouteOverlayData& data, float startDist) {
  const size_t count = data.point2DVector.size();
  // Flags belong to points by index, so three points with two flags are refused, as is a list
  // without points.
  if (count == 0 || count != data.point2DFlagVector.size()) {
    ROUTE_LOGI("[this=%p]RouteData 2D Point Info Error. pointNum = %d, pointFlagNum = %d.\n", static_cast<void*>(this),
               static_cast<int32_t>(count), static_cast<int32_t>(data.point2DFlagVector.size()));
    m_refusal.Set("%d 2D points with %d flags", static_cast<int32_t>(count),
                  static_cast<int32_t>(data.point2DFlagVector.size()));
    return false;
  }
  if (!PointsInWorld(data, false)) return false;
  m_xs.resize(count);
  m_ys.resize(count);
  m_dists.resize(count);
  for (size_t i = 0; i < count; ++i) {
    double x = 0.0;
    double y = 0.0;
    GeoToWorld(data.point2DVector[i].lon, data.point2DVector[i].lat, x, y);
    m_xs[i] = TruncateCoordinate(x);
    m_ys[i] = TruncateCoordinate(y);
    if (i == 0) {
      m_dists[i] = startDist;
    } else {
      // Measured from the previous point as stored, in whole units, to this one before its
      // conversion to an integer. The sum runs along the route: from a start of 100, a step of dx
      // 3 and dy 4 gives 105.
      const double dx = x - m_xs[i - 1];
      const double dy = y - m_ys[i - 1];
      m_dists[i] = static_cast<float>(m_dists[i - 1] + sqrt(dx * dx + dy * dy));
    }
  }
  // A copy, so GetPt2DFlags does not depend on the caller's record staying alive.
  m_flags = data.point2DFlagVector;
  return true;
}

// Flattens each record to the pair (state, point2DIndex), kNarrowStatusInts integers in all; the
// 3D fields of the record are not carried over.
bool CMapRouteOverLayCustomParser::ParseRouteState(const MapRouteOverlayData& data) {
  if (data.trafficStateVector.empty()) {
    ROUTE_LOGI("[this=%p]Route State Info Error. stateNum = 0.\n", static_cast<void*>(this));
    m_refusal.Set("a traffic route without status records");
    return false;
  }
  const int32_t pointNum = GetPt2DNum();
  m_states.reserve(data.trafficStateVector.size() * kNarrowStatusInts);
  for (size_t line = 0; line < data.trafficStateVector.size(); ++line) {
    const MapRouteOverlayTrafficState& state = data.trafficStateVector[line];
    if (state.point2DIndex < 0 || state.point2DIndex >= pointNum) {
      ROUTE_LOGI("[this=%p]Route State 2DIndex Info Error. Line = %d, 2DIndex = %d, pt2DNum = %d.\n",
                 static_cast<void*>(this), static_cast<int32_t>(line), state.point2DIndex, pointNum);
      // The reason every form gives for these records.
      for (size_t rest = line; rest < data.trafficStateVector.size(); ++rest) {
        m_states.push_back(data.trafficStateVector[rest].state);
        m_states.push_back(data.trafficStateVector[rest].point2DIndex);
      }
      // Needs the complete list: with three records and a bad second one, the loop above adds
      // pairs two and three to the one already stored, which makes up the count passed here. The
      // call is made for its reason only; the route is refused whatever it returns.
      CheckStatusRecords(m_states.data(), kNarrowStatusInts, static_cast<int32_t>(data.trafficStateVector.size()),
                         pointNum, &m_refusal);
      return false;
    }
    m_states.push_back(state.state);
    m_states.push_back(state.point2DIndex);
  }
  // Set last, so after a refusal the count is still 0 and GetLineStates gives null.
  m_lineStateNum = static_cast<int32_t>(data.trafficStateVector.size());
  return true;
}

// Packs the roads into one byte blob. A road that AppendRoadNameEntry does not write is logged and
// skipped without refusing the route, and m_roadNameNum counts only the written ones, so it can be
// below the record's number of roads.
void CMapRouteOverLayCustomParser::ParseRoadNames(const MapRouteOverlayData& data) {
  m_roadNames.clear();
  m_roadNameNum = 0;
  for (const MapRouteOverlayRoadName& road : data.roadNameVector) {
    const int32_t tail3D[] = {road.point2DIndex, road.point2DSize, road.point3DIndex,
                              road.point3DSize,  road.roadLength,  road.roadClass};
    const int32_t tail[] = {road.point2DIndex, road.point2DSize, road.roadLength, road.roadClass};
    // The tail's length follows m_has3DIndex, which is what a reader of the blob has to go by. On
    // a traffic route the flag is still false from Clear, so entries get the four-integer tail.
    const bool written = m_has3DIndex ? AppendRoadNameEntry(m_roadNames, road.name, tail3D, 6)
                                      : AppendRoadNameEntry(m_roadNames, road.name, tail, 4);
    if (!written) {
      ROUTE_LOGE("[this=%p]roadname size[%d] error.", static_cast<void*>(this), static_cast<int32_t>(road.name.size()));
      continue;
    }
    ++m_roadNameNum;
  }
}

bool CMapRouteOverLayCustomParser::ParseRoute3DOfHD(const MapRouteOverlayData& data) {
  m_has3DIndex = false;
  const size_t count = data.point3DVector.size();
  if (count == 0) {
    ROUTE_LOGI("[this=%p]RouteData 3D PointNum is 0.\n", static_cast<void*>(this));
    m_refusal.Set("a colour route without 3D points");
    return false;
  }
  if (!PointsInWorld(data, true)) return false;
  m_xs3D.resize(count);
  m_ys3D.resize(count);
  m_zs3D.resize(count);
  m_dists3D.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const MapRouteOverlayPoint3D& p = data.point3DVector[i];
    double x = 0.0;
    double y = 0.0;
    GeoToWorld(p.lon, p.lat, x, y);
    m_xs3D[i] = TruncateCoordinate(x);
    m_ys3D[i] = TruncateCoordinate(y);
    m_zs3D[i] = AltitudeToHeight(p.altitude);
    if (i == 0) {
      m_dists3D[i] = 0.0f;
    } else {
      const double dx = x - m_xs3D[i - 1];
      const double dy = y - m_ys3D[i - 1];
      m_dists3D[i] = static_cast<float>(m_dists3D[i - 1] + sqrt(dx * dx + dy * dy));
    }
  }
  m_flags3D = data.point3DFlagVector;
  m_has3DIndex = true;

  // Ranges sorted by start; kept while start < end < point count (unsigned,
  // so negative values never pass) and each starts after the last kept end.
  std::vector<MapRouteOverlayRange> sorted = data.point3DRangeVector;
  // A stable sort keeps ranges with equal starts in the record's order, so the first valid one of
  // them wins.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const MapRouteOverlayRange& a, const MapRouteOverlayRange& b) { return a.start < b.start; });
  // With 10 points, the ranges 0-3, 3-5, 4-8 and 8-12 leave 0-3 and 4-8: 3-5 starts on a kept end
  // and 8-12 ends past the points. A dropped range does not refuse the route.
  for (const MapRouteOverlayRange& range : sorted) {
    const uint32_t start = static_cast<uint32_t>(range.start);
    const uint32_t end = static_cast<uint32_t>(range.end);
    if (!(start < end && end < count)) continue;
    if (!m_ranges.empty() && start <= static_cast<uint32_t>(m_ranges.back().second)) continue;
    m_ranges.emplace_back(range.start, range.end);
  }
  return true;
}

bool CMapRouteOverLayCustomParser::ParseColorIndexs(const MapRouteOverlayData& data) {
  const std::vector<MapRouteOverlayColorIndex>& entries = data.colorIndexVector;
  if (entries.empty()) {
    ROUTE_LOGI("[this=%p]Route Color Index Vector Error. indexNum = 0.\n", static_cast<void*>(this));
    m_refusal.Set("a colour route without colour entries");
    return false;
  }
  // The 2D span (last valid point2DIndex minus the first) and the 3D sum,
  // both in 64 bits.
  std::vector<const MapRouteOverlayColorIndex*> valid2D;
  int64_t count3D = 0;
  for (const MapRouteOverlayColorIndex& entry : entries) {
    if (entry.point2DIndex != kNoPoint2DIndex) valid2D.push_back(&entry);
    count3D += entry.piont3DCount;
  }
  int64_t span2D = 0;
  // The differences add up to last minus first: indices 0, 4 and 10 span 10 points. The last entry
  // thus marks the end of the 2D points. With fewer than two valid entries the span is 0, which
  // fits only an empty point2DVector.
  for (size_t i = 1; i < valid2D.size(); ++i) {
    span2D += static_cast<int64_t>(valid2D[i]->point2DIndex) - valid2D[i - 1]->point2DIndex;
  }
  const int64_t points2D = static_cast<int64_t>(data.point2DVector.size());
  const int64_t points3D = static_cast<int64_t>(data.point3DVector.size());
  // Has to come before the resize below, which takes its size from span2D; equality with a
  // vector's size also rules out a negative span.
  if (span2D != points2D) {
    ROUTE_LOGI("[this=%p]Route 2DPointCount[%d] is not equal 2DColorCount[%lld].\n", static_cast<void*>(this),
               static_cast<int32_t>(points2D), static_cast<long long>(span2D));
    m_refusal.Set("colour entries over %lld 2D points of %d", static_cast<long long>(span2D),
                  static_cast<int32_t>(points2D));
    return false;
  }
  if (count3D != points3D) {
    ROUTE_LOGI("[this=%p]Route 3DPointCount[%d] is not equal 3DColorCount[%lld].\n", static_cast<void*>(this),
               static_cast<int32_t>(points3D), static_cast<long long>(count3D));
    m_refusal.Set("colour entries over %lld 3D points of %d", static_cast<long long>(count3D),
                  static_cast<int32_t>(points3D));
    return false;
  }
  // Each entry's own ranges, once the totals agree.
  if (!CheckColorEntries(entries, points2D, points3D, &m_refusal)) return false;
  // 2D colours: a point takes the colour of the last entry whose index is
  // not above it; entries naming no 2D point are skipped as in the span.
  m_colors2D.resize(static_cast<size_t>(span2D));
  // Starts at 1 because the entry in force is the one before the cursor. A span above 0 needs at
  // least two valid entries, so that entry exists whenever the loop runs.
  size_t cursor = 1;
  // Indices 0, 4 and 10 give points 0 to 3 the first colour and 4 to 9 the second; the third entry
  // only closes the span.
  for (int64_t k = 0; k < span2D; ++k) {
    while (cursor < valid2D.size() && valid2D[cursor]->point2DIndex <= k) ++cursor;
    m_colors2D[static_cast<size_t>(k)] = valid2D[cursor - 1]->nColor;
  }
  // 3D colours: the first entry from the cursor on that covers the point;
  // points after the last entry stay 0.
  m_colors3D.assign(static_cast<size_t>(points3D), 0);
  // The cursor moves forward only, so entries have to follow the order of the points. First index
  // 0 with count 3, then 3 with count 2, colours points 0 to 2 and 3 to 4.
  size_t at = 0;
  for (int64_t k = 0; k < points3D && at < entries.size(); ++k) {
    while (at < entries.size()) {
      const int64_t first = entries[at].point3DIndex;
      const int64_t end = first + entries[at].piont3DCount;
      if (first <= k && k < end) break;
      ++at;
    }
    if (at < entries.size()) m_colors3D[static_cast<size_t>(k)] = entries[at].nColor;
  }
  return true;
}

}  // namespace veld
