#include "render/base/state_snapshot.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/base/observer_list.h"

namespace {

// Sets a float state whenever the boolean it observes changes.
struct Chained {
  vitrel::StateMachine* states = nullptr;
  void OnBool(bool* v) { states->SetFloat(5, *v ? 2.5f : 0.0f); }
};

TEST(StateSnapshotTest, ReadsFollowEveryKindOfChange) {
  vitrel::StateMachine states;
  states.SetupEntries();
  ASSERT_TRUE(states.SetFloat(vitrel::kFloatStateZoom, 16.0f));
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(&states);
  ASSERT_NE(nullptr, snapshot);
  EXPECT_FLOAT_EQ(16.0f, snapshot->GetFloat(vitrel::kFloatStateZoom));

  struct Change {
    const char* what;
    void (*apply)(vitrel::StateMachine&);
    int32_t boolId;
    bool boolValue;
    int32_t intId;
    int32_t intValue;
    int32_t floatId;
    float floatValue;
  };
  const Change changes[] = {
      {"a set", [](vitrel::StateMachine& s) { s.SetBool(7, true); }, 7, true, 3, 0, 1, 0.0f},
      {"an int and a float", [](vitrel::StateMachine& s) { s.SetInt(3, 9), s.SetFloat(1, -4.0f); }, 7, true, 3, 9, 1,
       -4.0f},
      {"a new entry beyond the table", [](vitrel::StateMachine& s) { s.SetupInt(vitrel::kIntStateCount + 4, 12); }, 7,
       true, vitrel::kIntStateCount + 4, 12, 1, -4.0f},
      {"entries set up again", [](vitrel::StateMachine& s) { s.SetupEntries(); }, 7, false, 3, 0, 1, 0.0f},
  };
  for (const Change& c : changes) {
    c.apply(states);
    snapshot = vitrel::StateSnapshot::Current(&states);
    EXPECT_EQ(c.boolValue, snapshot->GetBool(c.boolId)) << c.what;
    EXPECT_EQ(c.intValue, snapshot->GetInt(c.intId)) << c.what;
    EXPECT_FLOAT_EQ(c.floatValue, snapshot->GetFloat(c.floatId)) << c.what;
  }
  // Ids outside the tables answer the defaults, as the machine does.
  for (int32_t id : {-1, vitrel::kInvalidIndex}) {
    EXPECT_FALSE(snapshot->GetBool(id)) << id;
    EXPECT_EQ(0, snapshot->GetInt(id)) << id;
    EXPECT_FLOAT_EQ(0.0f, snapshot->GetFloat(id)) << id;
  }
  EXPECT_FALSE(snapshot->GetBool(vitrel::kBoolStateCount));
  EXPECT_EQ(0, snapshot->GetInt(vitrel::kIntStateCount));
  EXPECT_FLOAT_EQ(0.0f, snapshot->GetFloat(vitrel::kFloatStateCount));
  EXPECT_EQ(nullptr, vitrel::StateSnapshot::Current(nullptr));
}

TEST(StateSnapshotTest, AnotherMachineInTheSamePlaceIsReadAfresh) {
  // The same address with the same number of changes: only the serial
  // tells the machines apart.
  alignas(vitrel::StateMachine) unsigned char place[sizeof(vitrel::StateMachine)];
  auto* first = new (place) vitrel::StateMachine();
  first->SetupEntries();
  first->SetInt(2, 40);
  EXPECT_EQ(40, vitrel::StateSnapshot::Current(first)->GetInt(2));
  first->~StateMachine();
  auto* second = new (place) vitrel::StateMachine();
  second->SetupEntries();
  second->SetInt(2, 41);
  ASSERT_EQ(second, first);
  EXPECT_EQ(41, vitrel::StateSnapshot::Current(second)->GetInt(2));
  second->~StateMachine();
}

TEST(StateSnapshotTest, WritesThroughTheCopyKeepItCurrent) {
  vitrel::StateMachine states;
  states.SetupEntries();
  Chained chained{&states};
  ASSERT_TRUE(states.AddObserver(vitrel::kStateTableBool, 11, vitrel::StateObserver::Bind(&chained, &Chained::OnBool)));
  EXPECT_FALSE(vitrel::StateSnapshot::Current(&states)->GetBool(10));

  // A plain write: the copy takes the value.
  EXPECT_TRUE(vitrel::StateSnapshot::SetBool(&states, 10, true));
  EXPECT_TRUE(states.GetBool(10));
  EXPECT_TRUE(vitrel::StateSnapshot::Current(&states)->GetBool(10));
  // The same value again: answered as the machine would, nothing changes.
  const uint64_t revision = states.Revision();
  EXPECT_TRUE(vitrel::StateSnapshot::SetBool(&states, 10, true));
  EXPECT_EQ(revision, states.Revision());
  // A write whose observer changes another state: the copy shows both.
  EXPECT_TRUE(vitrel::StateSnapshot::SetBool(&states, 11, true));
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(&states);
  EXPECT_TRUE(snapshot->GetBool(11));
  EXPECT_FLOAT_EQ(2.5f, snapshot->GetFloat(5));
  // A write to an invalid id changes nothing.
  EXPECT_FALSE(vitrel::StateSnapshot::SetBool(&states, -3, true));
  EXPECT_FALSE(vitrel::StateSnapshot::SetBool(nullptr, 10, false));
  EXPECT_TRUE(vitrel::StateSnapshot::Current(&states)->GetBool(10));
  // A write behind the copy's back is seen at the next read.
  states.SetBool(10, false);
  EXPECT_FALSE(vitrel::StateSnapshot::Current(&states)->GetBool(10));
}

}  // namespace
