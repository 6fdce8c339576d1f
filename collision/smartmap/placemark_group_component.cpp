#include "collision/smartmap/placemark_group_component.h"

#include <unordered_map>

namespace veld {

PlacemarkGroupComponent::PlacemarkGroupComponent(std::shared_ptr<PlacemarkData> data)
    : MapComponent(kMapComponentTypePlacemarkGroup, std::make_shared<ComponentResourceHolder>(std::move(data))) {}

PlacemarkGroupComponent::~PlacemarkGroupComponent() = default;

void PlacemarkGroupComponent::addChild(std::shared_ptr<MapComponent> child) {
  if (child) m_children.push_back(std::move(child));
}

int32_t PlacemarkGroupComponent::getMode() const {
  const PlacemarkData* data = getPlacemarkData();
  return data != nullptr ? data->groupMode : 0;
}

void PlacemarkGroupComponent::update(float zoom) {
  switch (getMode()) {
    case kPlacemarkGroupModeEach:
      for (const auto& child : m_children) {
        if (child->isInZoomRange(zoom)) child->update(zoom);
      }
      return;
    case kPlacemarkGroupModeAll:
      for (const auto& child : m_children) {
        if (!child->isInZoomRange(zoom)) return;
      }
      for (const auto& child : m_children) child->update(zoom);
      return;
    case kPlacemarkGroupModeCardsFirst: {
      MapComponent* lastCard = nullptr;
      for (const auto& child : m_children) {
        if (child->getTypeCode() == kMapComponentTypeStandardCard && child->isInZoomRange(zoom)) {
          child->update(zoom);
          lastCard = child.get();
        }
      }
      if (lastCard == nullptr || !lastCard->allowsFollowingUpdates()) return;
      for (const auto& child : m_children) {
        if (child->getTypeCode() != kMapComponentTypeStandardCard && child->isInZoomRange(zoom)) {
          child->update(zoom);
        }
      }
      return;
    }
    default:
      if (!isInZoomRange(zoom)) return;
      for (const auto& child : m_children) child->update(zoom);
      return;
  }
}

bool PlacemarkGroupComponent::isInZoomRange(float zoom) const {
  if (getMode() == kPlacemarkGroupModeAll) {
    for (const auto& child : m_children) {
      if (!child->isInZoomRange(zoom)) return false;
    }
    return true;
  }
  for (const auto& child : m_children) {
    if (child->isInZoomRange(zoom)) return true;
  }
  return false;
}

bool PlacemarkGroupComponent::UpdateStyleData(int32_t styleState) {
  bool changed = false;
  for (const auto& child : m_children) {
    if (child->UpdateStyleData(styleState)) changed = true;
  }
  return changed;
}

vitrel::SmartPtr<MapComponentPick> PlacemarkGroupComponent::pickComponent(vitrel::Framework* framework, int32_t value,
                                                                          float x, float y) {
  const PlacemarkData* data = getPlacemarkData();
  if (data == nullptr || data->pickFlagA == 0 || data->pickFlagB == 0) return vitrel::SmartPtr<MapComponentPick>();
  for (const auto& child : m_children) {
    vitrel::SmartPtr<MapComponentPick> pick = child->pickComponent(framework, value, x, y);
    if (!pick) continue;
    if (pick->pickLevel < data->pickLevel) pick->pickLevel = data->pickLevel;
    return pick;
  }
  return vitrel::SmartPtr<MapComponentPick>();
}

void PlacemarkGroupComponent::takeOverState(MapComponent* previous) {
  if (previous == nullptr || previous == this) return;
  auto* group = dynamic_cast<PlacemarkGroupComponent*>(previous);
  if (group == nullptr) return;
  std::unordered_map<uint64_t, MapComponent*> byKeyId;
  byKeyId.max_load_factor(1.0f);
  for (const auto& child : group->m_children) {
    if (const PlacemarkData* data = child->getPlacemarkData()) byKeyId.emplace(data->getKeyId(), child.get());
  }
  for (const auto& child : m_children) {
    const PlacemarkData* data = child->getPlacemarkData();
    if (data == nullptr) continue;
    auto found = byKeyId.find(data->getKeyId());
    if (found != byKeyId.end() && found->second->getTypeCode() == child->getTypeCode()) {
      child->takeOverState(found->second);
    }
  }
}

MapComponentReply PlacemarkGroupComponent::forwardRequest(int32_t request) {
  MapComponentReply reply;
  for (const auto& child : m_children) reply = child->forwardRequest(request);
  return reply;
}

void PlacemarkGroupComponent::applyPropertyChanges() {
  MapComponentAttribute* own = findAttribute(kMapComponentPropertyAttribute);
  if (own == nullptr) return;
  const int32_t v = own->value;
  if (v == kPlacemarkPropertyMixed || v == kPlacemarkPropertyFirst) {
    int32_t common = kPlacemarkPropertyMixed;
    if (getMode() == kPlacemarkGroupModeAll) {
      bool first = true;
      for (const auto& child : m_children) {
        const MapComponentAttribute* a = child->findAttribute(kMapComponentPropertyAttribute);
        if (a == nullptr) continue;
        if (first) {
          common = a->value;
          first = false;
        } else if (a->value != common) {
          common = kPlacemarkPropertyMixed;
          break;
        }
      }
    } else {
      for (const auto& child : m_children) {
        const MapComponentAttribute* a = child->findAttribute(kMapComponentPropertyAttribute);
        if (a != nullptr && a->value == kPlacemarkPropertyCleared) {
          common = kPlacemarkPropertyCleared;
          break;
        }
      }
    }
    if (common == kPlacemarkPropertyCleared) {
      own->value = kPlacemarkPropertyCleared;
      own->markChanged();
    }
  }
  if (v == kPlacemarkPropertyFirst || v == kPlacemarkPropertySecond) {
    for (const auto& child : m_children) {
      MapComponentAttribute* a = child->findAttribute(kMapComponentPropertyAttribute);
      if (a == nullptr) continue;
      a->value = own->value;
      a->markChanged();
      child->applyPropertyChanges();
      // The child may have changed its attributes: look the attribute up
      // again.
      if (MapComponentAttribute* after = child->findAttribute(kMapComponentPropertyAttribute)) after->clearChanged();
    }
  }
  own->clearChanged();
}

void PlacemarkGroupComponent::markPropertyDirty() {
  MapComponent::markPropertyDirty();
  for (const auto& child : m_children) child->markPropertyDirty();
}

}  // namespace veld
