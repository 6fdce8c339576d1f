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

#include "render/base/ref_counted.h"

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
