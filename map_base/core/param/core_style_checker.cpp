/*
 * Turns a style parameter away on the plain field tests first, so the state query runs only for a
 * bound, matching framework.
 */
#include "map_base/core/param/core_style_checker.h"

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/param/core_state_queries.h"
#include "map_base/core/style/style_ids.h"

bool CoreStyleChecker::Accept(const maco::MapStyleParameter& parameter) const {
  if (m_framework == nullptr || parameter.framework != m_framework || parameter.batch == nullptr) return false;
  if (parameter.level < maco::kStyleLowestLevel || parameter.level > maco::kStyleHighestLevel) return false;
  // Cast to unsigned, -1 would become 4294967295, outside 1..56, and would count as visible.
  if (parameter.data_type < 0) return false;
  return CoreStateQueries(m_framework).IsDataTypeVisible(static_cast<uint32_t>(parameter.data_type));
}
