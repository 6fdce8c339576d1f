/*
 * Drives one source through its frame. Update lends the visitor parameter to the filter, which
 * culls into the visible group; ApplyStyles and AdjustCapacity then work from that group, while
 * OnFrame ages out requests and grids. The grid table, tile cache, world tree and factories are
 * optional, and most methods do nothing or answer null without them. The framework is reached
 * through the scene, so a subclass has to store the scene before it calls anything that needs
 * framework services.
 */
#include "map_base/core/grid/tile_source.h"

#include <math.h>
#include <string.h>

#include <limits>
#include <utility>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/cull_collector.h"
#include "map_base/core/grid/tile_source_links.h"
#include "map_base/core/grid/world_tile_tree.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/number_list.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"
#include "render/framework/scenes/scene.h"
#include "render/system/render_system.h"

namespace maco {

namespace {
// The slots that Update points at the source while its filter runs: the
// result, the call's cull collector, the filter inputs and the source.
constexpr int32_t kUpdateSaveMask = vitrel::VisitorParameter::kSlotA | vitrel::VisitorParameter::kSlotC |
                                    vitrel::VisitorParameter::kSlotD | vitrel::VisitorParameter::kSlotE |
                                    vitrel::VisitorParameter::kSlotF;
}  // namespace

// The group is made once and kept for the source's whole life, which lets the other methods use it
// without creating it on demand.
TileSource::TileSource() : visible_(vitrel::MakeSmart<TileGroup>()) {}

TileSource::~TileSource() {
  // The tree was built with a raw pointer to this source, so it goes first, while the other
  // members are still there. The explicit order also keeps destruction independent of the order in
  // which the members are declared.
  world_tree_.reset();
  visible_.Reset();
  data_levels_.clear();
  grid_table_.reset();
}

vitrel::Framework* TileSource::GetFramework() const { return scene_ ? scene_->GetFramework() : nullptr; }

// The base class is named explicitly because an unqualified call would find this method again and
// recurse without end.
TileLoader* TileSource::GetLoader() const { return dynamic_cast<TileLoader*>(vitrel::Source::GetLoader()); }

TileSourceAttr* TileSource::GetSourceAttr() const { return dynamic_cast<TileSourceAttr*>(GetAttribute()); }

bool TileSource::Update(vitrel::VisitorParameter* param) {
  vitrel::Visitor* filter = GetFilter();
  // Both checks come before any slot is touched, so a false from here leaves the parameter
  // unchanged.
  if (filter == nullptr || param == nullptr) return false;
  // The save stack ignores a push at its full depth; then the slots are kept
  // here so that the pop never restores another caller's level.
  void* saved_result = param->GetSlotA();
  void* saved_collector = param->GetSlotC();
  const int32_t saved_input = param->GetSlotD();
  void* saved_settings = param->GetSlotE();
  void* saved_source = param->GetSlotF();
  // Comparing depths is how an ignored push is noticed: 3 before and 4 after means the slots were
  // saved, while an unchanged depth means the copies above must be put back by hand.
  const int32_t depth = param->GetStateDepth();
  param->PushState(kUpdateSaveMask);
  const bool pushed = param->GetStateDepth() > depth;
  // This call's collector, bound to the scene; it dies with the call.
  CullCollector collector(this, scene_, &collected_);
  // The slot now points at an object on this stack frame, so every way out after this line has to
  // restore it, or the parameter would keep a dangling pointer.
  param->SetSlotC(&collector);
  param->SetSlotF(this);
  param->SetSlotA(visible_.Get());
  // The filter's inputs start as this source's own (its data type, 0
  // without one, and no cull settings), never as those of whatever ran on
  // the parameter before; subclasses set theirs on top.
  param->SetSlotD(data_type_ >= 0 ? data_type_ : 0);
  param->SetSlotE(nullptr);
  // Runs after the defaults so that a subclass can override either input. Slots changed here
  // beyond those in the save mask are not restored.
  SetFilterInputs(param);
  const bool result = filter->Visit(param);
  if (pushed) {
    param->PopState();
  } else {
    param->SetSlotA(saved_result);
    param->SetSlotC(saved_collector);
    param->SetSlotD(saved_input);
    param->SetSlotE(saved_settings);
    param->SetSlotF(saved_source);
  }
  return result;
}

int64_t TileSource::FrameTimeOf(vitrel::VisitorParameter* param) const {
  // The logic start time of the frame is preferred over the wall clock so that all work of one
  // frame measures age against the same moment.
  vitrel::Framework* framework = param ? param->GetFramework() : nullptr;
  if (framework == nullptr) framework = GetFramework();
  return framework ? framework->GetFrameRecord().logic_begin_ms.load() : vitrel::EngineTimeMillis();
}

bool TileSource::OnFrame(vitrel::VisitorParameter* param) {
  if (TileLoader* loader = GetLoader()) {
    const int64_t now_ms = FrameTimeOf(param);
    // A negative time is clamped before the cast, since -1 would turn into 18446744073709551615, a
    // moment far in the future.
    loader->ExpireRequests(now_ms > 0 ? static_cast<uint64_t>(now_ms) : 0);
  }
  if (grid_table_) grid_table_->EvictExpired(param);
  return true;
}

bool TileSource::SetIndexInfo(const char* text) {
  if (text == nullptr || ParseLeadingInt(text, strlen(text)) <= 0) return false;
  // The parsed number only decides whether a tree is built and is not passed on. The tree is
  // handed the data type set so far, so SetDataType belongs before this call. A repeated call
  // replaces the earlier tree.
  world_tree_ = std::make_unique<WorldTileTree>(this, data_type_);
  return true;
}

bool TileSource::SetDataLevels(const char* text) { return ParseNumberList(text, &data_levels_); }

vitrel::SmartPtr<GridBase> TileSource::CreateGrid(uint32_t data_type) {
  return grid_factory_ ? grid_factory_(this, data_type) : nullptr;
}

vitrel::SmartPtr<vitrel::Parser> TileSource::CreateParser(uint32_t data_type) {
  return parser_factory_ ? parser_factory_(data_type) : nullptr;
}

vitrel::SmartPtr<vitrel::Parser> TileSource::CreateResponseHandler(uint32_t data_type) {
  (void)data_type;
  return nullptr;
}

zrc::AsyncTask* TileSource::CreateExpandTask(uint32_t data_type) {
  (void)data_type;
  return nullptr;
}

zrc::AsyncTask* TileSource::CreateLoadTask(uint32_t data_type) {
  // The framework is null until a scene is set, so a task factory has to cope with that if it can
  // be called so early.
  return task_factory_ ? task_factory_(GetFramework(), data_type) : nullptr;
}

size_t TileSource::ApplyStyles(vitrel::VisitorParameter* param, bool style_changed) {
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  if (framework == nullptr) framework = GetFramework();
  if (framework == nullptr || !visible_) return 0;
  // The grids are styled outside the group's lock: a grid's style
  // application may take locks of its own.
  const ScopedGroupCopy grids(*visible_, GroupCopySlot::kSourceStyles);
  const float zoom = GetVisibleArea(param).styleZoom;
  size_t visited = 0;
  for (const vitrel::SmartPtr<GridBase>& grid : grids.Grids()) {
    // Grids of other kinds are skipped and not counted: with five visible grids of which two are
    // common grids, the result is 2.
    auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
    if (common == nullptr) continue;
    MapStyleParameter style;
    style.framework = framework;
    style.camera = framework->GetCamera();
    style.style_changed = style_changed;
    style.zoom = zoom;
    CommonFunc::ApplyStyleData(common, style);
    ++visited;
  }
  return visited;
}

bool TileSource::UpdateWorldTree(vitrel::VisitorParameter* param) {
  (void)param;
  if (world_tree_) world_tree_->Update();
  return true;
}

void TileSource::ResetGrids() {
  // Only the table and the tree are reset. The visible group keeps its references, so grids from
  // the last culling stay alive until that group is cleared or refilled.
  if (grid_table_) {
    grid_table_->Touch();
    grid_table_->Clear();
  }
  if (world_tree_) world_tree_->ResetRoot();
}

GridTable* TileSource::GetGridTable(uint32_t data_type) {
  (void)data_type;
  return grid_table_.get();
}

bool TileSource::IsWanted(GridBase* grid) {
  (void)grid;
  return true;
}

void TileSource::AdjustCapacity(float factor) {
  if (!grid_table_) return;
  // The count is held in 64 bits so that adding the previous 32-bit count cannot wrap.
  uint64_t count = visible_->Count();
  // Averaging damps jumps in the view. With 100 stored and 50 visible now, the count becomes 75,
  // and a factor of 1.5 gives 112.5, cut to a capacity of 112. A stored 0 means there is no
  // history, so the current count is taken as it is.
  if (grid_count_ != 0) count = (grid_count_ + count) / 2;
  grid_count_ = static_cast<uint32_t>(
      count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : count);
  // Truncated toward zero; a negative or not-a-number product gives 0 and a
  // product past the unsigned range the largest capacity.
  const double capacity = static_cast<double>(grid_count_) * static_cast<double>(factor);
  uint32_t table_capacity = 0;
  // The range is tested before the cast because converting a double that does not fit the integer
  // type is undefined behaviour. Not-a-number fails both comparisons and so keeps the initial 0.
  if (capacity >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    table_capacity = std::numeric_limits<uint32_t>::max();
  } else if (capacity > 0) {
    table_capacity = static_cast<uint32_t>(capacity);
  }
  grid_table_->SetCapacity(table_capacity);
}

void TileSource::SetTraceInfo(uint16_t trace_id, const std::string& name) {
  // The id is stored even without a framework, but the name is not kept for later, so the scene
  // must be set first for the name to reach the render system.
  trace_id_ = trace_id;
  vitrel::Framework* framework = GetFramework();
  vitrel::RenderSystem* render_system = framework ? framework->GetRenderSystem() : nullptr;
  if (render_system != nullptr) render_system->SetGraphTraceInfo(trace_id, name);
}

void TileSource::SetGridTable(std::unique_ptr<GridTable> table) {
  grid_table_ = std::move(table);
  // Together with the same step in SetTileCache, this lets the table and the cache be set in
  // either order, and a replacement table inherits the current cache.
  if (grid_table_ && tile_cache_) grid_table_->SetTileCache(tile_cache_);
}

void TileSource::SetTileCache(vitrel::SmartPtr<TileCache> cache) {
  tile_cache_ = std::move(cache);
  // Passed on even when null, which is how an existing table gets unbound.
  if (grid_table_) grid_table_->SetTileCache(tile_cache_);
}

std::unique_ptr<GridTable> TileSource::MakeGridTable() const {
  vitrel::Framework* framework = GetFramework();
  // Without a scene the table gets no reclaim list, so Initialize should store the scene before it
  // makes the table.
  return std::make_unique<GridTable>(framework ? framework->GetReclaimList() : nullptr, false, true);
}

// These plain functions forward to the source's methods, so a caller needs only a forward
// declaration of the class. None of them checks for null: the source must exist.
vitrel::Framework* SourceFramework(const TileSource* source) { return source->GetFramework(); }

TileLoader* SourceLoader(const TileSource* source) { return source->GetLoader(); }

int32_t SourceDataType(const TileSource* source) { return source->GetDataType(); }

// The call is virtual, so a subclass's own choice of wanted grids applies here too.
bool SourceWants(TileSource* source, GridBase* grid) { return source->IsWanted(grid); }

zrc::AsyncTask* SourceLoadTask(TileSource* source, uint32_t data_type) { return source->CreateLoadTask(data_type); }

vitrel::SmartPtr<vitrel::GraphicsResource> SourceWorldResource(const TileSource* source, uint64_t key,
                                                               int32_t data_type, const vitrel::AABBox3d& bounds) {
  return source->CreateWorldResource(key, data_type, bounds);
}

}  // namespace maco
