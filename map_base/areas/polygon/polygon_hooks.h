// Installs what the libraries below need of the area polygons: the
// standard source's load task and tile parser, the standard plugin's layout nodes, the
// layout-rule factory's polygon rules and the area styles of the polygon
// render styles. Called once where the view registers its plugins; calling
// it again changes nothing.
#pragma once

namespace maco {

void InstallPolygonHooks();

}  // namespace maco
