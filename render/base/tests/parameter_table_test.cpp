/*
 * Checks that definitions made through a parameter table land in the entries of the state machine
 * behind it, replacing the old entry together with its observers. Ids without an entry are
 * refused, and the table is not extended to fit them.
 */
#include "render/base/parameter_table.h"

#include <gtest/gtest.h>

#include "render/base/ref_counted.h"
#include "render/base/state_machine.h"

namespace vitrel {
namespace {

int g_paramNotices = 0;
void ParamCountNotice(void* /*target*/, void* /*value*/) { ++g_paramNotices; }

TEST(ParameterTableTest, DefineReplacesTheEntryWithoutNotifyingAnyone) {
  StateMachine states;
  states.SetupEntries();
  ParameterTable table(&states);
  // The counter is global and outlives a test, so it starts again from zero here.
  g_paramNotices = 0;
  StateObserver observer = StateObserver::BindFunction(ParamCountNotice, nullptr);
  ASSERT_TRUE(states.AddObserver(kStateTableBool, 7, observer));
  ASSERT_TRUE(states.AddObserver(kStateTableInt, 7, observer));

  EXPECT_TRUE(table.DefineBool(7, true));
  EXPECT_TRUE(table.DefineInt(7, 42));
  EXPECT_TRUE(table.DefineFloat(7, 1.5f));
  Value text;
  text.SetString("abc");
  EXPECT_TRUE(table.DefineValue(7, text));
  EXPECT_EQ(g_paramNotices, 0);
  EXPECT_TRUE(states.GetBool(7));
  EXPECT_EQ(states.GetInt(7), 42);
  EXPECT_EQ(states.GetFloat(7), 1.5f);
  EXPECT_EQ(states.GetValue(7).ToString(), "abc");
  // The old observers are gone: a later change notifies nobody.
  EXPECT_TRUE(states.SetBool(7, false));
  EXPECT_TRUE(states.SetInt(7, 43));
  EXPECT_EQ(g_paramNotices, 0);
}

TEST(ParameterTableTest, IdsOutsideTheTableAreRefusedAndNeverGrowIt) {
  StateMachine states;
  ASSERT_TRUE(states.SetupBool(9, false));  // a boolean table of 10 entries
  ParameterTable table(&states);
  // Ids 0 to 9 exist in the boolean table, which makes 10 the first one past its end. The integer
  // table has no entries at all, so there every id is out of range.
  for (int32_t id : {10, 349, -1, kInvalidIndex}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(table.DefineBool(id, true));
    EXPECT_FALSE(table.DefineInt(id, 1));
    EXPECT_FALSE(table.DefineFloat(id, 1.0f));
    EXPECT_FALSE(table.DefineValue(id, Value()));
  }
  EXPECT_EQ(states.GetEntryCount(kStateTableBool), 10);
  EXPECT_EQ(states.GetEntryCount(kStateTableInt), 0);
  EXPECT_TRUE(table.DefineBool(9, true));
  EXPECT_TRUE(states.GetBool(9));

  // With no state machine behind it, writes fail and a read gives zero.
  ParameterTable none(nullptr);
  EXPECT_FALSE(none.DefineBool(0, true));
  EXPECT_FALSE(none.SetValue(0, Value()));
  EXPECT_EQ(none.GetFloat(0), 0.0f);
}

}  // namespace
}  // namespace vitrel
