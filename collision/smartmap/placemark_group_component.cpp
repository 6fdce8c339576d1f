/*
 * Passes calls made on the group on to its children in the order they were added, with the group's
 * mode deciding which of them get updated. The mode is read from the placemark data at each use;
 * without data it is 0, which selects the default rule. Display state travels both ways: the group
 * may first derive its own state from the children and then hands the outcome down to them. State
 * from a previous group is instead matched child by child.
 */
#include "collision/smartmap/placemark_group_component.h"

#include <unordered_map>

namespace veld {

PlacemarkGroupComponent::PlacemarkGroupComponent(std::shared_ptr<PlacemarkData> data)
    : MapComponent(kComponentKindPlacemarkGroup, std::make_shared<ComponentResourceHolder>(std::move(data))) {}

PlacemarkGroupComponent::~PlacemarkGroupComponent() = default;

void PlacemarkGroupComponent::addChild(std::shared_ptr<MapComponent> child) {
  if (child) m_children.push_back(std::move(child));
}

int32_t PlacemarkGroupComponent::getMode() const {
  const PlacemarkData* data = getPlacemarkData();
  return data != nullptr ? data->groupMode : 0;
}

void PlacemarkGroupComponent::clearData() {
  for (const auto& child : m_children) child->clearData();
}

void PlacemarkGroupComponent::updateMembers(float zoom, vitrel::LayoutParameter* layout) {
  switch (getMode()) {
    case kPlacemarkGroupModeEach:
      for (const auto& child : m_children) {
        if (child->isInView(zoom)) child->update(layout);
      }
      return;
    case kPlacemarkGroupModeAll:
      // The range check covers all children before the first update, so one child out of range
      // leaves the whole group as it was.
      for (const auto& child : m_children) {
        if (!child->isInView(zoom)) return;
      }
      for (const auto& child : m_children) child->update(layout);
      return;
    case kPlacemarkGroupModeCardsFirst: {
      MapComponent* lastCard = nullptr;
      for (const auto& child : m_children) {
        if (child->getKind() == kComponentKindStandardCard && child->isInView(zoom)) {
          child->update(layout);
          lastCard = child.get();
        }
      }
      // Only the last card updated above is asked whether it is ready. With no card in range, the
      // other children are not updated either.
      if (lastCard == nullptr || !lastCard->isDisplayReady()) return;
      for (const auto& child : m_children) {
        if (child->getKind() != kComponentKindStandardCard && child->isInView(zoom)) {
          child->update(layout);
        }
      }
      return;
    }
    default:
      // One child in range is enough, and then the children out of range are updated as well.
      if (!isInView(zoom)) return;
      for (const auto& child : m_children) child->update(layout);
      return;
  }
}

bool PlacemarkGroupComponent::isInView(float zoom) const {
  if (getMode() == kPlacemarkGroupModeAll) {
    for (const auto& child : m_children) {
      if (!child->isInView(zoom)) return false;
    }
    return true;
  }
  // In mode 4 a true answer does not mean that updateMembers updates anything: a child other than
  // a card counts here, but there it waits for a card.
  for (const auto& child : m_children) {
    if (child->isInView(zoom)) return true;
  }
  return false;
}

bool PlacemarkGroupComponent::UpdateStyleData(int32_t styleState) {
  bool changed = false;
  for (const auto& child : m_children) {
    // There is no early exit, since each child has to receive the new style state even after
    // another has reported a change.
    if (child->UpdateStyleData(styleState)) changed = true;
  }
  return changed;
}

vitrel::SmartPtr<MapComponentPick> PlacemarkGroupComponent::hitTest(vitrel::Framework* framework, int32_t value,
                                                                    float x, float y) {
  const PlacemarkData* data = getPlacemarkData();
  if (data == nullptr || data->pickFlagA == 0 || data->pickFlagB == 0) return vitrel::SmartPtr<MapComponentPick>();
  // The first child that returns a pick wins, even if a later one would have a higher pick level.
  for (const auto& child : m_children) {
    vitrel::SmartPtr<MapComponentPick> pick = child->hitTest(framework, value, x, y);
    if (!pick) continue;
    // Raises but never lowers: with a group level of 5, a pick of level 3 becomes 5 and one of
    // level 7 stays 7.
    if (pick->pickLevel < data->pickLevel) pick->pickLevel = data->pickLevel;
    return pick;
  }
  return vitrel::SmartPtr<MapComponentPick>();
}

void PlacemarkGroupComponent::copyStateFrom(MapComponent* previous) {
  if (previous == nullptr || previous == this) return;
  auto* group = dynamic_cast<PlacemarkGroupComponent*>(previous);
  if (group == nullptr) return;
  std::unordered_map<uint64_t, MapComponent*> byKeyId;
  byKeyId.max_load_factor(1.0f);
  for (const auto& child : group->m_children) {
    // emplace keeps the first child of a key id; later duplicates in the previous group are passed
    // over. The map only borrows the children, which the previous group keeps alive.
    if (const PlacemarkData* data = child->getPlacemarkData()) byKeyId.emplace(data->getKeyId(), child.get());
  }
  for (const auto& child : m_children) {
    const PlacemarkData* data = child->getPlacemarkData();
    if (data == nullptr) continue;
    auto found = byKeyId.find(data->getKeyId());
    // A child whose kind has changed under the same key id takes over nothing.
    if (found != byKeyId.end() && found->second->getKind() == child->getKind()) {
      child->copyStateFrom(found->second);
    }
  }
}

MapComponentReply PlacemarkGroupComponent::forwardRequest(int32_t request) {
  MapComponentReply reply;
  // Each answer overwrites the one before; without children the default reply is returned.
  for (const auto& child : m_children) reply = child->forwardRequest(request);
  return reply;
}

void PlacemarkGroupComponent::applyAnimationAttributes() {
  AnimationAttribute* own = findAnimationAttribute(kAnimAttrKeyState);
  if (own == nullptr) return;
  // `v` stays the state found on entry, and the hand-down test below relies on it even when the
  // own state has since become 0.
  const int32_t v = own->getState();
  if (v == kPlacemarkPropertyMixed || v == kPlacemarkPropertyFirst) {
    // Mixed also stands for "no common state" here: only a result of 0 changes the group's own
    // state.
    int32_t common = kPlacemarkPropertyMixed;
    if (getMode() == kPlacemarkGroupModeAll) {
      bool first = true;
      for (const auto& child : m_children) {
        const AnimationAttribute* a = child->findAnimationAttribute(kAnimAttrKeyState);
        if (a == nullptr) continue;
        // The first child that has a display state sets the candidate and a differing one ends the
        // search. States 0, 0 give 0; states 0, 1 give 4, which leaves the group's state alone.
        if (first) {
          common = a->getState();
          first = false;
        } else if (a->getState() != common) {
          common = kPlacemarkPropertyMixed;
          break;
        }
      }
    } else {
      for (const auto& child : m_children) {
        const AnimationAttribute* a = child->findAnimationAttribute(kAnimAttrKeyState);
        if (a != nullptr && a->getState() == kPlacemarkPropertyCleared) {
          common = kPlacemarkPropertyCleared;
          break;
        }
      }
    }
    if (common == kPlacemarkPropertyCleared) {
      own->setState(kPlacemarkPropertyCleared);
      own->setFlag(kAnimAttrFlagState);
    }
  }
  // Read after the derivation: on entry with 1 and all children at 0 in mode 2, the children are
  // handed 0, not 1. An entry state of 2 skips the derivation and is handed down as it is; 4 is
  // never handed down.
  const int32_t handed = own->getState();
  if (v == kPlacemarkPropertyFirst || v == kPlacemarkPropertySecond) {
    for (const auto& child : m_children) {
      AnimationAttribute* a = child->findAnimationAttribute(kAnimAttrKeyState);
      if (a == nullptr) continue;
      a->setState(handed);
      a->setFlag(kAnimAttrFlagState);
      child->applyAnimationAttributes();
      // The child may have changed its attributes: look the record up
      // again.
      if (AnimationAttribute* after = child->findAnimationAttribute(kAnimAttrKeyState)) after->clearFlags();
    }
  }
  own->clearFlags();
}

void PlacemarkGroupComponent::markPropertyDirty() {
  MapComponent::markPropertyDirty();
  for (const auto& child : m_children) child->markPropertyDirty();
}

}  // namespace veld
