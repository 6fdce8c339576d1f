/*
 * Stores which cards were closed and which placemarks were filtered out, and enforces both on the
 * items of a culling pass. The setters just fill the tables; components change when Apply walks
 * the items, closes cards through CloseCardOf and compacts the vector in place. Apply leaves the
 * tables as they are, so an entry acts again on each later pass until a setter overwrites it.
 */
#include "smartmap/scene/scene_closed_items.h"

#include <algorithm>

#include "map_modules/components/map_standard_card_component.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/scene_component_manager.h"

namespace smartmap {

namespace {

// The card close of a standard card's section, as the close button's.
constexpr int32_t kSectionCloseMode = 0;
constexpr uint8_t kItemHidden = 0;

// An item without a component is skipped; its table entry stays, so a later pass can close the
// card once the component exists. The cast relies on the kind check before it.
void CloseCardOf(DynamicSceneApi* components, const veld::MapData& item, const std::string& cardId) {
  std::shared_ptr<veld::MapComponent> component = components->GetComponent(static_cast<int32_t>(item.getObjectId()));
  if (!component) return;
  if (component->getKind() == veld::kComponentKindPoint) {
    component->closeCard(cardId);
  } else if (component->getKind() == veld::kComponentKindStandardCard) {
    static_cast<veld::MapStandardCardComponent*>(component.get())->closeSection(cardId, kSectionCloseMode);
  }
}

}  // namespace

void SceneClosedItems::SetClosedCard(const std::string& packedPlacemarkId, const std::string& cardId) {
  m_closedCards[packedPlacemarkId] = cardId;
}

void SceneClosedItems::SetFilterItem(const std::string& featureCode, const std::vector<std::string>& placemarkIds) {
  m_filterItems[featureCode] = placemarkIds;
}

void SceneClosedItems::Apply(DynamicSceneApi* components, std::vector<veld::MapDataPtr>& items) {
  if (items.empty() || empty()) return;
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    veld::MapData* item = items[i].Get();
    bool filtered = false;
    if (item != nullptr) {
      if (components != nullptr && !m_closedCards.empty()) {
        // Feature code 12 and placemark p7 look up "12,p7", the form SetClosedCard must be given.
        m_packed.assign(item->featureCode);
        m_packed.push_back(',');
        m_packed.append(item->placemarkId);
        auto closed = m_closedCards.find(m_packed);
        if (closed != m_closedCards.end()) CloseCardOf(components, *item, closed->second);
      }
      auto codes = m_filterItems.find(item->featureCode);
      filtered = codes != m_filterItems.end() &&
                 std::find(codes->second.begin(), codes->second.end(), item->placemarkId) != codes->second.end();
    }
    if (filtered) {
      if (components != nullptr) {
        SmartStyleUpdate update;
        update.targetId = static_cast<int32_t>(item->getObjectId());
        update.visible = kItemHidden;
        components->ApplyItemUpdate(update);
      }
      continue;
    }
    // With b of a, b, c filtered out, c moves to slot 1 and the resize leaves two; null entries
    // are kept.
    if (kept != i) items[kept] = items[i];
    ++kept;
  }
  items.resize(kept);
}

}  // namespace smartmap
