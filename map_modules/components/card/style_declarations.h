// The declaration parser of card style texts ("name:value;..."), shared by
// the "style", "render" and "collision" attributes of card layouts. Names
// and values are slices into the style text, which must outlive the table.
#pragma once

#include <map>
#include <set>

#include "map_modules/components/card/text_slice.h"

namespace veld {
namespace card {

// Declaration name to value, in byte-wise name order; a name may have an
// empty value.
using DeclarationTable = std::map<TextSlice, TextSlice, TextSliceLess>;
using DeclarationNames = std::set<TextSlice, TextSliceLess>;

// Reads `text` into `table`: first the special forms (a background-image
// url(...), whose URL may hold ";", and linear gradients of
// background-image and fillcolor), then every "name:value" piece between
// ";". The first non-empty value of a name wins; names a special form
// filled are left alone. Texts of kMaxStyleTextBytes or more give nothing.
void parseDeclarations(const TextSlice& text, DeclarationTable& table);

// The three-part gradient form of `text` from `at` (the position of
// "linear-gradient") up to `end`: the direction and the two colours become
// the linear-gradient declarations, which join `handled` with
// background-image. Any other part count adds nothing.
void parseGradientFunction(const TextSlice& text, int32_t at, int32_t end, DeclarationTable& table,
                           DeclarationNames& handled);

// The general pass alone (no special forms), as "style3d" reads its text.
void parsePlainDeclarations(const TextSlice& text, const DeclarationNames& handled, DeclarationTable& table);

}  // namespace card
}  // namespace veld
