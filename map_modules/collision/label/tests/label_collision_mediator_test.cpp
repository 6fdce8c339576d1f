#include "map_modules/collision/label/label_collision_mediator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "collision/core/collision_scene.h"
#include "collision/core/collision_shape.h"
#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_test_support.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "collision/preframe/map_preframe_data_source.h"
#include "map_modules/collision/label/label_collision_proxy.h"
#include "map_modules/collision/label/tests/label_collision_fakes.h"

namespace label_collision_test {
namespace {

using veld::collision::MapCollisionItem;
using veld::collision::MapCollisionResult;

class LabelCollisionMediatorTest : public ::testing::Test {
 protected:
  LabelCollisionMediatorTest() {
    auto collector = std::make_unique<FakeCollector>();
    m_collector = collector.get();
    manager = std::make_unique<veld::LabelsManager>(&managerHost, std::move(collector));
    const int32_t rect[4] = {0, 0, kScreenSize, kScreenSize};
    manager->Viewport().SetScreenRect(rect, 0, 0);
    manager->Viewport().SetCurrentZoom(15.0f);
    manager->Viewport().SetLastRefreshZoom(15.0f);
    auto services = std::make_unique<FakeServices>(manager.get());
    this->services = services.get();
    mediator = std::make_unique<veld::LabelCollisionMediator>(&view, nullptr, std::move(services));
    system.addMediator(mediator.get());
    mediator->onDefinitionHook();
  }

  // The labels of the next collection, collected at once.
  void collect(const std::vector<FakeLabelRef>& labels) {
    m_collector->next.clear();
    for (const FakeLabelRef& l : labels) m_collector->next.emplace(l->key, veld::BaseLabelItemRef(l.Get()));
    manager->ProcessAllGirdsLabels(false, true);
  }
  void refresh() { mediator->refresh(&preframe); }
  void deliver(const std::vector<MapCollisionResult>& results) {
    mediator->doProcessCollisionResult(results, &preframe);
  }

  // The registered items of a layer of the label group.
  size_t itemCount(uint32_t layer) const {
    const auto& registry = mediator->getCollisionItems();
    auto group = registry.find(veld::kLabelCollisionGroupId);
    if (group == registry.end()) return 0;
    auto items = group->second.find(layer);
    return items == group->second.end() ? 0 : items->second.size();
  }
  MapCollisionItem* item(uint32_t layer, uint64_t key) const {
    return mediator->findCollisionItem(veld::kLabelCollisionGroupId, layer, key);
  }

  static MapCollisionResult result(uint64_t key, bool shown, uint32_t layer = veld::kLabelLayerId) {
    MapCollisionResult r;
    r.identity.groupId = veld::kLabelCollisionGroupId;
    r.identity.layerId = layer;
    r.identity.itemId = key;
    r.shown = shown;
    r.state = shown ? 1 : 0;
    return r;
  }

  // Labels first..first+n-1, registered.
  std::vector<FakeLabelRef> registerLabels(uint64_t n, uint64_t first = 1) {
    std::vector<FakeLabelRef> labels;
    for (uint64_t key = first; key < first + n; ++key) labels.push_back(MakeLabel(key));
    collect(labels);
    refresh();
    return labels;
  }

  // Declared first: the mediator leaves it before it goes.
  veld::collision::MapCollisionSystemImpl system;
  FakeManagerHost managerHost;
  FakeViewHost view;
  veld::MapPreframeDataSource preframe;
  std::unique_ptr<veld::LabelsManager> manager;
  FakeServices* services = nullptr;
  std::unique_ptr<veld::LabelCollisionMediator> mediator;

 private:
  FakeCollector* m_collector = nullptr;
};

TEST_F(LabelCollisionMediatorTest, LabelsBecomeItemsOfTheLabelGroupInTheirLayers) {
  std::vector<FakeLabelRef> labels;
  for (uint64_t key = 1; key <= 300; ++key) {
    FakeLabelRef label = MakeLabel(key);
    if (key % 5 == 0) label->styleType = veld::kLabelStyleTypeOwnLayer;
    labels.push_back(label);
  }
  collect(labels);
  refresh();

  EXPECT_EQ(itemCount(veld::kLabelLayerId), 240u);
  EXPECT_EQ(itemCount(veld::kLabelOwnStyleLayerId), 60u);
  EXPECT_EQ(mediator->labelEntryCount(), 300u);
  for (const FakeLabelRef& label : labels) {
    const bool own = label->key % 5 == 0;
    const uint32_t layer = own ? veld::kLabelOwnStyleLayerId : veld::kLabelLayerId;
    MapCollisionItem* registered = item(layer, label->key);
    ASSERT_NE(registered, nullptr) << label->key;
    EXPECT_EQ(registered->getIdentity().groupId, veld::kLabelCollisionGroupId);
    EXPECT_EQ(registered->getItemType(), own ? veld::kPointLabelOwnStyleItemType : veld::kPointLabelItemType);
    EXPECT_EQ(registered->getPriority(), own ? veld::kLabelItemOwnStylePriority : veld::kLabelItemPriority);
    EXPECT_EQ(mediator->labelEntries().at(label->key).layer, layer);
    // Registered labels have nothing left to do.
    EXPECT_EQ(label->layout_state, veld::kLabelLayoutStateNone);
  }
  EXPECT_TRUE(mediator->isDirty());
}

// A point label whose style asks for the top priority (a highlighted label
// the smart-map label set keeps) outranks the labels of the usual
// priority, in either layer; the others keep theirs.
TEST_F(LabelCollisionMediatorTest, ALabelAskingForTopPriorityOutranksTheUsualOnes) {
  std::vector<FakeLabelRef> labels = {MakeLabel(1), MakeLabel(2), MakeLabel(3)};
  labels[1]->collision_style.topPriority = true;
  labels[2]->styleType = veld::kLabelStyleTypeOwnLayer;
  labels[2]->collision_style.topPriority = true;
  collect(labels);
  refresh();

  ASSERT_NE(item(veld::kLabelLayerId, 1), nullptr);
  ASSERT_NE(item(veld::kLabelLayerId, 2), nullptr);
  ASSERT_NE(item(veld::kLabelOwnStyleLayerId, 3), nullptr);
  EXPECT_EQ(item(veld::kLabelLayerId, 1)->getPriority(), veld::kLabelItemPriority);
  EXPECT_EQ(item(veld::kLabelLayerId, 2)->getPriority(), veld::kLabelItemTopPriority);
  EXPECT_EQ(item(veld::kLabelOwnStyleLayerId, 3)->getPriority(), veld::kLabelItemTopPriority);
}

TEST_F(LabelCollisionMediatorTest, ValueOnlyStateJoinsTheValueBatchAndKeepsTheItem) {
  std::vector<FakeLabelRef> labels = registerLabels(3);
  MapCollisionItem* before = item(veld::kLabelLayerId, 2);
  ASSERT_NE(before, nullptr);

  labels[1]->value = 2.5f;
  labels[1]->SetLayoutState(veld::kLabelLayoutStateValueOnly);
  collect(labels);
  refresh();

  EXPECT_EQ(item(veld::kLabelLayerId, 2), before);
  auto* line = dynamic_cast<veld::collision::MapCollisionLineData*>(before->getTemplateData());
  ASSERT_NE(line, nullptr);
  EXPECT_FLOAT_EQ(line->layoutScale, 2.5f);
  EXPECT_EQ(mediator->labelEntryCount(), 3u);
  EXPECT_EQ(labels[1]->layout_state, veld::kLabelLayoutStateNone);
}

TEST_F(LabelCollisionMediatorTest, StyleTypeFiveMovesTheItemToItsOwnLayer) {
  std::vector<FakeLabelRef> labels = registerLabels(3);
  ASSERT_NE(item(veld::kLabelLayerId, 3), nullptr);

  // The style changes between refreshes; the label is not told to lay out
  // again, yet its items move.
  labels[2]->styleType = veld::kLabelStyleTypeOwnLayer;
  collect(labels);
  refresh();

  EXPECT_EQ(item(veld::kLabelLayerId, 3), nullptr);
  ASSERT_NE(item(veld::kLabelOwnStyleLayerId, 3), nullptr);
  EXPECT_EQ(mediator->labelEntries().at(3).layer, veld::kLabelOwnStyleLayerId);
  EXPECT_NE(item(veld::kLabelLayerId, 1), nullptr);
}

TEST_F(LabelCollisionMediatorTest, EmptyKeySetRemovesEveryLabelItem) {
  registerLabels(4);
  ASSERT_EQ(itemCount(veld::kLabelLayerId), 4u);

  collect({});
  refresh();

  EXPECT_EQ(itemCount(veld::kLabelLayerId), 0u);
  EXPECT_EQ(mediator->labelEntryCount(), 0u);
}

TEST_F(LabelCollisionMediatorTest, HiddenLabelsFadeInTheUsualTimeAndFasterAfterAZoomOut) {
  std::vector<FakeLabelRef> labels = registerLabels(2);
  deliver({result(1, true), result(2, true)});
  ASSERT_EQ(manager->GetShowKeys(0).size(), 2u);
  ASSERT_EQ(manager->GetPreviousMap().size(), 2u);

  deliver({result(1, true), result(2, false)});
  EXPECT_TRUE(labels[0]->fades.empty());
  EXPECT_EQ(labels[1]->fades, std::vector<int32_t>{veld::kLabelFadeMs});
  EXPECT_EQ(manager->GetFadingMap().count(2), 1u);
  EXPECT_EQ(manager->GetShowKeys(0).count(2), 0u);

  // More than half a level out since the last delivery.
  view.level = 14.3f;
  deliver({result(1, false)});
  EXPECT_TRUE(mediator->zoomedOut());
  EXPECT_EQ(labels[0]->fades, std::vector<int32_t>{veld::kLabelZoomOutFadeMs});
  EXPECT_FLOAT_EQ(mediator->lastDeliveryLevel(), 14.3f);
}

TEST_F(LabelCollisionMediatorTest, LabelThatLeavesTheKeySetsFadesAtTheNextRefresh) {
  std::vector<FakeLabelRef> labels = registerLabels(3);
  deliver({result(1, true), result(2, true), result(3, true)});

  collect({labels[0], labels[1]});
  refresh();

  EXPECT_EQ(labels[2]->fades, std::vector<int32_t>{veld::kLabelFadeMs});
  EXPECT_EQ(labels[2]->layout_state, veld::kLabelLayoutStateLeave);
  EXPECT_EQ(item(veld::kLabelLayerId, 3), nullptr);
  EXPECT_TRUE(labels[0]->fades.empty());
}

TEST_F(LabelCollisionMediatorTest, DeliveryWithoutCameraControlOrManagerChangesNothing) {
  registerLabels(2);
  services->cameraControl = false;
  deliver({result(1, true)});
  EXPECT_TRUE(manager->GetShowKeys(0).empty());

  services->cameraControl = true;
  services->manager = nullptr;
  deliver({result(1, true)});
  EXPECT_TRUE(manager->GetShowKeys(0).empty());
}

TEST_F(LabelCollisionMediatorTest, LevelChangeTakesOutLabelsBeyondTheirLevels) {
  struct Case {
    float newLevel;
    uint64_t firstKey;
    int32_t expectedFades;
  } cases[] = {
      // Zooming in past a label's maximum: it fades fast.
      {17.2f, 1, 1},
      // Zooming out by more than one and a half levels: it just goes.
      {13.2f, 11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newLevel);
    view.level = 15.0f;
    std::vector<FakeLabelRef> labels = registerLabels(3, c.firstKey);
    const uint64_t a = c.firstKey, b = c.firstKey + 1, d = c.firstKey + 2;
    // The second label shows only up to 16 (zoom-in case) or from 14
    // (zoom-out case).
    if (c.newLevel > 15.0f) {
      labels[1]->max_display_zoom = 16.0f;
    } else {
      labels[1]->min_display_zoom = 14.0f;
    }
    deliver({result(a, true), result(b, true), result(d, true)});
    ASSERT_EQ(manager->GetShowKeys(0).size(), 3u);

    mediator->onLevelChanged(c.newLevel);

    EXPECT_EQ(item(veld::kLabelLayerId, b), nullptr);
    EXPECT_EQ(mediator->labelEntries().count(b), 0u);
    EXPECT_EQ(manager->GetShowKeys(0).count(b), 0u);
    EXPECT_EQ(static_cast<int32_t>(labels[1]->fades.size()), c.expectedFades);
    if (c.expectedFades != 0) {
      EXPECT_EQ(labels[1]->fades[0], veld::kLabelZoomOutFadeMs);
    }
    EXPECT_EQ(labels[1]->layout_state, veld::kLabelLayoutStateLeave);
    EXPECT_NE(item(veld::kLabelLayerId, a), nullptr);
    mediator->resetLabelEntries();
    EXPECT_EQ(itemCount(veld::kLabelLayerId), 0u);
  }
}

TEST_F(LabelCollisionMediatorTest, PointResultIsRememberedInItsTileAndHintsTheNextRegistration) {
  std::vector<FakeLabelRef> labels = registerLabels(1);
  int32_t x = 0, y = 0;
  labels[0]->GetAnchor(&x, &y);
  preframe.rebuild({veld::MapPreframeDataSource::tileKey(veld::kPreframeWorldLevel, x >> 8, y >> 8)}, 0);
  MapCollisionResult shown = result(1, true);
  shown.anchorWord = 7;
  shown.secondWord = 8;
  shown.thirdWord = 9;
  deliver({shown});

  veld::MapPreframeTileRecord* tile = preframe.findTileAtWorld(x, y);
  ASSERT_NE(tile, nullptr);
  const veld::MapPreviousLabelResult& remembered = tile->labels.at(1);
  EXPECT_EQ(remembered.value, 7);
  EXPECT_EQ(remembered.first, 8);
  EXPECT_EQ(remembered.second, 9);
  EXPECT_EQ(remembered.visible, 1);
  EXPECT_EQ(remembered.valid, 1);

  labels[0]->SetLayoutState(veld::kLabelLayoutStateLeave);
  collect(labels);
  refresh();
  auto found = mediator->getProxyTable().find(1);
  ASSERT_NE(found, mediator->getProxyTable().end());
  auto* proxy = dynamic_cast<veld::PointLabelProxy*>(found->second.get());
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->hint()[0], 7);
  EXPECT_EQ(proxy->hint()[1], 8);
  EXPECT_EQ(proxy->hint()[2], 9);
}

TEST_F(LabelCollisionMediatorTest, ShownLabelsHandTheirGlyphsOverOnceOutsideTheFirstFrame) {
  std::vector<FakeLabelRef> labels = registerLabels(2);
  services->firstFrame = true;
  refresh();
  mediator->onCollisionResult({result(1, true)});
  EXPECT_EQ(labels[0]->glyphHandOvers, 0);

  services->firstFrame = false;
  refresh();
  mediator->onCollisionResult({result(1, true), result(2, false)});
  EXPECT_EQ(labels[0]->glyphHandOvers, 1);
  EXPECT_EQ(labels[1]->glyphHandOvers, 0);
  // The proxy of a label that handed its glyphs over is gone.
  EXPECT_EQ(mediator->getProxyTable().count(1), 0u);
  EXPECT_EQ(mediator->getProxyTable().count(2), 1u);
  mediator->onCollisionResult({result(1, true)});
  EXPECT_EQ(labels[0]->glyphHandOvers, 1);
  // Both deliveries wait for the logic thread.
  EXPECT_EQ(mediator->pendingDeliveryCount(), 3u);
}

TEST_F(LabelCollisionMediatorTest, NavigationLineLabelKeepsItsLineItemWhenItsPointSetEmpties) {
  FakeLabelRef navi = MakeLabel(9, veld::kLabelKindNaviLine);
  navi->candidates = {{500.0, 500.0, 0.0, 20, 20}, {540.0, 500.0, 0.0, 20, 20}};
  navi->glyphPoints = {{500.0, 500.0, 0.0, 0, 0}, {540.0, 500.0, 0.0, 0, 0}};
  collect({navi});
  refresh();
  ASSERT_NE(item(veld::kLabelLayerId, 9), nullptr);
  ASSERT_NE(item(veld::kNaviLineSecondLayerId, 9), nullptr);
  EXPECT_EQ(item(veld::kLabelLayerId, 9)->getTemplateType(), veld::kLineLabelTemplate);
  EXPECT_EQ(item(veld::kNaviLineSecondLayerId, 9)->getTemplateType(), veld::kNaviPointSetTemplate);

  navi->glyphPoints.clear();
  navi->SetLayoutState(veld::kLabelLayoutStateLeave);
  collect({navi});
  refresh();
  EXPECT_NE(item(veld::kLabelLayerId, 9), nullptr);
  EXPECT_EQ(item(veld::kNaviLineSecondLayerId, 9), nullptr);

  // Without candidate points the label loses both items and its entry.
  navi->candidates.clear();
  navi->SetLayoutState(veld::kLabelLayoutStateLeave);
  collect({navi});
  refresh();
  EXPECT_EQ(item(veld::kLabelLayerId, 9), nullptr);
  EXPECT_EQ(mediator->labelEntries().count(9), 0u);
}

TEST_F(LabelCollisionMediatorTest, LineLabelWithoutCandidatesLaysOutAgainAtTheNextRefresh) {
  FakeLabelRef line = MakeLabel(11, veld::kLabelKindLine);
  collect({line});
  refresh();
  EXPECT_EQ(item(veld::kLabelLayerId, 11), nullptr);
  EXPECT_EQ(line->layout_state, veld::kLabelLayoutStateNone);

  collect({line});
  refresh();
  // Told so by the collision thread, the next refresh marks it; its
  // generation has not changed, so it waits, marked, for the next one.
  EXPECT_EQ(line->layout_state, veld::kLabelLayoutStateLeave);
  refresh();
  EXPECT_EQ(line->layout_state, veld::kLabelLayoutStateLeave);
}

// A line label's proxy takes the label's collision copy as the pass is
// posted (logic thread): the collision thread builds the item from the
// copy alone and hands the copy's glyphs over, never touching the label.
TEST_F(LabelCollisionMediatorTest, LineLabelPassReadsTheCopyTakenWhenItWasPosted) {
  FakeLabelRef line = MakeLabel(13, veld::kLabelKindLine);
  FakeLabelRef copy = MakeLabel(13, veld::kLabelKindLine);
  // The label itself offers nothing: an item means the copy was read.
  copy->candidates = {{500.0, 500.0, 0.0, 20, 20, 7}, {520.0, 500.0, 0.0, 20, 20, 7}};
  line->collisionCopy = veld::BaseLabelItemRef(copy.Get());
  collect({line});
  refresh();
  EXPECT_EQ(line->copiesTaken, 1);
  MapCollisionItem* lineItem = item(veld::kLabelLayerId, 13);
  ASSERT_NE(lineItem, nullptr);
  auto* data = dynamic_cast<veld::collision::MapCollisionLineData*>(lineItem->getTemplateData());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->glyphRuns.size(), 1u);
  EXPECT_EQ(data->glyphRuns[0].glyphs.size(), 2u);

  mediator->onCollisionResult({result(13, true)});
  EXPECT_EQ(copy->glyphHandOvers, 1);
  EXPECT_EQ(line->glyphHandOvers, 0);
}

TEST_F(LabelCollisionMediatorTest, LineLabelOffersOneGlyphRunPerCandidateAnchorAndLearnsTheChosenOne) {
  FakeLabelRef line = MakeLabel(12, veld::kLabelKindLine);
  line->label_type = veld::kRoadLabelTypeB;
  // Two glyphs at anchor 7 (the best candidate), two at anchor 3.
  line->candidates = {{500.0, 500.0, 0.0, 20, 20, 7},
                      {520.0, 500.0, 0.0, 20, 20, 7},
                      {700.0, 500.0, 0.0, 20, 20, 3},
                      {720.0, 500.0, 0.0, 20, 20, 3}};
  collect({line});
  refresh();
  MapCollisionItem* lineItem = item(veld::kLabelLayerId, 12);
  ASSERT_NE(lineItem, nullptr);
  auto* data = dynamic_cast<veld::collision::MapCollisionLineData*>(lineItem->getTemplateData());
  ASSERT_NE(data, nullptr);
  const auto& runs = data->glyphRuns;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].id, 7);
  EXPECT_EQ(runs[1].id, 3);
  EXPECT_EQ(runs[0].glyphs.size(), 2u);
  EXPECT_EQ(runs[1].glyphs[1].x, 720.0);

  // The result names the run it chose; the line label is told that anchor.
  MapCollisionResult shown = result(12, true);
  shown.placementId = 3;
  shown.anchorWord = 99;
  deliver({shown});
  EXPECT_EQ(line->collision_result_value, 3);
}

TEST_F(LabelCollisionMediatorTest, CollisionAttributeStoresAndClearsTheLabelLayerSizes) {
  struct Step {
    int32_t state;
    uint32_t mask;
    int32_t size;
    size_t sizes;
    uint32_t typeMask;
  } steps[] = {
      // All low 31 bits: keys INT_MAX and 1.
      {veld::kLabelAttributeStateStore, 0x7FFFFFFFu, 12, 2, 0x7FFFFFFFu},
      // Not all bits and bit 0 clear: no key goes, the bits do.
      {0, 0x7FFFFFFEu, 0, 2, 0x1u},
      {0, 0x7FFFFFFFu, 0, 0, 0x0u},
      // Bit 0: key 1.
      {veld::kLabelAttributeStateStore, 0x5u, 5, 1, 0x5u},
      {0, 0x1u, 0, 0, 0x4u},
  };
  for (const Step& s : steps) {
    mediator->setCollisionAttribute(s.state, static_cast<int32_t>(s.mask), s.size);
    EXPECT_EQ(mediator->labelLayerSizes().size(), s.sizes) << s.mask;
    EXPECT_EQ(mediator->labelLayerTypeMask(), s.typeMask) << s.mask;
  }
  EXPECT_EQ(mediator->labelLayerDefinition().typeMask, 0x4u);
}

TEST(LabelCollisionMediatorDefinition, NameKindAndLabelLayer) {
  FakeViewHost view;
  veld::LabelCollisionMediator mediator(&view);
  EXPECT_EQ(mediator.getName(), "labelMediator");
  EXPECT_EQ(mediator.getKind(), veld::kCollisionMediatorKindLabel);
  const veld::collision::MapCollisionLayerDefinition& layer = mediator.labelLayerDefinition().layer;
  EXPECT_EQ(layer.groupId, veld::kLabelCollisionGroupId);
  EXPECT_EQ(layer.layerId, veld::kLabelLayerId);
  EXPECT_EQ(layer.collisionSets, veld::kLabelLayerCollisionSets);
  EXPECT_FLOAT_EQ(layer.priority, veld::kLabelLayerPriority);
  EXPECT_EQ(layer.resultType, veld::kLabelLayerResultType);
  // Without services the mediator does nothing.
  mediator.refresh(nullptr);
  EXPECT_EQ(mediator.labelEntryCount(), 0u);
}

// The items the label proxies build for a pass over the label layer in a
// 512 px view (two world units a pixel): a box that does not fit inside
// the view is not placed and leaves its room to a label that fits; inside
// the view the label of the greater priority wins the room.
namespace inview {
namespace core = veld::collision;
constexpr float kView = 512.0f;
// World coordinate of a screen coordinate under the test projection.
double World(float screen) { return core::testing::OrthoProxy::kOrigin + 2.0 * screen; }
bool Shown(const core::ICollisionItemPtr& item) { return item->getTemplateData()->activeShape->visible; }
void Place(const std::vector<core::ICollisionItemPtr>& items, const core::MapCollisionLayerDefinition& layer,
           const core::MapCollisionParam& param) {
  core::CollisionWorld world(static_cast<int32_t>(kView), static_cast<int32_t>(kView), 0, 0, 1);
  for (const auto& item : items) ASSERT_TRUE(core::testing::prepare(*item, layer, param));
  // In the pass's order: the greater priority first.
  std::vector<core::MapCollisionItem*> order = core::testing::raw(items);
  std::stable_sort(order.begin(), order.end(), [](core::MapCollisionItem* a, core::MapCollisionItem* b) {
    return core::collidesBefore(*a->getTemplateData(), *b->getTemplateData());
  });
  core::CollisionContext ctx;
  ctx.world = &world;
  core::placeRuntimeItems(order, ctx);
}
}  // namespace inview

TEST(LabelCollisionMediatorDefinition, PointLabelsArePlacedInsideTheViewAndByTheirPriority) {
  using namespace inview;
  FakeViewHost view;
  veld::LabelCollisionMediator mediator(&view);
  const core::MapCollisionLayerDefinition& layer = mediator.labelLayerDefinition().layer;
  core::testing::OrthoProxy projection;
  core::MapCollisionParam param = core::testing::makeParam(&projection);
  param.viewRight = param.viewBottom = kView;
  struct Case {
    const char* name;
    float cardX, cardY;  // the centre of a 384 x 96 card
    float nameX, nameY;  // the centre of a 60 x 20 name
    uint64_t cardPriority, namePriority;
    bool cardShown, nameShown;
  };
  const Case cases[] = {
      // The card spans 343-727 across x: mostly beyond the right edge.
      {"card beyond the right edge", 535, 200, 400, 200, 9, 1, false, true},
      // 191 - 192 = -1: one pixel over the left edge.
      {"card one pixel over the left edge", 191, 200, 250, 200, 9, 1, false, true},
      {"card below the bottom edge", 256, 480, 256, 470, 9, 1, false, true},
      {"card flush with the right edge", 320, 200, 400, 200, 9, 1, true, false},
      {"both inside: the card's priority wins", 256, 256, 256, 256, 9, 1, true, false},
      {"both inside: the name's priority wins", 256, 256, 256, 256, 1, 9, false, true},
      // The name crosses the bottom edge; the card under it keeps its room.
      {"name beyond the frame", 256, 450, 256, 508, 1, 9, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [](uint64_t key, float x, float y, float w, float h, uint64_t priority) {
      FakeLabelRef label = MakeLabel(key);
      label->world_x = World(x);
      label->world_y = World(y);
      label->boxWidth = w;
      label->boxHeight = h;
      label->priority = priority;
      veld::PointLabelProxy proxy(nullptr, veld::BaseLabelItemRef(label.Get()), veld::PointLabelProxyParams());
      return proxy.fillCollisionItem(nullptr);
    };
    const std::vector<core::ICollisionItemPtr> items = {make(1, c.cardX, c.cardY, 384, 96, c.cardPriority),
                                                        make(2, c.nameX, c.nameY, 60, 20, c.namePriority)};
    ASSERT_TRUE(items[0] && items[1]);
    // The label layer's sets stay as they are; the items carry the
    // in-bounds test themselves.
    EXPECT_EQ(layer.collisionSets, veld::kLabelLayerCollisionSets);
    EXPECT_EQ(items[0]->getTemplateData()->collisionMask, veld::kLabelItemCollisionMask);
    Place(items, layer, param);
    EXPECT_EQ(Shown(items[0]), c.cardShown);
    EXPECT_EQ(Shown(items[1]), c.nameShown);
  }
}

// A road name whose best run of glyphs crosses the frame's edge takes its
// next run inside the view; with no run inside it is not shown.
TEST(LabelCollisionMediatorDefinition, RoadNamesTakeTheirNextPlacementInsideTheView) {
  using namespace inview;
  FakeViewHost view;
  veld::LabelCollisionMediator mediator(&view);
  const core::MapCollisionLayerDefinition& layer = mediator.labelLayerDefinition().layer;
  core::testing::OrthoProxy projection;
  core::MapCollisionParam param = core::testing::makeParam(&projection);
  param.viewRight = param.viewBottom = kView;
  struct Case {
    const char* name;
    float firstRunX, secondRunX;  // the first glyph of each two-glyph run
    bool shown;
    int32_t placement;
  };
  const Case cases[] = {
      {"best run inside", 100, 300, true, 7},
      {"best run across the right edge", 500, 300, true, 3},
      {"best run across the left edge", -10, 300, true, 3},
      {"no run inside", 500, -10, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLabelRef line = MakeLabel(12, veld::kLabelKindLine);
    line->label_type = veld::kRoadLabelTypeB;
    // Two 20 px glyphs 20 px apart at anchor 7 (the best), two at anchor 3.
    line->candidates = {{World(c.firstRunX), World(200), 0.0, 20, 20, 7},
                        {World(c.firstRunX + 20), World(200), 0.0, 20, 20, 7},
                        {World(c.secondRunX), World(200), 0.0, 20, 20, 3},
                        {World(c.secondRunX + 20), World(200), 0.0, 20, 20, 3}};
    veld::LineLabelProxy proxy(nullptr, veld::BaseLabelItemRef(line.Get()), nullptr);
    const std::vector<core::ICollisionItemPtr> items = {proxy.fillCollisionItem(nullptr)};
    ASSERT_TRUE(items[0]);
    Place(items, layer, param);
    EXPECT_EQ(Shown(items[0]), c.shown);
    core::MapCollisionResult result;
    items[0]->getTemplateData()->fillResult(result);
    EXPECT_EQ(result.placementId, c.placement);
  }
}

}  // namespace
}  // namespace label_collision_test
