/*
 * Turns the view of a visit into the list of map grid keys that cover it. A visit carries its
 * inputs in parameter slots, which the free functions here read and write; the visitor's DoVisit
 * checks them, and the view functions pick the quad and rectangle for the data type. The key group
 * functions then settle level and limits, ask the framework's shared cull results for an equal
 * earlier answer, and walk a spiral of tiles when there is none. The key groups they return stay
 * owned by those shared results, so callers copy what they want to change.
 */
#include "map_base/core/cull/base_cull_visitor.h"

#include <math.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "map_base/core/grid/cull_collector.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace maco {
namespace {

constexpr double kRadiansToDegrees = 180.0 / M_PI;
constexpr double kRightAngleDegrees = 90.0;

// Negative zooms and NaN become 0, since converting them to unsigned is undefined; fractions are
// cut, so 15.9 gives 15.
uint32_t ZoomToUnsigned(float zoom) { return zoom > 0.0f ? static_cast<uint32_t>(zoom) : 0u; }

// The state machine and the cull results of the visit's framework; false
// (logged for `visitor`) without either.
bool FindCullStores(const void* visitor, vitrel::VisitorParameter* param, vitrel::StateMachine** states,
                    CullResultContainer** results) {
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  *states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  CullServices* services = GetCullServices(framework);
  *results = services != nullptr ? services->GetCullResults() : nullptr;
  if (*states == nullptr || *results == nullptr) {
    VITREL_LOGE(kLogTagMaps, "[this=%p]no state machine or cull results", visitor);
    return false;
  }
  return true;
}

// ReadCullLimits for the data type, logged for `visitor` when they are missing.
bool ReadLoggedCullLimits(const void* visitor, vitrel::StateMachine* states, uint32_t dataType, int32_t* max_grid,
                          int32_t* sort_count) {
  if (ReadCullLimits(states, dataType, *max_grid, *sort_count)) return true;
  VITREL_LOGE(kLogTagMaps, "[this=%p]cull failed! maxGridSize = %d nMaxSortedArrayCount = %d", visitor, *max_grid,
              *sort_count);
  return false;
}

// The caller still has to fill in the rectangle, the bound and, for longitude/latitude grids, the
// corner cut before storing the result, because later lookups are made by these values.
std::unique_ptr<CullResult> NewCullResult(int32_t level, int32_t max_grid, int32_t sort_count) {
  auto result = std::make_unique<CullResult>();
  result->level = level;
  result->maxGridSize = max_grid;
  result->sortCount = sort_count;
  return result;
}

}  // namespace

CullServices* GetCullServices(const vitrel::Framework* framework) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  return slots != nullptr ? static_cast<CullServices*>(slots[kCullServicesUserSlot]) : nullptr;
}

FrameMapState LoadFrameMapState(const vitrel::Framework* framework) {
  const CullServices* services = GetCullServices(framework);
  return services != nullptr ? services->LoadFrameMapState() : FrameMapState();
}

// Once cull services are installed, their frame state answers alone and the state machine is not
// asked, even where the two differ. FrameZoom and FrameDensity choose in the same way.
bool FrameSwitch(const vitrel::Framework* framework, int32_t id) {
  if (const CullServices* services = GetCullServices(framework)) return services->LoadFrameMapState().switches.Get(id);
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

float FrameZoom(const vitrel::Framework* framework) {
  if (const CullServices* services = GetCullServices(framework)) return services->LoadFrameMapState().zoom;
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetFloat(vitrel::kFloatStateZoom) : 0.0f;
}

float FrameDensity(const vitrel::Framework* framework) {
  if (const CullServices* services = GetCullServices(framework)) return services->LoadFrameMapState().density;
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetFloat(vitrel::kFloatStateDensity) : 0.0f;
}

// Keeps a bare pointer, so the services must stay alive while they are in the slot. Passing null
// empties it, and the three getters above then fall back to the state machine.
bool SetCullServices(vitrel::Framework* framework, CullServices* services) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  if (slots == nullptr) return false;
  slots[kCullServicesUserSlot] = services;
  return true;
}

// Untyped because the visitors use the slot differently: the base visitor reads a TileGroup there,
// ScreenCullVisitor a KeyGroup.
void* GetCullTileGroup(const vitrel::VisitorParameter* param) { return param != nullptr ? param->GetSlotA() : nullptr; }

uint32_t GetCullDataType(const vitrel::VisitorParameter* param) {
  return param != nullptr ? static_cast<uint32_t>(param->GetSlotD()) : 0u;
}

const CullSettings* GetCullSettings(const vitrel::VisitorParameter* param) {
  return param != nullptr ? static_cast<const CullSettings*>(param->GetSlotE()) : nullptr;
}

void SetCullInputs(vitrel::VisitorParameter* param, uint32_t dataType, const CullSettings* settings) {
  if (param == nullptr) return;
  param->SetSlotD(static_cast<int32_t>(dataType));
  param->SetSlotE(const_cast<CullSettings*>(settings));
}

TileSource* GetCullSource(const vitrel::VisitorParameter* param) {
  return param != nullptr ? static_cast<TileSource*>(param->GetSlotF()) : nullptr;
}

TileGroup* InputGroupOf(const vitrel::VisitorParameter* param) {
  if (param == nullptr) return nullptr;
  return reinterpret_cast<TileGroup*>(static_cast<intptr_t>(param->GetSlotB()));
}

// The slot is a 64-bit integer, so the pointer goes through intptr_t, and InputGroupOf undoes the
// same casts. An integer holds no reference: the group must live as long as the slot is read.
void SetInputGroup(vitrel::VisitorParameter* param, TileGroup* group) {
  if (param == nullptr) return;
  param->SetSlotB(static_cast<int64_t>(reinterpret_cast<intptr_t>(group)));
}

int64_t GetCullFrameTime(const vitrel::VisitorParameter* param) {
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  return framework != nullptr ? framework->GetFrameRecord().logic_begin_ms.load() : 0;
}

void KeepCulledGrid(vitrel::VisitorParameter* param, TileGroup* group, GridBase* grid) {
  if (group == nullptr || grid == nullptr) return;
  group->Append(grid);
  if (CullCollector* collector = GetCullCollector(param)) collector->AddResult(grid);
}

// Reports grids that are already in the group, so unlike KeepCulledGrid it appends nothing. The
// group's lock is held during the whole loop.
void RecordKeptGroup(vitrel::VisitorParameter* param, TileGroup* group) {
  CullCollector* collector = GetCullCollector(param);
  if (collector == nullptr || group == nullptr) return;
  group->WithLock([collector](TileGroup::Grids& grids) {
    for (const vitrel::SmartPtr<GridBase>& grid : grids) collector->AddResult(grid.Get());
  });
}

// Looking straight down, dir.z is -1, which gives elevation 90 and pitch 0; a level view gives 0
// and 90. An up vector along -y is rotation 0, and along +x it is 90.
CameraPosture GetCameraPosture(const vitrel::Camera& camera) {
  const vitrel::Vector3f& dir = camera.GetDirection();
  const vitrel::Vector3f& up = camera.GetUp();
  // Rounding can leave dir.z slightly beyond 1 in size, and asin would then give NaN.
  const double down = std::max(-1.0, std::min(1.0, static_cast<double>(-dir.z)));
  const double elevation = asin(down) * kRadiansToDegrees;
  const double rotation = atan2(static_cast<double>(up.x), static_cast<double>(-up.y)) * kRadiansToDegrees;
  return CameraPosture{elevation, kRightAngleDegrees - elevation, rotation};
}

// Appends to `grids` without clearing it and returns how many nodes were newly made, not how many
// were listed. A key whose node is missing and cannot be created is skipped, and the loop goes on.
size_t FindOrCreateGrids(GridTable& table, const KeyGroup& keys, uint32_t dataType, int32_t styleLevel,
                         int64_t frameTimeMs, const GridCreator& create,
                         std::vector<vitrel::SmartPtr<vitrel::ResourceNode>>& grids) {
  size_t created = 0;
  for (GridKey k : keys) {
    // Type and style level are part of the key, so one tile has a separate node for each pair.
    // Wrapping x gives tiles a whole world apart the same key, which is why the list is searched
    // before a node is added.
    const GridKey data_key = MakeGridKeyEx(GridKeyLevel(k), WrapGridKeyX(k), GridKeyY(k), dataType, styleLevel);
    vitrel::SmartPtr<vitrel::ResourceNode> grid = table.Find(data_key);
    if (!grid) {
      grid = create ? create(dataType) : nullptr;
      if (!grid) continue;
      // Add receives just the node, so the guid must be set first for a later Find by this key.
      grid->SetGuid(data_key);
      table.Add(grid.Get());
      ++created;
    }
    // Done for found nodes as well as new ones, so a grid that stays in view keeps being renewed.
    grid->SetLifetime(kVisibleGridLifetimeMs);
    grid->SetTime(frameTimeMs);
    const bool listed = std::any_of(grids.begin(), grids.end(),
                                    [&grid](const vitrel::SmartPtr<vitrel::ResourceNode>& g) { return g == grid; });
    if (!listed) grids.push_back(grid);
  }
  return created;
}

bool CZvMapBaseCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  // GetCullSettings answers null for a null param, so this test has to come before param is
  // dereferenced below.
  if (GetCullSettings(param) == nullptr || GetCullTileGroup(param) == nullptr) return false;
  const CullServices* services = GetCullServices(param->GetFramework());
  return services != nullptr && services->IsDataTypeVisible(GetCullDataType(param));
}

bool CZvMapBaseCullVisitor::UpdateGrids(vitrel::VisitorParameter* param) {
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  if (group == nullptr) return true;
  group->WithLock([param](TileGroup::Grids& grids) {
    for (const vitrel::SmartPtr<GridBase>& grid : grids) grid->Update(param);
  });
  return true;
}

bool CZvMapBaseCullVisitor::GetCullLimits(vitrel::StateMachine* states, int32_t& maxGrid, int32_t& sortCount,
                                          uint32_t dataType) {
  return ReadCullLimits(states, dataType, maxGrid, sortCount);
}

// Changes the quad in place. Callers need the answer: their tile range comes from the unextended
// rectangle, so after an extension the walk must ignore that range or it could lose the added
// tiles.
bool CZvMapBaseCullVisitor::ExtendNearEdge(vitrel::VisitorParameter* param, ViewQuad& quad) {
  const CullSettings* settings = GetCullSettings(param);
  if (settings == nullptr || !settings->extendNearEdge) return false;
  ExtendQuadNearEdge(quad);
  return true;
}

// Leaves the centre as it came, the middle of the tile range, when there is no camera, the view is
// too level or the limits are missing. The limits are those of kFixCenterDataType, whatever type
// is being culled.
void CZvMapBaseCullVisitor::FixCenter(vitrel::StateMachine* states, int32_t& cx, int32_t& cy, const ViewQuad& quad,
                                      int32_t shift, vitrel::Camera* camera) {
  if (camera == nullptr) return;
  const CameraPosture posture = GetCameraPosture(*camera);
  // The field of view is compared as the camera keeps it (radians), so every
  // view but a nearly level one is corrected.
  if (!(posture.elevation > kFixCenterElevationFactor * camera->GetFovy())) return;
  int32_t max_grid = 0;
  int32_t sort_count = 0;
  if (!GetCullLimits(states, max_grid, sort_count, kFixCenterDataType)) {
    VITREL_REPORT(kLogTagMaps, "[this=%p]FixCenter failed! maxGridCount = %d maxSortCount = %d",
                  static_cast<void*>(this), max_grid, sort_count);
    return;
  }
  NearEdgeCenter(quad, shift, sort_count, cx, cy);
}

// A data level of 0 in the settings means that none is fixed and the level follows from type and
// zoom. The value is not checked here; callers test its range.
int32_t CZvMapBaseCullVisitor::CoveringLevel(vitrel::VisitorParameter* param, uint32_t zoom) const {
  const CullSettings* settings = GetCullSettings(param);
  if (settings != nullptr && settings->dataLevel != 0) return settings->dataLevel;
  return GetDataLevel(GetCullDataType(param), zoom);
}

// Gathers values for the report and changes nothing. `param` is used unchecked, since callers get
// here after FindCullStores, which rejects null; without a camera the initial values are printed.
void CZvMapBaseCullVisitor::ReportEmpty(const char* kind, vitrel::VisitorParameter* param, int32_t zoom,
                                        const RectD& rect) {
  vitrel::Camera* camera = param->GetCamera();
  vitrel::Vector3d centre{0, 0, 0};
  vitrel::Vector2f projection{0, 0};
  vitrel::CameraViewport viewport;
  CameraPosture posture{0, 0, 0};
  if (camera != nullptr) {
    centre = camera->GetOrigin();
    projection = camera->GetProjectionCenter();
    viewport = camera->GetViewport();
    posture = GetCameraPosture(*camera);
  }
  VITREL_REPORT(kLogTagMaps,
                "[this=%p]%s cull failed! type = %d, level = %u, center = [%f,%f], project = [%f,%f], "
                "bound = [%f,%f,%f,%f], viewport = [%d,%d,%d,%d], posture = [%f,%f,%f]",
                static_cast<void*>(this), kind, static_cast<int>(GetCullDataType(param)), static_cast<unsigned>(zoom),
                centre.x, centre.y, static_cast<double>(projection.x), static_cast<double>(projection.y), rect.x0,
                rect.y0, rect.x1, rect.y1, viewport.x, viewport.y, viewport.width, viewport.height, posture.elevation,
                posture.pitch, posture.rotation);
}

// Null means that the cull could not be done; an empty group means that it was done and no tile
// was found.
const KeyGroup* CZvMapBaseCullVisitor::CullWorldGridKeyGroup(vitrel::VisitorParameter* param, const ViewQuad& quad,
                                                             const RectD& rect) {
  vitrel::StateMachine* states = nullptr;
  CullResultContainer* results = nullptr;
  if (!FindCullStores(this, param, &states, &results)) return nullptr;
  const int32_t zoom = GetVisibleArea(param).integerZoom;
  const int32_t level = CoveringLevel(param, zoom > 0 ? static_cast<uint32_t>(zoom) : 0u);
  if (level < 0 || level > kMaxCoveringLevel) {
    VITREL_LOGE(kLogTagMaps, "[this=%p]no covering level: type = %d, zoom = %d, level = %d", static_cast<void*>(this),
                static_cast<int>(GetCullDataType(param)), zoom, level);
    return nullptr;
  }

  // A copy, because the extension must not reach the original quad, which FixCenter still needs
  // below.
  ViewQuad view = quad;
  const bool extended = ExtendNearEdge(param, view);
  const RectD bound = BoundingRect(view.p, 4);
  const TileRange range = WorldTileRange(rect, level);

  int32_t max_grid = 0;
  int32_t sort_count = 0;
  if (!ReadLoggedCullLimits(this, states, GetCullDataType(param), &max_grid, &sort_count)) return nullptr;
  // The data type is not among the values compared, so types with equal level, view and limits can
  // share one result. Type and style are put into the keys later, by FindOrCreateGrids or
  // ScreenCullVisitor.
  if (CullResult* found = results->FindCullResult(level, rect, bound, 0.0f, max_grid, sort_count, kVisitorGuidWorld)) {
    return &found->keyGroup;
  }

  std::unique_ptr<CullResult> result = NewCullResult(level, max_grid, sort_count);
  result->rect = rect;
  result->bound = bound;

  const int32_t shift = kWorldUnitsLevelBits - level;
  CoveringWalk walk;
  walk.level = level;
  // Summed in 64 bits, as two large 32-bit indices could overflow. The half is rounded down: 4 and
  // 7 give 11 >> 1 = 5.
  walk.centerX = static_cast<int32_t>((static_cast<int64_t>(range.minX) + range.maxX) >> 1);
  walk.centerY = static_cast<int32_t>((static_cast<int64_t>(range.minY) + range.maxY) >> 1);
  FixCenter(states, walk.centerX, walk.centerY, quad, shift, param->GetCamera());
  walk.range = range;
  walk.ignoreRange = extended;
  walk.maxGrid = max_grid;
  walk.sortCount = sort_count;
  walk.lonLatGrid = false;
  walk.polygon = view.p;
  walk.polygonCount = 4;
  walk.bound = bound;
  WalkCoveringSpiral(walk, result->keyGroup);

  // An empty result is reported but stored all the same, so an equal later lookup can be answered
  // without another walk or report.
  if (result->keyGroup.empty()) ReportEmpty("world", param, zoom, rect);
  CullResult* stored = results->InsertCullResult(std::move(result), kVisitorGuidWorld,
                                                 static_cast<MapDataSourceType>(GetCullDataType(param)));
  return &stored->keyGroup;
}

// May extend the caller's quad, so CullLonlatView passes a copy. Unlike the world version it uses
// the style zoom, lets the corner cut shape the polygon, and leaves the walk's centre in the
// middle of the range.
const KeyGroup* CZvMapBaseCullVisitor::CullLonlatGridKeyGroup(vitrel::VisitorParameter* param, ViewQuad& quad,
                                                              const RectD& rect) {
  vitrel::StateMachine* states = nullptr;
  CullResultContainer* results = nullptr;
  if (!FindCullStores(this, param, &states, &results)) return nullptr;
  const uint32_t zoom = ZoomToUnsigned(GetVisibleArea(param).styleZoom);
  const int32_t level = CoveringLevel(param, zoom);
  // Having no data level is an ordinary outcome here, so it returns without the log line that an
  // out of range level gets.
  if (level == kNoDataLevel) return nullptr;
  if (level < 0 || level > kMaxCoveringLevel) {
    VITREL_LOGE(kLogTagMaps, "[this=%p]no covering level: type = %d, zoom = %u, level = %d", static_cast<void*>(this),
                static_cast<int>(GetCullDataType(param)), zoom, level);
    return nullptr;
  }

  const bool extended = ExtendNearEdge(param, quad);
  const RectD bound = BoundingRect(quad.p, 4);

  int32_t max_grid = 0;
  int32_t sort_count = 0;
  if (!ReadLoggedCullLimits(this, states, GetCullDataType(param), &max_grid, &sort_count)) return nullptr;
  if (CullResult* found =
          results->FindCullResult(level, rect, bound, corner_cut_, max_grid, sort_count, kVisitorGuidLonLat)) {
    return &found->keyGroup;
  }

  std::unique_ptr<CullResult> result = NewCullResult(level, max_grid, sort_count);
  result->cornerCut = corner_cut_;
  result->rect = rect;
  result->bound = bound;

  // The walk keeps a bare pointer to this array, so it has to live until WalkCoveringSpiral
  // returns.
  ViewPoint polygon[kMaxCoveringPolygon];
  const size_t count = BuildCoveringPolygon(quad, corner_cut_, polygon);
  const TileRange range = LonLatTileRange(rect, level);
  CoveringWalk walk;
  walk.level = level;
  walk.centerX = static_cast<int32_t>((static_cast<int64_t>(range.minX) + range.maxX) >> 1);
  walk.centerY = static_cast<int32_t>((static_cast<int64_t>(range.minY) + range.maxY) >> 1);
  walk.range = range;
  walk.ignoreRange = extended;
  walk.maxGrid = max_grid;
  walk.sortCount = sort_count;
  walk.lonLatGrid = true;
  walk.polygon = polygon;
  walk.polygonCount = count;
  walk.bound = bound;
  WalkCoveringSpiral(walk, result->keyGroup);

  if (result->keyGroup.empty()) ReportEmpty("lonlat", param, static_cast<int32_t>(zoom), rect);
  CullResult* stored = results->InsertCullResult(std::move(result), kVisitorGuidLonLat,
                                                 static_cast<MapDataSourceType>(GetCullDataType(param)));
  return &stored->keyGroup;
}

const KeyGroup* CZvMapBaseCullVisitor::CullWorldView(vitrel::VisitorParameter* param) {
  const FamilyView& view = GetVisibleArea(param).ForDataType(GetCullDataType(param));
  if (!view.known) return nullptr;
  return CullWorldGridKeyGroup(param, view.quad, view.worldRect);
}

const KeyGroup* CZvMapBaseCullVisitor::CullLonlatView(vitrel::VisitorParameter* param) {
  const FamilyView& view = GetVisibleArea(param).ForDataType(GetCullDataType(param));
  if (!view.known) return nullptr;
  ViewQuad quad = view.quad;
  return CullLonlatGridKeyGroup(param, quad, view.lonLatRect);
}

bool ScreenCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  if (!CZvMapBaseCullVisitor::DoVisit(param)) return false;
  KeyGroup* list = static_cast<KeyGroup*>(GetCullTileGroup(param));
  vitrel::Framework* framework = param->GetFramework();
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // From this counter value on, the keys already listed are kept and no culling is done. An empty
  // list is still culled, as there is nothing to keep.
  if (states != nullptr && states->GetInt(vitrel::kIntStateFrameCounter) >= kKeepKeysChangeState && !list->empty()) {
    return true;
  }
  const KeyGroup* keys = CullWorldView(param);
  // A failed or empty cull leaves the previous keys in the list, and the visit still succeeds.
  if (keys != nullptr && !keys->empty()) {
    const int32_t style_level = static_cast<int32_t>(ZoomToUnsigned(GetVisibleArea(param).styleZoom));
    const uint32_t data_type = GetCullDataType(param);
    list->clear();
    for (GridKey k : *keys) list->push_back(GridKeyWithStyle(k, data_type, style_level));
  }
  return true;
}

// Overridden because slot A holds a KeyGroup here, which the base method would treat as a
// TileGroup.
bool ScreenCullVisitor::UpdateGrids(vitrel::VisitorParameter* param) {
  (void)param;
  return true;
}

}  // namespace maco
