/*
 * Checks how a collision item turns its settings into shapes: point boxes, line placements with
 * slot masks, polyline and area boxes, and the result record read back at the end. The tests
 * follow one path: build an item with a helper, set its values, then call onRegistered directly or
 * go through prepare, and read the active shape. Settings have to be in place before that step,
 * because the shapes are read right after it. Expected numbers are mostly derived from a 40 x 20
 * own box and 10 x 10 glyphs.
 */
#include "collision/core/collision_item.h"

#include <gtest/gtest.h>

#include "collision/core/tests/collision_test_support.h"
#include "render/base/ref_counted.h"

namespace veld {
namespace collision {
namespace {

using testing::makeParam;
using testing::makePointItem;
using testing::OrthoProxy;
using testing::prepare;

void expectRect(const CollisionRect& r, float l, float t, float rr, float b) {
  EXPECT_FLOAT_EQ(r.left, l);
  EXPECT_FLOAT_EQ(r.top, t);
  EXPECT_FLOAT_EQ(r.right, rr);
  EXPECT_FLOAT_EQ(r.bottom, b);
}

// The anchor of one half in both directions makes the glyph's centre its reference point, so
// changing its size should leave the centre in place.
MapCollisionGlyphSource glyph(float w, float h) {
  MapCollisionGlyphSource g;
  g.anchorX = g.anchorY = 0.5f;
  g.width = w;
  g.height = h;
  return g;
}

// Builds one candidate per slot, in the order given, each holding a single 10 x 10 glyph. Slot
// values are passed through unchecked, which lets tests offer slots out of range.
MapCollisionCandidatePart partWithSlots(std::initializer_list<int32_t> slots) {
  MapCollisionCandidatePart part;
  for (int32_t slot : slots) {
    MapCollisionCandidate c;
    c.slot = slot;
    c.glyphs.push_back(glyph(10, 10));
    part.candidates.push_back(c);
  }
  return part;
}

// Makes an item with group 1, layer 2 and id 3. The default flags ask for the first shape; the
// value 3 is used where a test also reads the second one. Adopt takes over the reference that the
// new object starts with, so no extra count remains.
ICollisionItemPtr makeLineItem(int32_t templateType, int32_t shapeFlags = 1) {
  ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(templateType, 1, shapeFlags));
  item->setIdentity(1, 2, 3, -1, 0);
  MapCollisionPointData* d = item->getPointData();
  d->width = 40;
  d->height = 20;
  return item;
}

// The cast is unchecked, so this is valid just for items whose active shape is a line shape, and
// it needs template data to exist.
CollisionLineShape& lineShape(const ICollisionItemPtr& item) {
  return *static_cast<CollisionLineShape*>(item->getTemplateData()->activeShape);
}

TEST(CollisionItemTest, PointBoxFollowsAnchorSizeAndInsets) {
  MapCollisionLayerDefinition layer;
  OrthoProxy proxy;
  const MapCollisionParam param = makeParam(&proxy);
  // Mode 0 takes the position as pixels; mode 3 goes through the proxy.
  for (int32_t mode : {0, 3}) {
    ICollisionItemPtr item = makePointItem(1, 100, 100, 40, 20);
    // The proxy maps world 1200 to pixel 100, so both modes must arrive at the same box.
    if (mode == 3) item->setWorldPosition(1200, 1200, 0);
    item->setProjectionMode(mode);
    MapCollisionPointData* d = item->getPointData();
    d->left = 2;
    d->right = 2;
    d->top = 3;
    d->bottom = 3;
    ASSERT_TRUE(prepare(*item, layer, param)) << mode;
    // 40 x 20 centred on (100, 100) spans 80 to 120 and 90 to 110; insets of 2 at the sides and 3
    // at top and bottom leave 82, 93, 118, 107.
    expectRect(d->boxShape()->primaryBox, 82, 93, 118, 107);
    // A pixel position is settled after one build, while a projected one stays dirty so that it is
    // computed again for the next view.
    EXPECT_EQ(d->geometryDirty, mode != 0);
  }
}

TEST(CollisionItemTest, ItemIsCountedAndOwnsItsTemplate) {
  ICollisionItemPtr item = makePointItem(1, 0, 0, 1, 1);
  // Counts start at a bias, not at 1, so a single owner reads as the bias itself and a second
  // pointer adds one.
  EXPECT_EQ(item->GetRefCount(), vitrel::kRefCountBias);
  ICollisionItemPtr second = item;
  EXPECT_EQ(item->GetRefCount(), vitrel::kRefCountBias + 1);
  // No template for an unknown type: every setter is a no-op.
  ICollisionItemPtr unknown = ICollisionItemPtr::Adopt(new MapCollisionItem(5, 1));
  EXPECT_EQ(unknown->getTemplateData(), nullptr);
  unknown->setPriority(3, 1);
  unknown->setLinePoints({{1, 2, 3}}, 4);
  EXPECT_EQ(unknown->getPriority(), 0);
}

TEST(CollisionItemTest, LevelRangeComparesWholeLevels) {
  MapCollisionLayerDefinition layer;
  struct Case {
    float level;
    bool shown;
  };
  // The range 15.9 to 16.0 acts as 15 to 16 and the level is cut to its whole part too: 15.2
  // counts as 15 and is shown although it is below 15.9, 16.9 counts as 16, and 14.9 falls to 14
  // and is out.
  const Case cases[] = {{15.2f, true}, {16.0f, true}, {16.9f, true}, {17.0f, false}, {14.9f, false}};
  for (const Case& c : cases) {
    ICollisionItemPtr item = makePointItem(1, 100, 100, 10, 10);
    item->setLevelRange(15.9f, 16.0f);
    EXPECT_EQ(prepare(*item, layer, makeParam(nullptr, c.level)), c.shown) << c.level;
    EXPECT_EQ(item->getTemplateData()->activeShape->visible, c.shown);
  }
  // Without a layer definition nothing is shown.
  ICollisionItemPtr orphan = makePointItem(1, 100, 100, 10, 10);
  // Registered by hand, since prepare would supply the layer definition whose absence is being
  // tested.
  orphan->getTemplateData()->onRegistered();
  EXPECT_FALSE(orphan->getTemplateData()->buildCollisionData(makeParam(nullptr), 0.0f));
}

TEST(CollisionItemTest, SlotMasksOfPrimaryAndSecondaryPlacements) {
  struct Case {
    std::initializer_list<int32_t> primarySlots;
    size_t primaryCount;
    std::vector<uint32_t> secondaryMasks;
  };
  // Slot 5 is beyond the slot count; slots outside 0..31 never count.
  const Case cases[] = {
      {{0, 1, 5}, 2, {1}},
      {{1}, 1, {}},
      {{-1, 40, 0}, 1, {1}},
  };
  for (const Case& c : cases) {
    ICollisionItemPtr item = makeLineItem(kTemplateLine);
    item->setSlotCount(4);
    item->getCandidateList(true)->push_back(partWithSlots(c.primarySlots));
    item->getCandidateList(false)->push_back(partWithSlots({1}));
    item->getTemplateData()->onRegistered();
    const CollisionLineShape& s = lineShape(item);
    ASSERT_EQ(s.primaryPlacements.size(), c.primaryCount);
    // The bit follows the placement's index among the kept ones, not its slot number: the case
    // with slot 1 alone expects mask 1, not 2.
    for (size_t i = 0; i < c.primaryCount; ++i) EXPECT_EQ(s.primaryPlacements[i].slotMask, 1u << i);
    ASSERT_EQ(s.secondaryPlacements.size(), c.secondaryMasks.size());
    for (size_t i = 0; i < c.secondaryMasks.size(); ++i) {
      EXPECT_EQ(s.secondaryPlacements[i].slotMask, c.secondaryMasks[i]);
    }
  }
  // A large slot count does not let slot 40 shift past the mask's width.
  ICollisionItemPtr wide = makeLineItem(kTemplateLine);
  wide->setSlotCount(64);
  // A count of 64 would admit both slots, but 31 is the highest bit of a 32-bit mask, so one
  // placement is left. The candidate's glyph is the last box of that placement.
  wide->getCandidateList(true)->push_back(partWithSlots({40, 31}));
  wide->getTemplateData()->onRegistered();
  ASSERT_EQ(lineShape(wide).primaryPlacements.size(), 1u);
  EXPECT_EQ(lineShape(wide).primaryPlacements[0].glyphBoxes.back().slot, 31);
}

TEST(CollisionItemTest, WithoutCandidatesTheOwnBoxIsTheOnlyPlacement) {
  for (bool included : {true, false}) {
    ICollisionItemPtr item = makeLineItem(kTemplateLine);
    item->getPointData()->ownBoxIncluded = included;
    // Two parts give no candidate placement.
    item->getCandidateList(true)->push_back(partWithSlots({0}));
    item->getCandidateList(true)->push_back(partWithSlots({1}));
    item->setSlotCount(4);
    item->getTemplateData()->onRegistered();
    const CollisionLineShape& s = lineShape(item);
    ASSERT_EQ(s.primaryPlacements.size(), 1u);
    ASSERT_EQ(s.primaryPlacements[0].glyphBoxes.size(), 1u);
    EXPECT_TRUE(s.primaryPlacements[0].glyphBoxes[0].ownBox);
    // The flag decides whether the placement is enabled, not whether it exists: with the own box
    // excluded there is still one placement, but a disabled one.
    EXPECT_EQ(s.primaryPlacements[0].enabled, included);
  }
}

TEST(CollisionItemTest, FullSizeGlyphBoxesKeepTheirCentreAtHalfScale) {
  struct Case {
    bool fullSize;
    float width, height;
  };
  for (const Case& c : {Case{true, 20, 10}, Case{false, 10, 5}}) {
    // Declared before the item, which keeps a bare pointer to it, so it is destroyed after the
    // item. The pointer and the scale are set ahead of onRegistered because the boxes are built
    // there.
    MapCollisionOwnerSystem owner;
    owner.fullSizeGlyphBoxes = c.fullSize;
    ICollisionItemPtr item = makeLineItem(kTemplateLine);
    item->getTemplateData()->ownerSystem = &owner;
    item->setLayoutScale(0.5f);
    item->setSlotCount(1);
    MapCollisionCandidatePart part;
    MapCollisionCandidate cand;
    cand.glyphs.push_back(glyph(20, 10));
    part.candidates.push_back(cand);
    item->getCandidateList(true)->push_back(part);
    item->getTemplateData()->onRegistered();
    const CollisionGlyphBox& b = lineShape(item).primaryPlacements.at(0).glyphBoxes.back();
    EXPECT_FLOAT_EQ(b.width, c.width);
    EXPECT_FLOAT_EQ(b.height, c.height);
    // Own box at half scale: 20 x 10 centred on the anchor, origin (-10, -5).
    EXPECT_FLOAT_EQ(b.boxX + b.width / 2, -10.0f);
    EXPECT_FLOAT_EQ(b.boxY + b.height / 2, -5.0f);
  }
}

TEST(CollisionItemTest, SecondShapeIsGrownByItsMargin) {
  ICollisionItemPtr item = makeLineItem(kTemplateLine, 3);
  item->setSlotCount(2);
  // The margin applies to each side, so a 10 x 10 glyph becomes 16 x 16 around the same centre,
  // which is why the sizes below differ by 6 and the centres not at all.
  item->setSecondShapeMargin(3);
  item->getCandidateList(true)->push_back(partWithSlots({0, 1}));
  MapCollisionTemplateData* d = item->getTemplateData();
  d->onRegistered();
  const auto& first = static_cast<CollisionLineShape&>(*d->shape0).primaryPlacements;
  const auto& second = static_cast<CollisionLineShape&>(*d->shape1).primaryPlacements;
  // The two shapes are compared box by box, so equal counts have to be asserted first or the
  // indexing below could run past the end.
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i].glyphBoxes.size(), second[i].glyphBoxes.size());
    for (size_t g = 0; g < first[i].glyphBoxes.size(); ++g) {
      const CollisionGlyphBox& a = first[i].glyphBoxes[g];
      const CollisionGlyphBox& b = second[i].glyphBoxes[g];
      EXPECT_FLOAT_EQ(b.width, a.width + 6);
      EXPECT_FLOAT_EQ(b.height, a.height + 6);
      EXPECT_FLOAT_EQ(b.boxX + b.width / 2, a.boxX + a.width / 2);
      EXPECT_FLOAT_EQ(b.boxY + b.height / 2, a.boxY + a.height / 2);
    }
  }
}

TEST(CollisionItemTest, PositionsRepeatEveryPlacement) {
  ICollisionItemPtr item = makeLineItem(kTemplateLinePositions);
  item->setSlotCount(3);
  item->getCandidateList(true)->push_back(partWithSlots({0, 1, 2}));
  // The item's own point is copy 0 and each added offset makes one more, so three copies of three
  // slots give nine placements.
  item->addScreenOffset(50, 0);
  item->addScreenOffset(0, 80);
  item->setWorldPosition(200, 300, 0);
  MapCollisionLayerDefinition layer;
  ASSERT_TRUE(prepare(*item, layer, makeParam(nullptr)));
  const CollisionLineShape& s = lineShape(item);
  std::vector<int32_t> ids;
  for (const auto& p : s.primaryPlacements) ids.push_back(p.id);
  // Placements are grouped by copy and the id holds the copy's number, so indices 3 and 6 below
  // are the first placements of copies 1 and 2: 200 + 50 = 250 across and 300 + 80 = 380 down.
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(s.primaryAreas.size(), 9u);
  // Copy k sits at the item's point moved by offset k.
  EXPECT_FLOAT_EQ(s.primaryPlacements[3].glyphBoxes[0].screenX, 250.0f);
  EXPECT_FLOAT_EQ(s.primaryPlacements[6].glyphBoxes[0].screenY, 380.0f);
}

TEST(CollisionItemTest, GeometrySettersOfOtherTemplatesDoNothing) {
  MapCollisionLayerDefinition layer;
  const MapCollisionParam param = makeParam(nullptr);
  ICollisionItemPtr point = makePointItem(1, 100, 100, 10, 10);
  // A point template has no line geometry, so the call must leave the 10 x 10 box around (100,
  // 100) as it was.
  point->setLinePoints({{0, 0, 0}, {50, 50, 0}}, 3);
  ASSERT_TRUE(prepare(*point, layer, param));
  expectRect(point->getPointData()->boxShape()->primaryBox, 95, 95, 105, 105);

  ICollisionItemPtr polyline = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplatePolyline, 8));
  // One point makes no segment and therefore no box; the second call replaces the points and its
  // single segment gives one box.
  polyline->setLinePoints({{10, 10, 0}}, 4);
  prepare(*polyline, layer, param);
  EXPECT_TRUE(static_cast<CollisionPolylineShape*>(polyline->getTemplateData()->activeShape)->boxes.empty());
  polyline->setLinePoints({{10, 10, 0}, {60, 40, 0}}, 4);
  prepare(*polyline, layer, param);
  EXPECT_EQ(static_cast<CollisionPolylineShape*>(polyline->getTemplateData()->activeShape)->boxes.size(), 1u);

  ICollisionItemPtr area = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateArea, 64));
  // All three points lie left of x = 0, outside the view, so no box results. Moving two of them to
  // x = 100 makes the area reach into the view, and one box appears.
  area->setLinePoints({{-300, 10, 0}, {-100, 10, 0}, {-100, 90, 0}}, 0);
  prepare(*area, layer, param);
  EXPECT_TRUE(static_cast<CollisionBoxListShape*>(area->getTemplateData()->activeShape)->boxes.empty());
  area->setLinePoints({{-300, 10, 0}, {100, 10, 0}, {100, 90, 0}}, 0);
  prepare(*area, layer, param);
  ASSERT_EQ(static_cast<CollisionBoxListShape*>(area->getTemplateData()->activeShape)->boxes.size(), 1u);
}

TEST(CollisionItemTest, ResultCarriesIdentityAndChosenPlacement) {
  MapCollisionLayerDefinition layer;
  CollisionWorld world(1000, 1000, 0, 0, 2);
  ICollisionItemPtr item = makeLineItem(kTemplateLine);
  item->setWorldPosition(300, 300, 0);
  item->setSlotCount(2);
  MapCollisionCandidatePart part = partWithSlots({0, 1});
  // A caller's own tag for the part; it must come back unchanged in the result so that the caller
  // can tell which part was placed.
  part.resultId = 41;
  item->getCandidateList(true)->push_back(part);
  ASSERT_TRUE(prepare(*item, layer, makeParam(nullptr)));
  CollisionContext ctx;
  ctx.world = &world;
  // The list holds bare pointers, so the local smart pointer has to keep the item alive
  // throughout, and the world must outlive its use through the context.
  placeRuntimeItems({item.Get()}, ctx);
  MapCollisionResult result;
  item->getTemplateData()->fillResult(result);
  EXPECT_EQ(result.identity.itemId, 3u);
  EXPECT_TRUE(result.shown);
  EXPECT_EQ(result.state, 1);
  // Nothing else occupies the world, so the first candidate fits and index 0 with slot 0 is
  // chosen.
  EXPECT_EQ(result.chosenPrimary, 0);
  ASSERT_EQ(result.primaryParts.size(), 1u);
  EXPECT_EQ(result.primaryParts[0].resultId, 41);
  EXPECT_EQ(result.primaryParts[0].slot, 0);
  EXPECT_EQ(result.primaryParts[0].glyphs.size(), 1u);
}

}  // namespace
}  // namespace collision
}  // namespace veld
