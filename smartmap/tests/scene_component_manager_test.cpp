// The scene component manager: registration by item id, the visible set of
// a cull with its updates and layer attachment, item updates, removal of an
// area with its borders, hit tests in drawing order and the effect
// parameters of hidden weather components.
#include "smartmap/scene_component_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "map_base/core/style/style_manager.h"
#include "map_modules/components/map_standard_card_component.h"
#include "render/base/creator_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene_api.h"
#include "smartmap/dynamic_scene.h"
#include "style/framework/zv_style_framework.h"

namespace smartmap {
namespace {

// A component that records its updates and answers hits where it is told.
class ProbeComponent : public veld::MapComponent {
 public:
  // The optional counter lets a test see when a component is destroyed. It is not owned and must
  // outlive the component, whose destructor writes to it.
  ProbeComponent(const veld::MapDataPtr& data, int32_t kind, int* released = nullptr)
      : veld::MapComponent(data), m_released(released) {
    setKind(kind);
  }
  ~ProbeComponent() override {
    if (m_released != nullptr) ++*m_released;
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Visibility depends on the item's zoom range alone, both ends included, so tests steer it
  // through setZoomRange and need no camera.
  bool isInView(float zoom) const override {
    return zoom >= getData()->getMinZoom() && zoom <= getData()->getMaxZoom();
  }
  bool UpdateStyleData(int32_t) override {
    ++updates;
    return true;
  }
  // The position is ignored. An empty pick counts as a miss, so the flag alone decides whether the
  // component is hit.
  vitrel::SmartPtr<veld::MapComponentPick> hitTest(vitrel::Framework*, int32_t, float, float) override {
    return hit ? vitrel::MakeSmart<veld::MapComponentPick>() : vitrel::SmartPtr<veld::MapComponentPick>();
  }
  void onFrame(vitrel::Framework* framework) override {
    ++frames;
    lastFramework = framework;
  }
  void onStyleKeyChanged() override { ++styleKeys; }
  bool hideCheck(vitrel::Framework*) override { return hides; }
  bool CanCollision(vitrel::Framework*) const override { return collides; }
  int updates = 0;
  int frames = 0;
  int styleKeys = 0;
  vitrel::Framework* lastFramework = nullptr;
  bool hit = false;
  bool hides = false;
  bool collides = false;

 private:
  int* m_released;
};

// A standard card that answers hits where it is told and is in range by
// its item's zoom levels.
class ProbeCard : public veld::MapStandardCardComponent {
 public:
  // The base class takes the card item first and the data second, the reverse of this constructor.
  // The card item may be null, which one test uses on purpose.
  ProbeCard(const veld::MapDataPtr& data, const vitrel::SmartPtr<veld::CardItemRecord>& item)
      : veld::MapStandardCardComponent(item, data) {}
  bool isInView(float zoom) const override {
    return zoom >= getData()->getMinZoom() && zoom <= getData()->getMaxZoom();
  }
  vitrel::SmartPtr<veld::MapComponentPick> hitTest(vitrel::Framework*, int32_t, float, float) override {
    return hit ? vitrel::MakeSmart<veld::MapComponentPick>() : vitrel::SmartPtr<veld::MapComponentPick>();
  }
  bool hit = false;
};

class RecordingSink : public SceneLayerSink {
 public:
  bool attachComponent(int32_t nodeId, const std::shared_ptr<veld::MapComponent>& component) override {
    // Attachments are kept in call order. The component pointers are not owned and serve for
    // comparison only.
    attached.push_back({nodeId, component.get()});
    return true;
  }
  std::vector<std::pair<int32_t, veld::MapComponent*>> attached;
};

// The layer goes into the item's priority and the order into its sort key, the two values the
// drawing order is built from.
veld::MapDataPtr Point(int32_t layer, uint64_t order = 0) {
  auto item = vitrel::MakeSmart<veld::PointData>();
  item->priority = layer;
  item->setSortKey(order);
  return item;
}

int32_t Id(const veld::MapDataPtr& item) { return static_cast<int32_t>(item->getObjectId()); }

// The returned pointer is a second owner beside the manager. A caller that drops it leaves the
// manager as sole owner, which the release count in the first test relies on.
std::shared_ptr<ProbeComponent> Add(SceneComponentManager& manager, const veld::MapDataPtr& item,
                                    int32_t kind = veld::kComponentKindPoint, int* released = nullptr) {
  auto component = std::make_shared<ProbeComponent>(item, kind, released);
  EXPECT_EQ(Id(item), manager.RegisterComponent(Id(item), component));
  return component;
}

// Passing false builds a standard card without its card item, a case the manager must not treat as
// a screen card.
std::shared_ptr<ProbeCard> AddCard(SceneComponentManager& manager, const veld::MapDataPtr& item,
                                   bool withCardItem = true) {
  auto card = std::make_shared<ProbeCard>(
      item, withCardItem ? vitrel::MakeSmart<veld::CardItemRecord>() : vitrel::SmartPtr<veld::CardItemRecord>());
  EXPECT_EQ(Id(item), manager.RegisterComponent(Id(item), card));
  return card;
}

TEST(SceneComponentManagerTest, ASecondComponentUnderAnIdReplacesAndReleasesTheFirst) {
  SceneComponentManager manager;
  veld::MapDataPtr item = Point(410);
  int released = 0;
  // The result is dropped on purpose: the manager then holds the last reference, so replacing the
  // component destroys it and raises the counter to 1. The second one is kept alive and is not
  // counted.
  Add(manager, item, veld::kComponentKindPoint, &released);
  auto second = Add(manager, item, veld::kComponentKindPoint, &released);
  EXPECT_EQ(1, released);
  EXPECT_EQ(second.get(), manager.GetComponent(Id(item)).get());
  EXPECT_EQ(item.Get(), manager.GetItemOfComponent(Id(item)).Get());
  // A null component is refused with -1 and leaves no entry, so the size below still counts only
  // the one registered item.
  EXPECT_EQ(-1, manager.RegisterComponent(5, nullptr));
  EXPECT_EQ(1u, manager.size());
}

TEST(SceneComponentManagerTest, CullCollectsUpdatesAndAttachesByLayerKey) {
  SceneComponentManager manager;
  RecordingSink sink;
  manager.Init(nullptr, &sink);
  veld::MapDataPtr drawn = Point(410);
  // This item is in view but its layer maps to no node, so it must count as visible and be updated
  // without ever reaching the sink.
  veld::MapDataPtr unlayered = Point(1000);
  veld::MapDataPtr hidden = Point(40);
  hidden->SetShow(false);
  veld::MapDataPtr far = Point(40);
  // Shown but out of range: the culls below run at zoom 15 and 16, beyond this item's upper limit
  // of 10.
  far->setZoomRange(3, 10);
  auto a = Add(manager, drawn);
  auto b = Add(manager, unlayered);
  auto c = Add(manager, hidden);
  auto d = Add(manager, far);
  manager.Cull({nullptr, 15.0f, 0});
  size_t count = 0;
  int64_t sum = 0;
  manager.GetVisibleStats(count, sum);
  EXPECT_EQ(2u, count);
  // The sum of the ids checks which two items are visible, which the count alone would not show.
  EXPECT_EQ(static_cast<int64_t>(drawn->getObjectId()) + unlayered->getObjectId(), sum);
  ASSERT_EQ(1u, sink.attached.size()) << "layer key 1000 attaches to no node";
  // The sink gets a node id and not the layer itself: layer 410 arrives as node 706.
  EXPECT_EQ(706, sink.attached[0].first);
  EXPECT_EQ(1, a->updates) << "the first frame in view forces an update";
  EXPECT_EQ(1, b->updates);
  EXPECT_EQ(0, c->updates);
  EXPECT_FALSE(far->shownOnce);

  manager.Cull({nullptr, 15.0f, 0});
  EXPECT_EQ(1, a->updates) << "same zoom, nothing forced: no update";
  manager.Cull({nullptr, 16.0f, 0});
  EXPECT_EQ(2, a->updates) << "a zoom change updates";
  drawn->selectionKey = "pick";
  manager.SetSelectedKey("pick");
  manager.Cull({nullptr, 16.0f, 0});
  EXPECT_EQ(3, a->updates) << "the selected item is forced";
  // The hidden item has had no update so far, so the single one expected after the next cull can
  // only come from this style change.
  manager.OnStyleChanged(true);
  manager.Cull({nullptr, 16.0f, 0});
  EXPECT_EQ(1, c->updates) << "a style change updates components out of view too";
}

TEST(SceneComponentManagerTest, ItemUpdatesApplyOnlyWhatTheyCarry) {
  SceneComponentManager manager;
  auto point = vitrel::MakeSmart<veld::PointData>();
  // The fields start with values the update below differs from, so an unwanted write of an unset
  // field would show up.
  point->styleState = 2;
  point->rank = 5.0f;
  point->setSortKey(9);
  Add(manager, point);
  // Apart from the target id everything keeps its default, and a default means "not carried": the
  // state, visibility, rank, sort key and position must all survive.
  SmartStyleUpdate nothing;
  nothing.targetId = Id(point);
  manager.ApplyItemUpdate(nothing);
  EXPECT_EQ(2, point->styleState);
  EXPECT_TRUE(point->show);
  EXPECT_FLOAT_EQ(5.0f, point->rank);
  EXPECT_EQ(9u, point->getSortKey());
  EXPECT_EQ(0.0, point->position.x);

  SmartStyleUpdate change = nothing;
  change.styleState = 1;
  // Zero is a real value here and hides the item, unlike the default, which left it shown in the
  // step before.
  change.shown = 0;
  change.rank = 3.0f;
  // Only the first placement value is set, and it becomes the point's x.
  change.placement[0] = 116.0;
  manager.ApplyItemUpdate(change);
  EXPECT_EQ(1, point->styleState);
  EXPECT_FALSE(point->show);
  EXPECT_FLOAT_EQ(3.0f, point->rank);
  EXPECT_EQ(116.0, point->position.x);

  auto group = vitrel::MakeSmart<veld::GroupData>();
  auto member = vitrel::MakeSmart<veld::LineData>();
  member->rank = 5.0f;
  group->children.push_back(member);
  Add(manager, group, veld::kComponentKindPlacemarkGroup);
  // The same change is now aimed at a group. Its state 1 reaches the member line, while its rank
  // 3.0 does not, so the member keeps 5.0.
  change.targetId = Id(group);
  manager.ApplyItemUpdate(change);
  EXPECT_EQ(1, member->styleState) << "a group's update goes to its members";
  EXPECT_FLOAT_EQ(5.0f, member->rank) << "ranks change on points only";
}

TEST(SceneComponentManagerTest, RemovingAnAreaRemovesItsBorderLines) {
  SceneComponentManager manager;
  auto area = vitrel::MakeSmart<veld::AreaData>();
  auto border = vitrel::MakeSmart<veld::LineData>();
  // The border is registered as a component of its own and linked to the area only through this
  // child list, which is how the removal has to find it.
  area->children.push_back(border);
  Add(manager, area, veld::kComponentKindNone);
  Add(manager, border, veld::kComponentKindLine);
  veld::MapDataPtr other = Point(410);
  Add(manager, other);
  manager.RemoveComponent(Id(area));
  EXPECT_FALSE(manager.GetComponent(Id(area)));
  EXPECT_FALSE(manager.GetComponent(Id(border)));
  EXPECT_TRUE(manager.GetComponent(Id(other)));
  // Removing an id that was never registered is harmless; the unrelated point remains as the only
  // component.
  manager.RemoveComponent(12345);
  EXPECT_EQ(1u, manager.size());
}

TEST(SceneComponentManagerTest, HitsComeInDrawingOrder) {
  SceneComponentManager manager;
  veld::MapDataPtr low = Point(40, 5);
  veld::MapDataPtr high = Point(410, 1);
  veld::MapDataPtr highLater = Point(410, 7);
  // The layer is compared before the sort key. The low item loses although its key 5 is greater
  // than the 1 of the high item, and within layer 410 the key 7 beats 1.
  for (const auto& item : {low, high, highLater}) Add(manager, item)->hit = true;
  manager.Cull({nullptr, 15.0f, 0});
  EXPECT_EQ(highLater.Get(), manager.HitTest(nullptr, 0, 1.0f, 1.0f).Get());
  std::unordered_map<int32_t, std::shared_ptr<veld::MapComponent>> labels;
  manager.CollectLabelComponents(labels);
  EXPECT_EQ(3u, labels.size());
}

// The label scene's operations as a view publishes them: "LabelExist"
// answers whether the label asked for is one of `held`.
vitrel::SmartPtr<SceneApi> PublishLabelScene(vitrel::Framework& framework, std::vector<const void*>* held, int* calls) {
  auto api = vitrel::MakeSmart<SceneApi>();
  api->Register(SceneApi::kInputOutput, kLabelExistOperation,
                [held, calls](const vitrel::Variants* in, vitrel::Variants* out) {
                  // Counted before the arguments are checked, so the counter shows whether the
                  // operation was reached at all. Both it and the held list are captured by
                  // pointer: they must outlive the operations, and a label added later is seen by
                  // the next call.
                  ++*calls;
                  // Exactly one argument of pointer kind is accepted; a missing list, another
                  // count or another kind ends in an error code with no answer added.
                  const vitrel::Value* arg = in != nullptr && in->Count() == 1 ? in->Get(0) : nullptr;
                  if (arg == nullptr || arg->GetKind() != vitrel::kValuePointer) return SceneApi::kCallTooFew;
                  const uint8_t exists = std::find(held->begin(), held->end(), arg->AsPointer()) != held->end() ? 1 : 0;
                  vitrel::Value value;
                  // The answer is a one-byte boolean. The kind matters, because the caller does
                  // not accept an integer in its place.
                  value.SetBytes(&exists, 1, vitrel::kValueBool);
                  out->Add(value);
                  return SceneApi::kCallOk;
                });
  // Registering is not enough: operations that were never started give no answer, as a later test
  // shows.
  api->Start();
  constexpr vitrel::ServiceKey<SceneApi> key{vitrel::ServiceSlot::kLabelSceneOperations};
  EXPECT_TRUE(vitrel::ServiceTable(&framework).Add(key, api.Get()));
  return api;
}

TEST(SceneComponentManagerTest, AScreenCardIsHitOnlyWhileTheLabelSceneHoldsItsLabel) {
  SceneComponentManager manager;
  manager.Init(nullptr, nullptr);
  veld::MapDataPtr card = Point(kScreenCardLayer, 9);
  veld::MapDataPtr point = Point(40, 1);
  // The card is built without a label item. That alone decides the cases below, since the label
  // scene cannot hold a label that does not exist.
  AddCard(manager, card)->hit = true;
  Add(manager, point)->hit = true;
  manager.Cull({nullptr, 15.0f, 0});
  std::vector<veld::MapDataPtr> cards;
  manager.CollectScreenCards(15.0f, cards);
  ASSERT_EQ(1u, cards.size());
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  EXPECT_EQ(card.Get(), manager.HitTest(&framework, 0, 1.0f, 1.0f).Get())
      << "without the label scene's operations a screen card's hit counts";
  std::vector<const void*> held;
  int calls = 0;
  vitrel::SmartPtr<SceneApi> labels = PublishLabelScene(framework, &held, &calls);
  EXPECT_EQ(point.Get(), manager.HitTest(&framework, 0, 1.0f, 1.0f).Get())
      << "a card without a label in the label scene is passed over";
  EXPECT_EQ(0, calls) << "a component without a label item is not asked about";
  // The label scene is found through the framework, so without one there is nothing to ask and the
  // card's hit counts again.
  EXPECT_EQ(card.Get(), manager.HitTest(nullptr, 0, 1.0f, 1.0f).Get()) << "no view: no label scene";
}

TEST(SceneComponentManagerTest, TheLabelSceneIsAskedAboutAStandardCardsOwnLabel) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  std::vector<const void*> held;
  int calls = 0;
  vitrel::SmartPtr<SceneApi> labels = PublishLabelScene(framework, &held, &calls);
  auto label = vitrel::MakeSmart<veld::BaseLabelItem>();
  veld::MapStandardCardComponent card(vitrel::MakeSmart<veld::CardItemRecord>());
  EXPECT_FALSE(LabelSceneHoldsCardLabel(*labels, card)) << "no label item yet";
  EXPECT_EQ(0, calls);
  card.setLabelItem(label);
  EXPECT_FALSE(LabelSceneHoldsCardLabel(*labels, card)) << "the label scene does not hold it";
  held.push_back(label.Get());
  EXPECT_TRUE(LabelSceneHoldsCardLabel(*labels, card));
  // Three checks but two calls: the first ended before asking because the card had no label item
  // yet.
  EXPECT_EQ(2, calls);
  // The probe reports the standard card kind but is not of the standard card class, so the kind
  // alone must not be enough to look for a label.
  ProbeComponent probe(Point(kScreenCardLayer), veld::kComponentKindStandardCard);
  EXPECT_FALSE(LabelSceneHoldsCardLabel(*labels, probe)) << "only a standard card has a label item";

  // Operations that cannot answer: not started, no such operation, an
  // answer that is not a boolean.
  auto unstarted = vitrel::MakeSmart<SceneApi>();
  unstarted->Register(SceneApi::kInputOutput, kLabelExistOperation,
                      [](const vitrel::Variants*, vitrel::Variants*) { return SceneApi::kCallOk; });
  EXPECT_FALSE(LabelSceneHoldsCardLabel(*unstarted, card));
  auto other = vitrel::MakeSmart<SceneApi>();
  // Started, but under another name: the lookup of the label operation has to fail even though
  // this one would return success.
  other->Register(SceneApi::kInputOutput, "LabelHidden",
                  [](const vitrel::Variants*, vitrel::Variants*) { return SceneApi::kCallOk; });
  other->Start();
  EXPECT_FALSE(LabelSceneHoldsCardLabel(*other, card));
  auto wrong = vitrel::MakeSmart<SceneApi>();
  wrong->Register(SceneApi::kInputOutput, kLabelExistOperation, [](const vitrel::Variants*, vitrel::Variants* out) {
    vitrel::Value value;
    // A 1 stored as an integer must not be read as true, although the call itself succeeds.
    value.SetInt32(1);
    out->Add(value);
    return SceneApi::kCallOk;
  });
  wrong->Start();
  EXPECT_FALSE(LabelSceneHoldsCardLabel(*wrong, card));
  framework.Uninit();
}

TEST(SceneComponentManagerTest, ScreenCardsStayOutOfTheVisibleSetAndCollisionButAreCollected) {
  SceneComponentManager manager;
  RecordingSink sink;
  manager.Init(nullptr, &sink);
  veld::MapDataPtr card = Point(kScreenCardLayer, 2);
  veld::MapDataPtr laterCard = Point(kScreenCardLayer, 9);
  veld::MapDataPtr point = Point(410);
  veld::MapDataPtr pinned = Point(410);
  // An always-shown item whose second flag is off is left out by the cull. It becomes visible only
  // when collision candidates are collected, which is why the flag is checked after that call.
  pinned->alwaysShown = true;
  pinned->showFlag2 = false;
  AddCard(manager, card);
  AddCard(manager, laterCard);
  Add(manager, point);
  Add(manager, pinned);
  manager.Cull({nullptr, 15.0f, 0});
  size_t count = 0;
  int64_t sum = 0;
  manager.GetVisibleStats(count, sum);
  EXPECT_EQ(1u, count) << "screen cards are never in the visible set; the pinned item is not visible yet";
  std::vector<veld::MapDataPtr> cards;
  manager.CollectScreenCards(15.0f, cards);
  ASSERT_EQ(2u, cards.size());
  EXPECT_EQ(laterCard.Get(), cards[0].Get()) << "the greater order key draws first";
  std::vector<std::shared_ptr<veld::MapComponent>> candidates;
  manager.CollectCollisionCandidates(nullptr, candidates);
  EXPECT_TRUE(candidates.empty()) << "the probe kinds cannot collide";
  EXPECT_TRUE(pinned->showFlag2) << "an always-shown item is made visible";
  // Without a framework nothing is returned even for a visible item at a zoom inside its range;
  // the next lines give the same item at 15 and nothing at 25.
  EXPECT_FALSE(manager.GetItemIfInRange(nullptr, Id(point), 15.0f));
  vitrel::Framework framework;
  EXPECT_EQ(point.Get(), manager.GetItemIfInRange(&framework, Id(point), 15.0f).Get());
  EXPECT_FALSE(manager.GetItemIfInRange(&framework, Id(point), 25.0f));
  sink.attached.clear();
  // The pinned item has the same layer but was made visible after the cull, so it is not among the
  // three.
  manager.AttachToLayer(veld::kMapDataPoint, 410);
  EXPECT_EQ(3u, sink.attached.size()) << "the two screen cards and the visible point";
  sink.attached.clear();
  manager.AttachToLayer(veld::kMapDataPoint, 1000);
  EXPECT_TRUE(sink.attached.empty());
}

// Only standard cards with their card item that their states leave on the
// map are screen cards; one its states hide comes back once they let it.
TEST(SceneComponentManagerTest, ScreenCardsAreStandardCardsWithTheirItemThatTheirStatesShow) {
  SceneComponentManager manager;
  manager.Init(nullptr, nullptr);
  veld::MapDataPtr shown = Point(kScreenCardLayer, 1);
  veld::MapDataPtr bare = Point(kScreenCardLayer, 2);
  veld::MapDataPtr filtered = Point(kScreenCardLayer, 3);
  veld::MapDataPtr immersive = Point(kScreenCardLayer, 4);
  veld::MapDataPtr probe = Point(kScreenCardLayer, 5);
  AddCard(manager, shown);
  AddCard(manager, bare, false);
  std::shared_ptr<ProbeCard> filteredCard = AddCard(manager, filtered);
  // Switches the mode filter on, which hides this card; the matching call with false further down
  // lets it back in.
  filteredCard->states().applyModeRuleFilter(true, true);
  std::shared_ptr<ProbeCard> immersiveCard = AddCard(manager, immersive);
  // Hiding a card as immersive takes several steps: a poi id, the entrance flag, a query that
  // reports itself ready and answers true, and then the check that runs it. The assertion below
  // confirms the state before the manager is asked.
  immersiveCard->getCardItem()->poiId = "poi";
  immersiveCard->states().setImmersiveEntrance(true);
  immersiveCard->states().setImmersiveQuery([](const std::string&, bool& ready) {
    ready = true;
    return true;
  });
  immersiveCard->states().checkImmersive("poi");
  ASSERT_TRUE(immersiveCard->hiddenByCardState());
  Add(manager, probe, veld::kComponentKindStandardCard);  // of the card kind, but no standard card
  std::vector<veld::MapDataPtr> cards;
  manager.CollectScreenCards(15.0f, cards);
  // The four others have greater order keys and would come first if they were let in, so the one
  // result shows that each was left out.
  ASSERT_EQ(1u, cards.size());
  EXPECT_EQ(shown.Get(), cards[0].Get());
  filteredCard->states().applyModeRuleFilter(false, false);
  cards.clear();
  manager.CollectScreenCards(15.0f, cards);
  ASSERT_EQ(2u, cards.size());
  EXPECT_EQ(filtered.Get(), cards[0].Get()) << "the greater order key draws first";
  EXPECT_EQ(shown.Get(), cards[1].Get());
}

TEST(SceneComponentManagerTest, EveryCullRunsEachComponentsFrameHookAndAStyleKeyChangeOnce) {
  SceneComponentManager manager;
  manager.Init(nullptr, nullptr);
  veld::MapDataPtr shown = Point(410);
  veld::MapDataPtr hidden = Point(410);
  hidden->SetShow(false);
  auto a = Add(manager, shown);
  auto b = Add(manager, hidden);
  vitrel::Framework framework;
  // Style keys of successive frames and how many style-key calls each
  // component has seen after that frame.
  const struct {
    // A call is due only when the key differs from the previous frame's, with 0 as the starting
    // value. The keys 0, 5, 5, 0, 7 therefore give running totals of 0, 1, 1, 2, 3, and going back
    // to 0 counts as a change.
    int32_t styleKey;
    int styleKeys;
  } frames[] = {{0, 0}, {5, 1}, {5, 1}, {0, 2}, {7, 3}};
  int frame = 0;
  for (const auto& step : frames) {
    manager.Cull({&framework, 15.0f, step.styleKey});
    ++frame;
    for (const auto* component : {a.get(), b.get()}) {
      EXPECT_EQ(frame, component->frames) << "frame " << frame << ": hidden items' components run too";
      EXPECT_EQ(step.styleKeys, component->styleKeys) << "frame " << frame;
      EXPECT_EQ(&framework, component->lastFramework);
    }
  }
}

TEST(SceneComponentManagerTest, AComponentsHideCheckKeepsItOutOfCollisionAndHidesItsItem) {
  SceneComponentManager manager;
  manager.Init(nullptr, nullptr);
  // The last two columns are separate outcomes: an always-shown item is not a collision candidate
  // yet ends up visible, while a hiding one is neither, even if it is always shown as well.
  struct Case {
    const char* what;
    bool hides;
    bool alwaysShown;
    bool candidate;
    bool visibleAfter;
  };
  const Case cases[] = {
      {"colliding", false, false, true, true},
      {"hiding", true, false, false, false},
      {"hiding wins over always shown", true, true, false, false},
      {"always shown", false, true, false, true},
  };
  std::vector<std::pair<const Case*, std::shared_ptr<ProbeComponent>>> made;
  for (const Case& c : cases) {
    veld::MapDataPtr item = Point(410);
    item->alwaysShown = c.alwaysShown;
    auto component = Add(manager, item);
    component->hides = c.hides;
    // Set for all cases, so that a missing candidate can only be due to hiding or to being always
    // shown.
    component->collides = true;
    // The stored pointer refers to an element of the case table, which lives until the end of the
    // test.
    made.emplace_back(&c, component);
  }
  std::vector<std::shared_ptr<veld::MapComponent>> candidates;
  manager.CollectCollisionCandidates(nullptr, candidates);
  for (const auto& entry : made) {
    const bool found = std::find(candidates.begin(), candidates.end(), entry.second) != candidates.end();
    EXPECT_EQ(entry.first->candidate, found) << entry.first->what;
    EXPECT_EQ(entry.first->visibleAfter, entry.second->getData()->showFlag2) << entry.first->what;
  }
}

TEST(SceneComponentManagerTest, HidingSwitchesEffectsOffOnlyForEffectComponents) {
  vitrel::Framework framework;
  ASSERT_NE(nullptr, framework.GetStateMachine());
  SceneComponentManager manager;
  manager.Init(&framework, nullptr);
  veld::MapDataPtr point = Point(410);
  auto ripples = vitrel::MakeSmart<veld::RipplesData>();
  Add(manager, point);
  Add(manager, ripples, veld::kComponentKindRipples);
  vitrel::StateMachine* states = framework.GetStateMachine();
  states->SetupEntries();
  struct Case {
    const char* name;
    int32_t id;
    bool visible;
    bool effectsOn;
  };
  const Case cases[] = {
      {"hiding a point", Id(point), false, true},
      {"an id without a component", 12345, false, true},
      {"showing the ripples", Id(ripples), true, true},
      {"hiding the ripples", Id(ripples), false, false},
  };
  for (const Case& c : cases) {
    // Both effects are switched on again before each case, so one that switches them off cannot
    // affect the next.
    states->SetBool(kBoolStateRipplesEffect, true);
    states->SetBool(kBoolStateRaindropEffect, true);
    manager.SetComponentVisible(c.id, c.visible);
    // Hiding the ripples turns off the raindrop effect too. Showing them, hiding a point or naming
    // an unknown id leaves both on.
    EXPECT_EQ(c.effectsOn, states->GetBool(kBoolStateRipplesEffect)) << c.name;
    EXPECT_EQ(c.effectsOn, states->GetBool(kBoolStateRaindropEffect)) << c.name;
  }
  // The visibility flag itself is written for any registered item, effect or not; the point was
  // hidden by the first case and never shown again.
  EXPECT_FALSE(point->show);
  EXPECT_FALSE(ripples->show);
}

}  // namespace
}  // namespace smartmap

namespace smartmap {
namespace {

TEST(DynamicSceneTest, ThePluginsSceneHostsTheManagerAndInitialisesOnce) {
  vitrel::Framework framework;
  maco::MapCorePluginRegistry registry;
  ASSERT_TRUE(RegisterDynamicScenePlugin(&registry, &framework));
  EXPECT_FALSE(RegisterDynamicScenePlugin(&registry, &framework)) << "the type keeps its first plugin";
  vitrel::SmartPtr<maco::MapCorePlugin> plugin = registry.Find(kDynamicSceneType);
  ASSERT_TRUE(plugin);
  // The scene comes back as a plain pointer that already carries a reference. AdoptRef takes that
  // one over; adding another would keep the scene alive for good.
  vitrel::SmartPtr<maco::MapCoreScene> made(plugin->CreateScene(kDynamicSceneType), vitrel::AdoptRef());
  auto* scene = dynamic_cast<DynamicScene*>(made.Get());
  ASSERT_NE(nullptr, scene);
  EXPECT_FALSE(scene->isInitialised());
  ASSERT_TRUE(scene->Initialize(&framework));
  EXPECT_TRUE(scene->isInitialised());
  EXPECT_FLOAT_EQ(kDynamicSceneValue, scene->value());
  // A null framework is accepted here only because the scene is already initialised.
  EXPECT_TRUE(scene->Initialize(nullptr)) << "a second initialisation changes nothing";

  veld::MapDataPtr item = Point(410);
  const int32_t id = Id(item);
  EXPECT_EQ(id, scene->api()->RegisterComponent(id, std::make_shared<ProbeComponent>(item, veld::kComponentKindPoint)));
  vitrel::VisitorParameter param(&framework);
  scene->OnCulling(&param);
  size_t count = 0;
  int64_t sum = 0;
  scene->api()->GetVisibleStats(count, sum);
  // The cull ran and found nothing in range, while the lookup below shows that the component is
  // still registered.
  EXPECT_EQ(0u, count) << "without a map camera the zoom is 0, outside the item's range";
  EXPECT_EQ(item.Get(), scene->api()->GetItemOfComponent(id).Get());
}

TEST(DynamicSceneTest, TheViewsStyleChangesReachTheManagerUntilTheSceneIsUnbound) {
  vitrel::Framework framework;
  auto styles = std::make_unique<CZvStyleFramework>(&framework, nullptr);
  int uses = 0;
  // Answers false once the style framework is gone and runs the callback otherwise. Only the runs
  // are counted, so the counter tells how often the scene or plugin reached the style framework.
  DynamicSceneStyleAccess access = [&](const std::function<void(CZvStyleFramework*)>& use) {
    if (!styles) return false;
    ++uses;
    use(styles.get());
    return true;
  };
  auto plugin = vitrel::MakeSmart<DynamicScenePlugin>(nullptr, nullptr, access);
  maco::MapCorePluginRegistry registry;
  ASSERT_TRUE(RegisterDynamicScenePlugin(&registry, &framework, plugin.Get()));
  // The cast gives the null pointer its plugin type. The registration is refused because the type
  // already has a plugin.
  EXPECT_FALSE(RegisterDynamicScenePlugin(&registry, &framework, static_cast<DynamicScenePlugin*>(nullptr)));
  vitrel::SmartPtr<maco::MapCoreScene> made(plugin->CreateScene(kDynamicSceneType), vitrel::AdoptRef());
  auto* scene = dynamic_cast<DynamicScene*>(made.Get());
  ASSERT_NE(nullptr, scene);
  veld::MapDataPtr item = Point(410);
  // There is no map camera, so the zoom is 0 and below this range. The component stays out of
  // view, and an update can only come from a style change.
  item->setZoomRange(3, 10);
  auto component = std::make_shared<ProbeComponent>(item, veld::kComponentKindPoint);
  // Registered before the scene is initialised: the manager accepts components from the moment the
  // scene is created.
  scene->api()->RegisterComponent(Id(item), component);

  ASSERT_TRUE(scene->Initialize(&framework));
  EXPECT_EQ(1, uses) << "the listener is registered once";
  // The style framework reports its current style to a ready listener at
  // once: the next cull updates every component, also those out of view.
  vitrel::VisitorParameter param(&framework);
  scene->OnCulling(&param);
  EXPECT_EQ(1, component->updates);
  scene->OnCulling(&param);
  EXPECT_EQ(1, component->updates) << "no style change, and the component is out of view";

  // Has to come before the style framework is destroyed, because removing the listener needs it
  // alive; the count of 2 shows that it was still reached.
  plugin->UnbindScenes();
  EXPECT_EQ(2, uses) << "unbinding removes the listener";
  plugin->UnbindScenes();
  EXPECT_EQ(2, uses) << "a second unbind finds nothing";
  // The style framework may go before the scene.
  styles.reset();
  scene->OnCulling(&param);
  EXPECT_EQ(1, component->updates);
}

TEST(DynamicSceneTest, ThePluginHandsOutACountedInterfaceThatKeepsItsSceneAlive) {
  vitrel::Framework framework;
  auto plugin = vitrel::MakeSmart<DynamicScenePlugin>();
  EXPECT_EQ(nullptr, plugin->CreateInterface(kDynamicSceneApiInterface)) << "no scene yet";
  vitrel::SmartPtr<maco::MapCoreScene> made(plugin->CreateScene(kDynamicSceneType), vitrel::AdoptRef());
  auto* scene = dynamic_cast<DynamicScene*>(made.Get());
  ASSERT_NE(nullptr, scene);
  ASSERT_TRUE(scene->Initialize(&framework));
  // Any other interface number gives null, even though a scene now exists.
  EXPECT_EQ(nullptr, plugin->CreateInterface(kDynamicSceneApiInterface + 1));

  // Through a registry, as the view's service registry holds the plugin's
  // creator under the plugin's service id.
  class PluginCreator : public vitrel::Creator {
   public:
    explicit PluginCreator(maco::MapCorePlugin* plugin) : m_plugin(plugin) {}
    vitrel::RefCounted* Create(uint32_t argument) override { return m_plugin->CreateInterface(argument); }

   private:
    // A counted reference, so the creator keeps the plugin alive for as long as the registry may
    // call it.
    vitrel::SmartPtr<maco::MapCorePlugin> m_plugin;
  };
  vitrel::CreatorRegistry registry;
  EXPECT_FALSE(FindDynamicSceneApi(&registry)) << "nothing registered";
  EXPECT_FALSE(FindDynamicSceneApi(nullptr));
  ASSERT_TRUE(registry.Register(kDynamicSceneCreatorId, vitrel::MakeSmart<PluginCreator>(plugin.Get()).Get()));
  vitrel::SmartPtr<DynamicSceneApi> api = FindDynamicSceneApi(&registry);
  ASSERT_TRUE(api);
  // The pointers differ but both lead to one manager, so a component registered through this
  // interface is found through the scene's own.
  EXPECT_NE(scene->api(), api.Get()) << "a counted interface of its own";
  veld::MapDataPtr item = Point(410);
  const int32_t id = Id(item);
  EXPECT_EQ(id, api->RegisterComponent(id, std::make_shared<ProbeComponent>(item, veld::kComponentKindPoint)));
  EXPECT_EQ(item.Get(), scene->api()->GetItemOfComponent(id).Get()) << "the same manager";

  // The view lets go of its scene and unbinds the plugin: the interface
  // still reaches a live manager, and no new one is handed out.
  made = nullptr;
  plugin->UnbindScenes();
  EXPECT_FALSE(FindDynamicSceneApi(&registry));
  EXPECT_EQ(item.Get(), api->GetItemOfComponent(id).Get());
  api->RemoveComponent(id);
  EXPECT_FALSE(api->GetComponent(id));
}

TEST(DynamicSceneTest, ANewStaticStyleManagerChangesTheStyleKeyOfTheNextCull) {
  vitrel::Framework framework;
  auto styles = std::make_unique<CZvStyleFramework>(&framework, nullptr);
  // The style framework is captured by reference and must outlive the plugin that holds this
  // callback; it is declared first and so destroyed last.
  DynamicSceneStyleAccess access = [&](const std::function<void(CZvStyleFramework*)>& use) {
    use(styles.get());
    return true;
  };
  auto plugin = vitrel::MakeSmart<DynamicScenePlugin>(nullptr, nullptr, access);
  vitrel::SmartPtr<maco::MapCoreScene> made(plugin->CreateScene(kDynamicSceneType), vitrel::AdoptRef());
  auto* scene = dynamic_cast<DynamicScene*>(made.Get());
  ASSERT_NE(nullptr, scene);
  veld::MapDataPtr item = Point(410);
  auto component = std::make_shared<ProbeComponent>(item, veld::kComponentKindPoint);
  scene->api()->RegisterComponent(Id(item), component);
  ASSERT_TRUE(scene->Initialize(&framework));
  ASSERT_NE(nullptr, scene->styleListener());
  vitrel::VisitorParameter param(&framework);
  scene->OnCulling(&param);
  // The first cull compares key 0 with the starting value 0, so it does not count as a change.
  EXPECT_EQ(0, component->styleKeys) << "no static style yet: key 0, as before";

  // Style managers installed one after another, and the style-key calls
  // the component has seen after the next cull.
  auto day = vitrel::MakeSmart<maco::StyleManager>(71, "day", nullptr, 1);
  auto night = vitrel::MakeSmart<maco::StyleManager>(72, "night", nullptr, 1);
  // Installing the same manager twice counts once. Day, day, night and none lead to 1, 1, 2 and 3
  // calls, so removing the style manager is a change as well.
  const struct {
    maco::StyleManager* installed;
    int styleKeys;
  } steps[] = {{day.Get(), 1}, {day.Get(), 1}, {night.Get(), 2}, {nullptr, 3}};
  for (const auto& step : steps) {
    scene->styleListener()->OnStaticStyleChanged(step.installed);
    scene->OnCulling(&param);
    EXPECT_EQ(step.styleKeys, component->styleKeys) << (step.installed != nullptr ? step.installed->GetName() : "none");
  }
  // With no style manager installed the key is back at its starting value of 0.
  EXPECT_EQ(0, scene->styleListener()->styleKey());
  plugin->UnbindScenes();
}

}  // namespace
}  // namespace smartmap
