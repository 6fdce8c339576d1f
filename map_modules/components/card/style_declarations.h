// The declaration parser of card style texts ("name:value;..."), shared by
// the "style", "render" and "collision" attributes of card layouts. Names
// and values are slices into the style text, which must outlive the table.
#pragma once

#include <stddef.h>

#include <set>
#include <utility>
#include <vector>

#include "map_modules/components/card/text_slice.h"

namespace veld {
namespace card {

// Declaration name to value, in byte-wise name order; a name may have an
// empty value. A style holds a handful of declarations, so they are kept
// sorted in one array, inside the table up to kInlineEntries (no
// allocation for a usual style) and on the heap beyond.
class DeclarationTable {
 public:
  using Entry = std::pair<TextSlice, TextSlice>;
  using const_iterator = const Entry*;
  static constexpr size_t kInlineEntries = 16;

  DeclarationTable() = default;
  DeclarationTable(const DeclarationTable&) = delete;
  DeclarationTable& operator=(const DeclarationTable&) = delete;

  // The value of `name`, entered empty when absent.
  TextSlice& operator[](const TextSlice& name);
  const_iterator find(const TextSlice& name) const;
  size_t count(const TextSlice& name) const { return find(name) != end() ? 1 : 0; }
  const_iterator begin() const { return entries(); }
  const_iterator end() const { return entries() + m_count; }
  bool empty() const { return m_count == 0; }
  size_t size() const { return m_count; }

 private:
  const Entry* entries() const { return m_spilled.empty() ? m_inline : m_spilled.data(); }
  // The first entry whose name is not less than `name`.
  size_t lowerBound(const TextSlice& name) const;

  Entry m_inline[kInlineEntries];
  // Every entry once there are more than kInlineEntries.
  std::vector<Entry> m_spilled;
  size_t m_count = 0;
};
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
