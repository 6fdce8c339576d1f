// What the host closed and filtered out in one smart-map scene: the cards
// (or card sections) a user closed, by packed placemark id (feature code,
// a comma, placemark id), and per feature code the placemarks filtered out.
// At the start of every filter step of the scene's culling pass they are
// applied to the culled items: a closed card is closed again on the item's
// component (a rebuilt placemark keeps it closed), and a filtered item is
// hidden and leaves the pass's items.
//
// Threads: the scene's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"

namespace smartmap {

class DynamicSceneApi;

class SceneClosedItems {
 public:
  void SetClosedCard(const std::string& packedPlacemarkId, const std::string& cardId);
  // Replaces the feature code's list (an empty list filters nothing out).
  void SetFilterItem(const std::string& featureCode, const std::vector<std::string>& placemarkIds);
  // The pass's first step over `items`: nothing when both tables are
  // empty; `components` (may be null: cards stay as they are and nothing is
  // hidden) finds the items' components; filtered items leave `items`, the
  // others keep their order.
  void Apply(DynamicSceneApi* components, std::vector<veld::MapDataPtr>& items);

  bool empty() const { return m_closedCards.empty() && m_filterItems.empty(); }
  const std::map<std::string, std::string, std::less<>>& closedCards() const { return m_closedCards; }
  const std::map<std::string, std::vector<std::string>, std::less<>>& filterItems() const { return m_filterItems; }

 private:
  std::map<std::string, std::string, std::less<>> m_closedCards;
  std::map<std::string, std::vector<std::string>, std::less<>> m_filterItems;
  // The packed id of the item at hand (its storage kept between passes).
  std::string m_packed;
};

}  // namespace smartmap
