// The label items of one point placemark: text, icon and card items built
// from the placemark's style records in the state "normal", the cards of a
// card item filled from its XML template with the placemark's name and
// properties (one card per direction, the "carddirect" cards first), and
// the main item whose shape leads the point's collision item.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "scene/placemark/placemark_services.h"
#include "scene/placemark/smart_map_label_item.h"

namespace smartmap {

// The text with XML's special characters as entities: & < > " ' and the
// control characters below 32 other than tab, newline and return.
std::string EncodeXmlEntities(const std::string& text);
// Replaces every occurrence of `key` in `text` by `value`; nothing for an
// empty key.
void ReplaceAll(std::string& text, const std::string& key, const std::string& value);

class CZvSmartMapLabelManager {
 public:
  // The largest number of styles read from one record.
  static constexpr size_t kStylesPerRecord = 3;

  CZvSmartMapLabelManager() = default;
  ~CZvSmartMapLabelManager() = default;
  CZvSmartMapLabelManager(const CZvSmartMapLabelManager&) = delete;
  CZvSmartMapLabelManager& operator=(const CZvSmartMapLabelManager&) = delete;

  void setStyleSource(StyleSource* source) { m_styles = source; }
  void setDensity(float density) { m_density = density; }
  float density() const { return m_density; }

  void AddLabelItem(veld::PointData* data);
  void GenCardDirections(veld::PointData* data, CZvSmartMapIconLabelItem* item);
  void GenCardDirectionWithStyle(veld::PointData* data, CZvSmartMapCardStyle* style, CZvSmartMapIconLabelItem* item);
  // An icon wins over a card and a card over a text; of two of one kind
  // the later wins.
  void selectMainItem(CZvSmartMapIconLabelItem* item, int32_t kind);
  void clearMainItem() {
    m_main = nullptr;
    m_mainKind = 0;
  }
  // Offers the item to selectMainItem with `kind` and appends it.
  void appendItem(std::unique_ptr<CZvSmartMapIconLabelItem> item, int32_t kind);
  void clearItems();
  CZvSmartMapIconLabelItem* findItem(uint32_t itemId) const;
  void chooseCardItem(uint32_t itemId, float x, float y);
  // Removes the first item whose current card has the card id the text
  // starts with (0 when it starts with no number); false for "" or none.
  bool removeCardItem(const std::string& cardId);

  const std::vector<std::unique_ptr<CZvSmartMapIconLabelItem>>& items() const { return m_items; }
  CZvSmartMapIconLabelItem* mainItem() const { return m_main; }
  int32_t mainKind() const { return m_mainKind; }

 private:
  void addIcon(veld::PointData* data, const CZvSmartMapCardStyle& style);
  void addText(veld::PointData* data, const CZvSmartMapCardStyle& style);
  void addCard(veld::PointData* data, CZvSmartMapCardStyle* style);

  StyleSource* m_styles = nullptr;
  std::vector<std::unique_ptr<CZvSmartMapIconLabelItem>> m_items;
  CZvSmartMapIconLabelItem* m_main = nullptr;
  int32_t m_mainKind = 0;
  float m_density = 1.0f;
};

}  // namespace smartmap
