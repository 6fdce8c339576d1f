#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "collision/core/collision_log.h"
#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_system_support.h"

namespace veld {
namespace collision {
namespace {

using testing::CountingProxy;
using testing::groupItem;
using testing::layerDefinition;
using testing::ProjectionCalls;
using testing::ResultMediator;
using testing::viewParam;

std::atomic<int64_t> g_now{10000};
int64_t fakeNow() { return g_now.load(); }

// A system whose thread is not enabled (every pass runs inside execute)
// with one mediator and a counting projection proxy.
class CollisionPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 10000;
    setCollisionClock(&fakeNow);
    system.setSystemProxy(&proxy);
    system.addMediator(&mediator);
  }
  void TearDown() override { setCollisionClock(nullptr); }

  void add(const ICollisionItemPtr& item) {
    ICollisionItemPtrVector items{item};
    mediator.addCollisionItems(items);
  }
  void remove(uint32_t groupId, uint32_t layerId, uint64_t id) {
    MapCollisionIdentity gone;
    gone.groupId = groupId;
    gone.layerId = layerId;
    gone.itemId = id;
    mediator.removeCollisionItems({gone});
  }

  std::shared_ptr<ProjectionCalls> calls = std::make_shared<ProjectionCalls>();
  CountingProxy proxy{calls};
  MapCollisionSystemImpl system;
  ResultMediator mediator;
};

TEST_F(CollisionPassTest, ProjectionModesUseTheirProjectionOfAClone) {
  struct Case {
    int32_t mode;
    int lonLat, checked, plain;
  };
  const Case cases[] = {{1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 1}, {0, 0, 0, 0}};
  mediator.addLayerDefinition(layerDefinition(1, 2, 1.0f));
  uint64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    calls->reset();
    ICollisionItemPtr item = groupItem(1, 2, id, 100, 100);
    item->setProjectionMode(c.mode);
    add(item);
    system.execute(viewParam(500, 500));
    EXPECT_EQ(calls->lonLat.load() > 0, c.lonLat > 0);
    EXPECT_EQ(calls->checked.load() > 0, c.checked > 0);
    EXPECT_EQ(calls->plain.load() > 0, c.plain > 0);
    // One pass context per pass, gone once the pass ends.
    EXPECT_EQ(calls->clones.load(), 1);
    EXPECT_EQ(calls->liveClones.load(), 0);
    EXPECT_EQ(mediator.shown(id), 1);
    remove(1, 2, id++);
  }

  // Polyline corners: the view's corners go through screenToWorld.
  calls->reset();
  ICollisionItemPtr line = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplatePolyline, 1));
  line->setIdentity(1, 2, 50, -1, 0);
  line->setProjectionMode(3);
  auto* data = static_cast<MapCollisionPolylineData*>(line->getTemplateData());
  MapCollisionPolyline polyline;
  polyline.points = {{10, 10, 0}, {200, 10, 0}};
  polyline.lineWidth = 4;
  data->polylines.push_back(polyline);
  add(line);
  system.execute(viewParam(500, 500));
  EXPECT_EQ(calls->unproject.load(), 4);
  EXPECT_GT(calls->checked.load(), 0);

  // Without a system proxy the pass has no context; the pixel items still run.
  system.setSystemProxy(nullptr);
  calls->reset();
  system.execute(viewParam(500, 500));
  EXPECT_EQ(calls->clones.load(), 0);
}

TEST_F(CollisionPassTest, TheListedItemTypesOnlyCommit) {
  mediator.addLayerDefinition(layerDefinition(1, 2, 1.0f));
  const uint32_t types[] = {8, 64, 256, 512, 4096, 1, 2};
  std::vector<ICollisionItemPtr> items;
  uint64_t id = 1;
  for (uint32_t type : types) {
    items.push_back(groupItem(1, 2, id, 40.0f * static_cast<float>(id), 40, 20, 20, 0, type));
    add(items.back());
    ++id;
  }
  mediator.registerProxies({std::make_shared<testing::FixedKeyProxy>(900)});
  system.execute(viewParam(500, 500));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(types[i]);
    const bool reported = types[i] == 1 || types[i] == 2;
    EXPECT_EQ(mediator.shown(i + 1), reported ? 1 : -1);
    // Committed all the same: the pass recorded them as shown.
    EXPECT_TRUE(items[i]->getTemplateData()->activeShape->wasVisible);
  }
  ASSERT_EQ(mediator.last.count(900), 1u);
  EXPECT_EQ(mediator.last[900].state, 1);
  EXPECT_EQ(mediator.last.size(), 3u);
}

TEST_F(CollisionPassTest, RuntimesCollideInPriorityOrderAndOnlyWhenActive) {
  mediator.addLayerDefinition(layerDefinition(1, 2, 1.0f));
  add(groupItem(1, 2, 1, 100, 100, 40, 20, 5));
  add(groupItem(1, 2, 2, 110, 105, 40, 20, 1));
  add(groupItem(1, 2, 3, 300, 300, 40, 20, 1));
  system.execute(viewParam(500, 500));
  EXPECT_EQ(mediator.shown(1), 1);
  EXPECT_EQ(mediator.shown(2), 0);
  EXPECT_EQ(mediator.shown(3), 1);

  // The blocker goes: the item shows on the next pass.
  remove(1, 2, 1);
  system.execute(viewParam(500, 500));
  EXPECT_EQ(mediator.shown(2), 1);

  // An inactive group is neither prepared nor collided, yet reported: the
  // last commit left its shapes visible.
  add(groupItem(1, 2, 1, 100, 100, 40, 20, 5));
  mediator.setGroupActive(1, false);
  system.execute(viewParam(500, 500));
  EXPECT_EQ(mediator.deliveryCount(), 3);
  EXPECT_EQ(mediator.shown(1), 1);
  EXPECT_EQ(mediator.shown(2), 1);
  EXPECT_EQ(mediator.last.size(), 3u);
}

// Labels laid out along a line, without secondary placements, with one
// shape or two (the second grown by the layer's margin for the item's
// select mask, which the layer's select mask picks): a label whose own box
// is free shows, after the second collision of placed shapes too, and
// without a margin the second shape is the first one unchanged.
TEST_F(CollisionPassTest, LineLabelsWithoutSecondaryPlacementsCollideWithTheirOwnBoxes) {
  constexpr uint32_t kLabelType = 16;
  constexpr int32_t kOneShape = 1;
  constexpr int32_t kTwoShapes = 3;
  MapCollisionLayerDefinition layer = layerDefinition(1, 2, 1.0f);
  layer.collisionSets = kLabelType;
  mediator.addLayerDefinition(layer);
  auto label = [](int32_t shapes, uint64_t id, float x, float y, int32_t priority) {
    ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, kLabelType, shapes));
    item->setIdentity(1, 2, id, -1, 0);
    item->setWorldPosition(x, y, 0.0);
    item->setPriority(priority, -1);
    MapCollisionPointData* d = item->getPointData();
    d->width = 128;
    d->height = 32;
    d->anchorX = d->anchorY = 0.5f;
    d->ownBoxIncluded = true;
    return item;
  };
  struct Case {
    const char* name;
    float secondX, secondY;
    int firstShown, secondShown;
  };
  const Case cases[] = {
      {"apart", 300, 300, 1, 1},
      {"overlapping: the higher priority stays", 180, 110, 1, 0},
  };
  uint64_t id = 1;
  for (const int32_t shapes : {kOneShape, kTwoShapes}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (shapes == kTwoShapes ? ", two shapes" : ", one shape"));
      const uint64_t first = id++;
      const uint64_t second = id++;
      add(label(shapes, first, 100, 100, 5));
      add(label(shapes, second, c.secondX, c.secondY, 1));
      system.execute(viewParam(512, 512));
      EXPECT_EQ(mediator.shown(first), c.firstShown);
      EXPECT_EQ(mediator.shown(second), c.secondShown);
      // Again with a still view: the same answer.
      system.execute(viewParam(512, 512));
      EXPECT_EQ(mediator.shown(first), c.firstShown);
      EXPECT_EQ(mediator.shown(second), c.secondShown);
      remove(1, 2, first);
      remove(1, 2, second);
    }
  }
}

// A name hidden after it was placed (its line shows the name already) stays
// hidden to the end of the pass, also when a card was placed over it.
TEST_F(CollisionPassTest, NamesHiddenByTheirLineStayHiddenUnderWhatWasPlacedOverThem) {
  constexpr uint32_t kLabelType = 16;
  constexpr uint32_t kRoadKey = 5;
  MapCollisionLayerDefinition layer = layerDefinition(1, 2, 1.0f);
  layer.collisionSets = kLabelType;
  mediator.addLayerDefinition(layer);
  auto label = [](uint64_t id, float x, float y, float w, int32_t priority, uint32_t lineKey) {
    ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, kLabelType));
    item->setIdentity(1, 2, id, -1, 0);
    item->setWorldPosition(x, y, 0.0);
    item->setPriority(priority, -1);
    if (lineKey != 0) item->setLineKey(lineKey);
    MapCollisionPointData* d = item->getPointData();
    d->width = w;
    d->height = 20;
    d->anchorX = d->anchorY = 0.5f;
    d->ownBoxIncluded = true;
    return item;
  };
  struct Case {
    const char* name;
    bool card;
  };
  uint64_t id = 1;
  for (const Case& c : {Case{"two names of one road", false}, Case{"a card over the second name", true}}) {
    SCOPED_TRACE(c.name);
    const uint64_t first = id++;
    const uint64_t second = id++;
    const uint64_t card = id++;
    add(label(first, 100, 100, 60, 5, kRoadKey));
    add(label(second, 400, 300, 60, 5, kRoadKey));
    if (c.card) add(label(card, 420, 300, 128, 1, 0));
    system.execute(viewParam(512, 512));
    EXPECT_EQ(mediator.shown(first), 1);
    EXPECT_EQ(mediator.shown(second), 0);
    if (c.card) {
      EXPECT_EQ(mediator.shown(card), 1);
    }
    remove(1, 2, first);
    remove(1, 2, second);
    if (c.card) remove(1, 2, card);
  }
}

// Two names of one road: the one shown before keeps its place, so which
// one a pass shows depends on the order they came in; a pass from scratch
// shows the same one whatever that order was, and later passes keep it.
TEST_F(CollisionPassTest, APassFromScratchDoesNotDependOnTheOrderItemsCameIn) {
  constexpr uint32_t kLabelType = 16;
  constexpr uint32_t kRoadKey = 9;
  MapCollisionLayerDefinition layer = layerDefinition(1, 2, 1.0f);
  layer.collisionSets = kLabelType;
  mediator.addLayerDefinition(layer);
  auto name = [](uint64_t id, float x) {
    ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, kLabelType));
    item->setIdentity(1, 2, id, -1, 0);
    item->setWorldPosition(x, 200, 0.0);
    item->setPriority(5, -1);
    item->setLineKey(kRoadKey);
    MapCollisionPointData* d = item->getPointData();
    d->width = 60;
    d->height = 20;
    d->anchorX = d->anchorY = 0.5f;
    d->ownBoxIncluded = true;
    return item;
  };
  struct Case {
    const char* what;
    bool secondFirst;
    // Shown by the ordinary pass after both came in.
    int firstShownBefore, secondShownBefore;
  };
  const Case cases[] = {
      {"both at once", false, 1, 0},
      {"the second one a pass earlier", true, 0, 1},
  };
  uint64_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t first = id++;
    const uint64_t second = id++;
    if (c.secondFirst) {
      add(name(second, 400));
      system.execute(viewParam(512, 512));
      ASSERT_EQ(mediator.shown(second), 1);
    }
    add(name(first, 100));
    if (!c.secondFirst) add(name(second, 400));
    system.execute(viewParam(512, 512));
    EXPECT_EQ(mediator.shown(first), c.firstShownBefore);
    EXPECT_EQ(mediator.shown(second), c.secondShownBefore);

    MapCollisionExecuteParam scratch = viewParam(512, 512);
    scratch.fromScratch = true;
    system.execute(scratch);
    EXPECT_EQ(mediator.shown(first), 1);
    EXPECT_EQ(mediator.shown(second), 0);
    // Ordinary passes keep what the pass from scratch placed.
    for (int pass = 0; pass < 2; ++pass) {
      system.execute(viewParam(512, 512));
      EXPECT_EQ(mediator.shown(first), 1);
      EXPECT_EQ(mediator.shown(second), 0);
    }
    remove(1, 2, first);
    remove(1, 2, second);
  }
}

// A new name takes its road from the name shown before, which hides it;
// the pass runs again without the new name, and a card the new name had
// blocked takes the room of the old one. The road must not end without a
// name: the new one comes back over the card, as the first run had them.
TEST_F(CollisionPassTest, ARoadKeepsANameWhenTheNameShownBeforeLosesItsRoomInTheRerun) {
  constexpr uint32_t kLabelType = 16;
  constexpr uint32_t kRoadKey = 11;
  MapCollisionLayerDefinition layer = layerDefinition(1, 2, 1.0f);
  layer.collisionSets = kLabelType;
  mediator.addLayerDefinition(layer);
  auto label = [](uint64_t id, float x, float y, float w, int32_t priority, uint32_t lineKey) {
    ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, kLabelType));
    item->setIdentity(1, 2, id, -1, 0);
    item->setWorldPosition(x, y, 0.0);
    item->setPriority(priority, -1);
    if (lineKey != 0) item->setLineKey(lineKey);
    MapCollisionPointData* d = item->getPointData();
    d->width = w;
    d->height = 20;
    d->anchorX = d->anchorY = 0.5f;
    d->ownBoxIncluded = true;
    return item;
  };
  constexpr uint64_t kOldName = 31, kNewName = 32, kCard = 33;
  add(label(kOldName, 300, 300, 60, 3, kRoadKey));
  system.execute(viewParam(512, 512));
  ASSERT_EQ(mediator.shown(kOldName), 1);
  // The new name first, the card over both.
  add(label(kNewName, 100, 300, 60, 5, kRoadKey));
  add(groupItem(1, 2, kCard, 200, 300, 200, 20, 4, kLabelType));
  system.execute(viewParam(512, 512));
  EXPECT_EQ(mediator.shown(kNewName), 1);
  EXPECT_EQ(mediator.shown(kOldName), 0);
  EXPECT_EQ(mediator.shown(kCard), 0);
  // The next pass keeps it so.
  system.execute(viewParam(512, 512));
  EXPECT_EQ(mediator.shown(kNewName), 1);
  EXPECT_EQ(mediator.shown(kOldName), 0);
  EXPECT_EQ(mediator.shown(kCard), 0);
}

TEST_F(CollisionPassTest, ProxiesSeeTheItemsOfTheActiveRuntimes) {
  struct Seen : MapCollisionProxy {
    void executeCollision(const MapCollisionParam& p, const LayerDefinitionMapMap& defs,
                          ICollisionItemPtrVector& items) override {
      counts.push_back(items.size());
      groups = defs.size();
      context = p.context;
    }
    std::vector<size_t> counts;
    size_t groups = 0;
    const MapCollisionSystemProxy* context = nullptr;
  } before, after;
  system.addCollisionProxy(&before, 0);
  system.addCollisionProxy(&after, 1);
  mediator.addLayerDefinition(layerDefinition(1, 2, 1.0f));
  mediator.addLayerDefinition(layerDefinition(4, 5, 2.0f));
  add(groupItem(1, 2, 1, 100, 100));
  add(groupItem(4, 5, 2, 300, 100));
  add(groupItem(4, 5, 3, 300, 300));
  mediator.setGroupActive(1, false);
  system.execute(viewParam(500, 500));
  EXPECT_EQ(before.counts, std::vector<size_t>{2});
  EXPECT_EQ(after.counts, std::vector<size_t>{2});
  EXPECT_EQ(before.groups, 2u);
  EXPECT_NE(before.context, nullptr);
}

// The global group with a blocker and a hidden item; then the blocker goes
// and the second pass runs under the case's map state and clock.
TEST_F(CollisionPassTest, GuardsKeepRecentlyHiddenGlobalItemsHidden) {
  struct Case {
    const char* what;
    bool stable;
    float level;
    int64_t later;
    int expected;
    // The second pass places from scratch: nothing was hidden before it.
    bool fromScratch = false;
  };
  const Case cases[] = {
      {"stable map", true, 16.0f, 100, 1},
      {"moving, within the hold time", false, 16.0f, 100, 0},
      {"moving, after the hold time", false, 16.0f, 3000, 1},
      {"moving, level falling", false, 15.0f, 3000, 0},
      {"moving, level rising", false, 17.0f, 3000, 1},
      {"moving, within the hold time, from scratch", false, 16.0f, 100, 1, true},
      {"moving, level falling, from scratch", false, 15.0f, 3000, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapCollisionSystemImpl local;
    ResultMediator m;
    local.addMediator(&m);
    m.addLayerDefinition(layerDefinition(kCollisionGlobalGroupId, 3, 1.0f));
    ICollisionItemPtrVector items{groupItem(kCollisionGlobalGroupId, 3, 1, 100, 100, 40, 20, 5),
                                  groupItem(kCollisionGlobalGroupId, 3, 2, 110, 105, 40, 20, 1)};
    m.addCollisionItems(items);
    g_now = 10000;
    MapCollisionExecuteParam first = viewParam(500, 500, 16.0f);
    first.isMapStable = c.stable;
    local.execute(first);
    ASSERT_EQ(m.shown(2), 0);

    MapCollisionIdentity gone;
    gone.groupId = kCollisionGlobalGroupId;
    gone.layerId = 3;
    gone.itemId = 1;
    m.removeCollisionItems({gone});
    g_now = 10000 + c.later;
    MapCollisionExecuteParam second = viewParam(500, 500, c.level);
    second.isMapStable = c.stable;
    second.fromScratch = c.fromScratch;
    local.execute(second);
    EXPECT_EQ(m.shown(2), c.expected);
  }
}

TEST_F(CollisionPassTest, WorldsAreRebuiltOnlyWhenTheViewSizeChanges) {
  mediator.addLayerDefinition(layerDefinition(1, 2, 1.0f));
  mediator.addLayerDefinition(layerDefinition(1, 3, 2.0f));
  add(groupItem(1, 2, 1, 100, 100));
  add(groupItem(1, 3, 2, 100, 100));
  system.execute(viewParam(500, 400));
  EXPECT_EQ(system.worldsBuilt(), 2u);
  CollisionWorld* world = system.scene()->runtime(2)->world.get();
  system.execute(viewParam(500, 400));
  EXPECT_EQ(system.worldsBuilt(), 2u);
  EXPECT_EQ(system.scene()->runtime(2)->world.get(), world);
  system.execute(viewParam(501, 400));
  EXPECT_EQ(system.worldsBuilt(), 4u);
  EXPECT_EQ(system.scene()->runtime(2)->world->viewWidth, 501);
  // Each pass starts from an empty grid: the item does not block itself.
  EXPECT_EQ(mediator.shown(1), 1);
  EXPECT_EQ(mediator.shown(2), 1);
}

TEST_F(CollisionPassTest, ViewFiltersHideWhatTheyCover) {
  mediator.addLayerDefinition(layerDefinition(1, 2, 1.0f));
  ICollisionItemPtr item = groupItem(1, 2, 1, 100, 100);
  item->setCollisionMask(kCollisionMaskViewFilter);
  add(item);
  add(groupItem(1, 2, 2, 300, 300));
  system.execute(viewParam(500, 500));
  EXPECT_EQ(mediator.shown(1), 1);
  system.viewFilters()["card"] = CollisionRectI{50, 50, 150, 150};
  system.execute(viewParam(500, 500));
  EXPECT_EQ(mediator.shown(1), 0);
  EXPECT_EQ(mediator.shown(2), 1);
}

}  // namespace
}  // namespace collision
}  // namespace veld
