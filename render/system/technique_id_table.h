// The ids of a library's table of techniques.
//
// A library with N techniques in one table defines its ids with
// AllocTechniqueIds<N>() in the unit that names them, so that unit's static
// initialiser draws them, in table order, before any thread reads them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/system/render_manager.h"

namespace vitrel {

template <size_t N>
struct TechniqueIdTable {
  uint64_t ids[N];
};

template <size_t N>
TechniqueIdTable<N> AllocTechniqueIds() {
  TechniqueIdTable<N> table;
  for (uint64_t& id : table.ids) id = AllocTechniqueId();
  return table;
}

}  // namespace vitrel
