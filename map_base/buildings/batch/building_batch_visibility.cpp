// Hiding, showing and fading single buildings inside a batch mesh, and the
// building-detail part filter. Nothing here rebuilds a mesh: index ranges
// of the tile's index buffer are zeroed (the building's primitives become
// degenerate) or copied back from the mesh's CPU index copy.
#include <string.h>

#include <memory>
#include <vector>

#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/mesh/render_batch_set.h"
#include "qtk/clock.h"
#include "qtk/codec/data_block.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/index_buffer_resource.h"

namespace maco {

namespace {

// Parts the building-detail flag leaves drawn when it is off: roofs (with
// sharp roofs) and edge lines.
bool KeptWithoutDetail(int32_t part) { return part == kBuildingPartRoof || part == kBuildingPartEdgeLines; }

// Any other fade state makes UpdateFade drop the hide state, which ends the fade.
bool FadeStateKeepsHideState(int32_t fade_state) { return fade_state == 0 || fade_state == kBuildingFadeStateFade; }

// The trace id of the app's hiding updates.
constexpr int32_t kBuildingAppHidingTrace = 201;

}  // namespace

void BuildingTileBatchMesh::UpdateTargetVisibility() {
  const bool styled = style_holder_ && style_holder_->record;
  for (BuildingBatchModel* model : pool_.in_use()) {
    // Without a style record no building is to be drawn, whatever its own hide flags say.
    model->target_visible = styled && !model->hidden && !model->app_hidden;
  }
  targets_stale_ = false;
  targets_styled_ = styled;
  // Makes the next UpdateVisibility compare the targets with what is drawn, even when no building
  // is fading.
  targets_unchecked_ = true;
}

void BuildingTileBatchMesh::RefreshTargetVisibility() {
  const bool styled = style_holder_ && style_holder_->record;
  // Besides a stale mark, a style record that has appeared or gone since the last pass changes
  // every target, so it forces a new pass too.
  if (targets_stale_ || styled != targets_styled_) UpdateTargetVisibility();
}

// Brings the tile's index buffer in line with the targets, in a fixed order: index writes per
// building, its fade step, then the hide states' ranges and last the part filter. A negative
// now_ms in the parameter means the wall clock.
void BuildingTileBatchMesh::UpdateVisibility(const BuildingVisibilityParam& param) {
  if (buffer_set_ == nullptr || !batch_) return;
  // Buildings that were fading then have no hide state, so those whose target is visible come back
  // at once instead of waiting for their fade-in.
  if (param.states != nullptr && param.states->GetBool(kBoolStateClearHideStates)) hide_states_.clear();
  const int64_t now = param.now_ms >= 0 ? param.now_ms : qtk::WallClockMillis();

  const std::vector<BuildingBatchModel*>& models = pool_.in_use();
  // Without fading buildings and new targets, every model is drawn as its
  // target says (the last pass that changed something made it so).
  bool changed = !hide_states_.empty();
  if (!changed && targets_unchecked_) {
    for (const BuildingBatchModel* model : models) {
      if (model->visible != model->target_visible) changed = true;
    }
  }
  targets_unchecked_ = false;
  if (changed) {
    const size_t parts = std::min<size_t>(GetDrawPartCount(), kBuildingRegionCount);
    for (size_t m = 0; m < models.size(); ++m) {
      BuildingBatchModel* model = models[m];
      auto found = hide_states_.find(static_cast<uint32_t>(m));
      const bool has_hide_state = found != hide_states_.end();
      // A building without a hide state has no fade to wait for. With change time 1000, fade-in
      // 200 and delay 50, one that has a state is held through 1250 and comes back from 1251 on.
      const bool fade_in_over =
          !has_hide_state ||
          model->change_time_ms + int64_t{param.fade.fade_in_ms} + int64_t{param.fade.fade_in_delay_ms} < now;
      for (int32_t p = 0; p < kBuildingPartCount; ++p) {
        for (size_t r = 0; r < parts; ++r) {
          const uint32_t n = model->regions[r].bytes[p];
          if (n == 0) continue;
          // Offsets are in bytes but the range start is in indexes, hence the factor: offset 48
          // with 4-byte indexes and first 300 gives byte 1248.
          const uint32_t position = model->regions[r].offsets[p] + index_size_ * batch_->ranges[r].first;
          if (model->visible && !model->target_visible) {
            buffer_set_->AppendIndexData(position, nullptr, n, param.immediate);
          } else if (!model->visible && model->target_visible && fade_in_over) {
            buffer_set_->AppendIndexData(position, model->regions[r].write[p], n, param.immediate);
          }
        }
      }
      // Runs after the index writes, which need the wanted target, and before visible is set,
      // because it may turn the target back to false for a building still fading in.
      UpdateFade(static_cast<uint32_t>(m), param.fade, now, model);
      model->visible = model->target_visible;
    }
    // A fade may have held a target back: the next frame works the
    // targets out again.
    targets_stale_ = true;
    SyncHideStates(param);
  }
  ApplyPartFilter(param, changed);
}

// Moves one building's fade on by a frame. A building that has just been hidden gets a hide state
// if its fade state asks for it; while out of the batch its alpha follows the fade-out, then the
// fade-in, until the state is dropped.
void BuildingTileBatchMesh::UpdateFade(uint32_t model_index, const BuildingFadeSettings& fade, int64_t now_ms,
                                       BuildingBatchModel* model) {
  auto found = hide_states_.find(model_index);
  if (found == hide_states_.end()) {
    if (model->visible && !model->target_visible && model->fade_state == kBuildingFadeStateFade) {
      // The state begins at full alpha in the same frame that takes the building out of the batch;
      // the fade-out alpha is worked out from the next pass on.
      BuildingHideState state;
      state.model_index = model_index;
      hide_states_[model_index] = state;
      model->alpha = 1.0f;
    }
    return;
  }
  auto drop = [this, model, model_index]() {
    hide_states_.erase(model_index);
    model->change_time_ms = 0;
    model->fade_start_ms = 0;
    model->alpha = 1.0f;
  };
  if (!model->visible && !model->target_visible) {
    model->alpha = model->FadeOutAlpha(now_ms, fade);
  } else if (!model->visible && model->target_visible) {
    // The same test as fade_in_over in UpdateVisibility, so the hide state goes in the very pass
    // that copies the building's indexes back.
    if (model->change_time_ms + int64_t{fade.fade_in_ms} + int64_t{fade.fade_in_delay_ms} < now_ms) {
      drop();
      return;
    }
    // The building stays out of the batch until its fade-in is over.
    model->target_visible = false;
    model->alpha = model->FadeInAlpha(now_ms, fade);
  }
  if (!FadeStateKeepsHideState(model->fade_state)) drop();
}

// Gives each hide state the byte ranges of its building in an index buffer of the mesh's own,
// where the building's indexes stay whole while the tile's buffer has them zeroed.
void BuildingTileBatchMesh::SyncHideStates(const BuildingVisibilityParam& param) {
  if (hide_states_.empty()) return;
  // In this buffer region 1 follows region 0 directly, without the tile buffer's range starts:
  // with 600 bytes in region 0, offset 24 of region 1 lies at byte 624.
  const uint32_t region_base[kBuildingRegionCount] = {0, region_sizes_[0]};
  const std::vector<BuildingBatchModel*>& models = pool_.in_use();
  // Built once, when the first building fades, and with the indexes of all models, so buildings
  // that start fading later need no further upload.
  if (!full_copy_) {
    full_copy_.reset(new RenderBatchSet(param.render_system, kBuildingFullCopyTrace));
    vitrel::IndexBufferDesc desc;
    desc.size = index_copy_size_;
    desc.usage = kBuildingFullCopyUsage;
    desc.index_size = index_size_;
    desc.trace_id = kBuildingFullCopyTrace;
    full_copy_->BuildIndexBuffers(desc, param.immediate);
    for (const BuildingBatchModel* model : models) {
      for (int32_t r = 0; r < kBuildingRegionCount; ++r) {
        for (int32_t p = 0; p < kBuildingPartCount; ++p) {
          const uint32_t n = model->regions[r].bytes[p];
          if (n == 0) continue;
          full_copy_->AppendIndexData(region_base[r] + model->regions[r].offsets[p], model->regions[r].write[p], n,
                                      param.immediate);
        }
      }
    }
  }
  for (auto& entry : hide_states_) {
    BuildingHideState& state = entry.second;
    state.full_copy = full_copy_.get();
    // The key is a position in the in-use list; one past its end keeps its old ranges.
    if (state.model_index >= models.size()) continue;
    const BuildingBatchModel* model = models[state.model_index];
    for (int32_t r = 0; r < kBuildingRegionCount; ++r) {
      for (int32_t p = 0; p < kBuildingPartCount; ++p) {
        state.starts[r][p] = region_base[r] + model->regions[r].offsets[p];
        state.counts[r][p] = model->regions[r].bytes[p];
      }
    }
  }
}

// Rewrites the mesh's whole index range from the CPU copy, with zeros for buildings not to be
// drawn and, when the detail flag is off, for parts other than roofs and edge lines. `force` is
// needed after visibility changes, because indexes copied back there include the parts the flag
// leaves out.
void BuildingTileBatchMesh::ApplyPartFilter(const BuildingVisibilityParam& param, bool force) {
  if (buffer_set_ == nullptr || !batch_ || GetDrawPartCount() == 0) return;
  const bool flag = param.scene_state != nullptr && param.scene_state->GetDetailFlag();
  if (flag == last_detail_flag_ && !force) return;
  const uint32_t total = region_sizes_[0] + region_sizes_[1];
  if (total == 0) {
    last_detail_flag_ = flag;
    return;
  }
  std::unique_ptr<uint8_t[]> copy(new uint8_t[total]);
  // Works on a scratch copy, since index_copy_ is the source from which hidden buildings are later
  // restored.
  memcpy(copy.get(), index_copy_.get(), total);
  const uint32_t region_base[kBuildingRegionCount] = {0, region_sizes_[0]};
  const size_t parts = std::min<size_t>(GetDrawPartCount(), kBuildingRegionCount);
  for (const BuildingBatchModel* model : pool_.in_use()) {
    for (size_t r = 0; r < parts; ++r) {
      for (int32_t p = 0; p < kBuildingPartCount; ++p) {
        if (has_part_set_[r] && part_sets_[r].count(p) == 0) continue;
        const uint32_t n = model->regions[r].bytes[p];
        if (n == 0) continue;
        if (!model->target_visible || (!flag && !KeptWithoutDetail(p))) {
          memset(copy.get() + region_base[r] + model->regions[r].offsets[p], 0, n);
        }
      }
    }
  }
  // One write starting at region 0 covers both regions, so it relies on region 1 following region
  // 0 in the tile's buffer just as in the CPU copy.
  buffer_set_->AppendIndexData(index_size_ * batch_->ranges[0].first, copy.get(), total, param.immediate);
  last_detail_flag_ = flag;
}

// Writes one building's ranges straight to the framework's queue, as zeros when app_hidden is set
// and otherwise from the CPU copy. It leaves the model's visible and target_visible alone, and
// returns false when a needed object is missing or no update was added.
bool BuildingTileBatchMesh::WriteAppHidden(const BuildingBatchModel& model, vitrel::Framework* framework) const {
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  vitrel::IndexBuffer* buffer = buffer_set_ != nullptr ? buffer_set_->GetIndexBuffer() : nullptr;
  if (queue == nullptr || buffer == nullptr || !batch_) return false;
  // An update list of its own: the mesh's other queued writes stay where
  // they are.
  auto updates = vitrel::MakeSmart<vitrel::IndexBufferResource>();
  updates->SetData(buffer, vitrel::DataBlock(), vitrel::IndexBufferResource::kDefaultUsage,
                   static_cast<int32_t>(index_size_), kBuildingAppHidingTrace);
  const size_t parts = std::min<size_t>(GetDrawPartCount(), kBuildingRegionCount);
  std::vector<uint8_t> zeros;
  bool any = false;
  for (int32_t p = 0; p < kBuildingPartCount; ++p) {
    for (size_t r = 0; r < parts; ++r) {
      const uint32_t n = model.regions[r].bytes[p];
      const uint8_t* shown = model.regions[r].write[p];
      if (n == 0 || shown == nullptr) continue;
      if (model.app_hidden && zeros.size() < n) zeros.resize(n, 0);
      vitrel::DataBlock block(vitrel::kDataBlockBorrow);
      block.Attach(const_cast<uint8_t*>(model.app_hidden ? zeros.data() : shown), n);
      const uint32_t position = model.regions[r].offsets[p] + index_size_ * batch_->ranges[r].first;
      // AddUpdate stands first so that it still runs once `any` is true; the other way round, only
      // the first accepted range would be written.
      any = updates->AddUpdate(block, position) || any;
    }
  }
  if (any) queue->Commit(updates.Get(), true);
  return any;
}

// Does nothing until a building has faded, as the full copy does not exist before that.
void BuildingTileBatchMesh::CommitHideBuffer(vitrel::Framework* framework) {
  if (full_copy_) GridResourceRelease(full_copy_.get(), framework);
}

}  // namespace maco
