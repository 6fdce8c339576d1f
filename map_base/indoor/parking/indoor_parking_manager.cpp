/*
 * Keeps the car parks listed as active or preload in two maps keyed by id and turns the states of
 * loaded grids into notifications to the host. In view mode the calls go in a fixed order:
 * BeginVisibleTracking empties the visible set, TrackVisibleParking fills it, and
 * UpdateShownParkings compares it with the last shown set and rebuilds the ground areas.
 * IsClearOfParkingAreas then tests other shapes against those areas, using the integer geometry
 * helpers at the top. Parameters, config, source and observer are all reached through the scene,
 * so without one the methods fall back to defaults or do nothing.
 */
#include "map_base/indoor/parking/indoor_parking_manager.h"

#include <algorithm>

#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/base36.h"
#include "map_base/indoor/parking/indoor_parking_status.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

constexpr char kParkingTag[] = "maps";

// A box without width or height counts as empty too, so a single point or a line covers no ground.
bool ParkingRectEmpty(const int32_t rect[4]) { return !(rect[0] < rect[2] && rect[1] < rect[3]); }

bool ParkingRectsOverlap(const int32_t a[4], const int32_t b[4]) {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// Needs at least one point, since the first one seeds the box; both callers check the count before
// they come here.
void ParkingBoxOf(const int32_t* polygon, size_t points, int32_t box[4]) {
  box[0] = box[2] = polygon[0];
  box[1] = box[3] = polygon[1];
  for (size_t i = 1; i < points; ++i) {
    box[0] = std::min(box[0], polygon[2 * i]);
    box[2] = std::max(box[2], polygon[2 * i]);
    box[1] = std::min(box[1], polygon[2 * i + 1]);
    box[3] = std::max(box[3], polygon[2 * i + 1]);
  }
}

// Twice the signed area of the triangle a, b, c: positive when c lies to one side of the line a-b,
// negative on the other, zero on it. The coordinates become double before the subtraction, as the
// difference of two far apart int32 values would not fit an int32.
double ParkingCross(const int32_t* a, const int32_t* b, const int32_t* c) {
  return (static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - a[1]) -
         (static_cast<double>(b[1]) - a[1]) * (static_cast<double>(c[0]) - a[0]);
}

bool ParkingSegmentsCross(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d) {
  // Segments whose boxes lie apart cannot meet. This also decides the collinear case: there all
  // four products below are zero, so only the boxes tell segments that overlap from segments that
  // lie apart on one line.
  if (std::max(a[0], b[0]) < std::min(c[0], d[0]) || std::max(c[0], d[0]) < std::min(a[0], b[0]) ||
      std::max(a[1], b[1]) < std::min(c[1], d[1]) || std::max(c[1], d[1]) < std::min(a[1], b[1]))
    return false;
  const double d1 = ParkingCross(c, d, a), d2 = ParkingCross(c, d, b);
  const double d3 = ParkingCross(a, b, c), d4 = ParkingCross(a, b, d);
  // They cross unless both ends of one segment lie strictly on the same side of the other. A zero
  // is on neither side, so touching at an end point counts as crossing.
  return !((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0)) && !((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0));
}

std::string ParkingGridId(const SeniorIndoorFloorGrid* grid) { return grid->building_id; }

// Writes a grid key as the base 36 text under which the active and preload maps hold their
// entries; MakeRecord decodes the id the other way. An id is found again only if it is spelled as
// EncodeBase36 spells it.
std::string ParkingKeyText(uint64_t key) {
  char text[kBase36BufferSize] = {0};
  EncodeBase36(key, text);
  return text;
}

}  // namespace

bool IndoorParkingPointInside(const int32_t* polygon, size_t points, int32_t x, int32_t y) {
  if (polygon == nullptr || points < 3) return false;
  int32_t box[4];
  ParkingBoxOf(polygon, points, box);
  // The box test spares far points the edge loop. Points on the box border go on to the loop.
  if (x < box[0] || x > box[2] || y < box[1] || y > box[3]) return false;
  bool inside = false;
  for (size_t i = 0, j = points - 1; i < points; j = i++) {
    const int32_t xi = polygon[2 * i], yi = polygon[2 * i + 1];
    const int32_t xj = polygon[2 * j], yj = polygon[2 * j + 1];
    // Skips edges that do not pass the height y, horizontal ones among them, so yj - yi below is
    // never zero. Counting one end as above and the other as not above makes a vertex shared by
    // two edges count once when the outline passes through it.
    if ((yi > y) == (yj > y)) continue;
    const float cross_x =
        static_cast<float>(xi) + static_cast<float>(xj - xi) * static_cast<float>(y - yi) / static_cast<float>(yj - yi);
    // Counts the crossings to the left of the point; an odd number means inside. For the square
    // 0,0 to 10,10 and the point 4,5 the left edge crosses at 0 and toggles, the right edge at 10
    // does not, so it is inside. A point on the left edge (0,5) comes out as outside, one on the
    // right edge (10,5) as inside.
    if (cross_x < static_cast<float>(x)) inside = !inside;
  }
  return inside;
}

bool IndoorParkingOutlinesIntersect(const int32_t* a, size_t a_points, const int32_t* b, size_t b_points) {
  if (a == nullptr || b == nullptr || a_points == 0 || b_points == 0) return false;
  int32_t ba[4], bb[4];
  ParkingBoxOf(a, a_points, ba);
  ParkingBoxOf(b, b_points, bb);
  if (!ParkingRectsOverlap(ba, bb)) return false;
  // The vertex tests find an outline that lies wholly within the other, where no edges cross; both
  // directions are needed, as either may be the inner one.
  for (size_t i = 0; i < a_points; ++i) {
    if (IndoorParkingPointInside(b, b_points, a[2 * i], a[2 * i + 1])) return true;
  }
  for (size_t i = 0; i < b_points; ++i) {
    if (IndoorParkingPointInside(a, a_points, b[2 * i], b[2 * i + 1])) return true;
  }
  // Catches shapes that cross without a vertex of one inside the other, such as two bars forming a
  // plus sign. The modulo joins the last point to the first, so the outlines need not repeat it.
  // The cost is the product of the point counts, hence this test comes last.
  for (size_t i = 0; i < a_points; ++i) {
    const int32_t* p0 = a + 2 * i;
    const int32_t* p1 = a + 2 * ((i + 1) % a_points);
    for (size_t j = 0; j < b_points; ++j) {
      if (ParkingSegmentsCross(p0, p1, b + 2 * j, b + 2 * ((j + 1) % b_points))) return true;
    }
  }
  return false;
}

IndoorParkingManager::IndoorParkingManager(IndoorSceneLinks* scene) : IndoorBuildingManager(scene) {
  m_indoorParkingPreLoadMaps.max_load_factor(1.0f);
  m_IndoorParkingActiveInfo.max_load_factor(1.0f);
  visible_.max_load_factor(1.0f);
  shown_.max_load_factor(1.0f);
  areas_.max_load_factor(1.0f);
  status_ = std::make_unique<CZvIndoorParkingStatusHandle>(this);
  // The observer is registered with this manager as its owner, so the same binding has to be
  // removed before the manager goes; the destructor and DetachScene both do that.
  if (vitrel::StateMachine* states = States()) {
    states->AddObserver(vitrel::kStateTableInt, kIndoorParamCullMode,
                        vitrel::StateObserver::Bind(this, &IndoorParkingManager::OnCullModeChange), this);
  }
}

IndoorParkingManager::~IndoorParkingManager() {
  // Without its scene the manager left the state tables already.
  if (vitrel::StateMachine* states = States()) {
    states->RemoveObserver(vitrel::kStateTableInt, kIndoorParamCullMode,
                           vitrel::StateObserver::Bind(this, &IndoorParkingManager::OnCullModeChange), this);
  }
  m_indoorParkingPreLoadMaps.clear();
  m_IndoorParkingActiveInfo.clear();
  // The handle keeps a plain pointer to this manager, so it goes here, while the manager's own
  // members still exist, and leaves the requester in its destructor.
  status_.reset();
}

// The order matters: the state tables are reached through the scene, so the observer and the
// status handle have to leave before the base class drops it.
void IndoorParkingManager::DetachScene() {
  if (vitrel::StateMachine* states = States()) {
    states->RemoveObserver(vitrel::kStateTableInt, kIndoorParamCullMode,
                           vitrel::StateObserver::Bind(this, &IndoorParkingManager::OnCullModeChange), this);
  }
  // The scene's requester may go before the manager.
  if (status_) status_->LeaveRequester();
  IndoorBuildingManager::DetachScene();
}

bool IndoorParkingManager::ParamBool(int32_t id) const {
  vitrel::StateMachine* states = States();
  return states != nullptr && states->GetBool(id);
}

int32_t IndoorParkingManager::ParamInt(int32_t id) const {
  vitrel::StateMachine* states = States();
  return states != nullptr ? states->GetInt(id) : 0;
}

// Null without a scene, and the callers read a missing entry differently: IsParkingListed and
// IsIndoorShowEnabled take it as permission, IsBuildingShowEnabled does not, and
// SetActiveBuildingInfo ignores the call.
const IndoorParkingConfigEntry* IndoorParkingManager::ConfigEntry() {
  return scene_ == nullptr ? nullptr : scene_->ParkingConfig(ParamInt(kIndoorParamModeKey));
}

void IndoorParkingManager::EmptySourceLists() {
  if (SeniorIndoorSource* source = scene_ == nullptr ? nullptr : scene_->IndoorSource()) source->Clear();
}

void IndoorParkingManager::SendShowState(const std::string& id, int32_t status, int32_t floor) {
  IndoorObserver* observer = scene_ == nullptr ? nullptr : scene_->Observer();
  if (observer == nullptr) return;
  IndoorParkingShowState state;
  state.parkingID = id;
  state.showStatus = status;
  state.floorIndex = floor;
  observer->onNotifyIndoorParkingShowState(state);
}

// The floor goes into the record's info, where the callback that reports the active car parks
// reads it back for the host.
std::unique_ptr<IndoorBuildingFloorRecord> IndoorParkingManager::MakeRecord(const std::string& id, int16_t floor) {
  auto record = std::make_unique<IndoorBuildingFloorRecord>();
  record->id = id;
  record->info.building_id = id;
  record->info.current_floor = floor;
  record->info.building_id_hash = DecodeBase36(id.c_str());
  return record;
}

// A null mode is taken as 0. View mode finds its car parks by itself, so the lists of the app are
// dropped only when switching to it. The source lists, the shown set and the current building are
// reset on every change, as they stem from the former mode.
void IndoorParkingManager::OnCullModeChange(const int32_t* mode) {
  const int32_t value = mode != nullptr ? *mode : 0;
  VITREL_LOGI(kParkingTag, "OnCullModeChange, cullMode: %d", value);
  if (value == kIndoorCullModeView) {
    VITREL_LOGI(kParkingTag,
                "OnCullModeChange,mode:%i,time:%i,state:%i, m_IndoorParkingActiveInfo size:%i, "
                "m_indoorParkingPreLoadMaps size:%i",
                ParamInt(kIndoorParamMapMode), ParamInt(kIndoorParamMapTime), ParamInt(kIndoorParamMapState),
                static_cast<int>(m_IndoorParkingActiveInfo.size()),
                static_cast<int>(m_indoorParkingPreLoadMaps.size()));
    m_IndoorParkingActiveInfo.clear();
    m_indoorParkingPreLoadMaps.clear();
  }
  EmptySourceLists();
  shown_.clear();
  ResetCurrentBuilding();
}

// In list mode a single building is handled as a list of one, which replaces the whole active
// list. A null building is passed on only in view mode; in list mode it leaves the list as it is.
void IndoorParkingManager::SetActiveBuildingInfo(const IndoorBuilding* building) {
  const IndoorParkingConfigEntry* entry = ConfigEntry();
  if (entry == nullptr) return;
  if (entry->cull_mode == kIndoorCullModeView) {
    VITREL_LOGI(kParkingTag, "cullMode 0, routing -> IndoorBuildingManager::SetActiveBuildingInfo");
    IndoorBuildingManager::SetActiveBuildingInfo(building);
    return;
  }
  VITREL_LOGI(kParkingTag, "cullMode 1, routing -> IndoorParkingManager::SetActiveParkingInfo");
  if (building == nullptr) return;
  SetActiveParkingInfo({{building->building_id, building->current_floor}});
}

// Replaces the active list rather than adding to it; an empty map therefore just clears it. The
// result is true even when parking is disabled, where the host learns of the refusal by one
// notification for each id.
bool IndoorParkingManager::SetActiveParkingInfo(const std::map<std::string, int32_t>& parkings) {
  animation.direction = kIndoorFloorStill;
  m_IndoorParkingActiveInfo.clear();
  EmptySourceLists();
  const bool enabled = ParamBool(kIndoorParamParkingEnabled);
  VITREL_LOGI(kParkingTag, "IndoorParkingShow showListSize = %d", static_cast<int>(parkings.size()));
  for (const auto& entry : parkings) {
    const std::string& id = entry.first;
    // The records hold 16 bit floors, while the disabled notification passes on the value as the
    // app gave it.
    const int16_t floor = static_cast<int16_t>(entry.second);
    if (!enabled) {
      SendShowState(id, kIndoorParkingNotShown, entry.second);
      continue;
    }
    if (id.empty()) continue;
    VITREL_LOGI(kParkingTag, "IndoorParkingShow parkingID = %s floorIndex = %d", id.c_str(), entry.second);
    m_IndoorParkingActiveInfo[id] = MakeRecord(id, floor);
    // Without a chosen floor the car park is listed, but its floor record keeps the floor it had.
    if (floor == kIndoorNoFloor || Records() == nullptr) continue;
    if (IndoorBuildingFloorRecord* record = FindRecord(id)) {
      // The old floor must be read before it is overwritten, as the comparison gives the direction
      // of the animation. There is one direction for the whole manager, so the last car park whose
      // floor changed decides: with A going from 1 to 3 and then B from 2 to 1 the result is down.
      // An equal floor leaves the direction alone.
      const int16_t old = record->info.current_floor;
      if (floor < old) animation.direction = kIndoorFloorDown;
      if (floor > old) animation.direction = kIndoorFloorUp;
      record->info.current_floor = floor;
    } else {
      // No earlier floor is known here, so no direction is set for this car park.
      RecordFor(id)->info.current_floor = floor;
    }
  }
  VITREL_LOGI(kParkingTag, "IndoorParkingShowListSize_END = %d", static_cast<int>(m_IndoorParkingActiveInfo.size()));
  return true;
}

// Adds to the preload list, unlike SetActiveParkingInfo. When parking is disabled nothing is
// queued and each id is answered at once with a state that carries only the id.
bool IndoorParkingManager::AddPreLoadParkingInfo(const std::vector<std::string>& ids) {
  const bool enabled = ParamBool(kIndoorParamParkingEnabled);
  IndoorObserver* observer = scene_ == nullptr ? nullptr : scene_->Observer();
  for (const std::string& id : ids) {
    if (!enabled) {
      if (observer != nullptr) {
        IndoorParkingPreLoadState state;
        state.parkingID = id;
        observer->onNotifyPreLoadIndoorParkingResult(state);
      }
      continue;
    }
    // An id that is still waiting keeps its record. Once its result was sent the entry is gone, so
    // the same id can be asked for again.
    if (id.empty() || m_indoorParkingPreLoadMaps.count(id) != 0) continue;
    VITREL_LOGI(kParkingTag, "IndoorParkingPreLoadList parkingID = %s", id.c_str());
    m_indoorParkingPreLoadMaps[id] = MakeRecord(id, kIndoorNoFloor);
  }
  return true;
}

void IndoorParkingManager::ClearIndoorParkingAllMaps() {
  if (scene_ != nullptr) {
    VITREL_LOGI(kParkingTag,
                "ClearIndoorParkingAllMaps,mode:%i,time:%i,state:%i, m_IndoorParkingActiveInfo size:%i, "
                "m_indoorParkingPreLoadMaps size:%i",
                ParamInt(kIndoorParamMapMode), ParamInt(kIndoorParamMapTime), ParamInt(kIndoorParamMapState),
                static_cast<int>(m_IndoorParkingActiveInfo.size()),
                static_cast<int>(m_indoorParkingPreLoadMaps.size()));
  }
  // The floor records go as well, so car parks listed later start without an old floor to animate
  // from.
  ResetFloorRecords();
  m_indoorParkingPreLoadMaps.clear();
  m_IndoorParkingActiveInfo.clear();
  ResetCurrentBuilding();
  EmptySourceLists();
  shown_.clear();
  areas_.clear();
}

// Matches the grids of the frame to the active list and reports each entry once: one without data
// is taken off the list, one that can be shown stays on it with its shown flag set. Other states
// are left for a later call.
void IndoorParkingManager::DealIndoorParkingActiveParkingCallBack(TileGroup* group) {
  if (group == nullptr) return;
  const bool level_reached = ParamBool(kIndoorParamParkingLevel);
  const size_t count = group->Count();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> base = group->GetAt(i);
    auto* grid = dynamic_cast<CZvCommonGrid*>(base.Get());
    CZvCommonGridResource* resource = grid == nullptr ? nullptr : grid->GetCurrentResource();
    if (resource == nullptr || grid->GetDataType() != kIndoorParkingDataType) continue;
    const std::string id = ParkingKeyText(grid->GetKey());
    auto found = m_IndoorParkingActiveInfo.find(id);
    if (found == m_IndoorParkingActiveInfo.end() || found->second->shown) continue;
    const int32_t state = resource->GetState();
    const int32_t floor = found->second->info.current_floor;
    // Missing data is reported whether or not the show level is reached. The resource is set back
    // to needing data, so that the no data state does not stay on it and answer a later listing of
    // the same car park.
    if (state == kIndoorStateNoData) {
      resource->SetState(vitrel::kTileNeedsData);
      SendShowState(id, kIndoorParkingNotShown, floor);
      m_IndoorParkingActiveInfo.erase(found);
      VITREL_LOGI(kParkingTag, "IndoorParkingShowCallBack parkingID = %s state = %d", id.c_str(),
                  kIndoorParkingNotShown);
    } else if (state == kIndoorStateShown && level_reached) {
      SendShowState(id, kIndoorParkingShown, floor);
      found->second->shown = true;
      VITREL_LOGI(kParkingTag, "IndoorParkingShowCallBack parkingID = %s state = %d", id.c_str(), kIndoorParkingShown);
    }
  }
}

// Ends each waiting preload with one result, either no data or parsed. Grids in another state are
// passed over, and their entries go on waiting.
void IndoorParkingManager::DealIndoorParkingPreLoadCallBack(const SeniorIndoorSource::CullResult& result) {
  if (m_indoorParkingPreLoadMaps.empty() || !result.groups) return;
  const size_t count = result.groups->Count();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> base = result.groups->GetAt(i);
    auto* grid = dynamic_cast<CZvCommonGrid*>(base.Get());
    CZvCommonGridResource* resource = grid == nullptr ? nullptr : grid->GetCurrentResource();
    if (resource == nullptr || grid->GetDataType() != kIndoorParkingPreloadType) continue;
    const std::string id = ParkingKeyText(grid->GetKey());
    auto found = m_indoorParkingPreLoadMaps.find(id);
    if (found == m_indoorParkingPreLoadMaps.end()) continue;
    IndoorParkingPreLoadState state;
    state.parkingID = id;
    const int32_t load_state = resource->GetState();
    if (load_state == kIndoorStateNoData) {
      VITREL_LOGI(kParkingTag, "IndoorParkingPreLoadCallBack parkingID = %s state = %d", id.c_str(), 0);
    } else if (load_state == kIndoorStateParsed) {
      // The status depends on the parsed state alone. If the resource holds no building with this
      // id, the result still reports success, with the floor lists as they were constructed.
      state.preLoadStatus = true;
      if (auto* holder = dynamic_cast<SeniorIndoorGridResource*>(resource)) {
        for (auto& entry : holder->Buildings()) {
          IndoorOverallBuilding* building = entry.second.Get();
          if (building == nullptr || building->info.building_id != id) continue;
          state.parkingFloors = building->info.parking_floors;
          state.floorIndexes = building->info.floor_numbers;
          state.floorNames = building->info.floor_names;
          break;
        }
      }
      VITREL_LOGI(kParkingTag, "IndoorParkingPreLoadCallBack parkingID = %s state = %d", id.c_str(), 1);
    } else {
      continue;
    }
    // Both outcomes reset the resource and remove the entry before the host is told, so a host
    // that asks for the same id again from within the notification gets a new entry.
    resource->SetState(vitrel::kTileNeedsData);
    m_indoorParkingPreLoadMaps.erase(found);
    if (IndoorObserver* observer = scene_ == nullptr ? nullptr : scene_->Observer())
      observer->onNotifyPreLoadIndoorParkingResult(state);
  }
}

// Starts a frame. The shown set is kept in view mode, because UpdateShownParkings compares the new
// frame with it; in the other cases it is cleared and IsParkingShown answers false.
void IndoorParkingManager::BeginVisibleTracking() {
  if (ParamBool(kIndoorParamParkingEnabled)) {
    visible_tracking_ = ParamInt(kIndoorParamCullMode) == kIndoorCullModeView;
    if (!visible_tracking_) shown_.clear();
  } else {
    visible_tracking_ = false;
    shown_.clear();
  }
  visible_.clear();
}

// A car park tracked twice in a frame keeps the later value. Only the ids matter for the
// comparison in UpdateShownParkings.
void IndoorParkingManager::TrackVisibleParking(const std::string& id, uint64_t value) {
  if (!visible_tracking_ || !IsParkingListed(id)) return;
  visible_[id] = value;
}

// An empty show list means no restriction, not that nothing may be shown.
bool IndoorParkingManager::IsParkingListed(const std::string& id) {
  const IndoorParkingConfigEntry* entry = ConfigEntry();
  if (entry == nullptr || entry->show_list.empty()) return true;
  return std::find(entry->show_list.begin(), entry->show_list.end(), id) != entry->show_list.end();
}

void IndoorParkingManager::UpdateShownParkings() {
  if (!visible_tracking_) return;
  // With equal sizes it is enough that each visible id is in the shown set. For visible A, C and
  // shown A, B the sizes match but C is missing, so the set is replaced.
  bool same = visible_.size() == shown_.size();
  for (const auto& entry : visible_) {
    if (!same) break;
    same = shown_.count(entry.first) != 0;
  }
  // An unchanged set still leads to a rebuild while no area exists, as the grids may not have been
  // ready when the set was first seen.
  if (same && !areas_.empty()) return;
  if (!same) {
    shown_.clear();
    for (const auto& entry : visible_) shown_.insert(entry.first);
  }
  RebuildParkingAreas();
}

// Grids that are not ready or have an empty box leave no area. The box and outline are copied, so
// an area does not depend on the grid afterwards.
void IndoorParkingManager::AddArea(SeniorIndoorFloorGrid* grid) {
  SeniorIndoorFloorResource* resource = ResourceOf(grid);
  if (resource == nullptr || !IsIndoorStateReady(resource->GetState())) return;
  if (ParkingRectEmpty(resource->bounds)) return;
  ParkingArea& area = areas_[ParkingGridId(grid)];
  std::copy(resource->bounds, resource->bounds + 4, area.rect);
  area.outline = resource->outline;
}

// Areas are keyed by building id, so a later call replaces an earlier one: the active grid wins
// over a candidate, and during a floor change the previous grid wins over both.
void IndoorParkingManager::RebuildParkingAreas() {
  areas_.clear();
  for (const auto& grid : Candidates()) AddArea(grid.Get());
  AddArea(ActiveGrid());
  if (animation.direction >= kIndoorFloorUp && animation.direction <= kIndoorFloorLastPhase) AddArea(PreviousGrid());
}

// True means the shape may stay. It is also the answer outside view mode and for a null or empty
// box, where there is nothing to compare.
bool IndoorParkingManager::IsClearOfParkingAreas(const int32_t rect[4], const int32_t* outline, int32_t count) {
  if (!visible_tracking_ || rect == nullptr || ParkingRectEmpty(rect)) return true;
  for (const auto& entry : areas_) {
    const ParkingArea& area = entry.second;
    if (!ParkingRectsOverlap(area.rect, rect)) continue;
    const size_t area_points = area.outline.size() / 2;
    // Without a usable outline on both sides the overlap of the boxes decides. This check also
    // keeps the cast of count and the subtraction below from wrapping, as negative counts and too
    // short areas end here.
    if (outline == nullptr || count < static_cast<int32_t>(kIndoorPolygonMinPoints) ||
        area_points < kIndoorPolygonMinPoints)
      return false;
    // The last stored pair of the area is left out; the edge loop closes the ring from the pair
    // before it to the first.
    if (IndoorParkingOutlinesIntersect(outline, static_cast<size_t>(count), area.outline.data(), area_points - 1))
      return false;
  }
  return true;
}

// With a current POI the default of the config does not matter. The display state counts only in
// view mode; in list mode the app's list has already chosen.
bool IndoorParkingManager::IsIndoorShowEnabled() {
  const IndoorParkingConfigEntry* entry = ConfigEntry();
  const bool listed = entry == nullptr || entry->show_default;
  if (CurrentPoiId().empty() && !listed) return false;
  if (ParamInt(kIndoorParamCullMode) != kIndoorCullModeView) return true;
  return ParamBool(kIndoorParamDisplayState);
}

// Like IsIndoorShowEnabled but for one building: without the config default only the building of
// the current POI passes.
bool IndoorParkingManager::IsBuildingShowEnabled(const std::string& id) {
  const IndoorParkingConfigEntry* entry = ConfigEntry();
  const bool allowed = (entry != nullptr && entry->show_default) || id == CurrentPoiId();
  if (!allowed) return false;
  if (ParamInt(kIndoorParamCullMode) == kIndoorCullModeView) return ParamBool(kIndoorParamDisplayState);
  return true;
}

}  // namespace maco
