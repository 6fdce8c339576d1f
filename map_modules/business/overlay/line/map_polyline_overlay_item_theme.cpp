// The theme keys and colour tokens of the polyline item.
//
// Placeholder: keys are not stored and themes change no colour until the
// theme tokens are built.
#include "map_modules/business/overlay/line/map_polyline_overlay_item.h"

namespace veld {

void MapPolylineOverlayItem::updateTheme(const std::string& /*theme*/, int32_t /*mode*/) {}
void MapPolylineOverlayItem::setThemeTokenKey(const std::string& /*keys*/) {}
void MapPolylineOverlayItem::setThemeKeys(const std::string& /*lineKey*/, const std::string& /*borderKey*/) {}

}  // namespace veld
