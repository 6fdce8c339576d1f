/*
 * Checks which effect tables the creator callables use as int state 25 changes, and how a
 * dispatcher routes a style record to the handler of its type. Each product carries the name of
 * its table, so a test can tell which table answered. The selector and the dispatcher own what
 * they install: the tests drop them and expect the creator and the component, which can still be
 * reached, to answer with nothing.
 */
#include "map_base/core/layout/effect_creator_tables.h"

#include <gtest/gtest.h>

#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/layout/tests/layout_test_support.h"

namespace {

// An object that remembers which table made it and with what.
class Made : public vitrel::RefCounted {
 public:
  // Keeps the name pointer without copying the text, so the name must outlive the object; the
  // tests pass string literals.
  Made(const char* table, int32_t type, int32_t a) : table(table), type(type), a(a) {}
  const char* table;
  int32_t type;
  int32_t a;
};

// Each factory captures the name pointer by value and ignores its third argument. An empty type
// list gives a table that makes nothing.
maco::EffectCreatorTable TableOf(const char* name, std::initializer_list<int32_t> types) {
  maco::EffectCreatorTable table;
  for (int32_t type : types) {
    table[type] = [name](int32_t t, int32_t a, int32_t) {
      return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<Made>(name, t, a));
    };
  }
  return table;
}

// Gives null both for an empty pointer and for an object of another class, so one check against
// null covers both.
const Made* AsMade(const vitrel::SmartPtr<vitrel::RefCounted>& object) { return dynamic_cast<Made*>(object.Get()); }

class EffectCreatorTablesTest : public layout_test::ViewFixture {
 protected:
  // Looks the creator up anew at each call, so the tests see what is registered at that moment and
  // hold no reference of their own between checks.
  vitrel::SmartPtr<maco::StyleObjectCreator> Creator() { return maco::StyleObjectCreator::Find(components_.Get()); }
};

TEST_F(EffectCreatorTablesTest, ThePipelineLevelSwapsTheEffectTablesAndTheCommonTableStays) {
  // Starts from a value the selector does not write in this test, so the 1 read back below proves
  // that starting at level 1 set it.
  states()->SetInt(maco::kIntStateCreatorFamily, 7);
  states()->SetInt(25, 1);
  auto selector = vitrel::MakeSmart<maco::EffectCreatorSelector>(&framework_, components_.Get());
  ASSERT_TRUE(selector->Start());
  // The tables arrive after the start; the installed callables see them.
  selector->SetTables(TableOf("basic", {500, 508}), TableOf("advanced", {500}), TableOf("common", {100}));
  ASSERT_TRUE(Creator());
  EXPECT_EQ(1, states()->GetInt(maco::kIntStateCreatorFamily));

  const auto basic = Creator()->CreateEffect(500, 3, 0);
  ASSERT_NE(nullptr, AsMade(basic));
  EXPECT_STREQ("basic", AsMade(basic)->table);
  EXPECT_EQ(500, AsMade(basic)->type);
  EXPECT_EQ(3, AsMade(basic)->a);
  // Type 600 is in none of the tables.
  EXPECT_FALSE(Creator()->CreateEffect(600, 0, 0));

  states()->SetInt(25, 16);
  EXPECT_EQ(0, states()->GetInt(maco::kIntStateCreatorFamily));
  EXPECT_STREQ("advanced", AsMade(Creator()->CreateEffect(500, 0, 0))->table);
  // Type 508 is only in the basic table, so the empty answer shows that the tables are swapped and
  // not merged.
  EXPECT_FALSE(Creator()->CreateEffect(508, 0, 0));

  // A level that is neither 1 nor has bit 0x10 leaves everything in place.
  states()->SetInt(maco::kIntStateCreatorFamily, 9);
  states()->SetInt(25, 0);
  EXPECT_EQ(9, states()->GetInt(maco::kIntStateCreatorFamily));
  EXPECT_STREQ("advanced", AsMade(Creator()->CreateEffect(500, 0, 0))->table);

  EXPECT_STREQ("common", AsMade(Creator()->CreateSecond(100, 0, 0))->table);
  // Type 500 is in both effect tables but not in the common one, so the second creator does not
  // fall back on them.
  EXPECT_FALSE(Creator()->CreateSecond(500, 0, 0));
}

// Starting succeeds at level 0 although no callable is installed; the first selector still watches
// the level, and its tables come into use once the level becomes 1.
TEST_F(EffectCreatorTablesTest, AtLevelZeroNothingIsInstalledAndASecondStartIsRefused) {
  auto selector = vitrel::MakeSmart<maco::EffectCreatorSelector>(&framework_, components_.Get());
  ASSERT_TRUE(selector->Start());
  selector->SetTables(TableOf("basic", {500}), TableOf("advanced", {500}), TableOf("common", {}));
  EXPECT_FALSE(Creator()->CreateEffect(500, 0, 0));
  auto second = vitrel::MakeSmart<maco::EffectCreatorSelector>(&framework_, components_.Get());
  EXPECT_FALSE(second->Start());
  // The refused selector installed nothing, and going it leaves the first
  // one's creator as it is.
  states()->SetInt(25, 1);
  // Dropped only after the level change, so the refused selector was still there when the first
  // one reacted and could have interfered.
  second.Reset();
  ASSERT_NE(nullptr, AsMade(Creator()->CreateEffect(500, 0, 0)));
  EXPECT_STREQ("basic", AsMade(Creator()->CreateEffect(500, 0, 0))->table);
}

TEST_F(EffectCreatorTablesTest, ASelectorThatGoesEmptiesTheCallablesItInstalled) {
  states()->SetInt(25, 1);
  {
    auto selector = vitrel::MakeSmart<maco::EffectCreatorSelector>(&framework_, components_.Get());
    ASSERT_TRUE(selector->Start());
    selector->SetTables(TableOf("basic", {500}), {}, {});
    ASSERT_TRUE(Creator()->CreateEffect(500, 0, 0));
  }
  // The creator itself is still found here; only its callable is empty.
  EXPECT_FALSE(Creator()->CreateEffect(500, 0, 0));
  // The observer went with the selector.
  states()->SetInt(25, 16);
  EXPECT_FALSE(Creator()->CreateEffect(500, 0, 0));
}

// The handler captures the locals by reference, so they have to stay alive for as long as it can
// be called. The flag starts at -1 so that the 2 seen later must come from the call.
TEST_F(EffectCreatorTablesTest, TheDispatcherCallsTheHandlerOfAType) {
  maco::EffectHandlerTable handlers;
  const maco::LayoutStyleRecord* seen = nullptr;
  int32_t seen_flag = -1;
  handlers[1000] = [&](vitrel::Framework* framework, const maco::LayoutStyleRecord* record, int32_t flag) {
    EXPECT_EQ(&framework_, framework);
    seen = record;
    seen_flag = flag;
    return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<Made>("handler", 1000, flag));
  };
  auto dispatcher = vitrel::MakeSmart<maco::EffectDispatcher>(&framework_, components_.Get());
  ASSERT_TRUE(dispatcher->Start(std::move(handlers)));
  auto component = maco::EffectDispatchComponent::Find(components_.Get());
  ASSERT_TRUE(component);

  maco::LayoutStyleRecord record;
  record.effect_type = 1000;
  const auto made = component->Dispatch(1000, &framework_, &record, 2);
  ASSERT_NE(nullptr, AsMade(made));
  EXPECT_EQ(&record, seen);
  EXPECT_EQ(2, seen_flag);
  // The record still says 1000, so the empty answer shows that the type argument picks the
  // handler, not the record's own type.
  EXPECT_FALSE(component->Dispatch(1001, &framework_, &record, 2));

  // The layout rules reach it through the framework.
  maco::LineLayoutRule rule;
  EXPECT_NE(nullptr, AsMade(rule.DispatchEffect(&framework_, &record, 2)));
  // The rule is given no type argument; it follows the record, so changing the record's type to
  // one without a handler is enough to get nothing.
  record.effect_type = 1200;
  EXPECT_FALSE(rule.DispatchEffect(&framework_, &record, 2));

  // The test still holds the component, so the empty answer comes from the dispatcher going and
  // not from the component being gone.
  dispatcher.Reset();
  record.effect_type = 1000;
  EXPECT_FALSE(component->Dispatch(1000, &framework_, &record, 2));
}

}  // namespace
