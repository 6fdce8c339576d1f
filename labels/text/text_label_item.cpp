/*
 * Carries out the text label's operations by passing text work to a LabelText of its own and by
 * caching two keys made from the text, the label type and, for the text key, the anchor and
 * feature id. A cached key of 0 means not computed yet. The setters here that change the text or
 * the feature id, and CopyFrom, clear both keys, and the next getter computes them again. Position
 * and type are plain fields whose direct writes clear nothing, so they belong before the first
 * request for a key.
 */
#include "labels/text/text_label_item.h"

#include <cmath>

#include "labels/keys/label_keys.h"

namespace veld {

// text_ is set here and not replaced later, so the other methods use it without a null check.
TextLabelItem::TextLabelItem() : text_(vitrel::MakeSmart<LabelText>()) {}

TextLabelItem::~TextLabelItem() = default;

bool TextLabelItem::IsSameText(const veld::BaseLabelItem* other) const {
  // The cast also gives null for a null `other`, so null and labels that are not text labels both
  // answer false.
  const TextLabelItem* o = dynamic_cast<const TextLabelItem*>(other);
  if (o == nullptr) return false;
  return o->text_->textLength == text_->textLength && o->text_->textHash == text_->textHash;
}

const uint16_t* TextLabelItem::GetText() const { return text_->GetUnits(); }

void TextLabelItem::SetText(const uint16_t* text_a, const uint16_t* text_b) {
  text_->SetPlainText(text_b != nullptr ? text_b : text_a);
  ForgetKeys();
}

float TextLabelItem::ScaleFontSize(float factor) {
  // A base size of 21 with factor 1 gives 10.5: 10 is stored and 10.5 is answered. The range is
  // tested before the cast because converting a float outside 0 to 255 to uint8_t is undefined;
  // NaN fails both tests and leaves 0.
  const float product = static_cast<float>(text_->baseFontSize) * factor * 0.5f;
  uint8_t size = 0;
  if (product >= 255.0f) {
    size = 255;
  } else if (product > 0.0f) {
    size = static_cast<uint8_t>(product);
  }
  text_->SetFontSize(size);
  return product;
}

void TextLabelItem::SetTextHash(const uint16_t* text) { text_->SetTextHash(text); }

uint32_t TextLabelItem::GetTextHash() const { return text_->textHash; }

uint64_t TextLabelItem::GetFeatureId() const { return static_cast<uint64_t>(text_->featureId); }

void TextLabelItem::SetFeatureId(int64_t id) {
  // Compared before the assignment, so setting the same id again keeps the cached keys.
  if (id != text_->featureId) ForgetKeys();
  text_->featureId = id;
}

uint64_t TextLabelItem::GetLabelKey() {
  if (text_key_ == 0) {
    int32_t x = 0;
    int32_t y = 0;
    GetAnchor(&x, &y);
    text_key_ = veld::MakeTextKey(x, y, label_type, GetFeatureId(), reinterpret_cast<const char16_t*>(GetText()));
  }
  return text_key_;
}

uint64_t TextLabelItem::GetNameHash() const {
  // The collision key: labels of one name and type share it, whatever tile
  // they come from.
  if (collision_key_ != 0) return collision_key_;
  // Being const, this does not store the key: until GetCollisionKey has run, each call hashes the
  // text again and gets the same value.
  return veld::MakeCollisionKey(label_type, reinterpret_cast<const char16_t*>(GetText()));
}

uint64_t TextLabelItem::GetCollisionKey() {
  if (collision_key_ == 0) {
    collision_key_ = veld::MakeCollisionKey(label_type, reinterpret_cast<const char16_t*>(GetText()));
  }
  return collision_key_;
}

void TextLabelItem::CopyFrom(const TextLabelItem* other) {
  // A copy onto itself returns here and so keeps its keys.
  if (other == nullptr || other == this) return;
  text_->CopyFrom(*other->text_);
  alpha = other->alpha;
  state = other->state;
  name = other->name;
  height = other->height;
  flag = other->flag;
  small_value = other->small_value;
  hide_mask = other->hide_mask;
  label_type = other->label_type;
  visible_requested = other->visible_requested;
  min_zoom = other->min_zoom;
  max_zoom = other->max_zoom;
  word = other->word;
  world_x = other->world_x;
  world_y = other->world_y;
  label_name = other->label_name;
  style_variant = other->style_variant;
  smart_map = other->smart_map;
  // The text, type and position just changed, so keys cached for the old ones no longer fit.
  ForgetKeys();
}

bool TextLabelItem::IsHideable(int32_t pass) const {
  (void)pass;
  if (state == 1 || state == 2) return false;
  if (label_type == kTypeNeverHiddenA || label_type == kTypeNeverHiddenB || label_type == kTypeNeverHiddenC) {
    return false;
  }
  return !StyleHidesCard();
}

bool TextLabelItem::ShouldLayout() {
  // A hidden label returns before IsStyleReady, which is not const, is called at all.
  if (StyleHidesCard() || hide_mask != 0) return false;
  return IsStyleReady();
}

void TextLabelItem::SetTextWithBreaks(const uint16_t* text, size_t length, const std::vector<int32_t>* breaks) {
  text_->SetTextWithBreaks(text, length, breaks);
  ForgetKeys();
}

uint16_t TextLabelItem::GetPriorityChecked(bool layerIsZero, int32_t level, int32_t layerValue, float zoom) const {
  (void)layerValue;
  (void)zoom;
  return GetBoundValueIf(layerIsZero, level);
}

bool TextLabelItem::SelectCandidateAnchors(vitrel::Framework* framework, vitrel::Camera* camera, const int32_t rect[4],
                                           uint32_t generation, float cutoff) {
  (void)generation;
  // A null rect is passed on as null, since building the float array would read through it.
  if (rect == nullptr) return IsCulled(framework, camera, nullptr, cutoff);
  const float screenRect[4] = {static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                               static_cast<float>(rect[3])};
  return IsCulled(framework, camera, screenRect, cutoff);
}

}  // namespace veld
