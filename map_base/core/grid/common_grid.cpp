/*
 * Keeps the resource of one map tile loaded, styled and laid out. Update runs per frame and drives
 * the current resource; when the data must be renewed, it loads a second, pending resource beside
 * it and swaps the two once the new one is finished and nobody else holds the old one. The swap
 * resets the applied style level, so that UpdateStyleData styles the new resource. Reference
 * counts and the use count of linked grids decide when a swap or an expiry may happen. The free
 * functions at the end are queries and actions over grids, and a pass over layout tasks.
 */
#include "map_base/core/grid/common_grid.h"

#include <algorithm>
#include <atomic>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/layout_task.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_links.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/frame_context.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"

namespace {

constexpr char kLogTagMaps[] = "maps";
constexpr char kLogTagStyle[] = "style";

// Complete or without data: either way the tile is finished.
bool IsFinished(const vitrel::GraphicsResource* resource) {
  // Read once, so that both comparisons judge the same value even if the state changes meanwhile.
  const int32_t state = resource->GetState();
  return state == vitrel::kTileComplete || state == vitrel::kTileNoData;
}

vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework ? framework->GetStateMachine() : nullptr;
}

// Matches the %lld of the log formats; a key with its top bit set is printed as a negative number.
long long AsLogKey(uint64_t key) { return static_cast<long long>(key); }

}  // namespace

// The resource takes its grid's source, key and data type; defined beside
// the grid, whose members it reads.
void CZvCommonGridResource::BindGrid(CZvCommonGrid* grid) {
  grid_.store(grid, std::memory_order_release);
  // Unbinding clears the grid and the source; the key and data type keep their last values.
  if (grid == nullptr) {
    source_ = nullptr;
    return;
  }
  source_ = grid->GetSource();
  guid_ = grid->GetGuid();
  data_type_ = grid->GetDataType();
}

CZvCommonGrid::CZvCommonGrid(maco::TileSource* source)
    : maco::GridBase(source), data_type_(source ? maco::SourceDataType(source) : 0) {}

CZvCommonGrid::~CZvCommonGrid() {
  // Tasks and the render thread may still hold the resources; they must not
  // find their way back to a grid that is gone.
  if (CZvCommonGridResource* current = GetCurrentResource()) current->ClearGrid();
  if (pending_) {
    pending_->ClearGrid();
    pending_ = nullptr;
  }
  companion_ = nullptr;
  if (linked_grid_) {
    // The use count kept the linked grid from expiring. It is lowered before the pointer is
    // cleared, as that may release the last reference to the grid.
    --linked_grid_->use_count_;
    linked_grid_ = nullptr;
  }
}

vitrel::Framework* CZvCommonGrid::GridFramework() const { return source_ ? maco::SourceFramework(source_) : nullptr; }

// Without a framework or state machine this gives 0, the same as a view that is not in high
// flight.
float CZvCommonGrid::HighFlight() const {
  vitrel::StateMachine* states = StatesOf(GridFramework());
  return states ? states->GetFloat(maco::kFloatStateHighFlight) : 0.0f;
}

CZvCommonGridResource* CZvCommonGrid::GetCurrentResource() const {
  // Only CreateResource fills the slot, so the resource is a grid resource.
  return static_cast<CZvCommonGridResource*>(CurrentResource());
}

void CZvCommonGrid::SetGuid(uint64_t key) {
  maco::GridBase::SetGuid(key);
  // A key whose tile does not fit world units leaves the bounds zeroed.
  maco::GetGridKeyBounds(bounds_, key, false);
}

vitrel::SmartPtr<vitrel::GraphicsResource> CZvCommonGrid::CreateResource() { return CreateGridResource(); }

// Creates the resource on first use and tells whether it is complete. A tile that finished without
// data gives false.
bool CZvCommonGrid::Touch() {
  CZvCommonGridResource* current = GetCurrentResource();
  if (current == nullptr) {
    SetResource(CreateResource().Get());
    current = GetCurrentResource();
  }
  return current != nullptr && current->IsComplete();
}

// Decides whether a record may be used now. A missing record, or one that needs online data, sends
// the resource back to the requested state. A replacement is held to more: for it the status
// kGridDataStatusNeedsOnline is also enough to wait, while a first load may still show such a
// record. The null test must stay first, since the other two read the record.
bool CZvCommonGrid::AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) {
  const bool waits = record == nullptr || (replacement && record->GetStatus() == kGridDataStatusNeedsOnline) ||
                     record->NeedsOnlineData();
  if (!waits) return true;
  if (resource != nullptr) resource->SetState(vitrel::kTileRequested);
  return false;
}

bool CZvCommonGrid::IsExpired(int64_t now_ms, float factor) {
  if (use_count_ != 0) return false;
  if (!maco::GridBase::IsExpired(now_ms, factor)) return false;
  // One reference is the grid's own; a higher count means that someone else still works with the
  // pending resource.
  if (pending_ && pending_->GetRefCount() != vitrel::kRefCountBias) return false;
  // Done only once expiry is certain, because dropping the link also lets the other grid expire.
  if (linked_grid_) SetLinkedGrid(nullptr);
  return true;
}

// Sends a consumed resource back to load its data again. False means that high flight holds it as
// it is, and Update then ends for this frame. Resources in any other state pass unchanged.
bool CZvCommonGrid::ResetConsumed(CZvCommonGridResource* resource, float high_flight) {
  if (resource->GetState() != vitrel::kTileConsumed) return true;
  if (high_flight > maco::kHighFlightHoldConsumed) return false;
  resource->SetState(vitrel::kTileNeedsData);
  return true;
}

// One frame of the grid: the current resource first, then a replacement if one is under way or
// due. A replacement created here gets its first update in the same call.
void CZvCommonGrid::Update(vitrel::VisitorParameter* param) {
  SetTime(FrameTime());
  // The layout reads the published copy; it follows the working list at the
  // latest here.
  display_keys_.FrameStep();
  if (CurrentResource() == nullptr) SetResource(CreateResource().Get());

  vitrel::Framework* framework = GridFramework();
  vitrel::Framework* param_framework = param && param->GetFramework() ? param->GetFramework() : framework;
  const float high_flight = HighFlight();
  CZvCommonGridResource* current = GetCurrentResource();
  if (current != nullptr) {
    if (!ResetConsumed(current, high_flight)) return;
    UpdateImp(param, current);
  }

  if (!pending_) {
    vitrel::StateMachine* states = StatesOf(framework);
    const bool stale = states && states->GetBool(maco::kBoolStateRefreshExpiredData) && IsDataExpired();
    // Renewal waits until the current resource is finished, so a tile does not load twice at once.
    // It starts on an explicit request, or on expired data when the engine state allows that.
    if (current != nullptr && IsFinished(current) && (refresh_requested_ || stale)) {
      pending_ = CreateGridResource();
      if (pending_) {
        pending_->SetPending(true);
        if (refresh_requested_) {
          // The online provider's request tracker registers the resource
          // under its key and sets its state.
          maco::TileLoader* loader = source_ ? maco::SourceLoader(source_) : nullptr;
          if (loader != nullptr) loader->WaitInDataCache(data_type_, pending_.Get());
          // Cleared only when a replacement exists; a request that could not be served, or that
          // comes while one is pending, stays set for a later frame.
          refresh_requested_ = false;
        }
      }
    }
    // The flag describes a single frame, so it is cleared before a swap can set it again.
    swapped_ = false;
    if (!pending_) {
      AfterUpdate(param_framework);
      return;
    }
  }

  swapped_ = false;
  if (!ResetConsumed(pending_.Get(), high_flight)) return;
  UpdateImp(param, pending_.Get());
  if (IsFinished(pending_.Get())) {
    // Counts dropped on other threads (layout, tasks) are seen through the
    // count's own acquire load; a count read before its last drop only
    // puts the swap off to a later frame.
    current = GetCurrentResource();
    // A count equal to the bias means that the grid alone holds the old resource. While a task or
    // the render thread still has it, the finished replacement waits in place.
    if (current == nullptr || current->GetRefCount() == vitrel::kRefCountBias) {
      pending_->SetPending(false);
      SetResource(pending_.Get());
      // Let go only after SetResource has taken the resource, or the last reference could be lost
      // in between.
      pending_ = nullptr;
      swapped_ = true;
    }
  }
  AfterUpdate(param_framework);
}

// In high flight, grids whose level equals the data level of the present zoom are not updated; the
// rest go on to the base class.
void CZvCommonGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  if (resource == nullptr) return;
  vitrel::StateMachine* states = StatesOf(GridFramework());
  const float high_flight = states ? states->GetFloat(maco::kFloatStateHighFlight) : 0.0f;
  if (high_flight > maco::kHighFlightSkipUpdate) {
    const int32_t zoom = maco::GetVisibleArea(param).integerZoom;
    // The zoom is clamped before the unsigned cast, which would turn -1 into 4294967295.
    const int32_t data_level =
        maco::GetDataLevel(static_cast<uint32_t>(data_type_), static_cast<uint32_t>(std::max(zoom, 0)));
    const uint64_t key = GetGuid();
    if (data_level == maco::GridKeyLevel(key)) {
      CZvCommonGridResource* current = GetCurrentResource();
      VITREL_LOGI(kLogTagMaps,
                  "[this=%p]High Flight, Ignore grid update. type(%d), guid=%lld[%d-%d-%d], state(%d), dataLevel(%d)",
                  static_cast<void*>(this), data_type_, AsLogKey(key), maco::WrapGridKeyX(key), maco::GridKeyY(key),
                  maco::GridKeyLevel(key), current ? current->GetState() : -1, data_level);
      return;
    }
  }
  maco::GridBase::UpdateImp(param, resource);
}

void CZvCommonGrid::AfterUpdate(vitrel::Framework* framework) {
  (void)framework;
  // Level 0 differs from any other zoom, so the next UpdateStyleData at the grid's own data level
  // applies the style to the new resource.
  if (swapped_) applied_style_level_ = 0;
}

// Brings the style of the current resource up to date. False means that the tile is not ready and
// the caller has to come back; true means that there is nothing left to do, which includes empty
// tiles and tiles without data.
bool CZvCommonGrid::UpdateStyleData(maco::MapStyleParameter& style) {
  CZvCommonGridResource* current = GetCurrentResource();
  if (current == nullptr) return false;
  if (current->IsEmpty()) return true;
  if (!current->IsComplete()) return current->GetState() == vitrel::kTileNoData;

  vitrel::StateMachine* states = StatesOf(GridFramework());
  // The fraction is cut off, so a zoom of 15.9 is styled as 15.
  const int32_t zoom = states ? static_cast<int32_t>(states->GetFloat(maco::kFloatStateStyleZoom)) : 0;
  const uint32_t type = static_cast<uint32_t>(data_type_);
  const int32_t data_level = maco::GetDataLevel(type, static_cast<uint32_t>(std::max(zoom, 0)));
  const uint64_t key = GetGuid();
  const int32_t key_level = maco::GridKeyLevel(key);

  if (data_level == key_level) {
    // Styling is skipped while nothing has changed. The last condition covers the return from
    // another data level: if the fallback below applied level 14 and the zoom is now 14, the
    // levels are equal, yet the style must be applied again as a supported one.
    if (style.style_changed || style.state_changed || applied_style_level_ != zoom || !style_in_supported_level_) {
      VITREL_LOGI(kLogTagStyle,
                  "[this=%p]this=%p, stylechange=%d, statechange=%d, m_styleInSupportLevel=%d, level=%d,%d, "
                  "datatype=%d, key=%lld",
                  static_cast<void*>(this), static_cast<void*>(this), style.style_changed, style.state_changed,
                  style_in_supported_level_, applied_style_level_, zoom, data_type_, AsLogKey(key));
      applied_style_level_ = zoom;
      style.data_type = data_type_;
      style.style_level = zoom;
      style.supported_level = true;
      style.copy_flag = current->GetCopyFlag();
      style.key = key;
      style_in_supported_level_ = true;
      ApplyStyle(style);
    }
    return true;
  }

  // The zoom belongs to another data level than this tile, so the tile is styled for the highest
  // zoom its own level serves. This branch does not look at the change flags and applies the style
  // on each call. When no such zoom exists, the style stays as it is.
  const int32_t max_style_level = maco::GetDataLevelMaxZoom(type, static_cast<uint32_t>(key_level));
  if (max_style_level > 0) {
    VITREL_LOGI(kLogTagStyle,
                "[this=%p]this=%p, stylechange=%d, statechange=%d, m_styleInSupportLevel=%d, level=%d,%d, "
                "maxStyleLevel=%d, datatype=%d, key=%lld",
                static_cast<void*>(this), static_cast<void*>(this), style.style_changed, style.state_changed,
                style_in_supported_level_, applied_style_level_, zoom, max_style_level, data_type_, AsLogKey(key));
    style.data_type = data_type_;
    style.style_level = max_style_level;
    style.supported_level = false;
    style.copy_flag = current->GetCopyFlag();
    style.key = key;
    ApplyStyle(style);
    applied_style_level_ = max_style_level;
    style_in_supported_level_ = false;
  }
  return true;
}

void CZvCommonGrid::LayoutCopies(vitrel::Framework* framework, maco::LayoutItem* item) {
  CZvCommonGridResource* current = GetCurrentResource();
  if (current == nullptr || !current->IsComplete()) return;
  const std::vector<uint64_t>& keys = display_keys_.Keys();
  // The same resource is laid out once per display key; the index tells the copies apart.
  for (size_t i = 0; i < keys.size(); ++i) current->LayoutCopy(framework, item, keys[i], static_cast<int32_t>(i));
}

// The change flag also covers a list that shrank to one key, where the size alone would not ask
// for a new layout.
bool CZvCommonGrid::NeedsCopyLayout() const { return display_keys_.Changed() || display_keys_.Keys().size() > 1; }

// Links this grid to another one and keeps that one from expiring through its use count. False is
// returned only for a link that would close a cycle. Linking to the present target, or null twice,
// changes no count.
bool CZvCommonGrid::SetLinkedGrid(CZvCommonGrid* other) {
  if (other == linked_grid_.Get()) return true;
  // Follows the links from the new target. With A linked to B and B to C, a link from C to A is
  // refused, because the walk reaches C; a link to itself fails at the first step. The walk ends
  // because cycles are refused here.
  for (CZvCommonGrid* walk = other; walk != nullptr; walk = walk->linked_grid_.Get()) {
    if (walk == this) {
      VITREL_LOGW(kLogTagMaps, "[this=%p] link to %p refused: it would close a cycle", static_cast<void*>(this),
                  static_cast<void*>(other));
      return false;
    }
  }
  // The old target is counted down while the pointer still holds it; the assignment may free it.
  if (linked_grid_) --linked_grid_->use_count_;
  linked_grid_ = other;
  if (other != nullptr) ++other->use_count_;
  return true;
}

int32_t CZvCommonGrid::GetStyleLevel() const {
  const int32_t style_level = maco::GridKeyStyleLevel(GetGuid());
  // A style level in the key wins and is mapped through the data level table. A key without one
  // falls back to the level last applied, which is 0 just after a swap.
  if (style_level != 0) {
    return maco::GetDataLevelRange(static_cast<uint32_t>(data_type_), static_cast<uint32_t>(style_level));
  }
  return applied_style_level_;
}

bool CZvCommonGrid::SetLayoutObject(const void* object) {
  // After a swap the same object counts as changed too, since the new resource has not been laid
  // out with it.
  const bool changed = object != layout_object_ || swapped_;
  layout_object_ = object;
  return changed;
}

bool CZvCommonGrid::IsLevelInRange(int32_t min_level, int32_t max_level) const {
  const int32_t level = static_cast<int32_t>(level_value_);
  return min_level <= level && level <= max_level;
}

namespace CommonFunc {

bool IsEqualNoStyleKey(CZvCommonGrid* grid, uint64_t key) {
  if (grid == nullptr) return false;
  // Only the grid's key is masked, so the caller has to pass a key that is already free of its
  // style part.
  if ((grid->GetGuid() & qtk::kGridKeyStyleFreeMask) != key) return false;
  CZvCommonGridResource* current = grid->GetCurrentResource();
  if (current == nullptr) return false;
  const int32_t state = current->GetState();
  // Tiles up to the local queue and complete ones do not match. The function only reports the
  // match; it removes nothing itself.
  if (state <= vitrel::kTileQueuedLocal || state == vitrel::kTileComplete) return false;
  VITREL_LOGI(kLogTagMaps, "[DataUpdate] delete dataType = %d, tilex = %X, tiley = %X, dataLevel = %X, state = %d",
              grid->GetDataType(), static_cast<unsigned>(maco::WrapGridKeyX(key)),
              static_cast<unsigned>(maco::GridKeyY(key)), static_cast<unsigned>(maco::GridKeyLevel(key)), state);
  return true;
}

bool IsStyleLevelInRange(CZvCommonGrid* grid, StyleLevelRange range) {
  if (grid == nullptr) return false;
  const int32_t style_level = maco::GridKeyStyleLevel(grid->GetGuid());
  return range.min_level <= style_level && style_level <= range.max_level;
}

bool IsStateAbove(CZvCommonGrid* grid, int32_t state) {
  CZvCommonGridResource* current = grid ? grid->GetCurrentResource() : nullptr;
  return current != nullptr && current->GetState() > state;
}

bool ApplyStyleData(CZvCommonGrid* grid, maco::MapStyleParameter& style) {
  return grid != nullptr && grid->UpdateStyleData(style);
}

bool HasLocalData(CZvCommonGrid* grid, const LocalDataQuery& query) {
  if (grid == nullptr || query.data_access == nullptr) return false;
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  maco::DecodeGridKey(grid->GetGuid(), level, x, y);
  // The key is rebuilt from level, x and y, so the style part of the grid's key does not enter the
  // lookup. The data type is the query's, not the grid's.
  return query.data_access->IsTileAvailable(maco::MakeGridKey(level, x, y), query.data_type);
}

// The result says whether there was a grid to mark; the flag has no effect.
bool MarkGridStale(CZvCommonGrid* grid, bool flag) {
  (void)flag;
  if (grid == nullptr) return false;
  grid->MarkDataStale();
  return true;
}

}  // namespace CommonFunc

namespace maco {

void UpdateLayoutTasks(const std::vector<LayoutTask*>& tasks, vitrel::Framework* framework) {
  if (tasks.empty()) return;
  // Zoom and flag are read once, so the whole pass works with the same values.
  vitrel::StateMachine* states = StatesOf(framework);
  const float zoom = states ? states->GetFloat(kFloatStateLayoutTaskZoom) : 0.0f;
  const bool flag = states && states->GetBool(kBoolStateLayoutTaskFlag);
  for (LayoutTask* task : tasks) {
    // A null entry ends the pass, so the tasks after it are not updated.
    if (task == nullptr) break;
    task->UpdateLayout(flag, zoom);
    // Cleared after the layout update and before the busy test, which is made last so that idle
    // work runs only for a task that is not busy by then.
    task->SetFlag(false);
    if (task->GetBusy() == 0) task->UpdateIdle(zoom);
  }
}

}  // namespace maco
