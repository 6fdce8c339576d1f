// One traffic route written in each of the three forms the route overlay
// takes (binary buffer, JSON document, structured record), so that a test
// can damage the route once and hand the same damage to every form.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "overlay/route/map_route_overlay_binary_parser.h"
#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"

namespace veld {
namespace routetest {

// A traffic route independent of its form: geographic integer points
// (1/3,600,000 degree), (status, first point) records and roads.
struct FormRoute {
  struct Road {
    std::string name;
    int32_t point2DIndex;
    int32_t point2DSize;
    int32_t roadLength;
    int32_t roadClass;
  };
  int32_t updateType = 0;
  std::vector<MapRouteOverlayPoint2D> points{{419000000, 143000000}, {419003600, 143000000}, {419007200, 143003600}};
  std::vector<MapRouteOverlayTrafficState> states{{1, 0, 0, 0}, {2, 2, 0, 0}};
  std::vector<Road> roads{{"Main", 0, 3, 120, 4}};
};

// The narrow binary buffer of `route`: a 36-byte header, then the point,
// status, flag and road sections. With `headerChecksum` the header carries
// the tag and the CRC-32 covers the header's offsets as well.
inline std::vector<uint8_t> BinaryForm(const FormRoute& route, bool headerChecksum) {
  constexpr uint32_t kPointOffset = 36;
  std::vector<uint8_t> b(kPointOffset, 0);
  auto put = [&b](size_t at, int32_t v) {
    std::vector<uint8_t> word;
    route_data::AppendInt32(word, v);
    for (size_t i = 0; i < word.size(); ++i) b[at + i] = word[i];
  };
  route_data::AppendInt32(b, static_cast<int32_t>(route.points.size()));
  for (const MapRouteOverlayPoint2D& p : route.points) {
    route_data::AppendInt32(b, p.lon);
    route_data::AppendInt32(b, p.lat);
  }
  const int32_t statusAt = static_cast<int32_t>(b.size());
  route_data::AppendInt32(b, static_cast<int32_t>(route.states.size()));
  for (const MapRouteOverlayTrafficState& s : route.states) {
    route_data::AppendInt32(b, s.state);
    route_data::AppendInt32(b, s.point2DIndex);
  }
  const int32_t flagAt = static_cast<int32_t>(b.size());
  route_data::AppendInt32(b, static_cast<int32_t>(route.points.size()));
  for (size_t i = 0; i < route.points.size(); ++i) b.push_back(5);
  const int32_t roadAt = static_cast<int32_t>(b.size());
  std::vector<uint8_t> roads;
  int32_t written = 0;
  for (const FormRoute::Road& r : route.roads) {
    const int32_t tail[] = {r.point2DIndex, r.point2DSize, r.roadLength, r.roadClass};
    if (route_data::AppendRoadNameEntry(roads, r.name, tail, 4)) ++written;
  }
  route_data::AppendInt32(b, written);
  b.insert(b.end(), roads.begin(), roads.end());
  put(route_data::kHeaderPointOffsetAt, static_cast<int32_t>(kPointOffset));
  put(route_data::kHeaderStatusOffsetAt, statusAt);
  put(route_data::kHeaderRoadOffsetAt, roadAt);
  put(route_data::kHeaderFlagOffsetAt, flagAt);
  if (headerChecksum) put(route_data::kHeaderChecksumTagAt, static_cast<int32_t>(route_data::kHeaderChecksumTag));
  const uint32_t crc = CMapRouteOverLayBinaryParser::Checksum(b.data(), static_cast<uint32_t>(b.size()), kPointOffset);
  put(kPointOffset - route_data::kChecksumBytes, static_cast<int32_t>(crc));
  return b;
}

// The JSON document of `route`: longitude and latitude in degrees.
inline std::string JsonForm(const FormRoute& route) {
  std::string s = "{\"updateType\":" + std::to_string(route.updateType) + ",\"data\":{\"point2ds\":[";
  char text[64];
  for (size_t i = 0; i < route.points.size(); ++i) {
    snprintf(text, sizeof text, "%s\"%.9f,%.9f\"", i ? "," : "", route.points[i].lon / route_data::kGeoUnitsPerDegree,
             route.points[i].lat / route_data::kGeoUnitsPerDegree);
    s += text;
  }
  s += "],\"trafficStatus\":[";
  for (size_t i = 0; i < route.states.size(); ++i) {
    s += (i ? ",\"" : "\"") + std::to_string(route.states[i].state) + "," +
         std::to_string(route.states[i].point2DIndex) + "\"";
  }
  s += "],\"roadNames\":[";
  for (size_t i = 0; i < route.roads.size(); ++i) {
    const FormRoute::Road& r = route.roads[i];
    s += (i ? ",[\"" : "[\"") + r.name + "\"," + std::to_string(r.point2DIndex) + "," + std::to_string(r.point2DSize) +
         "," + std::to_string(r.roadLength) + "," + std::to_string(r.roadClass) + "]";
  }
  return s + "]}}";
}

// The structured record of `route`.
inline MapRouteOverlayData RecordForm(const FormRoute& route) {
  MapRouteOverlayData data;
  data.updateType = route.updateType;
  data.point2DVector = route.points;
  data.point2DFlagVector.assign(route.points.size(), 5);
  data.trafficStateVector = route.states;
  for (const FormRoute::Road& r : route.roads) {
    MapRouteOverlayRoadName road;
    road.name = r.name;
    road.point2DIndex = r.point2DIndex;
    road.point2DSize = r.point2DSize;
    road.roadLength = r.roadLength;
    road.roadClass = r.roadClass;
    data.roadNameVector.push_back(road);
  }
  return data;
}

}  // namespace routetest
}  // namespace veld
