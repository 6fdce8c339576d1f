/*
 * Decides which indoor floor grid is the active one and answers questions about it.
 * CheckIndoorBuildingsWithInView walks the scene's floor grids, and a ready grid that meets the
 * view either becomes active_ or joins candidates_. SetActiveBuildingInfo stores a chosen building
 * and floor in current_ and in records_, a table by building id from which the activation test
 * learns the floor to accept. Activating a grid copies its outline into the record, so the
 * building can later be recognised at the view centre without an active grid. Initialize must run
 * first, since there is no record table before it.
 */
#include "map_base/indoor/indoor_building_manager.h"

#include <algorithm>

#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/base36.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

constexpr char kManagerTag[] = "indoor";

// Null for a null grid and for a grid of another kind, which lets the group walk skip such
// entries.
SeniorIndoorFloorGrid* ManagerAsFloorGrid(GridBase* grid) { return dynamic_cast<SeniorIndoorFloorGrid*>(grid); }

// Every floor grid of the group, in group order.
std::vector<vitrel::SmartPtr<SeniorIndoorFloorGrid>> ManagerFloorGridsOf(TileGroup* group) {
  std::vector<vitrel::SmartPtr<SeniorIndoorFloorGrid>> grids;
  if (group == nullptr) return grids;
  const size_t count = group->Count();
  grids.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    // The list holds references, so the floor grids stay alive during a walk even if the group
    // drops them meanwhile.
    if (SeniorIndoorFloorGrid* floor = ManagerAsFloorGrid(grid.Get())) grids.emplace_back(floor);
  }
  return grids;
}

// Both boxes are min x, min y, max x, max y, and touching counts as meeting: {0, 0, 10, 10} meets
// {10, 10, 20, 20}.
bool ManagerRectsMeet(const int32_t rect[4], const double view[4]) {
  return rect[0] <= view[2] && rect[2] >= view[0] && rect[1] <= view[3] && rect[3] >= view[1];
}

// x, y pairs of an outline without its last point.
size_t ManagerPointsWithoutLast(const std::vector<int32_t>& outline) {
  // Ten values are 5 points and give 4. The test for 0 keeps the unsigned subtraction from
  // wrapping on an empty outline. The polygon tests join the last remaining point to the first
  // themselves.
  const size_t points = outline.size() / 2;
  return points == 0 ? 0 : points - 1;
}

// The sign tells on which side of the line a-b the point c lies, and 0 means on the line. With a
// (0, 0), b (4, 0) and c (1, 2) the result is 4 * 2 - 0 * 1 = 8.
double ManagerCross(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool ManagerSegmentsCross(const double* a, const double* b, const double* c, const double* d) {
  // Collinear segments give four zero products and would pass the sign test below even when far
  // apart, so segments whose boxes are disjoint are ruled out first.
  if (std::max(a[0], b[0]) < std::min(c[0], d[0]) || std::max(c[0], d[0]) < std::min(a[0], b[0]) ||
      std::max(a[1], b[1]) < std::min(c[1], d[1]) || std::max(c[1], d[1]) < std::min(a[1], b[1]))
    return false;
  const double d1 = ManagerCross(c[0], c[1], d[0], d[1], a[0], a[1]);
  const double d2 = ManagerCross(c[0], c[1], d[0], d[1], b[0], b[1]);
  const double d3 = ManagerCross(a[0], a[1], b[0], b[1], c[0], c[1]);
  const double d4 = ManagerCross(a[0], a[1], b[0], b[1], d[0], d[1]);
  // The segments cross unless both ends of one lie strictly on the same side of the other. A zero
  // product does not reject, so segments that only touch count as crossing.
  return !((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0)) && !((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0));
}

bool ManagerPointInPolygon(const std::vector<double>& polygon, double x, double y) {
  const size_t n = polygon.size() / 2;
  bool inside = false;
  // Casts a ray from the point towards larger x and flips the answer at each edge it crosses. j
  // trails i by one and starts at the last vertex, which closes the polygon. With no vertices n -
  // 1 wraps, but the loop body then never runs.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = polygon[2 * i], yi = polygon[2 * i + 1];
    const double xj = polygon[2 * j], yj = polygon[2 * j + 1];
    // The strict comparison on both ends counts a vertex shared by two edges once when the outline
    // passes through it, and skips horizontal edges, so yj - yi is never 0 in the division.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return n >= 3 && inside;
}

// Bounding boxes overlap and a vertex of one lies inside the other or two
// edges cross.
bool ManagerPolygonsIntersect(const std::vector<double>& a, const std::vector<double>& b) {
  // Reads the first point unconditionally, so both polygons must hold at least one.
  auto box = [](const std::vector<double>& p, double out[4]) {
    out[0] = out[2] = p[0];
    out[1] = out[3] = p[1];
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      out[0] = std::min(out[0], p[i]);
      out[2] = std::max(out[2], p[i]);
      out[1] = std::min(out[1], p[i + 1]);
      out[3] = std::max(out[3], p[i + 1]);
    }
  };
  double ba[4], bb[4];
  box(a, ba);
  box(b, bb);
  if (ba[2] < bb[0] || bb[2] < ba[0] || ba[3] < bb[1] || bb[3] < ba[1]) return false;
  // Vertices are tried in both directions because one polygon may lie wholly inside the other,
  // where no edges cross.
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    if (ManagerPointInPolygon(b, a[i], a[i + 1])) return true;
  }
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    if (ManagerPointInPolygon(a, b[i], b[i + 1])) return true;
  }
  // Still needed when no vertex lies inside the other shape, as with two bars laid across each
  // other like a plus sign. The modulo joins the last vertex to the first.
  const size_t na = a.size() / 2, nb = b.size() / 2;
  for (size_t i = 0; i < na; ++i) {
    const double* p0 = &a[2 * i];
    const double* p1 = &a[2 * ((i + 1) % na)];
    for (size_t j = 0; j < nb; ++j) {
      if (ManagerSegmentsCross(p0, p1, &b[2 * j], &b[2 * ((j + 1) % nb)])) return true;
    }
  }
  return false;
}

}  // namespace

bool IndoorPointInOutline(const std::vector<int32_t>& outline, double x, double y) {
  const size_t points = ManagerPointsWithoutLast(outline);
  // At least four stored points are needed, since the last one is left out and a polygon needs
  // three.
  if (points < 3) return false;
  std::vector<double> polygon(outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(points * 2));
  return ManagerPointInPolygon(polygon, x, y);
}

IndoorBuildingManager::IndoorBuildingManager(IndoorSceneLinks* scene) : scene_(scene) {
  floor_changed_.max_load_factor(1.0f);
}

IndoorBuildingManager::~IndoorBuildingManager() {
  DropAllGrids();
  records_.reset();
  floor_changed_.clear();
}

vitrel::StateMachine* IndoorBuildingManager::States() const { return scene_ == nullptr ? nullptr : scene_->States(); }

// Null when the grid is null, has no current resource or has one of another type, so callers need
// just one check.
SeniorIndoorFloorResource* IndoorBuildingManager::ResourceOf(SeniorIndoorFloorGrid* grid) {
  if (grid == nullptr) return nullptr;
  return dynamic_cast<SeniorIndoorFloorResource*>(grid->GetCurrentResource());
}

IndoorBuildingFloorRecord* IndoorBuildingManager::FindRecord(const std::string& id) {
  if (!records_) return nullptr;
  auto found = records_->find(id);
  return found == records_->end() ? nullptr : found->second.get();
}

// Unlike FindRecord this creates the record when the id is new. It returns null only while there
// is no table.
IndoorBuildingFloorRecord* IndoorBuildingManager::RecordFor(const std::string& id) {
  if (!records_) return nullptr;
  // The table holds records by pointer, so a returned record stays put when the table grows;
  // replacing the table in ResetFloorRecords ends its life.
  std::unique_ptr<IndoorBuildingFloorRecord>& slot = (*records_)[id];
  if (!slot) {
    slot = std::make_unique<IndoorBuildingFloorRecord>();
    slot->id = id;
    slot->info.building_id = id;
  }
  return slot.get();
}

void IndoorBuildingManager::Initialize() {
  // Runs once: a later call must not throw away the records and the active grid.
  if (initialized_) return;
  initialized_ = true;
  candidates_.reserve(kIndoorCandidateReserve);
  active_ = nullptr;
  previous_ = nullptr;
  animation = IndoorFloorAnimation();
  change_flag = false;
  current_.current_floor = kIndoorNoFloor;
  records_ = std::make_unique<FloorRecords>();
  records_->max_load_factor(1.0f);
}

// Takes over a choice of building and floor; floor 0 is ignored. The display switch is written
// before the early returns below, so a call can turn the display off without touching the chosen
// building. active_ is not changed here: CheckIndoorBuildingsWithInView picks the grid afterwards.
void IndoorBuildingManager::SetActiveBuildingInfo(const IndoorBuilding* building) {
  if (building == nullptr || building->current_floor == 0 || !initialized_) return;
  if (scene_ == nullptr || !scene_->IsActivityEnabled()) return;
  change_flag = true;
  if (vitrel::StateMachine* states = States()) {
    states->SetBool(kIndoorParamDisplayState, building->display_state != 0);
  }
  if (building->display_state == 0) return;
  // Repeating the present choice leaves the animation direction and the previous grid as they are.
  if (building->building_id == current_.building_id && building->current_floor == current_.current_floor) return;

  animation.direction = kIndoorFloorStill;
  // The direction compares with the floor of the active grid's resource, not with the last choice.
  // Shown floor 2 and chosen floor 4 gives up; another building, or no active grid, gives still.
  SeniorIndoorFloorResource* active = ResourceOf(active_.Get());
  if (active != nullptr && active->BuildingInfo() != nullptr &&
      active->BuildingInfo()->building_id == building->building_id) {
    const int16_t shown = active->BuildingInfo()->current_floor;
    if (building->current_floor > shown) animation.direction = kIndoorFloorUp;
    if (building->current_floor < shown) animation.direction = kIndoorFloorDown;
  }
  current_.reference_values[0] = building->reference_values[0];
  current_.reference_values[1] = building->reference_values[1];
  std::copy(building->bound, building->bound + 4, current_.bound);
  // Logged before the fields below are overwritten, because the message shows both the new choice
  // and the last one.
  VITREL_LOGI(kManagerTag,
              "[this=%p]sceneId %d indoorAnimationFlag %d name %s poiId %s index %d lastName %s lastPoiId %s "
              "lastIdx %d",
              static_cast<void*>(this), scene_->SceneTypeCode(), animation.direction, building->floor_name.c_str(),
              building->building_id.c_str(), building->current_floor, current_.floor_name.c_str(),
              current_.building_id.c_str(), current_.current_floor);
  current_.building_id = building->building_id;
  current_.name = building->name;
  current_.second_name = building->second_name;
  current_.floor_name = building->floor_name;
  current_.current_floor = building->current_floor;
  if (IndoorBuildingFloorRecord* record = RecordFor(building->building_id))
    record->info.current_floor = building->current_floor;
  previous_ = active_;
}

// Finds the floor to show for a building. The present choice in current_ wins, then the floor in
// the record, then the default floor of a ready resource, else kIndoorNoFloor. With a recorded
// floor 3 and a present choice of 5 for the same building, the result is 5 and the record is
// updated to 5.
void IndoorBuildingManager::GetShowFloorIndex(SeniorIndoorFloorResource* resource, const std::string& id,
                                              int16_t* floor) {
  if (!records_ || floor == nullptr) return;
  const bool ready = resource != nullptr && IsIndoorStateReady(resource->GetState());
  int16_t value = kIndoorNoFloor;
  if (IndoorBuildingFloorRecord* record = FindRecord(id)) {
    value = record->info.current_floor;
  } else if (ready && resource->BuildingInfo() != nullptr) {
    value = resource->BuildingInfo()->default_floor;
  }
  if (id == current_.building_id) value = current_.current_floor;
  // floor is also an input: if it already holds the answer, no record is created or changed.
  if (value == *floor) return;
  *floor = value;
  if (value == kIndoorNoFloor) return;
  // Has to be asked before RecordFor, which creates the record and would make the answer false.
  // Only a new record takes its show zoom from the resource.
  const bool is_new = FindRecord(id) == nullptr;
  IndoorBuildingFloorRecord* record = RecordFor(id);
  record->info.current_floor = value;
  if (is_new && ready && resource->BuildingInfo() != nullptr) {
    record->info.show_zoom = resource->BuildingInfo()->show_zoom;
  }
}

// Sorts the ready floor grids into active, candidate or out of view. The result is true when no
// grid with a resource is still on its way; grids without a resource are passed over, and no group
// at all also gives true. Candidates are appended, and remain until DropActiveBuilding or
// DropAllGrids clears them.
bool IndoorBuildingManager::CheckIndoorBuildingsWithInView() {
  TileGroup* group = scene_ == nullptr ? nullptr : scene_->FloorGrids();
  vitrel::StateMachine* states = States();
  if (states != nullptr && states->GetBool(kIndoorParamDropFlag) &&
      states->GetInt(kIndoorParamDropMode) == kIndoorParamDropModeValue)
    active_ = nullptr;
  double view[4] = {0.0, 0.0, 0.0, 0.0};
  const bool has_view = scene_ != nullptr && scene_->ViewRect(view);
  const std::vector<vitrel::SmartPtr<SeniorIndoorFloorGrid>> grids = ManagerFloorGridsOf(group);
  bool all_finished = true;
  for (size_t i = 0; i < grids.size(); ++i) {
    SeniorIndoorFloorGrid* grid = grids[i].Get();
    SeniorIndoorFloorResource* resource = ResourceOf(grid);
    if (resource == nullptr) continue;
    const int32_t state = resource->GetState();
    if (IsIndoorStateReady(state)) {
      // The grid's flag is consumed here and gathered into change_flag, so new data is noticed
      // once.
      change_flag = change_flag || grid->has_new_data;
      grid->has_new_data = false;
      if (has_view && ManagerRectsMeet(resource->bounds, view)) {
        RunActivationTest(grid);
      } else if (grid->building_id == current_.building_id) {
        ResetCurrentBuilding();
      }
    } else {
      VITREL_LOGI(kManagerTag, "[this=%p]indoor data no ready i=%d, nGridSize=%d, state=%d", static_cast<void*>(this),
                  static_cast<int>(i), static_cast<int>(grids.size()), state);
      // A tile without data is a final answer, so it does not hold back the finished result.
      if (state != kIndoorStateNoData) all_finished = false;
    }
  }
  return all_finished;
}

// Makes the grid active or files it as a candidate. It becomes active only if no grid is active
// yet, its floor is the one to show and its outline holds the view centre. While a grid is active,
// the grids tested go to candidates_.
void IndoorBuildingManager::RunActivationTest(SeniorIndoorFloorGrid* grid) {
  if (IndoorBuildingFloorRecord* record = GetActiveFloorRecord()) {
    if (!active_ && grid->building_id == record->info.building_id && grid->floor_index == record->info.current_floor &&
        IsGridAtViewCenter(grid)) {
      active_ = grid;
      RefreshActiveRecord(grid);
    } else {
      candidates_.emplace_back(grid);
    }
    return;
  }
  int16_t floor = kIndoorNoFloor;
  // Besides finding the floor, this creates the building's record when a floor is found.
  // RefreshActiveRecord only looks records up, so it depends on this call coming first.
  GetShowFloorIndex(ResourceOf(grid), grid->building_id, &floor);
  if (!active_ && grid->floor_index == floor && IsGridAtViewCenter(grid)) {
    active_ = grid;
    RefreshActiveRecord(grid);
  } else {
    candidates_.emplace_back(grid);
  }
}

// The point that counts as the centre is the camera target when kIndoorParamUseTarget is set,
// otherwise the centre of the viewport. False means the point is unknown, and the centre tests
// then fail.
bool IndoorBuildingManager::ViewCentrePoint(double* x, double* y) {
  if (scene_ == nullptr) return false;
  vitrel::StateMachine* states = States();
  if (states != nullptr && states->GetBool(kIndoorParamUseTarget)) return scene_->CameraTarget(x, y);
  return scene_->ViewportCentre(x, y);
}

// Uses scene_ without a check: CheckIndoorBuildingsWithInView gets here only after the scene has
// given a view rectangle.
bool IndoorBuildingManager::IsGridAtViewCenter(SeniorIndoorFloorGrid* grid) {
  SeniorIndoorFloorResource* resource = ResourceOf(grid);
  if (resource == nullptr || resource->BuildingInfo() == nullptr) return false;
  // A building counts from its show zoom on: with a show zoom of 17, zoom 16.5 fails and 17
  // passes.
  if (scene_->CameraZoom() < GetBuildingShowZoom(resource->BuildingInfo())) return false;
  double x = 0.0, y = 0.0;
  if (!ViewCentrePoint(&x, &y)) return false;
  return IndoorPointInOutline(resource->outline, x, y);
}

// Same question as IsGridAtViewCenter, answered from the copy in the record, so the grid's
// resource need not be loaded. A record that never received an outline answers false.
bool IndoorBuildingManager::IsRecordAtViewCenter(const IndoorBuildingFloorRecord& record) {
  if (scene_ == nullptr || scene_->CameraZoom() < GetBuildingShowZoom(&record.info)) return false;
  double x = 0.0, y = 0.0;
  if (!ViewCentrePoint(&x, &y)) return false;
  // The cheap box test comes first because the outline test copies the points.
  if (x < record.rect[0] || x > record.rect[2] || y < record.rect[1] || y > record.rect[3]) return false;
  return IndoorPointInOutline(record.outline, x, y);
}

// With an active grid this is its building's record, which may be null. Otherwise the first grid
// in group order whose recorded building lies at the view centre decides.
IndoorBuildingFloorRecord* IndoorBuildingManager::GetActiveFloorRecord() {
  if (!records_ || records_->empty()) return nullptr;
  if (active_) return FindRecord(active_->building_id);
  for (const auto& grid : ManagerFloorGridsOf(scene_ == nullptr ? nullptr : scene_->FloorGrids())) {
    IndoorBuildingFloorRecord* record = FindRecord(grid->building_id);
    if (record != nullptr && IsRecordAtViewCenter(*record)) return record;
  }
  return nullptr;
}

// Copies the resource's building info, outline and bounds into an existing record, while the
// recorded floor survives.
void IndoorBuildingManager::RefreshActiveRecord(SeniorIndoorFloorGrid* grid) {
  SeniorIndoorFloorResource* resource = ResourceOf(grid);
  if (resource == nullptr || resource->GetState() < kIndoorStateConsumed) return;
  IndoorBuildingFloorRecord* record = FindRecord(grid->building_id);
  if (record == nullptr) return;
  if (resource->outline.size() >= 2) {
    // The copy is taken as up to date when the outline lengths agree; the points are not compared.
    // A new record has an empty outline and so goes on to be filled.
    if (record->info.building_id == grid->building_id && record->outline.size() == resource->outline.size()) return;
    // Saved because the next assignment replaces the whole info, including the floor the user may
    // have chosen.
    const int16_t floor = record->info.current_floor;
    record->info = resource->BuildingInfo() != nullptr ? *resource->BuildingInfo() : IndoorBuilding();
    record->info.building_id = grid->building_id;
    record->info.current_floor = floor;
    record->outline = resource->outline;
    std::copy(resource->bounds, resource->bounds + 4, record->rect);
  } else {
    // Without an outline the record shrinks to its id and floor, so it no longer matches the view
    // centre. Both are copied out first, as the reset wipes them.
    const std::string id = record->id;
    const int16_t floor = record->info.current_floor;
    *record = IndoorBuildingFloorRecord();
    record->id = id;
    record->info.building_id = id;
    record->info.current_floor = floor;
  }
}

bool IndoorBuildingManager::IsIndoorShowEnabled() {
  vitrel::StateMachine* states = States();
  return states != nullptr && states->GetBool(kIndoorParamDisplayState);
}

// One display switch serves all buildings, so the id makes no difference.
bool IndoorBuildingManager::IsBuildingShowEnabled(const std::string& id) {
  (void)id;
  return IsIndoorShowEnabled();
}

// The result points into the manager and is overwritten by the next call, so callers that keep it
// must copy it. Null without an active grid or its building info.
const vitrel::Rectd* IndoorBuildingManager::GetActiveIndoorBound() {
  if (!active_) {
    VITREL_LOGI(kManagerTag, "m_pActiveBuilding = NULL");
    return nullptr;
  }
  SeniorIndoorFloorResource* resource = ResourceOf(active_.Get());
  if (resource == nullptr || resource->BuildingInfo() == nullptr) return nullptr;
  const double* bound = resource->BuildingInfo()->bound;
  VITREL_LOGI(kManagerTag, "bound:%f,%f,%f,%f", bound[0], bound[1], bound[2], bound[3]);
  veld::LonLatToPixel(kIndoorWorldLevel, bound[0], bound[1], active_bound_.minX, active_bound_.minY);
  veld::LonLatToPixel(kIndoorWorldLevel, bound[2], bound[3], active_bound_.maxX, active_bound_.maxY);
  return &active_bound_;
}

bool IndoorBuildingManager::IsParkFloorIndex() {
  if (!active_) {
    VITREL_LOGI(kManagerTag, "m_pActiveBuilding = NULL");
    return false;
  }
  SeniorIndoorFloorResource* resource = ResourceOf(active_.Get());
  if (resource == nullptr || resource->BuildingInfo() == nullptr) return false;
  const IndoorBuilding& info = *resource->BuildingInfo();
  VITREL_LOGI(kManagerTag, "activeFloorIndex:%d", info.current_floor);
  // Looks at the floor of the active grid's own resource, not at the chosen floor in current_.
  // Parking floors {-2, -1} and floor -1 give true.
  return std::find(info.parking_floors.begin(), info.parking_floors.end(), info.current_floor) !=
         info.parking_floors.end();
}

// The outline belongs to the record: it changes when the record is refreshed and is gone after
// ResetFloorRecords. It can be empty.
const std::vector<int32_t>* IndoorBuildingManager::GetActiveBuildingOutline() {
  if (!active_) return nullptr;
  IndoorBuildingFloorRecord* record = FindRecord(active_->building_id);
  return record == nullptr ? nullptr : &record->outline;
}

float IndoorBuildingManager::GetBuildingShowZoom(const IndoorBuilding* building) {
  return building == nullptr ? 0.0f : building->show_zoom;
}

// Compares ids as numbers decoded from base 36, and 0 never matches. The two modes look in
// different places: active_only asks about the chosen building in current_, the other about the
// loaded candidates and the active grid.
bool IndoorBuildingManager::HasIndoorBuilding(const std::string& poi_id, bool active_only) {
  const uint64_t id = DecodeBase36(poi_id.c_str());
  if (id == 0) return false;
  if (!active_only) {
    auto holds = [id](SeniorIndoorFloorGrid* grid) {
      SeniorIndoorFloorResource* resource = ResourceOf(grid);
      return resource != nullptr && resource->BuildingInfo() != nullptr &&
             resource->BuildingInfo()->building_id_hash == id;
    };
    for (const auto& grid : candidates_) {
      if (holds(grid.Get())) return true;
    }
    return holds(active_.Get());
  }
  return !current_.building_id.empty() && DecodeBase36(current_.building_id.c_str()) == id;
}

// Writes floor only when the answer is true. Loaded grids are asked first unless active_only is
// set; the chosen building in current_ is the last resort in both modes.
bool IndoorBuildingManager::GetFloorIndexOfBuilding(int16_t* floor, const std::string& id, bool active_only) {
  auto floor_of = [&](SeniorIndoorFloorGrid* grid) {
    SeniorIndoorFloorResource* resource = ResourceOf(grid);
    if (resource == nullptr || resource->BuildingInfo() == nullptr || resource->BuildingInfo()->building_id != id)
      return false;
    *floor = resource->BuildingInfo()->current_floor;
    return true;
  };
  if (floor == nullptr) return false;
  if (!active_only) {
    for (const auto& grid : candidates_) {
      if (floor_of(grid.Get())) return true;
    }
    if (floor_of(active_.Get())) return true;
  }
  if (current_.building_id == id) {
    *floor = current_.current_floor;
    return true;
  }
  return false;
}

// The point must be in the coordinates of the outlines, as it is not converted here.
bool IndoorBuildingManager::IsPointInIndoorBuilding(int32_t x, int32_t y) {
  auto inside = [x, y](SeniorIndoorFloorGrid* grid) {
    SeniorIndoorFloorResource* resource = ResourceOf(grid);
    return resource != nullptr && IndoorPointInOutline(resource->outline, x, y);
  };
  for (const auto& grid : candidates_) {
    if (inside(grid.Get())) return true;
  }
  return inside(active_.Get());
}

bool IndoorBuildingManager::IsBuildingLabelVisible(uint64_t id, bool active_only) {
  if (id == 0) return false;
  auto match = [id](SeniorIndoorFloorGrid* grid) {
    SeniorIndoorFloorResource* resource = ResourceOf(grid);
    return resource != nullptr && resource->BuildingInfo() != nullptr &&
           resource->BuildingInfo()->building_id_hash == id;
  };
  if (!active_only) {
    for (const auto& grid : candidates_) {
      // The first matching candidate decides, even when its label is hidden; the active grid is
      // asked only if no candidate matches.
      if (match(grid.Get())) return grid->label_visible;
    }
  }
  if (match(active_.Get())) return active_->label_visible;
  return false;
}

bool IndoorBuildingManager::IntersectsActiveParkingFloor(double margin_x, double margin_y,
                                                         const std::vector<double>& rects) {
  // Applies only while the active floor is a parking floor and the scene's render test passes; the
  // outline work is skipped otherwise.
  if (scene_ == nullptr || !scene_->RenderTest(kIndoorParkingRenderTestFlag) || !IsParkFloorIndex()) return false;
  const std::vector<int32_t>* outline = GetActiveBuildingOutline();
  if (outline == nullptr || outline->size() / 2 < kIndoorPolygonMinPoints) return false;
  const size_t points = ManagerPointsWithoutLast(*outline);
  const std::vector<double> building(outline->begin(), outline->begin() + static_cast<std::ptrdiff_t>(points * 2));
  // Four values make one screen rectangle, and an incomplete group at the end is ignored. Margins
  // widen it on all sides: 10, 20, 30, 40 with margins 5 and 2 becomes 5, 18, 35, 42.
  for (size_t i = 0; i + 3 < rects.size(); i += 4) {
    const double x0 = rects[i] - margin_x, y0 = rects[i + 1] - margin_y;
    const double x1 = rects[i + 2] + margin_x, y1 = rects[i + 3] + margin_y;
    // The corners go round the rectangle in order, since the polygon test joins neighbours;
    // another order would make edges cross.
    const double corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    std::vector<double> quad(8);
    bool converted = true;
    for (int c = 0; c < 4 && converted; ++c) {
      converted = scene_->ScreenToWorld(corners[2 * c], corners[2 * c + 1], &quad[2 * c], &quad[2 * c + 1]);
    }
    // A rectangle with a corner that has no world position is skipped, and the next one is tried.
    if (converted && ManagerPolygonsIntersect(quad, building)) return true;
  }
  return false;
}

void IndoorBuildingManager::ResetFloorRecords() {
  // Before Initialize there is no table, and a reset must not create one.
  if (!records_) return;
  records_ = std::make_unique<FloorRecords>();
  records_->max_load_factor(1.0f);
}

void IndoorBuildingManager::ResetCurrentBuilding() {
  current_ = IndoorBuilding();
  current_.current_floor = kIndoorNoFloor;
}

// Leaves previous_ alone, so the grid shown before is still held until DropPreviousGrid.
void IndoorBuildingManager::DropActiveBuilding() {
  active_ = nullptr;
  candidates_.clear();
}

void IndoorBuildingManager::DropPreviousGrid() { previous_ = nullptr; }

void IndoorBuildingManager::DropAllGrids() {
  active_ = nullptr;
  previous_ = nullptr;
  candidates_.clear();
}

// Drops grids and records but keeps current_, so the chosen building and floor still guide the
// next activation.
void IndoorBuildingManager::ResetAll() {
  DropAllGrids();
  // An empty table rather than none: without records the manager would
  // never choose a floor again after a reset.
  ResetFloorRecords();
  floor_changed_.clear();
  animation.direction = kIndoorFloorStill;
}

}  // namespace maco
