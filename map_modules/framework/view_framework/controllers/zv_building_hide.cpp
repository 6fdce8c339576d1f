/*
 * Answers hide and show requests by adding or removing collision areas on the building component
 * of a view. One runner serves both: it reads the operation code at the head of the untyped
 * request, then casts to the matching request type. A hide hands back the id of its area, and a
 * later show passes that id to remove it.
 */
#include "map_modules/framework/view_framework/controllers/zv_building_hide.h"

#include <string.h>

#include "map_base/buildings/building_interface.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_modules/business/facets/map_building_hide.h"
#include "render/framework/scenes/component_table.h"

namespace veld {

namespace {

// The caller's smart pointer holds the reference, so the returned raw pointer is good only while
// keep lives.
maco::BuildingCollisionInterfaceImp* BuildingCollision(vitrel::Framework* framework,
                                                       vitrel::SmartPtr<maco::BuildingCollisionInterfaceImp>* keep) {
  vitrel::ComponentTable* table = framework != nullptr ? maco::FindComponentTable(framework) : nullptr;
  if (table == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(maco::GetBuildingComponentId());
  *keep = vitrel::QueryComponentAs<maco::BuildingCollisionInterfaceImp>(host.Get(),
                                                                        maco::BuildingCollisionInterfaceImp::kKey);
  return keep->Get();
}

}  // namespace

bool HideBuildingsOnView(vitrel::Framework* framework, const void* in, void* out) {
  if (in == nullptr) return false;
  int32_t op = 0;
  // Both request types must therefore start with the 32-bit operation code.
  memcpy(&op, in, sizeof op);
  vitrel::SmartPtr<maco::BuildingCollisionInterfaceImp> keep;
  maco::BuildingCollisionInterfaceImp* collision = BuildingCollision(framework, &keep);
  if (collision == nullptr) return false;
  if (op == kBuildingHideOpShow) {
    const auto* request = static_cast<const MapBuildingShowRequest*>(in);
    if (request->values[1] <= 0) return false;
    collision->RemoveCollisionPoints(static_cast<uint32_t>(request->values[1]));
    return true;
  }
  if (op != kBuildingHideOpHide) return false;
  const auto* request = static_cast<const MapBuildingHideRequest*>(in);
  // A polygon without area (its points on one line or at one place, as
  // points the host left empty make it) hides nothing: refused.
  double twiceArea = 0.0;
  // Shoelace sum over x and y only; its sign depends on the winding, so either direction passes.
  // (0,0), (4,0), (4,3) gives 12, while (0,0), (1,1), (2,2) gives 0. An empty polygon skips the
  // loop and stays at 0.
  const size_t n = request->polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const MapHidePoint& a = request->polygon[i];
    const MapHidePoint& b = request->polygon[(i + 1) % n];
    twiceArea += a.x * b.y - b.x * a.y;
  }
  if (!(twiceArea != 0.0)) return false;
  std::vector<vitrel::Vector3d> points;
  points.reserve(request->polygon.size());
  for (const MapHidePoint& p : request->polygon) points.emplace_back(p.x, p.y, p.z);
  uint32_t id = 0;
  // Ids past what the answer's 32-bit word holds cannot be undone: refused.
  if (!collision->AddCollisionArea(points, &id)) return false;
  // The area already exists here, so it is taken out again before failing.
  if (id == 0 || id > static_cast<uint32_t>(INT32_MAX)) {
    collision->RemoveCollisionPoints(id);
    return false;
  }
  if (out != nullptr) {
    auto* answer = static_cast<std::vector<MapBuildingId>*>(out);
    answer->clear();
    answer->push_back(MapBuildingId{static_cast<int32_t>(id), 0});
  }
  return true;
}

void InstallBuildingHideRunner() { SetBuildingHideRunner(&HideBuildingsOnView); }

}  // namespace veld
