// The smart-map collision mediator: ids from placemark keys, the diff of a
// sync, the items of a refresh, and results handed back to components,
// cards' label items and the frame's tile index.
#include "map_modules/collision/controller/smart_map_collision_mediator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/preframe/map_preframe_data_source.h"
#include "collision/smartmap/placemark_group_component.h"
#include "map_modules/collision/controller/smart_map_collision_constants.h"
#include "map_modules/collision/controller/tests/smart_map_test_support.h"
#include "map_modules/components/map_standard_card_component.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace smarttest {

// Ids of one add call in the order they were sent. at() throws if that call was not made, which
// fails the test instead of reading past the end.
std::vector<uint64_t> addedIds(const overlaytest::SystemCalls& calls, size_t batch) {
  std::vector<uint64_t> ids;
  for (const auto& item : calls.added.at(batch)) ids.push_back(item->getIdentity().itemId);
  return ids;
}

// Keeps only the item id of each removed identity; group and layer are not compared through this
// helper.
std::vector<uint64_t> removedIds(const overlaytest::SystemCalls& calls, size_t batch) {
  std::vector<uint64_t> ids;
  for (const auto& id : calls.removed.at(batch)) ids.push_back(id.itemId);
  return ids;
}

// Works on its own copy. The tests sort both sides for removals, whose order is not checked, but
// only the expected side for additions, which must arrive in id order.
std::vector<uint64_t> sorted(std::vector<uint64_t> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Expected ids come from the mediator's own function, so these tests check which key an item gets,
// not the number made from it.
uint64_t idOf(const std::string& key) { return SmartMapCollisionMediator::collisionIdOf(key); }

// The mediator keeps the address of view, so view has to be declared first: it is then built
// before the mediator and destroyed after it.
class SmartMediatorTest : public ::testing::Test {
 protected:
  SmartMediatorTest() : mediator(&view) {}
  // A failed ASSERT leaves only this helper. The test is marked as failed but goes on with its
  // next line.
  void sync() { ASSERT_TRUE(mediator.syncSmartComponents()); }
  SmartView view;
  RecordingSmartMediator mediator;
};

TEST_F(SmartMediatorTest, TheDefinitionHookAddsTheSmartLayer) {
  EXPECT_EQ(kCollisionMediatorKindSmart, mediator.getKind());
  EXPECT_EQ("smartMediator", mediator.getName());
  // Called directly, without a controller, so the one recorded definition can come from nothing
  // else.
  mediator.onDefinitionHook();
  ASSERT_EQ(1u, mediator.calls.layerDefinitions.size());
  const collision::MapCollisionLayerDefinition& d = mediator.calls.layerDefinitions[0];
  EXPECT_EQ(0xEFFFFFFFu, d.groupId);
  EXPECT_EQ(0xEFFFFFFFu, d.layerId);
  EXPECT_EQ(0, d.collisionRule);
  EXPECT_EQ(2u, d.laneItemType);
  // The low 31 bits without bit 6: 0x7FFFFFFF less 0x40.
  EXPECT_EQ(0x7FFFFFBFu, d.collisionSets);
  EXPECT_EQ(1, d.resultType);
}

// A sync without a source returns false and keeps what the earlier sync had queued.
TEST_F(SmartMediatorTest, WithoutAServiceNothingChanges) {
  view.source.groups["g"] = {std::make_shared<FakePlacemark>("a")};
  sync();
  view.withSource = false;
  EXPECT_FALSE(mediator.syncSmartComponents());
  EXPECT_EQ(1u, mediator.pendingAddCount());
  // Still 1 after two syncs: the second gave up before preparing the source or asking it for a
  // key.
  EXPECT_EQ(1, view.source.prepares);
  EXPECT_EQ(std::vector<std::string>{"0"}, view.source.askedKeys);
}

// A child's key is the group's key followed by its index. Null children are passed over without
// using up an index, so b, added third, is grp1 and not grp2.
TEST_F(SmartMediatorTest, ItemsCarryTheIdsOfTheirKeysAndGroupChildrenTheirIndexes) {
  auto plain = std::make_shared<FakePlacemark>("p");
  auto line = std::make_shared<FakePlacemark>("l", kComponentKindLine);
  auto data = std::make_shared<PlacemarkData>("grp", "");
  auto group = std::make_shared<PlacemarkGroupComponent>(data);
  auto a = std::make_shared<FakePlacemark>("a");
  auto b = std::make_shared<FakePlacemark>("b");
  group->addChild(a);
  group->addChild(nullptr);
  group->addChild(b);
  view.source.groups["g"] = {plain, group, line};
  sync();
  EXPECT_TRUE(mediator.refreshSmartItems(nullptr));
  EXPECT_TRUE(mediator.isDirty());
  ASSERT_EQ(1u, mediator.calls.added.size());
  // In id order; the group itself has no item.
  EXPECT_EQ(sorted({idOf("p"), idOf("grp0"), idOf("grp1"), idOf("l")}), addedIds(mediator.calls, 0));
  // The children are registered under the group's ids, so their own keys "a" and "b" play no part
  // here.
  EXPECT_EQ(a.get(), mediator.registeredComponent(idOf("grp0")));
  EXPECT_EQ(b.get(), mediator.registeredComponent(idOf("grp1")));
  for (const auto& item : mediator.calls.added[0]) {
    const collision::MapCollisionIdentity identity = item->getIdentity();
    EXPECT_EQ(kSmartMapGroupId, identity.groupId);
    EXPECT_EQ(kSmartMapLayerId, identity.layerId);
    EXPECT_EQ(-1, identity.keyWord);
    EXPECT_EQ(kSmartMapItemType, item->getItemType());
    // Of the four items only l, made with the line kind, gets the line template.
    EXPECT_EQ(identity.itemId == idOf("l") ? kSmartMapLineTemplate : kSmartMapPointTemplate, item->getTemplateType());
  }
  EXPECT_FALSE(plain->fillLevelRange);

  // Nothing changed: the next sync and refresh make no call.
  sync();
  // Everything is registered and unchanged, so the sync queues nothing and the refresh has no
  // reason to call the collision system.
  EXPECT_EQ(0u, mediator.pendingAddCount());
  EXPECT_FALSE(mediator.refreshSmartItems(nullptr));
  EXPECT_EQ(1u, mediator.calls.added.size());
}

// A scene component made over a map data item (no placemark data of its
// own) that takes part in collision.
class FakeSceneItem : public MapComponent {
 public:
  explicit FakeSceneItem(const std::string& placemarkId) : MapComponent(MakeItem(placemarkId)) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Succeeds without writing to the item, which is enough for the mediator to register it.
  bool fillCollisionItems(collision::MapCollisionItem*, vitrel::Framework*, bool) override { return true; }

 private:
  // Static because it runs to make the argument of the base constructor, before there is an object
  // to call a member on.
  static vitrel::SmartPtr<MapData> MakeItem(const std::string& placemarkId) {
    auto item = vitrel::MakeSmart<MapData>(0);
    item->placemarkId = placemarkId;
    return item;
  }
};

// The scenes' components carry only their map data item: each is tracked
// by its placemark id, so two of them are two items; one with no key at
// all is left out rather than taking another's place.
TEST_F(SmartMediatorTest, SceneItemsAreTrackedByTheirPlacemarkIds) {
  auto first = std::make_shared<FakeSceneItem>("poi-1");
  auto second = std::make_shared<FakeSceneItem>("poi-2");
  // Its placemark id is empty and it stands between the two named items, so leaving it out must
  // not end the walk over the group.
  auto unnamed = std::make_shared<FakeSceneItem>("");
  view.source.groups["g"] = {first, unnamed, second};
  sync();
  EXPECT_TRUE(mediator.refreshSmartItems(nullptr));
  ASSERT_EQ(1u, mediator.calls.added.size());
  EXPECT_EQ(sorted({idOf("poi-1"), idOf("poi-2")}), addedIds(mediator.calls, 0));
  EXPECT_EQ(first.get(), mediator.registeredComponent(idOf("poi-1")));
  EXPECT_EQ(second.get(), mediator.registeredComponent(idOf("poi-2")));
  EXPECT_EQ(2u, mediator.registeredCount());
}

// The steps run in order over one mediator, and each builds on the scene the one before it left.
// Moving or dropping a step changes what the later ones should expect.
TEST_F(SmartMediatorTest, TheDiffAddsChangedAndReplacedComponentsAndRemovesGoneOnes) {
  auto a = std::make_shared<FakePlacemark>("a");
  auto b = std::make_shared<FakePlacemark>("b");
  auto c = std::make_shared<FakePlacemark>("c");
  view.source.groups["g1"] = {a, b};
  view.source.groups["g2"] = {c};
  sync();
  mediator.refreshSmartItems(nullptr);

  struct Step {
    const char* what;
    // The changes are lambdas because they must run one at a time inside the loop, not while the
    // table is being built.
    std::function<void()> change;
    std::vector<uint64_t> removed;
    std::vector<uint64_t> added;
  };
  // The same key as a but another object, hence the same id.
  auto a2 = std::make_shared<FakePlacemark>("a");
  const Step steps[] = {
      {"a reported change re-adds under the same id", [&] { a->changed = true; }, {}, {idOf("a")}},
      {"another component under a known key replaces it",
       [&] {
         // Cleared so that the add of this step can only come from the exchange of the object.
         a->changed = false;
         view.source.groups["g1"] = {a2, b};
       },
       {},
       {idOf("a")}},
      {"a key gone from a seen group is removed", [&] { view.source.groups["g1"] = {a2}; }, {idOf("b")}, {}},
      {"a component moved to another group keeps its id",
       [&] {
         // g1 is still in the scene but empty, so a counts as gone from it and is removed, and
         // finding it in g2 adds it again. That is why the id is in both lists.
         view.source.groups["g1"] = {};
         view.source.groups["g2"] = {c, a2};
       },
       {idOf("a")},
       {idOf("a")}},
      {"a group that is gone removes none of the ids seen elsewhere",
       [&] {
         // Here g1 and g2 vanish as a whole instead of being seen empty. Their ids turn up in g3,
         // so they are added again without a removal.
         view.source.groups.clear();
         view.source.groups["g3"] = {a2, c};
       },
       {},
       {idOf("a"), idOf("c")}},
      {"an empty scene list removes every item", [&] { view.source.groups.clear(); }, {idOf("a"), idOf("c")}, {}},
  };
  for (const Step& step : steps) {
    // Emptied before each step, so batch 0 below belongs to this step.
    mediator.calls = overlaytest::SystemCalls();
    step.change();
    sync();
    mediator.refreshSmartItems(nullptr);
    // A refresh sends its removals in one call, and makes no call at all when there are none. The
    // same goes for the additions below.
    EXPECT_EQ(step.removed.empty() ? 0u : 1u, mediator.calls.removed.size()) << step.what;
    if (!step.removed.empty()) {
      EXPECT_EQ(sorted(step.removed), sorted(removedIds(mediator.calls, 0))) << step.what;
    }
    EXPECT_EQ(step.added.empty() ? 0u : 1u, mediator.calls.added.size()) << step.what;
    if (!step.added.empty()) {
      // The sent ids are left unsorted on purpose of the check: the mediator has to add in id
      // order.
      EXPECT_EQ(sorted(step.added), addedIds(mediator.calls, 0)) << step.what;
    }
  }
  EXPECT_EQ(0u, mediator.registeredCount());
}

// A component whose fill fails is not registered, and it is queued again by a sync, not by another
// refresh.
TEST_F(SmartMediatorTest, AFailedFillIsTriedAgainAfterTheNextSync) {
  auto a = std::make_shared<FakePlacemark>("a");
  a->fillSucceeds = false;
  view.source.groups["g"] = {a};
  sync();
  EXPECT_FALSE(mediator.refreshSmartItems(nullptr));
  EXPECT_EQ(0u, mediator.registeredCount());
  EXPECT_FALSE(mediator.refreshSmartItems(nullptr));
  // Two refreshes but one fill: the second refresh had nothing queued.
  EXPECT_EQ(1, a->fills);
  a->fillSucceeds = true;
  sync();
  EXPECT_TRUE(mediator.refreshSmartItems(nullptr));
  EXPECT_EQ(2, a->fills);
  EXPECT_EQ(a.get(), mediator.registeredComponent(idOf("a")));
}

// Adds a standard card with a label and a frame index that holds the one tile under the card. The
// card has no card data yet, so each test decides when it becomes ready.
class SmartCardTest : public SmartMediatorTest {
 protected:
  static constexpr double kLon = 116.4;
  static constexpr double kLat = 39.9;
  static constexpr int32_t kLevel = 12;

  SmartCardTest() {
    card = std::make_shared<MapStandardCardComponent>(vitrel::MakeSmart<CardItemRecord>());
    auto data = std::make_shared<PlacemarkData>("card", "");
    // The key text "card" gives the collision id, while the number 4242 is what the card is found
    // under in the tile's cards.
    data->setKeyId(4242);
    card->setResourceHolder(std::make_shared<ComponentResourceHolder>(data));
    card->updatePosition(kLon, kLat, 0.0);
    label = vitrel::MakeSmart<RecordingLabel>();
    // The label's card: a main box of 64 x 24 pixels.
    LabelCollisionShape main;
    main.id = 1;
    main.main = 1;
    main.valid = 1;
    // The centre of the box below: (100 + 164) / 2 = 132 and (50 + 74) / 2 = 62. Its size is 164 -
    // 100 = 64 by 74 - 50 = 24.
    main.screenX = 132.0f;
    main.screenY = 62.0f;
    main.boxes.push_back({100.0f, 50.0f, 164.0f, 74.0f});
    label->shapes.push_back(main);
    card->setLabelItem(label);
    double x = 0.0, y = 0.0, z = 0.0;
    // Turns longitude and latitude into world pixels at kPreframeWorldLevel, the units
    // findTileAtWorld is asked in below.
    LonLatToP20(kLon, kLat, 0.0, kPreframeWorldLevel, x, y, z);
    // Two shifts in one: the difference in levels takes world pixels down to those of kLevel, and
    // the tile pixel shift then takes pixels to tile numbers.
    const int32_t shift = kPreframeTilePixelShift + kPreframeWorldLevel - kLevel;
    preframe.rebuild(
        {MapPreframeDataSource::tileKey(kLevel, static_cast<int32_t>(x) >> shift, static_cast<int32_t>(y) >> shift)},
        1000);
    // Null if the index has no tile at that point, so the tests that read it assert on it first.
    tile = preframe.findTileAtWorld(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }

  std::shared_ptr<MapStandardCardComponent> card;
  vitrel::SmartPtr<RecordingLabel> label;
  MapPreframeDataSource preframe;
  MapPreframeTileRecord* tile = nullptr;
};

// Until its data is there a card is neither registered nor taken off auto pop. Registering it is
// what turns auto pop off.
TEST_F(SmartCardTest, ACardWaitsUntilReadyThenRegistersWithoutAutoPop) {
  ASSERT_NE(nullptr, tile);
  view.source.groups["g"] = {card};
  sync();
  EXPECT_FALSE(mediator.refreshSmartItems(&preframe));  // no card data yet
  EXPECT_EQ(0u, mediator.registeredCount());
  EXPECT_TRUE(card->isAutoPop());

  card->setCardData(vitrel::MakeSmart<StandardCardData>());
  // Needed after the data arrives: the failed refresh used up the queued card, and a sync queues
  // it again.
  sync();
  EXPECT_TRUE(mediator.refreshSmartItems(&preframe));
  ASSERT_EQ(1u, mediator.calls.added.size());
  EXPECT_EQ(kSmartMapPointTemplate, mediator.calls.added[0][0]->getTemplateType());
  EXPECT_EQ(card.get(), mediator.registeredComponent(idOf("card")));
  EXPECT_FALSE(card->isAutoPop());
}

TEST_F(SmartCardTest, TheCardsItemIsItsLabelsCardBoxAtItsAnchor) {
  CardItemRecord* item = card->getCardItem();
  // 40 x 20 differs from the label's 64 x 24, so the size checks below show which of the two was
  // used.
  item->width = 40;
  item->height = 20;
  item->minZoom = 10;
  item->maxZoom = 18;
  item->priorityCode = 650;
  card->setCardData(vitrel::MakeSmart<StandardCardData>());
  view.source.groups["g"] = {card};
  sync();
  ASSERT_TRUE(mediator.refreshSmartItems(&preframe));
  ASSERT_EQ(1u, mediator.calls.added.size());
  const collision::MapCollisionItem& added = *mediator.calls.added[0][0];
  ASSERT_NE(nullptr, added.getPointData());
  // The label's card decides the size, not the card item's own.
  EXPECT_EQ(64.0f, added.getPointData()->width);
  EXPECT_EQ(24.0f, added.getPointData()->height);
  EXPECT_EQ(kStandardCardProjectWorld, added.getPointData()->projectionMode);
  // The priority, the sort key and the level range do come from the card item; only the size is
  // the label's.
  EXPECT_EQ(650, added.getPriority());
  EXPECT_EQ(StandardCardSortKey(0, 0.0f), added.getOrderKey());
  EXPECT_EQ(std::make_pair(10.0f, 18.0f), added.getLevelRange());
  StandardCardBox box;
  ASSERT_TRUE(card->collisionBox(box));
  EXPECT_EQ(box.world.x, added.getWorldPosition().x);
  EXPECT_EQ(box.world.y, added.getWorldPosition().y);

  // A card placed by its world point projects with its height.
  box.coordType = kCardCoordWorldWithHeight;
  auto item3 = vitrel::MakeSmart<collision::MapCollisionItem>(kSmartMapPointTemplate, kSmartMapItemType);
  // Fills an item directly from the edited box, without the mediator, so the coordinate type is
  // all that decides the projection here.
  ASSERT_TRUE(FillStandardCardCollisionItem(*item3, box, label->shapes, 0, 0));
  EXPECT_EQ(kStandardCardProjectWorldHeight, item3->getPointData()->projectionMode);
}

TEST_F(SmartCardTest, ACardWhoseLabelHasNoBoxesYetGetsItsItemOnceItHas) {
  card->setCardData(vitrel::MakeSmart<StandardCardData>());
  // Copied before the clear, to be given back later as the label having finished its boxes.
  const std::vector<LabelCollisionShape> built = label->shapes;
  label->shapes.clear();
  view.source.groups["g"] = {card};
  sync();
  EXPECT_FALSE(mediator.refreshSmartItems(&preframe)) << "no item of a card still building";
  EXPECT_EQ(0u, mediator.registeredCount());
  // A card that could not be registered keeps auto pop on, as it has no collision result to wait
  // for.
  EXPECT_TRUE(card->isAutoPop());
  label->shapes = built;
  sync();
  EXPECT_TRUE(mediator.refreshSmartItems(&preframe));
  ASSERT_EQ(1u, mediator.calls.added.size());
  EXPECT_EQ(64.0f, mediator.calls.added[0][0]->getPointData()->width);
  EXPECT_EQ(card.get(), mediator.registeredComponent(idOf("card")));
}

TEST_F(SmartCardTest, ResultsReachTheComponentTheCardLabelAndTheTileIndex) {
  ASSERT_NE(nullptr, tile);
  card->setCardData(vitrel::MakeSmart<StandardCardData>());
  auto point = std::make_shared<FakePlacemark>("pt");
  view.source.groups["g"] = {card, point};
  sync();
  mediator.refreshSmartItems(&preframe);

  // Shares its id with forPoint but has state -1, so it must be dropped. If it were delivered, the
  // point would list its id twice.
  collision::MapCollisionResult ignored;
  ignored.identity.itemId = idOf("pt");
  ignored.state = -1;
  // An id nobody is registered under. It stands before the two good results, so skipping it must
  // not end the batch.
  collision::MapCollisionResult unknown;
  unknown.identity.itemId = idOf("nobody");
  unknown.state = 1;
  collision::MapCollisionResult forPoint;
  forPoint.identity.itemId = idOf("pt");
  // State 0 is still delivered, unlike -1.
  forPoint.state = 0;
  forPoint.placementId = 7;
  collision::MapCollisionResult forCard;
  forCard.identity.itemId = idOf("card");
  forCard.state = 4;
  forCard.shown = true;
  forCard.anchorWord = 3;
  forCard.secondWord = 5;
  forCard.thirdWord = 6;
  collision::MapCollisionPartResult part;
  part.resultId = 2;
  part.resultWord = 9;
  forCard.primaryParts.push_back(part);
  // Puts the card in a state with empty lists and both flags false, so the visible state checked
  // below must come from the delivery.
  card->takeCollisionResult(StandardCardCollisionState{{}, {}, false, false});
  mediator.doProcessCollisionResult({ignored, unknown, forPoint, forCard}, &preframe);
  EXPECT_TRUE(card->collision().state().visible);
  ASSERT_EQ(1u, card->collision().state().mainPairs.size());
  // The pair is resultId 2 and resultWord 9 of the part in primaryParts.
  EXPECT_EQ(std::make_pair(2, 9), card->collision().state().mainPairs[0]);

  EXPECT_EQ(std::vector<uint64_t>{idOf("pt")}, point->results);
  EXPECT_EQ(std::vector<int32_t>{7}, point->placements);
  ASSERT_EQ(1u, label->calls.size());
  EXPECT_TRUE(label->calls[0].visible);
  EXPECT_EQ(4, label->calls[0].kind);
  EXPECT_EQ(-1, label->calls[0].value);
  // The tile's entry goes by the key id set in the fixture, not by the collision id.
  auto cell = tile->cards.find(4242);
  ASSERT_NE(tile->cards.end(), cell);
  // The words land under shifted names: anchorWord 3 in value, secondWord 5 in first and thirdWord
  // 6 in second.
  EXPECT_EQ(3, cell->second.value);
  EXPECT_EQ(5, cell->second.first);
  EXPECT_EQ(6, cell->second.second);
  EXPECT_EQ(1, cell->second.visible);
  EXPECT_EQ(1, cell->second.valid);

  // Without a tile under the card the label still hears of the result.
  MapPreframeDataSource empty;
  mediator.doProcessCollisionResult({forCard}, &empty);
  // One call from the batch above and one from this delivery.
  EXPECT_EQ(2u, label->calls.size());
}

// One call names the ids of both groups, and afterwards the mediator holds nothing of the scene.
TEST_F(SmartMediatorTest, RemovingEverythingNamesEveryKnownId) {
  view.source.groups["g1"] = {std::make_shared<FakePlacemark>("a")};
  view.source.groups["g2"] = {std::make_shared<FakePlacemark>("b"), std::make_shared<FakePlacemark>("c")};
  sync();
  mediator.refreshSmartItems(nullptr);
  // Drops the calls of the setup, so the removal is batch 0.
  mediator.calls = overlaytest::SystemCalls();
  mediator.removeAllSmartItems();
  ASSERT_EQ(1u, mediator.calls.removed.size());
  EXPECT_EQ(sorted({idOf("a"), idOf("b"), idOf("c")}), sorted(removedIds(mediator.calls, 0)));
  EXPECT_EQ(0u, mediator.registeredCount());
  // The ids are forgotten: the same scene is new again.
  sync();
  // All three are queued although the components are the same objects as before, which shows that
  // their ids were not kept.
  EXPECT_EQ(3u, mediator.pendingAddCount());
}

}  // namespace smarttest
}  // namespace veld
