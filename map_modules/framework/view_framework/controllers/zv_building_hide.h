// The view side of the app's building hide requests (business data 122):
// a request's polygon becomes a hide area of the view's building scene,
// which hides the buildings whose footprint lies inside on every building
// tile of the view, those loaded later too, until the request is undone.
#pragma once

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// Runs one payload of command 122 (map_building_hide.h) on the building
// scene of the view whose map environment is `framework`.
bool HideBuildingsOnView(vitrel::Framework* framework, const void* in, void* out);
// Installs HideBuildingsOnView as the business facet's runner.
void InstallBuildingHideRunner();

}  // namespace veld
