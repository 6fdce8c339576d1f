// Where the junction's style entries come from in a view: the junction
// records of the map style the view shows (style kind 4, one record per
// (class code, sub code) of the junction's items). Each record's item at the
// junction's level gives an entry: the ARGB fill colour, the texture id as
// the entry's value and, when the item names a style definition, that
// definition's text as the image reference.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "junction/cross_item_renderers.h"
#include "junction/cross_mesh_items.h"
#include "junction/cross_render_objects.h"

namespace maco {
class StyleManager;
}
namespace vitrel {
class Framework;
}

// The style kind of the junction records.
inline constexpr int32_t kCrossStyleKind = 4;

using CrossStyleCodes = std::vector<std::pair<int32_t, int32_t>>;

// The distinct (class code, sub code) pairs of the lists' items, then of
// `more` (the style codes of the junction's cards), in first-seen order.
CrossStyleCodes JunctionStyleCodes(const std::vector<const CrossMeshItemList*>& lists,
                                   const CrossStyleCodes& more = CrossStyleCodes());

// The (style key a, style key b) pairs of the cards' style items, in order.
CrossStyleCodes CardStyleCodes(const CrossCardDataList& cards);

// Reads the records of `codes` from `style` at `level` into a new table; a
// pair without a record of the junction kind, or whose record has no item at
// the level, gets no entry. Null without a style.
vitrel::SmartPtr<CrossStyleTable> ReadJunctionStyleTable(maco::StyleManager* style, int32_t level,
                                                         const std::vector<std::pair<int32_t, int32_t>>& codes);

// The map style the view of `framework` shows now (its user parameter's
// style provider); null without one.
maco::StyleManager* CurrentViewStyle(const vitrel::Framework* framework);

// Keeps a table read from the view's map style: read again when the style,
// its version or the junction changes, else the table read before.
class CrossViewStyleSource {
 public:
  // The table for the junction `serial` with the items of `lists` and the
  // style items of `cards`; null without a map style. Nothing is allocated
  // while the table stays.
  CrossStyleTable* Refresh(const vitrel::Framework* framework, int32_t level, uint64_t serial,
                           std::initializer_list<const CrossMeshItemList*> lists, const CrossCardDataList& cards);
  void Reset();

 private:
  const maco::StyleManager* style_ = nullptr;
  uint64_t version_ = 0;
  uint64_t serial_ = 0;
  vitrel::SmartPtr<CrossStyleTable> table_;
};
