// Layout rules: every batch that a map-core plugin lays out carries a render
// state (BatchRenderState) and through it a layout rule. When the style or
// the level changes, UpdateStyleData picks the style record of the level and
// turns it into the batch's render style; every frame, Apply hands the
// batch's render items to the layout parameter, rebuilding them first when
// the batch changed. LayoutRule is the base of the family; LineLayoutRule is
// the rule of line batches. Rules are made by the layout-rule factory
// (layout_rule_factory.h) and attached to render states by the expanders.
//
// The rules reach their batch through RuleBatch, which the batch classes of
// the plugins implement, and the style records through LayoutStyleRecord and
// LayoutStyleTable.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <utility>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_render_style.h"
#include "map_base/core/layout/layout_style_record.h"
#include "map_base/core/style/light_style_controler.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace maco {

class LayoutRule;
class RuleBatch;

// --- style records as the rules read them ---------------------------------------------

// The records of one style by level (and by style mode).
class LayoutStyleTable : public vitrel::RefCounted {
 public:
  ~LayoutStyleTable() override {}
  // The record of an integer level, or null.
  virtual const LayoutStyleRecord* GetRecord(int32_t level) const = 0;
  // The record of a level in a style mode and time, or null.
  virtual const LayoutStyleRecord* GetModeRecord(int32_t level, int32_t mode, int32_t time) const = 0;
};

// True for a line style (kind 4) whose width or second width differs from 0
// by more than kLineWidthEpsilon.
bool IsDrawableLineStyle(const LayoutStyleRecord* record);

// True when the first attribute word (a feature code) names one of the four
// elevated-road features kept as flat lines: category 67, classes 2, 4, 5, 6.
bool IsElevatedFlatFeature(uint32_t feature_code);

// True when a render item with `flags` passes the level-of-detail filter at
// `level`: items without level-of-detail bits always pass, others when the
// level's limit is below their bits.
bool PassesLodFilter(uint32_t flags, int32_t level);

// --- parameters -------------------------------------------------------------------------

// The layout state a layout node hands to the rules.
struct MapLayoutState {
  void* render_target = nullptr;
  LayoutRenderStyle* render_style = nullptr;
  uint32_t batch_key = 0;
  double origin_x = 0.0;
  double origin_y = 0.0;
  void* current_entry = nullptr;
  int32_t entry_index = 0;
  int32_t light_style_id = 0;
  // The laid-out layer's own light style record (borrowed), or null. When
  // set, the rules take its style for the zoom instead of looking the
  // light-style id up (layer ids, and so style ids, repeat across scenes).
  StyleObject* light_style_record = nullptr;
  uint8_t drawn = 0;
  uint8_t light_flag = 0;
  // Set by the tag rule when it has items (may be null).
  uint8_t* drawn_flag = nullptr;
};

// The layout parameter of the map-core layout nodes: the engine's parameter
// with the fields the rules read and write.
class MapLayoutParameter : public vitrel::LayoutParameter {
 public:
  explicit MapLayoutParameter(vitrel::Framework* framework = nullptr) : vitrel::LayoutParameter(framework) {}
  ~MapLayoutParameter() override {}

  // Takes what `base` carries: its engine state, queues and user data and,
  // from a map-core parameter, the fields below; `state` points at
  // `own_state`, which receives a copy of the base's state. A null base
  // only sets `state`.
  void AdoptBase(vitrel::LayoutParameter* base, MapLayoutState* own_state);

  int32_t first_word = 0;
  vitrel::SmartPtr<vitrel::RefCounted> item_parent;
  RuleBatch* current_batch = nullptr;
  vitrel::RefQueueSet* current_queue_set = nullptr;
  MapLayoutState* state = nullptr;
  int32_t pass = 0;
  // The style mode the node draws in (2 highlighted); kStyleModeFromEngine
  // leaves it to integer engine parameter 7. Nodes that draw the same
  // batches in different modes on different layout threads set it here
  // instead of writing the engine parameter.
  int32_t style_mode = kStyleModeFromEngine;
};

// The style mode of a layout: the parameter's own, else integer engine
// parameter 7 of its framework.
int32_t StyleModeOf(const MapLayoutParameter* parameter);

// --- render state ---------------------------------------------------------------------

// The reference-counted render state of a batch: its layout rule, render
// items and style. The line form adds the queue sets of pass 2 and of style
// mode 2 and the second render style; the 3D form two further queue sets.
class BatchRenderState : public vitrel::RefCounted {
 public:
  BatchRenderState() = default;
  // Releases the rule, the render styles and the table.
  ~BatchRenderState() override;
  BatchRenderState(const BatchRenderState&) = delete;
  BatchRenderState& operator=(const BatchRenderState&) = delete;

  void SetLayoutRule(LayoutRule* rule);
  LayoutRule* GetLayoutRule() const;

  // Takes a reference to `table`, keeps `record` and, when a render style
  // exists, clears its light style.
  void SetStyle(LayoutStyleTable* table, const LayoutStyleRecord* record);

  // The style records the batch's roads need, ordered by their roads' sort
  // values (a record comes once, at the lowest sort value of its roads);
  // the batch is drawn once per entry.
  struct StyleEntry {
    const LayoutStyleRecord* record = nullptr;
    uint16_t sort_value = 0;
  };
  // Null records are refused.
  void AddStyleEntry(const LayoutStyleRecord* record, uint16_t sort_value);
  size_t GetStyleEntryCount() const { return entries_.size(); }
  // The entry `index`; null outside the list.
  const StyleEntry* GetStyleEntry(size_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }
  // Replaces the render style (the old one, when different, is released).
  void SetRenderStyle(LayoutRenderStyle* style) { render_style_ = style; }
  void SetSecondRenderStyle(LayoutRenderStyle* style) { second_render_style_ = style; }

  vitrel::RefQueueSet& GetQueueSet() { return queue_set_; }
  vitrel::RefQueueSet& GetPass2QueueSet() { return pass2_queue_set_; }
  vitrel::RefQueueSet& GetHighlightPass2QueueSet() { return highlight_pass2_queue_set_; }
  vitrel::RefQueueSet& GetHighlightQueueSet() { return highlight_queue_set_; }
  // The 3D form's two further queue sets.
  vitrel::RefQueueSet& GetFurtherQueueSet(int32_t index) { return further_queue_sets_[index == 1 ? 1 : 0]; }

  LayoutRenderStyle* GetRenderStyle() const { return render_style_.Get(); }
  LayoutRenderStyle* GetSecondRenderStyle() const { return second_render_style_.Get(); }
  const LayoutStyleRecord* GetStyleRecord() const { return record_; }
  LayoutStyleTable* GetStyleTable() const { return table_.Get(); }

  // Level bookkeeping of the tag rule.
  int32_t GetLevel() const { return level_; }
  void SetLevel(int32_t level) { level_ = level; }

  // The style-change progress the queued line items were planned at: their
  // widths blend the previous and the current style's widths by it, so
  // items planned at another progress are out of date.
  float GetPlannedProgress() const { return planned_progress_; }
  void SetPlannedProgress(float progress) { planned_progress_ = progress; }

 private:
  vitrel::SmartPtr<vitrel::RefCounted> rule_;
  vitrel::RefQueueSet queue_set_;
  vitrel::SmartPtr<LayoutRenderStyle> render_style_;
  const LayoutStyleRecord* record_ = nullptr;
  vitrel::SmartPtr<LayoutStyleTable> table_;
  vitrel::RefQueueSet pass2_queue_set_;
  vitrel::RefQueueSet highlight_pass2_queue_set_;
  vitrel::RefQueueSet highlight_queue_set_;
  vitrel::SmartPtr<LayoutRenderStyle> second_render_style_;
  vitrel::RefQueueSet further_queue_sets_[2];
  int32_t level_ = 0;
  float planned_progress_ = 1.0f;
  std::vector<StyleEntry> entries_;
};

// --- the batch as the rules see it -------------------------------------------------------

// A render effect as the line rules use it: it prepares the item parent of
// a batch and lays one geometry group's render items out. The interface
// carries no reference count of its own: the effect objects that implement
// it are counted render effects (the render style holds them), which the
// rules reach through the style and cast to this interface.
class LayoutEffect {
 public:
  virtual ~LayoutEffect() = default;
  virtual vitrel::SmartPtr<vitrel::RefCounted> PrepareItemParent(vitrel::Framework* framework, int32_t entry_index,
                                                                 int32_t effect_type) = 0;
  virtual void LayoutGroup(RuleBatch* batch, size_t group, MapLayoutParameter* parameter) = 0;
  // Once per frame and pass for a batch whose items are queued (built this
  // frame or kept): the effect brings the per-frame values its items read
  // (the camera's matrices for the batch's tile) up to date. The base does
  // nothing.
  virtual void UpdateFrame(RuleBatch* batch, MapLayoutParameter* parameter) {
    (void)batch;
    (void)parameter;
  }
};

// What the rules read and call of a batch. Implemented by the batch classes.
class RuleBatch {
 public:
  virtual ~RuleBatch() = default;

  virtual BatchRenderState* GetRenderState() = 0;
  // The batch's grid reports a change of its tile data.
  virtual bool HasTileDataChanged() = 0;
  // Whether the batch has a grid at all.
  virtual bool HasGrid() { return true; }
  // Level range of the batch.
  virtual float GetMinLevel() const = 0;
  virtual float GetMaxLevel() const = 0;
  virtual void SetLevelRange(float min_level, float max_level) {
    (void)min_level;
    (void)max_level;
  }
  virtual uint64_t GetStyleKey() const = 0;
  virtual void GetAttributeWords(uint32_t out[3]) const = 0;
  // The style table of the batch's style keys (fallback style id given), or
  // null.
  virtual vitrel::SmartPtr<LayoutStyleTable> FindStyleTable(int32_t fallback_style_id) = 0;
  // The sub-resource type logged in a styleerror line (0 for line batches).
  virtual int32_t GetSubResourceType() const { return 0; }

  // Geometry groups.
  virtual bool HasGeometryGroups() const = 0;
  virtual size_t GetGeometryGroupCount() const = 0;
  // Item counts of a group's per-level entries as (level, count) pairs.
  virtual std::vector<std::pair<int32_t, int32_t>> GetGroupLevelCounts(size_t group) const {
    (void)group;
    return {};
  }
  // The view key of a group for the view test of the dual-style rule.
  virtual int64_t GetGroupViewKey(size_t group) const {
    (void)group;
    return 0;
  }

  // Before the items are built: the render style takes the coarse flag
  // (level of the grid key below the data level of its data type at
  // `zoom`) and the grid's 16-bit value, and the layout state the grid
  // render object's target, the batch key and the batch origin.
  virtual void PrepareLayout(MapLayoutParameter* parameter, LayoutRenderStyle* style, int32_t zoom) = 0;
  // The scale switch of the batch's grid: true when the grid decides the
  // scale per batch, with `*flag` the batch's traffic flag.
  virtual bool GetBatchScaleFlag(bool* flag) const {
    (void)flag;
    return false;
  }
  // The batch of a 3D road tile (its grid resource's 3D-road flag) with its
  // kind flag set.
  virtual bool Is3DRoadKindBatch() const { return false; }
  // The tag rule's fade-start mark: read and cleared.
  virtual bool TakeFadeStartMark() { return false; }
  virtual void SetFadeStartMark() {}
  // The items of a batch laid out by the tag rule, one per geometry group
  // in draw order: the kind of an item (kTagItemKindRoofBorder items are
  // drawn only while boolean state 224 is set, and stand after the
  // others); whether an item carries its dirty mark; the items' preparation
  // before every build; and their update from a style parameter, true when
  // any of them changed. A batch without items has nothing to change.
  virtual int32_t GetItemKind(size_t group) const {
    (void)group;
    return 0;
  }
  virtual bool HasDirtyItem() const { return false; }
  virtual void PrepareItems() {}
  virtual bool UpdateItems(MapStyleParameter& parameter) {
    (void)parameter;
    return false;
  }
  // Released at the end of the build.
  virtual void FinishLayout(MapLayoutParameter* parameter) { (void)parameter; }
};

// --- the rules -------------------------------------------------------------------------

class LayoutRule : public vitrel::RefCounted {
 public:
  LayoutRule() = default;
  ~LayoutRule() override {}
  LayoutRule(const LayoutRule&) = delete;
  LayoutRule& operator=(const LayoutRule&) = delete;

  // Rebuilds the render state's queue set when NeedsRebuild holds; answers
  // the queue set's current queue.
  virtual vitrel::RendererQueue* Apply(MapLayoutParameter* parameter);
  virtual void BuildRenderItems(MapLayoutParameter* parameter) = 0;
  virtual bool UpdateStyleData(MapStyleParameter& parameter) = 0;
  virtual bool IsStyleReady(RuleBatch* batch, bool flag);
  virtual bool NeedsRebuild(MapLayoutParameter* parameter);
  // Queues the items of `queue_set` that the level-of-detail filter passes.
  virtual void FilterRenderItems(MapLayoutParameter* parameter, vitrel::RefQueueSet* queue_set);
  virtual void ReleaseStyle(RuleBatch* batch, bool flag);
  virtual void ResetRenderStyle(RuleBatch* batch);
  virtual void ClearQueue(RuleBatch* batch);
  virtual void SetLightStyle(MapLayoutParameter* parameter, LayoutRenderStyle* style);
  // The render style's flag word takes the shadow, reflection, occlusion
  // and environment bits of its light style (a light-shadow style), and
  // loses them without one, so that the effects carry them onto the
  // renderers.
  static void CarryLightEffectFlags(LayoutRenderStyle* style);
  // The effect creator of the view's style-object creator for the record's
  // effect type; null without one.
  virtual vitrel::SmartPtr<vitrel::RefCounted> CreateEffect(vitrel::Framework* framework,
                                                            const LayoutStyleRecord* record, int32_t flag);
  // The effect dispatcher's answer for the record's effect type; null
  // without a dispatcher.
  virtual vitrel::SmartPtr<vitrel::RefCounted> DispatchEffect(vitrel::Framework* framework,
                                                              const LayoutStyleRecord* record, int32_t flag);

  int32_t GetWord() const { return word_; }
  int32_t GetKind() const { return kind_; }

  // Passes of the layout nodes.
  static constexpr int32_t kPassSecond = 2;

 protected:
  // The view's style-object registry (through the core user parameters),
  // or null.
  static LightStyleControler* FindLightStyles(vitrel::Framework* framework);
  // The view's style checker (through the core user parameters of the
  // parameter's framework) accepts the parameter; false without a view.
  static bool AcceptedByStyleChecker(const MapStyleParameter& parameter);
  static int32_t GetIntState(vitrel::Framework* framework, int32_t id);
  static bool GetBoolState(vitrel::Framework* framework, int32_t id);
  static float GetFloatState(vitrel::Framework* framework, int32_t id);
  // Queues `renderer` and marks it for this frame.
  static void QueueItem(MapLayoutParameter* parameter, vitrel::Renderer* renderer);
  // The per-frame update of the effect of the current batch's render style
  // (LayoutEffect::UpdateFrame); nothing when the style's effect is not a
  // LayoutEffect.
  static void UpdateEffectFrame(MapLayoutParameter* parameter);
  // The level-of-detail level of an item for a distance set (0 without a
  // controller).
  static int32_t LevelOf(vitrel::Framework* framework, vitrel::Renderer* renderer, int32_t set_index);
  // When NeedsRebuild holds: empties `set`, makes it the parameter's
  // current queue set and builds the batch's render items into it.
  void RebuildWhenNeeded(MapLayoutParameter* parameter, vitrel::RefQueueSet* set);

  int32_t word_ = 0;
  int32_t kind_ = -1;
};

class LineLayoutRule : public LayoutRule {
 public:
  LineLayoutRule() = default;
  ~LineLayoutRule() override {}

  vitrel::RendererQueue* Apply(MapLayoutParameter* parameter) override;
  void BuildRenderItems(MapLayoutParameter* parameter) override;
  bool UpdateStyleData(MapStyleParameter& parameter) override;
  bool NeedsRebuild(MapLayoutParameter* parameter) override;
  void ClearQueue(RuleBatch* batch) override;
  // The queue set of the parameter's pass and the style mode.
  virtual vitrel::RefQueueSet* GetQueueSet(MapLayoutParameter* parameter);
  // Clears every queue set of the batch when its items were planned at
  // another style-change progress than the view's current one, so that
  // each pass plans them again; a batch laid out while a style switch
  // blends in would otherwise keep the widths of that moment.
  void DropItemsOfOtherProgress(MapLayoutParameter* parameter);
  // The effect type of a record for a data type.
  virtual int32_t GetEffectType(const uint32_t attributes[3], const LayoutStyleRecord* record, int32_t data_type);

  // Installs the record's light style, attribute words and effect type on
  // `style`; false (the style left as it was) for a style error.
  bool ProcessRenderStyleInner(MapStyleParameter& parameter, LayoutRenderStyle* style, const LayoutStyleRecord* record);

 protected:
  // Steps 1-3 of UpdateStyleData: the style checker, ClearQueue and the
  // level range; then the table and record of the level. False when any
  // step fails.
  bool FindLineStyle(MapStyleParameter& parameter, vitrel::SmartPtr<LayoutStyleTable>* table,
                     const LayoutStyleRecord** record);
  // Builds the items of the batch into the parameter with `style`; groups
  // for which `skip` answers true are left out.
  void BuildWithStyle(MapLayoutParameter* parameter, LayoutRenderStyle* style, const std::function<bool(size_t)>& skip);
};

}  // namespace maco
