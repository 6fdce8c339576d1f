// The collision point layer: marker resolution and item keys, the marker
// and icon collision items with their anchor slots, and the results applied
// back to point items (visibility, card placement with its animation,
// observers, position).
#include "map_modules/collision/controller/collision_point_layer.h"

#include <gtest/gtest.h>

#include "collision/mediator/collision_mediator_constants.h"
#include "map_modules/collision/controller/overlay_collision_constants.h"
#include "map_modules/collision/controller/tests/overlay_collision_test_support.h"

namespace veld {
namespace pointlayertest {

using namespace overlaytest;
using collision::MapCollisionCandidateList;
using collision::MapCollisionGlyphSource;
using collision::MapCollisionResult;

// The definition key that the helpers share. Results are matched by all of it, so define() and
// result() have to use the same three numbers.
constexpr int32_t kGroup = 5;
constexpr int32_t kLayer = 100;
constexpr int32_t kCategory = 3;

// A test first registers a definition with define(), then either reads the items that fill() makes
// or feeds hand-built results to applyResults. The recording mediator keeps the calls for the
// checks.
class PointLayerTest : public ::testing::Test {
 protected:
  PointLayerTest() : mediator(&view), layer(&mediator, &view.facet) {
    // Icon texture 7, which the fake items use unless a test sets another id: 24 by 30 with its
    // anchor at (0.5, 1).
    view.facet.textures[7] = CollisionIconTexture{24, 30, 0.5f, 1.0f};
    overlay = std::make_shared<FakePointOverlay>();
  }

  // Defines (group, layer, category, marker index) with the anchors.
  OverlayCollisionDefinition& define(int32_t markerIndex, std::vector<ItemAnchor> anchors = {}, int32_t dataType = 0,
                                     int32_t mode = 0) {
    OverlayCollisionDefinition d = makeDefinition(kLayer, kCategory, markerIndex);
    d.anchors = std::move(anchors);
    d.dataType = dataType;
    d.mode = mode;
    // The definition's order offset: an item of order 5 ends up at 15.
    d.itemValue = 10;
    mediator.addGroupDefinitions(makeGroup(kGroup), {&d});
    // The reference points at the mediator's definition, not at the local d. A second call with
    // the same marker index puts the new values in force, which several tests rely on.
    return *mediator.findDefinition(kGroup, kLayer, kCategory, markerIndex);
  }

  collision::ICollisionItemPtrVector fill(OverlayCollisionDefinition& definition) {
    std::vector<int32_t> touched;
    // Without a new add call the last batch would be from an earlier fill, so the count decides
    // between it and an empty list.
    const size_t before = mediator.calls.added.size();
    layer.fillCollisionItem(*overlay, definition, touched, 14.0f);
    if (mediator.calls.added.size() == before) return {};
    return mediator.calls.added.back();
  }

  MapCollisionResult result(int32_t guid, int32_t markerIndex, bool shown = true) const {
    MapCollisionResult r;
    r.identity.groupId = kGroup;
    r.identity.layerId = kLayer;
    // A negative guid keeps its low 32 bits only, as in the item keys: -5 becomes 4294967291.
    r.identity.itemId = static_cast<uint32_t>(guid);
    r.identity.keyWord = markerIndex;
    r.identity.flagWord = kCategory;
    r.shown = shown;
    // The zero position leaves the item where it is; a test that wants a move sets another one.
    r.position = {0.0, 0.0, 0.0};
    return r;
  }

  // A result choosing anchor `index` with the placement offset (x, y).
  static void choose(MapCollisionResult& r, int32_t index, int32_t x, int32_t y) {
    collision::MapCollisionPartResult part;
    part.slot = index;
    MapCollisionGlyphSource rect;
    // Placement offsets travel negated in a glyph source, the same way the fill writes them: a
    // target of (6, 9) is stored as (-6, -9).
    rect.offsetX = -x;
    rect.offsetY = -y;
    part.glyphs.push_back(rect);
    // Each call appends a part, so two calls give a result with two choices.
    r.primaryParts.push_back(part);
  }

  FakePointItem& cardItem(int32_t guid) {
    FakePointItem& item = overlay->add(guid);
    item.category = kCategory;
    FakeMarker& m = item.addMarker(0);
    (void)m;
    // Both focus states get the same placements, so a test may switch the focus. Direction 1 has
    // anchor (3, 4), offset (6, 8) and scale 0.5; direction 7 has anchor (1, 2), no offset and
    // scale 1. This helper places no other direction.
    for (bool f : {false, true}) {
      item.marker(0, f)->directions[1] = MapMarkerDirectionPlacement{3, 4, 6, 8, 0.5f};
      item.marker(0, f)->directions[7] = MapMarkerDirectionPlacement{1, 2, 0, 0, 1.0f};
    }
    return item;
  }

  // Declared before the mediator and the layer, which take its address; members are built in this
  // order.
  FakeOverlayView view;
  RecordingOverlayMediator mediator;
  CollisionPointLayer layer;
  std::shared_ptr<FakePointOverlay> overlay;
};

TEST(PointLayerMarkers, RequestedMarkerIndexesResolveAgainstTheItemsMarkers) {
  struct Case {
    std::vector<int32_t> markers;
    bool focus;
    int32_t requested;
    int32_t expected;
  };
  // A request of -1 leaves the choice to the layer; other numbers are taken literally and give -1
  // when no such marker can be used.
  const Case cases[] = {
      {{0, 2}, false, -1, 2},      // 1 first, then 2, then 0
      {{0, 1, 2}, false, -1, 1},   //
      {{0}, false, -1, 0},         //
      {{}, false, -1, -1},         //
      {{0, 2}, false, 2, 2},       //
      {{0, 2}, false, 1, -1},      // the requested marker is missing
      {{0, 1, 2}, false, 4, -1},   // never
      {{0, 1, 2}, false, 3, -1},   // the whole item is no marker
      {{0, 1, 2}, false, -2, -1},  //
  };
  for (const Case& c : cases) {
    FakePointItem item;
    item.focus = c.focus;
    for (int32_t m : c.markers) item.addMarker(m);
    EXPECT_EQ(CollisionPointLayer::resolveMarkerIndex(item, c.requested), c.expected)
        << "requested " << c.requested << " of " << c.markers.size() << " markers";
  }
  // Only the set of the item's focus state counts.
  FakePointItem item;
  // Marker 1 exists for the unfocused state only, so the focused item has nothing to offer.
  item.marker(1, false)->exists = true;
  item.focus = true;
  EXPECT_EQ(CollisionPointLayer::resolveMarkerIndex(item, -1), -1);
}

TEST(PointLayerMarkers, KeysAndDirectionAnchors) {
  // The marker index sits in the upper 32 bits and the guid in the lower; -1 and 0 both leave the
  // upper half empty.
  EXPECT_EQ(makeCollisionItemKey(5, -1), 5u);
  EXPECT_EQ(makeCollisionItemKey(5, 0), 5u);
  EXPECT_EQ(makeCollisionItemKey(5, 2), (2ull << 32) | 5u);
  // A guid of -1 must not be sign-extended, or it would overwrite the marker index.
  EXPECT_EQ(makeCollisionItemKey(-1, 1), (1ull << 32) | 0xFFFFFFFFull);
  // Order keys keep the order of signed sub-orders.
  EXPECT_LT(subOrderKey(-1), subOrderKey(0));
  EXPECT_LT(subOrderKey(0), subOrderKey(5));
  // A plain cast to unsigned would put -1 above the non-negative values; the extremes check that
  // the mapping holds at both ends of the range.
  EXPECT_LT(subOrderKey(INT64_MIN), subOrderKey(-1));
  EXPECT_LT(subOrderKey(5), subOrderKey(INT64_MAX));

  const struct {
    int32_t code;
    float x, y;
  } anchors[] = {{1, 1, 1},    {2, 0, 1},    {3, 0, 0},       {4, 1, 0}, {5, 1, 0.5f}, {6, 0, 0.5f},
                 {7, 0.5f, 1}, {8, 0.5f, 0}, {9, 0.5f, 0.5f}, {0, 0, 1}, {10, 0, 1}};
  for (const auto& a : anchors) {
    // Codes outside 1 to 9 fall back to (0, 1), the same corner as code 2; 0 and 10 test both
    // ends.
    EXPECT_FLOAT_EQ(directionAnchor(a.code).x, a.x) << a.code;
    EXPECT_FLOAT_EQ(directionAnchor(a.code).y, a.y) << a.code;
  }
}

TEST_F(PointLayerTest, AMarkerItemCarriesOneSlotPerPlacedAnchorWithScaledMargins) {
  view.facet.scale = 2.0f;
  FakePointItem& item = cardItem(9);
  item.order = 5;
  item.marker(0, false)->info.scale = 2.0f;
  // Set by hand, so that the check below proves the fill cleared it.
  item.marker(0, false)->dirty = true;
  // Anchor 1 (direction 3) has no placement and gets no slot.
  OverlayCollisionDefinition& d = define(0, {{1, 1, 2, 3, 4}, {3, 9, 9, 9, 9}, {7, 5, 5, 5, 5}});
  auto items = fill(d);
  ASSERT_EQ(items.size(), 1u);
  collision::MapCollisionItem& c = *items[0];
  EXPECT_EQ(c.getTemplateType(), kPointMarkerTemplate);
  EXPECT_EQ(c.getIdentity().itemId, 9u);
  EXPECT_EQ(c.getIdentity().keyWord, 0);
  EXPECT_EQ(c.getIdentity().flagWord, static_cast<uint32_t>(kCategory));
  EXPECT_EQ(c.getOrderKey(), subOrderKey(15)) << "order offset plus the item's order";
  EXPECT_FALSE(item.marker(0, false)->dirty) << "a final marker is no longer dirty";

  MapCollisionCandidateList* lists = c.getCandidateList(true);
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->size(), 1u);
  const auto& slots = (*lists)[0].candidates;
  ASSERT_EQ(slots.size(), 2u);
  // A slot is the anchor's index in the definition, not the place in this list. The skipped anchor
  // leaves a gap, and a result's slot points back to the same anchor.
  EXPECT_EQ(slots[0].slot, 0);
  EXPECT_EQ(slots[1].slot, 2);
  const MapCollisionGlyphSource& r = slots[0].glyphs.at(0);
  EXPECT_FLOAT_EQ(r.anchorX, 3.0f);
  EXPECT_FLOAT_EQ(r.anchorY, 4.0f);
  EXPECT_EQ(r.offsetX, -6);
  EXPECT_EQ(r.offsetY, -8);
  EXPECT_FLOAT_EQ(r.width, 20.0f) << "40 / scale 2";
  EXPECT_FLOAT_EQ(r.height, 10.0f);
  // Margins times posture 2 / placement 0.5, in the order m1, m3, m2, m4.
  EXPECT_EQ(r.left, 4);
  // The factor is 2 / 0.5 = 4: the third margin 3 gives 12 here, the second 2 gives 8 at the top
  // and the fourth 4 gives 16 at the bottom.
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(r.top, 8);
  EXPECT_EQ(r.bottom, 16);
  const MapCollisionGlyphSource& r2 = slots[1].glyphs.at(0);
  EXPECT_EQ(r2.left, 10) << "posture 2 / placement 1";
}

TEST_F(PointLayerTest, APlacementOfScaleZeroOrHugeMarginsStayFinite) {
  view.facet.scale = 3.0f;
  FakePointItem& item = cardItem(9);
  item.marker(0, false)->directions[1].scale = 0.0f;
  item.marker(0, false)->info.scale = 0.0f;  // counts as 1
  OverlayCollisionDefinition& d = define(0, {{1, 5, 6, 7, 8}, {7, INT32_MAX, 0, 0, INT32_MIN}});
  auto items = fill(d);
  ASSERT_EQ(items.size(), 1u);
  const auto& slots = items[0]->getCandidateList(true)->at(0).candidates;
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].glyphs[0].left, 5) << "no division by a zero scale: the margins stay unscaled";
  EXPECT_EQ(slots[0].glyphs[0].bottom, 8);
  // The view scale of 3 does not touch the size. The marker info's scale divides it, and 0 counts
  // as 1 there, so 40 stays 40.
  EXPECT_FLOAT_EQ(slots[0].glyphs[0].width, 40.0f);
  // The anchor with direction 7 has scale 1, so its margins do get scaled; the int32 limits have
  // to come back as the limits.
  EXPECT_EQ(slots[1].glyphs[0].left, INT32_MAX) << "saturated, not wrapped";
  EXPECT_EQ(slots[1].glyphs[0].bottom, INT32_MIN);
}

TEST_F(PointLayerTest, ItemsWithoutAUsableMarkerFallBackToTheIconOrToNothing) {
  struct Case {
    const char* what;
    int32_t category;
    bool markerInfo;
    bool zeroPosition;
    int32_t iconId;
    bool texture;
    bool expectIcon;
    bool expectNone;
  };
  const Case cases[] = {
      {"other category", kCategory + 1, true, false, 7, true, true, false},
      {"no anchor info", kCategory, false, false, 7, true, true, false},
      {"zero position", kCategory, true, true, 7, true, true, false},
      {"icon id 0", kCategory + 1, true, false, 0, true, false, true},
      {"no texture", kCategory + 1, true, false, 7, false, false, true},
  };
  for (const Case& c : cases) {
    // Each case builds its own view and mediator, so the item counts start from zero.
    FakeOverlayView v;
    RecordingOverlayMediator m(&v);
    // The case with icon id 0 gets a texture too: the id alone must stop the icon.
    if (c.texture) v.facet.textures[c.iconId] = CollisionIconTexture{24, 30, 0.5f, 1.0f};
    CollisionPointLayer l(&m, &v.facet);
    FakePointOverlay o;
    FakePointItem& item = o.add(4);
    item.category = c.category;
    item.iconId = c.iconId;
    item.addMarker(0);
    item.marker(0, false)->hasInfo = c.markerInfo;
    // Not exactly zero: coordinates this small have to count as no position.
    if (c.zeroPosition) item.position = {0.00005, 0.0, -0.00005};
    OverlayCollisionDefinition d = makeDefinition(kLayer, kCategory, 0);
    m.addGroupDefinitions(makeGroup(kGroup), {&d});
    std::vector<int32_t> touched;
    l.fillCollisionItem(o, *m.findDefinition(kGroup, kLayer, kCategory, 0), touched, 12.0f);
    if (c.expectNone) {
      EXPECT_EQ(m.calls.addedItemCount(), 0u) << c.what;
      continue;
    }
    ASSERT_EQ(m.calls.addedItemCount(), 1u) << c.what;
    const collision::MapCollisionItem& made = *m.calls.added[0][0];
    EXPECT_EQ(made.getItemType(), kPointIconItemType) << c.what;
    // Icon items carry -1 where marker items carry the marker index.
    EXPECT_EQ(made.getIdentity().keyWord, -1) << c.what;
    // In these cases the marker was wanted but could not be used, so it has to stay dirty; an item
    // of another category is not checked for it.
    if (c.category == kCategory) {
      EXPECT_TRUE(item.marker(0, false)->dirty) << c.what << ": the next fill tries the marker again";
    }
  }
}

TEST_F(PointLayerTest, ItemsOfNegativeGuidsAreRemovedUnderTheKeyTheyWereAddedWith) {
  overlay->add(-5);  // an icon item
  FakePointItem& card = cardItem(-6);
  OverlayCollisionDefinition& d = define(0);
  auto items = fill(d);
  ASSERT_EQ(items.size(), 2u);
  std::set<uint64_t> added;
  for (const auto& c : items) added.insert(c->getIdentity().itemId);
  // With the items gone, the next fill of the same definition has to take back both, in one call.
  overlay->items.clear();
  fill(d);
  ASSERT_EQ(mediator.calls.removed.size(), 1u);
  std::set<uint64_t> removed;
  for (const auto& id : mediator.calls.removed[0]) removed.insert(id.itemId);
  // A key that was sign-extended on one side only would differ here: guid -5 has to be 4294967291
  // in both sets.
  EXPECT_EQ(removed, added);
  (void)card;
}

TEST_F(PointLayerTest, IconSlotsUseTheDirectionAnchorsUnlessEverySlotIsMarked) {
  overlay->add(4);  // category 0: the marker variant never applies
  // Passed to the layer directly as a copy; the lambda's mediator does not register it.
  OverlayCollisionDefinition d = makeDefinition(kLayer, kCategory, 0);
  d.anchors = {{5, 1, 2, 3, 4}, {8, 0, 0, 0, 0}};
  // Runs one fill with the given rectMode. The returned smart pointer keeps the item alive after
  // the lambda's own view and mediator are gone.
  auto items = [&](int32_t rectMode) {
    FakeOverlayView v;
    RecordingOverlayMediator m(&v);
    v.facet.textures[7] = CollisionIconTexture{24, 30, 0.25f, 0.75f};
    CollisionPointLayer l(&m, &v.facet);
    OverlayCollisionDefinition copy = d;
    copy.rectMode = rectMode;
    std::vector<int32_t> touched;
    l.fillCollisionItem(*overlay, copy, touched, 12.0f);
    EXPECT_EQ(m.calls.addedItemCount(), 1u);
    return m.calls.added.at(0).at(0);
  };
  auto anchored = items(0);
  const auto& slots = anchored->getCandidateList(true)->at(0).candidates;
  ASSERT_EQ(slots.size(), 2u);
  // Direction 5 resolves to (1, 0.5) in place of the texture's own (0.25, 0.75).
  EXPECT_FLOAT_EQ(slots[0].glyphs[0].anchorX, 1.0f);
  EXPECT_FLOAT_EQ(slots[0].glyphs[0].anchorY, 0.5f);
  EXPECT_EQ(slots[0].glyphs[0].right, 3) << "unscaled margins, m1 m3 m2 m4";
  EXPECT_FLOAT_EQ(slots[0].glyphs[0].width, 24.0f);

  auto marked = items(1);
  const auto& part = marked->getCandidateList(true)->at(0);
  EXPECT_EQ(part.byte, 1);
  // The two anchors collapse into one slot, which takes the texture's anchor.
  ASSERT_EQ(part.candidates.size(), 1u);
  EXPECT_FLOAT_EQ(part.candidates[0].glyphs[0].anchorX, 0.25f);
  EXPECT_FLOAT_EQ(part.candidates[0].glyphs[0].anchorY, 0.75f);
}

TEST_F(PointLayerTest, UnfinishedMarkersAreRebuiltAtEveryFillAndFocusedItemsGoAhead) {
  FakePointItem& pending = cardItem(1);
  pending.marker(0, false)->info.kind = kPointAnchorKindPendingA;
  FakePointItem& settled = cardItem(2);
  FakePointItem& focused = cardItem(3);
  focused.focus = true;
  OverlayCollisionDefinition& d = define(0);
  auto first = fill(d);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(pending.marker(0, false)->dirty) << "an unfinished marker stays dirty";
  int32_t unfocused = 0;
  int32_t withFocus = 0;
  for (const auto& c : first) {
    if (c->getIdentity().itemId == 2) unfocused = c->getPriority();
    if (c->getIdentity().itemId == 3) withFocus = c->getPriority();
  }
  EXPECT_EQ(withFocus - unfocused, 1000);

  // Cleared by hand to show that the pending kind alone, without the dirty flag, brings the item
  // back into the fill.
  pending.marker(0, false)->dirty = false;
  auto second = fill(d);
  ASSERT_EQ(second.size(), 1u) << "only the unfinished one";
  EXPECT_EQ(second[0]->getIdentity().itemId, 1u);
  (void)settled;
}

TEST_F(PointLayerTest, ResultsSetVisibilityAndMoveTheItemUnlessThePositionIsZero) {
  FakePointItem& item = cardItem(9);
  item.addMarker(1);
  // Marker 1 starts hidden, so the item's own visibility depends on marker 0 alone.
  item.marker(1, false)->collisionVisible = false;
  define(0);
  MapCollisionResult r = result(9, 0, true);
  layer.applyResults(*overlay, {r});
  EXPECT_TRUE(item.marker(0, false)->collisionVisible);
  EXPECT_TRUE(item.wholeNormal);
  EXPECT_TRUE(item.collisionVisible);
  EXPECT_EQ(item.positionSets, 0) << "a result at (0, 0, 0) leaves the item";

  r.shown = false;
  r.position = {116.5, 39.8, 0.0};
  layer.applyResults(*overlay, {r});
  EXPECT_FALSE(item.marker(0, false)->collisionVisible);
  EXPECT_FALSE(item.wholeNormal);
  EXPECT_FALSE(item.collisionVisible);
  EXPECT_EQ(item.positionSets, 1);
  EXPECT_DOUBLE_EQ(item.position.x, 116.5);

  // Another marker still shown keeps the item visible.
  item.marker(1, false)->collisionVisible = true;
  layer.applyResults(*overlay, {r});
  EXPECT_TRUE(item.collisionVisible);
}

TEST_F(PointLayerTest, AMissingDefinitionSkipsOnlyThatResult) {
  FakePointItem& item = cardItem(9);
  FakePointItem& other = cardItem(10);
  define(0);
  MapCollisionResult unknown = result(10, 0);
  // No definition exists for this layer; it comes first in the batch to show that the loop goes
  // on.
  unknown.identity.layerId = kLayer + 1;
  MapCollisionResult known = result(9, 0);
  // The item's category differs from the result's: skipped.
  other.category = kCategory + 1;
  MapCollisionResult wrongCategory = result(10, 0, false);
  layer.applyResults(*overlay, {unknown, known, wrongCategory});
  EXPECT_TRUE(item.collisionVisible) << "the results after the missing definition still apply";
  EXPECT_EQ(item.collisionVisibleCalls, 1);
  EXPECT_EQ(other.collisionVisibleCalls, 0);

  // A definition of mode 1 takes no results.
  FakePointOverlay o;
  FakePointItem& quiet = o.add(9);
  quiet.category = kCategory;
  define(0, {}, 0, kPointModeNoResults);
  layer.applyResults(o, {result(9, 0)});
  EXPECT_EQ(quiet.collisionVisibleCalls, 0);
}

TEST_F(PointLayerTest, AnimatedCardPlacementCarriesTheRelativeStartOnlyWithinOneDirection) {
  struct Case {
    const char* what;
    int32_t currentDirection;
    int32_t current[2];
    int32_t target[2];
    bool animated;
    const char* fromX;
    const char* fromY;
  };
  // The start is relative to the target and the axes subtract the opposite way round: x is 6 - 10
  // = -4, y is 4 - 9 = -5. Slot 0 is direction 1, so a marker now at 7 changes direction and gets
  // no animation.
  const Case cases[] = {
      {"offset change in one direction", 1, {10, 4}, {6, 9}, true, "-4", "-5"},
      {"direction change", 7, {10, 4}, {6, 9}, false, "", ""},
      {"no change", 1, {6, 9}, {6, 9}, false, "", ""},
  };
  const std::vector<ItemAnchor> anchors = {{1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    FakePointOverlay o;
    FakePointItem& item = o.add(9);
    item.category = kCategory;
    item.addMarker(0);
    FakeMarker& normal = *item.marker(0, false);
    normal.direction = c.currentDirection;
    normal.offset[0] = c.current[0];
    normal.offset[1] = c.current[1];
    define(0, anchors, kCollisionDataTypeAnimated);
    MapCollisionResult r = result(9, 0);
    choose(r, 0, c.target[0], c.target[1]);
    layer.applyResults(o, {r});
    ASSERT_EQ(normal.placements.size(), 1u) << c.what;
    const FakeMarker::Placement& p = normal.placements[0];
    // The anchor's direction code, not the slot number 0.
    EXPECT_EQ(p.direction, 1) << c.what;
    EXPECT_EQ(p.x, c.target[0]) << c.what;
    EXPECT_EQ(p.y, c.target[1]) << c.what;
    if (c.animated) {
      EXPECT_EQ(p.params.at("collisionshowanimation"), "show") << c.what;
      EXPECT_EQ(p.params.at("collisionFromX"), c.fromX) << c.what;
      EXPECT_EQ(p.params.at("collisionFromY"), c.fromY) << c.what;
    } else {
      EXPECT_TRUE(p.params.empty()) << c.what;
    }
    // An unfocused item's placement goes to the focus set as well.
    ASSERT_EQ(item.marker(0, true)->placements.size(), 1u) << c.what;
    EXPECT_EQ(item.marker(0, true)->placements[0].params, p.params) << c.what;
  }

  // A focused item's placement goes to the focus set only.
  FakePointOverlay o;
  FakePointItem& item = o.add(9);
  item.category = kCategory;
  item.focus = true;
  item.addMarker(0);
  define(0, anchors, kCollisionDataTypeAnimated);
  MapCollisionResult r = result(9, 0);
  choose(r, 1, 2, 3);
  layer.applyResults(o, {r});
  EXPECT_EQ(item.marker(0, true)->placements.size(), 1u);
  EXPECT_TRUE(item.marker(0, false)->placements.empty());

  // Without the animated data type: one placement, no parameters.
  FakePointOverlay plain;
  FakePointItem& still = plain.add(9);
  still.category = kCategory;
  still.addMarker(0);
  still.marker(0, false)->direction = 1;
  still.marker(0, false)->offset[0] = 10;
  define(0, anchors, 0);
  MapCollisionResult s = result(9, 0);
  choose(s, 0, 6, 9);
  layer.applyResults(plain, {s});
  ASSERT_EQ(still.marker(0, false)->placements.size(), 1u);
  EXPECT_TRUE(still.marker(0, false)->placements[0].params.empty());
  EXPECT_TRUE(still.marker(0, true)->placements.empty());
}

TEST_F(PointLayerTest, ARefusedPlacementTellsTheObserversOncePerNewDirection) {
  FakePointItem& item = cardItem(9);
  // The marker refuses the placement, which is what makes the layer turn to the observers.
  item.marker(0, false)->takesPlacement = false;
  define(0, {{1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}});
  MapCollisionResult r = result(9, 0);
  choose(r, 1, 0, 0);
  layer.applyResults(*overlay, {r});
  // The same slot a second time must not notify again.
  layer.applyResults(*overlay, {r});
  ASSERT_EQ(view.facet.notifications.size(), 1u);
  EXPECT_EQ(view.facet.notifications[0].guid, 9);
  EXPECT_EQ(view.facet.notifications[0].direction, 7);
  EXPECT_EQ(view.facet.notifications[0].iconId, 7);
  // The slot index is remembered, not the direction code 7.
  EXPECT_EQ(layer.reportedSlot(9), 1);

  MapCollisionResult back = result(9, 0);
  choose(back, 0, 0, 0);
  layer.applyResults(*overlay, {back});
  EXPECT_EQ(view.facet.notifications.size(), 2u);

  // Without observers nothing is recorded and nothing sent.
  view.facet.hasObservers = false;
  layer.applyResults(*overlay, {r});
  EXPECT_EQ(view.facet.notifications.size(), 2u);
  // Still the slot of the last notification: the choice of slot 1 made without observers left no
  // trace.
  EXPECT_EQ(layer.reportedSlot(9), 0);

  // A single anchor never notifies; a negative chosen index is no choice.
  view.facet.hasObservers = true;
  define(0, {{7, 0, 0, 0, 0}});
  MapCollisionResult single = result(9, 0);
  choose(single, 0, 0, 0);
  choose(single, -1, 0, 0);
  layer.applyResults(*overlay, {single});
  EXPECT_EQ(view.facet.notifications.size(), 2u);
}

}  // namespace pointlayertest
}  // namespace veld
