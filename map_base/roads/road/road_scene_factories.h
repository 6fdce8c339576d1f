// The road plugin's factories of the road scene, the road layers and their
// layout nodes.
#pragma once

namespace maco {

// Installs the road scene, layer and layout-node factories in the road
// plugin (a new RoadScene; the road layer of a type name with its code as
// id; the road layout node of a type name). Installing again replaces them
// with the same.
void InstallRoadSceneFactories();

}  // namespace maco
