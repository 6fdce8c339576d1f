// Change and notification of state table entries: when observers are told,
// in which order, and what invalid ids do.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>
#include <vector>

#include "render/base/state_machine.h"

namespace {

// Observer whose methods are bound to state entries. It keeps the values it was given by type, and
// a log shared by several recorders shows the order in which they were called. Without a log only
// the values are kept.
struct StateEntryRecorder {
  std::vector<std::string>* log = nullptr;
  std::string name;
  std::vector<float> floats;
  std::vector<int32_t> ints;
  std::vector<bool> bools;
  // Run once from inside a notification, then cleared.
  vitrel::StateMachine* addOnCall = nullptr;
  vitrel::StateObserver toAdd;

  void OnFloat(float* v) {
    floats.push_back(*v);
    if (log != nullptr) log->push_back(name);
  }
  void OnInt(int32_t* v) {
    ints.push_back(*v);
    if (log != nullptr) log->push_back(name);
    // Adds an observer while the machine is still notifying, which a growing observer list has to
    // survive. The pointer is cleared afterwards so that the next notification does not try the
    // same addition again.
    if (addOnCall != nullptr) {
      addOnCall->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapState, toAdd);
      addOnCall = nullptr;
    }
  }
  void OnBool(bool* v) { bools.push_back(*v); }
};

class StateEntryTest : public ::testing::Test {
 protected:
  // The entries are set up before any observer is added or value set. Each test gets a new
  // machine, so values and observers do not carry over.
  void SetUp() override { sm.SetupEntries(); }
  vitrel::StateMachine sm;
};

// The return value says that the id was accepted, not that something changed. Setting 3 twice
// returns true both times but notifies once.
TEST_F(StateEntryTest, EqualValueReturnsTrueWithoutCallingObservers) {
  StateEntryRecorder rec;
  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapMode,
                             vitrel::StateObserver::Bind(&rec, &StateEntryRecorder::OnInt)));
  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning,
                             vitrel::StateObserver::Bind(&rec, &StateEntryRecorder::OnBool)));
  EXPECT_TRUE(sm.SetInt(vitrel::kIntStateMapMode, 0));  // the value it already holds
  EXPECT_TRUE(sm.SetBool(vitrel::kBoolStateMapRunning, false));
  EXPECT_TRUE(rec.ints.empty());
  EXPECT_TRUE(rec.bools.empty());
  EXPECT_TRUE(sm.SetInt(vitrel::kIntStateMapMode, 3));
  EXPECT_TRUE(sm.SetInt(vitrel::kIntStateMapMode, 3));
  EXPECT_TRUE(sm.SetBool(vitrel::kBoolStateMapRunning, true));
  EXPECT_TRUE(sm.SetBool(vitrel::kBoolStateMapRunning, true));
  EXPECT_EQ(rec.ints, std::vector<int32_t>({3}));
  EXPECT_EQ(rec.bools, std::vector<bool>({true}));
  EXPECT_EQ(sm.GetInt(vitrel::kIntStateMapMode), 3);
}

TEST_F(StateEntryTest, FloatsCompareAsNumbers) {
  StateEntryRecorder rec;
  const int32_t id = vitrel::kFloatStateZoom;
  ASSERT_TRUE(
      sm.AddObserver(vitrel::kStateTableFloat, id, vitrel::StateObserver::Bind(&rec, &StateEntryRecorder::OnFloat)));
  // -0.0 over +0.0 is no change.
  EXPECT_TRUE(sm.SetFloat(id, -0.0f));
  EXPECT_TRUE(rec.floats.empty());
  // Checked by the sign bit because -0.0 == 0.0 is true; a plain comparison could not show which
  // zero is stored.
  EXPECT_FALSE(signbit(sm.GetFloat(id)));  // the stored +0.0 stays
  // NaN never equals the stored value: every set notifies, NaN over NaN too.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(sm.SetFloat(id, nan));
  EXPECT_TRUE(sm.SetFloat(id, nan));
  EXPECT_TRUE(sm.SetFloat(id, nan));
  ASSERT_EQ(rec.floats.size(), 3u);
  for (float f : rec.floats) EXPECT_TRUE(isnan(f));
  EXPECT_TRUE(sm.SetFloat(id, 1.5f));
  EXPECT_TRUE(sm.SetFloat(id, 1.5f));
  // Three sets of NaN gave three calls. 1.5 over NaN is a change and makes the fourth, and the
  // second 1.5 equals the stored value and adds none.
  EXPECT_EQ(rec.floats.size(), 4u);
  EXPECT_EQ(rec.floats.back(), 1.5f);
}

TEST_F(StateEntryTest, SetByInvalidIdIsRefusedAndChangesNothing) {
  StateEntryRecorder rec;
  // Ids run from 0 to the count minus 1. The observer sits on the last one, where an id that was
  // clamped into range instead of refused would show up.
  const int32_t last = sm.GetEntryCount(vitrel::kStateTableInt) - 1;
  ASSERT_TRUE(
      sm.AddObserver(vitrel::kStateTableInt, last, vitrel::StateObserver::Bind(&rec, &StateEntryRecorder::OnInt)));
  struct Case {
    vitrel::StateTable table;
    int32_t id;
  };
  // Covers one past the end in each table and the extremes of the type. The smallest value is
  // written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int before the minus
  // applies.
  const Case cases[] = {
      {vitrel::kStateTableInt, 2147483647},
      {vitrel::kStateTableInt, -1},
      {vitrel::kStateTableInt, sm.GetEntryCount(vitrel::kStateTableInt)},
      {vitrel::kStateTableFloat, sm.GetEntryCount(vitrel::kStateTableFloat)},
      {vitrel::kStateTableBool, sm.GetEntryCount(vitrel::kStateTableBool)},
      {vitrel::kStateTableBool, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    bool ok = true;
    switch (c.table) {
      case vitrel::kStateTableInt:
        ok = sm.SetInt(c.id, 5);
        break;
      case vitrel::kStateTableFloat:
        ok = sm.SetFloat(c.id, 5.0f);
        break;
      default:
        ok = sm.SetBool(c.id, true);
        break;
    }
    EXPECT_FALSE(ok) << "table " << c.table << " id " << c.id;
  }
  EXPECT_TRUE(rec.ints.empty());
  EXPECT_EQ(sm.GetInt(last), 0);
  // The last valid id is still a state.
  EXPECT_TRUE(sm.SetInt(last, 5));
  EXPECT_EQ(rec.ints, std::vector<int32_t>({5}));
}

TEST_F(StateEntryTest, ObserversRunInOrderAndLateAdditionsWaitForTheNextChange) {
  std::vector<std::string> log;
  StateEntryRecorder a, b, c;
  // One log for all three recorders, so the order between them is visible and not only the number
  // of calls each one got.
  a.log = b.log = c.log = &log;
  a.name = "A";
  b.name = "B";
  c.name = "C";
  a.addOnCall = &sm;
  a.toAdd = vitrel::StateObserver::Bind(&c, &StateEntryRecorder::OnInt);
  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapState,
                             vitrel::StateObserver::Bind(&a, &StateEntryRecorder::OnInt)));
  ASSERT_TRUE(sm.AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapState,
                             vitrel::StateObserver::Bind(&b, &StateEntryRecorder::OnInt)));
  // A duplicate and an unbound delegate are refused.
  EXPECT_FALSE(sm.AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapState,
                              vitrel::StateObserver::Bind(&a, &StateEntryRecorder::OnInt)));
  EXPECT_FALSE(sm.AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapState, vitrel::StateObserver()));

  sm.SetInt(vitrel::kIntStateMapState, 1);  // A adds C while it runs: C is not called this time
  EXPECT_EQ(log, std::vector<std::string>({"A", "B"}));
  // C was added during the first change and is now called, after A and B. It has therefore seen 2
  // but never 1.
  sm.SetInt(vitrel::kIntStateMapState, 2);
  EXPECT_EQ(log, std::vector<std::string>({"A", "B", "A", "B", "C"}));
  EXPECT_EQ(c.ints, std::vector<int32_t>({2}));
}

}  // namespace
