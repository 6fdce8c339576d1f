/*
 * Builds a placemark's label items from its style records and keeps them in one owning list.
 * AddLabelItem sends each style by its type to addIcon, addText or addCard, and what these build
 * passes through appendItem, which offers it as main item before storing it. Card styles first
 * have their XML template filled with the point's data. The main item is a bare pointer into the
 * list, so code that removes items must reset it too. Set the style source and density before
 * AddLabelItem, which does nothing without a source and copies the density into each text.
 */
#include "scene/placemark/smart_map_label_manager.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "glyph/text/string_hash_key.h"
#include "scene/placemark/placemark_log.h"

namespace smartmap {

namespace {

constexpr char kNamePlaceholder[] = "$[name]";
constexpr double kUnsetTolerance = 1e-8;
// The highest kind that may lead: appendItem still stores an item of a higher kind, but
// selectMainItem refuses it.
constexpr int32_t kMaxMainKind = 2;

// An unset coordinate counts as the middle. Each axis is judged alone, so (unset, 1.0) becomes
// (0.5, 1.0).
float EffectiveAnchor(double value) {
  return fabs(value - CZvSmartMapCardStyle::kUnsetAnchor) <= kUnsetTolerance ? 0.5f : static_cast<float>(value);
}

// The placemark's properties in key order (substitution order is fixed).
std::vector<std::pair<std::string, std::string>> SortedProperties(const veld::PointData& data) {
  std::vector<std::pair<std::string, std::string>> out(data.properties.begin(), data.properties.end());
  // The order shows in the result because each replacement runs over the text the earlier ones
  // left. With a="b" and b="c", the text "a" first becomes "b" and then "c"; in the opposite order
  // it would end as "b".
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string EncodeXmlEntities(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Read as unsigned so that the bytes of multi-byte UTF-8 characters are 128 or more and pass
  // through unchanged; as signed values they would fall below 32 and be escaped one by one.
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
          // The longest result, such as "&#x1F;", has six characters and the terminator, so it
          // fits.
          char buffer[8];
          snprintf(buffer, sizeof(buffer), "&#x%02X;", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
        break;
    }
  }
  return out;
}

void ReplaceAll(std::string& text, const std::string& key, const std::string& value) {
  // An empty key is found at every position, so the loop below would never end.
  if (key.empty()) return;
  size_t at = 0;
  while ((at = text.find(key, at)) != std::string::npos) {
    text.replace(at, key.size(), value);
    // Goes on behind the inserted value, so a key contained in its own value is not replaced
    // again: "a" by "aa" turns "xa" into "xaa" and stops.
    at += value.size();
  }
}

// Adds to the items already present. To rebuild the labels of a point, call clearItems first, or
// the new items join the old ones.
void CZvSmartMapLabelManager::AddLabelItem(veld::PointData* data) {
  if (data == nullptr || m_styles == nullptr) return;
  VELD_LOGI(veld::kPlacemarkSmartTag, "[this=%p]styleKey = %s", static_cast<void*>(this), kStyleStateNormal);
  std::vector<StyleRecordRef> records;
  m_styles->getStyleRecords(data->styleKey, kStyleStateNormal, records);
  for (const StyleRecordRef& record : records) {
    if (!record) continue;
    const size_t count = std::min(record->styles.size(), kStylesPerRecord);
    for (size_t i = 0; i < count; ++i) {
      CZvSmartMapCardStyle* style = record->styles[i].Get();
      // A missing style or one above the highest level still uses up one of the record's three
      // places; no later style moves up for it.
      if (style == nullptr || style->level > CZvSmartMapCardStyle::kMaxLevel) continue;
      switch (style->styleType) {
        case CZvSmartMapCardStyle::kTypeIcon:
          addIcon(data, *style);
          break;
        case CZvSmartMapCardStyle::kTypeText:
          addText(data, *style);
          break;
        case CZvSmartMapCardStyle::kTypeCard:
          // The card style is passed as a mutable pointer because filling its template writes the
          // resulting XML and card id back into it.
          addCard(data, style);
          break;
        default:
          break;
      }
    }
  }
}

void CZvSmartMapLabelManager::addIcon(veld::PointData* data, const CZvSmartMapCardStyle& style) {
  const char* id = data->placemarkId.c_str();
  const char* name = data->getName().c_str();
  if (style.textureName.empty() || !style.styleBuild) {
    VELD_LOGW(veld::kPlacemarkSmartTag,
              "[this=%p]Invalid Icon labelItem. Id: %s, name: %s, texturename: %s, styleBuild: %d",
              static_cast<void*>(this), id, name, style.textureName.c_str(), style.styleBuild ? 1 : 0);
    return;
  }
  auto item = std::make_unique<CZvSmartMapIconLabelItem>(CZvSmartMapIconLabelItem::kKindIcon, data);
  auto icon = std::make_unique<veld::IconElement>();
  icon->setTextureName(style.textureName);
  icon->setIconValue(style.iconScale);
  icon->setAnchor(style.anchor[0], style.anchor[1]);
  icon->setRank(data->rank);
  icon->setFlags(style.absoluteAnchor, style.overlap, style.mapOverlap, style.cascadeCollision);
  icon->setFixedSize(style.fixedSize);
  icon->setIconSize(style.iconSize[0], style.iconSize[1]);
  icon->setNoPerspective(style.noPerspective);
  // Without a table the icon keeps its default zoom scale of 1. The two pointers form a half-open
  // range, the second one past the last entry.
  if (!style.zoomTable.empty()) {
    icon->setZoomScales(style.zoomTable.data(), style.zoomTable.data() + style.zoomTable.size());
  }
  icon->setOrderValue(style.orderValue);
  item->setIcon(std::move(icon));
  appendItem(std::move(item), CZvSmartMapIconLabelItem::kKindIcon);
  VELD_LOGI(veld::kPlacemarkSmartTag, "[this=%p]Add Icon labelItem. Id: %s, name: %s, texturename: %s, styleBuild: %d",
            static_cast<void*>(this), id, name, style.textureName.c_str(), 1);
}

void CZvSmartMapLabelManager::addText(veld::PointData* data, const CZvSmartMapCardStyle& style) {
  const char* id = data->placemarkId.c_str();
  const std::string& name = data->getName();
  // Written as a negated comparison so that a font size that is not a number is rejected along
  // with zero and negative ones.
  if (name.empty() || !style.styleBuild || !(style.fontSize > 0.0f)) {
    VELD_LOGW(
        veld::kPlacemarkSmartTag, "[this=%p]Invalid Text labelItem. Id: %s, name: %s, fontSize: %.1f, styleBuild: %d",
        static_cast<void*>(this), id, name.c_str(), static_cast<double>(style.fontSize), style.styleBuild ? 1 : 0);
    return;
  }
  auto item = std::make_unique<CZvSmartMapIconLabelItem>(CZvSmartMapIconLabelItem::kKindText, data);
  TextLabelElementRef text = vitrel::MakeSmart<TextLabelElement>();
  // The fraction is cut off, not rounded: 13.8 becomes 13.
  text->fontSize = static_cast<int32_t>(style.fontSize);
  text->fontWeight = FontWeightOf(style.fontWeightIndex);
  text->textColor = style.textColor;
  text->borderColor = style.borderColor;
  text->borderWidth = style.borderWidth;
  text->orderValue = style.orderValue;
  text->textValue = style.textValue;
  text->textFloat = style.textFloat;
  text->textFlag = style.textFlag;
  text->textSecondFlag = style.textSecondFlag;
  text->anchor[0] = style.anchor[0];
  text->anchor[1] = style.anchor[1];
  text->offset[0] = style.textOffset[0];
  text->offset[1] = style.textOffset[1];
  // The name goes in as it is. Entities are needed only where it is put into card XML.
  text->text = name;
  text->rank = data->rank;
  text->overlap = style.overlap;
  text->mapOverlap = style.mapOverlap;
  text->cascadeCollision = style.cascadeCollision;
  text->absoluteAnchor = style.absoluteAnchor;
  // The position is copied here, so this element does not follow a later change of the point's
  // position by itself.
  text->position[0] = data->position.x;
  text->position[1] = data->position.y;
  text->position[2] = data->position.z;
  text->zoomTable = style.zoomTable;
  text->density = m_density;
  item->setText(text);
  appendItem(std::move(item), CZvSmartMapIconLabelItem::kKindText);
  VELD_LOGI(veld::kPlacemarkSmartTag, "[this=%p]Add Text labelItem. Id: %s, name: %s, fontSize: %.1f, styleBuild: %d",
            static_cast<void*>(this), id, name.c_str(), static_cast<double>(style.fontSize), 1);
}

void CZvSmartMapLabelManager::addCard(veld::PointData* data, CZvSmartMapCardStyle* style) {
  auto item = std::make_unique<CZvSmartMapIconLabelItem>(CZvSmartMapIconLabelItem::kKindCard, data);
  auto cards = std::make_unique<veld::CardContainer>();
  cards->setPosition(data->position.x, data->position.y, data->position.z);
  item->setCards(std::move(cards));
  // The container must already be in the item, since both calls below file their cards through
  // item->cards().
  GenCardDirections(data, item.get());
  // The style's own card comes last on purpose of order: a card added later replaces one filed
  // under the same direction and becomes the current card.
  GenCardDirectionWithStyle(data, style, item.get());
  const bool valid = item->cards() != nullptr;
  // Both formats take the same arguments in the same order, so a placeholder added to one has to
  // be added to the other.
  const char* format = valid
                           ? "[this=%p]Add Card labelItem. Id: %s, name: %s, strXml: %s, overlap: %d, mapOverlap: %d, "
                             "cascadeCollision: %d, absoluteAnchor: %d"
                           : "[this=%p]Invalid Card labelItem. Id: %s, name: %s, strXml: %s, overlap: %d, mapOverlap: "
                             "%d, cascadeCollision: %d, absoluteAnchor: %d";
  // The level is chosen at run time, hence the direct call with the function name and line passed
  // by hand. It has to follow the generation above, which fills the cardXml printed here.
  veld::MapLogPrint(valid ? veld::kMapLogInfo : veld::kMapLogWarn, veld::kPlacemarkSmartTag, __func__, __LINE__, format,
                    static_cast<void*>(this), data->placemarkId.c_str(), data->getName().c_str(),
                    style->cardXml.c_str(), style->overlap ? 1 : 0, style->mapOverlap ? 1 : 0,
                    style->cascadeCollision ? 1 : 0, style->absoluteAnchor ? 1 : 0);
  if (!valid) return;
  appendItem(std::move(item), CZvSmartMapIconLabelItem::kKindCard);
}

// Collects the extra cards stored under the same style key in the card-direction state. Styles of
// other types are passed over, and unlike AddLabelItem it does not look at the level.
void CZvSmartMapLabelManager::GenCardDirections(veld::PointData* data, CZvSmartMapIconLabelItem* item) {
  if (m_styles == nullptr || data == nullptr) return;
  std::vector<StyleRecordRef> records;
  m_styles->getStyleRecords(data->styleKey, kStyleStateCardDirect, records);
  for (const StyleRecordRef& record : records) {
    if (!record) continue;
    const size_t count = std::min(record->styles.size(), kStylesPerRecord);
    for (size_t i = 0; i < count; ++i) {
      CZvSmartMapCardStyle* style = record->styles[i].Get();
      if (style != nullptr && style->styleType == CZvSmartMapCardStyle::kTypeCard) {
        GenCardDirectionWithStyle(data, style, item);
      }
    }
  }
}

// Fills the template for one point and files the result as one card of the item. The style's
// cardXml and cardId hold just the latest result, as the next call with that style overwrites
// them; the record keeps its own copy of the XML.
void CZvSmartMapLabelManager::GenCardDirectionWithStyle(veld::PointData* data, CZvSmartMapCardStyle* style,
                                                        CZvSmartMapIconLabelItem* item) {
  if (data == nullptr || style == nullptr || item == nullptr || item->cards() == nullptr) return;
  // Works on a copy, so the template keeps its placeholders for the next point.
  std::string xml = style->cardXmlTemplate;
  ReplaceAll(xml, kNamePlaceholder, EncodeXmlEntities(data->getName()));
  const auto properties = SortedProperties(*data);
  for (const auto& property : properties) {
    // The key is searched for exactly as stored, so any delimiters have to be part of it. The
    // value is encoded because it lands inside markup: "A & B" is inserted as "A &amp; B".
    ReplaceAll(xml, property.first, EncodeXmlEntities(property.second));
    VELD_LOGI(veld::kPlacemarkSmartTag, "[this=%p]Card Properties: [%s]-[%s]\n", static_cast<void*>(this),
              property.first.c_str(), property.second.c_str());
  }
  style->cardXml = xml;
  // The id depends on nothing but the filled XML, so two points whose cards come out identical
  // share an id.
  style->cardId = static_cast<int32_t>(veld::BkdrHash(xml.c_str(), static_cast<int32_t>(xml.size())));
  VELD_LOGI(veld::kPlacemarkSmartTag,
            "[this=%p]cardid:%d, cardxml: %s anchor[%f,%f] rank:%ld, overlap:%d, mapOverlap:%d, cascadeCollision: %d, "
            "absoluteAnchor: %d",
            static_cast<void*>(this), style->cardId, xml.c_str(), style->anchor[0], style->anchor[1],
            static_cast<long>(data->rank), style->overlap ? 1 : 0, style->mapOverlap ? 1 : 0,
            style->cascadeCollision ? 1 : 0, style->absoluteAnchor ? 1 : 0);
  auto record = std::make_unique<veld::CardContainer::CardItemRecord>();
  record->cardId = style->cardId;
  record->xml = xml;
  record->properties = properties;
  record->anchor[0] = static_cast<float>(style->anchor[0]);
  record->anchor[1] = static_cast<float>(style->anchor[1]);
  // The container files the card by this anchor, in which unset coordinates are already resolved;
  // the anchor above keeps the style's values.
  record->effectiveAnchor[0] = EffectiveAnchor(style->anchor[0]);
  record->effectiveAnchor[1] = EffectiveAnchor(style->anchor[1]);
  record->overlap = style->overlap;
  record->mapOverlap = style->mapOverlap;
  record->cascadeCollision = style->cascadeCollision;
  record->absoluteAnchor = style->absoluteAnchor;
  item->cards()->addCard(std::move(record));
}

void CZvSmartMapLabelManager::selectMainItem(CZvSmartMapIconLabelItem* item, int32_t kind) {
  // Equal kinds pass, which lets the later item win. With text 0, card 1 and icon 2, adding text,
  // icon, card makes the text main, then the icon, and the card is refused because 2 > 1.
  if (item == nullptr || m_mainKind > kind || item == m_main || kind > kMaxMainKind) return;
  // The old item loses its flag before the pointer moves on, so two items are not flagged at once.
  if (m_main != nullptr) m_main->setMain(false);
  item->setMain(true);
  m_main = item;
  m_mainKind = kind;
}

void CZvSmartMapLabelManager::appendItem(std::unique_ptr<CZvSmartMapIconLabelItem> item, int32_t kind) {
  if (!item) return;
  // Has to come before the move, which empties `item`. The pointer stays valid afterwards because
  // the list holds owning pointers, and its growth does not move the items themselves.
  selectMainItem(item.get(), kind);
  m_items.push_back(std::move(item));
}

void CZvSmartMapLabelManager::clearItems() {
  m_items.clear();
  // The main pointer would otherwise refer to a destroyed item, and its old kind would keep out
  // items of a lower kind added next.
  clearMainItem();
}

// The result is borrowed: it ends with the item, at the latest on clearItems.
CZvSmartMapIconLabelItem* CZvSmartMapLabelManager::findItem(uint32_t itemId) const {
  for (const auto& item : m_items) {
    if (item && item->itemId() == itemId) return item.get();
  }
  return nullptr;
}

void CZvSmartMapLabelManager::chooseCardItem(uint32_t itemId, float x, float y) {
  for (const auto& item : m_items) {
    if (item && item->itemId() == itemId) item->ChooseCardItem(x, y);
  }
}

bool CZvSmartMapLabelManager::removeCardItem(const std::string& cardId) {
  if (cardId.empty()) return false;
  const int32_t id = static_cast<int32_t>(strtol(cardId.c_str(), nullptr, 10));
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    veld::CardContainer* cards = (*it) ? (*it)->cards() : nullptr;
    // Just the card currently chosen counts; a match among the item's cards for other directions
    // does not remove it.
    const veld::CardContainer::CardItemRecord* record = cards != nullptr ? cards->currentRecord() : nullptr;
    if (record == nullptr || record->cardId != id) continue;
    // Must precede the erase, which destroys the item. No other item is promoted: there is no main
    // item until a later one is selected.
    if (it->get() == m_main) clearMainItem();
    m_items.erase(it);
    // Returns at once because the erase has invalidated the iterator.
    return true;
  }
  return false;
}

}  // namespace smartmap
