/*
 * Carries a POI tile from a cached record to labels that can be queried. An update of a requested
 * grid looks in the cache and moves the resource to one of three states: needs data, no data, or
 * expansion entrusted. The parser then reads the record, and its expander passes each label item
 * to the resource, which files it in a plain list or in a spatial index according to the tile's
 * level. The resource has one label list for both cases, so for an indexed tile that list holds
 * only what the latest query put there.
 */
#include "map_base/poi/poi_grid.h"

#include <inttypes.h>

#include <algorithm>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/effect/map_core_component.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/bmd_data_parser.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/poi/poi_constants.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace maco {

namespace {

constexpr char kPoiLogTagTask[] = "task";
constexpr char kPoiLogTagBmd[] = "bmd";
constexpr int32_t kPoiMsPerSecond = 1000;

// Gives null without a framework or when its cull services are of another type; callers have to
// allow for both.
CoreUserParameter* PoiCoreParameter(const vitrel::Framework* framework) {
  return framework != nullptr ? dynamic_cast<CoreUserParameter*>(GetCullServices(framework)) : nullptr;
}

// The frame's switch: the tiles are parsed on the map worker while the
// logic thread writes the states.
bool PoiEngineBool(vitrel::Framework* framework, int32_t id) { return FrameSwitch(framework, id); }

// The POI expansion task (its own pool category, priority and task type)
// for a source that makes none.
vitrel::SmartPtr<TileExpandTask> MakePoiExpandTask(CZvCommonGrid* grid, vitrel::Framework* framework) {
  return vitrel::SmartPtr<TileExpandTask>::Adopt(new TileExpandTask(
      framework, grid->GetDataType(), kPoiExpandCategory, kPoiExpandPriority, static_cast<int32_t>(kPoiTaskType)));
}

}  // namespace

// ---------------------------------------------------------------------------
// PoiGridResource

PoiGridResource::PoiGridResource(Clock clock) : CZvCommonGridResource(clock) {}

PoiGridResource::~PoiGridResource() {
  labels_.items.clear();
  labels_.records.clear();
  index_.reset();
}

bool PoiGridResource::Create(vitrel::MemoryUsageParameter* /*parameter*/) { return true; }

int32_t PoiGridResource::TileLevel() const {
  const uint64_t key = GetFullKey();
  // A style level of 0 counts as unset. A key of level 16 with style level 18 therefore counts as
  // 18 and its labels go to the index.
  const int32_t style_level = GridKeyStyleLevel(key);
  return style_level != 0 ? style_level : GridKeyLevel(key);
}

GridRect PoiGridResource::Bounds() const {
  CZvCommonGrid* grid = GetGrid();
  if (grid == nullptr) return GridRect{0, 0, 0, 0};
  // Longitude/latitude tiles give their north edge as the top; the index
  // works from the smaller corner.
  const GridRect& b = grid->GetBounds();
  // For example, left 10, top 50, right 20, bottom 40 becomes 10, 40, 20, 50. Widths and heights
  // taken from the result are thus not negative.
  return GridRect{std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
                  std::max(b.top, b.bottom)};
}

void PoiGridResource::AddLabel(veld::BaseLabelItem* item) {
  if (item == nullptr) return;
  const int32_t level = TileLevel();
  // An existing index wins over the level, so the labels of one tile are not split between list
  // and index if the level changes between calls.
  if (level < kPoiIndexMinLevel && index_ == nullptr) {
    labels_.items.emplace_back(item);
    return;
  }
  const GridRect bounds = Bounds();
  if (index_ == nullptr) {
    // Widens before subtracting: an extent from -2000000000 to 2000000000 is 4000000000, more than
    // a signed 32-bit difference can hold.
    const float width = static_cast<float>(static_cast<int64_t>(bounds.right) - bounds.left);
    const float height = static_cast<float>(static_cast<int64_t>(bounds.bottom) - bounds.top);
    index_ = std::make_unique<PoiLabelIndex>(width, height, level);
  }
  double x = 0.0;
  double y = 0.0;
  item->GetPosition(&x, &y);
  // Positions are stored relative to the smaller corner, and QueryLabels has to use the same
  // origin. The subtraction is done in double, so narrowing to float affects only the small
  // offset.
  index_->Add(item, static_cast<float>(x - bounds.left), static_cast<float>(y - bounds.top));
}

PointLabelList* PoiGridResource::QueryLabels(double min_x, double min_y, double max_x, double max_y) {
  // The negated comparisons also catch NaN. On an indexed tile this path returns the result of the
  // previous query unchanged.
  if (index_ == nullptr || !(min_x < max_x) || !(min_y < max_y)) return &labels_;
  // Cleared before the overlap test, so a rectangle that misses the tile gives an empty list and
  // not the last result. The returned pointer is to the member list, so the next query overwrites
  // what a caller still holds.
  labels_.items.clear();
  const GridRect bounds = Bounds();
  const double left = std::max(min_x, static_cast<double>(bounds.left));
  const double top = std::max(min_y, static_cast<double>(bounds.top));
  const double right = std::min(max_x, static_cast<double>(bounds.right));
  const double bottom = std::min(max_y, static_cast<double>(bounds.bottom));
  // Equality passes: a rectangle that only touches the tile's edge is still queried, and the
  // margin gives it some area.
  if (!(left <= right) || !(top <= bottom)) return &labels_;
  // Relative to the tile origin in whole units, with a margin for labels
  // whose anchor lies just outside.
  const double rel_min_x = static_cast<double>(static_cast<int64_t>(left - bounds.left)) - kPoiQueryMargin;
  // With a tile top of 1000, a clipped top of 1100.7 gives 100 - 10 = 90 and a clipped bottom of
  // 1200.9 gives 200 + 10 = 210. At the tile's own edge the lower bound becomes -10.
  const double rel_min_y = static_cast<double>(static_cast<int64_t>(top - bounds.top)) - kPoiQueryMargin;
  const double rel_max_x = static_cast<double>(static_cast<int64_t>(right - bounds.left)) + kPoiQueryMargin;
  const double rel_max_y = static_cast<double>(static_cast<int64_t>(bottom - bounds.top)) + kPoiQueryMargin;
  index_->Query(rel_min_x, rel_min_y, rel_max_x, rel_max_y, &labels_.items);
  return &labels_;
}

// ---------------------------------------------------------------------------
// PoiGrid

PoiGrid::PoiGrid(TileSource* source) : CZvCommonGrid(source) { SetDataType(kPoiDataType); }

PoiGrid::~PoiGrid() = default;

vitrel::SmartPtr<CZvCommonGridResource> PoiGrid::CreateGridResource() {
  auto resource = vitrel::MakeSmart<PoiGridResource>();
  // The resource needs its grid for Bounds, and the parser reaches the grid's bounds and exempt
  // flag through it.
  resource->BindGrid(this);
  return vitrel::SmartPtr<CZvCommonGridResource>(resource.Get());
}

// Runs no query: an indexed tile returns what the last QueryLabels left. Null when the current
// resource is not a POI resource.
PointLabelList* PoiGrid::GetLabels() {
  auto* resource = dynamic_cast<PoiGridResource*>(GetCurrentResource());
  return resource != nullptr ? resource->GetLabelList() : nullptr;
}

bool PoiGrid::IsDataExpired() {
  TileSource* source = GetSource();
  TileSourceAttr* attributes = source != nullptr ? source->GetSourceAttr() : nullptr;
  const int64_t global = attributes != nullptr ? attributes->GetDataVersion(kPoiDataType) : 0;
  if (IsVersionExempt()) return false;
  const int64_t own = GetDataVersion();
  // Any difference counts, not only a newer version: own 120 expires against 121 and against 119.
  // A 0 on either side means there is nothing to compare, so the tile stays.
  const bool expired = own != 0 && global > 0 && global != own;
  if (expired) {
    LoadLog(8u, kPoiLogTagBmd, __PRETTY_FUNCTION__, __LINE__,
            "[this=%p]BmdVersion Expired\xEF\xBC\x9A%" PRIu64 ", m_uBmdVersion=%d, globalBmdVersion=%d ",
            static_cast<void*>(this), GetKey(), static_cast<int32_t>(own), static_cast<int32_t>(global));
  }
  return expired;
}

void PoiGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  // The POI gate: while the start has finished and the camera has just
  // moved (at most one frame since), the view's map-core component may hold
  // the POI grids back for the frame.
  vitrel::Framework* framework = GridFramework();
  // Without a state machine or a component the gate is passed over and the update goes on.
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states != nullptr && states->GetBool(vitrel::kBoolStateStartFinished) &&
      states->GetInt(vitrel::kIntStateFramesSinceChange) <= kPoiGateMaxFrames) {
    vitrel::SmartPtr<MapCoreComponent> component = FindMapCoreComponent(framework);
    // Leaves before the cache lookup and the common step, so a held-back grid keeps its state for
    // this frame.
    if (component && !component->PassPoiGate()) return;
  }
  auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource);
  // Done before the common step, which then sees the state set here. Other states skip the lookup,
  // so a record is not entrusted again on every update.
  if (grid_resource != nullptr && grid_resource->GetState() == vitrel::kTileRequested) TakeFromCache(grid_resource);
  CZvCommonGrid::UpdateImp(param, resource);
}

void PoiGrid::TakeFromCache(CZvCommonGridResource* resource) {
  vitrel::SmartPtr<CZvCommonGridData> record;
  // On false the state is left as it is. True may still come with a null record, which is handled
  // below as missing data.
  if (!TakeCachedGridRecord(this, resource, GetDataType(), &record)) return;
  CoreUserParameter* core = PoiCoreParameter(GridFramework());
  // A record in another language than the current view texts is not used. Without a core parameter
  // the language is not compared and the record is accepted.
  const bool other_version =
      core != nullptr && record != nullptr && record->GetLanguage() != core->GetViewTexts().GetLanguage();
  if (record == nullptr || other_version) {
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  // The version goes to both grid and resource; IsDataExpired later compares the grid's copy.
  SetDataVersion(record->GetVersion());
  resource->SetDataVersion(record->GetVersion());
  SetAttributeA(record->GetAttribute());
  SetVersionExempt(record->IsVersionExempt());
  if (record->HasNoData()) {
    resource->SetState(vitrel::kTileNoData);
    // An empty record gets the current time in place of its own. The division comes before the
    // cast, so 5500 ms becomes 5 s and only the seconds have to fit 32 bits.
    SetDataTime(static_cast<int32_t>(GetTime() / kPoiMsPerSecond));
    return;
  }
  // Set before the hand-over, because a refusal changes the state again and setting it afterwards
  // would hide that.
  resource->SetState(vitrel::kTileExpansionEntrusted);
  SetDataTime(record->GetDataTime());
  Entrust(resource, record.Get());
}

void PoiGrid::Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record) {
  // Nobody will expand a refused tile: it must not stay "expanding" for good.
  if (!EntrustGridExpansion(this, GridFramework(), resource, record, static_cast<uint32_t>(GetDataType()),
                            MakePoiExpandTask)) {
    return;
  }
  // Reached only on success. The record is still readable here, as the caller's smart pointer
  // holds it during the call.
  LoadLog(8u, kPoiLogTagTask, __PRETTY_FUNCTION__, __LINE__,
          "[this=%p]TileExpandTask, Entrust success key(%" PRIu64 "), dataSize(%d)", static_cast<void*>(this), GetKey(),
          record->GetDataSize());
}

// ---------------------------------------------------------------------------
// PoiPointExpand

PoiPointExpand::PoiPointExpand(vitrel::Framework* framework, PoiGridResource* resource, const PointTileInfo& tile)
    : CZvBmdCommonPointExpand(framework, tile), resource_(resource) {}

PoiPointExpand::~PoiPointExpand() = default;

void PoiPointExpand::AddToGrid(const LabelRecord& record, veld::BaseLabelItem* item) {
  (void)record;
  // The item is dropped when the expander has no resource.
  if (resource_ != nullptr) resource_->AddLabel(item);
}

int32_t PoiPointExpand::LabelKindBase() const { return kPoiLabelKind; }

PointLabelList* PoiPointExpand::LabelList() { return resource_ != nullptr ? resource_->GetLabelList() : nullptr; }

bool PoiPointExpand::IsHeaderParsed() const { return resource_ != nullptr && resource_->IsHeaderParsed(); }

// ---------------------------------------------------------------------------
// PoiTileParser

bool PoiTileParser::Parse(vitrel::Framework* framework, PoiGridResource* resource, CZvCommonGridData* record,
                          bool full) {
  if (resource == nullptr || record == nullptr) return false;
  const uint64_t key = resource->GetFullKey();
  GridRect bounds{0, 0, 0, 0};
  // These are the grid's bounds as they stand, not the reordered ones from Bounds, so top may be
  // greater than bottom.
  if (CZvCommonGrid* grid = resource->GetGrid()) bounds = grid->GetBounds();
  // The declaration order matters: locals are destroyed in reverse, so the expander outlives the
  // observer that points to it, and both outlive the list and the parser.
  std::unique_ptr<PoiPointExpand> expander;
  std::unique_ptr<BmdPointObserver> observer;
  bmd::ObserverList observers;
  if (PoiEngineBool(framework, kPoiBoolPointLabels)) {
    PointTileInfo tile;
    tile.resource_key = resource->GetGuid();
    tile.label_level = resource->TileLevel();
    tile.zoom = static_cast<int32_t>(resource->GetStyleLevelValue());
    // A style level value of 0 means unset. A tile of level 16 without a style level is expanded
    // with zoom 16.
    if (tile.zoom == 0) tile.zoom = tile.label_level;
    // An empty record language leaves the tile info's default in place.
    if (!record->GetLanguage().empty()) tile.language = record->GetLanguage();
    expander = std::make_unique<PoiPointExpand>(framework, resource, tile);
    CZvCommonGrid* grid = resource->GetGrid();
    expander->keep = grid != nullptr && grid->IsVersionExempt();
    observer = std::make_unique<BmdPointObserver>(framework, expander.get(), key, bounds);
    observers.point = observer.get();
  }
  // With the switch off the parser still runs over the record, but no point observer is attached
  // and no label reaches the resource.
  CZvBmdCommonDataParser parser(&observers, kPoiBmdParseKindPoints);
  return parser.Parse(record, full) != nullptr;
}

void* PoiTileParser::DoParse(vitrel::ParserParameter* param) {
  // Null is returned only for a missing parameter or a resource of another type. A failed parse
  // still returns the resource.
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<PoiGridResource*>(param->resource);
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  if (resource == nullptr) return nullptr;
  const bool full = param->value_d != 0;
  const uint64_t key = resource->GetFullKey();
  if (full) {
    // Must come before Parse, which reads this value as the zoom.
    resource->SetStyleLevelValue(static_cast<float>(GridKeyStyleLevel(key)));
    if (record != nullptr && !record->HasNoData() && record->GetDataSize() > 0) {
      // Failure shows in the empty flag: it is set when the parse returns nothing and, below, when
      // there is no record or no data.
      resource->SetEmpty(!Parse(param->framework, resource, record, true));
    } else {
      resource->SetEmpty(true);
    }
    return resource;
  }
  // Tests the key's plain level, not TileLevel: a key of level 13 with style level 17 is not
  // pre-parsed.
  const bool fine_enough = GridKeyLevel(key) >= kPoiPreparseMinLevel;
  if (fine_enough && record != nullptr && !record->HasNoData() &&
      PoiEngineBool(param->framework, kPoiBoolPointLabels)) {
    // The flag is only ever raised here; a failed pre-parse leaves both it and the empty flag
    // untouched. The expander reads it through IsHeaderParsed.
    if (Parse(param->framework, resource, record, false)) resource->SetHeaderParsed(true);
  }
  return resource;
}

}  // namespace maco
