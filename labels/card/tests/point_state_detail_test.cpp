/*
 * Checks the key that says which card a point shows, the table entry found for it, and the block
 * that turns show and hide requests into fades. CardModeBlock works with three keys: a test sets
 * `targetKey`, setDisplayMode() takes it over as `currentKey`, and the key shown before goes to
 * `fromKey`. What the block wants done goes out through callbacks, recorded here as strings so
 * that their order can be compared. In these tests mode 1 shows the card and mode 0 hides it.
 */
#include "labels/card/point_state_detail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/card/card_entry_table.h"

namespace {

using veld::CardModeBlock;
using veld::PointStateDetail;

// Sets state and variant; the other fields keep the type's defaults, in particular no override.
PointStateDetail Detail(int32_t state, uint8_t variant) {
  PointStateDetail d;
  d.state = state;
  d.variant = variant;
  return d;
}

TEST(PointStateDetailTest, OverrideReadsAsHidden) {
  PointStateDetail d = Detail(2, 0);
  // State 3 is laid over the key instead of replacing its state: a plain read gives 3, a raw read
  // still 2. The priorities follow, 0 as for state 3 and 32769 as for state 2.
  d.setState(3);
  EXPECT_EQ(3, d.readState(false));
  EXPECT_EQ(2, d.readState(true));
  EXPECT_EQ(0, d.priority(false));
  EXPECT_EQ(32769, d.priority(true));
  // Unlike 3, -1 shows in the raw read as well, and the earlier override no longer does.
  d.setState(-1);
  EXPECT_EQ(-1, d.readState(false));
  EXPECT_EQ(-1, d.readState(true));
  EXPECT_EQ(-1, d.priority(false));

  // Equality ignores focus, not the variant or the override.
  PointStateDetail a = Detail(2, 0);
  PointStateDetail b = Detail(2, 0);
  b.focus = 1;
  EXPECT_TRUE(a.equals(b));
  b.variant = 1;
  EXPECT_TRUE(a.differs(b));
  b = a;
  b.overrideHidden = 1;
  EXPECT_TRUE(a.differs(b));
}

// In the rows for states 0, 2 and 4, variant 1 lies 65534 above variant 0, as in 32769 + 65534 =
// 98303. State 3 is 0 in both variants and -1 stays -1, so neither gains from its variant.
TEST(PointStateDetailTest, Priorities) {
  struct Case {
    int32_t state;
    uint8_t variant;
    int32_t priority;
  };
  const Case cases[] = {{2, 0, 32769}, {2, 1, 98303}, {4, 1, 65535}, {4, 0, 1},     {3, 0, 0},
                        {3, 1, 0},     {0, 0, 32767}, {0, 1, 98301}, {5, 1, 98306}, {-1, 1, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.priority, Detail(c.state, c.variant).priority(false)) << c.state;
}

TEST(PointStateDetailTest, FindPicksTheFixedEntry) {
  veld::CardEntryTable table;
  struct Case {
    int32_t state;
    bool override;
    bool raw;
    int32_t variant0;
    int32_t variant1;
  };
  // The last two columns are the entries for variant 0 and 1. An overridden key finds entry 1
  // whatever its variant, and entry 0 when read raw; state 1 and the values without an entry of
  // their own, -1 and 9, end at entry 0.
  const Case cases[] = {
      {2, true, false, 1, 1},   {2, true, true, 0, 0},   {0, false, false, 0, 2}, {1, false, false, 0, 0},
      {2, false, false, 3, 2},  {3, false, true, 0, 0},  {4, false, false, 5, 4}, {5, false, false, 0, 2},
      {-1, false, false, 0, 0}, {9, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    for (uint8_t variant : {0, 1}) {
      PointStateDetail d = Detail(c.state, variant);
      d.overrideHidden = c.override ? 1 : 0;
      const int32_t expected = variant == 0 ? c.variant0 : c.variant1;
      EXPECT_EQ(table.entry(expected), veld::Find(table, d, c.raw)) << c.state << " " << int(variant);
    }
  }
  EXPECT_EQ(3, veld::entryAt(table, 3)->slotIndex);
}

// Records what a display-mode change asked for.
class RecordingCallbacks : public veld::CardModeCallbacks {
 public:
  void ClearCurrentAnimation() override { calls.push_back("clearAnimation"); }
  void ClearTransition() override { calls.push_back("clearTransition"); }
  // Writes down the kind and the state of the key it is given, so a check also sees which card the
  // fade is for: kind 1 on showing, kind 4 on hiding.
  void TriggerAnimation(const PointStateDetail& key, int32_t kind) override {
    calls.push_back("trigger " + std::to_string(kind) + " state " + std::to_string(key.state));
  }
  void SetDirtyLevel(int32_t level) override { calls.push_back("dirty " + std::to_string(level)); }
  // Ignores its arguments and gives the answer the test has set.
  bool WantsVariantTransition(int32_t, bool, bool) override { return wantsVariant; }
  float HeightOf(const PointStateDetail&) override { return 0.0f; }

  std::vector<std::string> calls;
  bool wantsVariant = false;
};

using Calls = std::vector<std::string>;

TEST(CardModeBlockTest, FadesOnTheEdgesOfShownOnly) {
  CardModeBlock block;
  RecordingCallbacks cb;
  block.targetKey.state = 2;
  EXPECT_TRUE(block.setDisplayMode(1, false, false, cb));
  // The clears come before the trigger, so they reach what ran before and not the fade just asked
  // for.
  EXPECT_EQ((Calls{"clearAnimation", "clearTransition", "trigger 1 state 2"}), cb.calls);
  EXPECT_EQ(2, block.currentKey.state);
  // No card was shown before, so there is none to come from.
  EXPECT_EQ(-1, block.fromKey.state);
  EXPECT_EQ(1, block.animating);

  // Shown again: no second fade-in (no edge).
  cb.calls.clear();
  EXPECT_TRUE(block.setDisplayMode(1, false, false, cb));
  EXPECT_TRUE(cb.calls.empty());

  // A new key while shown prepares a transition from the old one.
  block.targetKey.state = 0;
  EXPECT_TRUE(block.setDisplayMode(1, false, false, cb));
  // The mode stays 1, so there is no fade; the old key 2 moves to `fromKey` and 0 becomes current.
  EXPECT_EQ((Calls{"clearAnimation", "clearTransition"}), cb.calls);
  EXPECT_EQ(2, block.fromKey.state);
  EXPECT_EQ(0, block.currentKey.state);

  // Hiding fades the current card out; the current key stays.
  cb.calls.clear();
  // Set back by hand, since no animation runs here that could end; the hide below has to start its
  // own.
  block.animating = 0;
  EXPECT_TRUE(block.setDisplayMode(0, false, false, cb));
  EXPECT_EQ((Calls{"clearAnimation", "clearTransition", "trigger 4 state 0"}), cb.calls);
  EXPECT_EQ(0, block.currentKey.state);

  // Hidden and not animating: false.
  cb.calls.clear();
  // With the fade-out over and the mode at 0 there is nothing left to show, which is what the
  // false result tells the caller.
  block.animating = 0;
  EXPECT_FALSE(block.setDisplayMode(0, false, false, cb));
  EXPECT_TRUE(cb.calls.empty());
}

TEST(CardModeBlockTest, PhasesAndFlagsSuppressTriggers) {
  RecordingCallbacks cb;
  // Entering while already fading in with the same key changes nothing.
  for (int32_t from : {0, 2}) {
    CardModeBlock block;
    block.displayMode = from;
    // The phase uses the same numbers as the trigger kinds: 1 while a fade-in runs, 4 while a
    // fade-out does.
    block.displayPhase = 1;
    block.targetKey.state = 2;
    block.currentKey.state = 2;
    cb.calls.clear();
    block.setDisplayMode(1, false, false, cb);
    EXPECT_TRUE(cb.calls.empty()) << from;
    EXPECT_EQ(0, block.animating);
  }

  // Leaving with the fade-out suppressed triggers nothing and clears the flag.
  CardModeBlock block;
  block.displayMode = 1;
  block.currentKey.state = 2;
  // Holds for one hide only: that call skips the fade but still clears animation and transition,
  // then resets the flag.
  block.fadeOutSuppressed = 1;
  cb.calls.clear();
  block.setDisplayMode(0, false, false, cb);
  EXPECT_EQ((Calls{"clearAnimation", "clearTransition"}), cb.calls);
  EXPECT_EQ(0, block.fadeOutSuppressed);
  EXPECT_EQ(2, block.currentKey.state);

  // Leaving while the fade-out runs changes nothing.
  block.displayMode = 1;
  // The suppress flag is 0 again by now, so it is the running fade-out alone that holds back the
  // clears and the trigger.
  block.displayPhase = 4;
  cb.calls.clear();
  block.setDisplayMode(0, false, false, cb);
  EXPECT_TRUE(cb.calls.empty());
}

TEST(CardModeBlockTest, EarlyReturnsAndTheSelectedVariant) {
  RecordingCallbacks cb;
  CardModeBlock block;
  block.targetKey.state = 4;
  block.targetKey.variant = 1;
  EXPECT_TRUE(block.setDisplayMode(0, false, false, cb));
  EXPECT_EQ((Calls{"dirty 1"}), cb.calls);
  // Still the initial mode: the call marked the card dirty and returned before it took over mode
  // 0.
  EXPECT_EQ(2, block.displayMode);

  // A focus change that wants a variant transition.
  CardModeBlock focus;
  cb.calls.clear();
  cb.wantsVariant = true;
  // The yes from WantsVariantTransition() ends the call after the dirty mark, with no clears and
  // no fade.
  EXPECT_TRUE(focus.setDisplayMode(1, false, true, cb));
  EXPECT_EQ((Calls{"dirty 1"}), cb.calls);
  // `cb` is shared with the next block, which has to get past that check.
  cb.wantsVariant = false;

  // The variant card of state 4 stays while state 0 variant 1 is asked for.
  CardModeBlock selected;
  selected.displayMode = 1;
  selected.currentKey = Detail(4, 1);
  selected.targetKey = Detail(0, 1);
  cb.calls.clear();
  EXPECT_TRUE(selected.setDisplayMode(1, false, true, cb));
  EXPECT_TRUE(cb.calls.empty());
  EXPECT_EQ(4, selected.currentKey.state);
  // The request is not lost: the target keeps state 0 while the card of state 4 stays current.
  EXPECT_EQ(0, selected.targetKey.state);
}

TEST(CardModeBlockTest, ResetCopyAndStateAndMode) {
  CardModeBlock block;
  EXPECT_EQ(1, block.targetKey.flag);
  EXPECT_EQ(-1, block.targetKey.tag);
  EXPECT_EQ(-1, block.baseState);
  EXPECT_EQ(2, block.displayMode);

  RecordingCallbacks cb;
  block.styleDirty = 1;
  EXPECT_TRUE(block.setStateAndMode(4, 1, cb));
  EXPECT_EQ((Calls{"clearAnimation", "clearTransition", "trigger 1 state 4"}), cb.calls);
  // setStateAndMode() also locks the block, which setDisplayMode() was not seen to do above.
  EXPECT_EQ(1, block.locked);
  EXPECT_EQ(4, block.currentKey.state);

  CardModeBlock copy;
  copy.fadeOutSuppressed = 1;
  block.fadeOutSuppressed = 0;
  block.setBaseState(5);
  // Takes keys, mode and lock from the source. The suppress flag and the base state stay the
  // target's own, here 1 and -1, although the source's new base state 5 arrives through its target
  // key.
  copy.copyFrom(block);
  EXPECT_EQ(5, copy.targetKey.state);
  EXPECT_EQ(1, copy.displayMode);
  EXPECT_EQ(1, copy.locked);
  EXPECT_EQ(1, copy.fadeOutSuppressed);
  EXPECT_EQ(-1, copy.baseState);

  // Resets the keys and the style mark only; mode and lock keep what the copy brought.
  copy.resetKeys();
  EXPECT_EQ(0, copy.targetKey.state);
  EXPECT_EQ(1, copy.targetKey.flag);
  EXPECT_EQ(0, copy.styleDirty);
  EXPECT_EQ(1, copy.displayMode);
  EXPECT_EQ(1, copy.locked);
}

}  // namespace
