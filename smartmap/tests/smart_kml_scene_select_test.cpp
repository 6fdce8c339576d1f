// The KML scene's selection: host contents kept until the data arrives,
// placemark selection and card highlights, the pending actions of taps and
// their drop, template animations started, stopped and bound, the pop
// expression of the scene's filters and the touch pick over its content.
#include "smartmap/scene/smart_kml_scene_select.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "map_modules/components/animation_attribute.h"
#include "map_modules/components/map_standard_card_component.h"
#include "smartmap/animation/template_label_animation.h"
#include "smartmap/scene/scene_closed_items.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/service/smart_scene_node.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace {

// A component that every pick hits.
class SelectHitProbe : public veld::MapComponent {
 public:
  explicit SelectHitProbe(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Position and framework are ignored and a pick is always returned, so the outcome of a touch
  // test depends on which items are offered and not on geometry.
  vitrel::SmartPtr<veld::MapComponentPick> hitTest(vitrel::Framework*, int32_t, float, float) override {
    return vitrel::MakeSmart<veld::MapComponentPick>();
  }
};

// One object plays the scene's host, its render objects and its label animations. Whatever the
// selection asks for is recorded in plain lists, which the tests compare whole and clear between
// steps.
class SelectionHost : public SmartSceneHost, public SmartRenderObjects, public SmartLabelAnimations {
 public:
  explicit SelectionHost(DynamicSceneApi* api) : m_api(api) {}
  bool renderReady(uint32_t, const SmartRenderReadyRecord&) override { return true; }
  DynamicSceneApi* components() override { return m_api; }
  // Both screen measures have a fraction on purpose, to show that contents are given whole
  // numbers: 720 by 1280.
  float screenWidth() override { return 720.6f; }
  float screenHeight() override { return 1280.2f; }
  bool applyKmlContent(CZvSmartKMLScene&, uint32_t guid, const std::string& json, int32_t width,
                       int32_t height) override {
    calls.push_back("content " + std::to_string(guid) + " " + json);
    // Width and height are packed into one number, 720 * 10000 + 1280 = 7201280. This stays
    // unambiguous while the height is below 10000.
    sizes.push_back(width * 10000 + height);
    return true;
  }
  bool posture(uint32_t, const veld::SmartPostureDesc& desc) override {
    calls.push_back("posture " + std::to_string(desc.nPostureAttr));
    postures.push_back(desc);
    return true;
  }
  void requireFrames(int32_t count) override { frames.push_back(count); }
  void requireRenderEx(int32_t reason, int32_t count) override { renders.push_back({reason, count}); }
  void refreshLabels() override { ++labelRefreshes; }
  // With withServices off, both services are null, as in a view that does not offer them, and the
  // selection has to cope with that.
  SmartRenderObjects* renderObjects() override { return withServices ? this : nullptr; }
  SmartLabelAnimations* labelAnimations() override { return withServices ? this : nullptr; }

  void setItemHighlight(int32_t renderId, bool on) override { highlights[renderId] = on; }
  void applyHighlight(const SmartHighlightRecord& record) override { records.push_back(record); }
  void setSelectedAliasId(const std::string& id) override { alias = id; }
  bool add(const SmartLabelAnimationPlay& play) override {
    added.push_back(play);
    return true;
  }
  void stop(int32_t token) override { stopped.push_back(token); }
  void resume(int32_t token) override { resumed.push_back(token); }

  bool withServices = true;
  std::vector<std::string> calls;
  std::vector<int32_t> sizes;
  std::vector<veld::SmartPostureDesc> postures;
  std::vector<int32_t> frames;
  std::vector<std::pair<int32_t, int32_t>> renders;
  int labelRefreshes = 0;
  std::map<int32_t, bool> highlights;
  std::vector<SmartHighlightRecord> records;
  // It starts as a text that no test sets, so clearing the alias to an empty string can be told
  // from doing nothing.
  std::string alias = "unset";
  std::vector<SmartLabelAnimationPlay> added;
  std::vector<int32_t> stopped;
  std::vector<int32_t> resumed;

 private:
  DynamicSceneApi* m_api;
};

SceneConfig SelectConfig() {
  SceneConfig config;
  config.sceneKey = "fixture_city";
  // Receive sends its data under this same text, and the touch pick gives it back as the data
  // source id.
  config.sceneIdText = "77";
  config.sceneId = 77;
  config.guid = 5;
  config.engineId = 3;
  return config;
}

// Makes an animation from scale 0.9 to 1.0 as it waits in the controller. Its targets are
// placemark ids, which have to be turned into render ids before it can play.
vitrel::SmartPtr<CZvSmartMapAnimationData> PopIn(const std::string& name, const std::vector<std::string>& targets) {
  auto animation = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  animation->m_nAnimKind = kTemplateAnimationPopIn;
  animation->m_strName = name;
  animation->setParam("fromScale", 0.9);
  animation->setParam("toScale", 1.0);
  for (const std::string& target : targets) animation->addTarget(target);
  return animation;
}

class KmlSceneSelectionTest : public ::testing::Test {
 protected:
  // The members are built in the order of their declaration, so the manager, the api and both
  // hosts exist before the scene that is given their addresses.
  KmlSceneSelectionTest() : api(&manager), host(&api) { scene.bindFramework(view.Framework()); }
  // The scene is stopped in the destructor's body, while the hosts, the manager and the view are
  // all still there. The members are destroyed only after that.
  ~KmlSceneSelectionTest() override { scene.stop(); }

  // The grid of a data source whose items are the placemarks; "card*"
  // placemarks get a standard card, the others a component every pick hits.
  vitrel::SmartPtr<SmartGrid> Grid(const std::vector<std::string>& placemarks) {
    auto grid = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
    grid->SetComponentApi(&api);
    for (const std::string& placemark : placemarks) {
      auto point = vitrel::MakeSmart<veld::PointData>();
      point->placemarkId = placemark;
      const int32_t id = static_cast<int32_t>(point->getObjectId());
      if (placemark.compare(0, 4, "card") == 0) {
        auto card = std::make_shared<veld::MapStandardCardComponent>(vitrel::MakeSmart<veld::CardItemRecord>());
        // This raw pointer is for the tests to look at. The manager shares ownership of the card,
        // so it is valid while the card stays registered.
        cards[placemark] = card.get();
        manager.RegisterComponent(id, card);
      } else {
        manager.RegisterComponent(id, std::make_shared<SelectHitProbe>(point));
      }
      // The object id is also the render id that highlights and animations carry, so tests
      // translate a placemark to what the host should receive through this map.
      ids[placemark] = id;
      grid->m_items.push_back(point);
    }
    return grid;
  }
  // The scene's data arrives.
  void Receive(const std::vector<std::string>& placemarks) {
    // The message is what turns the scene from waiting to ready. Calls made on the selection
    // before it are held back, and calls after it act at once.
    scene.onMessage(kSceneMessageParsed, "77", Grid(placemarks));
  }
  KmlSceneSelection& selection() { return scene.selection(); }

  loadtest::LoadView view;
  SceneComponentManager manager;
  DynamicSceneApi api;
  SelectionHost host;
  loadertest::FakeLoaderHost loaderHost;
  CZvSmartKMLScene scene{SelectConfig(), &loaderHost, &host};
  std::map<std::string, veld::MapStandardCardComponent*> cards;
  std::map<std::string, int32_t> ids;
};

TEST_F(KmlSceneSelectionTest, ContentsBeforeTheDataReplayInOrderThenOnlyTheLastFullContent) {
  selection().setSelectedContent(1, "{\"a\":1}");
  selection().setFullContent("p1");
  selection().setSelectedContent(2, "{\"b\":2}");
  selection().setFullContent("p2");
  // Four calls leave three pending: both selected contents are kept, but of the full contents only
  // the last one, "p2", since the scene can be brought to a single placemark.
  EXPECT_EQ(3u, selection().pendingCallCount());
  EXPECT_TRUE(host.calls.empty());

  Receive({"p1", "p2"});
  // The posture comes last although a full content was asked for between the two contents, and
  // there is one, not two.
  EXPECT_EQ((std::vector<std::string>{"content 1 {\"a\":1}", "content 2 {\"b\":2}", "posture 256"}), host.calls);
  EXPECT_EQ(0u, selection().pendingCallCount());
  // The screen size goes whole-numbered with each content.
  EXPECT_EQ(std::vector<int32_t>(2, 720 * 10000 + 1280), host.sizes);
  EXPECT_EQ("fixture_city", host.postures[0].sceneKey);

  // With the data there, contents apply at once; a placemark the scene
  // lacks sends no posture.
  host.calls.clear();
  selection().setSelectedContent(3, "{}");
  selection().setFullContent("absent");
  // The content applies without waiting, and the full content for an unknown placemark leaves no
  // trace in the list.
  EXPECT_EQ(std::vector<std::string>{"content 3 {}"}, host.calls);
}

TEST_F(KmlSceneSelectionTest, SelectingHighlightsTheNamedCardAndTheRefsOfActionOne) {
  Receive({"card1", "pin", "other"});
  struct Case {
    const char* text;
    bool cardTouched;
    bool pinHighlighted;
    bool framesAsked;
  };
  // A text that fails to parse is taken as a plain placemark id, so "not json {" matches no card
  // but still asks for frames. Among the refs, an action other than 1, an empty id and an unknown
  // id are skipped without stopping the rest.
  const Case cases[] = {
      {"card1", true, false, true},
      {"not json {", false, false, true},
      {"{\"cur_placemark\":\"card1\"}", true, false, true},
      {"{\"ref_ids\":[{\"id\":\"pin\",\"action\":2}]}", false, false, true},
      {"{\"ref_ids\":[{\"id\":\"pin\",\"action\":1},{\"id\":\"\",\"action\":1},{\"id\":\"gone\",\"action\":1}]}", false,
       true, true},
      // JSON that is not an object is taken as an id, with no frames asked.
      {"[\"card1\"]", false, false, false},
  };
  for (const Case& c : cases) {
    // The card is put in a state that no row uses, so finding 2 afterwards proves that this row's
    // selection set it and not an earlier one.
    cards["card1"]->setDisplayState(-7, false, false);
    host.highlights.clear();
    host.records.clear();
    host.frames.clear();
    selection().selectPlacemark(c.text, 2, true, true);
    EXPECT_EQ(c.cardTouched, cards["card1"]->getSelectionState().displayState == 2) << c.text;
    // The count is tested first because operator[] on a map would insert the missing entry.
    EXPECT_EQ(c.pinHighlighted, host.highlights.count(ids["pin"]) == 1 && host.highlights[ids["pin"]]) << c.text;
    EXPECT_EQ(c.pinHighlighted ? 1u : 0u, host.records.size()) << c.text;
    EXPECT_EQ(c.framesAsked, host.frames == std::vector<int32_t>{kSelectionRenderFrames}) << c.text;
  }
  // The highlight record of a ref.
  selection().selectPlacemark("{\"ref_ids\":[{\"id\":\"pin\",\"action\":1}]}", 1, false, false);
  // The last row of the table cleared the records and added none, so the one record here belongs
  // to the call just made.
  ASSERT_EQ(1u, host.records.size());
  EXPECT_EQ(ids["pin"], host.records[0].renderId);
  EXPECT_FALSE(host.records[0].selected);
  EXPECT_EQ(0x00FFFFFFFFFFFFFFull, host.records[0].mask);
  EXPECT_FLOAT_EQ(-1.0f, host.records[0].from);
  EXPECT_FLOAT_EQ(1.0f, host.records[0].to);
}

TEST_F(KmlSceneSelectionTest, ACardHighlightSetsStateSelectionAndAutoPopOnlyOnStandardCards) {
  Receive({"card1", "pin"});
  veld::MapStandardCardComponent* card = cards["card1"];
  // Auto-pop and the second-item flag start out opposite to what is expected later, so the test
  // sees them change.
  card->setAutoPop(false);
  card->setSecondItemFlag(true);
  const int32_t layouts = card->getLayoutCount();
  EXPECT_TRUE(selection().highlightCard("card1", 1, true, true));
  EXPECT_EQ(1, card->getSelectionState().displayState);
  EXPECT_EQ(1, card->getStyleState());
  EXPECT_EQ(veld::MapStandardCardComponent::kDisplayTransitionMs, card->getSelectionState().transitionMs);
  EXPECT_TRUE(card->getSelectionState().selected);
  EXPECT_FALSE(card->getSelectionState().secondItem);
  EXPECT_TRUE(card->isAutoPop());
  // State, selection, flag and auto-pop all change in one call, yet the card is laid out just once
  // more.
  EXPECT_EQ(layouts + 1, card->getLayoutCount());
  // Put back without a transition.
  EXPECT_TRUE(selection().highlightCard("card1", 0, false, false));
  EXPECT_EQ(0, card->getSelectionState().transitionMs);
  EXPECT_FALSE(card->getSelectionState().selected);
  // Not a card, or no component.
  EXPECT_FALSE(selection().highlightCard("pin", 1, true, true));
  EXPECT_FALSE(selection().highlightCard("gone", 1, true, true));
}

// An action is kept as a name with the text it was given. The test asks whether it is pending for
// another text, then drops the two actions one at a time to see that neither takes the other
// along.
TEST_F(KmlSceneSelectionTest, PendingActionsCompareTheirPlacemarkAndDropWithTheirFlag) {
  Receive({"card1", "pin"});
  selection().setAction(kActionHighlight, "{\"cur_placemark\":\"card1\"}");
  selection().setAction(kActionTween, "{\"objectId\":\"pin\",\"animationName\":\"pop\"}");
  struct Case {
    const char* name;
    const char* value;
    bool pending;
  };
  // A highlight is compared by the placemark id inside its JSON, so the bare "card1" matches while
  // the JSON text itself does not. A tween needs both its object and its animation name to agree,
  // and an unknown action name is not pending.
  const Case cases[] = {
      {kActionHighlight, "card1", true},
      {kActionHighlight, "{\"cur_placemark\":\"card1\"}", false},
      {kActionHighlight, "", false},
      {kActionTween, "{\"objectId\":\"pin\",\"animationName\":\"pop\"}", true},
      {kActionTween, "{\"objectId\":\"pin\",\"animationName\":\"other\"}", false},
      {kActionTween, "{\"objectId\":\"pin\"}", false},
      {"smart_other", "card1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pending, selection().isActionPending(c.name, c.value)) << c.value;

  // A started animation of the tween's name.
  scene.controller().waitingAnimations().push_back(PopIn("pop", {"pin"}));
  selection().startReadyAnimations();
  ASSERT_EQ(1u, selection().animationTokens().count("pop"));

  // Flag 2 drops only the tween: its animation stops.
  int32_t flags = kDropTween;
  // The state's value travels as a pointer, here to the flags. They are bits, so one call can drop
  // either action and leave the other alone.
  scene.UpdateState(kSceneStateDropActions, &flags);
  // The token can still be read after the drop: the animation is stopped but its name is not
  // forgotten. Cancelling, by contrast, forgets it.
  EXPECT_EQ(std::vector<int32_t>{selection().animationTokens().at("pop")}, host.stopped);
  std::string value;
  EXPECT_FALSE(selection().getActionValue(kActionTween, value));
  EXPECT_TRUE(selection().getActionValue(kActionHighlight, value));

  // Flag 1 clears the highlight with a merge rule for the parsed placemark.
  selection().highlightCard("card1", 2, true, false);
  host.calls.clear();
  flags = kDropHighlight;
  scene.UpdateState(kSceneStateDropActions, &flags);
  // The clearing rule goes to the host as a content with guid 0 and names "card1", the id taken
  // out of the action's JSON and not the whole text.
  EXPECT_EQ(std::vector<std::string>{"content 0 {\"mergeRule\":{\"placemark\":{\"highlight\":0,\"id\":[\"card1\"]}}}"},
            host.calls);
  EXPECT_FALSE(cards["card1"]->getSelectionState().selected);
  // The card itself is put back too, to state 0 and unselected, in addition to the rule sent to
  // the host.
  EXPECT_EQ(0, cards["card1"]->getSelectionState().displayState);
  EXPECT_FALSE(selection().getActionValue(kActionHighlight, value));
}

TEST_F(KmlSceneSelectionTest, AClearingRuleKeepsALongIdWithQuotesWhole) {
  Receive({"pin"});
  // The id is 602 characters long and has a quote near its end. A rule built in a fixed buffer
  // would cut it off, and one built without escaping would stop being JSON at the quote.
  const std::string id = std::string(600, 'x') + "\"q";
  selection().setAction(kActionHighlight, id);
  int32_t flags = kDropHighlight;
  scene.UpdateState(kSceneStateDropActions, &flags);
  ASSERT_EQ(1u, host.calls.size());
  const std::string rule = host.calls[0].substr(std::string("content 0 ").size());
  // The rule is read back with a real JSON parser, so the test depends on its meaning and not on
  // how the quote was escaped.
  rapidjson::Document document;
  document.Parse(rule.c_str());
  ASSERT_FALSE(document.HasParseError()) << rule.substr(0, 80);
  EXPECT_EQ(id, document["mergeRule"]["placemark"]["id"][0].GetString());
}

TEST_F(KmlSceneSelectionTest, TemplateAnimationsStartOnceTheirTargetsExistAndStopByName) {
  std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>>& waiting = scene.controller().waitingAnimations();
  waiting.push_back(PopIn("pop", {"pin"}));
  waiting.push_back(PopIn("late", {"pin", "later"}));
  auto refused = PopIn("refused", {"pin"});
  // No label animation can be made for this kind. Its target exists, so the kind is the one thing
  // that holds it back.
  refused->m_nAnimKind = 1001;
  waiting.push_back(refused);

  // Without targets' components nothing starts.
  selection().startReadyAnimations();
  EXPECT_TRUE(host.added.empty());
  // Animations that cannot start yet stay in the list, to be tried again on the next call.
  EXPECT_EQ(3u, waiting.size());

  Receive({"pin"});
  selection().startReadyAnimations();
  ASSERT_EQ(1u, host.added.size());
  EXPECT_EQ("pop", host.added[0].name);
  // The placemark id has been turned into the render id of its component, which is what the host
  // plays on.
  EXPECT_EQ(std::vector<int32_t>{ids["pin"]}, host.added[0].targets);
  EXPECT_EQ(kTemplateAnimationPopIn, host.added[0].animation->type());
  EXPECT_FLOAT_EQ(0.9f, host.added[0].animation->fromScale());
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{kAnimationRenderReason, kAnimationRenderFrames}}), host.renders);
  // The one without a label animation and the one missing a target wait.
  ASSERT_EQ(2u, waiting.size());
  // The started animation was taken out from the front, and the two that are left keep their
  // order.
  EXPECT_EQ("late", waiting[0]->m_strName);
  EXPECT_EQ("refused", waiting[1]->m_strName);

  // Resumed and stopped by name, then all stopped when the scene hides.
  const int32_t token = selection().animationTokens().at("pop");
  const std::vector<std::string> names{"pop"};
  selection().stopTemplateAnimations(&names, true);
  // With true as the second argument the named animations are resumed, and nothing is stopped
  // until the scene is hidden.
  EXPECT_EQ(std::vector<int32_t>{token}, host.resumed);
  bool visible = false;
  scene.UpdateState(kSceneStateVisible, &visible);
  EXPECT_EQ(std::vector<int32_t>{token}, host.stopped);

  // Cancelling removes the waiting ones and forgets the started ones.
  selection().cancelTemplateAnimations({"pop", "refused"});
  // Only "late" is left, since it was not named. "refused" left the waiting list without ever
  // having been started.
  EXPECT_EQ(1u, waiting.size());
  EXPECT_TRUE(selection().animationTokens().empty());
  // The second entry comes from the cancel: a started animation is stopped when it is cancelled,
  // even though hiding the scene had stopped it already.
  EXPECT_EQ((std::vector<int32_t>{token, token}), host.stopped);

  // Without the label animation service nothing starts.
  host.withServices = false;
  host.added.clear();
  waiting.push_back(PopIn("again", {"pin"}));
  selection().startReadyAnimations();
  EXPECT_TRUE(host.added.empty());
}

TEST_F(KmlSceneSelectionTest, APlacemarksAnimationsPlayUpToTheirMaximum) {
  struct Source : SmartAnimationSource {
    std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>> animationsOf(const std::string& id) override {
      std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>> out;
      // Always offers five animations, "a0" to "a4", so a maximum below, at and above the supply
      // can be tried.
      for (int i = 0; i < 5; ++i) out.push_back(PopIn("a" + std::to_string(i), {id}));
      return out;
    }
  } source;
  Receive({"pin"});
  struct Case {
    int32_t max;
    int32_t played;
  };
  // Zero and negative maximums mean no limit, so all five play. A maximum of 9 is cut to the five
  // there are, and 2 takes the first two.
  const Case cases[] = {{2, 2}, {0, 5}, {5, 5}, {9, 5}, {-1, 5}};
  for (const Case& c : cases) {
    host.added.clear();
    EXPECT_EQ(c.played, selection().playPlacemarkAnimations("pin", &source, c.max)) << c.max;
    ASSERT_EQ(static_cast<size_t>(c.played), host.added.size()) << c.max;
    EXPECT_EQ("a0", host.added[0].name);
    EXPECT_EQ(std::vector<int32_t>{ids["pin"]}, host.added[0].targets);
  }
  // The placemark's display record is marked attached with the start state.
  veld::AnimationAttribute* state = manager.GetComponent(ids["pin"])->findAnimationAttribute(kAnimationAttached);
  ASSERT_NE(nullptr, state);
  EXPECT_TRUE(state->hasFlag(1));
  // No component, no source or no label animation service: nothing plays.
  EXPECT_EQ(0, selection().playPlacemarkAnimations("gone", &source, 0));
  EXPECT_EQ(0, selection().playPlacemarkAnimations("pin", nullptr, 0));
  host.withServices = false;
  // The same call played five animations before. Without the label animation service it must
  // report zero and not the number it found.
  EXPECT_EQ(0, selection().playPlacemarkAnimations("pin", &source, 0));
}

TEST_F(KmlSceneSelectionTest, AnimationEventsApplyTheirBindings) {
  Receive({"pin", "pin2"});
  std::vector<KmlElementAnimation>& bindings = scene.controller().animationBindings();
  // Both bindings differ in object, mode and token. Mode 1 highlights its object when the event
  // fits, and mode 0 removes it.
  bindings.push_back({"glow", {"pin"}, 1, 7});
  bindings.push_back({"fade", {"pin2"}, 0, 8});
  scene.controller().waitingAnimations().push_back(PopIn("wait", {"pin2", "pin"}));

  struct Case {
    int32_t kind;
    int32_t status;
    const char* name;
    int32_t token;
    bool highlighted;
  };
  // The first three rows each get one thing wrong, in the kind, the status or the token, while the
  // name is right throughout. The last row has all of them right and is the only one to highlight.
  const Case cases[] = {
      {5, 2, "glow", 7, false},                          // not a state event
      {kLabelAnimationEventState, 1, "glow", 7, false},  // a status that binds nothing
      {kLabelAnimationEventState, 3, "glow", 8, false},  // another token
      {kLabelAnimationEventState, 3, "glow", 7, true},
  };
  for (const Case& c : cases) {
    host.highlights.clear();
    SmartLabelAnimationEvent event;
    event.kind = c.kind;
    event.status = c.status;
    event.name = c.name;
    event.token = c.token;
    selection().onEvent(event);
    EXPECT_EQ(c.highlighted, host.highlights.count(ids["pin"]) == 1) << c.kind << " " << c.status;
  }

  // Mode 0: the object leaves the waiting animations and the scene.
  SmartLabelAnimationEvent fade;
  fade.kind = kLabelAnimationEventState;
  fade.status = 6;
  fade.name = "fade";
  fade.token = 8;
  selection().onEvent(fade);
  ASSERT_EQ(1u, scene.controller().waitingAnimations().size());
  // The waiting animation had both objects as targets. It loses "pin2" but stays in the list,
  // because "pin" can still be animated.
  EXPECT_EQ(std::vector<std::string>{"pin"}, scene.controller().waitingAnimations()[0]->getTargets());
  EXPECT_EQ(nullptr, manager.GetComponent(ids["pin2"]));
  // The component of the other object is checked as well, so a removal that took too much would be
  // noticed.
  EXPECT_NE(nullptr, manager.GetComponent(ids["pin"]));
}

TEST_F(KmlSceneSelectionTest, BatchStatesAndTheAliasReachTheRenderObjects) {
  Receive({"pin", "pin2"});
  int32_t on = 3;
  selection().setDataStateBatch(0, &on, {"pin", "gone", "pin2"});
  // Any non-zero state such as 3 counts as on. The unknown placemark in the middle is skipped, and
  // the one after it is still set.
  EXPECT_EQ((std::map<int32_t, bool>{{ids["pin"], true}, {ids["pin2"], true}}), host.highlights);
  int32_t off = 0;
  selection().setDataStateBatch(0, &off, {"pin"});
  EXPECT_FALSE(host.highlights[ids["pin"]]);
  selection().clearSelectedAliasId();
  EXPECT_EQ("", host.alias);
}

// A merge rule highlights (and puts back) the placemarks it names that the
// scene has; one that names none of them, or that is not a rule, is refused
// and touches nothing.
TEST_F(KmlSceneSelectionTest, AMergeRuleHighlightsTheNamedPlacemarksOrIsRefused) {
  Receive({"pin", "pin2", "pin3"});
  // A rule is accepted when at least one of its ids is in the scene: "gone" is passed over and the
  // other two are highlighted.
  EXPECT_TRUE(selection().applyMergeRule(R"({"placemark":{"highlight":1,"id":["pin","gone","pin3"]}})"));
  EXPECT_EQ((std::map<int32_t, bool>{{ids["pin"], true}, {ids["pin3"], true}}), host.highlights);
  EXPECT_TRUE(selection().applyMergeRule(R"({"placemark":{"highlight":false,"id":["pin3"]}})"));
  EXPECT_FALSE(host.highlights[ids["pin3"]]);
  // Putting "pin3" back must not touch "pin", which the second rule does not name.
  EXPECT_TRUE(host.highlights[ids["pin"]]);
  // Emptied so that the two refusals below can be seen to write nothing. "null" is valid JSON but
  // no rule.
  host.highlights.clear();
  EXPECT_FALSE(selection().applyMergeRule(R"({"placemark":{"highlight":1,"id":["gone"]}})")) << "no such placemark";
  EXPECT_FALSE(selection().applyMergeRule("null"));
  EXPECT_TRUE(host.highlights.empty());
  // Through the node's taps, as the message proxy applies a content text.
  SmartSceneTaps taps(&scene);
  EXPECT_TRUE(taps.applyMergeRule(R"({"placemark":{"highlight":1,"id":["pin2"]}})"));
  EXPECT_TRUE(host.highlights[ids["pin2"]]);
  // Taps over no scene refuse the rule instead of failing, with a text that was just accepted for
  // a real scene.
  EXPECT_FALSE(SmartSceneTaps(nullptr).applyMergeRule(R"({"placemark":{"highlight":1,"id":["pin2"]}})"));
  host.withServices = false;
  EXPECT_FALSE(selection().applyMergeRule(R"({"placemark":{"highlight":1,"id":["pin"]}})")) << "no render objects";
  // The scene's host has no JSON animation reader: refused.
  EXPECT_FALSE(taps.parseJsonAnimations(R"({"animations":[{"name":"a"}]})"));
  EXPECT_FALSE(taps.parseJsonAnimations(""));
}

// The view's components as the closed items see them: the updates they
// hand over are kept.
class RecordingSceneApi : public DynamicSceneApi {
 public:
  explicit RecordingSceneApi(SceneComponentManager* manager) : DynamicSceneApi(manager) {}
  void ApplyItemUpdate(const SmartStyleUpdate& update) override {
    // The update is kept first and then passed to the base class, so the components behave as they
    // would without the recording.
    updates.push_back(update);
    DynamicSceneApi::ApplyItemUpdate(update);
  }
  std::vector<SmartStyleUpdate> updates;
};

// A point component that keeps the cards it was asked to close.
class ClosingPoint : public veld::MapComponent {
 public:
  explicit ClosingPoint(const veld::MapDataPtr& data) : veld::MapComponent(data) { setKind(veld::kComponentKindPoint); }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool closeCard(const std::string& cardId) override {
    closed.push_back(cardId);
    return true;
  }
  std::vector<std::string> closed;
};

TEST(SceneClosedItemsTest, FilteredItemsLeaveThePassHiddenAndClosedCardsCloseAgain) {
  SceneComponentManager manager;
  RecordingSceneApi api(&manager);
  std::vector<veld::MapDataPtr> items;
  std::map<std::string, std::shared_ptr<ClosingPoint>> points;
  std::map<std::string, int32_t> ids;
  // "B,1" shares its placemark with "A,1", so a filter that looked at the placemark alone and not
  // at the feature code would take out one item too many.
  for (const auto& [code, placemark] :
       std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"A", "2"}, {"B", "1"}, {"A", "3"}}) {
    auto point = vitrel::MakeSmart<veld::PointData>();
    point->featureCode = code;
    point->placemarkId = placemark;
    const std::string key = code + "," + placemark;
    ids[key] = static_cast<int32_t>(point->getObjectId());
    points[key] = std::make_shared<ClosingPoint>(point);
    manager.RegisterComponent(ids[key], points[key]);
    items.push_back(point);
  }
  // Apply shortens the list it is given, so a full copy is kept to compare with and to start each
  // further pass from.
  const std::vector<veld::MapDataPtr> all = items;
  SceneClosedItems closed;
  closed.Apply(&api, items);
  EXPECT_EQ(all.size(), items.size()) << "nothing recorded: nothing changes";
  EXPECT_TRUE(api.updates.empty());

  closed.SetFilterItem("A", {"1", "3"});
  closed.SetClosedCard("A,1", "card-x");  // its item is filtered out too
  closed.SetClosedCard("B,1", "card-y");
  // Filtering (A; 1, 3) leaves two of the four items: "A,1" and "A,3" go, "A,2" and "B,1" stay in
  // their old order.
  closed.Apply(&api, items);
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ(all[1], items[0]) << "(A,2) stays";
  EXPECT_EQ(all[2], items[1]) << "(B,1) stays";
  std::vector<int32_t> hidden;
  for (const SmartStyleUpdate& update : api.updates) {
    EXPECT_EQ(0, update.visible);
    EXPECT_EQ(255, update.shown) << "the other fields unchanged";
    hidden.push_back(update.targetId);
  }
  EXPECT_EQ((std::vector<int32_t>{ids["A,1"], ids["A,3"]}), hidden);
  // Cards are closed for the items as they came in, so one on a filtered item closes as well. If
  // closing came after filtering and used the shortened list, "card-x" would stay open.
  EXPECT_EQ(std::vector<std::string>{"card-x"}, points["A,1"]->closed);
  EXPECT_EQ(std::vector<std::string>{"card-y"}, points["B,1"]->closed);
  EXPECT_TRUE(points["A,2"]->closed.empty());

  // Without the view's components the filter still takes the items out.
  items = all;
  // Without an api no component can be hidden or closed, but the filtering works on the list
  // alone.
  closed.Apply(nullptr, items);
  EXPECT_EQ(2u, items.size());
  // An empty list for the code filters nothing out any more.
  closed.SetFilterItem("A", {});
  items = all;
  closed.Apply(&api, items);
  EXPECT_EQ(all.size(), items.size());
}

// What the host closed and filtered reaches the scene's culling through its
// node, also for the closed cards a new node reads back from the records.
TEST_F(KmlSceneSelectionTest, TheNodesClosedCardsAndFilterItemsReachTheScenesPass) {
  auto owned = std::make_unique<CZvSmartKMLScene>(SelectConfig(), &loaderHost, &host);
  // The raw pointer is taken before the scene is moved into the node. The node owns the scene from
  // then on, so the pointer is good until the node goes.
  CZvSmartKMLScene* reopened = owned.get();
  SmartSceneNode node(SelectConfig(), std::move(owned));
  node.rememberClosedCard("A,7", "card-1");
  node.setFilterItem("A", {"1", "3"});
  const SceneClosedItems& closed = reopened->controller().closedItems();
  EXPECT_EQ((std::map<std::string, std::string, std::less<>>{{"A,7", "card-1"}}), closed.closedCards());
  ASSERT_EQ(1u, closed.filterItems().count("A"));
  EXPECT_EQ((std::vector<std::string>{"1", "3"}), closed.filterItems().at("A"));
  // The fixture's destructor stops only its own scene, so this node has to be stopped here, before
  // it goes out of scope.
  node.stop();
}

TEST(SmartMergeRuleTest, RulesAreReadWholeOrRefused) {
  struct Case {
    const char* what;
    std::string text;
    bool read;
    bool highlight;
    size_t ids;
  };
  std::string many = R"({"placemark":{"highlight":1,"id":[)";
  // The loop runs up to and including the limit, which gives one id more than allowed. A rule that
  // is too long must be refused whole and not cut to the limit.
  for (size_t i = 0; i <= kMaxMergeRuleIds; ++i) many += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\"";
  many += "]}}";
  // A parser that calls itself for every bracket would run out of stack on 100000 of them, so this
  // text has to be refused by depth.
  std::string deep(100000, '[');
  // The highlight may be 0 or 1 or a bool. A 2 or a quoted "1" is refused, and a single id of the
  // wrong type refuses the whole rule. An empty id list can still be read.
  const Case cases[] = {
      {"a highlight", R"({"placemark":{"highlight":1,"id":["a","b"]}})", true, true, 2},
      {"a clear by bool", R"({"placemark":{"highlight":false,"id":[]}})", true, false, 0},
      {"a highlight of 2", R"({"placemark":{"highlight":2,"id":["a"]}})", false, false, 0},
      {"a highlight as text", R"({"placemark":{"highlight":"1","id":["a"]}})", false, false, 0},
      {"no highlight", R"({"placemark":{"id":["a"]}})", false, false, 0},
      {"an id that is a number", R"({"placemark":{"highlight":1,"id":["a",3]}})", false, false, 0},
      {"id not a list", R"({"placemark":{"highlight":1,"id":"a"}})", false, false, 0},
      {"placemark not an object", R"({"placemark":[1]})", false, false, 0},
      {"a list at the top", R"([{"placemark":{}}])", false, false, 0},
      {"cut short", R"({"placemark":{"highlight":1,"id":["a")", false, false, 0},
      {"empty", "", false, false, 0},
      {"one id too many", many, false, false, 0},
      {"nested deeper than any stack", deep, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmartMergeRule rule;
    std::string why;
    ASSERT_EQ(c.read, ParseMergeRule(c.text, &rule, &why));
    if (!c.read) {
      // Each refusal must come with a reason, which the caller can log in place of the text.
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(c.highlight, rule.highlight);
    EXPECT_EQ(c.ids, rule.ids.size());
  }
}

TEST_F(KmlSceneSelectionTest, TheTouchPickTakesTheScenesShownContentAndNothingWhileHidden) {
  Receive({"pin"});
  SmartCullFrame frame;
  frame.framework = view.Framework();
  // The pick works on what the last culling pass found to be shown, so a pass has to run before
  // the touch.
  scene.OnCulling(frame);
  ClickData click;
  ASSERT_TRUE(selection().onTouchToSelectRenderObjs(10.0f, 20.0f, 2, 5.0f, click));
  ASSERT_TRUE(click.item);
  EXPECT_EQ("pin", click.item->placemarkId);
  EXPECT_EQ("fixture_city", click.sceneKey);
  EXPECT_EQ("77", click.dataSourceId);
  // The click carries all that is needed to use the item later: its scene key, its data source and
  // the scene's own resources.
  EXPECT_EQ(scene.resources(), click.resourceManager);

  bool visible = false;
  // No new culling pass follows, so the hidden scene still has its old content. The pick has to
  // look at the visibility itself.
  scene.UpdateState(kSceneStateVisible, &visible);
  ClickData none;
  EXPECT_FALSE(selection().onTouchToSelectRenderObjs(10.0f, 20.0f, 2, 5.0f, none));
}

TEST_F(KmlSceneSelectionTest, LogsCarryLengthsNotHostTextsOrScenesIds) {
  loadtest::LogCapture log;
  selection().setSelectedContent(1, "{\"secret\":\"host-text\"}");
  selection().setFullContent("secret-placemark");
  Receive({"secret-pin"});
  // The same call is made before and after the data arrives, because the first is stored and the
  // second finds no placemark, and each path may log something of its own.
  selection().setFullContent("secret-absent");
  selection().setAction(kActionHighlight, "secret-pin");
  int32_t flags = kDropHighlight;
  scene.UpdateState(kSceneStateDropActions, &flags);
  SmartLabelAnimationEvent event;
  event.kind = kLabelAnimationEventState;
  event.name = "secret-animation";
  selection().onEvent(event);
  selection().clearSelectedAliasId();
  ASSERT_FALSE(log.lines.empty());
  // Every host text in this test contains the same word, so one search per line covers contents,
  // placemarks, actions and animation names.
  for (const std::string& line : log.lines) EXPECT_EQ(std::string::npos, line.find("secret")) << line;
}

TEST(ClickDataOrderTest, TheHighestPriorityThenTheLargestUnsignedStyleKeyWins) {
  struct Case {
    std::vector<std::pair<int32_t, int64_t>> candidates;  // priority, style key
    size_t winner;
  };
  const Case cases[] = {
      {{{5, 1}, {9, 2}, {9, 3}}, 2},
      {{{9, 3}, {9, 2}, {5, 1}}, 0},
      // A negative style key is the largest unsigned one.
      {{{9, -1}, {9, 5}}, 0},
      {{{-3, 9}, {-4, 9}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<ClickData> clicks;
    for (size_t i = 0; i < c.candidates.size(); ++i) {
      auto item = vitrel::MakeSmart<veld::PointData>();
      item->priority = c.candidates[i].first;
      item->styleKey = c.candidates[i].second;
      // Each item is named by its place in the row, so the winner can still be recognised after
      // the sort has moved it.
      item->placemarkId = std::to_string(i);
      ClickData click;
      click.item = item;
      clicks.push_back(click);
    }
    // The comparison sorts upwards, so the winner ends up last. For (5, 1), (9, 2), (9, 3) that is
    // the third, and turning the row round gives the first.
    std::stable_sort(clicks.begin(), clicks.end(), ClickDataBefore);
    EXPECT_EQ(std::to_string(c.winner), clicks.back().item->placemarkId);
  }
}

}  // namespace
}  // namespace smartmap
