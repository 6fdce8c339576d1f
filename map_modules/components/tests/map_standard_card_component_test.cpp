// The standard card component: its alpha from the card item, the click
// result codes, the lifted priority of a state animation, the delayed
// mode-rule filter, the card hidden by its immersive view, the cached view
// test and the collision sort key; its collision box and results, the
// view's click arbiter, the horizon test and the state a card takes over
// from the card it replaces; the label's card boxes listed for its
// collision item.
#include "map_modules/components/map_standard_card_component.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/geo_conversions.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace veld {
namespace {

// Each call builds a fresh record, so a test may change its own without touching another's. Later
// expectations rest on these values: the 40 by 20 box, the zoom range 10 to 18, the priority 700
// and the id B000A1. The property table starts empty, so a test that needs a property adds it
// before it builds the card.
vitrel::SmartPtr<CardItemRecord> StandardItem() {
  auto item = vitrel::MakeSmart<CardItemRecord>();
  item->idText = "poi-card";
  item->poiId = "B000A1";
  item->width = 40;
  item->height = 20;
  item->minZoom = 10;
  item->maxZoom = 18;
  item->priorityCode = 700;
  return item;
}

TEST(StandardCardTest, InitialAlphaIsAPercentOfTheItem) {
  struct AlphaCase {
    const char* text;
    double alpha;
  };
  // The text is a percentage, so "35" gives 0.35. Text that is no number and values outside 0 to
  // 100 fall back to opaque instead of being clamped: "-5" gives 1.0, not 0.0. "0" is a valid
  // value and must not be mistaken for a missing one.
  const AlphaCase cases[] = {{"35", 0.35}, {"100", 1.0}, {"0", 0.0}, {"abc", 1.0}, {"250", 1.0}, {"-5", 1.0}};
  for (const AlphaCase& c : cases) {
    auto item = StandardItem();
    item->params.emplace_back("initAlpha", c.text);
    MapStandardCardComponent card(item);
    card.initCardItem(nullptr, true);
    EXPECT_DOUBLE_EQ(c.alpha, card.states().alpha()) << c.text;
  }
}

// A card label that counts its layouts and keeps the alpha of the last.
class CountingCardLabel : public BaseLabelItem {
 public:
  // It reports success without drawing, so the counter moves exactly when the card decides to lay
  // its label out.
  bool LayoutWithAlpha(vitrel::LayoutParameter* lp, float nodeAlpha) override {
    (void)lp;
    ++layouts;
    lastAlpha = nodeAlpha;
    return true;
  }
  int layouts = 0;
  // -1 lies outside the alpha range, so a label that was never laid out cannot pass for a fully
  // transparent one.
  float lastAlpha = -1.0f;
};

// The view's label maker as the card sees it: it may refuse to make a
// label or to place one, and records what it was asked.
class FakeCardLabels : public IStandardCardLabels {
 public:
  // The request is counted before the maker may refuse, so `made` includes the refused ones.
  // `last` shares the new label with the card and lets a test look into it; a refusal leaves
  // `last` at the label made before.
  BaseLabelItemRef createCardLabel(vitrel::Framework*, CardItemRecord& item, int32_t level) override {
    ++made;
    lastLevel = level;
    lastPoiId = item.poiId;
    if (!makes) return BaseLabelItemRef();
    last = vitrel::MakeSmart<CountingCardLabel>();
    return BaseLabelItemRef(last.Get());
  }
  // The point is recorded even when placing is refused, so `placedAt` tells what was asked for,
  // not what was accepted.
  bool placeCardLabel(vitrel::Framework*, BaseLabelItem& label, const vitrel::Vector3d& world) override {
    (void)label;
    placedAt = world;
    return places;
  }
  bool makes = true;
  bool places = true;
  int made = 0;
  int32_t lastLevel = 0;
  std::string lastPoiId;
  vitrel::Vector3d placedAt{0.0, 0.0, 0.0};
  vitrel::SmartPtr<CountingCardLabel> last;
};

// One card is taken through the life of its label: no maker, a maker that refuses, a label made
// late, a moved card, a failed placement, and the two kinds of initCardItem. The steps build on
// each other, since the counts in `labels` and the label held by the card carry over from one to
// the next.
TEST(StandardCardTest, TheCardsLabelComesFromTheViewsLabelMakerAndIsLaidOutEachFrame) {
  auto item = StandardItem();
  item->params.emplace_back("initAlpha", "35");
  item->lon = 116.5;
  item->lat = 39.25;
  item->height3 = 12.0;
  // Without a maker the card has no label and lays nothing out.
  MapStandardCardComponent bare(item);
  bare.initCardItem(nullptr, true);
  bare.update(nullptr);
  EXPECT_EQ(nullptr, bare.getLabelItem());
  // The card counts its own pass here although there was no label to lay out, so this count is not
  // the number of label layouts. The label's own counter serves for that further down.
  EXPECT_EQ(1, bare.getLayoutCount());

  FakeCardLabels labels;
  labels.makes = false;
  MapStandardCardComponent card(item);
  // The maker has to be in place before initCardItem, because building the card already makes the
  // first request: `made` is 1 before any frame has run.
  card.owner().labels = &labels;
  card.initCardItem(nullptr, true);
  EXPECT_EQ(1, labels.made);
  EXPECT_EQ(-1, labels.lastLevel) << "no view, no zoom";
  EXPECT_EQ("B000A1", labels.lastPoiId);
  EXPECT_EQ(nullptr, card.getLabelItem());
  EXPECT_TRUE(card.hasCard()) << "the card data stands without a label";
  card.update(nullptr);
  EXPECT_EQ(2, labels.made) << "each frame without a label asks again";

  labels.makes = true;
  // The same frame that obtains the label also places it and lays it out, so a label that comes
  // late costs no extra frame. The layout gets the item's 35 percent as 0.35.
  card.update(nullptr);
  ASSERT_NE(nullptr, card.getLabelItem());
  CountingCardLabel* first = labels.last.Get();
  EXPECT_EQ(1, first->layouts);
  EXPECT_FLOAT_EQ(0.35f, first->lastAlpha);
  // The label stands at the card's world point (the engine's level-20
  // world without a converter of the owner's).
  const DefaultCardPositionConverter world;
  const vitrel::Vector3d itemPoint = world.toWorld({116.5, 39.25, 12.0});
  EXPECT_DOUBLE_EQ(itemPoint.x, labels.placedAt.x);
  EXPECT_DOUBLE_EQ(itemPoint.y, labels.placedAt.y);
  EXPECT_DOUBLE_EQ(itemPoint.z, labels.placedAt.z);
  // From here the card's own position replaces the item's 116.5, 39.25. The existing label is
  // placed again and laid out a second time, with no new label made.
  card.updatePosition(117.0, 40.0, 3.0);
  card.update(nullptr);
  EXPECT_EQ(2, first->layouts);
  EXPECT_DOUBLE_EQ(world.toWorld({117.0, 40.0, 3.0}).x, labels.placedAt.x);

  // A label that cannot be placed is not laid out.
  labels.places = false;
  // Placing comes before the layout, so a refusal ends the label's work for this frame and its
  // counter stays at 2. The label itself is kept for later frames.
  card.update(nullptr);
  EXPECT_EQ(2, first->layouts);
  labels.places = true;

  // An update in place keeps the label, a rebuild makes a new one; a
  // rebuild whose label cannot be made keeps the one it had.
  const int made = labels.made;
  card.initCardItem(nullptr, false);
  EXPECT_EQ(made, labels.made);
  EXPECT_EQ(first, card.getLabelItem());
  card.initCardItem(nullptr, true);
  EXPECT_EQ(made + 1, labels.made);
  EXPECT_NE(first, card.getLabelItem());
  BaseLabelItem* second = card.getLabelItem();
  // Refusing during a rebuild checks that the old label is given up only once a new one exists;
  // otherwise the card would lose its label.
  labels.makes = false;
  card.initCardItem(nullptr, true);
  EXPECT_EQ(second, card.getLabelItem());
}

// The click code is 4 for an ordinary card and 9000004 for one with a traffic event. With the card
// at x 100, a click at x 140 hits and one at x 300 misses. The miss comes first, to show that it
// leaves the result code at 0.
TEST(StandardCardTest, ClicksReportTheirCodeAndTheElementHit) {
  for (bool traffic : {false, true}) {
    auto item = StandardItem();
    MapStandardCardComponent card(item);
    card.initCardItem(nullptr, true);
    card.states().setTrafficEvent(traffic);
    card.setScreenPoint(100.0f, 100.0f);
    std::string element;
    EXPECT_FALSE(card.hitTestCard(15.0f, 0, 300.0f, 100.0f, element)) << "outside the tolerance";
    EXPECT_EQ(0, item->clickResultCode);
    ASSERT_TRUE(card.hitTestCard(15.0f, 0, 140.0f, 100.0f, element));
    EXPECT_EQ(traffic ? 9000004 : 4, item->clickResultCode);
    // There is exactly one property after a miss and a hit, so the miss added none. The check is
    // an ASSERT because the next lines read element 0.
    ASSERT_EQ(1u, item->clickProperties.size());
    EXPECT_EQ(MapStandardCardComponent::kClickDivIdKey, item->clickProperties[0].first);
    EXPECT_EQ("poi-card", item->clickProperties[0].second);
  }
}

TEST(StandardCardTest, ThePropertyTableSetsTheTrafficClickAndTheHeightOfACardAtItsItem) {
  struct Case {
    const char* traffic;
    const char* labelHeight;
    int32_t clickCode;
    // Where the label stands before and after the card gets a position of
    // its own (3 m): the label height applies only at the item's position.
    double metresAtItem;
  };
  // The two properties are judged separately. "2" turns the traffic click on just as "1" does,
  // while "4.5" is not made of digits alone, so the label keeps the item's 12 metres. In the first
  // row the 40 replaces those 12 metres.
  const Case cases[] = {
      {"1", "40", 9000004, 40.0},
      {"0", "40", 4, 40.0},
      {"yes", "", 4, 12.0},  // neither value is digits: both ignored
      {"2", "4.5", 9000004, 12.0},
  };
  for (const Case& c : cases) {
    auto item = StandardItem();
    item->height3 = 12.0;
    item->params = {{"trafficEvent", c.traffic}, {"labelHeight", c.labelHeight}};
    FakeCardLabels labels;
    MapStandardCardComponent card(item);
    card.owner().labels = &labels;
    card.initCardItem(nullptr, true);
    card.update(nullptr);
    const DefaultCardPositionConverter world;
    EXPECT_DOUBLE_EQ(world.metresToWorld(c.metresAtItem), labels.placedAt.z) << c.traffic << " " << c.labelHeight;
    card.setScreenPoint(100.0f, 100.0f);
    std::string element;
    ASSERT_TRUE(card.hitTestCard(15.0f, 0, 100.0f, 100.0f, element));
    EXPECT_EQ(c.clickCode, item->clickResultCode) << c.traffic;
    // The click reports the height as a whole number: the world height times 0.149291, cut off by
    // the cast. The expectation goes through the same steps, so both sides lose the same fraction.
    // It is checked before the card moves, while the label height still applies.
    EXPECT_EQ(static_cast<int32_t>(world.metresToWorld(c.metresAtItem) * 0.149291), item->clickHeightMetres);
    card.updatePosition(116.0, 39.0, 3.0);
    card.update(nullptr);
    EXPECT_DOUBLE_EQ(world.metresToWorld(3.0), labels.placedAt.z) << "its own position keeps its height";
  }
}

// Lifting overwrites the priority in the item itself, here 700 by 899, so the old value has to be
// kept in the card's states until the animation is over. Without that saved 700 the item could not
// return to its rank.
TEST(StandardCardTest, ALiftingStateAnimationRestoresThePriorityWhenItEnds) {
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  card.states().triggerStateAnimation(*item, "bounce", 0, kStateAnimationStart);
  EXPECT_EQ(700, item->priorityCode) << "mode 0 keeps the priority";
  card.states().triggerStateAnimation(*item, "bounce", kStateAnimationModeLift, kStateAnimationStart);
  EXPECT_EQ(899, item->priorityCode);
  EXPECT_EQ(700, card.states().savedPriority());
  card.update(nullptr);
  EXPECT_EQ(899, item->priorityCode) << "still running";
  // The frame before this one left 899 in place, so a frame alone does not restore the priority.
  // It takes the end of the animation followed by an update.
  card.states().stateAnimationEnded();
  card.update(nullptr);
  EXPECT_EQ(700, item->priorityCode);
  // After the restore the saved priority reads 1000 and no longer 700, so a later lift starts
  // without a leftover value.
  EXPECT_EQ(1000, card.states().savedPriority());
  card.states().triggerStateAnimation(*item, "bounce", kStateAnimationModeLift, kStateAnimationStart);
  // This time the lift is cleared without having been reported as ended. The clear has an empty
  // name and mode 0, yet the saved priority must survive it, or the next update could not bring
  // back 700.
  card.states().triggerStateAnimation(*item, "", 0, kStateAnimationClear);
  card.update(nullptr);
  EXPECT_EQ(700, item->priorityCode) << "a cleared animation ends too";
}

TEST(StandardCardTest, TheModeRuleFilterTurnsOffOneCallLate) {
  // (rule applies, verdict) in turn, and whether the card is filtered after.
  struct FilterStep {
    bool rule;
    bool verdict;
    bool filtered;
  };
  // The steps share one card, so their order matters. Steps 0 and 1 filter twice in a row, so step
  // 2 still filters and step 3 lets go. In step 6 the rule no longer applies, which ends the
  // filter at once despite the true verdict. Step 8 filters just once, so step 9 ends it without
  // delay.
  const FilterStep steps[] = {
      {true, true, true},   {true, true, true},   {true, false, true},                        // one call late
      {true, false, false}, {true, true, true},   {true, true, true},  {false, true, false},  // forced: at once
      {true, false, false},                                                                   // and it stays off
      {true, true, true},   {true, false, false},  // one filtered call: off at once
  };
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    card.states().applyModeRuleFilter(steps[i].rule, steps[i].verdict);
    EXPECT_EQ(steps[i].filtered, card.states().filtered()) << "step " << i;
  }
  card.states().applyModeRuleFilter(true, true);
  const int32_t before = card.getLayoutCount();
  card.update(nullptr);
  EXPECT_EQ(before, card.getLayoutCount()) << "a filtered card is not laid out";
}

TEST(StandardCardTest, AReadyImmersiveViewHidesTheCardAndEachChangeRefreshes) {
  auto item = StandardItem();
  item->params.emplace_back("immersiveEntrace", "1");
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  card.setScreenPoint(100.0f, 100.0f);
  bool known = false;
  bool ready = false;
  std::string asked;
  int refreshes = 0;
  // The return value says whether the interface knows the answer, and `out` carries the answer
  // itself. Both are read from locals captured by reference, so the test can change them between
  // frames without setting a new query.
  card.states().setImmersiveQuery([&](const std::string& poiId, bool& out) {
    asked = poiId;
    out = ready;
    return known;
  });
  card.states().setRefreshRequest([&] { ++refreshes; });
  // The answer is already "ready" while the query still returns false, so a card that looked at
  // `out` without checking the return value would hide here.
  ready = true;
  card.update(nullptr);
  EXPECT_FALSE(card.states().immersiveHidden()) << "an interface that cannot tell changes nothing";
  known = true;
  card.update(nullptr);
  EXPECT_EQ("B000A1", asked);
  EXPECT_TRUE(card.states().immersiveHidden());
  EXPECT_EQ(1, refreshes);
  // The count is taken once the card is hidden, so the next frame shows that a hidden card is not
  // laid out. The frame that finds it visible again lays it out at once, which gives the + 1 at
  // the end.
  const int32_t layouts = card.getLayoutCount();
  card.update(nullptr);
  EXPECT_EQ(layouts, card.getLayoutCount());
  EXPECT_EQ(1, refreshes) << "no change, no refresh";
  std::string element;
  // The click lies exactly on the card's screen point, so the hidden state is what makes it miss.
  EXPECT_FALSE(card.hitTestCard(15.0f, 0, 100.0f, 100.0f, element));
  ready = false;
  card.update(nullptr);
  EXPECT_FALSE(card.states().immersiveHidden());
  EXPECT_EQ(2, refreshes);
  EXPECT_EQ(layouts + 1, card.getLayoutCount());
}

TEST(StandardCardTest, OnlyAnImmersiveEntranceWithAPoiIdAsksAndNoInterfaceCountsAsReady) {
  struct Case {
    const char* entrance;  // the "immersiveEntrace" value (null: none)
    const char* poiId;
    bool withInterface;
    bool hidden;
    bool asked;
  };
  // The interface answers "ready" whenever it is asked, so a visible card means that it was not
  // asked. The property has to be "1"; "0", "yes" and a missing one do not count. The last row is
  // the reverse case: nothing is there to ask, and the card hides all the same.
  const Case cases[] = {
      {nullptr, "B000A1", true, false, false}, {"0", "B000A1", true, false, false},
      {"yes", "B000A1", true, false, false},   {"1", "", true, false, false},
      {"1", "B000A1", true, true, true},       {"1", "B000A1", false, true, false},
  };
  for (const Case& c : cases) {
    auto item = StandardItem();
    item->poiId = c.poiId;
    if (c.entrance != nullptr) item->params.emplace_back("immersiveEntrace", c.entrance);
    MapStandardCardComponent card(item);
    card.initCardItem(nullptr, true);
    bool asked = false;
    if (c.withInterface) {
      card.states().setImmersiveQuery([&](const std::string&, bool& ready) {
        asked = true;
        ready = true;
        return true;
      });
    }
    card.update(nullptr);
    EXPECT_EQ(c.hidden, card.states().immersiveHidden())
        << (c.entrance ? c.entrance : "none") << " " << c.poiId << " " << c.withInterface;
    EXPECT_EQ(c.asked, asked) << (c.entrance ? c.entrance : "none") << " " << c.poiId;
  }
}

// The answer is kept for a whole zoom level, so 15.0 and 15.5 share one. Lowering maxZoom to 12
// should rule both out, but the kept "true" stands until updatePosition drops it. The same then
// holds for the "false": raising maxZoom back to 18 has no effect until the test is set to run
// every frame.
TEST(StandardCardTest, TheViewTestIsCachedUntilTheCardChanges) {
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  EXPECT_TRUE(card.isInView(15.0f));
  card.getCardData()->maxZoom = 12;  // unseen until the card changes
  EXPECT_TRUE(card.isInView(15.5f));
  card.updatePosition(116.4, 39.9, 0.0);
  EXPECT_FALSE(card.isInView(15.5f));
  card.getCardData()->maxZoom = 18;
  EXPECT_FALSE(card.isInView(15.0f));
  card.states().setViewRefreshEveryFrame(true);
  EXPECT_TRUE(card.isInView(15.0f));
  EXPECT_FALSE(card.isInView(19.0f)) << "another level is tested again";
}

// A key of 0 means that there is none, and the rank supplies it: 0.5 gives 500000 and 0 gives 0.
// Subtracting 0x1A00000000000000 from an unsigned value wraps around 2^64, so rank 0 ends at
// 0xE600000000000000. A key that is set, such as 77, passes through unchanged and the rank is
// ignored.
TEST(StandardCardTest, TheCollisionSortKeyComesFromTheRankWithoutAKey) {
  EXPECT_EQ(500000ull - 0x1A00000000000000ull, StandardCardSortKey(0, 0.5f));
  EXPECT_EQ(0xE600000000000000ull, StandardCardSortKey(0, 0.0f));
  EXPECT_EQ(77ull, StandardCardSortKey(77, 0.5f));
}

// Places the card's anchor on the map at a known position.
vitrel::SmartPtr<CardItemRecord> PlacedItem() {
  auto item = StandardItem();
  item->lon = 116.4;
  item->lat = 39.9;
  item->sortRank = 0.5f;
  return item;
}

// A converter of the engine's world that reports one coordinate type.
class TypedConverter : public DefaultCardPositionConverter {
 public:
  explicit TypedConverter(int32_t type) : type_(type) {}
  int32_t coordType(const vitrel::Vector3d&) const override { return type_; }

 private:
  int32_t type_;
};

// The box is the item's size times the scale: 40 x 1.5 = 60 wide and 20 x 1.5 = 30 high. The sort
// key is the one for rank 0.5, since the placed item has no key of its own.
TEST(StandardCardTest, TheCollisionBoxIsTheCardBoxAtItsAnchor) {
  for (int32_t coordType : {0, kCardCoordWorld, kCardCoordWorldWithHeight}) {
    auto item = PlacedItem();
    MapStandardCardComponent card(item, std::make_shared<TypedConverter>(coordType));
    StandardCardBox box;
    EXPECT_FALSE(card.collisionBox(box)) << "no card built yet";
    card.initCardItem(nullptr, true);
    card.setScale(1.5f);
    card.setSelected(true);
    ASSERT_TRUE(card.collisionBox(box));
    EXPECT_FLOAT_EQ(60.0f, box.width);
    EXPECT_FLOAT_EQ(30.0f, box.height);
    EXPECT_EQ(coordType, box.coordType);
    EXPECT_EQ(700, box.priority);
    EXPECT_EQ(500000ull - 0x1A00000000000000ull, box.sortKey);
    EXPECT_TRUE(box.selected);
    EXPECT_EQ(10.0f, box.minZoom);
    EXPECT_EQ(18.0f, box.maxZoom);
    // Without a position of its own the card stands at its item's.
    const orvo_app::P20Point world = orvo_app::LonLatToP20(39.9, 116.4);
    EXPECT_DOUBLE_EQ(world.x, box.world.x);
    EXPECT_DOUBLE_EQ(world.y, box.world.y);
  }
  auto item = PlacedItem();
  item->params.emplace_back("immersiveEntrace", "1");
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  // The arguments are longitude 10, latitude 20 and 100 metres. The height reaches the box in
  // world units, so it is compared with 100 times the units per metre.
  card.updatePosition(10.0, 20.0, 100.0);
  StandardCardBox box;
  ASSERT_TRUE(card.collisionBox(box));
  EXPECT_EQ(orvo_app::LonLatToP20(20.0, 10.0).x, box.world.x) << "its own position once set";
  EXPECT_NEAR(100.0 * kCardWorldUnitsPerMetre, box.world.z, 1e-9);
  card.states().setImmersiveQuery([](const std::string&, bool& ready) {
    ready = true;
    return true;
  });
  // Setting the query does not hide the card by itself; it is asked during a frame. Without this
  // update the card would still report its box.
  card.update(nullptr);
  EXPECT_FALSE(card.collisionBox(box)) << "hidden by its immersive view";
  // The card was given this same record, so the width changes for both holders. A new card is
  // built from it, because the check is about a card that has no area from the start.
  item->width = 0;
  MapStandardCardComponent flat(item);
  flat.initCardItem(nullptr, true);
  EXPECT_FALSE(flat.collisionBox(box)) << "a card without area";
}

// The result reaches three places: the stored collision state, the click test and the kept view
// answer. The zoom limit is lowered beforehand, so the view test changes its answer only if taking
// the result really drops the kept one.
TEST(StandardCardTest, ACollisionResultHidesTheCardFromClicksAndRetestsTheView) {
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  card.setScreenPoint(100.0f, 100.0f);
  EXPECT_TRUE(card.isInView(15.0f));
  card.getCardData()->maxZoom = 12;  // seen once the result changes the card
  StandardCardCollisionState hidden;
  hidden.visible = false;
  hidden.mainPairs.emplace_back(3, 1);
  card.takeCollisionResult(hidden);
  EXPECT_FALSE(card.collision().state().visible);
  ASSERT_EQ(1u, card.collision().state().mainPairs.size());
  EXPECT_EQ(std::make_pair(3, 1), card.collision().state().mainPairs[0]);
  EXPECT_TRUE(card.getCardData()->hasCollisionResult);
  EXPECT_FALSE(card.isInView(15.0f)) << "the changed result tests the view again";
  card.getCardData()->maxZoom = 18;
  std::string element;
  EXPECT_FALSE(card.hitTestCard(15.0f, 0, 100.0f, 100.0f, element)) << "a hidden card takes no click";
  EXPECT_TRUE(card.isCollisionReady(nullptr, true)) << "a hidden card still collides, to show again";
  StandardCardCollisionState shown;
  // A result replaces the one before it: the pair (3, 1) is gone and nothing is merged. A default
  // result is visible, so the click hits again.
  card.takeCollisionResult(shown);
  EXPECT_TRUE(card.collision().state().mainPairs.empty());
  EXPECT_TRUE(card.hitTestCard(15.0f, 0, 100.0f, 100.0f, element));

  // Collision off: shown, with a result to apply even when the owner hid it.
  card.takeCollisionResult(hidden);
  card.setVisible(false);
  EXPECT_FALSE(card.isCollisionReady(nullptr, true));
  card.setCollisionEnabled(false);
  EXPECT_TRUE(card.collision().state().visible);
  EXPECT_TRUE(card.isCollisionReady(nullptr, true));
}

// A card label whose card boxes the test hands it: none while its card
// builds, then a main box and a second one.
class BoxedCardLabel : public BaseLabelItem {
 public:
  void RefreshCollisionState(vitrel::Framework*) override { ++prepared; }
  // The caller's list is overwritten even when the answer is false, so an unfinished label leaves
  // it empty. An empty `shapes` stands for a card that is still being built.
  bool GetCollisionShapes(vitrel::Framework*, std::vector<LabelCollisionShape>* out) override {
    *out = shapes;
    return !shapes.empty();
  }
  int prepared = 0;
  std::vector<LabelCollisionShape> shapes;
  int32_t styleState = 0;
  bool icon = false;
  std::vector<std::pair<int32_t, int32_t>> queued;
};

// The edges give everything else: for 100, 50, 180, 90 the centre is (140, 70). The shape is valid
// only when both its width and its height are positive, because the two comparisons are joined
// before the choice between 1 and 0.
LabelCollisionShape Shape(int32_t id, bool main, float left, float top, float right, float bottom) {
  LabelCollisionShape shape;
  shape.id = id;
  shape.main = main ? 1 : 0;
  shape.valid = right > left && bottom > top ? 1 : 0;
  shape.screenX = (left + right) * 0.5f;
  shape.screenY = (top + bottom) * 0.5f;
  shape.boxes.push_back({left, top, right, bottom});
  return shape;
}

// The card label maker of BoxedCardLabel labels.
class BoxedCardLabels : public IStandardCardLabels {
 public:
  BaseLabelItemRef createCardLabel(vitrel::Framework*, CardItemRecord&, int32_t) override {
    last = vitrel::MakeSmart<BoxedCardLabel>();
    return BaseLabelItemRef(last.Get());
  }
  bool placeCardLabel(vitrel::Framework*, BaseLabelItem&, const vitrel::Vector3d&) override { return true; }
  // The label arrives as its base type, so it is compared with the label this maker made last
  // before it is cast down. Another label is answered as having no icon; the methods below treat
  // it in the same way.
  bool labelHasIcon(const BaseLabelItem& label) const override {
    return &label == last.Get() && static_cast<const BoxedCardLabel&>(label).icon;
  }
  int32_t labelStyleState(const BaseLabelItem& label) const override {
    return &label == last.Get() ? static_cast<const BoxedCardLabel&>(label).styleState : kCardLabelNoStyleState;
  }
  void queueDisplayStateChange(BaseLabelItem& label, int32_t elementId, int32_t value) override {
    if (&label == last.Get()) last->queued.emplace_back(elementId, value);
  }
  vitrel::SmartPtr<BoxedCardLabel> last;
};

// The call answers false for three reasons that a caller cannot tell apart: no label, a label
// still building, and a card hidden by its immersive view. The `prepared` counter separates the
// last two, since a building label is prepared on each try and a hidden card's label is left
// alone.
TEST(StandardCardTest, TheLabelListsItsCardBoxesForTheCollisionItem) {
  auto item = PlacedItem();
  item->params.emplace_back("immersiveEntrace", "1");
  MapStandardCardComponent card(item);
  std::vector<LabelCollisionShape> shapes;
  EXPECT_FALSE(card.labelCollisionShapes(nullptr, &shapes)) << "no label";
  BoxedCardLabels labels;
  card.owner().labels = &labels;
  card.initCardItem(nullptr, true);
  ASSERT_NE(nullptr, labels.last.Get());
  BoxedCardLabel& label = *labels.last;
  // The card still builds: each try prepares the label's boxes again.
  EXPECT_FALSE(card.labelCollisionShapes(nullptr, &shapes));
  EXPECT_FALSE(card.labelCollisionShapes(nullptr, &shapes));
  EXPECT_EQ(2, label.prepared);
  label.shapes = {Shape(7, true, 100.0f, 50.0f, 180.0f, 90.0f), Shape(8, false, 100.0f, 90.0f, 150.0f, 110.0f)};
  ASSERT_TRUE(card.labelCollisionShapes(nullptr, &shapes));
  ASSERT_EQ(2u, shapes.size());
  EXPECT_EQ(7, shapes[0].id);
  // Hidden by its immersive view: no boxes, and the label is not asked.
  card.states().setImmersiveQuery([](const std::string&, bool& ready) {
    ready = true;
    return true;
  });
  card.update(nullptr);
  // The count is taken after the update, so whatever that frame did with the label is not blamed
  // on the call that follows.
  const int prepared = label.prepared;
  EXPECT_FALSE(card.labelCollisionShapes(nullptr, &shapes));
  // The list still held the two boxes of the successful call, so the refusing call has to empty it
  // itself. Otherwise the caller would collide with boxes of a hidden card.
  EXPECT_TRUE(shapes.empty());
  EXPECT_EQ(prepared, label.prepared);
}

TEST(StandardCardTest, ACollisionResultQueuesItsPairsOnTheLabelAndSecondaryOnesOnlyInTheFilledStyleState) {
  using Pairs = std::vector<std::pair<int32_t, int32_t>>;
  StandardCardCollisionState result;
  // The pair with kCardLabelNoDisplayValue is expected in the queue like any other, so the card
  // passes it on and does not filter it out.
  result.mainPairs = {{7, 2}, {9, kCardLabelNoDisplayValue}};
  result.secondaryPairs = {{8, 1}};
  const Pairs mainOnly = {{7, 2}, {9, kCardLabelNoDisplayValue}};
  const Pairs all = {{7, 2}, {9, kCardLabelNoDisplayValue}, {8, 1}};
  struct Case {
    const char* what;
    bool fill;
    int32_t stateAtFill;
    int32_t stateAtResult;
    Pairs expected;
  };
  // Filling the box list remembers the label's style state, and the secondary pairs are queued
  // only if the state is still the same when the result arrives. In the second row it went from 3
  // to 4, so the pair (8, 1) is dropped. In the last row 0 equals 0, but nothing was filled, so
  // equal numbers alone do not suffice.
  const Case cases[] = {
      {"same style state as the fill", true, 3, 3, all},
      {"the label changed its style state since", true, 3, 4, mainOnly},
      {"no fill yet", false, 0, 0, mainOnly},
  };
  for (const Case& c : cases) {
    auto item = PlacedItem();
    MapStandardCardComponent card(item);
    BoxedCardLabels labels;
    card.owner().labels = &labels;
    card.initCardItem(nullptr, true);
    ASSERT_NE(nullptr, labels.last.Get());
    BoxedCardLabel& label = *labels.last;
    label.shapes = {Shape(7, true, 100.0f, 50.0f, 180.0f, 90.0f), Shape(8, false, 100.0f, 90.0f, 150.0f, 110.0f)};
    label.styleState = c.stateAtFill;
    std::vector<LabelCollisionShape> shapes;
    if (c.fill) ASSERT_TRUE(card.labelCollisionShapes(nullptr, &shapes)) << c.what;
    label.styleState = c.stateAtResult;
    card.takeCollisionResult(result);
    EXPECT_EQ(c.expected, label.queued) << c.what;
  }
}

TEST(StandardCardTest, ACardWhoseLabelShowsAnIconCollidesAtTheIconPriority) {
  auto item = PlacedItem();
  MapStandardCardComponent card(item);
  BoxedCardLabels labels;
  card.owner().labels = &labels;
  card.initCardItem(nullptr, true);
  ASSERT_NE(nullptr, labels.last.Get());
  BoxedCardLabel& label = *labels.last;
  label.shapes = {Shape(7, true, 100.0f, 50.0f, 180.0f, 90.0f)};
  for (bool icon : {false, true}) {
    // The flag changes on a card that is already built, so the priority has to be worked out each
    // time the box is asked for. A value stored when the card was built would still be 700 in the
    // second round.
    label.icon = icon;
    StandardCardBox box;
    ASSERT_TRUE(card.collisionBox(box));
    EXPECT_EQ(icon ? kStandardCardIconPriority : 700, box.priority) << icon;
  }
}

class RecordingArbiter : public StandardCardClickArbiter {
 public:
  bool claimsClick(const CardItemRecord&) override { return claims; }
  void onPoiClick(const CardItemRecord& item) override { poiClicks.push_back(item.poiId); }
  bool claims = false;
  std::vector<std::string> poiClicks;
};

TEST(StandardCardTest, TheViewsClickArbiterMayClaimAClickButNotATemplateCardsOne) {
  struct ArbiterCase {
    bool claims;
    int32_t templateFlag;
    uint32_t clickFlags;
    bool accepted;
    size_t poiClicks;
  };
  // A claim is settled before the poi click is reported: the last row carries the flag, yet the
  // arbiter hears of no click because it claimed it. A claimed click also leaves the result code
  // at 0, like a miss. In the third row the template flag overrides the claim.
  const ArbiterCase cases[] = {
      {false, 0, 0, true, 0},
      {true, 0, 0, false, 0},
      {true, 1, 0, true, 0},  // template cards keep their clicks
      {false, 0, StandardCardData::kFlagPoiClick, true, 1},
      {true, 0, StandardCardData::kFlagPoiClick, false, 0},
  };
  for (const ArbiterCase& c : cases) {
    auto item = StandardItem();
    item->templateFlag = c.templateFlag;
    MapStandardCardComponent card(item);
    card.initCardItem(nullptr, true);
    card.getCardData()->clickFlags = c.clickFlags;
    card.setScreenPoint(100.0f, 100.0f);
    RecordingArbiter arbiter;
    arbiter.claims = c.claims;
    card.owner().clickArbiter = &arbiter;
    std::string element;
    const bool accepted = static_cast<bool>(card.hitTestCard(15.0f, 0, 100.0f, 100.0f, element));
    EXPECT_EQ(c.accepted, accepted) << c.claims << " " << c.templateFlag;
    EXPECT_EQ(c.accepted ? 4 : 0, item->clickResultCode);
    EXPECT_EQ(c.poiClicks, arbiter.poiClicks.size());
  }
}

// Projects a world point to the screen row of its world y less 1000.
class RowCamera : public vitrel::Camera {
 public:
  RowCamera() : vitrel::Camera(0) {}
  bool WorldToScreen(vitrel::Vector3f& out, const vitrel::Vector3d& world, bool) override {
    out = vitrel::Vector3f(0.0f, static_cast<float>(world.y - 1000.0), 0.0f);
    lastZ = world.z;
    return true;
  }
  double lastZ = -1.0;
};

// The lon/lat point of world (0, y) at height `metres`.
void PlaceAtWorldY(MapStandardCardComponent& card, double y, double metres) {
  const vitrel::Vector3d lonLat = DefaultCardPositionConverter().toLonLat({0.0, y, 0.0});
  card.updatePosition(lonLat.x, lonLat.y, metres);
}

TEST(StandardCardTest, ACardAboveTheHorizonLineIsNotLaidOut) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto camera = vitrel::MakeSmart<RowCamera>();
  framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
  vitrel::StateMachine* states = framework.GetStateMachine();
  ASSERT_NE(nullptr, states);
  states->SetupEntries();
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  card.initCardItem(&framework, true);
  float line = 300.0f;
  // The line is captured by reference, so each case can move it without replacing the function.
  card.owner().horizonLine = [&line](vitrel::Framework*) { return line; };
  struct HorizonCase {
    double worldY;
    float line;
    int32_t offState;  // a boolean state that switches the test off (0: none)
    bool above;
  };
  // Rows count downwards, so "above the line" means a smaller screen y: 200 is above 300 and 400
  // is not. The last three rows repeat the first one with one state switched on, which shows that
  // the state alone turns the test off.
  const HorizonCase cases[] = {
      {1200.0, 300.0f, 0, true},                         // screen y 200
      {1400.0, 300.0f, 0, false},                        // screen y 400
      {1200.0, kCardNoHorizonLine, 0, false},            // no line
      {1200.0, 300.0f, vitrel::kBoolStateGlobe, false},  // globe view
      {1200.0, 300.0f, vitrel::kBoolStateExcludesGlobe, false},
      {1200.0, 300.0f, vitrel::kBoolStateInStateList, false},
  };
  for (const HorizonCase& c : cases) {
    line = c.line;
    if (c.offState != 0) states->SetBool(c.offState, true);
    PlaceAtWorldY(card, c.worldY, 0.0);
    EXPECT_EQ(c.above, card.checkZoomThreshold(&framework)) << c.worldY << " " << c.offState;
    // The state is switched off again, or it would also disable the test for the rows and checks
    // that follow.
    if (c.offState != 0) states->SetBool(c.offState, false);
  }
  // The anchor's height counts only in a tilted view.
  line = 300.0f;
  PlaceAtWorldY(card, 1200.0, 50.0);
  card.checkZoomThreshold(&framework);
  EXPECT_EQ(0.0, camera->lastZ);
  states->SetFloat(vitrel::kFloatStateCameraPitch, 40.0f);
  card.checkZoomThreshold(&framework);
  EXPECT_NEAR(50.0 * kCardWorldUnitsPerMetre, camera->lastZ, 1e-6);
  states->SetFloat(vitrel::kFloatStateCameraPitch, 0.0f);

  vitrel::LayoutParameter layout(&framework);
  const int32_t before = card.getLayoutCount();
  // The frame runs the same horizon test by itself: at row 200 the layout count stands still, and
  // at row 400 it goes up by one.
  card.update(&layout);
  EXPECT_EQ(before, card.getLayoutCount()) << "above the line";
  PlaceAtWorldY(card, 1400.0, 0.0);
  card.update(&layout);
  EXPECT_EQ(before + 1, card.getLayoutCount());

  // A screen card tests its screen point.
  card.getCardData()->kind = MapStandardCardComponent::kScreenCardKind;
  card.setScreenPoint(10.0f, 100.0f);
  EXPECT_TRUE(card.checkZoomThreshold(&framework));
  card.setScreenPoint(10.0f, 500.0f);
  EXPECT_FALSE(card.checkZoomThreshold(&framework));
  // The camera belongs to this test, so it is taken out of the view before the framework shuts
  // down.
  framework.GetRenderView()->SetCamera(nullptr, nullptr);
  framework.Uninit();
}

// Taking over happens in two steps. copyStateFrom brings the collision state at once but holds the
// display state back, and commitState then applies it to the card and to its item. Until then the
// display state reads -1, which means that none is set.
TEST(StandardCardTest, AReplacingCardTakesOverTheSelectedStateOnce) {
  auto oldItem = StandardItem();
  MapStandardCardComponent previous(oldItem);
  previous.initCardItem(nullptr, true);
  previous.setSelected(true);
  previous.setDisplayState(6, false, false);
  StandardCardCollisionState hidden;
  hidden.visible = false;
  previous.takeCollisionResult(hidden);

  auto item = StandardItem();
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  card.states().triggerStateAnimation(*item, "bounce", 0, kStateAnimationStart);
  card.copyStateFrom(&previous);
  EXPECT_FALSE(card.collision().state().visible) << "the collision state comes along";
  EXPECT_EQ(-1, card.getSelectionState().displayState) << "applied only at the commit";
  card.commitState(nullptr);
  EXPECT_EQ(6, card.getSelectionState().displayState);
  EXPECT_EQ(6, item->state);
  EXPECT_TRUE(card.getSelectionState().selected);
  EXPECT_TRUE(card.states().stateAnimation().empty()) << "the commit clears the triggered animation";
  // A new state is set before the second commit. If the carried 6 were still pending, this commit
  // would put it back over the 2.
  card.setDisplayState(2, true, false);
  card.commitState(nullptr);
  EXPECT_EQ(2, item->state) << "once";

  // A card of priority 400 keeps its own collision state; an unselected
  // state is carried but not applied.
  previous.setSelected(false);
  auto ownItem = StandardItem();
  ownItem->priorityCode = kStandardCardOwnStatePriority;
  MapStandardCardComponent own(ownItem);
  own.initCardItem(nullptr, true);
  own.copyStateFrom(&previous);
  EXPECT_TRUE(own.collision().state().visible);
  own.commitState(nullptr);
  EXPECT_EQ(-1, own.getSelectionState().displayState);
}

TEST(StandardCardTest, ACardIsOnTheActiveFloorOfItsBuilding) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::StateMachine* states = framework.GetStateMachine();
  states->SetupEntries();
  auto item = StandardItem();
  // The id needs more than 32 bits, so it has to travel as a full 64-bit value.
  item->buildingId = 0x123456789ull;
  item->floorNames = {"F1", "F2"};
  MapStandardCardComponent card(item);
  // (active building, active floor) and whether the card stands there.
  struct FloorCase {
    uint64_t building;
    const char* floor;
    bool on;
  };
  // Building and floor must both match. The first row has the right building and a listed floor.
  // The next two have the right building with an unlisted and an empty floor, and the last has a
  // listed floor in another building.
  const FloorCase cases[] = {{0x123456789ull, "F2", true},
                             {0x123456789ull, "B1", false},
                             {0x123456789ull, "", false},
                             {0x12345678Aull, "F1", false}};
  for (const FloorCase& c : cases) {
    vitrel::Value building;
    // The id is stored as raw bytes tagged as an unsigned 64-bit value. The tag is part of the
    // match: further down the same number stored through SetInt64 is not accepted.
    building.SetBytes(&c.building, sizeof c.building, vitrel::kValueUint64);
    states->SetValue(vitrel::kValueStateActiveBuildingId, building);
    vitrel::Value floor;
    floor.SetString(c.floor);
    states->SetValue(vitrel::kValueStateActiveFloorName, floor);
    EXPECT_EQ(c.on, card.isOnActiveFloor(&framework)) << c.floor;
  }
  vitrel::Value wrongKind;
  wrongKind.SetInt64(0x123456789);
  states->SetValue(vitrel::kValueStateActiveBuildingId, wrongKind);
  vitrel::Value floor;
  // F1 is a floor the card does stand on, so the kind of the building id is the one thing left
  // that can make the answer false.
  floor.SetString("F1");
  states->SetValue(vitrel::kValueStateActiveFloorName, floor);
  EXPECT_FALSE(card.isOnActiveFloor(&framework)) << "a building id of another kind";
  EXPECT_FALSE(card.isOnActiveFloor(nullptr));
  framework.Uninit();
}

// The return value tells whether the item's state changed, not whether the call was valid. Asking
// for 3 twice gives true, then false. Once the card has its own state 5, asking for 3 applies 5
// instead, and asking for 4 changes nothing because 5 is already there.
TEST(StandardCardTest, ItsOwnDisplayStateWinsOverTheStylesState) {
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  EXPECT_FALSE(card.UpdateStyleData(3)) << "no card built";
  card.initCardItem(nullptr, true);
  EXPECT_TRUE(card.UpdateStyleData(3));
  EXPECT_EQ(3, item->state);
  EXPECT_FALSE(card.UpdateStyleData(3)) << "applied already";
  card.setDisplayState(5, false, false);
  EXPECT_TRUE(card.UpdateStyleData(3));
  EXPECT_EQ(5, item->state);
  EXPECT_FALSE(card.UpdateStyleData(4));
}

}  // namespace
}  // namespace veld
