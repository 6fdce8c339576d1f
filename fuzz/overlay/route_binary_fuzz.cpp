// Binary route buffers as the route overlay hands them to its parser: the
// fuzzer's bytes are the buffer, and everything the parser answers is read
// back within its counts; an accepted route must be sound. Most inputs fail
// the checksum, so the buffer is parsed again sealed with the checksum its
// own point offset asks for, once the older way and once with the header
// checksum tag, which lets damaged header offsets reach the section checks.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz/overlay/route_parser_touch.h"
#include "overlay/route/map_route_overlay_binary_parser.h"
#include "overlay/route/route_data_constants.h"

namespace {
volatile uint64_t g_sink = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  std::vector<uint8_t> buffer(data, data + size);
  auto parse = [&buffer]() {
    veld::CMapRouteOverLayBinaryParser parser;
    const bool accepted = parser.ParseRoute(buffer.data(), static_cast<uint32_t>(buffer.size()), 0.0f, 0.0f);
    g_sink += fuzz::TouchRouteParser(parser);
    fuzz::CheckRouteVerdict(parser, accepted);
  };
  parse();
  if (buffer.size() < veld::route_data::kHeaderMinBytes) return 0;
  uint32_t pointOffset = 0;
  memcpy(&pointOffset, buffer.data(), sizeof pointOffset);
  if (pointOffset < veld::route_data::kHeaderMinBytes || pointOffset >= buffer.size()) return 0;
  const uint32_t bytes = static_cast<uint32_t>(buffer.size());
  for (const bool tagged : {false, true}) {
    const uint32_t tag = tagged ? veld::route_data::kHeaderChecksumTag : 0u;
    memcpy(buffer.data() + veld::route_data::kHeaderChecksumTagAt, &tag, sizeof tag);
    const uint32_t crc = veld::CMapRouteOverLayBinaryParser::Checksum(buffer.data(), bytes, pointOffset);
    memcpy(buffer.data() + pointOffset - veld::route_data::kChecksumBytes, &crc, sizeof crc);
    parse();
  }
  return 0;
}
