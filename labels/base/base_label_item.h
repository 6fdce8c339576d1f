// The base of every label item: what the label component hands out and the
// map-core grids, the traffic layer, the text labels (labels/text) and the
// label frame keep and read. The label items override the operations they
// need; the base supplies the defaults below: its 27 operations do nothing
// or answer 0 or null, except Relayout (calls Layout), SetLabelType (stores
// the type) and GetAnchor (the world position truncated to integers). The
// operations named Reserved<N> are those of place N that only some label
// kinds give a meaning.
//
// After those places come the operations of the label frame (the labels
// manager, its filters, the collector and the collision mediator): show
// class, styles, display levels, priorities, screen tests, bounds, fades,
// hit tests and the card hand-over of a recollected label. Their defaults
// describe a label without style or card: no styles, show class 0, priority
// 0 (not shown), never off screen, never hit.
//
// Threads: a label item belongs to the view's logic thread; its count is
// atomic, so card build tasks may hold references.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "labels/base/label_style_context.h"
#include "render/base/ref_counted.h"
#include "render/math/rectd.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

// Label type of a new label item.
inline constexpr uint32_t kDefaultLabelType = 65537;
// State word of a new label item.
inline constexpr uint32_t kDefaultLabelState = 255;

// Label kinds.
inline constexpr int32_t kLabelKindPoint = 0;
inline constexpr int32_t kLabelKindLine = 1;
inline constexpr int32_t kLabelKindNaviLine = 2;
inline constexpr int32_t kLabelKindUnset = 255;

// Bits of the hidden-by mask (0: visible).
inline constexpr uint32_t kLabelHiddenByFilter = 1;
inline constexpr uint32_t kLabelHiddenOffScreen = 2;
inline constexpr uint32_t kLabelHiddenOccluded = 4;

// Layout state that tells a label to leave the frame.
inline constexpr int32_t kLabelLayoutStateLeave = 1;

// Own level range of a label without one.
inline constexpr uint16_t kLabelNoOwnMinLevel = 0;
inline constexpr uint16_t kLabelNoOwnMaxLevel = 0xFFFF;

// A screen rectangle in pixels (y down) that a click may hit.
struct LabelHitRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// Display state of a shown label.
inline constexpr int32_t kLabelDisplayStateShown = 1;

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

  // --- the label frame
  // The label has its style records.
  virtual bool HasStyles() const { return false; }
  // Show class: 1 for the labels drawn as cards (the first candidate), else 0.
  virtual int32_t UsesFirstCandidate() const { return 0; }
  // Stores the layout state (kLabelLayoutStateLeave: the label leaves the
  // frame).
  virtual void SetLayoutState(int32_t state) { layout_state = state; }
  // The label's own minimum and maximum level.
  virtual uint16_t GetStyleValue1() const { return kLabelNoOwnMinLevel; }
  virtual uint16_t GetStyleValue2() const { return kLabelNoOwnMaxLevel; }
  // The show group for `level`; 0: not shown.
  virtual uint16_t GetPriorityChecked(bool layerIsZero, int32_t level, int32_t layerValue, float zoom) const;
  virtual int32_t GetLayerValue() const { return 0; }
  // Style record: type and 3D flag.
  virtual int32_t GetStyleType() const { return 0; }
  virtual bool IsStyle3D() const { return false; }
  // True when the label is to be hidden as off screen for `rect` (left,
  // top, right, bottom pixels) and the horizon cut-off `cutoff`.
  virtual bool SelectCandidateAnchors(vitrel::Framework* framework, vitrel::Camera* camera, const int32_t rect[4],
                                      uint32_t generation, float cutoff);
  // First point of the label's bounds in world units: its position.
  virtual void GetBounds(double* x, double* y) const { GetPosition(x, y); }
  virtual bool IsFadingOut() const { return false; }
  // Ends a fade-out: alpha 0 while the label was still fading out.
  virtual void ResetFadeOut() {
    if (IsFadingOut()) alpha = 0.0f;
  }
  // Sets or clears the filtered state.
  virtual void SetExternalFilterFlag(bool filteredState) { filtered = filteredState ? 1 : 0; }
  // Type-class test (mode 1 or 2).
  virtual bool MatchesTypeClass(int32_t mode) const {
    (void)mode;
    return false;
  }
  // Data record: pick flag, occlusion-test flag and record id.
  virtual bool AllowsPicking() const { return false; }
  virtual bool WantsOcclusionTest() const { return false; }
  virtual uint64_t GetDataRecordId() const { return 0; }
  // Height of the anchor that occlusion tests use.
  virtual float GetOcclusionHeight() const { return 0.0f; }
  // A recollected label takes over the card of `previous` (same key, both
  // point labels whose styles agree on the 3D flag) and re-lays it out for
  // the view: nothing by default.
  virtual void TakeOverCard(BaseLabelItem* previous, vitrel::Framework* framework) {
    (void)previous;
    (void)framework;
  }
  // Screen rectangles that a click may hit: none by default.
  virtual void GetHitRectangles(vitrel::Framework* framework, std::vector<LabelHitRect>* out) {
    (void)framework;
    (void)out;
  }
  // Line labels: glyphs built, and the hit test along the line.
  virtual bool IsGlyphRunsBuilt() const { return false; }
  virtual bool HitTestLine(vitrel::Framework* framework, float x, float y, float radius) {
    (void)framework;
    (void)x;
    (void)y;
    (void)radius;
    return false;
  }

  bool IsHidden() const { return hide_mask != 0; }
  // bits != 0: added to the mask; 0 clears the mask.
  void AddHideReason(uint32_t bits) { hide_mask = bits != 0 ? (hide_mask | bits) : 0; }
  uint32_t GetHideMask() const { return hide_mask; }

  // --- the label frame: collection, restyling and exposure
  // The label has anchors for the level: yes by default.
  virtual bool HasAnchorsFor(int32_t level) const {
    (void)level;
    return true;
  }
  // The label belongs to a POI grid that carries the POI flag.
  virtual void SetPoiFlag(bool flag) { poi_flag = flag ? 1 : 0; }
  // Line labels: the anchor set lies outside the rectangle (no by default).
  virtual bool IsAnchorSetOutside(const vitrel::Rectd& rect) const {
    (void)rect;
    return false;
  }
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
  // The two suppression bytes of line labels in the 3D-road mode.
  virtual uint8_t GetFirstSuppression() const { return 0; }
  virtual uint8_t GetSecondSuppression() const { return 0; }
  // The style record's record value and current display state.
  virtual int32_t GetStyleRecordValue() const { return 0; }
  virtual int32_t GetStyleDisplayState() const { return 0; }
  // The data record's POI fields; false when the label has no data record.
  virtual bool GetRecordInfo(LabelRecordInfo* out) const {
    (void)out;
    return false;
  }
  // The state-change callback (empty: none) and its call.
  void SetStateChangeCallback(LabelStateChangeCallback callback) { state_change_callback = std::move(callback); }
  void NotifyStateChange(int32_t old_state, int32_t new_state) {
    if (state_change_callback) state_change_callback(this, old_state, new_state);
  }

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

  // Label frame bookkeeping: kind, hidden-by mask (kLabelHidden* bits),
  // layout mark and state, prepared and filtered bytes, and the display
  // zoom window (a minimum within 1e-8 of 3 counts as 1).
  int32_t kind = kLabelKindUnset;
  uint32_t hide_mask = 0;
  uint8_t layout_mark = 0;
  uint8_t prepared = 0;
  uint8_t filtered = 0;
  int32_t layout_state = 0;
  float min_zoom = 0.0f;
  float max_zoom = 0.0f;

  // Collection: POI grid flag, priority (the greater wins a shared key),
  // anchor height in world units, data level of the label's data record,
  // the state-change callback.
  uint8_t poi_flag = 0;
  uint64_t priority = 0;
  float anchor_height = 0.0f;
  int32_t data_level = 0;
  LabelStateChangeCallback state_change_callback;
};
