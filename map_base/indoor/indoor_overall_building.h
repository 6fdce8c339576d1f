// An indoor building of a detailed indoor or car park tile, as the parser
// builds it: origin, bounds and outline, the building information, the
// base-map buildings it covers (per floor too), its main POIs and floor
// grids with their visibility, and the ids of its POIs and shops.
//
// Made by the parser's task for one tile, then kept by the tile group's
// resource on the logic thread; released with that resource.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_data_base.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace maco {

// The information of an indoor building that the building manager and the
// host read.
//
// In an activation request `current_floor` is the floor to open (0 none)
// and a `building_id` of "-1" asks for deactivation.
struct IndoorBuilding {
  // The first text (the building's name) and the second.
  std::string name;
  std::string second_name;
  std::vector<std::string> texts;
  // Name of `current_floor`.
  std::string floor_name;
  int16_t current_floor = 0;
  int16_t default_floor = kIndoorNoFloor;
  int32_t value = 0;
  // `building_id` read as base-36.
  uint64_t building_id_hash = 0;
  std::string building_id;
  std::string cpid;
  std::string extra_text;
  std::vector<int32_t> floor_numbers;
  std::vector<std::string> floor_names;
  std::vector<std::string> third_floor_texts;
  // Storeys that are parking floors.
  std::vector<int32_t> parking_floors;
  // Lowest camera zoom at which the building is drawn and can open.
  float show_zoom = 0.0f;
  uint8_t host_flag = 1;
  // 1 detailed indoor, other non-zero values car park, 0 the last reporter.
  uint8_t business_type = 0;
  // The host's display switch for the building.
  uint8_t display_state = 1;
  double reference_values[2] = {0.0, 0.0};
  // Longitude and latitude (degrees) of two opposite corners.
  double bound[4] = {0.0, 0.0, 0.0, 0.0};
};

// A building of the base map under the indoor building, per tile.
struct IndoorRefBuildings {
  uint64_t tile_key = 0;
  std::vector<uint64_t> building_ids;
};

// A main POI's render item: it lays itself out and applies its style.
class IndoorMainPoiItem : public vitrel::RefCounted {
 public:
  ~IndoorMainPoiItem() override;
  virtual void Layout(void* parameter) = 0;
  virtual void ApplyStyle(void* parameter) = 0;
  int32_t state = 0;
};

struct IndoorMainPoiEntry {
  vitrel::SmartPtr<IndoorMainPoiItem> item;
  int32_t last_level = -1;
  bool visible = false;
  bool changed = false;
};

// A floor grid of the building with its visibility.
struct IndoorFloorGridEntry {
  vitrel::SmartPtr<GridBase> grid;
  bool visible = false;
  bool changed = false;
};

class IndoorOverallBuilding : public CZvGridDataBase {
 public:
  // The view test of the bounds (the framework's view test of kind 5).
  using ViewTest = std::function<bool(const vitrel::AABBox3d& bounds)>;

  IndoorOverallBuilding();
  ~IndoorOverallBuilding() override;

  // Adds a POI or shop id; 0 is ignored.
  void AddId(uint64_t id);
  bool HasId(uint64_t id) const;
  // The floor's base-map buildings, else the building's own.
  const std::vector<IndoorRefBuildings>& GetRefBuildings(int16_t floor) const;
  // True when a equals b or there is no per-floor list; otherwise exactly
  // when both floors find the same entry (two floors without one count as
  // the same).
  bool SameRefBuildings(int16_t a, int16_t b) const;
  // Stores the view test's answer in every floor grid's and main POI's
  // visible flag, setting their changed flags to whether it differs.
  void UpdateVisibility(const ViewTest& test);
  // Grows the bounds by an outline point (z 0).
  void GrowBounds(double x, double y);

  int32_t origin_x = 0;
  int32_t origin_y = 0;
  vitrel::AABBox3d bounds;
  std::vector<int32_t> outline;
  IndoorBuilding info;
  std::vector<IndoorRefBuildings> ref_buildings;
  std::vector<IndoorMainPoiEntry> main_pois;
  std::vector<IndoorFloorGridEntry> floor_grids;
  std::unordered_map<int16_t, std::vector<IndoorRefBuildings>> floor_ref_buildings;
  // Floors whose floor flag is set, in tile order.
  std::vector<int32_t> flagged_floors;
  float scale = 1.0f;
  bool first_overview = false;
  bool second_overview = false;

 private:
  std::unordered_set<uint64_t> ids_;
};

}  // namespace maco
