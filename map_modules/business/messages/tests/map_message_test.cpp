// Map messages, the message factory and the message builder.
#include "map_modules/business/messages/map_message.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// Records the calls of a message's listener and functor, in order.
std::vector<std::string>* g_msgTrace = nullptr;

void MsgTrace(const std::string& entry) {
  if (g_msgTrace != nullptr) g_msgTrace->push_back(entry);
}

class TraceListener : public IMapMessageListener {
 public:
  explicit TraceListener(bool accept, int* releases) : m_accept(accept), m_releases(releases) {}
  bool before(IMapMessage* /*message*/) override {
    MsgTrace("before");
    return m_accept;
  }
  void after(IMapMessage* /*message*/) override { MsgTrace("after"); }
  void release() override {
    ++*m_releases;
    delete this;
  }

 private:
  bool m_accept;
  int* m_releases;
};

// Stores what it was called with.
void* g_lastData = nullptr;
void* g_lastContext = nullptr;
MapGestureContext g_lastGestureContext;
MapPostureContext g_lastPostureContext;
MapNaviContext g_lastNaviContext;

bool TraceFunctor(void* data, void* context) {
  MsgTrace("functor");
  g_lastData = data;
  g_lastContext = context;
  return true;
}
bool GestureCapture(void* data, void* context) {
  TraceFunctor(data, context);
  g_lastGestureContext = *static_cast<MapGestureContext*>(context);
  return true;
}
bool PostureCapture(void* data, void* context) {
  TraceFunctor(data, context);
  g_lastPostureContext = *static_cast<MapPostureContext*>(context);
  return true;
}
bool NaviCapture(void* data, void* context) {
  TraceFunctor(data, context);
  g_lastNaviContext = *static_cast<MapNaviContext*>(context);
  return true;
}

class MapMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_msgTrace = &m_trace;
    g_lastData = nullptr;
    g_lastContext = nullptr;
  }
  void TearDown() override { g_msgTrace = nullptr; }

  std::vector<std::string> m_trace;
  MapMessageFactory m_factory;
};

// A controller that knows one view.
class OneViewController : public IMapMessageController {
 public:
  explicit OneViewController(CMapView* view) : m_view(view) {}
  CMapView* getMapView(int32_t engineId) override {
    return m_view != nullptr && m_view->getEngineId() == engineId ? m_view : nullptr;
  }
  IRenderOperator* getRenderOperator() override { return nullptr; }
  void notify(int32_t engineId, int32_t kind, const int32_t* record) override {
    notices.push_back({engineId, kind, record != nullptr ? *record : -1});
  }
  std::vector<std::vector<int32_t>> notices;

 private:
  CMapView* m_view;
};

TEST_F(MapMessageTest, EveryKindReportsItsTypeAndCopiesItsPayload) {
  MapControllerPayload controller;
  controller.code = 3;
  MapControllerBusinessDataPayload controllerBusiness;
  controllerBusiness.code = 8;
  controllerBusiness.text = "cloud";
  MapGesturePayload gesture;
  gesture.type = 2;
  MapGestureDataPayload touch;
  touch.action = 8;
  MapBusinessDataPayload business;
  business.type = 77;
  business.typeName = "refresh";
  MapPosturePayload posture;
  posture.setter = 17;
  MapNaviPayload navi;
  navi.fMapZoomer = 12.0f;

  struct Row {
    std::unique_ptr<IMapMessage> message;
    MapMessageType type;
    int32_t subCategory;
    int32_t subType;
    const void* original;
  };
  Row rows[] = {
      {m_factory.createControllerMessage(controller), MapMessageTypeState, 0, 3, &controller},
      {m_factory.createControllerBusinessDataMessage(controllerBusiness), MapMessageTypeState, 1, 8,
       &controllerBusiness},
      {m_factory.createGestureMessage(gesture, nullptr), MapMessageTypeGesture, -1, 2, &gesture},
      {m_factory.createGestureDataMessage(touch, nullptr), MapMessageTypeGestureData, -1, 8, &touch},
      {m_factory.createBusinessDataMessage(business), MapMessageTypeState, 3, 77, &business},
      {m_factory.createPostureFuncMessage(posture), MapMessageTypePosture, -1, 17, &posture},
      {m_factory.createNaviMessage(navi), MapMessageTypeNavi, -1, 0, &navi},
  };
  // The creators' records may go away: each message keeps its own copy.
  controller.code = 99;
  controllerBusiness.text = "changed";
  gesture.type = 99;
  business.typeName.clear();
  posture.setter = 99;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    IMapMessage* message = rows[i].message.get();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getType(), rows[i].type);
    EXPECT_EQ(message->getSubCategory(), rows[i].subCategory);
    EXPECT_EQ(message->getSubType(), rows[i].subType);
    EXPECT_NE(message->getData(), nullptr);
    EXPECT_NE(message->getData(), rows[i].original);
    EXPECT_GT(message->getCreateTime(), 0);
    // Without a functor nothing runs.
    CMapPostureImpl p;
    EXPECT_FALSE(message->process(&p));
    rows[i].message.reset();
  }
  EXPECT_TRUE(m_trace.empty());
}

TEST_F(MapMessageTest, GestureListenerHooksWrapTheFunctorAndCanVeto) {
  struct Case {
    bool gestureData;
    bool accept;
    std::vector<std::string> expected;
    bool result;
  };
  const Case cases[] = {
      {false, true, {"before", "functor", "after"}, true},
      {false, false, {"before"}, false},
      {true, true, {"before", "functor", "after"}, true},
      {true, false, {"before"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "data=" << c.gestureData << " accept=" << c.accept);
    m_trace.clear();
    int releases = 0;
    std::unique_ptr<IMapFunctorMessage> message;
    if (c.gestureData) {
      message = m_factory.createGestureDataMessage(MapGestureDataPayload(), nullptr);
    } else {
      message = m_factory.createGestureMessage(MapGesturePayload(), nullptr);
    }
    message->setFunctor(GestureCapture);
    message->setListener(new TraceListener(c.accept, &releases));
    CMapPostureImpl posture;
    EXPECT_EQ(message->process(&posture), c.result);
    EXPECT_EQ(m_trace, c.expected);
    if (c.result) {
      EXPECT_EQ(g_lastData, message->getData());
      EXPECT_EQ(g_lastGestureContext.posture, &posture);
    }
    EXPECT_EQ(releases, 0);
    message.reset();
    EXPECT_EQ(releases, 1);
  }
}

TEST_F(MapMessageTest, ReplacingAListenerReleasesTheOldOne) {
  int first = 0;
  int second = 0;
  std::unique_ptr<IMapMessage> message(m_factory.createNaviMessage(MapNaviPayload()));
  message->setListener(new TraceListener(true, &first));
  message->setListener(new TraceListener(true, &second));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  message.reset();
  EXPECT_EQ(second, 1);
}

TEST_F(MapMessageTest, PostureAndNaviMessagesHandTheirContext) {
  CMapPostureImpl posture;
  std::unique_ptr<CMapNaviMessage> navi(m_factory.createNaviMessage(MapNaviPayload()));
  navi->setFunctor(NaviCapture);
  int releases = 0;
  TraceListener* observer = new TraceListener(true, &releases);
  navi->setListener(observer);
  EXPECT_TRUE(navi->process(&posture));
  EXPECT_EQ(g_lastNaviContext.posture, &posture);
  EXPECT_EQ(g_lastNaviContext.observer, observer);
  EXPECT_EQ(g_lastNaviContext.message, navi.get());

  std::unique_ptr<CMapPostureFuncMessage> setter(m_factory.createPostureFuncMessage(MapPosturePayload()));
  setter->setFunctor(PostureCapture);
  EXPECT_FALSE(setter->process(nullptr));
  EXPECT_TRUE(m_trace.size() == 1u);
  EXPECT_TRUE(setter->process(&posture));
  EXPECT_EQ(g_lastPostureContext.posture, &posture);
}

TEST_F(MapMessageTest, PostureSkipFlagFollowsStateAndParameter293) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  struct Case {
    int32_t state;
    bool withFramework;
    bool param293;
    bool skip;
  };
  const Case cases[] = {
      {0, false, false, false}, {2, true, false, false}, {1, false, false, true}, {4, false, false, true},
      {1, true, false, true},   {4, true, true, false},  {1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state=" << c.state << " fw=" << c.withFramework << " 293=" << c.param293);
    framework.GetStateMachine()->SetBool(vitrel::kBoolStatePostureApplyWhileBusy, c.param293);
    CMapPostureImpl posture;
    if (c.withFramework) posture.state().framework = &framework;
    posture.frameRecord().state = c.state;
    std::unique_ptr<CMapPostureFuncMessage> message(m_factory.createPostureFuncMessage(MapPosturePayload()));
    message->setFunctor(PostureCapture);
    ASSERT_TRUE(message->process(&posture));
    EXPECT_EQ(g_lastPostureContext.skip, c.skip);
  }
}

// Release function of a business-data input value: frees an int.
int g_releasedValues = 0;
void ReleaseIntValue(void** value) {
  ++g_releasedValues;
  delete static_cast<int*>(*value);
  *value = nullptr;
}

TEST_F(MapMessageTest, BusinessDataMessageReleasesItsInputOnlyWithAReleaseFunction) {
  g_releasedValues = 0;
  int kept = 5;
  MapBusinessDataPayload payload;
  payload.type = 1234;
  payload.valueIn = &kept;
  payload.typeName = "kept";
  {
    std::unique_ptr<CMapBusinessDataMessage> message(m_factory.createBusinessDataMessage(payload));
    message->setFunctor(TraceFunctor);
    message->setUserValue(&kept);
    EXPECT_TRUE(message->process(nullptr));
    // The functor gets the address of the user value.
    EXPECT_EQ(*static_cast<void**>(g_lastContext), &kept);
  }
  EXPECT_EQ(kept, 5);
  EXPECT_EQ(g_releasedValues, 0);

  payload.valueIn = new int(7);
  payload.releaseValueIn = ReleaseIntValue;
  m_factory.createBusinessDataMessage(payload).reset();
  EXPECT_EQ(g_releasedValues, 1);
  // Without an input value the release function is not called.
  payload.valueIn = nullptr;
  m_factory.createBusinessDataMessage(payload).reset();
  EXPECT_EQ(g_releasedValues, 1);
}

TEST_F(MapMessageTest, DroppedMessagesFreeTheObjectsTheirFunctorsWouldHaveFreed) {
  // Under AddressSanitizer a leak here fails the run.
  MapPosturePayload snapshot;
  snapshot.setter = MapViewPostureTypeUpdatePosture;
  snapshot.object = new CMapPostureImpl();
  // The creator hands the snapshot over with the record.
  m_factory.createPostureFuncMessage(snapshot).reset();

  MapControllerBusinessDataPayload factor;
  factor.code = 4;
  MapControllerBusinessDataPayload copy = factor;
  copy.data = new float(2.0f);
  m_factory.createControllerBusinessDataMessage(copy).reset();
}

TEST_F(MapMessageTest, ControllerMessagesRunOnlyOnTheViewOfTheirEngineId) {
  CMapView view(7);
  OneViewController controller(&view);
  MapControllerPayload payload;
  payload.code = 1;
  payload.engineId = 8;
  payload.controller = &controller;
  std::unique_ptr<CMapControllerMessage> missing(m_factory.createControllerMessage(payload));
  missing->setFunctor(TraceFunctor);
  EXPECT_FALSE(missing->process(nullptr));
  EXPECT_TRUE(m_trace.empty());

  payload.engineId = 7;
  std::unique_ptr<CMapControllerMessage> found(m_factory.createControllerMessage(payload));
  found->setFunctor(TraceFunctor);
  EXPECT_TRUE(found->process(nullptr));
  EXPECT_EQ(g_lastContext, &view);

  payload.controller = nullptr;
  std::unique_ptr<CMapControllerMessage> noController(m_factory.createControllerMessage(payload));
  noController->setFunctor(TraceFunctor);
  EXPECT_FALSE(noController->process(nullptr));
}

class CountingObserver : public IMapBusinessDataObserver {
 public:
  void onBusinessData(int32_t code, int32_t a, int32_t b) override { calls.push_back({code, a, b}); }
  void onBusinessDataResult(int32_t type, void* /*auxOut*/, void* /*valueOut*/) override { results.push_back(type); }
  std::vector<std::vector<int32_t>> calls;
  std::vector<int32_t> results;
};

bool RefuseFunctor(void* /*data*/, void* /*context*/) { return false; }

TEST_F(MapMessageTest, ControllerBusinessDataObserverHearsOnlyAboutSuccess) {
  CMapView view(3);
  OneViewController controller(&view);
  CountingObserver observer;
  MapControllerBusinessDataPayload payload;
  payload.code = 8;
  payload.engineId = 3;
  payload.controller = &controller;

  std::unique_ptr<CMapControllerBusinessDataMessage> refused(m_factory.createControllerBusinessDataMessage(payload));
  refused->setFunctor(RefuseFunctor);
  refused->setObserver(&observer);
  EXPECT_FALSE(refused->process(nullptr));
  EXPECT_TRUE(observer.calls.empty());

  std::unique_ptr<CMapControllerBusinessDataMessage> ok(m_factory.createControllerBusinessDataMessage(payload));
  ok->setFunctor(TraceFunctor);
  ok->setObserver(&observer);
  EXPECT_TRUE(ok->process(nullptr));
  ASSERT_EQ(observer.calls.size(), 1u);
  EXPECT_EQ(observer.calls[0], (std::vector<int32_t>{8, 0, 0}));
}

TEST_F(MapMessageTest, FactoryMakesBusinessObjectsZeroToSevenButSix) {
  for (int32_t type = -1; type <= 8; ++type) {
    SCOPED_TRACE(type);
    std::unique_ptr<MapBusinessObject> object(m_factory.createBusinessMessage(type));
    const bool expected = type >= 0 && type <= 7 && type != 6;
    EXPECT_EQ(object != nullptr, expected);
    if (object) {
      EXPECT_FALSE(object->isPending());
    }
  }
}

TEST_F(MapMessageTest, TaskMessageRunsItsCallable) {
  int runs = 0;
  MapTaskMessage task([&runs] { ++runs; });
  EXPECT_EQ(task.getType(), MapMessageTypeState);
  EXPECT_EQ(task.getSubCategory(), -1);
  EXPECT_TRUE(task.process(nullptr));
  EXPECT_EQ(runs, 1);
  MapTaskMessage empty{std::function<void()>()};
  EXPECT_TRUE(empty.process(nullptr));
}

// ---------------------------------------------------------------------------
// The builder.

class ReplacingRegistrar : public MapMessageFunctorRegistrar {
 public:
  void registerControllerFunctors(IMapView*, MapFunctorTable*) override {}
  void registerControllerBusinessFunctors(IMapView*, MapFunctorTable*) override {}
  void registerGestureFunctors(IMapView* view, MapFunctorTable* table) override {
    seenView = view;
    (*table)[MapViewGestureTypeMove] = TraceFunctor;
  }
  void registerGestureDataFunctors(IMapView*, MapFunctorTable*) override {}
  void registerBusinessDataFunctors(IMapView*, MapFunctorTable* table) override {
    (*table)[500] = TraceFunctor;
    (*table)[501] = nullptr;
  }
  void registerPostureFunctors(IMapView*, MapFunctorTable*) override {}
  void registerNaviFunctors(IMapView*, MapFunctorTable*) override {}
  IMapView* seenView = nullptr;
};

class MapMessageBuilderTest : public MapMessageTest {
 protected:
  void SetUp() override {
    MapMessageTest::SetUp();
    m_builder = vitrel::MakeSmart<MapMessageBuilder>(&m_view);
  }
  CMapView m_view{11};
  vitrel::SmartPtr<MapMessageBuilder> m_builder;
};

TEST_F(MapMessageBuilderTest, NothingIsBuiltWithoutFactoryOrPayload) {
  MapGesturePayload gesture;
  EXPECT_EQ(m_builder->buildGestureMessage(&gesture).get(), nullptr);
  MapNaviPayload navi;
  EXPECT_EQ(m_builder->buildNaviMessage(&navi).get(), nullptr);
  ASSERT_TRUE(m_builder->setFactory(new MapMessageFactory()));
  EXPECT_EQ(m_builder->buildGestureMessage(nullptr).get(), nullptr);
  EXPECT_EQ(m_builder->buildBusinessDataMessage(nullptr).get(), nullptr);
  EXPECT_EQ(m_builder->buildPostureFuncMessage(nullptr).get(), nullptr);
  // Gesture builders also need the view.
  vitrel::SmartPtr<MapMessageBuilder> viewless = vitrel::MakeSmart<MapMessageBuilder>(nullptr);
  viewless->setFactory(new MapMessageFactory());
  EXPECT_EQ(viewless->buildGestureMessage(&gesture).get(), nullptr);
  EXPECT_EQ(viewless->buildGestureDataMessage(nullptr).get(), nullptr);
  std::unique_ptr<CMapNaviMessage> built(viewless->buildNaviMessage(&navi));
  EXPECT_NE(built, nullptr);
}

TEST_F(MapMessageBuilderTest, BuiltInFunctorsByKey) {
  ASSERT_TRUE(m_builder->setFactory(new MapMessageFactory()));
  // Gesture types: all but 4 (and unknown ones) build a message bound to the
  // view.
  for (int32_t type = -1; type <= 9; ++type) {
    SCOPED_TRACE(type);
    MapGesturePayload gesture;
    gesture.type = type;
    std::unique_ptr<CMapGestureMessage> message(m_builder->buildGestureMessage(&gesture));
    const bool expected = type >= 0 && type <= 8 && type != 4;
    ASSERT_EQ(message != nullptr, expected);
    if (message) {
      EXPECT_EQ(message->getContext(), &m_view);
      EXPECT_EQ(message->getFunctor(), m_builder->findFunctor(kMapCategoryGesture, type));
      EXPECT_NE(message->getFunctor(), nullptr);
    }
  }
  // Posture setters 0-19 but 6.
  for (int32_t setter = -1; setter <= 20; ++setter) {
    SCOPED_TRACE(setter);
    MapPosturePayload posture;
    posture.setter = setter;
    std::unique_ptr<CMapPostureFuncMessage> message(m_builder->buildPostureFuncMessage(&posture));
    EXPECT_EQ(message != nullptr, setter >= 0 && setter <= 19 && setter != 6);
  }
  // Controller codes 1-3, controller business-data codes 4 and 8.
  for (int32_t code = 0; code <= 9; ++code) {
    SCOPED_TRACE(code);
    MapControllerPayload controller;
    controller.code = code;
    std::unique_ptr<IMapMessage> a(m_builder->buildControllerMessage(&controller));
    EXPECT_EQ(a != nullptr, code >= 1 && code <= 3);
    MapControllerBusinessDataPayload business;
    business.code = code;
    std::unique_ptr<IMapMessage> b(m_builder->buildControllerBusinessDataMessage(&business));
    EXPECT_EQ(b != nullptr, code == 4 || code == 8);
  }
  // Touch events and navigation: one functor whatever the action.
  MapGestureDataPayload touch;
  touch.action = 42;
  std::unique_ptr<CMapGestureDataMessage> data(m_builder->buildGestureDataMessage(&touch));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->getFunctor(), &GestureData_Msg_Functor);
  EXPECT_EQ(data->getSubType(), 42);
  MapNaviPayload navi;
  std::unique_ptr<CMapNaviMessage> naviMessage(m_builder->buildNaviMessage(&navi));
  ASSERT_NE(naviMessage, nullptr);
  EXPECT_EQ(naviMessage->getFunctor(), &DefaultNaviState_Msg_Functor);
}

TEST_F(MapMessageBuilderTest, UnknownBusinessTypeGetsTheKeyMinusOneFunctor) {
  ASSERT_TRUE(m_builder->setFactory(new MapMessageFactory()));
  MapBusinessDataPayload payload;
  payload.type = 987654;
  std::unique_ptr<CMapBusinessDataMessage> message(m_builder->buildBusinessDataMessage(&payload));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->getFunctor(), &DefaultBusinessData_Msg_Functor);
  EXPECT_EQ(message->getSubType(), 987654);
  // The default functor tells the completion observer the message's result.
  CountingObserver observer;
  message->setUserValue(static_cast<IMapBusinessDataObserver*>(&observer));
  EXPECT_TRUE(message->process(nullptr));
  EXPECT_EQ(observer.results, (std::vector<int32_t>{987654}));
}

TEST_F(MapMessageBuilderTest, RegistrarEntriesReplaceBuiltInOnesForLaterMessages) {
  ASSERT_TRUE(m_builder->setFactory(new MapMessageFactory()));
  MapGesturePayload move;
  move.type = MapViewGestureTypeMove;
  std::unique_ptr<CMapGestureMessage> before(m_builder->buildGestureMessage(&move));
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->getFunctor(), &Move_Msg_Functor);

  vitrel::SmartPtr<ReplacingRegistrar> registrar = vitrel::MakeSmart<ReplacingRegistrar>();
  m_builder->registerFunctors(registrar.Get());
  m_builder->registerFunctors(nullptr);
  EXPECT_EQ(registrar->seenView, &m_view);

  std::unique_ptr<CMapGestureMessage> after(m_builder->buildGestureMessage(&move));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->getFunctor(), &TraceFunctor);
  // A message built earlier keeps its functor.
  EXPECT_EQ(before->getFunctor(), &Move_Msg_Functor);

  MapBusinessDataPayload business;
  business.type = 500;
  std::unique_ptr<CMapBusinessDataMessage> own(m_builder->buildBusinessDataMessage(&business));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->getFunctor(), &TraceFunctor);
  // An entry with a null functor builds nothing (no fallback to key -1).
  business.type = 501;
  EXPECT_EQ(m_builder->buildBusinessDataMessage(&business).get(), nullptr);
}

}  // namespace
}  // namespace veld
