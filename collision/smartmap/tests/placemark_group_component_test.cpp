/*
 * Builds placemark groups over fake children and checks which children the group reaches, in what
 * order, and what it makes of their answers. The fakes keep counters and last-seen values, so a
 * test makes a call on the group and then reads the children. Most tests walk a table whose rows
 * give the group's mode or flags, the children in the order they are added, and the expected
 * result. That order matters: the first child to answer a pick wins, and the last child's reply to
 * a request is the one returned.
 */
#include "collision/smartmap/placemark_group_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace veld {
namespace {

// A member placemark: in range when its flag says so; counts updates;
// answers a pick of its own level when asked to.
class FakeMember : public MapComponent {
 public:
  // The key goes into the placemark data inside the resource holder, which is where hitTest and
  // the group's state takeover find it again. The type code goes to the base and comes back from
  // getKind.
  FakeMember(int32_t typeCode, const std::string& key, bool inRange)
      : MapComponent(typeCode, std::make_shared<ComponentResourceHolder>(std::make_shared<PlacemarkData>(key, ""))),
        inRange(inRange) {}

  void layout(vitrel::LayoutParameter* layout) override { (void)layout; }
  void clearData() override { ++clears; }
  void update(vitrel::LayoutParameter* layout) override {
    (void)layout;
    ++updates;
  }
  // The zoom is ignored, so the 12.0 the tests pass has no influence on the outcome; only the flag
  // decides.
  bool isInView(float zoom) const override {
    (void)zoom;
    return inRange;
  }
  bool UpdateStyleData(int32_t styleState) override {
    lastStyleState = styleState;
    return styleChanges;
  }
  // The pick is counted before the level is looked at, so a child that answers nothing still shows
  // it was asked. The test of the group's pick flags depends on this.
  vitrel::SmartPtr<MapComponentPick> hitTest(vitrel::Framework*, int32_t, float, float) override {
    ++picks;
    if (pickLevel < 0) return vitrel::SmartPtr<MapComponentPick>();
    auto pick = vitrel::MakeSmart<MapComponentPick>();
    pick->pickLevel = pickLevel;
    pick->itemKey = getPlacemarkData()->getItemKey();
    return pick;
  }
  // In mode 4 the group reads this from the last card it updated to decide whether the other
  // children are updated too.
  bool isDisplayReady() const override { return follow; }
  void copyStateFrom(MapComponent* previous) override { tookOverFrom = previous; }
  // The second value is the update count plus the kind. With no updates made it equals the kind
  // alone, which tells the caller which child's reply came back.
  MapComponentReply forwardRequest(int32_t request) override {
    ++requests;
    return MapComponentReply{request, updates + static_cast<int32_t>(getKind())};
  }
  // Looks at the change bit during the call, because the group has cleared it again by the time
  // the test can look from outside.
  void applyAnimationAttributes() override {
    ++applied;
    const AnimationAttribute* a = findAnimationAttribute(kAnimAttrKeyState);
    changedWhenApplied = a != nullptr && a->hasFlag(kAnimAttrFlagState);
  }

  bool inRange;
  bool styleChanges = false;
  bool follow = true;
  // A negative level means the child returns an empty pick.
  int32_t pickLevel = -1;
  int32_t updates = 0;
  int32_t clears = 0;
  int32_t picks = 0;
  int32_t requests = 0;
  int32_t applied = 0;
  // Starts at a value no test sends, so a child that was never asked stands out.
  int32_t lastStyleState = -1;
  bool changedWhenApplied = false;
  MapComponent* tookOverFrom = nullptr;
};

// Both pick flags are set and the level is 5, so a group made from this record answers picks
// unless a test clears a flag.
std::shared_ptr<PlacemarkData> groupData(int32_t mode) {
  auto data = std::make_shared<PlacemarkData>("group", "");
  data->groupMode = mode;
  data->pickFlagA = 1;
  data->pickFlagB = 1;
  data->pickLevel = 5;
  return data;
}

// Files a display-state record of `state` (with its change bit when
// `changed`) with `component`.
void setDisplayState(MapComponent& component, int32_t state, bool changed) {
  vitrel::SmartPtr<AnimationAttribute> record = vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyState);
  record->setState(state);
  if (changed) record->setFlag(kAnimAttrFlagState);
  // A fatal gtest assertion needs a function returning void. It leaves only this helper, so the
  // calling test would carry on after a failure.
  ASSERT_TRUE(component.addAnimationAttribute(record.Get()));
}

std::shared_ptr<FakeMember> member(bool inRange, int32_t type = 0, const std::string& key = "m") {
  return std::make_shared<FakeMember>(type, key, inRange);
}

TEST(PlacemarkGroupComponentTest, UpdatesAndZoomRangeFollowTheMode) {
  constexpr int32_t kCard = kComponentKindStandardCard;
  struct Member {
    bool inRange;
    int32_t type;
    // Becomes the fake's isDisplayReady answer; in this table it makes a difference only for cards
    // in mode 4.
    bool follow;
  };
  struct Case {
    const char* what;
    int32_t mode;
    std::vector<Member> members;
    std::vector<int32_t> updates;
    bool inRange;
  };
  // In the first mode 4 row with cards, the card at index 1 is updated and is ready, so child 0
  // follows and the out-of-range child 2 does not: 1, 1, 0. In the next row both cards are
  // updated, but the last one is not ready, so child 0 stays at 0.
  const Case cases[] = {
      {"mode 1 updates the children in range", 1, {{true, 0, true}, {false, 0, true}}, {1, 0}, true},
      {"mode 2 with one child out of range updates nothing", 2, {{true, 0, true}, {false, 0, true}}, {0, 0}, false},
      {"mode 2 with a single child out of range is out of range", 2, {{false, 0, true}}, {0}, false},
      {"mode 2 with all in range updates all", 2, {{true, 0, true}, {true, 0, true}}, {1, 1}, true},
      {"mode 4 updates cards, then the others in range",
       4,
       {{true, 0, true}, {true, kCard, true}, {false, 0, true}},
       {1, 1, 0},
       true},
      {"mode 4 stops when the last card updated holds the others",
       4,
       {{true, 0, true}, {true, kCard, true}, {true, kCard, false}},
       {0, 1, 1},
       true},
      {"mode 4 without a card in range updates nothing", 4, {{true, 0, true}, {false, kCard, true}}, {0, 0}, true},
      {"other modes update all once one is in range", 0, {{false, 0, true}, {true, 0, true}}, {1, 1}, true},
      {"other modes with none in range update nothing", 7, {{false, 0, true}, {false, 0, true}}, {0, 0}, false},
      {"mode 2 without children is in range", 2, {}, {}, true},
      {"mode 1 without children is out of range", 1, {}, {}, false},
  };
  for (const Case& c : cases) {
    PlacemarkGroupComponent group(groupData(c.mode));
    std::vector<std::shared_ptr<FakeMember>> children;
    for (const Member& m : c.members) {
      children.push_back(member(m.inRange, m.type));
      children.back()->follow = m.follow;
      group.addChild(children.back());
    }
    // A null child must be dropped: the size check that follows expects only the real members.
    group.addChild(nullptr);
    EXPECT_EQ(c.members.size(), group.getChildren().size()) << c.what;
    EXPECT_EQ(kComponentKindPlacemarkGroup, group.getKind());
    EXPECT_EQ(c.inRange, group.isInView(12.0f)) << c.what;
    group.updateMembers(12.0f, nullptr);
    for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(c.updates[i], children[i]->updates) << c.what << " #" << i;
  }
}

TEST(PlacemarkGroupComponentTest, PickNeedsBothFlagsAndRaisesTheLevel) {
  struct Case {
    uint8_t flagA;
    uint8_t flagB;
    int32_t firstLevel;  // -1: the child answers nothing
    int32_t secondLevel;
    int32_t level;  // -1: no pick
    const char* key;
  };
  const Case cases[] = {
      {1, 1, 2, 9, 5, "a"},    // raised to the group's level 5
      {1, 1, 8, 9, 8, "a"},    // a higher level stays
      {1, 1, -1, 3, 5, "b"},   // the first child that answers wins
      {1, 1, -1, -1, -1, ""},  // nobody answers
      {0, 1, 2, 9, -1, ""},    // one flag clear: nothing, the children not asked
      {1, 0, 2, 9, -1, ""},
  };
  for (const Case& c : cases) {
    auto data = groupData(1);
    data->pickFlagA = c.flagA;
    data->pickFlagB = c.flagB;
    PlacemarkGroupComponent group(data);
    auto a = member(true, 0, "a");
    auto b = member(true, 0, "b");
    a->pickLevel = c.firstLevel;
    b->pickLevel = c.secondLevel;
    group.addChild(a);
    group.addChild(b);
    // The framework and the coordinates can be anything here, since the fake ignores them; the
    // group's flags and the children's levels settle the result.
    vitrel::SmartPtr<MapComponentPick> pick = group.hitTest(nullptr, 0, 1.0f, 2.0f);
    if (c.level < 0) {
      EXPECT_FALSE(pick);
      if (c.flagA == 0 || c.flagB == 0) {
        EXPECT_EQ(0, a->picks + b->picks);
      }
      continue;
    }
    ASSERT_TRUE(pick);
    EXPECT_EQ(c.level, pick->pickLevel);
    EXPECT_EQ(c.key, pick->itemKey);
  }
}

TEST(PlacemarkGroupComponentTest, PropertyValuesAreDerivedAndHandedToTheChildren) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t groupValue;
    std::vector<int32_t> childValues;  // -1: no attribute
    int32_t groupAfter;
    std::vector<int32_t> childrenAfter;
  };
  // In the first row the group starts at 1 in mode 1 and the second child holds 0, so the group
  // becomes 0 and hands 0 to both. In the second row the children agree on 2, which does not clear
  // the group, so its 1 replaces their 2.
  const Case cases[] = {
      {"mode 1: a child at 0 clears the group, then both take 0", 1, 1, {1, 0}, 0, {0, 0}},
      {"mode 2: children agreeing on 2 leave the group's 1, which they take", 2, 1, {2, 2}, 1, {1, 1}},
      {"mode 2: children agreeing on 0 clear the group", 2, 4, {0, -1, 0}, 0, {0, -1, 0}},
      {"mode 2: disagreeing children leave 4, which is not handed on", 2, 4, {0, 2}, 4, {0, 2}},
      {"value 2 is handed on without a derivation", 1, 2, {0, 5}, 2, {2, 2}},
      {"value 3 does nothing", 1, 3, {0, 5}, 3, {0, 5}},
  };
  for (const Case& c : cases) {
    PlacemarkGroupComponent group(groupData(c.mode));
    setDisplayState(group, c.groupValue, true);
    std::vector<std::shared_ptr<FakeMember>> children;
    for (int32_t value : c.childValues) {
      children.push_back(member(true));
      // The children's records start without the change bit, so a bit seen while a child applies
      // its value can only have come from the group.
      if (value >= 0) setDisplayState(*children.back(), value, false);
      group.addChild(children.back());
    }
    group.applyAnimationAttributes();
    const AnimationAttribute* own = group.findAnimationAttribute(kAnimAttrKeyState);
    EXPECT_EQ(c.groupAfter, own->getState()) << c.what;
    EXPECT_EQ(0, own->getFlags()) << c.what;
    // Judged by the value before the derivation. A group that starts at 4 and is cleared to 0
    // hands nothing on, so its children's applied count stays 0.
    const bool handedOn = c.groupValue == 1 || c.groupValue == 2;
    for (size_t i = 0; i < children.size(); ++i) {
      const AnimationAttribute* a = children[i]->findAnimationAttribute(kAnimAttrKeyState);
      // A child without the attribute must stay without it: the group does not create one, nor ask
      // that child to apply anything.
      if (c.childrenAfter[i] < 0) {
        EXPECT_EQ(nullptr, a) << c.what;
        EXPECT_EQ(0, children[i]->applied) << c.what;
        continue;
      }
      EXPECT_EQ(c.childrenAfter[i], a->getState()) << c.what << " #" << i;
      EXPECT_EQ(0, a->getFlags()) << c.what;
      EXPECT_EQ(handedOn ? 1 : 0, children[i]->applied) << c.what;
      // The child applies the value while it is marked changed.
      EXPECT_EQ(handedOn, children[i]->changedWhenApplied) << c.what;
    }
  }

  // Without the attribute the group does nothing.
  PlacemarkGroupComponent bare(groupData(1));
  // A child at 0 would clear a mode 1 group that had the attribute, so this child shows that the
  // missing record alone stops the work.
  auto child = member(true);
  setDisplayState(*child, 0, false);
  bare.addChild(child);
  bare.applyAnimationAttributes();
  EXPECT_EQ(0, child->applied);
}

TEST(PlacemarkGroupComponentTest, StateIsTakenOverByKeyIdAndTypeCode) {
  PlacemarkGroupComponent previous(groupData(1));
  auto oldA = member(true, 0, "a");
  auto oldB = member(true, kComponentKindLine, "b");
  previous.addChild(oldA);
  previous.addChild(oldB);

  PlacemarkGroupComponent rebuilt(groupData(1));
  auto newA = member(true, 0, "a");
  auto newB = member(true, 0, "b");  // same key, other type code
  auto newC = member(true, 0, "c");  // no match
  rebuilt.addChild(newA);
  rebuilt.addChild(newB);
  rebuilt.addChild(newC);

  // Neither call may change anything. Taking over from itself would otherwise match newA with
  // newA, by the same key and type code.
  rebuilt.copyStateFrom(&rebuilt);
  rebuilt.copyStateFrom(nullptr);
  EXPECT_EQ(nullptr, newA->tookOverFrom);
  rebuilt.copyStateFrom(&previous);
  EXPECT_EQ(oldA.get(), newA->tookOverFrom);
  EXPECT_EQ(nullptr, newB->tookOverFrom);
  EXPECT_EQ(nullptr, newC->tookOverFrom);
}

TEST(PlacemarkGroupComponentTest, StyleRequestsDirtyMarksAndClearsReachEveryChild) {
  PlacemarkGroupComponent group(groupData(1));
  auto a = member(true, 0, "a");
  // This child is out of range and of another kind than the first, yet each call below must reach
  // it: none of them filters by zoom range.
  auto b = member(false, kComponentKindStandardCard, "b");
  group.addChild(a);
  group.addChild(b);

  EXPECT_FALSE(group.UpdateStyleData(3));
  b->styleChanges = true;
  // One child reporting a change is enough for the group to report one, and the child that reports
  // none still receives the new state.
  EXPECT_TRUE(group.UpdateStyleData(4));
  EXPECT_EQ(4, a->lastStyleState);
  EXPECT_EQ(4, b->lastStyleState);

  const MapComponentReply reply = group.forwardRequest(9);
  EXPECT_EQ(1, a->requests);
  EXPECT_EQ(1, b->requests);
  EXPECT_EQ(9, reply.first);
  EXPECT_EQ(kComponentKindStandardCard, reply.second);  // the last child's answer

  group.markPropertyDirty();
  EXPECT_TRUE(group.isPropertyDirty());
  EXPECT_TRUE(a->isPropertyDirty());
  EXPECT_TRUE(b->isPropertyDirty());

  group.clearData();
  EXPECT_EQ(1, a->clears);
  EXPECT_EQ(1, b->clears);
}

}  // namespace
}  // namespace veld
