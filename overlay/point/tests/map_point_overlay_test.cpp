// The point overlay: overlap avoidance (the focused item keeps its place,
// items that find no room are marked overlapped), laying out by index, the
// hiding rule for new items and the release on leaving the view.
#include "overlay/point/map_point_overlay.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "overlay/core/overlay_placement_grid.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/card_marker_view_host.h"
#include "overlay/point/tests/overlay_kinds_test_support.h"

namespace veld {
namespace {

using kinds_test::KindsTestView;
using kinds_test::LayoutLog;
using kinds_test::LoggedPointItem;
using kinds_test::MakeLogged;

// The cast is unchecked, so pass only wraps whose implementation is a MapPointOverlayItem. The
// item made from kinds_test::LoggedItem further down is never passed here for that reason.
MapPointOverlayItem* Point(const MapOverlayItemWrap& item) {
  return static_cast<MapPointOverlayItem*>(item->getImpl());
}

// Gives the item's layer 0 the screen rectangle (left, top) .. (right, bottom).
void PlaceLayer0(const MapOverlayItemWrap& item, double left, double top, double right, double bottom) {
  PointLayerBounds::Layer& layer = Point(item)->layerBounds().layers[0];
  layer.left = left;
  layer.right = right;
  layer.top = top;
  layer.bottom = bottom;
}

// Suppression flags of one item's icon layers 0, 1 and 2, in that order. An item that kept its
// place reads false in all three.
struct Overlap {
  bool first, second, third;
};

Overlap StatesOf(const MapOverlayItemWrap& item) {
  return {Point(item)->iconLayers().isLayer0Suppressed(), Point(item)->iconLayers().isLayer1Suppressed(),
          Point(item)->iconLayers().isLayer2Suppressed()};
}

class PointOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypePoint, true);
    overlay_->setMapView(&view_);
    // A borrowed pointer into overlay_, usable only while overlay_ keeps this implementation.
    point_ = static_cast<MapPointOverlay*>(overlay_->getImpl());
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so log_ goes before overlay_. Emptying the overlay
    // here makes it let go of its items while the log they were given still exists.
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  // Adds an item whose layer 0 is a 20 by 20 square at (left, top). The rectangle is set before
  // the item joins the overlay. The check is an EXPECT because a gtest ASSERT cannot be used in a
  // function that returns a value.
  MapOverlayItemWrap add(const char* name, double left, double top) {
    MapOverlayItemWrap item = MakeLogged<LoggedPointItem>(&log_, name, 0);
    PlaceLayer0(item, left, top, left + 20, top + 20);
    EXPECT_TRUE(overlay_->addItem(item));
    return item;
  }

  KindsTestView view_;
  MapOverlayWrap overlay_;
  MapPointOverlay* point_ = nullptr;
  LayoutLog log_;
};

TEST_F(PointOverlayTest, TheFocusedItemKeepsItsPlaceAndTheOtherIsMarkedOverlapped) {
  MapOverlayItemWrap first = add("first", 100, 100);
  // `first` spans 100 to 120 and this one 105 to 125 on both axes, so they share the square from
  // 105 to 120. `apart` starts at 300 and touches neither.
  MapOverlayItemWrap focused = add("focused", 105, 105);  // overlaps `first`
  MapOverlayItemWrap apart = add("apart", 300, 300);
  // The focused item is second in the list and would lose by order alone, so only the focus can
  // explain its keeping the place.
  overlay_->setFocus(focused);

  struct Case {
    uint8_t flags;
    Overlap expectedFirst;
  };
  // Bit 1 decides the first overlap state only; the other two are set in
  // any case.
  const Case cases[] = {
      {kPointFlagAvoidOverlap | kPointFlagMarkOverlapped, {true, true, true}},
      {kPointFlagAvoidOverlap, {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    point_->setPointFlags(c.flags);
    // Both rows run on the same items with no reset between them. The first state of `first` has
    // to go from true back to false in the second row, so a pass must rewrite old results and not
    // just add to them.
    point_->avoidOverlaps();
    const Overlap f = StatesOf(first);
    EXPECT_EQ(f.first, c.expectedFirst.first);
    EXPECT_TRUE(f.second && f.third);
    const Overlap g = StatesOf(focused);
    EXPECT_FALSE(g.first || g.second || g.third);
    const Overlap a = StatesOf(apart);
    EXPECT_FALSE(a.first || a.second || a.third);
  }

  // Once the focus moves away from the overlap, the pass starts over: the
  // first item in list order wins.
  overlay_->clearFocus();
  point_->avoidOverlaps();
  const Overlap f = StatesOf(first);
  EXPECT_FALSE(f.first || f.second || f.third);
  // The flags of the last row still apply, without kPointFlagMarkOverlapped, so the first state
  // stays false even for the loser. The second state is the one that shows the lost place.
  EXPECT_TRUE(StatesOf(focused).second);
}

TEST_F(PointOverlayTest, TheGridCoversTheScreenGrownByHalfItsSize) {
  add("a", 0, 0);
  // Adding an item does not create the grid; it first appears in prepareLayout, and only with
  // kPointFlagAvoidOverlap set.
  EXPECT_EQ(point_->getOverlapGrid(), nullptr);
  // With bit 0 off the layout preparation creates no grid.
  EXPECT_TRUE(point_->prepareLayout(nullptr, false));
  EXPECT_EQ(point_->getOverlapGrid(), nullptr);
  point_->setPointFlags(kPointFlagAvoidOverlap | kPointFlagMarkOverlapped);
  EXPECT_TRUE(point_->prepareLayout(nullptr, false));
  const OverlayPlacementGrid* grid = point_->getOverlapGrid();
  ASSERT_NE(grid, nullptr);
  // These bounds correspond to a 512 by 512 screen: half of it is 256, so each axis runs from 0 -
  // 256 = -256 to 512 + 256 = 768.
  EXPECT_EQ(grid->getBounds().left, -256);
  EXPECT_EQ(grid->getBounds().top, -256);
  EXPECT_EQ(grid->getBounds().right, 768);
  EXPECT_EQ(grid->getBounds().bottom, 768);
  EXPECT_EQ(grid->getCellSize(), kPointOverlapGridCell);
  // Out of the display levels nothing is prepared.
  view_.zoomPosture.zoom = 23.0f;
  EXPECT_FALSE(point_->prepareLayout(nullptr, false));
}

TEST_F(PointOverlayTest, LayingOutByIndexIncludesTheFocusedItem) {
  add("a", 0, 0);
  MapOverlayItemWrap focused = add("focused", 50, 50);
  overlay_->setFocus(focused);
  // Indexes count from 0 in the order of adding, so 1 is the focused item. With two items, 2 is
  // just past the end; it and -1 are refused with false.
  EXPECT_TRUE(point_->layoutItemAt(nullptr, 1));
  EXPECT_FALSE(point_->layoutItemAt(nullptr, 2));
  EXPECT_FALSE(point_->layoutItemAt(nullptr, -1));
  // A single entry shows that neither the refused indexes nor the item at index 0 were laid out.
  EXPECT_EQ(log_, (LayoutLog{"focused"}));

  // The generic step skips the focused item.
  MapOverlayWrap generic = CreateOverlayByType(kMapOverlayTypeBase, false);
  MapOverlayItemWrap item = MakeLogged<kinds_test::LoggedItem>(&log_, "generic", 0);
  generic->addItem(item);
  generic->setFocus(item);
  // Index 0 is valid here, so the false result comes from the focus and not from the range check.
  EXPECT_FALSE(generic->getImpl()->layoutItemAt(nullptr, 0));
  // The one entry is still "focused" from above; the generic item logged nothing.
  EXPECT_EQ(log_.size(), 1u);
  generic->clearAll();
}

// A point overlay whose facet answer is given by the test.
class PolicyPointOverlay : public MapPointOverlay {
 public:
  explicit PolicyPointOverlay(bool lock) : MapPointOverlay(lock) {}
  bool hiding = false;
  std::set<int32_t> parts;

 protected:
  // The parts are handed out even when the answer is false, which lets a test check that the
  // caller then ignores them.
  bool queryHidingPolicy(std::set<int32_t>& out) override {
    out = parts;
    return hiding;
  }
};

TEST(PointOverlayHidingTest, NewItemsFollowTheFacetsHidingPolicy) {
  struct Case {
    bool hiding;
    std::set<int32_t> parts;
    // A flat list of pairs, a part code followed by 3, so parts 1 and 2 give {1, 3, 2, 3}.
    std::vector<int32_t> partStates;
    bool shown;
  };
  // A false answer makes the parts irrelevant. With a true answer, an empty set hides the whole
  // item, and so does -1, which adds no pair of its own. Code 3 neither adds a pair nor hides the
  // item.
  const Case cases[] = {
      {false, {0, -1}, {}, true},         {true, {}, {}, false}, {true, {0, -1}, {0, 3}, false},
      {true, {1, 2}, {1, 3, 2, 3}, true}, {true, {3}, {}, true},
  };
  KindsTestView view;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hiding << " parts " << c.parts.size());
    auto overlay = vitrel::MakeSmart<MapOverlayProxy>(vitrel::MakeSmart<PolicyPointOverlay>(false).Detach());
    auto* impl = static_cast<PolicyPointOverlay*>(overlay->getImpl());
    // The policy must be in place before addItem, since the checks expect its effect on the item
    // as soon as it is added.
    impl->hiding = c.hiding;
    impl->parts = c.parts;
    overlay->setMapView(&view);
    MapOverlayItemWrap item = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, false);
    ASSERT_TRUE(overlay->addItem(item));
    EXPECT_EQ(Point(item)->partStates().getPartStates(), c.partStates);
    EXPECT_EQ(item->isItemDisplay(), c.shown);
    overlay->clearAll();
    overlay->setMapView(nullptr);
  }
}

// The view's overlays facet answers the part codes of the enabled hide
// groups that name the overlay: each named layer gets its part state
// (code, then 3) and -1 hides the whole item.
TEST(PointOverlayHidingTest, TheFacetsHideGroupPartsReachTheNewItems) {
  struct Case {
    std::set<int32_t> parts;
    bool enabled;
    std::vector<int32_t> partStates;
    bool shown;
    bool layer0Hidden;
  };
  // Hiding the whole item and hiding a layer are separate results: the empty set hides the item
  // while layer 0 is not marked hidden. The last row shows that a disabled group has no effect.
  const Case cases[] = {{{0, -1}, true, {0, 3}, false, true},
                        {{1, 2}, true, {1, 3, 2, 3}, true, false},
                        {{}, true, {}, false, false},
                        {{0}, false, {}, true, false}};
  KindsTestView view;
  view.createFacets();
  // The facet is shared by all rows, and each row sets up group 3 again for its own new overlay.
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(&view);
  ASSERT_TRUE(facet);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parts.size() << " parts, enabled " << c.enabled);
    MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay);
    overlay->setMapView(&view);
    const uint64_t guid = static_cast<uint64_t>(overlay->getOverlayGuid());
    // The group refers to the overlay by its guid, so it can be filled only once the overlay
    // exists, and it must be complete before the item is added.
    facet->hideGroups().addHideGroupOverlays(3, {guid});
    facet->hideGroups().setHideGroupParts(3, c.parts);
    facet->hideGroups().setHideGroupEnabled(3, c.enabled);
    MapOverlayItemWrap item = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, false);
    ASSERT_TRUE(overlay->addItem(item));
    EXPECT_EQ(Point(item)->partStates().getPartStates(), c.partStates);
    EXPECT_EQ(item->isItemDisplay(), c.shown);
    EXPECT_EQ(Point(item)->partStates().isPartHidden(0), c.layer0Hidden);
    overlay->clearAll();
    overlay->setMapView(nullptr);
    facet->hideGroups().removeHideGroupOverlay(3, 0xFFFFFFFFull);
  }
}

// A card marker's view host answers the view's current style theme, and
// no theme before the view's first style load.
TEST(CardMarkerViewHostTest, TheThemeIsTheViewsCurrentStyleTheme) {
  KindsTestView view;
  CardMarkerViewHost host(&view);
  // Name and mode start with values that no answer would give, so the checks show that getTheme
  // overwrites both when there is no theme.
  std::string name = "stale";
  int32_t mode = 7;
  host.getTheme(name, mode);
  EXPECT_EQ("", name);
  EXPECT_EQ(0, mode);
  view.setCurrentTheme("night_style", 1);
  host.getTheme(name, mode);
  EXPECT_EQ("night_style", name);
  EXPECT_EQ(1, mode);
  // A host without a view is allowed. The variables still hold "night_style" and 1, so the answer
  // must clear them.
  CardMarkerViewHost none(nullptr);
  none.getTheme(name, mode);
  EXPECT_EQ("", name);
  EXPECT_EQ(0, mode);
}

TEST(PointOverlayHidingTest, HiddenItemGroupsDecideWhichNewItemsAreHidden) {
  KindsTestView view;
  // With facetHides true the parts stay empty, which by itself would hide each new item. `other`
  // is still expected to show, so the overlay's own hidden groups take precedence over the facet's
  // answer.
  for (bool facetHides : {false, true}) {
    SCOPED_TRACE(facetHides);
    auto overlay = vitrel::MakeSmart<MapOverlayProxy>(vitrel::MakeSmart<PolicyPointOverlay>(false).Detach());
    auto* impl = static_cast<PolicyPointOverlay*>(overlay->getImpl());
    impl->hiding = facetHides;
    overlay->setMapView(&view);
    // Automatic ids are off so that the guids 5 and 6 given below are the ones the hidden group is
    // compared with.
    overlay->setAutoItemIds(false);
    overlay->setHiddenItemGroup({5}, 1, true);
    MapOverlayItemWrap named = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, false);
    MapOverlayItemWrap other = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, false);
    named->getImpl()->setGuid(5);
    other->getImpl()->setGuid(6);
    ASSERT_TRUE(overlay->addItem(named));
    ASSERT_TRUE(overlay->addItem(other));
    EXPECT_FALSE(named->isItemDisplay());
    EXPECT_TRUE(other->isItemDisplay());
    overlay->clearAll();

    // Hiding everything (no ids) reaches what the overlay takes later too.
    overlay->setHiddenItemGroup({5}, 1, false);
    overlay->setHiddenItemGroup({}, 2, true);
    MapOverlayItemWrap later = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, false);
    ASSERT_TRUE(overlay->addItem(later));
    // In the round where the facet does not hide, group 2 with its empty id list is the only thing
    // that can hide this item.
    EXPECT_FALSE(later->isItemDisplay());
    overlay->clearAll();
    overlay->setMapView(nullptr);
  }
}

TEST_F(PointOverlayTest, LeavingTheViewReleasesTheItemsThatHoldParts) {
  MapOverlayItemWrap holding = add("holding", 0, 0);
  MapOverlayItemWrap plain = add("plain", 50, 50);
  Point(holding)->partStates().setStateWord(kPointItemStateHoldsParts);
  // A state word that is not zero but lacks the holds-parts state, so a release triggered by just
  // any state would fail the check below.
  Point(plain)->partStates().setStateWord(1u);
  overlay_->setMapView(nullptr);
  EXPECT_EQ(Point(holding)->partStates().getReleaseCount(), 1);
  EXPECT_EQ(Point(plain)->partStates().getReleaseCount(), 0);
  EXPECT_EQ(overlay_->getImpl()->getMapView(), nullptr);
  // Detached already: nothing more to release.
  overlay_->setMapView(nullptr);
  EXPECT_EQ(Point(holding)->partStates().getReleaseCount(), 1);
}

}  // namespace
}  // namespace veld
