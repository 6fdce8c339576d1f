// The reader of POI card styles: one encoded PoiCardStyleRecord
// (style/card/poi_card_style_message.proto), as a label style's level
// refers to it through its style table entry, becomes the card's POI card
// style, its sub-cards with their names and a card style table holding the
// template texts it carries (a template of a non-zero style id goes into
// the child table of that id).
//
// The bytes come from style files and the style service: the reader
// answers null for anything it cannot read whole (null or empty bytes,
// more than kPoiCardStyleMaxBytes, a malformed message, a card or template
// without name, a style id above 16 bits) and for anything beyond the
// limits below. Nothing is handed out before the record was read whole.
//
// Any thread; the result is immutable and shared.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "map_modules/components/card_poi/poi_card_style.h"

class CZvCardStyleTable;

namespace veld {

// The largest record read, in bytes.
inline constexpr size_t kPoiCardStyleMaxBytes = 64 * 1024;
// The longest template text and the longest other text, in bytes.
inline constexpr size_t kPoiCardTemplateMaxBytes = 16 * 1024;
inline constexpr size_t kPoiCardTextMaxBytes = 1024;
// The most views of a card, attributes of a view, sub-cards and templates
// of a record.
inline constexpr size_t kPoiCardMaxViews = 64;
inline constexpr size_t kPoiCardMaxAttributes = 16;
inline constexpr size_t kPoiCardMaxSubCards = 16;
inline constexpr size_t kPoiCardMaxTemplates = 64;

// A POI card style as a label shows it.
struct PoiCardStyleSet {
  PoiCardStyleRef style;
  PoiSubCardMap subCards;
  // Sub-card key -> the name its ids and placeholders are prefixed with.
  std::map<std::string, std::string> subCardNames;
  std::shared_ptr<const CZvCardStyleTable> table;
};
using PoiCardStyleSetRef = std::shared_ptr<const PoiCardStyleSet>;

PoiCardStyleSetRef ReadPoiCardStyle(const uint8_t* bytes, size_t length);

}  // namespace veld
