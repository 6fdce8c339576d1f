// Binary route buffers as the route overlay hands them to its parser: the
// fuzzer's bytes are the buffer, and everything the parser answers is read
// back within its counts. Most inputs fail the checksum, so a second parse
// runs with the checksum the buffer's own point offset asks for written in.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz/map/route_parser_touch.h"
#include "map_modules/business/overlay/route/map_route_overlay_binary_parser.h"
#include "qtk/checksum.h"

namespace {
volatile uint64_t g_sink = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  std::vector<uint8_t> buffer(data, data + size);
  {
    veld::CMapRouteOverLayBinaryParser parser;
    parser.ParseRoute(buffer.data(), static_cast<uint32_t>(buffer.size()), 0.0f, 0.0f);
    g_sink += fuzz::TouchRouteParser(parser);
  }
  if (buffer.size() >= 8) {
    uint32_t pointOffset = 0;
    memcpy(&pointOffset, buffer.data(), sizeof pointOffset);
    if (pointOffset >= 4 && pointOffset < buffer.size()) {
      const uint32_t crc = qtk::Crc32(buffer.data() + pointOffset, static_cast<uint32_t>(buffer.size() - pointOffset));
      memcpy(buffer.data() + pointOffset - 4, &crc, sizeof crc);
      veld::CMapRouteOverLayBinaryParser parser;
      parser.ParseRoute(buffer.data(), static_cast<uint32_t>(buffer.size()), 0.0f, 0.0f);
      g_sink += fuzz::TouchRouteParser(parser);
    }
  }
  return 0;
}
