// The abstract text label between the label item base and the point and
// road-name labels: world position, name, zoom window, hide reasons, cached
// keys and the label's LabelText. The operations of places 27 to 67 follow
// the base's 27; every concrete label gives the abstract ones.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/label_base/base_label_item.h"
#include "labels/text/label_text.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace maco {
class LabelStyleProvider;
}

namespace veld {

class TextLabelItem : public BaseLabelItem {
 public:
  // Label types that are never hidden by a pass.
  static constexpr uint32_t kTypeNeverHiddenA = 0x40001;
  static constexpr uint32_t kTypeNeverHiddenB = 0x40004;
  static constexpr uint32_t kTypeNeverHiddenC = 0x200004;

  TextLabelItem();
  ~TextLabelItem() override;

  // --- the base's places with a text meaning
  // Same text length and text hash.
  bool IsSameText(const veld::BaseLabelItem* other) const override;
  // The clusters' UTF-16 text; null without one.
  const uint16_t* GetText() const override;
  // The plain text `text_b` when given, else `text_a`.
  void SetText(const uint16_t* text_a, const uint16_t* text_b) override;
  // Font size = min(truncate(base size x factor x 0.5), 255) (0 for a
  // negative or NaN product); dirty when it changed. Answers the product.
  float ScaleFontSize(float factor) override;
  // Text hash of `text`; dirty when it changed.
  void SetTextHash(const uint16_t* text) override;
  // The text key (computed once per text and position).
  uint64_t GetLabelKey() override;
  uint32_t GetTextHash() const override;
  uint64_t GetFeatureId() const override;

  // --- places 27 to 67
  void CollectGlyphRuns(GlyphPreloadBatch* batch) override { (void)batch; }
  // Copies the text, alpha, state, base string, height, flag byte, small
  // value, hide mask, label type, requested-visible flag, zoom window, word,
  // position, name and style variant of `other` (nothing for null).
  virtual void CopyFrom(const TextLabelItem* other);
  // False for the states 1 and 2 and the never-hidden types; else whether
  // the style does not hide the card.
  virtual bool IsHideable(int32_t pass) const;
  virtual bool IsCulled(vitrel::Framework* framework, vitrel::Camera* camera, const float* screenRect, float topBand) {
    (void)framework;
    (void)camera;
    (void)screenRect;
    (void)topBand;
    return false;
  }
  virtual void Reserved33() {}
  virtual int32_t SetDisplayState(int32_t state, int32_t a, int32_t b) {
    (void)state;
    (void)a;
    (void)b;
    return 0;
  }
  virtual void SetMinZoom(float z) { min_zoom = z; }
  virtual void SetMaxZoom(float z) { max_zoom = z; }
  virtual void SetFirstSmallValue(uint16_t v) = 0;
  virtual uint16_t GetFirstSmallValue() const = 0;
  virtual void SetSecondSmallValue(uint16_t v) = 0;
  virtual uint16_t GetSecondSmallValue() const = 0;
  virtual void Reserved43() {}
  // Place 44 (line labels fade through the base's AnimationChangeLabelAlpha).
  virtual void Reserved44() {}
  virtual bool IsCurrentEntryBound() const = 0;
  virtual void SetStyleKeys(uint32_t key_a, uint32_t key_b, maco::LabelStyleProvider* provider) = 0;
  virtual bool GetStyleKeys(uint32_t* key_a, uint32_t* key_b, int32_t* style_index) const = 0;
  virtual bool IsStyleReady() = 0;
  virtual bool StyleHidesCard() const = 0;
  virtual bool HasStyle() const = 0;
  // The label frame's names for the style and the zoom window.
  bool HasStyles() const override { return HasStyle(); }
  float GetMinDisplayZoom() const override { return min_zoom; }
  float GetMaxDisplayZoom() const override { return max_zoom; }
  virtual void SetVisibleRequested(bool flag) { visible_requested = flag ? 1 : 0; }
  virtual uint16_t GetBoundValueIf(bool check, int32_t level) const = 0;
  virtual uint16_t GetBoundEntryValue() const = 0;
  virtual void SetBoundEntryValue(uint16_t v) = 0;
  virtual int32_t Reserved56() { return 0; }
  virtual void SetDirty(uint32_t level) { dirty_level = level; }
  // Place 60 is the base's GetPosition.
  // 0 while the style hides the card or a hide reason is set; else whether
  // the style is ready.
  virtual bool ShouldLayout();
  void SetFadeDuration(int32_t ms) override { (void)ms; }
  virtual void SetKeepSizes(bool flag) { keep_sizes = flag ? 1 : 0; }
  virtual void SetStyleVariant(uint16_t value) { style_variant = value; }

  // --- the label frame's operations, from the text label's own
  // The bound entry value, checked against the style records of `level`
  // when the layer value is 0.
  uint16_t GetPriorityChecked(bool layerIsZero, int32_t level, int32_t layerValue, float zoom) const override;
  // IsCulled with `rect` and the cut-off as its top band.
  bool SelectCandidateAnchors(vitrel::Framework* framework, vitrel::Camera* camera, const int32_t rect[4],
                              uint32_t generation, float cutoff) override;

  // --- hide reasons and flags (the mask is the base's)
  void SetInitialised(bool flag) { initialised = flag ? 1 : 0; }
  bool IsInitialised() const { return initialised != 0; }

  // --- text
  LabelText* GetLabelText() const { return text_.Get(); }
  void SetFeatureId(int64_t id);
  float GetTextScale() const { return text_->scale; }
  void SetTextScale(float s) { text_->scale = s; }
  void SetFontSize(uint8_t size) { text_->SetFontSize(size); }
  uint8_t GetFontSize() const { return text_->fontSize; }
  LabelClusters* GetClusters() const { return text_->GetClusters(); }
  void SetTextWithBreaks(const uint16_t* text, size_t length, const std::vector<int32_t>* breaks);
  // The collision key (computed once per text).
  uint64_t GetCollisionKey();
  // The name hash: the collision key of the type and the text (the
  // collision pass keeps the labels of one road name apart by it).
  uint64_t GetNameHash() const override;
  uint16_t GetStyleVariant() const { return style_variant; }
  // The name's characters, null when it is empty.
  const char* GetName() const { return label_name.empty() ? nullptr : label_name.c_str(); }

  uint8_t manager_flag = 0;
  uint8_t initialised = 0;
  uint8_t visible_requested = 0;
  uint8_t keep_sizes = 0;
  uint32_t dirty_level = 1;
  std::string label_name;
  float height = 0.0f;
  uint16_t style_variant = 0;
  std::string second_string;
  float min_zoom = 0.0f;
  float max_zoom = 0.0f;
  uint32_t small_value = 3;
  uint32_t word = 0;
  // Set once the label's glyph runs went to the preload batch: the collision
  // thread sets it as it delivers a pass's results while the logic thread
  // reads it when it prepares the label's next card result.
  std::atomic<uint8_t> glyph_runs_collected{0};

 protected:
  // Keys are computed again once what they are made of changes.
  void ForgetKeys() {
    text_key_ = 0;
    collision_key_ = 0;
  }

 private:
  vitrel::SmartPtr<LabelText> text_;
  uint64_t text_key_ = 0;
  uint64_t collision_key_ = 0;
};

}  // namespace veld
