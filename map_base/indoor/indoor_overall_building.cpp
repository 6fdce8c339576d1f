/*
 * Keeps what the parser recorded about one building and answers questions on it: which ids it
 * contains, which base-map buildings lie under a floor and whether its parts are in view. Bounds
 * grow point by point, and UpdateVisibility tests them once for all floor grids and main POIs.
 */
#include "map_base/indoor/indoor_overall_building.h"

namespace maco {

IndoorMainPoiItem::~IndoorMainPoiItem() = default;

IndoorOverallBuilding::IndoorOverallBuilding() {
  bounds.minimum = vitrel::Vector3d(kIndoorEmptyBoundMin, kIndoorEmptyBoundMin, kIndoorEmptyBoundMin);
  bounds.maximum = vitrel::Vector3d(kIndoorEmptyBoundMax, kIndoorEmptyBoundMax, kIndoorEmptyBoundMax);
  floor_ref_buildings.max_load_factor(1.0f);
  ids_.max_load_factor(1.0f);
}

IndoorOverallBuilding::~IndoorOverallBuilding() = default;

void IndoorOverallBuilding::AddId(uint64_t id) {
  if (id != 0) ids_.insert(id);
}

bool IndoorOverallBuilding::HasId(uint64_t id) const { return ids_.count(id) != 0; }

const std::vector<IndoorRefBuildings>& IndoorOverallBuilding::GetRefBuildings(int16_t floor) const {
  // A floor listed with an empty list returns that empty list; only an unlisted floor falls back.
  const auto found = floor_ref_buildings.find(floor);
  return found == floor_ref_buildings.end() ? ref_buildings : found->second;
}

bool IndoorOverallBuilding::SameRefBuildings(int16_t a, int16_t b) const {
  if (a == b || floor_ref_buildings.empty()) return true;
  const auto found_a = floor_ref_buildings.find(a);
  const auto found_b = floor_ref_buildings.find(b);
  // Compares iterators, not contents: two listed floors with equal lists still count as different.
  return found_a == found_b;
}

void IndoorOverallBuilding::UpdateVisibility(const ViewTest& test) {
  // An empty test counts as not visible.
  const bool visible = test ? test(bounds) : false;
  for (IndoorFloorGridEntry& entry : floor_grids) {
    entry.changed = entry.visible != visible;
    entry.visible = visible;
  }
  for (IndoorMainPoiEntry& entry : main_pois) {
    entry.changed = entry.visible != visible;
    entry.visible = visible;
  }
}

void IndoorOverallBuilding::GrowBounds(double x, double y) { bounds.ExpandByPoint(vitrel::Vector3d(x, y, 0.0)); }

}  // namespace maco
