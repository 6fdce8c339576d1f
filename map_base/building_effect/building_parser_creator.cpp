// The parser creator of data type 200. Compiled on its own: the building
// style header and the mesh parser header both name the data type.
#include "map_base/building_effect/building_creators.h"

#include "map_base/building/building_mesh_parser.h"

namespace maco {

vitrel::Parser* CreateBuildingMeshParser(int32_t kind) {
  return kind == kBuildingCreationKind ? new BuildingMeshParser() : nullptr;
}

}  // namespace maco
