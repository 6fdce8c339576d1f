/*
 * Tests observer lists first on their own and then inside the state machine, which keeps bool,
 * int, float and Value states in separate tables addressed by id. Setting a state stores the value
 * and calls that state's observers only if it changed; setting one up replaces value and observers
 * without a call. Recorder collects what the observers receive, so the tests can compare the exact
 * sequence of notifications. The fixture calls SetupEntries first, since a new machine has no
 * entries and refuses writes.
 */
#include "render/base/state_machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/base/observer_list.h"

namespace {

struct Recorder {
  std::vector<int32_t> ints;
  std::vector<bool> bools;
  std::vector<float> floats;
  int calls = 0;
  void OnInt(int32_t* v) { ints.push_back(*v); }
  void OnBool(bool* v) { bools.push_back(*v); }
  void OnFloat(float* v) { floats.push_back(*v); }
  // Shares the ints vector with OnInt, so a test that uses both has to clear it in between.
  void OnValue(vitrel::Value* v) { ints.push_back(v->AsInt32()); }
  void OnAny() { ++calls; }
};

TEST(ObserverListTest, EntriesCompareByFunctionTargetAndInvoker) {
  Recorder a, b;
  vitrel::StateObserver e1 = vitrel::StateObserver::Bind(&a, &Recorder::OnInt);
  EXPECT_TRUE(e1.IsValid());
  EXPECT_EQ(e1, vitrel::StateObserver::Bind(&a, &Recorder::OnInt));
  EXPECT_NE(e1, vitrel::StateObserver::Bind(&b, &Recorder::OnInt));
  EXPECT_NE(e1, vitrel::StateObserver::Bind(&a, &Recorder::OnFloat));
  vitrel::StateObserver adjusted = e1;
  adjusted.adjustment += 8;
  // The adjustment takes no part in the comparison; function, target and invoker decide.
  EXPECT_EQ(e1, adjusted);
  EXPECT_FALSE(vitrel::StateObserver().IsValid());
}

// Observer that changes its own list while being notified.
struct SelfEditing {
  vitrel::ObserverList* list = nullptr;
  Recorder* late = nullptr;
  int calls = 0;
  void OnNotify(void*) {
    ++calls;
    // Both edits happen while Notify is still running on a list that has a lock, so they must
    // neither block nor disturb the current round.
    list->Add(vitrel::StateObserver::Bind(late, &Recorder::OnAny));
    list->Remove(vitrel::StateObserver::Bind(this, &SelfEditing::OnNotify));
  }
};

TEST(ObserverListTest, ChangesDuringNotificationApplyNextTime) {
  vitrel::ObserverList list(1);
  EXPECT_TRUE(list.HasLock());
  Recorder late;
  SelfEditing editor;
  editor.list = &list;
  editor.late = &late;
  vitrel::StateObserver entry = vitrel::StateObserver::Bind(&editor, &SelfEditing::OnNotify);
  EXPECT_TRUE(list.Add(entry));
  EXPECT_FALSE(list.Add(entry));
  list.Notify(static_cast<void*>(nullptr));
  EXPECT_EQ(editor.calls, 1);
  EXPECT_EQ(late.calls, 0);  // added during the notification
  list.Notify(static_cast<void*>(nullptr));
  EXPECT_EQ(editor.calls, 1);  // removed itself during the first one
  EXPECT_EQ(late.calls, 1);
  EXPECT_FALSE(list.Remove(entry));
  // Only the late recorder's entry is left: the editor's own was removed in the first round.
  EXPECT_EQ(list.Count(), 1u);
}

TEST(ObserverListTest, PlainFunctionsAndFuncParameter) {
  vitrel::ObserverList list(0);
  EXPECT_FALSE(list.HasLock());
  static int seen_phase = -1;
  // The lambda captures nothing, as seen_phase is static, so it can convert to a plain function
  // pointer.
  auto fn = [](void* target, void* arg) {
    *static_cast<int*>(target) += 1;
    seen_phase = static_cast<vitrel::FuncParameter*>(arg)->phase;
  };
  int hits = 0;
  // The address given here comes back as the function's first argument, the notified pointer as
  // its second.
  EXPECT_TRUE(list.Add(vitrel::StateObserver::BindFunction(fn, &hits)));
  vitrel::FuncParameter p;
  p.phase = 1;
  list.Notify(&p);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(seen_phase, 1);
}

class StateMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { sm.SetupEntries(); }
  vitrel::StateMachine sm;
  Recorder rec;
};

TEST_F(StateMachineTest, StandardEntries) {
  EXPECT_EQ(sm.GetEntryCount(vitrel::kStateTableBool), 350);
  // Valid ids run from 0 to the count minus one, here 0 to 108.
  EXPECT_EQ(sm.GetEntryCount(vitrel::kStateTableInt), 109);
  EXPECT_EQ(sm.GetEntryCount(vitrel::kStateTableFloat), 106);
  EXPECT_EQ(sm.GetEntryCount(vitrel::kStateTableValue), 46);
  EXPECT_FALSE(sm.GetBool(209));
  EXPECT_EQ(sm.GetInt(19), 0);
  EXPECT_TRUE(sm.GetValue(31).IsEmpty());
}

TEST_F(StateMachineTest, NotifiesOnlyOnRealChange) {
  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapMode,
                             vitrel::StateObserver::Bind(&rec, &Recorder::OnInt)));
  EXPECT_TRUE(sm.SetInt(19, 2));
  // The result tells whether the id was valid, not whether the value changed: repeating a value
  // returns true but notifies nobody.
  EXPECT_TRUE(sm.SetInt(19, 2));
  EXPECT_TRUE(sm.SetInt(20, 5));  // another state: not observed here
  EXPECT_EQ(rec.ints, std::vector<int32_t>({2}));
  EXPECT_EQ(sm.GetInt(19), 2);

  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableBool, 209, vitrel::StateObserver::Bind(&rec, &Recorder::OnBool)));
  // The state already holds false from the setup, so this write is silent and only the first true
  // is recorded.
  sm.SetBool(209, false);
  sm.SetBool(209, true);
  sm.SetBool(209, true);
  EXPECT_EQ(rec.bools, std::vector<bool>({true}));

  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableFloat, 3, vitrel::StateObserver::Bind(&rec, &Recorder::OnFloat)));
  // Zero equals the initial value, so this is no change either.
  sm.SetFloat(3, 0.0f);
  sm.SetFloat(3, 0.25f);
  sm.SetFloat(3, 0.25f);
  EXPECT_EQ(rec.floats, std::vector<float>({0.25f}));

  rec.ints.clear();
  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableValue, 31, vitrel::StateObserver::Bind(&rec, &Recorder::OnValue)));
  vitrel::Value v;
  v.SetInt32(7);
  EXPECT_TRUE(sm.SetValue(31, v));
  // Values are compared by content: setting an equal one again does not notify.
  EXPECT_TRUE(sm.SetValue(31, v));
  EXPECT_EQ(rec.ints, std::vector<int32_t>({7}));
  EXPECT_EQ(sm.GetValue(31).AsInt32(), 7);
}

TEST_F(StateMachineTest, InvalidIdsChangeNothing) {
  vitrel::StateObserver entry = vitrel::StateObserver::Bind(&rec, &Recorder::OnInt);
  // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int; 109
  // is the first id past the int table.
  const int32_t bad_ids[] = {vitrel::kInvalidIndex, -1, -2147483647 - 1, 109};
  for (int32_t id : bad_ids) {
    EXPECT_FALSE(sm.SetInt(id, 1)) << id;
    EXPECT_EQ(sm.GetInt(id), 0) << id;
    EXPECT_FALSE(sm.AddObserver(vitrel::kStateTableInt, id, entry)) << id;
    EXPECT_FALSE(sm.RemoveObserver(vitrel::kStateTableInt, id, entry)) << id;
  }
  EXPECT_FALSE(sm.GetBool(2147483647));
  EXPECT_FALSE(sm.SetBool(-1, true));
  EXPECT_FALSE(sm.SetFloat(sm.GetEntryCount(vitrel::kStateTableFloat), 1.0f));
  // With 106 float entries, id 105 is the last one accepted and 106 is refused above.
  EXPECT_TRUE(sm.SetFloat(sm.GetEntryCount(vitrel::kStateTableFloat) - 1, 1.0f));
  vitrel::Value v;
  v.SetInt32(1);
  EXPECT_FALSE(sm.SetValue(46, v));
  // The static defaults stay untouched.
  EXPECT_EQ(sm.GetInt(-1), 0);
  EXPECT_TRUE(sm.GetValue(-1).IsEmpty());
}

TEST_F(StateMachineTest, ObserverRegistration) {
  vitrel::StateObserver entry = vitrel::StateObserver::Bind(&rec, &Recorder::OnInt);
  EXPECT_TRUE(sm.AddObserver(vitrel::kStateTableInt, 23, entry));
  EXPECT_FALSE(sm.AddObserver(vitrel::kStateTableInt, 23, entry));
  // An entry without a function is refused, so a notification never meets one.
  EXPECT_FALSE(sm.AddObserver(vitrel::kStateTableInt, 23, vitrel::StateObserver()));
  sm.SetInt(23, 4);
  EXPECT_EQ(rec.ints.size(), 1u);  // once, though added twice
  EXPECT_TRUE(sm.RemoveObserver(vitrel::kStateTableInt, 23, entry));
  EXPECT_FALSE(sm.RemoveObserver(vitrel::kStateTableInt, 23, entry));
  sm.SetInt(23, 5);
  EXPECT_EQ(rec.ints.size(), 1u);
}

TEST_F(StateMachineTest, SetupReplacesValueAndObserversSilently) {
  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableInt, 45, vitrel::StateObserver::Bind(&rec, &Recorder::OnInt)));
  // The observer added above is dropped here and is not told about the new value.
  EXPECT_TRUE(sm.SetupInt(45, 0x020301));
  EXPECT_EQ(sm.GetInt(45), 0x020301);
  sm.SetInt(45, 1);
  EXPECT_TRUE(rec.ints.empty());  // the old list was replaced
  // Setting up beyond the table grows it.
  EXPECT_TRUE(sm.SetupBool(400, true));
  // The table had 350 entries; setting up id 400 extends it to 401, and the ids skipped in between
  // read as false.
  EXPECT_EQ(sm.GetEntryCount(vitrel::kStateTableBool), 401);
  EXPECT_TRUE(sm.GetBool(400));
  EXPECT_FALSE(sm.GetBool(399));
  // Only ids past the end make a table grow; negative ones are refused.
  EXPECT_FALSE(sm.SetupInt(-1, 0));
  EXPECT_FALSE(sm.SetupInt(vitrel::kInvalidIndex, 0));
}

TEST(StateMachineEmptyTest, NoEntriesBeforeSetup) {
  vitrel::StateMachine sm;
  EXPECT_EQ(sm.GetEntryCount(vitrel::kStateTableInt), 0);
  // Unlike SetupInt, SetInt does not create a missing entry, so even id 0 is refused and reads as
  // zero.
  EXPECT_FALSE(sm.SetInt(0, 1));
  EXPECT_EQ(sm.GetInt(0), 0);
}

}  // namespace
