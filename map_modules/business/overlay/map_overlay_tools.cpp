#include "map_modules/business/overlay/map_overlay_tools.h"

namespace veld {

// Placeholder: the conversion is not written yet; answers 0 (no colour).
int32_t MapOverlayTools::convert2ColorInt(std::string tokenValue) {
  (void)tokenValue;
  return 0;
}

}  // namespace veld
