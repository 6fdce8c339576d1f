// The base of every label item: what the label component hands out and the
// map-core grids, the traffic layer, the text labels (labels/text) and the
// label frame keep and read. The label items override the operations they
// need; the base supplies the defaults below: its first operations do
// nothing or answer 0 or null, except Relayout (calls Layout), SetLabelType
// (stores the type) and GetAnchor (the world position truncated to
// integers). Reserved15 is the place that only some label kinds give a
// meaning (the indoor POI labels: the style data they were made from).
//
// After those come the operations of the label frame (the labels manager,
// its filters, the collector and the collision mediator): show class,
// styles, display levels, priorities, screen tests, bounds, fades, hit tests
// and the card hand-over of a recollected label. Their defaults describe a
// label without style or card: no styles, show class 0, priority 0 (not
// shown), never off screen, never hit. The roles that only some labels play
// are interfaces of their own that the label answers: AlongLine (labels laid
// out along a line, label_along_line.h), StyleRecord and OcclusionRecord
// (label_records.h).
//
// Threads: a label item belongs to the view's logic thread; its count is
// atomic, so card build tasks may hold references.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "glyph/label_base/label_along_line.h"
#include "glyph/label_base/label_collision_state.h"
#include "glyph/label_base/label_records.h"
#include "glyph/label_base/label_smart_map_fields.h"
#include "glyph/label_base/label_style_context.h"
#include "render/base/ref_counted.h"
#include "render/math/rectd.h"

namespace vitrel {
class Camera;
class Framework;
class LayoutParameter;
}  // namespace vitrel
namespace veld {
class GlyphPreloadBatch;
}  // namespace veld

namespace veld {

// Label type of a new label item.
inline constexpr uint32_t kDefaultLabelType = 65537;
// State word of a new label item.
inline constexpr uint32_t kDefaultLabelState = 255;

// Label kinds.
inline constexpr int32_t kLabelKindPoint = 0;
inline constexpr int32_t kLabelKindLine = 1;
inline constexpr int32_t kLabelKindNaviLine = 2;
inline constexpr int32_t kLabelKindUnset = 255;
// Own level range of a label without one (every level).
inline constexpr uint16_t kLabelNoMinLevel = 0;
inline constexpr uint16_t kLabelNoMaxLevel = 0xFFFF;
// Display state of a shown label.
inline constexpr int32_t kLabelDisplayStateShown = 1;
// Label types of the type-class tests: external point labels, composite
// point labels, the two road-name line types, the point type the type class
// leaves out.
inline constexpr uint32_t kLabelTypeExternalPoint = 0x10400;
inline constexpr uint32_t kLabelTypeCompositePoint = 0x200001;
inline constexpr uint32_t kLabelTypeRoadNameA = 0x20001;
inline constexpr uint32_t kLabelTypeRoadNameB = 0x20020;
inline constexpr uint32_t kLabelTypeClassExcluded = 0x40004;
// Type-class test modes: 1 screen tests, 2 grouped tests.
inline constexpr int32_t kLabelTypeClassScreen = 1;
inline constexpr int32_t kLabelTypeClassGroup = 2;
// Business ids of the host's own business labels.
inline constexpr int32_t kExternalBusinessIdFirst = 90000;
inline constexpr int32_t kExternalBusinessIdLast = 99999;

class BaseLabelItem;

// What the label's data record tells of its POI (exposure records).
struct LabelRecordInfo {
  int32_t subtype = 0;
  int32_t styleA = 0;
  int32_t styleB = 0;
  std::string firstId;
  std::string secondId;
  bool hasExtension = false;
  std::string extension;
};

// Called with (label, old display state, new display state).
using LabelStateChangeCallback = std::function<void(BaseLabelItem*, int32_t, int32_t)>;

// Bits of the hidden-by mask (0: visible).
inline constexpr uint32_t kLabelHiddenByFilter = 1;
inline constexpr uint32_t kLabelHiddenOffScreen = 2;
inline constexpr uint32_t kLabelHiddenOccluded = 4;

// Layout state that tells a label to leave the frame.
inline constexpr int32_t kLabelLayoutStateLeave = 1;

// A screen rectangle in pixels (y down) that a click may hit.
struct LabelHitRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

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
  // Scales the font: nothing by default (0 answered).
  virtual float ScaleFontSize(float factor);
  // Sets the text hash from a text: nothing by default.
  virtual void SetTextHash(const uint16_t* text);
  // The style data the label was made from (indoor POI labels): none by
  // default.
  virtual void* Reserved15() { return nullptr; }
  // Stores the label type.
  virtual void SetLabelType(uint32_t type) { label_type = type; }
  // The label key, the text hash and the feature id: none (0) by default.
  virtual uint64_t GetLabelKey() { return 0; }
  virtual uint32_t GetTextHash() const { return 0; }
  virtual uint64_t GetFeatureId() const { return 0; }
  // The anchor: the world position truncated to integers.
  virtual void GetAnchor(int32_t* x, int32_t* y) const;
  // The position in world units: the world position by default.
  virtual void GetPosition(double* x, double* y) const {
    *x = world_x;
    *y = world_y;
  }

  // --- the label frame's operations (collection, restyling, exposure)
  // The label's own minimum and maximum level (every level by default).
  virtual uint16_t GetStyleValue1() const { return kLabelNoMinLevel; }
  virtual uint16_t GetStyleValue2() const { return kLabelNoMaxLevel; }
  // The minimum and maximum display zoom.
  virtual float GetMinDisplayZoom() const { return min_display_zoom; }
  virtual float GetMaxDisplayZoom() const { return max_display_zoom; }
  // The label has the styles it needs to be drawn: none by default.
  virtual bool HasStyles() const { return false; }
  // The label's bounds in world units: its world position by default.
  virtual vitrel::Rectd GetBounds() const { return vitrel::Rectd{world_x, world_y, world_x, world_y}; }
  // The role of a label laid out along a line (anchor set, layer value,
  // candidate points, hit test, own fade, laid-out glyphs); other labels
  // answer the role's defaults, none of it.
  virtual LabelAlongLine& AlongLine() const;
  // Builds the label's style for the context: nothing by default. The
  // caller marks the label prepared.
  virtual void UpdateStyle(const LabelStyleContext& context) { (void)context; }
  // The data record's visibility byte (visible by default).
  virtual bool IsDataVisible() const { return true; }
  // Marks a point label as (matched, list present) for related views.
  virtual void SetPoiMark(bool matched, bool list_present) {
    (void)matched;
    (void)list_present;
  }
  // The style record (other labels answer the record's defaults, none) and
  // the style's current display state.
  virtual const LabelStyleRecord& StyleRecord() const;
  virtual int32_t GetStyleDisplayState() const { return 0; }
  // The data record's POI fields; false when the label has no data record.
  virtual bool GetRecordInfo(LabelRecordInfo* out) const {
    (void)out;
    return false;
  }
  // Calls the state-change callback (state_change_callback; empty: none).
  void NotifyStateChange(int32_t old_state, int32_t new_state) {
    if (state_change_callback) state_change_callback(this, old_state, new_state);
  }

  // Kind (255: unset), prepared flag (UpdateStyle ran for the current
  // style), POI grid flag, display zoom window, priority (greater wins),
  // anchor height in world units, data level of the label's data record.
  int32_t kind = kLabelKindUnset;
  uint8_t prepared = 0;
  uint8_t poi_flag = 0;
  float min_display_zoom = 0.0f;
  float max_display_zoom = 0.0f;
  uint64_t priority = 0;
  float anchor_height = 0.0f;
  int32_t data_level = 0;
  LabelStateChangeCallback state_change_callback;

  // --- collision (the label collision mediator) and the element collector
  // The value a value-only update carries: 1 for labels without a style.
  virtual float GetCollisionValue() const { return 1.0f; }
  // Lets the style refresh its collision side for the view: nothing by
  // default.
  virtual void RefreshCollisionState(vitrel::Framework* framework) { (void)framework; }
  // A collision result; true when the label's display state changed.
  virtual bool ApplyCollisionResult(bool visible, int32_t resultKind, bool inLevelRange, int64_t value);
  // One entry of a result's sub-result list for the style: nothing by
  // default.
  virtual void ApplySubResult(int32_t id, int32_t value, bool valid) {
    (void)id;
    (void)value;
    (void)valid;
  }
  // The fade of the next display change: nothing by default.
  virtual void SetFadeDuration(int32_t ms) { (void)ms; }
  // Hands the label's pending glyph runs to `batch` (once): none by default.
  virtual void CollectGlyphRuns(veld::GlyphPreloadBatch* batch) { (void)batch; }
  // Whether the label shows at `level`: the display zoom window (a minimum
  // of exactly 3 counting as 1) and the label's own levels.
  bool IsShownAtLevel(float level) const;
  // The collision shapes of its card for the view; false when there are
  // none (by default).
  virtual bool GetCollisionShapes(vitrel::Framework* framework, std::vector<LabelCollisionShape>* shapes);
  // The name hash of line labels: none by default.
  virtual uint64_t GetNameHash() const { return 0; }
  // What the element collector reports of a label.
  virtual bool IsExcluded() const { return false; }
  virtual uint64_t GetPoiId() const { return GetFeatureId(); }
  virtual void GetKeys(LabelKeyRecord* keys) const { (void)keys; }
  virtual std::string GetPoiName() const { return name; }
  virtual int32_t GetAttributeType() const { return 0; }
  virtual std::string GetFeatureCode() const { return std::string(); }

  // The collision side of the style, the labels manager's generation the
  // label was last registered in, the mediator's level-range byte as last
  // applied, line labels' flag byte and priority override, the flag that
  // makes a result apply to this label rather than its shown predecessor,
  // and the last collision result applied.
  LabelCollisionStyle collision_style;
  uint32_t data_generation = 0;
  uint8_t in_level_range = 0;
  uint8_t line_flag = 0;
  uint8_t priority_override = 0;
  uint8_t new_label = 0;
  uint8_t collision_visible = 0;
  int32_t collision_result_kind = 0;
  int64_t collision_result_value = -1;

  // --- the label frame's operations (labels manager, filters, collision)
  // Show class: 1 for the labels drawn as cards (the first candidate), else 0.
  virtual int32_t UsesFirstCandidate() const { return 0; }
  // Stores the layout state (kLabelLayoutStateLeave: the label leaves the
  // frame).
  virtual void SetLayoutState(int32_t state) { layout_state = state; }
  // The show group for `level`; 0: not shown.
  virtual uint16_t GetPriorityChecked(bool layerIsZero, int32_t level, int32_t layerValue, float zoom) const;
  // True when the label is to be hidden as off screen for `rect` (left,
  // top, right, bottom pixels) and the horizon cut-off `cutoff`.
  virtual bool SelectCandidateAnchors(vitrel::Framework* framework, vitrel::Camera* camera, const int32_t rect[4],
                                      uint32_t generation, float cutoff);
  virtual bool IsFadingOut() const { return false; }
  // Ends a fade-out: alpha 0 while the label was still fading out.
  virtual void ResetFadeOut() {
    if (IsFadingOut()) alpha = 0.0f;
  }
  // Type-class test: mode 1 takes point labels of any type but 0x40004 and
  // the road-name line labels (types 0x20001 and 0x20020); mode 2 takes the
  // same point labels while their no-group-filter byte is clear.
  virtual bool MatchesTypeClass(int32_t mode) const;
  // Data record: pick flag, and what it tells the occlusion filter and the
  // labels manager (null: no occlusion test, record id 0, the anchor
  // height as the occlusion height).
  virtual bool AllowsPicking() const { return false; }
  virtual const LabelOcclusionRecord* OcclusionRecord() const { return nullptr; }
  // A recollected label takes over the card of `previous` (same key, both
  // point labels): its card state when their styles agree on the 3D flag,
  // its style animation state, and re-lays its card out at its own anchor
  // for the view. Nothing by default.
  virtual void TakeOverCard(BaseLabelItem* previous, vitrel::Framework* framework) {
    (void)previous;
    (void)framework;
  }
  // Screen rectangles that a click may hit: none by default.
  virtual void GetHitRectangles(vitrel::Framework* framework, std::vector<LabelHitRect>* out) {
    (void)framework;
    (void)out;
  }

  // --- the label scene's layout
  // Draws the label into the layout parameter's queues with the drawing
  // node's alpha; false when nothing was drawn (the base draws nothing).
  virtual bool LayoutWithAlpha(vitrel::LayoutParameter* lp, float nodeAlpha) {
    (void)lp;
    (void)nodeAlpha;
    return false;
  }
  // A business label that the host placed: type 0x200001 or 0x10400 with a
  // business id from 90000 to 99999 (the POI filter set leaves it).
  virtual bool IsExternalBusinessLabel() const;

  bool IsHidden() const { return hide_mask != 0; }
  // bits != 0: added to the mask; 0 clears the mask.
  void AddHideReason(uint32_t bits) { hide_mask = bits != 0 ? (hide_mask | bits) : 0; }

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

  // Hidden-by mask (kLabelHidden* bits), layout mark and state, filtered
  // byte. A new label starts in layout state 1, like a label told to leave,
  // so that collision registers it once.
  uint32_t hide_mask = 0;
  uint8_t layout_mark = 0;
  uint8_t filtered = 0;
  int32_t layout_state = kLabelLayoutStateLeave;
  // Wall-clock milliseconds of the label's last fade step; -1 starts the
  // fade again at the next step.
  int64_t fade_step_ms = -1;
  // The host's business id of an external label (0: none), the night mode
  // of its record, the label state's source kind (6: external label), the
  // alternate-state flag, and the byte that keeps a point label out of the
  // grouped reserved-area tests.
  int32_t business_id = 0;
  uint8_t night_mode = 0;
  int32_t source_kind = 0;
  uint8_t alternate_state = 0;
  uint8_t no_group_filter = 0;
  // What the smart-map label set reads and marks.
  LabelSmartMapFields smart_map;
  // What a tap on the label hands the host: the ids of its child POIs and
  // its click style word (bit 3: a POI click of filter kind 0, bit 4: of
  // filter kind 1). The tile data of base-map POIs carries neither, so
  // their labels keep both empty (a tap reports no children and no click
  // kind); a source of labels that has them sets them when it makes the
  // label.
  std::vector<int64_t> child_poi_ids;
  uint16_t click_style_word = 0;
};

}  // namespace veld
