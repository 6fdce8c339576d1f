/*
 * Checks a deep-info overlay item on its own, with a fake host standing in for the map view. The
 * fixture gives the item an owning overlay, attaches a marker whose card is written as inline XML,
 * and lays it out against the host. Layout passes read the host's zoom and projection and send
 * publish or withdraw codes back, which the host logs in order. Tests then change one input, such
 * as visibility, zoom, a click point or a collision result, and compare that log or the item's
 * getters. The host has to be set on the marker before the first layout, and has to outlive the
 * item.
 */
#include "overlay/point/map_deepinfo_overlay_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

// The size of the test cards (their layouts' boxes at density 1).
constexpr float kCardBoxWidth = 128.0f;
constexpr float kCardBoxHeight = 32.0f;

constexpr double kItemLon = 116.39;
constexpr double kItemLat = 39.91;

// Zoom 10, 800 x 600 pixels, (kItemLon, kItemLat) at the view's centre.
class CenteredHost : public ICardMarkerHost {
 public:
  // Stores the item's own projected point as the origin, so that projectWorld cancels it and the
  // item lands at exactly (400, 300).
  CenteredHost() { LonLatToPixel20(kItemLon, kItemLat, originX, originY); }
  bool getCurrentZoom(float& out) override {
    out = zoom;
    return true;
  }
  void getTheme(std::string& name, int32_t& mode) override {
    name.clear();
    mode = 0;
  }
  ThemeHandlerFactory* getThemeHandlerFactory() override { return nullptr; }
  float getDensity() override { return 1.0f; }
  void getViewSize(int32_t& width, int32_t& height) override {
    width = 800;
    height = 600;
  }
  // A plain shift without any zoom scaling: a point 10 units right of the origin lands at x = 410
  // whatever the zoom. Tests can therefore change the zoom to cross a display range without moving
  // the card on the screen.
  bool projectWorld(double x, double y, double, double& sx, double& sy) override {
    sx = x - originX + 400.0;
    sy = y - originY + 300.0;
    return true;
  }
  // Keeps just the code and drops the record. Tests compare the whole sequence, so a repeated
  // publish or withdraw shows up as an extra entry.
  void setCardRecord(int32_t code, const CardMarkerRecord&) override { codes.push_back(code); }
  // Answers 0 and leaves the output arguments untouched; the cards in these tests have text and no
  // marker texture.
  int32_t findMarkerTexture(int32_t, vitrel::SmartPtr<vitrel::Texture>&, int32_t&, int32_t&, int32_t&) override {
    return 0;
  }
  ICardTemplateCache* getCardTemplateCache() override { return nullptr; }
  double originX = 0.0;
  double originY = 0.0;
  // Written by tests between layouts to move the item into or out of its display range.
  float zoom = 10.0f;
  std::vector<int32_t> codes;
};

// Members are destroyed in reverse order of declaration, so the host, declared first, goes last.
// The marker inside the item keeps a pointer to it.
class DeepInfoItemTest : public ::testing::Test {
 protected:
  DeepInfoItemTest()
      : overlay(vitrel::MakeSmart<MapBaseOverlay>(0, false)),
        item(vitrel::MakeSmart<MapDeepInfoOverlayItem>(5, false)) {
    // These levels bound what the item accepts later: the display level test expects its range to
    // be cut to 3 to 20.
    overlay->Attributes().setDisplayLevels(3.0, 20.0);
    item->setOwner(overlay.Get());
  }
  // Runs before the members are destroyed, so the item is detached while its overlay still exists.
  ~DeepInfoItemTest() override { item->setOwner(nullptr); }
  // Attaches a marker with a card at (kItemLon, kItemLat) and lays it out once.
  MapDeepInfoCardMarker& attachCard() {
    std::unique_ptr<MapDeepInfoMarker> marker = MapDeepInfoOverlayItem::createMarker(1, false);
    marker->implementation()->setHost(&host);
    CardMarkerInfo info;
    // The group card's view shows the card's state.
    info.xml = "<div style='width:128px;height:32px'><label id='group-card'>open</label></div>";
    marker->setCardMarkerInfo(info, 1.0f);
    // The item takes ownership here and the local pointer is empty afterwards, hence the access
    // through getMarker below.
    item->setMarker(std::move(marker));
    item->setPosition(Coord3D<double>{kItemLon, kItemLat, 0.0}, 0);
    item->layoutInZoomRange(nullptr, 0);
    // The reference points into the marker the item owns. It is valid until setMarker replaces or
    // drops that marker.
    return *item->getMarker()->implementation();
  }

  CenteredHost host;
  vitrel::SmartPtr<MapBaseOverlay> overlay;
  vitrel::SmartPtr<MapDeepInfoOverlayItem> item;
};

TEST_F(DeepInfoItemTest, DisplayLevelIsNarrowedToTheOwner) {
  // The range 2 to 25 sticks out of the owner's 3 to 20 at both ends, so both are cut, and the
  // call answers 1.
  EXPECT_EQ(item->setDisplayLevel(2.0, 25.0), 1);
  double minLevel = 0.0;
  double maxLevel = 0.0;
  item->getDisplayLevel(minLevel, maxLevel);
  EXPECT_DOUBLE_EQ(minLevel, 3.0);
  EXPECT_DOUBLE_EQ(maxLevel, 20.0);
  // This range lies wholly inside the owner's and is taken unchanged.
  item->setDisplayLevel(5.0, 12.0);
  item->getDisplayLevel(minLevel, maxLevel);
  EXPECT_DOUBLE_EQ(minLevel, 5.0);
  EXPECT_DOUBLE_EQ(maxLevel, 12.0);
}

TEST_F(DeepInfoItemTest, SetPositionByCoordinateType) {
  item->setPosition(Coord3D<double>{10.0, 20.0, 5.0}, 0);
  Coord3D<double> out;
  item->getPosition(out, kOverlayCoordLonLat, false);
  EXPECT_DOUBLE_EQ(out.x, 10.0);
  EXPECT_DOUBLE_EQ(out.z, 5.0);

  double px = 0.0;
  double py = 0.0;
  LonLatToPixel20(kItemLon, kItemLat, px, py);
  // A zero x is refused for type 1, so the longitude of 10 set above has to survive.
  item->setPosition(Coord3D<double>{0.0, py, 1.0}, 1);
  item->getPosition(out, kOverlayCoordLonLat, false);
  EXPECT_DOUBLE_EQ(out.x, 10.0) << "type 1 with x = 0 keeps the position";
  // The pixel pair is converted back to degrees, hence the tolerance. The height of 1 passed here
  // is not taken; the 5 from the type 0 call remains.
  item->setPosition(Coord3D<double>{px, py, 1.0}, 1);
  item->getPosition(out, kOverlayCoordLonLat, false);
  EXPECT_NEAR(out.x, kItemLon, 1e-5);
  EXPECT_NEAR(out.y, kItemLat, 1e-5);
  EXPECT_DOUBLE_EQ(out.z, 5.0) << "the height stays";
  // Pixel x = 0 is the world's left edge, where the longitude may come out as -180 or 180, so the
  // sign is dropped.
  item->setPosition(Coord3D<double>{0.0, py, 1.0}, 2);
  item->getPosition(out, kOverlayCoordLonLat, false);
  EXPECT_NEAR(std::fabs(out.x), 180.0, 1e-5) << "type 2 converts even for x = 0";
}

TEST_F(DeepInfoItemTest, ClickAnswersTheSelectionAndRelatedIds) {
  MapDeepInfoCardMarker& marker = attachCard();
  ASSERT_NE(marker.currentCard(), nullptr);
  // The answer is compared as exact text, so key order and spelling count. Each part appears only
  // when it has content: an empty id list leaves out the polymer part, and card text that is not
  // JSON leaves out the selection while the ids still answer.
  const struct {
    const char* cardText;
    std::vector<int32_t> related;
    const char* expected;
  } cases[] = {
      {R"({"poi":"B0"})", {12, 15}, R"({"deepInfoSelected":{"poi":"B0"},"polymer":{"releateId":[12,15]}})"},
      {R"({"poi":"B0"})", {}, R"({"deepInfoSelected":{"poi":"B0"}})"},
      {"not json", {7}, R"({"polymer":{"releateId":[7]}})"},
  };
  for (const auto& c : cases) {
    marker.currentCard()->views().setClickEventText(c.cardText);
    item->setRelatedIds(c.related);
    ItemClickResult result;
    // Both fields start non-zero to tell them apart: a hit leaves resultA at 3 but resets resultB
    // from 9 to 0.
    result.resultA = 3;
    result.resultB = 9;
    ASSERT_TRUE(item->hitTestDefault(400.0, 300.0, 0, result)) << c.cardText;
    EXPECT_EQ(result.textA, c.expected);
    EXPECT_EQ(result.resultA, 3);
    EXPECT_EQ(result.resultB, 0);
  }
  ItemClickResult miss;
  // The card covers about x 336 to 464 and y 284 to 316, so (5, 5) is well outside it.
  EXPECT_FALSE(item->hitTestDefault(5.0, 5.0, 0, miss));
  // The point that hit before now misses, so the clickable flag alone decides.
  item->setClickable(false);
  EXPECT_FALSE(item->hitTestDefault(400.0, 300.0, 0, miss));
}

TEST_F(DeepInfoItemTest, LayoutOnlyInsideTheDisplayRange) {
  // The range and zoom are set before attachCard because that helper already runs a layout, and
  // its publish is the first code checked.
  item->setDisplayLevel(8.0, 20.0);
  host.zoom = 8.0f;  // the minimum counts as inside
  attachCard();
  EXPECT_EQ(host.codes, (std::vector<int32_t>{kCardRecordPublish}));
  host.zoom = 12.0f;
  item->layoutInZoomRange(nullptr, 0);
  EXPECT_EQ(host.codes.size(), 1u) << "shown and not dirty: nothing new";
  // Just below the minimum of 8, which is enough to withdraw the card.
  host.zoom = 7.9f;
  item->layoutInZoomRange(nullptr, 0);
  EXPECT_EQ(host.codes.back(), kCardRecordWithdraw);
}

// The item withdraws its card's record whenever it skips the card (hidden,
// hidden by the collision pass, out of its display range); the record is sent
// again once the card is back, with nothing else changed.
TEST_F(DeepInfoItemTest, ACardTheItemSkippedIsPublishedAgainWhenItComesBack) {
  const struct {
    const char* path;
    // Plain function pointers suffice because the lambdas capture nothing; the item and host are
    // passed in.
    void (*leave)(MapDeepInfoOverlayItem&, CenteredHost&);
    void (*back)(MapDeepInfoOverlayItem&, CenteredHost&);
  } cases[] = {
      {"item hidden and shown", [](MapDeepInfoOverlayItem& i, CenteredHost&) { i.setItemVisible(false); },
       [](MapDeepInfoOverlayItem& i, CenteredHost&) { i.setItemVisible(true); }},
      {"collided away and back", [](MapDeepInfoOverlayItem& i, CenteredHost&) { i.setItemDisplay(false); },
       [](MapDeepInfoOverlayItem& i, CenteredHost&) { i.setItemDisplay(true); }},
      {"out of the item's range and back", [](MapDeepInfoOverlayItem&, CenteredHost& h) { h.zoom = 7.0f; },
       [](MapDeepInfoOverlayItem&, CenteredHost& h) { h.zoom = 10.0f; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    host.codes.clear();
    item->setDisplayLevel(8.0, 20.0);
    // Only the first case attaches a marker. Later cases reuse it, so each one also relies on the
    // previous case having brought the card back.
    if (item->getMarker() == nullptr) attachCard();
    item->layoutInZoomRange(nullptr, 0);
    ASSERT_TRUE(item->getMarker()->implementation()->isPublished()) << "the card is on the map to begin with";
    host.codes.clear();

    c.leave(*item, host);
    // Laid out twice on purpose: the second pass must not send another withdraw. The same holds
    // for the publish after the return.
    item->layoutInZoomRange(nullptr, 0);
    item->layoutInZoomRange(nullptr, 0);
    EXPECT_EQ(host.codes, (std::vector<int32_t>{kCardRecordWithdraw}));
    c.back(*item, host);
    item->layoutInZoomRange(nullptr, 0);
    item->layoutInZoomRange(nullptr, 0);
    // The log was not cleared after leaving, so this covers the whole round trip, one withdraw
    // followed by one publish.
    EXPECT_EQ(host.codes, (std::vector<int32_t>{kCardRecordWithdraw, kCardRecordPublish}));
  }
}

// A card's step in the frame pass (the overlay's sole writer): a card the
// app made thread-safe takes its owner's mutex once for the whole step (each
// of its setters and its layout lock on their own otherwise); any other
// takes it not at all.
TEST(DeepInfoCardFrameLockTest, AThreadSafeCardsStepTakesItsOwnersMutexOnce) {
  struct Case {
    const char* name;
    bool threadSafe;
    int locks;
  };
  const Case cases[] = {
      {"a card made thread-safe", true, 1},
      {"a plain card", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CenteredHost host;
    vitrel::SmartPtr<MapBaseOverlay> overlay = vitrel::MakeSmart<MapBaseOverlay>(0, c.threadSafe);
    overlay->Attributes().setDisplayLevels(3.0, 20.0);
    auto mutex = std::make_shared<point_test::CountingMutex>();
    // The counting mutex replaces the overlay's own, so locks taken through the owner become
    // visible to the test.
    overlay->adoptMutex(mutex);
    vitrel::SmartPtr<MapDeepInfoOverlayItem> item = vitrel::MakeSmart<MapDeepInfoOverlayItem>(5, c.threadSafe);
    item->setOwner(overlay.Get());
    std::unique_ptr<MapDeepInfoMarker> marker = MapDeepInfoOverlayItem::createMarker(1, c.threadSafe);
    marker->implementation()->setHost(&host);
    CardMarkerInfo info;
    // The group card's view shows the card's state.
    info.xml = "<div style='width:128px;height:32px'><label id='group-card'>open</label></div>";
    marker->setCardMarkerInfo(info, 1.0f);
    item->setMarker(std::move(marker));
    item->setPosition(Coord3D<double>{kItemLon, kItemLat, 0.0}, 0);
    // The first frame builds and publishes the card, the second finds it unchanged. The lock count
    // has to be the same for both.
    for (int frame = 0; frame < 2; ++frame) {
      // Clears the locks taken by the setup calls or the previous frame, so only this frame's step
      // is counted.
      mutex->locks.store(0);
      {
        // The scope marks this thread's pass as the overlay's sole writer. It closes before the
        // count is read, so anything it locks on entry or exit is included.
        MapBaseOverlayItem::SoleWriterScope pass(overlay.Get());
        item->layoutInZoomRange(nullptr, 0);
      }
      EXPECT_EQ(mutex->locks.load(), c.locks) << "frame " << frame;
    }
    // Guards against a lock count that looks right merely because the layout was skipped.
    EXPECT_EQ(host.codes, (std::vector<int32_t>{kCardRecordPublish})) << "the card was laid out";
    item->setOwner(nullptr);
  }
}

TEST_F(DeepInfoItemTest, CollisionResultsReachTheCard) {
  MapDeepInfoCardMarker& impl = attachCard();
  MapDeepInfoMarker& marker = *item->getMarker();
  // This value is the marker's key in collision data: fillCardRects hands it out as groupData, and
  // result entries starting with 9 are meant for this marker.
  marker.setValue28(9);
  // A card for display state 1, which the group's card event selects.
  CardMarkerInfo selected;
  selected.xml = "<div id='selected' style='width:128px;height:32px'><label id='group-card'>closed</label></div>";
  selected.markerState = 1;
  marker.setCardMarkerInfo(selected, 1.0f);
  item->setCandidatePositions({{1.0, 2.0, 0.0}, {3.0, 4.0, 0.0}}, false);
  item->setCandidatePositions({}, true);  // ignored
  std::vector<Coord3D<double>> candidates;
  item->getCandidatePositions(candidates, false);
  ASSERT_EQ(candidates.size(), 2u);

  // The card's rectangle (128 x 32 around the view centre) as one sub-item
  // carrying the marker's value28.
  std::vector<DeepInfoCollisionSubItem> subs;
  ASSERT_TRUE(item->fillCardRects(subs, true));
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_FLOAT_EQ(subs[0].width, kCardBoxWidth);
  EXPECT_FLOAT_EQ(subs[0].height, kCardBoxHeight);
  EXPECT_EQ(subs[0].groupData, 9);
  EXPECT_EQ(subs[0].viewId, 0);
  std::vector<DeepInfoCollisionSubItem> none;
  // Still answers true with an empty list, unlike the case without a marker, which answers false.
  EXPECT_TRUE(item->fillCardRects(none, false));
  EXPECT_TRUE(none.empty()) << "no sub-items without detail";

  DeepInfoCollisionResult result;
  result.visible = true;
  // Picks the second candidate, (3, 4), which the item's position is compared with below.
  result.chosenIndex = 1;
  result.subResultCount = 2;
  // An entry holds the marker's key, a view and a value. View 4 with value 1 is applied first,
  // then view 5 with -1 from the secondary list, so the latter pair is what remains.
  result.primary = {{9, 4, 1}};
  result.secondary = {{9, 5, -1}};
  // Hidden beforehand, so that being visible afterwards can only come from the result.
  marker.setVisible(false, false);
  item->applyCollisionResult(result, "group-card");
  EXPECT_TRUE(item->isItemDisplay());
  EXPECT_TRUE(marker.isVisible());
  EXPECT_EQ(marker.getStateIndex(), 1);
  CMapCardComponent* card = impl.currentCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->record().lastXml(), selected.xml);
  // The group card's view of the shown card was asked for its state, and
  // the card of the selected state took it.
  std::string state;
  // The second card's own label says closed. Reading open from it shows that the first card's text
  // was carried over when the state changed from 0 to 1.
  ASSERT_TRUE(marker.queryCard("group-card", state));
  EXPECT_EQ(state, "open");
  // Both lists reach the card, the last one ending the update.
  EXPECT_EQ(card->display().displayStateView(), 5);
  EXPECT_EQ(card->display().displayStateValue(), -1);
  Coord3D<double> out;
  item->getPosition(out, kOverlayCoordLonLat, false);
  EXPECT_DOUBLE_EQ(out.x, 3.0);
  EXPECT_DOUBLE_EQ(out.y, 4.0);

  // Without sub-results no card event runs; an out-of-range index keeps
  // the position.
  result.subResultCount = 0;
  // One past the last index of the two candidates, so the position stays at (3, 4).
  result.chosenIndex = 2;
  item->applyCollisionResult(result, "group-card");
  EXPECT_EQ(marker.getStateIndex(), 0);
  ASSERT_TRUE(marker.queryCard("group-card", state));
  EXPECT_EQ(state, "open");
  item->getPosition(out, kOverlayCoordLonLat, false);
  EXPECT_DOUBLE_EQ(out.x, 3.0);

  // A hidden result hides the item and leaves the card alone.
  result.visible = false;
  // A valid index this time: candidate 0 would give x = 1, so the unchanged 3 shows that a hidden
  // result does not move the item.
  result.chosenIndex = 0;
  item->applyCollisionResult(result, "group-card");
  EXPECT_FALSE(item->isItemDisplay());
  item->getPosition(out, kOverlayCoordLonLat, false);
  EXPECT_DOUBLE_EQ(out.x, 3.0);
}

TEST_F(DeepInfoItemTest, OverlayCollisionResultsTakeOnlyThisMarkersStates) {
  EXPECT_FALSE(item->applyOverlayCollisionResult(DeepInfoCollisionResult(), 3)) << "no marker";
  std::vector<DeepInfoCollisionSubItem> subs;
  EXPECT_FALSE(item->fillCardRects(subs, true)) << "no marker";
  MapDeepInfoCardMarker& impl = attachCard();
  MapDeepInfoMarker& marker = *item->getMarker();
  marker.setValue28(9);
  DeepInfoCollisionResult result;
  result.groupId = 3;
  // The entry for key 8 comes last, so if it were not filtered out it would overwrite view 6 and
  // value 2 with 7 and 3.
  result.primary = {{9, 6, 2}, {8, 7, 3}};
  marker.setVisible(false, false);
  marker.setSubStateOverride(true);
  EXPECT_TRUE(item->applyOverlayCollisionResult(result, 3));
  EXPECT_FALSE(marker.isVisible()) << "a result of the item's own group leaves the visibility";
  EXPECT_FALSE(marker.getSubStateOverride());
  EXPECT_EQ(impl.currentCard()->display().displayStateView(), 6) << "the entry for marker 8 is skipped";
  EXPECT_EQ(impl.currentCard()->display().displayStateValue(), 2);
  // The same result with a group id of 4 instead of 3 no longer counts as the item's own, and now
  // the marker becomes visible.
  EXPECT_TRUE(item->applyOverlayCollisionResult(result, 4));
  EXPECT_TRUE(marker.isVisible());
}

TEST_F(DeepInfoItemTest, SetMarkerReplacesAndDetaches) {
  EXPECT_FALSE(item->isIntersectCircle(400.0, 300.0, 0)) << "no marker";
  // The returned reference is left unused because setMarker(nullptr) below ends the marker's life.
  attachCard();
  EXPECT_TRUE(item->isIntersectCircle(400.0, 300.0, 0));
  EXPECT_TRUE(item->getMarker()->implementation()->isPublished());
  item->setMarker(nullptr);
  EXPECT_EQ(item->getMarker(), nullptr);
  // The withdraw has to reach the host during the detach itself, since no layout runs after it.
  EXPECT_EQ(host.codes.back(), kCardRecordWithdraw) << "detaching withdraws the card";
}

}  // namespace
}  // namespace veld
