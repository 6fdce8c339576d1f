/*
 * Sizes a batch mesh from its buildings' geometry, hands out the per-building records and works
 * out fade alphas. The counting methods run a region's primitives through IsPartIncluded, so they
 * agree on which parts belong to the mesh. The pool owns the records as one block: Take hands them
 * out one by one and Destroy drops them together, so a record pointer is good until the next
 * Allocate or Destroy.
 */
#include "map_base/buildings/batch/building_batch_model.h"

#include <algorithm>

namespace maco {

namespace {

constexpr uint32_t kPartStreamBytesPerVertex = 4;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// (now - from) / duration clamped to 0..1; a duration that is not positive
// counts as over at once.
float Progress(int64_t now_ms, int64_t from_ms, int32_t duration_ms) {
  // Also keeps the division below from a zero divisor: with duration 0 the result jumps from 0 to
  // 1 at from_ms.
  if (duration_ms <= 0) return now_ms >= from_ms ? 1.0f : 0.0f;
  // The times are subtracted as integers and divided as doubles, since a float cannot hold
  // wall-clock milliseconds exactly. A now_ms before from_ms gives a negative ratio, clamped to 0.
  return Clamp01(static_cast<float>(static_cast<double>(now_ms - from_ms) / static_cast<double>(duration_ms)));
}

}  // namespace

BuildingBatchModel::BuildingBatchModel() { Reset(); }

BuildingBatchModel::~BuildingBatchModel() = default;

void BuildingBatchModel::Reset() {
  style_id = -1;
  id_a = 0;
  id_b = 0;
  building_ids.clear();
  building_ids.max_load_factor(1.0f);
  style_value = 0;
  geometry[0] = nullptr;
  geometry[1] = nullptr;
  visible = true;
  target_visible = true;
  style_index = 0;
  for (BuildingIndexRegion& r : regions) r = BuildingIndexRegion();
  for (int i = 0; i < 3; ++i) {
    // The box starts inside out, so the first point merged by minimum and maximum sets all six
    // bounds.
    box[i] = kBuildingEmptyBoxBound;
    box[i + 3] = -kBuildingEmptyBoxBound;
  }
  index_size = 4;
  hidden = false;
  app_hidden = false;
  collision_value = 0;
  hidden_time_ms = 0;
  keep_time = false;
  kept_hidden_time_ms = 0;
  change_time_ms = 0;
  fade_start_ms = 0;
  alpha = 1.0f;
  fade_state = 0;
  part_sets[0] = nullptr;
  part_sets[1] = nullptr;
}

bool BuildingBatchModel::IsPartIncluded(int32_t part, int32_t region) const {
  if (region < 0 || region >= kBuildingRegionCount) return false;
  const BuildingPartSet* set = part_sets[region];
  // A null set lets every part through, while an empty set lets none through.
  return set == nullptr || set->count(part) != 0;
}

// Elements are matched by key, so their order may differ between primitives; strides and lengths
// are not compared. The result points into the geometry and must not outlive it.
const std::vector<BuildingLayoutElement>* BuildingBatchModel::GetCommonLayout(int32_t region) const {
  if (region < 0 || region >= kBuildingRegionCount || !geometry[region]) return nullptr;
  const std::vector<BuildingLayoutElement>* common = nullptr;
  for (const BuildingPrimitive& p : geometry[region]->primitives()) {
    if (!IsPartIncluded(p.part, region)) continue;
    if (common == nullptr) {
      common = &p.elements;
      continue;
    }
    if (p.elements.size() != common->size()) return nullptr;
    for (const BuildingLayoutElement& e : *common) {
      if (p.Find(e.key) == nullptr) return nullptr;
    }
  }
  return common;
}

int32_t BuildingBatchModel::GetVertexCount() const {
  if (!geometry[0]) return 0;
  int64_t total = 0;
  for (const BuildingPrimitive& p : geometry[0]->primitives()) {
    if (!IsPartIncluded(p.part, 0)) continue;
    const BuildingLayoutElement* pos = p.Find(kBuildingKeyPosition);
    // Skips what would divide by zero or add nothing. 1200 position bytes at stride 12 count as
    // 100 vertices.
    if (pos == nullptr || pos->stride <= 0 || pos->length <= 0) continue;
    total += pos->length / pos->stride;
  }
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t BuildingBatchModel::GetVertexBytes() const {
  if (!geometry[0]) return 0;
  int64_t total = 0;
  for (const BuildingPrimitive& p : geometry[0]->primitives()) {
    if (!IsPartIncluded(p.part, 0)) continue;
    const BuildingLayoutElement* pos = p.Find(kBuildingKeyPosition);
    if (pos != nullptr && pos->stride > 0 && pos->length > 0) {
      // The part stream comes on top of the elements' own bytes: 100 vertices add 400.
      total += static_cast<int64_t>(kPartStreamBytesPerVertex) * (pos->length / pos->stride);
    }
    for (const BuildingLayoutElement& e : p.elements) {
      if (e.key != kBuildingKeyIndex && e.length > 0) total += e.length;
    }
  }
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t BuildingBatchModel::GetIndexBytes(int32_t region) const {
  if (region < 0 || region >= kBuildingRegionCount || !geometry[region]) return 0;
  int64_t total = 0;
  for (const BuildingPrimitive& p : geometry[region]->primitives()) {
    if (!IsPartIncluded(p.part, region)) continue;
    for (const BuildingLayoutElement& e : p.elements) {
      if (e.key == kBuildingKeyIndex && e.length > 0) total += e.length;
    }
  }
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

bool BuildingBatchModel::AddIndexBytesPerPart(int32_t* counts, int32_t entry_count, int32_t region) const {
  if (region < 0 || region >= kBuildingRegionCount || !geometry[region]) return false;
  for (const BuildingPrimitive& p : geometry[region]->primitives()) {
    if (!IsPartIncluded(p.part, region)) continue;
    // A part number outside the caller's array is left out here, though GetIndexBytes still counts
    // its bytes. The counts are added to, so the caller sets their start values.
    if (p.part < 0 || p.part >= entry_count) continue;
    const BuildingLayoutElement* index = p.Find(kBuildingKeyIndex);
    if (index == nullptr) continue;
    counts[p.part] += p.IndexesPerPrimitive() * p.count * index->stride;
  }
  return true;
}

float BuildingBatchModel::FadeOutAlpha(int64_t now_ms, const BuildingFadeSettings& fade) const {
  const float t = Progress(now_ms, fade_start_ms, fade.fade_out_ms);
  // With hidden_alpha 0.2 and fade_out_ms 400, 100 ms after the start t is 0.25 and the alpha 0.8.
  const float a = 1.0f + t * (fade.hidden_alpha - 1.0f);
  return std::max(a, fade.hidden_alpha);
}

float BuildingBatchModel::FadeInAlpha(int64_t now_ms, const BuildingFadeSettings& fade) const {
  float d = fade.hidden_alpha;
  // A building called back in mid-fade starts from the alpha it had then, so it does not jump;
  // after a finished fade-out it starts from hidden_alpha.
  if (change_time_ms - fade_start_ms < static_cast<int64_t>(fade.fade_out_ms)) d = FadeOutAlpha(change_time_ms, fade);
  const int64_t since = now_ms - change_time_ms - fade.fade_in_delay_ms;
  const float g = since >= 0 ? Progress(since, 0, fade.fade_in_ms) : 0.0f;
  // From d = 0.8, halfway through the fade-in (g = 0.5) gives 0.9.
  return d + g * (1.0f - d);
}

BuildingBatchModelPool::BuildingBatchModelPool() = default;

BuildingBatchModelPool::~BuildingBatchModelPool() { Destroy(); }

void BuildingBatchModelPool::Allocate(uint32_t count) {
  Destroy();
  if (count == 0) return;
  block_ = std::make_unique<BuildingBatchModel[]>(count);
  block_size_ = count;
  free_.reserve(count);
  in_use_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    block_[i].Reset();
    free_.push_back(&block_[i]);
  }
}

BuildingBatchModel* BuildingBatchModelPool::Take() {
  if (free_.empty()) return nullptr;
  BuildingBatchModel* model = free_.back();
  free_.pop_back();
  // Records are appended and stay until Destroy, so a record's position here is a stable index;
  // the hide states use it as their key.
  in_use_.push_back(model);
  return model;
}

void BuildingBatchModelPool::Destroy() {
  for (BuildingBatchModel* model : in_use_) {
    model->geometry[0] = nullptr;
    model->geometry[1] = nullptr;
  }
  in_use_.clear();
  in_use_.shrink_to_fit();
  free_.clear();
  free_.shrink_to_fit();
  block_.reset();
  block_size_ = 0;
}

}  // namespace maco
