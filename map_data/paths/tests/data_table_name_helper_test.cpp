#include "map_data/paths/data_table_name_helper.h"

#include <gtest/gtest.h>

#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_source_registry.h"

namespace veld {
namespace {

TEST(DataTableNameHelperTest, NamesByDataTypeTable) {
  struct Case {
    uint32_t type;
    bool offline;
    const char* table;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {1, true, "bb", "ati", "dst"},
      {1, false, "bms", "ati", "dst"},
      {10, true, "cgg", "agi", "agi, bur as updateRegionId"},
      {10, false, "cgg", "agi", "c"},
      {12, true, "bjtl", "bti, cpi, auk", "eai, dpl"},
      {57, true, "", "", ""},
      {57, false, "bcl", "als", "bcli"},
      {118, false, "bmcipd", "ati", "bcipt"},
      {200, false, "", "", ""},
      {0xffffffffu, true, "", "", ""},  // -1 as signed
  };
  DataTableNameHelper names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.table, names.getTableName(c.type, c.offline, 0));
    EXPECT_EQ(c.key, names.getKeyColumn(c.type, c.offline, 0));
    EXPECT_EQ(c.value, names.getValueColumn(c.type, c.offline, 0));
  }
}

TEST(DataTableNameHelperTest, RegisteredSourceNamesWinOnline) {
  DataSourceRegistry registry;
  DataSourceInfo info;
  ASSERT_TRUE(info.setName("src"));
  ASSERT_TRUE(info.setLocation(nullptr, "s.kpz"));
  ASSERT_TRUE(info.setTable(5, "tbl", "keycol", "valcol"));
  int32_t id = 0;
  ASSERT_TRUE(registry.registerSource(&info, &id));
  DataTableNameHelper names;
  names.setDataSourceRegistry(&registry);
  EXPECT_EQ("tbl", names.getTableName(1, false, id));
  EXPECT_EQ("keycol", names.getKeyColumn(99, false, id));
  EXPECT_EQ("valcol", names.getValueColumn(1, false, id));
  EXPECT_EQ("bb", names.getTableName(1, true, id));  // offline ignores the source
  EXPECT_EQ("", names.getTableName(1, false, id + 1));
}

}  // namespace
}  // namespace veld
