// JSON route documents as the route overlay hands them to its parser (text
// without a terminating NUL): everything the parser answers is read back
// within its counts, and an accepted route must be sound.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "fuzz/overlay/route_parser_touch.h"
#include "overlay/route/map_route_overlay_json_parser.h"

namespace {
volatile uint64_t g_route_json_sink = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  // An exact-size copy, so that a read past the text's end shows.
  std::vector<uint8_t> text(data, data + size);
  veld::CMapRouteOverLayJsonParser parser;
  const bool accepted = parser.ParseRoute(text.data(), static_cast<uint32_t>(text.size()), 125.0f, 0.0f);
  g_route_json_sink += fuzz::TouchRouteParser(parser);
  fuzz::CheckRouteVerdict(parser, accepted);
  return 0;
}
