// The POI card markup builder: composes a POI card's layout texts from the
// style's template and its sub-card (pendant) templates, collects the
// content the views are bound to, gives the card its layouts (one, or one
// per side of a two-sided card) and keeps the result per card id in the
// view's card cache, so that later cards of that id take it over.
//
// Sub-card keys and names become id prefixes inside markup: a key or name
// holding any of `"<>&` is refused (that sub-card is skipped). The marker
// element's replacement markup is spliced in only when it parses as a
// fragment of elements.
//
// Logic thread (the label pass's).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/components/card_poi/poi_card_style.h"

class CZvCardStyleTable;

namespace veld {

class CMapCardComponent;

// Texts are cut to this many bytes less one, as the style parser expects.
inline constexpr size_t kPoiStyleTextBytes = 256;

struct PoiDivReplacement {
  std::string markerId;
  std::string markup;
};

// The content a card's views are bound to and the edits of its markup, as
// a request queues them and a build is given them.
struct PoiCardBindings {
  std::vector<std::string> placeholderKeys;
  std::vector<std::vector<std::string>> placeholderValues;
  std::vector<std::string> placeholderBindings;
  std::map<std::string, std::string> sourceOverrides;
  PoiDivReplacement divReplacement;
  std::map<std::string, std::string> styleUpdates;
  std::map<std::string, std::string> valueUpdates;
  std::map<std::string, std::string> subCardNames;
  std::map<std::string, uint32_t> widgetColours;
};

// What one build is given (filled by the caller for each build).
struct PoiCardBuildContext : PoiCardBindings {
  CMapCardComponent* card = nullptr;
  CardCache* cache = nullptr;
  int32_t cardMode = -1;
  PoiCardStyleRef style;
  PoiSubCardMap subCards;
  const CZvCardStyleTable* styleTable = nullptr;
  uint64_t cardId = 0;
  int32_t colourMode = 0;
  uint32_t fillColour = 0;
  uint32_t backgroundColour = 0;
  int32_t sideCode = kPoiSideCodeNone;
  bool twoSidedAllowed = false;
  bool light = false;
  bool openCascade = false;
  int32_t labelValue = 0;
  // The density of the card (the content hash takes it in thousandths).
  float density = 1.0f;
};

// "<name>:#AARRGGBB;" for a colour; a colour below 0x1000000 has no alpha
// and is written opaque (FF).
std::string PoiColourStyle(const char* name, uint32_t argb);
// "background-image:url(<url>)" with ")" and ";" of the URL percent-escaped,
// so that a URL cannot close the declaration; cut like the other texts.
std::string PoiBackgroundImageStyle(const std::string& url);
// Whether a text may stand in an id prefix inside markup.
bool IsSafePoiIdPart(const std::string& text);
// The template text of (name, style id) in the table; null when none.
const std::string* FindPoiTemplate(const CZvCardStyleTable* table, const std::string& name, uint16_t styleId);

class PoiCardMarkup {
 public:
  // Composes and gives the card its layouts and content; with
  // `useCardCache` a card id already in the cache takes the cached result
  // instead. Returns the result the card holds (null: none built).
  static PoiCardResultRef buildPoiCard(PoiCardBuildContext& context, bool useCardCache);
  // The result alone (the card is not touched, nothing is cached, no
  // layout result); null without a style.
  static std::shared_ptr<PoiCardResult> compose(const PoiCardBuildContext& context);
  // Gives `card` the layouts and content of a result.
  static void apply(const PoiCardResult& result, CMapCardComponent& card, ICardTemplateCache* cache);

  // Sub-card templates inserted at their pendant elements; true when one
  // was inserted.
  static bool insertPendants(const std::string& text, const PoiCardBuildContext& context, std::string& out);
  // The marker element replaced by the replacement markup; true when done.
  static bool replaceMarkerDiv(const PoiDivReplacement& replacement, const std::string& text, std::string& out);
  // The suffix of a default side (flipped: the opposite one) and its code.
  static int32_t sideSuffix(int32_t defaultSide, std::string& suffix, bool flipped);
  // The side a side code asks for (kPoiSideNone for code 0).
  static int32_t requestedSide(int32_t sideCode);
};

}  // namespace veld
