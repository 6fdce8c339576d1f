// The light style's layer names and the render kinds each layer name stands
// for: a light-shadow style registered for a layer name is registered for
// every render kind of that layer.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace maco {

// Number of light style layers.
inline constexpr int32_t kLightStyleLayerCount = 20;

// The index of a layer name ("road" 0 to "indoor_building" 19), or -1.
int32_t FindLightStyleLayer(const std::string& name);
// The render kinds of a layer index in registration order (empty for an
// index outside the table).
const std::vector<int32_t>& GetLightStyleLayerKinds(int32_t index);

}  // namespace maco
