/*
 * Places items in a collision world and checks which of them stay visible. An item is first built
 * from a layer and a pass parameter, then placeRuntimeItems compares the shapes through the
 * world's grid and leaves its verdict on each active shape. Overlap, priority, order, masks, line
 * keys and the view all take part, and the case tables change one or two of these at a time. Each
 * case starts with a new world, so nothing placed earlier can block it. The grid is tested by
 * itself first, and the commit that carries a shape's state into the next pass comes last.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "collision/core/collision_item.h"
#include "collision/core/collision_log.h"
#include "collision/core/collision_shape.h"
#include "collision/core/tests/collision_test_support.h"

namespace veld {
namespace collision {
namespace {

using testing::makeParam;
using testing::makePointItem;
using testing::OrthoProxy;
using testing::prepare;
using testing::raw;

// Reads the verdict that placement left on the active shape, so it means something only after the
// item has been placed.
bool visible(const ICollisionItemPtr& item) { return item->getTemplateData()->activeShape->visible; }

// Builds every item on one layer and places them in one world.
void place(const std::vector<ICollisionItemPtr>& items, CollisionWorld& world, const MapCollisionLayerDefinition& layer,
           const MapCollisionParam& param) {
  // Every item is built before any is placed, because placement compares finished screen shapes.
  for (const auto& item : items) prepare(*item, layer, param);
  CollisionContext ctx;
  ctx.world = &world;
  // raw hands over plain pointers, so the vector of items must keep them alive for the whole call.
  placeRuntimeItems(raw(items), ctx);
}

// The sets say which item types the layer's items collide with. Points from makePointItem have
// type 1, so 1 makes them block each other; the polyline tests use 0xFF, which also takes in type
// 8.
MapCollisionLayerDefinition layerWithSets(uint32_t sets) {
  MapCollisionLayerDefinition layer;
  layer.collisionSets = sets;
  return layer;
}

TEST(CollisionGridTest, PointsOutsideTheGridFallIntoTheEdgeCells) {
  CollisionGrid grid;
  grid.reset(1000, 500);
  EXPECT_EQ(grid.columns(), 10u);
  EXPECT_EQ(grid.rows(), 5u);
  struct Case {
    float x;
    uint64_t column;
  };
  // Cells are 100 pixels wide: 99.9 is still column 0 and 100 starts column 1. Outside the view
  // the column is clamped, so -50 gives 0 and 1500 gives 9, the last of ten.
  for (const Case& c : {Case{-50, 0}, Case{0, 0}, Case{99.9f, 0}, Case{100, 1}, Case{999, 9}, Case{1500, 9}}) {
    EXPECT_EQ(grid.columnOf(c.x), c.column) << c.x;
  }
  CollisionBoxShape shape;
  grid.insert(&shape, {-80, 10, -50, 20});
  EXPECT_EQ(grid.cell(0, 0).size(), 1u);
  int seen = 0;
  // The query lies left of the view as well and is clamped to the same edge column, so shapes off
  // the screen can still find each other. The visitor returns false to go on.
  grid.query({-60, 0, -55, 30}, [&](const CollisionGrid::Entry&) { return ++seen, false; });
  EXPECT_EQ(seen, 1);
}

TEST(CollisionGridTest, EmptyViewGivesOneCell) {
  // A width that is zero, negative or not a number must still give one column, since columnOf
  // needs a cell to name. NaN is listed because it fails every ordered comparison, so a plain test
  // for "not above zero" has to be written with care.
  for (float side : {0.0f, -20.0f, NAN}) {
    CollisionGrid grid;
    grid.reset(side, 300);
    EXPECT_EQ(grid.columns(), 1u) << side;
    EXPECT_EQ(grid.columnOf(5000), 0u);
    EXPECT_EQ(grid.columnOf(-5000), 0u);
    CollisionBoxShape shape;
    // The box reaches far past the lone column and is stored there all the same, where the query
    // around x = 4000 finds it.
    grid.insert(&shape, {10, 10, 5000, 20});
    bool hit = false;
    grid.query({4000, 0, 4100, 50}, [&](const CollisionGrid::Entry&) { return hit = true; });
    EXPECT_TRUE(hit);
  }
  CollisionWorld world(0, 0, 0, 0, 1);
  EXPECT_EQ(world.grid.columns() * world.grid.rows(), 1u);
}

TEST(CollisionGridTest, EntrySpanningCellsIsVisitedOnceAndQueryStops) {
  CollisionGrid grid;
  grid.reset(1000, 1000);
  CollisionBoxShape a, b;
  // With 100-pixel cells this box covers columns 0 to 4 and rows 0 to 4, 25 cells in all, yet a
  // query must report it once. Hence two visits for the two shapes, not 26.
  grid.insert(&a, {50, 50, 450, 450});
  grid.insert(&b, {60, 60, 70, 70});
  int visits = 0;
  EXPECT_FALSE(grid.query({40, 40, 460, 460}, [&](const CollisionGrid::Entry&) { return ++visits, false; }));
  EXPECT_EQ(visits, 2);
  visits = 0;
  // A visitor that returns true ends the search at once, and the query passes that true on. A
  // false result means that every match was visited without a stop.
  EXPECT_TRUE(grid.query({40, 40, 460, 460}, [&](const CollisionGrid::Entry&) { return ++visits, true; }));
  EXPECT_EQ(visits, 1);
  grid.clear();
  EXPECT_EQ(grid.entryCount(), 0u);
}

TEST(CollisionWorldTest, OverlapAndPriorityDecideWhoStays) {
  const MapCollisionLayerDefinition layer = layerWithSets(1);
  // Without a projection the item positions serve directly as screen pixels.
  const MapCollisionParam param = makeParam(nullptr);
  struct Case {
    const char* name;
    float secondX;
    int32_t firstPriority, secondPriority;
    bool firstShown, secondShown;
  };
  // The first box spans x from 90 to 110. At 120 the second starts at 110 and only shares an edge,
  // which is no overlap; at 110 it starts at 100 and the two share 10 pixels. A later item must
  // then have the strictly higher priority to push the first one out.
  const Case cases[] = {
      {"touching edges", 120, 0, 0, true, true},
      {"equal priority keeps the first", 110, 5, 5, true, false},
      {"lower later priority is hidden", 110, 5, 4, true, false},
      {"strictly higher later priority wins", 110, 5, 6, false, true},
  };
  for (const Case& c : cases) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    std::vector<ICollisionItemPtr> items = {makePointItem(1, 100, 100, 20, 20, c.firstPriority),
                                            makePointItem(2, c.secondX, 100, 20, 20, c.secondPriority)};
    place(items, world, layer, param);
    EXPECT_EQ(visible(items[0]), c.firstShown) << c.name;
    EXPECT_EQ(visible(items[1]), c.secondShown) << c.name;
  }
}

TEST(CollisionWorldTest, OverlapRatioLetsItemsShareSomeArea) {
  const MapCollisionLayerDefinition layer = layerWithSets(1);
  const MapCollisionParam param = makeParam(nullptr);
  struct Case {
    float ratio;
    float secondX;
    bool shown;
  };
  // 20 x 20 boxes: 5 px apart share 300 of 400 px, 15 px apart 100.
  for (const Case& c : {Case{0.5f, 115, true}, Case{0.5f, 105, false}, Case{0.0f, 115, false}}) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    std::vector<ICollisionItemPtr> items = {makePointItem(1, 100, 100, 20, 20),
                                            makePointItem(2, c.secondX, 100, 20, 20)};
    prepare(*items[0], layer, param);
    // Built by hand because prepare passes a fixed overlap ratio of 0. The first item keeps that
    // 0, so the tolerance comes from the second item alone.
    MapCollisionTemplateData* d = items[1]->getTemplateData();
    d->applyLayerDefinition(layer);
    d->onRegistered();
    d->buildCollisionData(param, c.ratio);
    CollisionContext ctx;
    ctx.world = &world;
    placeRuntimeItems(raw(items), ctx);
    EXPECT_TRUE(visible(items[0]));
    EXPECT_EQ(visible(items[1]), c.shown) << c.ratio << " " << c.secondX;
  }
}

TEST(CollisionWorldTest, MasksAndFamiliesLetItemsOverlap) {
  const MapCollisionParam param = makeParam(nullptr);
  struct Case {
    const char* name;
    uint32_t secondMask;
    int32_t familyA;
    bool secondShown;
  };
  // In the second case the first item's mask still names type 1, the type of the second; it is
  // enough that the second item's mask lacks the type of the first. A family of -1 joins nothing,
  // although both items carry the same value.
  const Case cases[] = {
      {"masks meet", 1, -1, false},
      {"mask lacks the other's type", 2, -1, true},
      {"one family", 1, 9, true},
  };
  for (const Case& c : cases) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    const MapCollisionLayerDefinition layer = layerWithSets(1);
    std::vector<ICollisionItemPtr> items = {makePointItem(1, 100, 100, 20, 20), makePointItem(2, 105, 100, 20, 20)};
    items[1]->setCollisionMask(c.secondMask);
    for (const auto& item : items) item->getPointData()->familyASource = c.familyA;
    place(items, world, layer, param);
    EXPECT_TRUE(visible(items[0])) << c.name;
    EXPECT_EQ(visible(items[1]), c.secondShown) << c.name;
  }
}

TEST(CollisionWorldTest, InBoundsMaskHidesItemsOutsideTheView) {
  const MapCollisionParam param = makeParam(nullptr);
  struct Case {
    float x;
    bool limit;
    bool shown;
  };
  // A 20 px box centred at x: 11 sticks out by one pixel, 10 is flush.
  for (const Case& c : {Case{10, false, true}, Case{9, false, false}, Case{500, false, true}, Case{500, true, false},
                        Case{150, true, true}}) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    // The limit takes the place of the view as the area to stay in: a box at 500 is well inside
    // the view but outside 100 to 200 and is hidden, while the one at 150 spans 140 to 160 and
    // stays.
    if (c.limit) world.limit = {100, 100, 200, 200};
    const MapCollisionLayerDefinition layer = layerWithSets(1 | kCollisionMaskInBounds);
    std::vector<ICollisionItemPtr> items = {makePointItem(1, c.x, 150, 20, 20)};
    place(items, world, layer, param);
    EXPECT_EQ(visible(items[0]), c.shown) << c.x << " " << c.limit;
  }
}

TEST(CollisionWorldTest, ViewFiltersAndOtherWorldsBlock) {
  const MapCollisionLayerDefinition layer = layerWithSets(1 | kCollisionMaskViewFilter);
  const MapCollisionParam param = makeParam(nullptr);
  CollisionWorld world(1000, 1000, 0, 0, 1), other(1000, 1000, 0, 0, 2);
  std::vector<ICollisionItemPtr> blockers = {makePointItem(9, 600, 600, 40, 40)};
  // The blocker goes into the other world first, so that the items placed below can meet it there.
  // It spans 580 to 620 on both axes.
  place(blockers, other, layer, param);
  std::vector<ICollisionItemPtr> items = {makePointItem(1, 100, 100, 20, 20), makePointItem(2, 300, 300, 20, 20),
                                          makePointItem(3, 610, 600, 20, 20)};
  for (const auto& item : items) prepare(*item, layer, param);
  // The filter covers a corner of the first item's box, which spans 90 to 110, so that item is
  // hidden with no other item near it. The second touches neither the filter nor the blocker.
  const CollisionViewFilters filters = {{90, 90, 95, 95}};
  CollisionContext ctx;
  ctx.world = &world;
  ctx.others = {&other};
  ctx.viewFilters = &filters;
  placeRuntimeItems(raw(items), ctx);
  EXPECT_FALSE(visible(items[0]));
  EXPECT_TRUE(visible(items[1]));
  EXPECT_FALSE(visible(items[2]));
  // The third item spans x from 600 to 620 and clashes only with the other world's blocker. The
  // flag keeps that cause apart from a clash inside its own world.
  EXPECT_TRUE(items[2]->getTemplateData()->activeShape->foreignClash);
}

// Makes one candidate for each offset, each with a single 20 x 20 glyph. Slots are numbered in
// list order from 0, so a chosen placement of 1 means the second offset.
MapCollisionCandidatePart candidates(std::initializer_list<float> offsetsX) {
  MapCollisionCandidatePart part;
  int32_t slot = 0;
  for (float dx : offsetsX) {
    MapCollisionCandidate c;
    c.slot = slot++;
    c.offsetX = dx;
    MapCollisionGlyphSource g;
    g.width = 20;
    g.height = 20;
    c.glyphs.push_back(g);
    part.candidates.push_back(c);
  }
  return part;
}

TEST(CollisionWorldTest, LineLabelKeepsItsPreferredPlacementAndAvoidsBlockers) {
  const MapCollisionLayerDefinition layer = layerWithSets(1);
  const MapCollisionParam param = makeParam(nullptr);
  struct Case {
    int32_t preferred;
    bool blockerOnFirst;
    int32_t chosen;
  };
  // With no preference, -1, the first free placement wins. A preference of 1 is taken although 0
  // is free too, but a preference for 0 gives way when the blocker lies on it.
  for (const Case& c : {Case{-1, false, 0}, Case{1, false, 1}, Case{-1, true, 1}, Case{0, true, 1}}) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    // Candidates 200 px apart along x (offsets in units of the 20 px width).
    ICollisionItemPtr line = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, 1));
    line->setIdentity(1, 2, 7, -1, 0);
    line->setWorldPosition(300, 300, 0);
    line->getPointData()->width = 20;
    line->getPointData()->height = 20;
    line->setSlotCount(2);
    line->getCandidateList(true)->push_back(candidates({0, 10}));
    std::vector<ICollisionItemPtr> items;
    // Goes in ahead of the line and with a higher priority, so the line has to move and cannot
    // push it out.
    if (c.blockerOnFirst) items.push_back(makePointItem(1, 300, 300, 30, 30, 1));
    items.push_back(line);
    for (const auto& item : items) prepare(*item, layer, param);
    line->setPreferredPlacements(1, c.preferred, -1);
    CollisionContext ctx;
    ctx.world = &world;
    placeRuntimeItems(raw(items), ctx);
    auto& s = *static_cast<CollisionLineShape*>(line->getTemplateData()->activeShape);
    EXPECT_EQ(s.chosenPrimary, c.chosen) << c.preferred << " " << c.blockerOnFirst;
    EXPECT_TRUE(s.visible);
    // The choice carries into the next pass as the preferred one.
    s.commit(true);
    EXPECT_EQ(s.preferredPrimary, c.chosen);
  }
}

// A road name: one run of glyphs along x, its middle glyph at (mid, y).
ICollisionItemPtr roadName(uint64_t id, double midX, double y, float runLength) {
  ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateRoadName, 1));
  item->setIdentity(1, 2, id, -1, 0);
  item->setProjectionMode(3);
  // All names made here share one line key and ask for deduplication; the distance test relies on
  // both names belonging to the same line.
  item->setLineKey(77);
  static_cast<MapCollisionLineData*>(item->getTemplateData())->deduplicate = true;
  MapCollisionGlyphRun run;
  run.id = 0;
  // Three glyphs, first to last runLength pixels (two world units a pixel).
  for (int i = -1; i <= 1; ++i) {
    MapCollisionGlyph g;
    // Undoes the projection of OrthoProxy: a middle of 200 becomes the world value 1400, which
    // projects back to (1400 - 1000) / 2 = 200.
    g.x = OrthoProxy::kOrigin + 2.0 * (midX + i * runLength / 2);
    g.y = OrthoProxy::kOrigin + 2.0 * y;
    g.width = 8;
    g.height = 8;
    run.glyphs.push_back(g);
  }
  item->setGlyphRecords({run});
  return item;
}

TEST(CollisionWorldTest, NamesOfOneLineKeepTheirDistance) {
  OrthoProxy proxy;
  const MapCollisionParam param = makeParam(&proxy);
  const MapCollisionLayerDefinition layer = layerWithSets(1);
  struct Case {
    double distance;
    bool secondShown;
  };
  // Threshold: run 60 + scale 1 x 150 = 210 px between midpoints.
  for (const Case& c : {Case{100, false}, Case{209, false}, Case{211, true}, Case{300, true}}) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    // Even at the smallest distance, 100, the glyph boxes are clear of each other: the first name
    // ends at 234 and the second begins at 266. Only the distance rule can hide the second one.
    std::vector<ICollisionItemPtr> items = {roadName(1, 200, 300, 60), roadName(2, 200 + c.distance, 300, 60)};
    place(items, world, layer, param);
    EXPECT_TRUE(visible(items[0])) << c.distance;
    EXPECT_EQ(visible(items[1]), c.secondShown) << c.distance;
    MapCollisionResult r;
    items[1]->getTemplateData()->fillResult(r);
    // A hidden name reports placement -1, a shown one 0, the id given to its only run.
    EXPECT_EQ(r.placementId, c.secondShown ? 0 : -1);
  }
}

TEST(CollisionWorldTest, LineKeyHidesLaterNamesAndRerunPlacesTheRest) {
  const MapCollisionLayerDefinition layer = layerWithSets(1);
  const MapCollisionParam param = makeParam(nullptr);
  CollisionWorld world(1000, 1000, 0, 0, 1);
  auto make = [](uint64_t id, float x) {
    ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, 1));
    item->setIdentity(1, 2, id, -1, 0);
    item->setWorldPosition(x, 300, 0);
    item->getPointData()->width = 20;
    item->getPointData()->height = 20;
    item->getPointData()->ownBoxIncluded = true;
    item->setLineKey(5);
    return item;
  };
  // The first was shown last pass, the second is new: the new one stays off.
  std::vector<ICollisionItemPtr> items = {make(1, 100), make(2, 500)};
  for (const auto& item : items) prepare(*item, layer, param);
  // Set by hand in place of a commit from an earlier pass, and after prepare, when the active
  // shape is there.
  items[0]->getTemplateData()->activeShape->wasVisible = true;
  CollisionContext ctx;
  ctx.world = &world;
  placeRuntimeItems(raw(items), ctx);
  EXPECT_TRUE(visible(items[0]));
  EXPECT_FALSE(visible(items[1]));

  // A name shown last pass takes over from an earlier new one; the re-run
  // then leaves only it in the world.
  CollisionWorld again(1000, 1000, 0, 0, 1);
  std::vector<ICollisionItemPtr> swapped = {make(3, 100), make(4, 500)};
  for (const auto& item : swapped) prepare(*item, layer, param);
  swapped[1]->getTemplateData()->activeShape->wasVisible = true;
  ctx.world = &again;
  placeRuntimeItems(raw(swapped), ctx);
  EXPECT_FALSE(visible(swapped[0]));
  EXPECT_TRUE(visible(swapped[1]));
  // The loser's box must be gone from the grid as well; left behind, it would go on blocking items
  // although it is not shown.
  EXPECT_EQ(again.grid.entryCount(), 1u);
}

TEST(CollisionWorldTest, BlockedPointMovesToItsAlternativeBox) {
  MapCollisionLayerDefinition layer = layerWithSets(1);
  layer.alternativeSwitch = 1;
  const MapCollisionParam param = makeParam(nullptr);
  struct Case {
    float blockerX;
    bool shown;
    int32_t state;
  };
  // The alternative box lies 40 px right of the primary box.
  for (const Case& c : {Case{100, true, 4}, Case{120, false, 0}, Case{400, true, 1}}) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    ICollisionItemPtr blocker = makePointItem(1, c.blockerX, 100, 50, 20, 1);
    ICollisionItemPtr item = makePointItem(2, 100, 100, 20, 20);
    MapCollisionAlternativeBox alt;
    alt.x0 = 30;
    alt.x2 = 0;
    alt.y2 = -10;
    alt.width = 20;
    alt.height = 20;
    item->setAlternativeBox(alt);
    // The box alone is not all that is set up: the item enables it here and the layer has its
    // switch on above.
    item->setAlternativeEnabled(true);
    std::vector<ICollisionItemPtr> items = {blocker, item};
    place(items, world, layer, param);
    MapCollisionResult r;
    item->getTemplateData()->fillResult(r);
    EXPECT_EQ(visible(item), c.shown) << c.blockerX;
    EXPECT_EQ(r.state, c.state) << c.blockerX;
  }
}

TEST(CollisionWorldTest, ForcedLineLabelIsNeverBlockedAndSkipsPlacementsOutOfView) {
  MapCollisionLayerDefinition layer = layerWithSets(1 | kCollisionMaskInBounds);
  layer.collisionRule = 3;
  const MapCollisionLayerDefinition plain = layerWithSets(1);
  const MapCollisionParam param = makeParam(nullptr);
  struct Case {
    float x;
    int32_t chosen;
    std::vector<uint32_t> areas;
  };
  // At 300 a blocker covers placement 0: its overlap is recorded, it is
  // taken anyway. At 5 placement 0 sticks out of the view: its full area is
  // recorded and placement 1 is taken.
  for (const Case& c : {Case{300, 0, {400, 0}}, Case{5, 1, {400, 0}}}) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    std::vector<ICollisionItemPtr> items = {makePointItem(1, c.x, 300, 20, 20, 9)};
    ICollisionItemPtr line = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, 1));
    line->setIdentity(1, 2, 7, -1, 0);
    line->setWorldPosition(c.x, 300, 0);
    line->getPointData()->width = 20;
    line->getPointData()->height = 20;
    line->setSlotCount(2);
    line->getCandidateList(true)->push_back(candidates({0, 10}));
    items.push_back(line);
    // The blocker gets the layer without the in-bounds bit. At x = 5 its own box sticks out of the
    // view, and with that bit it would be hidden itself.
    prepare(*items[0], plain, param);
    prepare(*line, layer, param);
    CollisionContext ctx;
    ctx.world = &world;
    placeRuntimeItems(raw(items), ctx);
    auto& s = *static_cast<CollisionLineShape*>(line->getTemplateData()->activeShape);
    EXPECT_TRUE(s.visible) << c.x;
    EXPECT_EQ(s.chosenPrimary, c.chosen) << c.x;
    EXPECT_EQ(s.primaryAreas, c.areas) << c.x;
  }
}

TEST(CollisionWorldTest, PolylineBlocksOnlyWhereItsSegmentsCross) {
  const MapCollisionLayerDefinition layer = layerWithSets(0xFF);
  const MapCollisionParam param = makeParam(nullptr);
  // The point's x is 300, so at y = 300 it sits on the diagonal. At y = 100 it is still inside the
  // line's bounding box but far from the segment, so a test by boxes alone would hide it wrongly.
  for (float y : {100.0f, 300.0f}) {
    CollisionWorld world(1000, 1000, 0, 0, 1);
    // A diagonal from (0, 0) to (400, 400): its box covers both points, its
    // segment only the one on the diagonal.
    ICollisionItemPtr polyline = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplatePolyline, 8));
    polyline->setLinePoints({{0, 0, 0}, {400, 400, 0}}, 2);
    // The higher priority makes the line hold its place, so the point is the one that gives way.
    polyline->setPriority(5, -1);
    std::vector<ICollisionItemPtr> items = {polyline, makePointItem(2, 300, y, 20, 20)};
    place(items, world, layer, param);
    EXPECT_TRUE(visible(polyline));
    EXPECT_EQ(visible(items[1]), y != 300.0f) << y;
  }
}

// A line covers half its width to either side of its points: a shape whose
// edge comes nearer than that gives way, one farther off stays, and a line
// without width blocks only what its segments cross.
TEST(CollisionWorldTest, PolylineBlocksWithinHalfItsWidth) {
  const MapCollisionLayerDefinition layer = layerWithSets(0xFF);
  const MapCollisionParam param = makeParam(nullptr);
  constexpr float kLineY = 300.0f;
  constexpr float kHalfSide = 10.0f;
  const struct {
    const char* name;
    int32_t width;
    // The shape's centre x, and the gap between its top edge and the line.
    float x;
    float gap;
    bool shown;
  } cases[] = {
      {"across the line", 12, 250.0f, -kHalfSide, false},
      {"within half the width", 12, 250.0f, 5.0f, false},
      {"just beyond half the width", 12, 250.0f, 7.0f, true},
      {"near a line without width", 0, 250.0f, 1.0f, true},
      // Its left edge 7 pixels past the line's last point.
      {"beyond the line's end", 12, 400.0f + 7.0f + kHalfSide, -kHalfSide, true},
      {"within half the width of the end", 12, 400.0f + 5.0f + kHalfSide, -kHalfSide, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionWorld world(1000, 1000, 0, 0, 1);
    ICollisionItemPtr polyline = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplatePolyline, 8));
    polyline->setLinePoints({{100, kLineY, 0}, {400, kLineY, 0}}, c.width);
    polyline->setPriority(5, -1);
    // Puts the top edge of the 20-pixel box at kLineY + gap, so a gap of -10 centres the box on
    // the line. Half of the width 12 is 6, which the gaps 5 and 7 enclose; the two cases at the
    // line's end do the same along x, with left edges at 405 and 407.
    std::vector<ICollisionItemPtr> items = {polyline, makePointItem(2, c.x, kLineY + c.gap + kHalfSide, 20, 20)};
    place(items, world, layer, param);
    EXPECT_TRUE(visible(polyline));
    EXPECT_EQ(visible(items[1]), c.shown);
  }
}

// A line is cut to the view segment by segment: one whose points all lie
// outside the view still blocks where it crosses it, and one that leaves
// the view and comes back blocks nothing in the gap between its parts.
TEST(CollisionWorldTest, PolylinesAreCutToTheViewSegmentBySegment) {
  const MapCollisionLayerDefinition layer = layerWithSets(0xFF);
  const MapCollisionParam param = makeParam(nullptr);
  const struct {
    const char* name;
    std::vector<MapCollisionPointF> points;
    float x, y;
    bool shown;
  } cases[] = {
      {"ends outside the view, crossing it", {{-500, 500, 0}, {1500, 500, 0}}, 500, 500, false},
      {"ends outside the view, passing by", {{-500, 500, 0}, {1500, 500, 0}}, 500, 700, true},
      // Out of the top and back in: its two parts are on the screen, the
      // gap between them is not the line's.
      {"leaving and coming back, on a part",
       {{100, 500, 0}, {100, -500, 0}, {900, -500, 0}, {900, 500, 0}},
       100,
       300,
       false},
      // Where a line joining the parts' ends would pass.
      {"leaving and coming back, in the gap",
       {{100, 500, 0}, {100, -500, 0}, {900, -500, 0}, {900, 500, 0}},
       500,
       500,
       true},
      {"wholly outside", {{-500, -500, 0}, {1500, -500, 0}}, 500, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionWorld world(1000, 1000, 0, 0, 1);
    ICollisionItemPtr polyline = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplatePolyline, 8));
    polyline->setLinePoints(c.points, 2);
    polyline->setPriority(5, -1);
    std::vector<ICollisionItemPtr> items = {polyline, makePointItem(2, c.x, c.y, 20, 20)};
    place(items, world, layer, param);
    EXPECT_EQ(visible(items[1]), c.shown);
  }
}

TEST(CollisionWorldTest, CommitCarriesVisibilityAndHideTime) {
  // A fixed clock makes the hide time predictable.
  setCollisionClock([]() -> int64_t { return 4242; });
  CollisionBoxShape shape;
  shape.visible = false;
  shape.alternativeUsed = true;
  // Commit moves this pass's outcome into the fields the next pass reads: the shape counts as not
  // visible before, its hide time is stamped with 4242, and visible itself goes back to true so
  // that the next pass starts from shown.
  shape.commit(true);
  EXPECT_FALSE(shape.wasVisible);
  EXPECT_EQ(shape.hideTime, 4242);
  EXPECT_TRUE(shape.visible);
  EXPECT_TRUE(shape.alternativeUsedBefore);
  // Nothing hid the shape since the first commit, so this one records it as visible and clears the
  // hide time to 0.
  shape.commit(true);
  EXPECT_TRUE(shape.wasVisible);
  EXPECT_EQ(shape.hideTime, 0);
  // The clock outlives the test, so the fixed one is taken out here; otherwise later tests would
  // go on reading 4242.
  setCollisionClock(nullptr);
}

}  // namespace
}  // namespace collision
}  // namespace veld
