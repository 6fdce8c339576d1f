/*
 * Collects light kinds as bits in flags_, so adding a kind twice changes nothing and a kind
 * without a bit is ignored.
 */
#include "map_base/style/light_shadow_style.h"

#include "render/pipeline/light.h"

namespace maco {

void LightShadowStyle::AddLightKind(int32_t lightKind) {
  switch (lightKind) {
    case vitrel::kLightDirectional:
      flags_ |= kLightShadowDirectional;
      break;
    case vitrel::kLightPoint:
      flags_ |= kLightShadowPoint;
      break;
    case vitrel::kLightSpot:
      flags_ |= kLightShadowSpot;
      break;
    default:
      break;
  }
}

}  // namespace maco
