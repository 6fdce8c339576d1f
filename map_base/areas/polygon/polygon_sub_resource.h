// Polygon sub-resources: the areas of one style (or, in the batch variant,
// of one style group) of a tile, gathered by the area expanders while the
// tile expands. A sub-resource owns polygon batches (meshes of at most
// 65,535 vertices) and the style items of the features they hold, carries
// the render state with its layout rule, and hands its meshes to the grid
// resource's buffers like every batch (AddSizes, MergeInto).
//
// CZvBmdPolygonMerge finishes the sub-resources of a tile at the end of its
// expansion: every batch is triangulated, bounded, placed at the tile origin
// and bound to the render effect its style names, so that the grid can lay
// it out without further work. The render items themselves are made by the
// layout rule once the tile's buffers exist on the GPU.
//
// Threads: made, filled and merged on the expand task's pool thread; read
// on the logic thread after the resource's hand-over.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "map_base/core/effect/render_style.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/style/style_object.h"
#include "map_base/mesh/layout_rule_base.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

class CZvCommonGridResource;

namespace maco {

// --- styles ---------------------------------------------------------------------------

// The records of a polygon style by level: the layout record the rules read
// and the area entry the area render styles read.
struct PolygonStyleLevel {
  int32_t min_level = 0;
  int32_t max_level = 0;
  LayoutStyleRecord record;
  RenderStyleRecord area;
};

class PolygonStyleTable : public LayoutStyleTable {
 public:
  explicit PolygonStyleTable(std::vector<PolygonStyleLevel> levels) : levels_(std::move(levels)) {}
  ~PolygonStyleTable() override {}

  // The first entry whose level range holds `level`, or null.
  const LayoutStyleRecord* GetRecord(int32_t level) const override;
  // Style modes and times are not kept apart: the record of the level.
  const LayoutStyleRecord* GetModeRecord(int32_t level, int32_t mode, int32_t time) const override;
  // The area entry that goes with a record of this table, or null.
  const RenderStyleRecord* AreaEntryOf(const LayoutStyleRecord* record) const;
  size_t Size() const { return levels_.size(); }

 private:
  std::vector<PolygonStyleLevel> levels_;
};

// The style key record of a polygon sub-resource: the 64-bit style pair
// (first value in the high word) and two 32-bit values (the style slot and
// the style index).
struct PolygonStyleKeyInfo {
  uint64_t style_pair = 0;
  int32_t slot = 0;
  int32_t style_index = 0;
};

// One index range of a merged batch variant per style pair (held by its
// first polygon batch), and, with a style pair of 0, one visible range of
// the current level.
struct StyleKeyIboInfo {
  uint64_t style_pair = 0;
  uint32_t first_start = 0;
  uint32_t first_count = 0;
  uint32_t second_start = 0;
  uint32_t second_count = 0;
  int32_t value = 0;
  // The polygon batch the indexes lie in.
  int32_t buffer_block = 0;
  float min_level = 0.0f;
  float max_level = 0.0f;
  StyleObject* light_style = nullptr;
};

// A feature's attribute record as the area expander fills it (only with
// boolean engine parameter 28): it carries style when any field but the id
// is non-zero.
struct PolygonFeatureStyle {
  uint64_t style_id = 0;
  int32_t value = 0;
  int16_t style_word = 0;
  uint8_t flags[3] = {0, 0, 0};
  uint32_t color = 0;
  int16_t level_word = 0;

  bool CarriesStyle() const;
};

// A style item of a sub-resource: one per styled feature group.
struct PolygonStyleItem {
  uint64_t style_id = 0;
  int32_t value = 0;
  int16_t style_word = 0;
  uint8_t flag = 0;
  uint8_t color[4] = {0, 0, 0, 0};
  uint8_t second_flag = 0;
  int16_t level_word = 0;
  // Where the group starts: the batch and its first index.
  int32_t batch = 0;
  uint32_t first_index = 0;
};

// One ring of a feature: x, y, z points relative to the tile origin (world
// units) and the numbers of the points whose edge from the previous point is
// visible (empty: every edge).
struct PolygonRing {
  std::vector<float> points;
  std::vector<uint32_t> visible_edges;
  size_t PointCount() const { return points.size() / 3; }
};

// The rings of one area: its outer boundaries, the holes in them and any
// islands in the holes, in the order the feature gives them. They are
// triangulated together with the odd winding rule, so a ring inside another
// is a hole whatever its direction.
using PolygonRings = std::vector<PolygonRing>;

// --- batches ----------------------------------------------------------------------------

// A polygon batch: polygons waiting for triangulation, then vertices and
// 16-bit indexes of triangles, its bounds and the effect it is drawn with.
class PolygonBatch {
 public:
  PolygonBatch() = default;

  // Room for `points` more ring points within kPolygonBatchMaxVertices.
  bool CanTake(size_t points) const;
  // Appends a polygon: its rings of three points at least (shorter rings
  // are dropped). False when no ring is left or they do not fit.
  bool AddPolygon(const PolygonRings& rings);
  // Triangulates each pending polygon, its rings together, into vertices
  // and indexes (a polygon the triangulator refuses is left out); the
  // pending polygons are freed. Answers the index count.
  uint32_t Finalize();

  // The running index count once finalised, and the index count the
  // pending polygons will add as estimated before triangulation (a ring of
  // n points counted as n - 2 triangles).
  uint32_t IndexCount() const { return static_cast<uint32_t>(indexes_.size()); }
  uint32_t PendingIndexCount() const { return pending_indexes_; }
  uint32_t VertexCount() const { return static_cast<uint32_t>(vertices_.size() / 3); }
  const std::vector<float>& Vertices() const { return vertices_; }
  const std::vector<uint16_t>& Indexes() const { return indexes_; }
  // Pending polygons, and their rings.
  size_t PolygonCount() const { return polygons_.size(); }
  size_t RingCount() const { return pending_rings_; }
  // The index count each polygon gave at finalisation, in the order they
  // were added (0 for a polygon the triangulator refused).
  const std::vector<uint32_t>& PolygonIndexCounts() const { return polygon_index_counts_; }

  // Bounds: x, y, z minimum then maximum.
  const float* Bounds() const { return bounds_; }
  void ResetBounds();
  void GrowBounds(const float box[6]);
  bool HasBounds() const { return bounds_[0] <= bounds_[3]; }
  // Moves the geometry's bounds by the origin (world units) once.
  void PlaceAt(double origin_x, double origin_y);
  double PlacedX() const { return placed_x_; }
  double PlacedY() const { return placed_y_; }

  uint8_t merged = 0;
  uint8_t flag = 0;
  uint8_t copied_flag = 0;
  int32_t effect_id = -1;
  // Byte offsets in the tile's staging buffers (MergeInto of the
  // sub-resource).
  int32_t vertex_offset = 0;
  int32_t index_offset = 0;
  // The ranges of the style pairs (first batch of a batch variant only).
  std::vector<StyleKeyIboInfo> style_ranges;

 private:
  std::vector<PolygonRings> polygons_;
  std::vector<uint32_t> polygon_index_counts_;
  size_t pending_rings_ = 0;
  size_t pending_points_ = 0;
  uint32_t pending_indexes_ = 0;
  std::vector<float> vertices_;
  std::vector<uint16_t> indexes_;
  float bounds_[6] = {1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
  double placed_x_ = 0.0;
  double placed_y_ = 0.0;
};

// --- sub-resources -------------------------------------------------------------------

class BmdPolygonSubResource : public LayoutRuleBase, public RuleBatch {
 public:
  // At the grid's origin (world units); batch flag 0, no style items.
  BmdPolygonSubResource(int32_t origin_x, int32_t origin_y);
  ~BmdPolygonSubResource() override;
  BmdPolygonSubResource(const BmdPolygonSubResource&) = delete;
  BmdPolygonSubResource& operator=(const BmdPolygonSubResource&) = delete;

  // When `style` carries style, appends a style item that starts where the
  // current batch's next polygon will; then hands the polygon's rings to
  // the current batch (the first one is created when there is none, a new
  // one when the rings do not fit) and answers that batch. Null when no
  // ring has three points or the rings exceed a batch.
  PolygonBatch* AddStyledPolygon(const PolygonFeatureStyle& style, int32_t value, const PolygonRings& rings);
  // A polygon of one ring.
  PolygonBatch* AddStyledPolygon(const PolygonFeatureStyle& style, int32_t value, const PolygonRing& ring);
  // Appends a new empty batch and answers it.
  virtual PolygonBatch* CreateFirstBatch();
  // Null when out of range.
  PolygonBatch* GetPolygonBatch(size_t index) const;
  size_t GetPolygonBatchCount() const { return batches_.size(); }
  const std::vector<PolygonStyleItem>& StyleItems() const { return style_items_; }

  // The style's two count values and its index.
  void SetStyleValues(int32_t record_count, int32_t order_word, int32_t style_index);
  int32_t RecordCount() const { return record_count_; }
  int32_t OrderWord() const { return order_word_; }
  int32_t StyleIndex() const { return style_index_; }

  // The style id of the chapter the areas came from.
  uint32_t StyleId() const { return style_id_; }
  void SetStyleId(uint32_t id) { style_id_ = id; }
  uint8_t BatchFlag() const { return batch_flag_; }
  uint32_t Key() const { return key_; }
  void SetKey(uint32_t key) { key_ = key; }
  // The key of a type and level range.
  static uint32_t MakeKey(int32_t type, float min_level, float max_level);
  float Order() const { return order_; }
  void SetOrder(float order) { order_ = order; }
  void SetAttributeValues(const uint32_t values[3]);
  const PolygonStyleKeyInfo& StyleKeyInfo() const { return style_key_; }
  void SetStyleKeyInfo(const PolygonStyleKeyInfo& info) { style_key_ = info; }
  void SetRenderState(BatchRenderState* state) { render_state_ = state; }
  // The style table that the expander found (the rules' look-up answers
  // it).
  void SetStyleTable(LayoutStyleTable* table) { table_ = table; }
  void SetGridResource(CZvCommonGridResource* resource) { resource_ = resource; }
  CZvCommonGridResource* GridResource() const { return resource_; }
  void SetNewGeometryFlag(bool flag) { new_geometry_flag_ = flag ? 1 : 0; }
  uint8_t NewGeometryFlag() const { return new_geometry_flag_; }
  double OriginX() const { return origin_x_; }
  double OriginY() const { return origin_y_; }
  // Both level bounds within kLevelRangeEpsilon.
  bool SameLevelRange(float min_level, float max_level) const;
  // The running bounds of the merged batches (min above max while none).
  float RunningMin() const { return running_min_; }
  float RunningMax() const { return running_max_; }
  void GrowRunning(float min_value, float max_value);

  // The render data of one batch in the tile's buffers (the grid resource's
  // batch set): one render batch with the batch's triangles, or with the
  // index range given. False without a batch set or indexes.
  bool FillRenderData(size_t batch, EffectRenderData* data) const;
  bool FillRenderData(size_t batch, uint32_t first_index, uint32_t index_count, EffectRenderData* data) const;
  void SetBatchSet(RenderBatchSet* set) { batch_set_ = set; }
  RenderBatchSet* BatchSet() const;

  // The areas' parameter buffer (made on first use; its render items keep
  // references): each frame the layout writes the camera's matrices for
  // the tile's origin into it and publishes them, and the items read the
  // newest published block when they draw.
  EffectParamBufferBase* AreaParamBuffer();
  // Logic side, once per frame: the buffer's block for the current camera,
  // published. Nothing when the sub-resource has no buffer yet.
  void UpdateAreaParams(vitrel::Framework* framework);

  // LayoutRuleBase: the batches' bytes in the tile's buffers.
  void AddSizes(int32_t& vertex_bytes, int32_t& index_bytes) const override;
  bool MergeInto(ExpansionParameter* parameter) override;

  // RuleBatch.
  BatchRenderState* GetRenderState() override { return render_state_.Get(); }
  bool HasTileDataChanged() override { return false; }
  float GetMinLevel() const override { return min_level_; }
  float GetMaxLevel() const override { return max_level_; }
  void SetLevelRange(float min_level, float max_level) override;
  uint64_t GetStyleKey() const override { return style_key_.style_pair; }
  void GetAttributeWords(uint32_t out[3]) const override;
  vitrel::SmartPtr<LayoutStyleTable> FindStyleTable(int32_t fallback_style_id) override;
  int32_t GetSubResourceType() const override;
  bool HasGeometryGroups() const override { return !batches_.empty(); }
  size_t GetGeometryGroupCount() const override { return batches_.size(); }
  void PrepareLayout(MapLayoutParameter* parameter, LayoutRenderStyle* style, int32_t zoom) override;

 protected:
  BmdPolygonSubResource(int32_t origin_x, int32_t origin_y, uint8_t batch_flag);
  // The batch a polygon of `points` points goes to (created when needed).
  PolygonBatch* BatchFor(size_t points);
  // Ring points of the rings that a batch takes (three points at least);
  // 0 when none.
  static size_t UsablePoints(const PolygonRings& rings);

  std::vector<std::unique_ptr<PolygonBatch>> batches_;
  vitrel::SmartPtr<BatchRenderState> render_state_;
  vitrel::SmartPtr<LayoutStyleTable> table_;
  CZvCommonGridResource* resource_ = nullptr;
  RenderBatchSet* batch_set_ = nullptr;
  vitrel::SmartPtr<EffectParamBufferBase> param_buffer_;
  double origin_x_;
  double origin_y_;
  float running_min_ = 1.0f;
  float running_max_ = -1.0f;
  float min_level_ = 0.0f;
  float max_level_ = 0.0f;
  float order_ = 0.0f;
  uint32_t key_ = 0;
  int32_t record_count_ = 0;
  int32_t order_word_ = 0;
  int32_t style_index_ = 0;
  uint32_t attributes_[3] = {0, 0, 0};
  PolygonStyleKeyInfo style_key_;
  uint8_t new_geometry_flag_ = 0;
  uint32_t style_id_ = 0;

 private:
  uint8_t batch_flag_;
  std::vector<PolygonStyleItem> style_items_;
};

// The batch variant: the areas of several style pairs of one style group,
// drawn as one index range per visible style.
class BmdPolygonBatchSubResource : public BmdPolygonSubResource {
 public:
  // Batch flag 1, level pair (0, 0), no style pairs.
  BmdPolygonBatchSubResource(int32_t origin_x, int32_t origin_y);
  ~BmdPolygonBatchSubResource() override;

  // The first call sets the level pair to (level, level); later calls keep
  // the smaller first and the larger second. The float range only widens.
  void UpdateLevelRange(int32_t level, float min_level, float max_level);
  int32_t LevelFirst() const { return level_pair_[0]; }
  int32_t LevelSecond() const { return level_pair_[1]; }

  // Registers a style pair with its slot, style index and style table (the
  // first registration of a pair stays).
  void RegisterStylePair(uint64_t pair, int32_t slot, int32_t style_index, LayoutStyleTable* table);
  const PolygonStyleKeyInfo* FindStylePair(uint64_t pair) const;
  // The style table of a registered pair, or null.
  vitrel::SmartPtr<LayoutStyleTable> FindPairTable(uint64_t pair) const;
  // A registered pair takes another table (the pair's style in a style
  // shown later); nothing for a pair that is not registered or no table.
  void ReplacePairTable(uint64_t pair, LayoutStyleTable* table);
  const std::unordered_map<uint64_t, PolygonStyleKeyInfo>& StylePairs() const { return pairs_; }

  // Appends a polygon of a style pair with that pair's level range and
  // value; the pair's index range on the first batch grows (a new range
  // starts when the pair or the batch changes). Null when no ring has
  // three points or the rings exceed a batch.
  PolygonBatch* AddPairPolygon(uint64_t pair, int32_t value, float min_level, float max_level,
                               const PolygonRings& rings);
  // A polygon of one ring.
  PolygonBatch* AddPairPolygon(uint64_t pair, int32_t value, float min_level, float max_level, const PolygonRing& ring);

  // Once the batches are finalised: the index range of every run of
  // polygons of one style pair, level range and batch, in order, on the
  // first batch.
  void BuildRanges();
  // The ranges of the style pairs (on the first batch), and the ranges
  // visible at the current level (the batch rule fills them).
  const std::vector<StyleKeyIboInfo>* StyleRanges() const;
  std::vector<StyleKeyIboInfo>& VisibleRanges() { return visible_; }

  int32_t GetSubResourceType() const override;

 private:
  // A run of polygons waiting for its index range.
  struct PendingRange {
    StyleKeyIboInfo info;
    uint32_t first_polygon = 0;
    uint32_t polygon_count = 0;
  };

  std::vector<PendingRange> pending_;
  int32_t level_pair_[2] = {0, 0};
  bool level_set_ = false;
  std::unordered_map<uint64_t, PolygonStyleKeyInfo> pairs_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<LayoutStyleTable>> pair_tables_;
  std::vector<StyleKeyIboInfo> visible_;
};

// --- merge ---------------------------------------------------------------------------

// Where the merge finds the render effect of an id: the view's style-object
// creator by default; tests may give their own.
using PolygonEffectSource = vitrel::SmartPtr<vitrel::RefCounted> (*)(vitrel::Framework* framework, int32_t effect_id,
                                                                     int32_t variant);
// The render mode word of a framework (2 running, 4 held, 8 stopped).
using PolygonRenderModeSource = int32_t (*)(vitrel::Framework* framework);

class CZvBmdPolygonMerge {
 public:
  CZvBmdPolygonMerge() = default;

  // The plain sub-resource: nothing without batches, an effect source or a
  // style record and table. Every batch: merged byte cleared, bounds reset,
  // effect id (120 under render mode 8, else the record's), effect asked
  // (a batch without one is skipped), geometry finalised and bounded,
  // placed at the origin, flag := boolean 98, merged byte set.
  static void MergeBmd(BmdPolygonSubResource* sub, vitrel::Framework* framework);
  // The batch variant: as above without the style-record test; the bounds
  // carry from batch to batch.
  static void MergeBmdBatch(BmdPolygonSubResource* sub, vitrel::Framework* framework);
  // MergeBmdBatch for a batch variant, MergeBmd otherwise.
  void Merge(BmdPolygonSubResource* sub, vitrel::Framework* framework) const;
  // Every sub-resource in order, then its render state drops its style.
  static void MergeList(const std::vector<BmdPolygonSubResource*>& subs, vitrel::Framework* framework);

  // The effect source (null: the view's style-object creator).
  static void SetEffectSource(PolygonEffectSource source);
  // The render-mode source (null: the running mode, 2).
  static void SetRenderModeSource(PolygonRenderModeSource source);
  // The effect id a batch is drawn with under the framework's render mode.
  static int32_t ChooseEffectId(vitrel::Framework* framework, int32_t record_effect_id);
  // The effect of an id through the effect source, or null.
  static vitrel::SmartPtr<vitrel::RefCounted> FindEffect(vitrel::Framework* framework, int32_t effect_id,
                                                         int32_t variant);
};

}  // namespace maco
