// The road plugin's layer and layout-node factories with the road arrows:
// "arrow" makes the arrow layer and the arrow layout node, every other type
// what the road scene's own factories make.
#pragma once

namespace maco {

// Installs the factories (process-wide, like the road scene's; call after
// the built-in plugins are registered). Installing again changes nothing.
void InstallRoadArrowFactories();

}  // namespace maco
