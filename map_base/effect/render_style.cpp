/*
 * Keeps the members that take or release the light style beside its full header.
 */
#include "map_base/effect/render_style.h"

#include "map_base/style/light_shadow_style.h"

namespace maco {

RenderStyle::RenderStyle() = default;

RenderStyle::~RenderStyle() = default;

void RenderStyle::SetLightStyle(LightStyle* style) { light_style_ = style; }

}  // namespace maco
