// Building tile batch meshes: the buildings of one group of a tile merged
// into shared vertex streams and one index buffer, so that the building
// effects draw a whole group with a handful of render items.
//
// A mesh of one kind (0: roofs, plain walls and trims; 1: textured walls;
// 2: edge lines) concatenates the vertex data of its buildings' included
// primitives and keeps, per building, where its indexes lie: the index data
// is the primary region followed by the secondary region, each laid out
// style-major, part-minor (style 0 parts 0-4, style 1 parts 0-4, ...), every
// building's indexes of one style and part contiguous, in mesh order.
// Stored indexes are rebased onto the shared streams.
//
// Single buildings can later be hidden, shown and faded without a rebuild
// (building_batch_visibility.cpp): a hidden building's ranges are zeroed in
// the tile's index buffer and copied back from the mesh's CPU index copy;
// while it fades it is drawn on its own from a second index buffer that
// always holds every index (its BuildingHideState).
//
// Everything runs on the logic thread; GPU-side changes are queued on the
// tile's buffer sets.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "map_base/buildings/batch/building_batch_model.h"
#include "map_base/buildings/batch/building_tile_data.h"
#include "map_base/core/config/scene_state_base.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"
#include "render/scene/bounded_node.h"

namespace vitrel {
class Framework;
class RenderSystem;
class StateMachine;
}  // namespace vitrel

namespace maco {

class RenderBatchSet;
class StyleObject;

// Mesh kinds.
inline constexpr int32_t kBuildingMeshRoofs = 0;
inline constexpr int32_t kBuildingMeshWalls = 1;
inline constexpr int32_t kBuildingMeshEdges = 2;
// Style-table entries without a fixed group band (one per height band),
// and with one.
inline constexpr uint32_t kBuildingStyleEntriesBanded = 3;
inline constexpr uint32_t kBuildingStyleEntriesFixed = 1;
// The CPU index copy is rounded up to this many bytes.
inline constexpr uint32_t kBuildingIndexAlign = 32;
// Trace id of the full-copy index buffer set and its buffer's usage code.
inline constexpr int32_t kBuildingFullCopyTrace = 100403;
inline constexpr uint32_t kBuildingFullCopyUsage = 0x200001;
// Engine booleans and floats the meshes read.
inline constexpr int32_t kBoolStateFallbackGate = 133;
inline constexpr int32_t kBoolStateFallbackA = 162;
inline constexpr int32_t kBoolStateFallbackB = 0;
inline constexpr int32_t kBoolStateClearHideStates = 197;
inline constexpr int32_t kFloatStateHeightScale = 23;
inline constexpr int32_t kFloatStateBandFirst = 41;
inline constexpr int32_t kFloatStateBandSecond = 42;
inline constexpr int32_t kFloatStateBandThird = 43;
// Fade state of a model that fades when it is hidden.
inline constexpr int32_t kBuildingFadeStateFade = 2;
// The secondary style service's key that gives its mode.
inline constexpr int32_t kSecondaryStyleModeKey = 74;

// The height band of a building height: 0 for f41 < h <= f42, 1 for f42 < h
// <= f43, 2 above f43, else -1.
int32_t BuildingHeightBand(const vitrel::StateMachine* states, float height);

// One style entry of a region: five byte offsets, then five byte counts
// (one per part).
struct BuildingStyleEntry {
  uint32_t offsets[kBuildingPartCount] = {0, 0, 0, 0, 0};
  uint32_t counts[kBuildingPartCount] = {0, 0, 0, 0, 0};
};

// A building fading in or out, drawn on its own from the full copy.
struct BuildingHideState {
  // The mesh's full copy (borrowed: it lives as long as the mesh).
  RenderBatchSet* full_copy = nullptr;
  uint32_t model_index = 0;
  // Per region and part: absolute byte start in the full copy and count.
  uint32_t starts[kBuildingRegionCount][kBuildingPartCount] = {};
  uint32_t counts[kBuildingRegionCount][kBuildingPartCount] = {};
};

// The building scene's state: the building-detail flag (parts 0, 2 and 3
// are drawn only while it is on).
class BuildingSceneState : public SceneStateBase {
 public:
  BuildingSceneState();
  ~BuildingSceneState() override;

  // A different value is stored and raises the first change flag.
  void SetDetailFlag(bool flag);
  bool GetDetailFlag() const { return detail_flag_; }
  // Clears both change flags.
  void ClearChangeFlags();

  float value_a = 1.0f;
  int32_t int_a = 0;
  uint8_t byte_a = 0;
  float value_b = 1.0f;
  int32_t int_b = 0;
  uint8_t byte_b = 0;

 private:
  bool detail_flag_ = false;
};

// Where ApplyStyle looks the mesh's style up.
class BuildingStyleService {
 public:
  virtual ~BuildingStyleService() = default;
  // The record of the style entry of `style_id` for (level, mode), with its
  // own level; null when the entry or the record is missing.
  virtual vitrel::SmartPtr<StyleObject> FindRecord(int32_t style_id, int32_t level, int32_t mode,
                                                   int32_t* record_level) = 0;
  // The value this service gives for a key (the secondary service's key 74
  // gives its mode).
  virtual int32_t GetValue(int32_t key) = 0;
};

// What ApplyStyle is given.
struct BuildingStyleParam {
  BuildingStyleService* styles = nullptr;
  BuildingStyleService* secondary_styles = nullptr;  // optional
  const vitrel::StateMachine* states = nullptr;      // engine booleans and floats
  int32_t level = 0;
  int32_t mode = 0;
};

// What the per-frame visibility update is given.
struct BuildingVisibilityParam {
  const vitrel::StateMachine* states = nullptr;
  vitrel::RenderSystem* render_system = nullptr;  // where the full copy is made
  BuildingFadeSettings fade;
  const BuildingSceneState* scene_state = nullptr;
  // Wall clock in ms; negative: read the wall clock.
  int64_t now_ms = -1;
  // Buffer writes at once (render thread) instead of queued.
  bool immediate = false;
};

// What CreateGeometry is given.
struct BuildingCreateParam {
  RenderBatchSet* buffer_set = nullptr;
  bool immediate = false;
};

// The style records a mesh holds.
struct BuildingStyleHolder {
  vitrel::SmartPtr<StyleObject> record;
  vitrel::SmartPtr<StyleObject> second_record;
  uint64_t style_value = 0;
  int32_t style_id = 0;
};

class BuildingTileBatchMesh : public vitrel::BoundedNode {
 public:
  BuildingTileBatchMesh();
  ~BuildingTileBatchMesh() override;

  // Set-up by the layer before FillFromRecords.
  void SetKind(int32_t kind) { kind_ = kind; }
  int32_t GetKind() const { return kind_; }
  void SetGroupBand(int32_t band) { group_band_ = band; }
  // 2 or 4 (anything else counts as 4).
  void SetIndexSize(uint32_t size);
  uint32_t GetIndexSize() const { return index_size_; }
  // Null: every part included in that region.
  void SetPartSets(const BuildingPartSet* primary, const BuildingPartSet* secondary);
  // The part sets of a mesh kind (table of three set pairs).
  static void PartSetsOfKind(int32_t kind, BuildingPartSet* primary, BuildingPartSet* secondary);
  void SetOrigin(double x, double y);
  void GetOrigin(double* x, double* y) const;
  // The mesh's render geometry (a fresh one from the layer).
  void SetRenderBatch(RenderBatch* batch) { batch_ = batch; }
  RenderBatch* GetRenderBatch() const { return batch_.Get(); }

  // One group of records (borrowed for the call). `states` gives the height
  // bands (may be null: band -1).
  void FillFromRecords(const vitrel::StateMachine* states, const std::vector<BuildingTileRecord*>& records);
  // Builds the vertex streams and the index data; false when no common
  // layout exists.
  bool ParserBatch();
  // Moves the CPU data into the tile's shared buffers; nothing without a
  // buffer set. Always true.
  virtual bool CreateGeometry(const BuildingCreateParam& param);
  virtual void AddMemoryUsage(uint32_t* vertex_bytes, uint32_t* index_bytes) const;

  // One list per draw part, one range per style entry (DrawRange counts are
  // index counts): from the entry's first block to the end of the region.
  void GetStyleRanges(std::vector<std::vector<DrawRange>>* out) const;
  // One list per draw part with the hide state's range of `part`.
  void GetHideStateRanges(std::vector<std::vector<DrawRange>>* out, const BuildingHideState& state, int32_t part) const;
  bool HasHideStatePart(const BuildingHideState& state, int32_t part) const;
  // Draw part n, or null.
  const DrawRange* GetDrawPart(size_t n) const;
  size_t GetDrawPartCount() const;
  // Stream record n of the geometry, or null.
  const RenderBatchStream* GetVertexStream(size_t n) const;
  const std::unordered_map<uint32_t, uint32_t>& GetStreamIndexByKey() const { return stream_by_key_; }
  const std::vector<uint32_t>& GetStreamKeys() const { return stream_keys_; }

  bool ApplyStyle(const BuildingStyleParam& param);
  // The world box from the models' boxes moved by the origin, tops times
  // `height_scale`.
  void UpdateBounds(float height_scale);
  const double* GetWorldBox() const { return world_box_; }

  // --- visibility and fading ---
  // A building's target visibility follows from the style record and its
  // hidden flag. UpdateTargetVisibility works it out for every model;
  // RefreshTargetVisibility (the frame's step) only after the style
  // record came or went or a writer of a model's hidden flag called
  // NoteModelsChanged, so that a still frame of unchanged buildings walks
  // none of them.
  void NoteModelsChanged() { targets_stale_ = true; }
  void UpdateTargetVisibility();
  void RefreshTargetVisibility();
  void UpdateVisibility(const BuildingVisibilityParam& param);
  void UpdateFade(uint32_t model_index, const BuildingFadeSettings& fade, int64_t now_ms, BuildingBatchModel* model);
  void SyncHideStates(const BuildingVisibilityParam& param);
  void ApplyPartFilter(const BuildingVisibilityParam& param, bool force);
  void CommitHideBuffer(vitrel::Framework* framework);
  // The app's hiding of one model (its app-hidden flag): its index ranges
  // in the tile's index buffer zeroed, or copied back from the mesh's CPU
  // index copy, as one update of that buffer committed to the framework's
  // resource queue on its own. False when nothing was written (no buffer,
  // no queue, no ranges).
  bool WriteAppHidden(const BuildingBatchModel& model, vitrel::Framework* framework) const;

  const std::unordered_map<uint32_t, BuildingHideState>& GetHideStates() const { return hide_states_; }
  RenderBatchSet* GetFullCopy() const { return full_copy_.get(); }

  // Introspection for the layer and the effects.
  const std::vector<BuildingBatchModel*>& GetModels() const { return pool_.in_use(); }
  const std::vector<BuildingStyleEntry>& GetStyleTable(int32_t region) const { return style_tables_[region]; }
  uint32_t GetRegionSize(int32_t region) const { return region_sizes_[region]; }
  uint32_t GetVertexCount() const { return vertex_count_; }
  uint32_t GetVertexByteTotal() const { return vertex_byte_total_; }
  const uint8_t* GetIndexCopy() const { return index_copy_.get(); }
  const BuildingStyleHolder* GetStyleHolder() const { return style_holder_.get(); }
  RenderBatchSet* GetBufferSet() const { return buffer_set_; }
  const uint8_t* GetFlagBytes() const { return flag_bytes_; }
  // Models skipped by ParserBatch because their layout differs from the
  // common one.
  uint32_t GetSkippedModelCount() const { return skipped_models_; }

 private:
  // The common layout of the models (that of the last model whose layout
  // exists), or null.
  const std::vector<BuildingLayoutElement>* FindCommonLayout() const;
  // The steps of ParserBatch (building_tile_batch_mesh.cpp says what each
  // does).
  std::vector<bool> FittingModels(const std::vector<BuildingLayoutElement>& layout);
  uint32_t CreateStreams(const std::vector<BuildingLayoutElement>& layout, std::vector<uint8_t*>* stream_data);
  uint32_t PrepareIndexCopy();
  // Region sizes, style-table counts and offsets (and, with
  // `count_vertices`, the vertex count) over the models marked valid.
  void ComputeSizes(const std::vector<bool>& valid, bool count_vertices);
  // Whether the model's included primitives fit the common layout, its
  // element data lie inside their blocks, every index addresses a vertex of
  // its primitive (secondary: of the model) and the index size can hold the
  // rebased values; advances `vertex_base` by the model's vertices when it
  // fits.
  bool ModelFits(const BuildingBatchModel& model, const std::vector<BuildingLayoutElement>& layout,
                 uint32_t* vertex_base) const;
  // The secondary indexes of a model against its per-part vertex bases;
  // `blocks` and `counters` are the five block pointers and running byte
  // counters of its style entry in the secondary region.
  void WriteSecondaryIndexes(BuildingBatchModel* model, uint32_t style, const uint32_t* bases, uint8_t** blocks,
                             uint32_t* counters);
  // The index of `style` clamped below the entry count.
  uint32_t ClampStyle(uint32_t style) const;

  uint32_t vertex_byte_total_ = 0;
  uint32_t region_sizes_[kBuildingRegionCount] = {0, 0};
  uint32_t vertex_count_ = 0;
  std::vector<BuildingStyleEntry> style_tables_[kBuildingRegionCount];
  double world_box_[6];
  RenderBatchSet* buffer_set_ = nullptr;  // the tile's, borrowed
  std::unordered_map<uint32_t, BuildingHideState> hide_states_;
  double origin_[2] = {0.0, 0.0};
  BuildingBatchModelPool pool_;
  std::unique_ptr<uint8_t[]> index_copy_;
  uint32_t index_copy_size_ = 0;  // rounded
  uint32_t index_size_ = 4;
  std::unique_ptr<BuildingStyleHolder> style_holder_;
  std::unique_ptr<RenderBatchSet> full_copy_;
  BuildingPartSet part_sets_[kBuildingRegionCount];
  bool has_part_set_[kBuildingRegionCount] = {false, false};
  std::vector<uint32_t> stream_keys_;
  std::unordered_map<uint32_t, uint32_t> stream_by_key_;
  int32_t kind_ = 0;
  int32_t group_band_ = -1;
  bool last_detail_flag_ = true;
  uint8_t flag_bytes_[kBuildingRecordFlagCount] = {0, 0, 0, 0, 0};
  vitrel::SmartPtr<RenderBatch> batch_;
  uint32_t skipped_models_ = 0;
  // Whether the models' target visibility must be worked out again, the
  // style presence it was worked out with, and whether UpdateVisibility
  // has yet to compare the new targets with what is drawn.
  bool targets_stale_ = true;
  bool targets_styled_ = false;
  bool targets_unchecked_ = true;
};

}  // namespace maco
