// The base of every label item: what the label component hands out and the
// map-core grids, the traffic layer, the text labels (labels/text) and the
// label frame keep and read. The label items override the operations they
// need; the base supplies the defaults below: its 27 operations do nothing
// or answer 0 or null, except Relayout (calls Layout), SetLabelType (stores
// the type) and GetAnchor (the world position truncated to integers). The
// operations named Reserved<N> are those of place N that only some label
// kinds give a meaning.
//
// Threads: a label item belongs to the view's logic thread; its count is
// atomic, so card build tasks may hold references.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "labels/base/label_collision_state.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel
class GlyphPreloadBatch;

// Label type of a new label item.
inline constexpr uint32_t kDefaultLabelType = 65537;
// State word of a new label item.
inline constexpr uint32_t kDefaultLabelState = 255;

class BaseLabelItem : public vitrel::RefCounted {
 public:
  BaseLabelItem() = default;
  ~BaseLabelItem() override;
  BaseLabelItem(const BaseLabelItem&) = delete;
  BaseLabelItem& operator=(const BaseLabelItem&) = delete;

  // Lays the label out: nothing by default.
  virtual void Layout() {}
  // Lays it out again: Layout (an override of Layout is reached).
  virtual void Relayout() { Layout(); }
  // Same text as `other`: no by default.
  virtual bool IsSameText(const BaseLabelItem* other) const;
  // The label's text (UTF-16): none by default.
  virtual const uint16_t* GetText() const { return nullptr; }
  // Sets the text: nothing by default.
  virtual void SetText(const uint16_t* text_a, const uint16_t* text_b);
  // Prepares the label from its card: nothing by default.
  virtual void Prepare() {}
  virtual void Reserved8() {}
  // Scales the font: nothing by default (0 answered).
  virtual float ScaleFontSize(float factor);
  virtual void Reserved10() {}
  virtual void* Reserved11() { return nullptr; }
  virtual void* Reserved12() { return nullptr; }
  // Sets the text hash from a text: nothing by default.
  virtual void SetTextHash(const uint16_t* text);
  virtual int32_t Reserved14() { return 0; }
  virtual void* Reserved15() { return nullptr; }
  // Stores the label type.
  virtual void SetLabelType(uint32_t type) { label_type = type; }
  virtual void* Reserved17() { return nullptr; }
  virtual void Reserved18() {}
  virtual void Reserved19() {}
  // The label key, the text hash and the feature id: none (0) by default.
  virtual uint64_t GetLabelKey() { return 0; }
  virtual uint32_t GetTextHash() const { return 0; }
  virtual uint64_t GetFeatureId() const { return 0; }
  // The anchor: the world position truncated to integers.
  virtual void GetAnchor(int32_t* x, int32_t* y) const;
  virtual void Reserved24() {}
  virtual void Reserved25() {}
  virtual void* Reserved26() { return nullptr; }
  // The position in world units: the world position by default.
  virtual void GetPosition(double* x, double* y) const {
    *x = world_x;
    *y = world_y;
  }

  // --- collision: what the label collision mediator asks and tells
  virtual int32_t GetLayoutState() const { return layout_state; }
  virtual void SetLayoutState(int32_t state) { layout_state = state; }
  // The value a value-only update carries: 1 for labels without a style.
  virtual float GetCollisionValue() const { return 1.0f; }
  // Lets the style refresh its collision side for the view: nothing by
  // default.
  virtual void RefreshCollisionState(vitrel::Framework* framework) { (void)framework; }
  // A collision result; true when the label's display state changed.
  virtual bool ApplyCollisionResult(bool visible, int32_t resultKind, bool inLevelRange, int64_t value);
  // The fade of the next display change: nothing by default.
  virtual void SetFadeDuration(int32_t ms) { (void)ms; }
  // Hands the label's pending glyph runs to `batch` (once): none by default.
  virtual void CollectGlyphRuns(GlyphPreloadBatch* batch) { (void)batch; }
  // Display levels from the style binding and the label's own limits.
  virtual float GetMinDisplayLevel() const { return 0.0f; }
  virtual float GetMaxDisplayLevel() const { return kLabelMaxDisplayLevelNone; }
  virtual uint16_t GetStyleValue1() const { return kLabelOwnMinLevelNone; }
  virtual uint16_t GetStyleValue2() const { return kLabelOwnMaxLevelNone; }
  // Whether the label shows at `level` by all four limits.
  bool IsShownAtLevel(float level) const;
  // The collision shapes of its card for the view; false when there are
  // none (by default).
  virtual bool GetCollisionShapes(vitrel::Framework* framework, std::vector<LabelCollisionShape>* shapes);
  // Line labels: the candidate points under `camera` (null: the stored
  // ones), the glyph point set and the name hash; none by default.
  virtual bool CollectCandidateBoxes(const vitrel::Camera* camera, std::vector<LabelCandidatePoint>* points);
  virtual int32_t GetGlyphPointSet(std::vector<LabelCandidatePoint>* points);
  virtual uint64_t GetNameHash() const { return 0; }
  virtual bool IsOnSmoothStretch() const { return false; }

  int32_t label_kind = kLabelKindUnset;
  int32_t layout_state = kLabelLayoutRelayout;
  LabelCollisionStyle collision_style;
  // The labels manager's generation the label was last registered in.
  uint32_t data_generation = 0;
  uint64_t order_value = 0;
  // The mediator's level-range byte as the label last applied it.
  uint8_t in_level_range = 0;
  // Line labels: a flag byte and a priority override.
  uint8_t line_flag = 0;
  uint8_t priority_override = 0;
  // The last collision result applied.
  uint8_t collision_visible = 0;
  int32_t collision_result_kind = 0;
  int64_t collision_result_value = -1;

  // Fade alpha, a flag byte, the state word (255: unset) and the label
  // type; `name` is the base string every label kind carries.
  float alpha = 0.0f;
  uint8_t flag = 0;
  uint32_t state = kDefaultLabelState;
  uint32_t label_type = kDefaultLabelType;
  std::string name;
  // Position in world units (level 20).
  double world_x = 0.0;
  double world_y = 0.0;
};
