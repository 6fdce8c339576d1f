// What a standard card is built from: the record its owner fills and the
// card's states and component read.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/components/standard_card/standard_card_properties.h"
#include "render/base/ref_counted.h"

namespace veld {

// What a card is built from.
class CardItemRecord : public vitrel::RefCounted {
 public:
  std::string idText;
  int32_t width = 0;
  int32_t height = 0;
  std::string templateText;
  std::string secondTemplateText;
  std::string trackName;
  // The display priority (collision).
  int32_t priorityCode = 0;
  // The collision sort key; 0 derives it from the rank (StandardCardSortKey).
  uint64_t sortKey = 0;
  float sortRank = 0.0f;
  // What the last accepted click reported: its result code and the
  // properties (the id of the element hit under kClickDivIdKey).
  int32_t clickResultCode = 0;
  CardParamList clickProperties;
  // The height (metres) of the label at the last accepted click.
  int32_t clickHeightMetres = 0;
  std::string poiId;
  // When not empty, the label's key instead of poiId.
  std::string displayId;
  // Hash poiId into the label's feature id when it is not base 36.
  bool hashPoiId = false;
  // The style-map key (style category in the high word, sub-style in the
  // low word), resolved from the two style names when either is given.
  uint64_t styleMapKey = 0;
  std::string categoryName;
  std::string subName;
  // Set from the property table when the label is made: the label's scale
  // factor, building alpha, POI flag and second POI id, widget ids.
  float scaleFactor = 1.0f;
  bool buildingAlpha = false;
  bool poiFlag = false;
  std::string poiId2;
  std::string styleWidgetIds;
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  int32_t state = 0;
  // The property table (see standard_card_properties.h).
  CardParamList params;
  double lon = 0.0;
  double lat = 0.0;
  double height3 = 0.0;
  double worldX = 0.0;
  double worldY = 0.0;
  float pairA[2] = {0.0f, 0.0f};
  float pairB[2] = {0.0f, 0.0f};
  int32_t extraInt = 0;
  std::string text;
  // 1: a template card (its clicks are never claimed by the view).
  int32_t templateFlag = 0;
  // The indoor building (base-36 id value) and floors the card stands on.
  uint64_t buildingId = 0;
  std::vector<std::string> floorNames;
};

}  // namespace veld
