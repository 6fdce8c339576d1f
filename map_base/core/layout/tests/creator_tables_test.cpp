/*
 * Checks how creator tables turn a type and a variant into an object, and how registering a table
 * makes it reachable through a delegate holder. The tests share a set of counting factories whose
 * products remember their variant, so a result shows both whether a factory ran and what it was
 * given. The registry tests run on a framework that lives as long as the fixture.
 */
#include "map_base/core/layout/creator_tables.h"

#include <gtest/gtest.h>

#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_ids.h"
#include "render/framework/framework.h"

namespace {

using maco::CreatorMap;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Every factory in these tests makes this type, which is what permits the static_casts from the
// base pointer.
struct TableProduct : vitrel::RefCounted {
  explicit TableProduct(int32_t v) : variant(v) {}
  int32_t variant;
};

// Type 1 makes an object for any variant; type 2 declines variant 0; type
// 3 has no factory set.
CreatorMap TableFactories(int* calls) {
  CreatorMap map;
  map[1] = [calls](int32_t variant) {
    ++*calls;
    // The temporary smart pointer lives until the end of the full expression, so the object is
    // still held while the pointer of the base type is built from it.
    return SmartPtr<vitrel::RefCounted>(MakeSmart<TableProduct>(variant).Get());
  };
  map[2] = [calls](int32_t variant) {
    ++*calls;
    return variant == 0 ? SmartPtr<vitrel::RefCounted>()
                        : SmartPtr<vitrel::RefCounted>(MakeSmart<TableProduct>(variant).Get());
  };
  // An entry with an empty function differs from an absent type: the key is found, but there is
  // nothing to call.
  map[3] = nullptr;
  return map;
}

TEST(CreatorTableTest, CreateAnswersOnlyWhatAFactoryMakes) {
  int calls = 0;
  SmartPtr<maco::CreatorTableKind15> table = MakeSmart<maco::CreatorTableKind15>(nullptr);
  CreatorMap map = TableFactories(&calls);
  table->Install(map);
  // Install takes the factories out of the caller's map, so a map cannot be installed a second
  // time without filling it again.
  EXPECT_TRUE(map.empty());
  struct Case {
    int32_t type;
    int32_t variant;
    bool made;
    int calls;
  };
  // The call count separates two kinds of empty answer. Type 2 with variant 0 runs its factory
  // once and gets nothing back, while types 3 and 99 end without any factory call.
  for (const Case& c :
       {Case{1, 7, true, 1}, Case{2, 0, false, 1}, Case{2, 4, true, 1}, Case{3, 1, false, 0}, Case{99, 1, false, 0}}) {
    SCOPED_TRACE(c.type);
    calls = 0;
    SmartPtr<vitrel::RefCounted> made = table->Create(c.type, c.variant);
    EXPECT_EQ(static_cast<bool>(made), c.made);
    EXPECT_EQ(calls, c.calls);
    if (made) {
      EXPECT_EQ(static_cast<TableProduct*>(made.Get())->variant, c.variant);
    }
  }
}

// Locals of a test body are destroyed before the fixture, so the smart pointers they hold are
// released before Uninit runs.
struct FrameworkFixture : ::testing::Test {
  FrameworkFixture() { framework.Init(); }
  ~FrameworkFixture() override { framework.Uninit(); }
  vitrel::Framework framework;
};

TEST_F(FrameworkFixture, TheDelegateReachesTheKindEightTable) {
  int calls = 0;
  SmartPtr<maco::CreatorTableKind8> table = MakeSmart<maco::CreatorTableKind8>(&framework);
  CreatorMap map = TableFactories(&calls);
  ASSERT_TRUE(maco::RegisterCreatorTable(&framework, maco::kCreatorTableKind8Service, table.Get(), map));
  SmartPtr<maco::CreatorDelegateHolder> holder = maco::CreatorDelegateHolder::Find(&framework);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->GetTarget(), table.Get());
  SmartPtr<vitrel::RefCounted> made = holder->Call(1, 5);
  ASSERT_TRUE(made);
  EXPECT_EQ(static_cast<TableProduct*>(made.Get())->variant, 5);
  EXPECT_FALSE(holder->Call(42, 0));

  // The holder keeps the table alive after the registry lets it go.
  table = nullptr;
  vitrel::ServiceTable(&framework).Remove(maco::kCreatorTableKind8Service);
  EXPECT_TRUE(holder->Call(1, 2));
}

TEST_F(FrameworkFixture, ATakenKeyLeavesTheTableEmptyAndNoHolder) {
  int calls = 0;
  SmartPtr<maco::CreatorTableKind8> first = MakeSmart<maco::CreatorTableKind8>(&framework);
  // Occupies the key by hand, without RegisterCreatorTable, so no delegate holder exists
  // beforehand and a holder found later could only come from the refused registration.
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(maco::kCreatorTableKind8Service, first.Get()));
  SmartPtr<maco::CreatorTableKind8> second = MakeSmart<maco::CreatorTableKind8>(&framework);
  CreatorMap map = TableFactories(&calls);
  EXPECT_FALSE(maco::RegisterCreatorTable(&framework, maco::kCreatorTableKind8Service, second.Get(), map));
  EXPECT_EQ(second->Count(), 0u);
  EXPECT_FALSE(maco::CreatorDelegateHolder::Find(&framework));
}

TEST_F(FrameworkFixture, TheParserTableIsTheKindEightView) {
  maco::EffectCreatorTable parsers;
  parsers[100] = [](int32_t type, int32_t a, int32_t b) {
    // Packs all three arguments into one number so that each can be read back: type 100 with a 3
    // and b 0 gives 100 * 1000 + 3 * 10 + 0 = 100030.
    return SmartPtr<vitrel::RefCounted>(MakeSmart<TableProduct>(type * 1000 + a * 10 + b).Get());
  };
  SmartPtr<maco::ParserCreatorTable> table = MakeSmart<maco::ParserCreatorTable>(&framework);
  CreatorMap map = maco::ParserCreatorTable::FromEffectCreators(std::move(parsers));
  ASSERT_TRUE(maco::RegisterCreatorTable(&framework, maco::kCreatorTableKind8Service, table.Get(), map));
  EXPECT_EQ(maco::ParserCreatorTable::Find(&framework).Get(), table.Get());
  SmartPtr<vitrel::RefCounted> parser = table->Create(100);
  ASSERT_TRUE(parser);
  // Create without a variant reaches the effect creator as a 0 and b 0, hence 100000.
  EXPECT_EQ(static_cast<TableProduct*>(parser.Get())->variant, 100000);
  // The variant passed through the delegate arrives as the second argument of the effect creator,
  // and the third is 0.
  SmartPtr<vitrel::RefCounted> through = maco::CreatorDelegateHolder::Find(&framework)->Call(100, 3);
  ASSERT_TRUE(through);
  EXPECT_EQ(static_cast<TableProduct*>(through.Get())->variant, 100030);
}

}  // namespace
