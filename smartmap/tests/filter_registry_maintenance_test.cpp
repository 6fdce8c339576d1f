#include <gtest/gtest.h>

#include "smartmap/filters/smart_filters.h"

namespace smartmap {
namespace expression {
namespace {

vitrel::SmartPtr<CZvSmartMapFilterData> Filter(uint32_t id, int32_t scope, const std::string& name) {
  auto data = vitrel::MakeSmart<CZvSmartMapFilterData>();
  data->m_nFilterId = id;
  data->m_nScope = scope;
  data->m_strName = name;
  return data;
}

TEST(FilterRegistryMaintenanceTest, ScopesRebuildsAndRemovals) {
  FilterRegistry registry;
  const auto init = Filter(1, kScopeInit, "i");
  const auto cull = Filter(2, kScopeCull, "A");
  const auto other = Filter(3, 2, "x");
  const std::vector<vitrel::SmartPtr<CZvSmartMapFilterData>> list = {init, cull, other};
  EXPECT_TRUE(registry.addFilters(list));
  // Scope 2 stays in the list but reaches neither manager.
  EXPECT_EQ(3u, registry.m_vecFilterData.size());
  EXPECT_EQ(1u, registry.m_initFilters.size());
  EXPECT_EQ(1u, registry.m_cullFilters.size());
  EXPECT_TRUE(registry.m_cullFilters.m_bNewFilter);
  // Rebuilding with the same data makes no second filter and reports none.
  registry.rebuild();
  EXPECT_EQ(1u, registry.m_cullFilters.size());
  EXPECT_FALSE(registry.m_cullFilters.m_bNewFilter);

  // Data never added, and scope 2 data, change only the list.
  registry.removeFilters({Filter(9, kScopeCull, "z"), other});
  EXPECT_EQ(2u, registry.m_vecFilterData.size());
  EXPECT_EQ(1u, registry.m_cullFilters.size());
  registry.removeFilters({cull, init});
  EXPECT_TRUE(registry.m_vecFilterData.empty());
  EXPECT_EQ(0u, registry.m_cullFilters.size());
  EXPECT_EQ(0u, registry.m_initFilters.size());
  EXPECT_TRUE(registry.m_bHasFilters) << "removing filter data never resets it";
}

}  // namespace
}  // namespace expression
}  // namespace smartmap
