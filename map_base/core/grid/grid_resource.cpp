/*
 * Keeps a tile's state together with the notes that depend on it, and gives neutral answers for
 * what concrete resources override. SetState records times under a mutex, counts the change and
 * clears the layout notes before the base stores the new state. NoteReadyInLayout fills those
 * notes while the tile is complete. The key hash and the style records are kept after their first
 * use.
 */
#include "map_base/core/grid/grid_resource.h"

#include <stdio.h>

#include "map_base/core/grid/tile_flow_counts.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace {
// The key text is at most 16 hex digits; the buffer is the one the hash was
// always computed over.
constexpr size_t kKeyTextBuffer = 256;
// djb2: hash * 33 + byte.
constexpr uint32_t kKeyHashFactor = 33;
}  // namespace

CZvCommonGridResource::CZvCommonGridResource(Clock clock) : clock_(clock) {
  state_times_.reserve(kStateTimeBuckets);
  // This entry is a point in time, while those SetState adds are durations. It is written whether
  // or not timing is enabled, so timing switched on later still counts from construction.
  state_times_[kConstructionTimeState] = Now();
}

CZvCommonGridResource::~CZvCommonGridResource() = default;

int64_t CZvCommonGridResource::Now() const { return clock_ ? clock_() : vitrel::EngineTimeMillis(); }

bool CZvCommonGridResource::Create(vitrel::MemoryUsageParameter* parameter) {
  (void)parameter;
  // Failing here would send an expanded tile without batches back to state
  // 7, to be committed again every frame, and it would never complete.
  return IsEmpty();
}

void CZvCommonGridResource::SetState(int32_t state) {
  {
    std::lock_guard<std::mutex> hold(state_times_lock_);
    auto constructed = state_times_.find(kConstructionTimeState);
    // Without the construction entry there is nothing to measure from, so nothing is noted.
    if (timing_enabled_ && constructed != state_times_.end()) {
      // Constructed at 1000 and expanded at 1250, the tile gets 250 under the expanded state.
      const int64_t since = Now() - constructed->second;
      switch (state) {
        case vitrel::kTileExpansionEntrusted:
        case vitrel::kTileExpanded:
          state_times_[state] = since;
          break;
        case vitrel::kTileComplete:
          // Copies what SetTimesBeforeQueues last stored, so that call must come before
          // completion; otherwise both entries are 0.
          state_times_[vitrel::kTileQueuedLocal] = time_before_local_ms_;
          state_times_[vitrel::kTileRequested] = time_before_request_ms_;
          state_times_[state] = since;
          break;
        default:
          break;
      }
    }
  }
  // Must run before the base call below, while GetState still gives the old state.
  maco::CountTileStateChange(GetState(), state);
  if (state != vitrel::kTileComplete) {
    first_ready_layout_frame_.store(0, std::memory_order_release);
    laid_out_frame_.store(0, std::memory_order_release);
  }
  vitrel::GraphicsResource::SetState(state);
}

bool CZvCommonGridResource::IsComplete() const { return GetState() == vitrel::kTileComplete; }

// An unstyled tile first seen ready in frame 12 only notes 12; the pass of frame 13 finds 12 < 13
// and sets the laid-out frame to 13. If styled, frame 12 is taken at once. Frames of 0 or less are
// refused because 0 means that nothing is noted.
void CZvCommonGridResource::NoteReadyInLayout(int64_t frame, bool styled) {
  if (frame <= 0 || !IsComplete() || laid_out_frame_.load(std::memory_order_acquire) != 0) return;
  int64_t first = first_ready_layout_frame_.load(std::memory_order_acquire);
  if (first == 0) {
    // Several nodes lay the tile out in one frame: they note the same frame.
    first_ready_layout_frame_.compare_exchange_strong(first, frame, std::memory_order_acq_rel);
    first = first_ready_layout_frame_.load(std::memory_order_acquire);
  }
  if (styled || first < frame) {
    // The exchange succeeds only while the value is 0, so a later or concurrent pass cannot
    // replace the frame already kept.
    int64_t none = 0;
    laid_out_frame_.compare_exchange_strong(none, frame, std::memory_order_acq_rel);
  }
}

CZvCommonGridResource* CZvCommonGridResource::LayoutCopy(vitrel::Framework* framework, maco::LayoutItem* item,
                                                         uint64_t display_key, int32_t copy) {
  (void)framework;
  (void)item;
  (void)display_key;
  (void)copy;
  return this;
}

maco::LabelItemList* CZvCommonGridResource::GetLabelItemList() { return nullptr; }

maco::ElementList* CZvCommonGridResource::GetElementList() { return nullptr; }

int32_t CZvCommonGridResource::GetKeyHash() {
  // Zero means not computed yet. Relaxed order is enough, as no other data is published with the
  // hash and each thread would compute the same value.
  int32_t stored = key_hash_.load(std::memory_order_relaxed);
  if (stored != 0) return stored;
  char text[kKeyTextBuffer];
  snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(guid_ & qtk::kGridKeyStyleFreeMask));
  // Unsigned, so that overflow wraps. A masked key of 1 gives the text "1" (byte 49) and the hash
  // 5381 * 33 + 49 = 177622.
  uint32_t hash = static_cast<uint32_t>(kKeyHashSeed);
  for (const char* c = text; *c != '\0'; ++c) hash = hash * kKeyHashFactor + static_cast<uint8_t>(*c);
  stored = static_cast<int32_t>(hash);
  key_hash_.store(stored, std::memory_order_relaxed);
  return stored;
}

std::unordered_map<int32_t, vitrel::SmartPtr<maco::StyleRecord>>& CZvCommonGridResource::GetCopyStyleCache(
    int32_t copy) {
  if (copy < 0 || copy >= kMaxCopies) {
    VITREL_FATAL("maps", "[this=%p] copy %d out of range", static_cast<void*>(this), copy);
  }
  const size_t index = static_cast<size_t>(copy);
  // Copy 3 on an empty vector makes four caches. Growing can move them, so a reference from an
  // earlier call must not be used after a call with a higher copy.
  if (copy_style_caches_.size() < index + 1) copy_style_caches_.resize(index + 1);
  return copy_style_caches_[index];
}

vitrel::SmartPtr<maco::StyleRecord> CZvCommonGridResource::GetStyleRecord(vitrel::Framework* framework, int32_t copy,
                                                                          int32_t style_id) {
  // Tested here first, because GetCopyStyleCache treats the same range error as fatal.
  if (copy < 0 || copy >= kMaxCopies) return nullptr;
  std::unordered_map<int32_t, vitrel::SmartPtr<maco::StyleRecord>>& cache = GetCopyStyleCache(copy);
  auto cached = cache.find(style_id);
  if (cached != cache.end()) return cached->second;
  maco::StyleRecordComponent* component = maco::GetStyleRecordComponent(framework);
  if (component == nullptr) return nullptr;
  vitrel::SmartPtr<maco::StyleRecord> record = component->FindStyleRecord(style_id);
  // Only found records are cached, so an unknown style is looked up again on the next call, while
  // a hit does not ask the component again.
  if (record) cache.emplace(style_id, record);
  return record;
}

CZvCommonGridResource* CZvCommonGridResource::AddLabelItem(maco::LabelItem* item) {
  (void)item;
  return this;
}

int32_t CZvCommonGridResource::FinishExpansion(maco::ExpansionParameter* parameter) {
  (void)parameter;
  return 0;
}

// With this answer CDNRequester::Request sends nothing and marks the key as answered.
bool CZvCommonGridResource::WriteRequestText(std::string* text) {
  (void)text;
  return false;
}

// Ends the timing of this resource for good, even if it is enabled: only the constructor writes
// the construction time.
void CZvCommonGridResource::ClearStateTimes() {
  std::lock_guard<std::mutex> hold(state_times_lock_);
  state_times_.clear();
}

// The copy is made before the lock is released, so the caller can read it while other threads set
// states.
std::unordered_map<int32_t, int64_t> CZvCommonGridResource::GetStateTimes() const {
  std::lock_guard<std::mutex> hold(state_times_lock_);
  return state_times_;
}

bool CZvCommonGridResource::IsTimingEnabled() const {
  std::lock_guard<std::mutex> hold(state_times_lock_);
  return timing_enabled_;
}

void CZvCommonGridResource::SetTimingEnabled(bool enabled) {
  std::lock_guard<std::mutex> hold(state_times_lock_);
  timing_enabled_ = enabled;
}

// Both values change under one lock, so a completion on another thread never notes a mixed pair.
void CZvCommonGridResource::SetTimesBeforeQueues(int32_t before_local_ms, int32_t before_request_ms) {
  std::lock_guard<std::mutex> hold(state_times_lock_);
  time_before_local_ms_ = before_local_ms;
  time_before_request_ms_ = before_request_ms;
}
