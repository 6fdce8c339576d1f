// The card hits of MapLabelComponent (MapLabelCardHits): collision
// rectangles, hit test and click report, read off the component that holds
// them; the class is declared below the component, its body built on it.
#include <string.h>

#include "labels/component/card_frame_values.h"
#include "labels/component/map_label_card_hits.h"
#include "labels/component/map_label_component.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// The click type of each label kind (1 to 9).
constexpr uint8_t kClickTypes[] = {1, 1, 1, 1, 2, 2, 2, 1, 3};
// Card state of the collision defaults.
constexpr int32_t kDefaultCollisionState = 3;

}  // namespace

MapLabelCardHits::MapLabelCardHits(MapLabelComponent& owner) : owner_(owner) {}

// True means the entry has something to collide with: a card, or a bound entry whose card does not
// exist yet. The entry is refreshed before it is looked up, so the lookup works on this call's
// result. With null rects and a card present, the call only answers the question and leaves the
// card's pose alone.
bool MapLabelCardHits::CollectRectsFor(vitrel::Framework* framework, PointStateDetail key,
                                       std::vector<CardCollisionRect>* rects, bool raw, bool allowStyleBuild) {
  owner_.RefreshEntry(framework, key, allowStyleBuild);
  CardEntry* entry = Find(owner_.entries(), key, raw);
  if (entry == nullptr) return false;
  // The layout scale of a world card at the key's height, which is also
  // the scale its placement below gives the card.
  bool scaled = false;
  if (owner_.cardMode != kCardModeScreen) {
    float z = 0.0f;
    // The key carries its height as the bits of a float, so they are copied, not converted: 1.0f
    // is held as 0x3F800000, which a numeric cast would turn into 1065353216.
    memcpy(&z, &key.word, sizeof(z));
    vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
    if (camera != nullptr) {
      owner_.lastLayoutScale = owner_.placement().ComputeScale(
          framework, camera->WorldToLocal(owner_.worldPosition.x, owner_.worldPosition.y, z));
      scaled = true;
    }
  }
  // A waiting entry gives no rectangles, even if it holds a card. For a world card with a camera,
  // lastLayoutScale has been updated by then all the same.
  if (entry->waiting != 0) return false;
  CMapCardComponent* card = CardOfEntry(entry);
  if (card != nullptr) {
    if (rects == nullptr) return true;
    int32_t index = card->getLayoutIndex();
    // A card without a layout gets index -1, whatever the key's tag says. Otherwise a tag other
    // than -1 wins over the card's own index: own index 2 with tag 0 gives 0, with tag -1 it gives
    // 2.
    if (!card->hasLayout()) {
      index = -1;
    } else if (key.tag != -1) {
      index = key.tag;
    }
    // The rectangles stand at the card's place and layout scale in this
    // frame's view.
    if (scaled) {
      owner_.placement().PlaceCardAtScale(framework, key, card, owner_.lastLayoutScale);
    } else {
      owner_.placement().PlaceCard(framework, key, card);
    }
    card->getCollisionRects(framework, *rects, index, false, 0, 0, 1);
    return true;
  }
  // A bound entry without a card still takes part, with one placeholder at scale 1.
  if (rects != nullptr && entry->bound != 0) {
    CardCollisionRect placeholder;
    placeholder.scale = 1.0f;
    rects->push_back(placeholder);
    return true;
  }
  return false;
}

bool MapLabelCardHits::CollectCollisionRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects,
                                             bool focus, bool allowStyleBuild, bool) {
  owner_.modes().targetKey.overrideHidden = 0;
  // The selection must succeed before targetKey is used for the rectangles. The zoom is cut to a
  // whole number, so 15.9 counts as 15.
  if (!owner_.SelectTargetState(framework, focus, true,
                                static_cast<int32_t>(card_frame::FloatParam(framework, vitrel::kFloatStateZoom))))
    return false;
  return CollectRectsFor(framework, owner_.modes().targetKey, rects, true, allowStyleBuild);
}

bool MapLabelCardHits::CollectDefaultCollisionRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects,
                                                    bool allowStyleBuild) {
  if (owner_.markStyle == 0) return false;
  PointStateDetail key;
  // The key is built here with a fixed state, so the component's own target key does not decide
  // which card is measured.
  key.state = kDefaultCollisionState;
  return CollectRectsFor(framework, key, rects, false, allowStyleBuild);
}

bool MapLabelCardHits::HitTestCard(vitrel::Framework* framework, bool flag, int32_t* out, float x, float y,
                                   float radius) {
  CMapCardComponent* card = CardOfEntry(Find(owner_.entries(), owner_.modes().currentKey, false));
  // The current key's card comes first; the target key's card answers only when the current one
  // has none.
  if (card == nullptr) card = CardOfEntry(Find(owner_.entries(), owner_.modes().targetKey, false));
  if (card == nullptr) return false;
  // Having no card record is no obstacle, but a record that is there must be prepared and have its
  // style ready.
  if (owner_.cardInfo() != nullptr && (owner_.cardInfo()->prepared == 0 || !owner_.cardInfo()->IsStyleReady()))
    return false;
  // At pitch 0 the anchor is projected at height 0, otherwise at the height UpdateHeight stored in
  // the component.
  const bool flat = card_frame::Near(card_frame::FloatParam(framework, vitrel::kFloatStateCameraPitch), 0.0f);
  vitrel::Vector3f anchor;
  if (!owner_.placement().ProjectAnchor(framework, flat ? 0.0f : owner_.height, anchor)) return false;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera == nullptr) return false;
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  // The anchor decides here, not the touched point: with the anchor out of view the card is not
  // asked at all.
  if (!CardAnchorInView(anchor.x, anchor.y, viewport.width, viewport.height)) return false;
  return card->hitTest(flag, out, x, y, anchor.x, anchor.y, radius);
}

// The checks all come before the first write, so a false return leaves out as the caller passed
// it.
bool MapLabelCardHits::FillClickInfo(vitrel::Framework*, CardClickInfo& out) {
  CardEntry* entry = Find(owner_.entries(), owner_.modes().currentKey, false);
  CMapCardComponent* card = CardOfEntry(entry);
  if (card == nullptr || entry->templateId == 0) return false;
  // Kinds 6 and 7 report no click, yet the table keeps slots for them so that kind - 1 stays the
  // index: kind 5 reads slot 4 and gives 2, kind 9 reads slot 8 and gives 3.
  if (owner_.labelKind < 1 || owner_.labelKind > 9 || owner_.labelKind == 6 || owner_.labelKind == 7) return false;
  out.templateKey = entry->templateId;
  out.type = kClickTypes[owner_.labelKind - 1];
  out.x = owner_.worldPosition.x;
  out.y = owner_.worldPosition.y;
  if (owner_.entries().binder.properties) out.templateValues = owner_.entries().binder.properties->rawProperties();
  out.layoutFlag = card->hasLayout() ? 1 : 0;
  out.anchorKind = 0;
  card->getCurrentLayout(out.layout, out.anchorKind, false, card->getLayoutIndex());
  out.layoutIndex = card->getLayoutIndex();
  // A reported click also changes the label's modes, so this call is more than a query; a failed
  // one leaves the flag as it was.
  owner_.modes().fadeOutSuppressed = 1;
  return true;
}

}  // namespace veld
