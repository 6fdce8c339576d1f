// The card styles of the style a view shows: when a view installs a style
// (its first style and every switch after it), the style framework reads the
// card style sheets that the style file's card container carries (its style
// table entries named kCardStyleSheetEntryName, card_style_sheet.h) into one
// card style table: the sheet of style id 0 is the table, the sheets of the
// other style ids become its child sources, read when a card first asks for
// them. A style without a sheet of style id 0 has no card style table, and
// its point labels keep the engine's built-in cards.
//
// The container bytes come from style files: an entry that does not decode
// ends the reading (the sheets found before it stand); a sheet that does not
// read is left out with a log line (see the sheet reader).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "style/card/card_style_table.h"

namespace maco {
class StyleTable;
}

namespace veld {

// The table of a card container's bytes; null when it has no readable sheet
// of style id 0.
std::shared_ptr<const CZvCardStyleTable> LoadCardStyles(const uint8_t* container, size_t length);
// The table of the card kind's raw contents of a style table (null table,
// no card kind or no sheet: null).
std::shared_ptr<const CZvCardStyleTable> LoadCardStyles(const maco::StyleTable* table);

}  // namespace veld
