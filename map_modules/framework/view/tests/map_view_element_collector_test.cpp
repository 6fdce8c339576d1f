/*
 * Exercises the element collector of a real view between two fakes: a label store that answers by
 * kind mask and an observer that records what is sent. A scene is armed with a trigger, a
 * render-complete pass gathers the matching labels, and the resulting JSON text comes back through
 * the observer together with the scene id. Arming has to precede the pass, since the pass consumes
 * it. Labels can also be collected by direct call, which returns a count and sends only when asked
 * to. Gathering works only on the thread the view knows as its logic thread, so the fixture makes
 * that the test's thread.
 */
#include "map_modules/business/map_view_element_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "render/base/state_ids.h"
#include "render/base/value.h"

namespace {

using veld::ElementFilter;
using veld::ElementFilterEntry;
using veld::MapViewElementCollector;

class FakeLabel : public veld::BaseLabelItem {
 public:
  // label_type is inherited, so it is assigned in the body; a constructor's initializer list can
  // name only the class's own members and its bases.
  FakeLabel(uint32_t type, uint64_t poiId) : m_poiId(poiId) { label_type = type; }
  uint64_t GetPoiId() const override { return m_poiId; }
  bool IsExcluded() const override { return excluded; }
  void GetKeys(veld::LabelKeyRecord* keys) const override {
    keys->mainKey = mainKey;
    keys->subKey = subKey;
  }
  std::string GetPoiName() const override { return poiName; }
  int32_t GetAttributeType() const override { return attributeType; }
  std::string GetFeatureCode() const override { return featureCode; }

  bool excluded = false;
  int32_t mainKey = 0;
  int32_t subKey = 0;
  std::string poiName;
  int32_t attributeType = 0;
  std::string featureCode;

 private:
  uint64_t m_poiId;
};
using FakeLabelRef = vitrel::SmartPtr<FakeLabel>;

// Labels by the kind mask they are asked for.
class FakeStore : public veld::LabelStore {
 public:
  void CollectByType(int32_t kind, uint32_t mask, std::vector<veld::BaseLabelItemRef>* out) override {
    // Logged before the lookup, so a mask that has no labels still shows up in the list of
    // requests.
    asked.emplace_back(kind, mask);
    auto it = byMask.find(mask);
    if (it == byMask.end()) return;
    // Appends without clearing, so results for several masks can pile up in one vector; byMask
    // keeps its own references for later passes.
    for (const FakeLabelRef& l : it->second) out->push_back(veld::BaseLabelItemRef(l.Get()));
  }
  std::map<uint32_t, std::vector<FakeLabelRef>> byMask;
  std::vector<std::pair<int32_t, uint32_t>> asked;
};

struct Event {
  int32_t engineId;
  int32_t sceneId;
  std::string text;
};

class EventObserver : public veld::IMapViewObserver {
 public:
  void onEventData(int32_t engineId, const vitrel::Variants& event) override {
    // A scene id of -1 survives when slot 0 is missing or is not an int32, which keeps a malformed
    // event apart from the scene ids used in these tests.
    Event e{engineId, -1, std::string()};
    const vitrel::Value* scene = event.Get(0);
    const vitrel::Value* text = event.Get(1);
    if (scene != nullptr && scene->GetKind() == vitrel::kValueInt32) {
      e.sceneId = *static_cast<const int32_t*>(scene->Data());
    }
    // The kind is checked before the cast, and the copy goes by size instead of looking for a
    // terminator. Missing, non-string and empty text all end up as "".
    if (text != nullptr && text->GetKind() == vitrel::kValueString && text->GetSize() != 0) {
      e.text.assign(static_cast<const char*>(text->Data()), text->GetSize());
    }
    events.push_back(e);
  }
  std::vector<Event> events;
};

constexpr int32_t kEngineId = 7;

class MapViewElementCollectorTest : public veld::maptest::PlainMapViewTest {
 protected:
  void SetUp() override {
    // Must be set before MakeView, because collecting on a thread other than the logic thread
    // yields 0 labels and the tests collect from this one.
    param_.logicThreadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
    ASSERT_TRUE(MakeView(kEngineId));
    view_->addObserver(&observer);
    collector = view_->GetElementCollector();
    ASSERT_NE(collector, nullptr);
    collector->setLabelStore(&store);
  }
  void TearDown() override {
    // The view was given the address of a fixture member, so the observer is detached before the
    // view is released, and both happen before the members are destroyed.
    view_->removeObserver(&observer);
    ReleaseView();
  }

  static FakeLabelRef Label(uint32_t type, uint64_t poiId) { return vitrel::MakeSmart<FakeLabel>(type, poiId); }

  EventObserver observer;
  FakeStore store;
  MapViewElementCollector* collector = nullptr;
};

TEST_F(MapViewElementCollectorTest, ExternalLabelsGoToEveryArmedSceneInOrder) {
  // Ids 35 and 36 straddle the step from one base-36 digit to two: "Z", then "10".
  store.byMask[veld::kElementExternalMaskA] = {Label(0x200001, 35), Label(0x200001, 36)};
  store.byMask[veld::kElementExternalMaskB] = {Label(0x10400, 0)};
  // Shares its type with the label before it, so only the excluded flag can account for its
  // absence from the expected text.
  FakeLabelRef excluded = Label(0x10400, 99);
  excluded->excluded = true;
  store.byMask[veld::kElementExternalMaskB].push_back(excluded);

  collector->setTrigger(7, veld::kTriggerExternalLabels);
  collector->setTrigger(8, veld::kTriggerExternalLabels);
  // Arming a trigger also raises this state, before a pass has run.
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateRenderCompleteRequested));
  view_->GetElementCollector()->onRenderComplete();

  // Mask A's labels come before mask B's, and types are printed in decimal: 0x200001 is 2097153
  // and 0x10400 is 66560. A label with id 0 is kept, with an empty poiId.
  const std::string text = R"({"3rdLabel":[{"type":2097153,"poiId":"Z"},{"type":2097153,"poiId":"10"},)"
                           R"({"type":66560,"poiId":""}]})";
  ASSERT_EQ(observer.events.size(), 2u);
  EXPECT_EQ(observer.events[0].sceneId, 7);
  EXPECT_EQ(observer.events[1].sceneId, 8);
  for (const Event& e : observer.events) {
    EXPECT_EQ(e.engineId, kEngineId);
    EXPECT_EQ(e.text, text);
  }
  // Masks asked in order, kind 0.
  ASSERT_GE(store.asked.size(), 2u);
  // Just the first two requests are pinned, which leaves open whether the second scene causes
  // another gathering.
  EXPECT_EQ(store.asked[0], std::make_pair(0, veld::kElementExternalMaskA));
  EXPECT_EQ(store.asked[1], std::make_pair(0, veld::kElementExternalMaskB));
  // Triggers are one-shot: after the pass both the armed and the pending sets are empty, so a
  // scene must be armed again for another event.
  EXPECT_TRUE(collector->triggers().empty());
  EXPECT_TRUE(collector->pending().empty());
}

TEST_F(MapViewElementCollectorTest, NothingFoundDropsTheSceneAndFrameNoticeIsEmpty) {
  // The store is empty, so scene 5 has no labels to report and gets no event, while scene 3 asked
  // only for the frame notice and gets one with empty text.
  collector->setTrigger(5, veld::kTriggerMapLabels);
  collector->setTrigger(3, veld::kTriggerRenderComplete);
  view_->GetElementCollector()->onRenderComplete();

  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].sceneId, 3);
  EXPECT_EQ(observer.events[0].text, "");
  EXPECT_TRUE(collector->pending().empty());

  // A pass with nothing armed sends nothing.
  view_->GetElementCollector()->onRenderComplete();
  // Still 1, the event from the first pass: neither scene stayed armed.
  EXPECT_EQ(observer.events.size(), 1u);
}

TEST_F(MapViewElementCollectorTest, MapLabelsPassTheFilterByKeysOrFeatureCode) {
  FakeLabelRef a = Label(0x10001, 1);
  a->mainKey = 10;
  a->subKey = 20;
  a->poiName = "Cafe";
  a->attributeType = 3;
  a->featureCode = "F1";
  FakeLabelRef b = Label(0x10002, 2);
  b->featureCode = "F2";
  // Has neither keys nor a feature code, so only an empty filter lets it through.
  FakeLabelRef c = Label(0x10003, 3);
  store.byMask[veld::kElementMapLabelMask] = {a, b, c};

  struct Case {
    ElementFilter filter;
    int32_t count;
  } cases[] = {
      {{}, 3},
      {{ElementFilterEntry{10, 20, ""}}, 1},
      // Keys must both be non-zero to match.
      {{ElementFilterEntry{10, 0, ""}}, 0},
      {{ElementFilterEntry{0, 0, "F2"}, ElementFilterEntry{10, 20, ""}}, 2},
      // An empty feature code never matches an empty name.
      {{ElementFilterEntry{0, 0, ""}}, 0},
  };
  // An empty filter passes all three labels; otherwise one matching entry is enough. In the fourth
  // case b passes by "F2" and a by keys 10 and 20, giving 2. With flags 0 the call only counts,
  // hence no events.
  for (const Case& k : cases) EXPECT_EQ(collector->CollectMapLabels(0, k.filter), k.count);
  EXPECT_TRUE(observer.events.empty());

  collector->setTrigger(4, veld::kTriggerMapLabels);
  // The send flag delivers to the scene armed for map labels at once, without a render-complete
  // pass. Only a passes the filter, and its type 0x10001 is printed as 65537.
  EXPECT_EQ(collector->CollectMapLabels(veld::kElementCollectSend, {ElementFilterEntry{10, 20, ""}}), 1);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].text,
            R"({"mapLabel":[{"type":65537,"poiId":"1","poiName":"Cafe","AttributeType":3,"mainKey":10,)"
            R"("subKey":20,"featureCode":"F1"}]})");
}

TEST_F(MapViewElementCollectorTest, LabelsAreGatheredOnlyOnTheLogicThread) {
  store.byMask[veld::kElementExternalMaskA] = {Label(0x200001, 1)};
  // Starts at -1 so that the 0 checked below proves the call ran and returned 0. The join makes
  // reading it here free of a race.
  int32_t count = -1;
  std::thread other([&] { count = collector->CollectExternalLabels(0); });
  other.join();
  EXPECT_EQ(count, 0);
  // The same call with the same store finds the label on the logic thread, so the earlier 0 was
  // due to the thread alone.
  EXPECT_EQ(collector->CollectExternalLabels(0), 1);
}

TEST_F(MapViewElementCollectorTest, TriggerFunctorArmsTheViewsCollector) {
  veld::MapParameter parameter;
  // value1 carries the scene id and value2 the trigger, as the later checks on scene 12 and on the
  // pending trigger show.
  parameter.value1 = 12;
  parameter.value2 = veld::kTriggerRenderComplete;
  veld::MapBusinessDataPayload record;
  record.type = veld::MAP_BUSINESSDATA_SET_ELEMENT_COLLECTOR_TRIGGER;
  record.view = view_.Get();
  // The record holds plain pointers to the view and to the local parameter, so both must live
  // until the functor returns.
  record.valueIn = &parameter;
  EXPECT_TRUE(veld::SetElementCollectorTrigger_Msg_Functor(&record, nullptr));
  EXPECT_EQ(collector->pending().count(veld::kTriggerRenderComplete), 1u);

  view_->GetElementCollector()->onRenderComplete();
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].sceneId, 12);
}

// Needs no fixture because PoiIdText is called without a collector. Zero gives an empty string,
// not "0"; 36 is 1 * 36 + 0, so "10"; the largest 64-bit id takes 13 digits.
TEST(MapViewElementCollectorText, PoiIdsAreUpperCaseBase36) {
  struct Case {
    uint64_t id;
    const char* text;
  } cases[] = {{0, ""}, {35, "Z"}, {36, "10"}, {UINT64_MAX, "3W5E11264SGSF"}};
  for (const Case& c : cases) EXPECT_EQ(MapViewElementCollector::PoiIdText(c.id), c.text) << c.id;
}

}  // namespace
