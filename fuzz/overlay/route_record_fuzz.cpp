// Structured route records built from the fuzzer's bytes, parsed through
// the typed entry; everything the parser answers is read back within its
// counts, and an accepted route must be sound.
//
// Input: a byte choosing the check value (odd: a wrong one), the route
// type (byte, taken modulo 3), the update type (byte), then for each vector
// in record order a count byte and its elements as int32 words (names: a
// length byte and the bytes).
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/overlay/route_parser_touch.h"
#include "overlay/route/map_route_overlay_custom_parser.h"
#include "overlay/route/map_route_overlay_data.h"

namespace {

volatile uint64_t g_route_record_sink = 0;
constexpr uint32_t kRouteTypes = 3;

size_t Count(fuzz::FuzzReader& in) { return in.Take<uint8_t>(); }
int32_t Word(fuzz::FuzzReader& in) { return in.Take<int32_t>(); }

veld::MapRouteOverlayData BuildRecord(fuzz::FuzzReader& in) {
  veld::MapRouteOverlayData d;
  if (in.Take<uint8_t>() & 1) d.checkFlag = 0;
  d.routeType = static_cast<int32_t>(in.Take<uint8_t>() % kRouteTypes);
  d.updateType = in.Take<uint8_t>();
  for (size_t n = Count(in); n > 0; --n) d.point2DVector.push_back({Word(in), Word(in)});
  for (size_t n = Count(in); n > 0; --n) d.trafficStateVector.push_back({Word(in), Word(in), Word(in), Word(in)});
  for (size_t n = Count(in); n > 0; --n) {
    veld::MapRouteOverlayRoadName road;
    for (size_t len = Count(in); len > 0 && in.Left() > 0; --len)
      road.name.push_back(static_cast<char>(in.Take<uint8_t>()));
    road.point2DIndex = Word(in);
    road.point2DSize = Word(in);
    road.roadLength = Word(in);
    road.roadClass = Word(in);
    d.roadNameVector.push_back(road);
  }
  for (size_t n = Count(in); n > 0; --n) d.point2DFlagVector.push_back(in.Take<uint8_t>());
  for (size_t n = Count(in); n > 0; --n) d.point3DVector.push_back({Word(in), Word(in), Word(in)});
  for (size_t n = Count(in); n > 0; --n) d.point3DFlagVector.push_back(in.Take<uint8_t>());
  for (size_t n = Count(in); n > 0; --n) d.colorIndexVector.push_back({Word(in), Word(in), Word(in), Word(in)});
  for (size_t n = Count(in); n > 0; --n) d.point3DRangeVector.push_back({Word(in), Word(in)});
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader in(data, size);
  const veld::MapRouteOverlayData record = BuildRecord(in);
  veld::CMapRouteOverLayCustomParser parser;
  const bool accepted = parser.ParseRecord(record, 250.0f, 0.0f);
  g_route_record_sink += fuzz::TouchRouteParser(parser);
  fuzz::CheckRouteVerdict(parser, accepted);
  return 0;
}
