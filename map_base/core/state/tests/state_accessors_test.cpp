/*
 * Checks the free functions that read and write single entries of a state machine, and those that
 * reach the same entries through a framework. The fixture sets up the entries first. Each reader
 * is then compared with a value written directly to the state machine, and each writer with a
 * direct read. The last test passes null frameworks and an empty holder, then a live framework
 * between Init and Uninit.
 */
#include "map_base/core/state/state_accessors.h"

#include <gtest/gtest.h>
#include <limits.h>

#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using vitrel::StateMachine;

struct MachineFixture : ::testing::Test {
  MachineFixture() { states.SetupEntries(); }
  StateMachine states;
};

// Values go in by id and come back through the function under test, so a function bound to another
// entry shows up as a mismatch.
TEST_F(MachineFixture, EachReaderReadsItsOwnEntry) {
  struct BoolCase {
    int32_t id;
    bool (*read)(const StateMachine*);
  };
  for (const BoolCase& c :
       {BoolCase{26, maco::ReadBoolState26}, BoolCase{41, maco::ReadBoolState41}, BoolCase{56, maco::ReadBoolState56},
        BoolCase{142, maco::ReadBoolState142}, BoolCase{238, maco::ReadBoolState238}}) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(states.SetBool(c.id, true));
    EXPECT_TRUE(c.read(&states));
    // The false pass rules out a reader that answers true whatever the entry holds.
    ASSERT_TRUE(states.SetBool(c.id, false));
    EXPECT_FALSE(c.read(&states));
  }
  struct IntCase {
    int32_t id;
    int32_t (*read)(const StateMachine*);
  };
  // Id 26 also occurs among the bool cases: an id names an entry only together with its type.
  for (const IntCase& c :
       {IntCase{11, maco::ReadIntState11}, IntCase{19, maco::ReadIntState19}, IntCase{23, maco::ReadIntState23},
        IntCase{25, maco::ReadIntState25}, IntCase{26, maco::ReadIntState26}, IntCase{45, maco::ReadIntState45}}) {
    SCOPED_TRACE(c.id);
    // A value unlike any other entry's, so a reader of the wrong id fails.
    ASSERT_TRUE(states.SetInt(c.id, 7000 + c.id));
    EXPECT_EQ(c.read(&states), 7000 + c.id);
  }
  struct FloatCase {
    int32_t id;
    float (*read)(const StateMachine*);
  };
  for (const FloatCase& c : {FloatCase{53, maco::ReadFloatState53}, FloatCase{57, maco::ReadFloatState57}}) {
    SCOPED_TRACE(c.id);
    // Sums such as 53.5 and 57.5 are exact in binary, so plain equality is enough.
    ASSERT_TRUE(states.SetFloat(c.id, 0.5f + static_cast<float>(c.id)));
    EXPECT_EQ(c.read(&states), 0.5f + static_cast<float>(c.id));
  }
}

TEST_F(MachineFixture, WritersSetTheirEntriesAndUnknownIdsGiveDefaults) {
  EXPECT_TRUE(maco::WriteFloatState39(&states, 2.25f));
  EXPECT_EQ(states.GetFloat(39), 2.25f);
  EXPECT_TRUE(maco::SetBoolStateTrue(&states, 26));
  EXPECT_TRUE(states.GetBool(26));
  // INT_MAX has no entry, so the write reports false.
  EXPECT_FALSE(maco::SetBoolStateTrue(&states, INT_MAX));

  const maco::BoolStateRef ref = maco::SelectBoolState222(&states);
  EXPECT_EQ(ref.states, &states);
  EXPECT_EQ(ref.id, 222);
}

TEST(StateAccessorsTest, FrameworkAccessorsAnswerNothingWithoutAFramework) {
  EXPECT_FALSE(maco::ReadFrameworkBoolState(nullptr, 26));
  EXPECT_EQ(maco::GetHolderCamera(maco::FrameworkHolder{}), nullptr);
  EXPECT_EQ(maco::GetFrameworkRenderQueueSet(nullptr), nullptr);
  // With no framework to notify, the result is 0.
  EXPECT_EQ(maco::NotifyChange46(nullptr, 1, nullptr), 0);

  vitrel::Framework framework;
  framework.Init();
  framework.GetStateMachine()->SetupEntries();
  framework.GetStateMachine()->SetBool(41, true);
  EXPECT_TRUE(maco::ReadFrameworkBoolState(&framework, 41));
  // An id without an entry reads as false, the same answer as a null framework gives.
  EXPECT_FALSE(maco::ReadFrameworkBoolState(&framework, INT_MAX));
  maco::FrameworkHolder holder{&framework};
  EXPECT_EQ(maco::GetHolderCamera(holder), framework.GetCamera());
  EXPECT_EQ(maco::GetHolderRenderQueueSet(holder), framework.GetRenderQueueSet());
  framework.Uninit();
}

}  // namespace
