// The per-building records of a building batch mesh and the pool they come
// from, with the counting operations that size a batch mesh before it is
// filled and the alphas of a building fading out of and back into it.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "map_base/buildings/chapter/building_geometry.h"
#include "render/base/ref_counted.h"

namespace maco {

// Regions of a model: the primary and the secondary geometry.
inline constexpr int32_t kBuildingRegionPrimary = 0;
inline constexpr int32_t kBuildingRegionSecondary = 1;
inline constexpr int32_t kBuildingRegionCount = 2;

// Bound of an empty box (minimum components start here, maximum at minus).
inline constexpr double kBuildingEmptyBoxBound = 3.4028234663852886e38;

// The building fade settings of the user parameters.
struct BuildingFadeSettings {
  float hidden_alpha = 0.0f;
  int32_t fade_out_ms = 0;
  int32_t fade_in_ms = 0;
  int32_t fade_in_delay_ms = 0;
};

// Where one model's indexes of one index region lie in the mesh's CPU
// index copy: one write pointer, byte count and in-region byte offset per
// part number.
struct BuildingIndexRegion {
  uint8_t* write[kBuildingPartCount] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  uint32_t bytes[kBuildingPartCount] = {0, 0, 0, 0, 0};
  uint32_t offsets[kBuildingPartCount] = {0, 0, 0, 0, 0};
};

using BuildingPartSet = std::set<int32_t>;

class BuildingBatchModel {
 public:
  BuildingBatchModel();
  ~BuildingBatchModel();
  BuildingBatchModel(const BuildingBatchModel&) = delete;
  BuildingBatchModel& operator=(const BuildingBatchModel&) = delete;

  // Every field to its initial value (the geometry references released).
  void Reset();

  // True when the region has no part set or its set holds `part`.
  bool IsPartIncluded(int32_t part, int32_t region) const;

  // The element list shared by the region's included primitives: that of
  // the first one, when every later one has the same element count and
  // carries every key of it; null otherwise or without a geometry.
  const std::vector<BuildingLayoutElement>* GetCommonLayout(int32_t region) const;
  // Sum over region 0's included primitives of position bytes / stride.
  int32_t GetVertexCount() const;
  // Sum over region 0's included primitives of 4 x vertex count plus the
  // bytes of every element that is not the index element.
  int32_t GetVertexBytes() const;
  // Sum of the index elements' bytes of the region's included primitives.
  int32_t GetIndexBytes(int32_t region) const;
  // counts[part] += indexes per primitive x count x index stride for every
  // included primitive whose part is below `entry_count`. False without a
  // geometry.
  bool AddIndexBytesPerPart(int32_t* counts, int32_t entry_count, int32_t region) const;

  // Alpha while fading out: from 1 down to the hidden alpha over the
  // fade-out duration from the fade start time.
  float FadeOutAlpha(int64_t now_ms, const BuildingFadeSettings& fade) const;
  // Alpha while coming back: from where the fade-out stood at the change
  // time up to 1 over the fade-in duration after the fade-in delay.
  float FadeInAlpha(int64_t now_ms, const BuildingFadeSettings& fade) const;

  int32_t style_id = -1;
  uint64_t id_a = 0;
  uint64_t id_b = 0;
  std::unordered_set<uint64_t> building_ids;
  uint64_t style_value = 0;
  vitrel::SmartPtr<BuildingGeometry> geometry[kBuildingRegionCount];
  bool visible = true;
  bool target_visible = true;
  uint32_t style_index = 0;
  BuildingIndexRegion regions[kBuildingRegionCount];
  double box[6];
  uint32_t index_size = 4;
  bool hidden = false;
  // The app's hiding polygons leave the building out (building_hiding_polygons.h).
  bool app_hidden = false;
  // Written by the collision pass: why the building is hidden (0 visible),
  // when it was last found hidden, and (with keep_time) a second stamp.
  int32_t collision_value = 0;
  int64_t hidden_time_ms = 0;
  bool keep_time = false;
  int64_t kept_hidden_time_ms = 0;
  int64_t change_time_ms = 0;
  int64_t fade_start_ms = 0;
  float alpha = 1.0f;
  int32_t fade_state = 0;
  // The mesh's part sets (borrowed; null: every part).
  const BuildingPartSet* part_sets[kBuildingRegionCount] = {nullptr, nullptr};
};

// The models of one batch mesh: one block of N records, a free stack and
// the list of records in use in take order.
class BuildingBatchModelPool {
 public:
  BuildingBatchModelPool();
  ~BuildingBatchModelPool();
  BuildingBatchModelPool(const BuildingBatchModelPool&) = delete;
  BuildingBatchModelPool& operator=(const BuildingBatchModelPool&) = delete;

  // Destroys what the pool holds, then allocates one block of `count`
  // reset records, all on the free stack in block order.
  void Allocate(uint32_t count);
  // Pops the last free record, appends it to the in-use list; null when
  // none is free.
  BuildingBatchModel* Take();
  // Releases the geometry references of the records in use, frees the
  // block and both lists.
  void Destroy();

  const std::vector<BuildingBatchModel*>& in_use() const { return in_use_; }
  size_t free_count() const { return free_.size(); }

 private:
  std::vector<BuildingBatchModel*> in_use_;
  std::vector<BuildingBatchModel*> free_;
  std::unique_ptr<BuildingBatchModel[]> block_;
  uint32_t block_size_ = 0;
};

}  // namespace maco
