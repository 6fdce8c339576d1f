#include "map_modules/business/messages/map_message_manager.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/tests/map_message_manager_test_support.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/clock.h"

namespace veld {
namespace {

using mgrtest::Message;
using Names = std::vector<std::string>;

class MapMessageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = vitrel::MakeSmart<CMapView>(7, &m_proxy, m_gl.threadId(), m_logic.threadId());
    m_view->createFacets();
    m_manager = m_view->getMessageManager();
    ASSERT_NE(nullptr, m_manager);
    // Messages of the test are created strictly after the remove times.
    qtk::SleepMillis(1);
  }
  void TearDown() override {
    m_logic.runSync([] {});
    m_gl.runSync([] {});
    m_view.Reset();
  }
  void onLogic(const std::function<void()>& task) { m_logic.runSync(task); }
  Message* message(const char* name, MapMessageType type, int32_t subType = 0, int32_t subCategory = -1) {
    return new Message(name, type, subType, &m_journal, subCategory);
  }

  mgrtest::Executor m_logic;
  mgrtest::Executor m_gl;
  mgrtest::Proxy m_proxy{&m_logic, &m_gl};
  mgrtest::Journal m_journal;
  vitrel::SmartPtr<CMapView> m_view;
  CMapMessageManager* m_manager = nullptr;
  CMapPostureImpl m_posture;
};

TEST_F(MapMessageManagerTest, ClickOffLogicThreadIsPostedAndRunsBeforeQueuedMoves) {
  const int postsBefore = m_logic.posted();
  m_manager->add(message("move1", MapMessageTypeGesture, 0));
  m_manager->add(message("click", MapMessageTypeGesture, MapMessageTypeClick));
  m_manager->add(message("move2", MapMessageTypeGesture, 0));
  // Moves went straight into the lock-free queue; only the click was posted.
  EXPECT_EQ(postsBefore + 1, m_logic.posted());
  onLogic([&] {
    EXPECT_EQ(1, m_manager->getMessageCount(MapMessageTypeClick));
    EXPECT_EQ(2, m_manager->getMessageCount(MapMessageTypeGesture));
    EXPECT_TRUE(m_manager->processGestureMessages(&m_posture));
  });
  EXPECT_EQ((Names{"click", "move1", "move2"}), m_journal.ranNames());
}

TEST_F(MapMessageManagerTest, LongPressAndGestureQueueRunInOrder) {
  onLogic([&] {
    // On the logic thread nothing is posted: typed messages land at once.
    m_manager->add(message("long", MapMessageTypeGestureData, MapMessageTypeLongPress));
    m_manager->doAddMapMessage(std::unique_ptr<IMapMessage>(message("typedGesture", MapMessageTypeGesture, 0)), 7, 0);
    m_manager->add(message("atomicMove", MapMessageTypeGesture, 0));
    m_manager->add(message("click", MapMessageTypeGesture, MapMessageTypeClick));
    EXPECT_TRUE(m_manager->processGestureMessages(&m_posture));
    EXPECT_FALSE(m_manager->processGestureMessages(&m_posture));  // all drained
  });
  EXPECT_EQ((Names{"click", "long", "typedGesture", "atomicMove"}), m_journal.ranNames());
}

TEST_F(MapMessageManagerTest, MessageCountOfTypeZeroCountsBothQueues) {
  onLogic([&] {
    for (int i = 0; i < 3; ++i) m_manager->add(message("atomic", MapMessageTypeGesture, 0));
    m_manager->doAddMapMessage(std::unique_ptr<IMapMessage>(message("typed", MapMessageTypeGesture, 0)), 7, 0);
    m_manager->doAddMapMessage(std::unique_ptr<IMapMessage>(message("typedData", MapMessageTypeGestureData, 2)), 7, 0);
    m_manager->add(message("navi", MapMessageTypeNavi));
    EXPECT_EQ(5, m_manager->getMessageCount(MapMessageTypeGesture));
    EXPECT_EQ(2, m_manager->getMessageCount(MapMessageTypeGestureData));
    EXPECT_EQ(1, m_manager->getMessageCount(MapMessageTypeNavi));
    EXPECT_EQ(8, m_manager->getPendingCount());
    EXPECT_EQ(0, m_manager->getMessageCount(static_cast<MapMessageType>(7)));
    EXPECT_EQ(0, m_manager->getMessageCount(static_cast<MapMessageType>(-1)));
  });
}

TEST_F(MapMessageManagerTest, RemovePostureDropsOlderPostureMessagesAtProcessing) {
  maptest::MapLogCapture log;
  onLogic([&] {
    m_manager->add(message("p1", MapMessageTypePosture));
    m_manager->add(message("p2", MapMessageTypePosture));
    m_manager->remove(MapMessageTypePosture);
    // They stay queued until processing.
    EXPECT_EQ(2, m_manager->getMessageCount(MapMessageTypePosture));
  });
  qtk::SleepMillis(1);
  onLogic([&] {
    m_manager->add(message("p3", MapMessageTypePosture));
    EXPECT_TRUE(m_manager->processPostureMessages(&m_posture));
    EXPECT_EQ(0, m_manager->getMessageCount(MapMessageTypePosture));
  });
  EXPECT_EQ(Names{"p3"}, m_journal.ranNames());
  EXPECT_EQ((Names{"p1", "p2", "p3"}), m_journal.deletedNames());
  EXPECT_EQ(2, log.Count("[warning] doProcessMapMessage before remove event"));
}

TEST_F(MapMessageManagerTest, RemoveFromAnotherThreadClearsOnTheLogicThread) {
  onLogic([&] {
    m_manager->add(message("navi", MapMessageTypeNavi));
    m_manager->add(message("click", MapMessageTypeGesture, MapMessageTypeClick));
  });
  m_manager->remove(MapMessageTypeNavi);
  onLogic([&] {
    EXPECT_EQ(0, m_manager->getMessageCount(MapMessageTypeNavi));
    EXPECT_EQ(1, m_manager->getMessageCount(MapMessageTypeClick));
  });
  EXPECT_EQ(Names{"navi"}, m_journal.deletedNames());
  // A message created before the remove time that arrives later is refused.
  Message* stale = message("stale", MapMessageTypeNavi);
  stale->setCreateTime(m_manager->getRemoveTime(MapMessageTypeNavi));
  onLogic([&] {
    m_manager->add(stale);
    EXPECT_EQ(0, m_manager->getMessageCount(MapMessageTypeNavi));
  });
  // Types outside 0-6 change nothing.
  m_manager->remove(static_cast<MapMessageType>(9));
}

TEST_F(MapMessageManagerTest, RemoveAllLeavesStateAndRenderMessages) {
  Message* render =
      message("render", MapMessageTypeState, MAP_BUSINESSDATA_SCREEN_SHOT, kMapMessageSubCategoryBusinessData);
  m_manager->add(render);  // posted to the GL thread
  m_manager->add(message("atomicMove", MapMessageTypeGesture, 0));
  onLogic([&] {
    m_manager->add(message("state", MapMessageTypeState, 0, 0));
    m_manager->add(message("posture", MapMessageTypePosture));
    m_manager->add(message("navi", MapMessageTypeNavi));
    m_manager->add(message("click", MapMessageTypeGesture, MapMessageTypeClick));
    m_manager->add(message("long", MapMessageTypeGesture, MapMessageTypeLongPress));
  });
  m_manager->removeAll();  // off the logic thread: the clearing is posted
  onLogic([&] {
    EXPECT_EQ(0, m_manager->getPendingCount());
    EXPECT_EQ(0, m_manager->getMessageCount(MapMessageTypeClick));
    EXPECT_EQ(0, m_manager->getMessageCount(MapMessageTypeLongPress));
    EXPECT_EQ(1, m_manager->getMessageCount(MapMessageTypeState));
    EXPECT_EQ(1, m_manager->getMessageCount(MapMessageTypePosture));
    EXPECT_TRUE(m_manager->processTypedQueue(MapMessageTypeState, &m_posture));
    EXPECT_TRUE(m_manager->processPostureMessages(&m_posture));
  });
  m_gl.runSync([&] {
    EXPECT_FALSE(m_manager->processRenderMessages(nullptr));  // nothing without a posture
    EXPECT_TRUE(m_manager->processRenderMessages(&m_posture));
    EXPECT_FALSE(m_manager->processRenderMessages(&m_posture));
  });
  EXPECT_EQ((Names{"state", "posture", "render"}), m_journal.ranNames());
}

TEST_F(MapMessageManagerTest, SixtyFifthNaviMessageEvictsTheFirst) {
  onLogic([&] {
    for (int i = 1; i <= 65; ++i) m_manager->add(message(("n" + std::to_string(i)).c_str(), MapMessageTypeNavi));
    EXPECT_EQ(64, m_manager->getMessageCount(MapMessageTypeNavi));
    EXPECT_EQ(Names{"n1"}, m_journal.deletedNames());
    EXPECT_TRUE(m_manager->processNaviMessages(&m_posture, false));
  });
  const Names ran = m_journal.ranNames();
  ASSERT_EQ(64u, ran.size());
  EXPECT_EQ("n2+", ran.front());  // effective for the map: no gesture ran
  EXPECT_EQ("n65+", ran.back());

  m_journal.clear();
  onLogic([&] {
    m_manager->add(message("g", MapMessageTypeNavi));
    EXPECT_TRUE(m_manager->processNaviMessages(&m_posture, true));
  });
  EXPECT_EQ(Names{"g-"}, m_journal.ranNames());  // gestures ran: not effective
}

// A full posture queue (64) evicts a write that a later write of the same
// plain setter replaces before its oldest entry: the only zoom, the oldest
// entry, survives a burst of centre writes. Entries nothing supersedes
// still go oldest first.
std::vector<std::string>* g_postureRan = nullptr;
bool RecordPostureSetter(void* data, void* /*context*/) {
  const MapPosturePayload* payload = static_cast<const MapPosturePayload*>(data);
  g_postureRan->push_back(std::to_string(payload->setter) + ":" + std::to_string(static_cast<int>(payload->values[0])));
  return true;
}

TEST_F(MapMessageManagerTest, FullPostureQueueEvictsASupersededWriteBeforeTheOldest) {
  Names ran;
  g_postureRan = &ran;
  auto posture = [](int32_t setter, double value) {
    MapPosturePayload payload;
    payload.setter = setter;
    payload.values[0] = value;
    CMapPostureFuncMessage* message = new CMapPostureFuncMessage(payload);
    message->setFunctor(RecordPostureSetter);
    return message;
  };
  onLogic([&] {
    m_manager->add(posture(1, 14));                               // zoom
    for (int i = 1; i <= 70; ++i) m_manager->add(posture(0, i));  // centre
    EXPECT_EQ(64, m_manager->getMessageCount(MapMessageTypePosture));
    EXPECT_TRUE(m_manager->processPostureMessages(&m_posture));
  });
  ASSERT_EQ(64u, ran.size());
  EXPECT_EQ("1:14", ran.front());
  EXPECT_EQ("0:8", ran[1]);
  EXPECT_EQ("0:70", ran.back());

  // Setters outside the plain ones (here the scene change, 18) never
  // supersede: a queue of them still loses its oldest entry.
  ran.clear();
  onLogic([&] {
    m_manager->add(posture(1, 14));
    for (int i = 1; i <= 64; ++i) m_manager->add(posture(18, i));
    EXPECT_EQ(64, m_manager->getMessageCount(MapMessageTypePosture));
    EXPECT_TRUE(m_manager->processPostureMessages(&m_posture));
  });
  ASSERT_EQ(64u, ran.size());
  EXPECT_EQ("18:1", ran.front());
  g_postureRan = nullptr;
}

TEST_F(MapMessageManagerTest, RenderMessagesAreScreenshotsAndTexture20) {
  MsgDataInternalTexture texture20;
  texture20.type = kInternalTextureRenderType;
  MsgDataInternalTexture texture21;
  texture21.type = 21;
  MapBusinessDataPayload payload20;
  payload20.valueIn = &texture20;
  MapBusinessDataPayload payload21;
  payload21.valueIn = &texture21;
  MapBusinessDataPayload payloadNone;
  struct Case {
    MapMessageType type;
    int32_t subCategory;
    int32_t subType;
    void* data;
    bool render;
  } cases[] = {
      {MapMessageTypeState, kMapMessageSubCategoryBusinessData, MAP_BUSINESSDATA_SCREEN_SHOT, nullptr, true},
      {MapMessageTypeState, kMapMessageSubCategoryBusinessData, MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &payload20,
       true},
      {MapMessageTypeState, kMapMessageSubCategoryBusinessData, MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &payload21,
       false},
      {MapMessageTypeState, kMapMessageSubCategoryBusinessData, MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &payloadNone,
       false},
      {MapMessageTypeState, kMapMessageSubCategoryBusinessData, 24, nullptr, false},
      {MapMessageTypeState, kMapMessageSubCategoryController, MAP_BUSINESSDATA_SCREEN_SHOT, nullptr, false},
      {MapMessageTypeGesture, -1, MAP_BUSINESSDATA_SCREEN_SHOT, nullptr, false},
  };
  for (const Case& c : cases) {
    Message m("m", c.type, c.subType, &m_journal, c.subCategory);
    m.setData(c.data);
    EXPECT_EQ(c.render, CMapMessageManager::isRenderMessage(&m)) << c.subCategory << "/" << c.subType;
  }
}

TEST_F(MapMessageManagerTest, BindFactoryMakesBusinessObjectsAndBuildsThroughTheBuilder) {
  for (int32_t i = -1; i <= 8; ++i) EXPECT_EQ(nullptr, m_manager->getBusinessObject(i)) << i;
  MapGesturePayload move;
  EXPECT_EQ(nullptr, m_manager->buildGestureMessage(&move).get());  // no builder yet

  vitrel::SmartPtr<MapMessageBuilder> builder = vitrel::MakeSmart<MapMessageBuilder>(m_view.Get());
  MapMessageFactory* factory = new MapMessageFactory();
  builder->setFactory(factory);  // the builder owns the factory
  EXPECT_TRUE(m_manager->bindFactory(builder.Get(), factory));
  for (int32_t i = 0; i <= 7; ++i) EXPECT_EQ(i != 6, m_manager->getBusinessObject(i) != nullptr) << i;
  EXPECT_EQ(nullptr, m_manager->getBusinessObject(8));

  std::unique_ptr<IMapMessage> built(m_manager->buildGestureMessage(&move));
  ASSERT_NE(nullptr, built);
  EXPECT_EQ(MapMessageTypeGesture, built->getType());
  MapGesturePayload tilt4;
  tilt4.type = 4;  // no functor for gesture type 4
  EXPECT_EQ(nullptr, m_manager->buildGestureMessage(&tilt4).get());
  MapNaviPayload navi;
  std::unique_ptr<IMapMessage> naviMessage(m_manager->buildNaviMessage(&navi));
  ASSERT_NE(nullptr, naviMessage);
  EXPECT_EQ(MapMessageTypeNavi, naviMessage->getType());
}

TEST_F(MapMessageManagerTest, DestructionDeletesEveryHeldMessage) {
  m_manager->add(
      message("render", MapMessageTypeState, MAP_BUSINESSDATA_SCREEN_SHOT, kMapMessageSubCategoryBusinessData));
  m_manager->add(message("move", MapMessageTypeGesture, 0));
  onLogic([&] {
    m_manager->add(message("state", MapMessageTypeState, 0, 0));
    m_manager->add(message("navi", MapMessageTypeNavi));
    m_manager->add(message("posture", MapMessageTypePosture));
    m_manager->add(message("click", MapMessageTypeGesture, MapMessageTypeClick));
  });
  m_gl.runSync([] {});
  m_view.Reset();
  EXPECT_TRUE(m_journal.ranNames().empty());
  EXPECT_EQ(6u, m_journal.deletedNames().size());
}

// A state message of a replace kind that counts how often it is asked for
// its kind.
class KindMessage : public IMapMessage {
 public:
  KindMessage(std::string name, int32_t kind, std::vector<std::string>* ran, int* kindAsks)
      : m_name(std::move(name)), m_kind(kind), m_ran(ran), m_kindAsks(kindAsks) {}
  MapMessageType getType() const override { return MapMessageTypeState; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryNone; }
  int32_t getSubType() const override { return 0; }
  bool process(IMapViewPosture* /*posture*/) override {
    if (m_ran != nullptr) m_ran->push_back(m_name);
    return true;
  }
  int32_t replaceKind() const override {
    if (m_kindAsks != nullptr) ++*m_kindAsks;
    return m_kind;
  }
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
  int32_t m_kind;
  std::vector<std::string>* m_ran;
  int* m_kindAsks;
};

// What a full typed queue drops, case by case: its oldest entry that a later
// entry or the new message replaces, else its oldest; the survivors keep
// their arrival order, and the kind index follows every drop, pass and clear.
TEST(MapTypedMessageQueueTest, AFullQueueDropsTheOldestReplacedEntryAndKeepsArrivalOrder) {
  constexpr int32_t kNone = kMapMessageNoReplaceKind;
  struct Push {
    const char* name;
    int32_t kind;
  };
  struct Case {
    const char* what;
    size_t limit;
    std::vector<Push> pushes;
    Names dropped;
    Names kept;
  };
  const Case cases[] = {
      {"no kinds: oldest first",
       3,
       {{"a", kNone}, {"b", kNone}, {"c", kNone}, {"d", kNone}, {"e", kNone}},
       {"a", "b"},
       {"c", "d", "e"}},
      {"the new message replaces the oldest of its kind",
       3,
       {{"x", kNone}, {"A1", 1}, {"y", kNone}, {"A2", 1}},
       {"A1"},
       {"x", "y", "A2"}},
      {"a kind queued twice goes before an older entry",
       4,
       {{"x", kNone}, {"B1", 2}, {"A1", 1}, {"A2", 1}, {"y", kNone}},
       {"A1"},
       {"x", "B1", "A2", "y"}},
      {"the counts follow each drop",
       3,
       {{"x", kNone}, {"A1", 1}, {"A2", 1}, {"y", kNone}, {"z", kNone}},
       {"A1", "x"},
       {"A2", "y", "z"}},
      {"the earliest entry of any repeated kind",
       4,
       {{"A1", 1}, {"B1", 2}, {"B2", 2}, {"A2", 1}, {"C", 3}},
       {"A1"},
       {"B1", "B2", "A2", "C"}},
      {"kind 0 is a kind", 2, {{"Z1", 0}, {"x", kNone}, {"Z2", 0}}, {"Z1"}, {"x", "Z2"}},
      {"below the limit nothing goes", 5, {{"A1", 1}, {"A2", 1}, {"A3", 1}}, {}, {"A1", "A2", "A3"}},
  };
  for (const Case& c : cases) {
    MapTypedMessageQueue queue;
    Names dropped;
    for (const Push& push : c.pushes) {
      std::unique_ptr<IMapMessage> out =
          queue.push(std::make_unique<KindMessage>(push.name, push.kind, nullptr, nullptr), c.limit);
      if (out != nullptr) dropped.push_back(static_cast<KindMessage*>(out.get())->name());
    }
    EXPECT_EQ(c.dropped, dropped) << c.what;
    Names kept;
    for (const std::unique_ptr<IMapMessage>& message : queue.takeAll()) {
      kept.push_back(static_cast<KindMessage*>(message.get())->name());
    }
    EXPECT_EQ(c.kept, kept) << c.what;
    EXPECT_TRUE(queue.empty()) << c.what;
  }

  // A pass (takeAll) and a clear forget the kinds of the entries they took:
  // a kind queued twice before them does not make a later single entry of
  // that kind the victim.
  for (bool byClear : {false, true}) {
    MapTypedMessageQueue queue;
    queue.push(std::make_unique<KindMessage>("A1", 1, nullptr, nullptr), 3);
    queue.push(std::make_unique<KindMessage>("A2", 1, nullptr, nullptr), 3);
    if (byClear) {
      queue.clear();
    } else {
      queue.takeAll();
    }
    queue.push(std::make_unique<KindMessage>("x", kNone, nullptr, nullptr), 3);
    queue.push(std::make_unique<KindMessage>("A3", 1, nullptr, nullptr), 3);
    queue.push(std::make_unique<KindMessage>("y", kNone, nullptr, nullptr), 3);
    std::unique_ptr<IMapMessage> out = queue.push(std::make_unique<KindMessage>("z", kNone, nullptr, nullptr), 3);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ("x", static_cast<KindMessage*>(out.get())->name()) << (byClear ? "clear" : "pass");
  }
}

// A burst into a full state queue (limit 1024) costs each add one question
// for its kind, however full the queue is: no add looks at every pair of
// queued entries. The queue keeps the last 1024 messages in arrival order,
// and the last write of a kind survives a burst of kindless ones.
TEST_F(MapMessageManagerTest, AddsToAFullQueueAskEachMessageItsKindOnceAndKeepTheLatestInOrder) {
  constexpr int kStateLimit = 1024;
  constexpr int kAdds = 3 * kStateLimit + 17;
  std::vector<std::string> ran;
  int kindAsks = 0;
  onLogic([&] {
    // The zoom-like write comes first and is replaced once, late in the burst.
    m_manager->add(new KindMessage("kind-first", 5, &ran, &kindAsks));
    for (int i = 0; i < kAdds; ++i) {
      m_manager->add(new KindMessage("m" + std::to_string(i), kMapMessageNoReplaceKind, &ran, &kindAsks));
    }
    EXPECT_EQ(kStateLimit, m_manager->getMessageCount(MapMessageTypeState));
    m_manager->add(new KindMessage("kind-last", 5, &ran, &kindAsks));
    EXPECT_EQ(kStateLimit, m_manager->getMessageCount(MapMessageTypeState));
    EXPECT_TRUE(m_manager->processTypedQueue(MapMessageTypeState, &m_posture));
    EXPECT_EQ(0, m_manager->getMessageCount(MapMessageTypeState));
  });
  EXPECT_EQ(kAdds + 2, kindAsks);
  ASSERT_EQ(static_cast<size_t>(kStateLimit), ran.size());
  // The first kind-5 write went with the oldest kindless ones (it was the
  // oldest entry then); the latest 1023 kindless ones and the last write ran
  // in arrival order.
  EXPECT_EQ("m" + std::to_string(kAdds - kStateLimit + 1), ran.front());
  EXPECT_EQ("m" + std::to_string(kAdds - 1), ran[ran.size() - 2]);
  EXPECT_EQ("kind-last", ran.back());
  for (size_t i = 1; i + 1 < ran.size(); ++i) {
    ASSERT_EQ("m" + std::to_string(kAdds - kStateLimit + 1 + static_cast<int>(i)), ran[i]) << i;
  }
}

// Messages added off the logic thread wait in the inbox behind one posted
// step, however many come: each type keeps its queue's limit there (the
// posture queue's 64 latest here), messages older than their remove time go
// at once, and the step hands the rest on in arrival order.
TEST_F(MapMessageManagerTest, OffThreadMessagesWaitBehindOnePostedStepWithinTheirLimits) {
  // The logic thread is held busy while the messages come, so that the
  // posted step cannot run before the last of them.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  m_logic.post([released] { released.wait(); });
  const int postsBefore = m_logic.posted();
  constexpr int kPostures = 100;
  constexpr int kPostureLimit = 64;
  for (int i = 0; i < kPostures; ++i) {
    m_manager->add(message(("p" + std::to_string(i)).c_str(), MapMessageTypePosture, 18));
  }
  m_manager->add(message("s1", MapMessageTypeState));
  Message* stale = message("stale", MapMessageTypeState);
  stale->setCreateTime(m_manager->getRemoveTime(MapMessageTypeState));
  m_manager->add(stale);
  m_manager->add(message("s2", MapMessageTypeState));
  m_manager->add(message("n1", MapMessageTypeNavi));
  EXPECT_EQ(postsBefore + 1, m_logic.posted());
  // The oldest postures left the full inbox, and the stale one went at once.
  Names deleted = m_journal.deletedNames();
  ASSERT_EQ(static_cast<size_t>(kPostures - kPostureLimit + 1), deleted.size());
  EXPECT_EQ("p0", deleted.front());
  EXPECT_EQ("stale", deleted.back());

  release.set_value();
  onLogic([&] {
    EXPECT_EQ(kPostureLimit, m_manager->getMessageCount(MapMessageTypePosture));
    EXPECT_EQ(2, m_manager->getMessageCount(MapMessageTypeState));
    EXPECT_EQ(1, m_manager->getMessageCount(MapMessageTypeNavi));
    EXPECT_TRUE(m_manager->processTypedQueue(MapMessageTypeState, &m_posture));
    EXPECT_TRUE(m_manager->processPostureMessages(&m_posture));
    EXPECT_TRUE(m_manager->processNaviMessages(&m_posture, false));
  });
  Names expected{"s1", "s2"};
  for (int i = kPostures - kPostureLimit; i < kPostures; ++i) expected.push_back("p" + std::to_string(i));
  expected.push_back("n1+");
  EXPECT_EQ(expected, m_journal.ranNames());

  // With the step run, the next message posts a new one.
  const int postsAfterStep = m_logic.posted();
  m_manager->add(message("s3", MapMessageTypeState));
  EXPECT_EQ(postsAfterStep + 1, m_logic.posted());
}

// The logic executor drops the inbox's step (a host queue that is full):
// the messages wait, and the next add posts the step again, which hands
// both on in order.
TEST(MapMessageManagerInboxTest, AStepTheExecutorDropsIsPostedAgainByTheNextAdd) {
  mgrtest::Executor logic;
  mgrtest::Executor gl;
  // Drops the first logic post it is given.
  class DroppingProxy : public mgrtest::Proxy {
   public:
    DroppingProxy(mgrtest::Executor* logic, mgrtest::Executor* gl) : Proxy(logic, gl) {}
    void post(EMsgExecutorThreadType type, const ExcectorFunc& task, std::shared_ptr<bool> lifeFlag,
              unsigned long delayMillis, const FailedFunc& failed) override {
      if (type == kExecutorLogical && dropNext) {
        dropNext = false;
        return;
      }
      Proxy::post(type, task, lifeFlag, delayMillis, failed);
    }
    std::atomic<bool> dropNext{true};
  } proxy(&logic, &gl);
  mgrtest::Journal journal;
  {
    vitrel::SmartPtr<CMapView> view = vitrel::MakeSmart<CMapView>(8, &proxy, gl.threadId(), logic.threadId());
    view->createFacets();
    CMapMessageManager* manager = view->getMessageManager();
    ASSERT_NE(nullptr, manager);
    qtk::SleepMillis(1);
    manager->add(new Message("first", MapMessageTypeState, 0, &journal));
    EXPECT_FALSE(proxy.dropNext.load());
    logic.runSync([&] { EXPECT_EQ(0, manager->getMessageCount(MapMessageTypeState)); });
    manager->add(new Message("second", MapMessageTypeState, 0, &journal));
    CMapPostureImpl posture;
    logic.runSync([&] {
      EXPECT_EQ(2, manager->getMessageCount(MapMessageTypeState));
      EXPECT_TRUE(manager->processTypedQueue(MapMessageTypeState, &posture));
    });
    logic.runSync([] {});
  }
  EXPECT_EQ((Names{"first", "second"}), journal.ranNames());
}

}  // namespace
}  // namespace veld
