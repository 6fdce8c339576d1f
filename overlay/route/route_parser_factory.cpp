// The factory of the route parsers (declared with their interface in
// map_route_overlay_parser.h). Kept apart from the interface: the parsers
// derive from it, so only this file knows them all.
#include "overlay/route/map_route_overlay_binary_parser.h"
#include "overlay/route/map_route_overlay_custom_parser.h"
#include "overlay/route/map_route_overlay_json_parser.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"

namespace veld {

bool createRouteParser(std::unique_ptr<CMapRouteOverLayParser>& out, const uint8_t* pBufData, uint32_t bufDataSize,
                       uint8_t bufType, float start2DDist, float start3DDist) {
  switch (bufType) {
    case route_data::kBufTypeJson:
      out = std::make_unique<CMapRouteOverLayJsonParser>();
      break;
    case route_data::kBufTypeRecord:
      // Refuses: a record is never taken from bytes.
      out = std::make_unique<CMapRouteOverLayCustomParser>();
      break;
    default:
      out = std::make_unique<CMapRouteOverLayBinaryParser>();
      break;
  }
  return out->ParseRoute(pBufData, bufDataSize, start2DDist, start3DDist);
}

bool createRouteParser(std::unique_ptr<CMapRouteOverLayParser>& out, const MapRouteOverlayData& data, float start2DDist,
                       float start3DDist) {
  auto parser = std::make_unique<CMapRouteOverLayCustomParser>();
  const bool parsed = parser->ParseRecord(data, start2DDist, start3DDist);
  out = std::move(parser);
  return parsed;
}

}  // namespace veld
