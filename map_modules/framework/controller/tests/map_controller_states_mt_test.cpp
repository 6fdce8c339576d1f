// The controller's states and business-data operators: views found by
// engine id, immediate application on the view's logic thread and queueing
// elsewhere, the per-type rules of the traffic states, and the map status
// text.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "map_modules/base_api/map_state_types.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_states.h"
#include "map_modules/framework/device/tests/map_host_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/dyobj.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

constexpr uint32_t kStatesEngine = 5;

MapViewCreateParam StatesViewParam(int32_t engineId) {
  MapViewCreateParam param;
  param.engineId = engineId;
  param.width = 64;
  param.height = 48;
  param.screenWidth = 64;
  param.screenHeight = 48;
  param.configTableName = "config_1";
  return param;
}

// A controller whose device 0 runs on the test thread through a queued host
// proxy: the test thread is the view's logic thread, and queued messages
// stay queued until the test processes them.
class ControllerStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    DeviceCreateParam param;
    param.threadMode = kThreadModeProxy;
    param.proxy = &host_;
    param.hostThread = orvo_app::CurrentKernelThreadId();
    ASSERT_EQ(0, controller_.createDevice(param));
    int32_t error = 0;
    ASSERT_EQ(kStatesEngine, controller_.createMapView(nullptr, nullptr, 0, StatesViewParam(kStatesEngine), &error));
    host_.Drain();
    view_ = FindControllerView(&controller_, kStatesEngine);
    ASSERT_NE(nullptr, view_.Get());
    ASSERT_TRUE(view_->isOnLogicThread());
    manager_ = view_->getMessageManager();
    ASSERT_NE(nullptr, manager_);
    states_ = GetMapViewStatesOperator(view_.Get());
    ASSERT_NE(nullptr, states_.Get());
  }
  void TearDown() override {
    states_ = nullptr;
    view_ = nullptr;
    controller_.unInitialize();
    host_.Drain();
  }
  int32_t ViewState(int32_t id) {
    int32_t value = -1;
    states_->get(id, &value);
    return value;
  }
  int32_t Queued() { return manager_->getMessageCount(MapMessageTypeState); }
  // Sets from a thread that is not the view's logic thread.
  bool SetElsewhere(MapControllerStatesType type, int32_t value) {
    bool result = false;
    std::thread other([&]() { result = controller_.getStatesOperator()->set(kStatesEngine, type, value); });
    other.join();
    // Messages added off the logic thread reach their queue through a task
    // posted to it.
    host_.Drain();
    return result;
  }

  maptest::MapLogCapture log_;
  maptest::QueuedHostProxy host_;
  CZvOrvoController controller_;
  vitrel::SmartPtr<CMapView> view_;
  CMapMessageManager* manager_ = nullptr;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states_;
};

TEST_F(ControllerStatesTest, UnknownViewsAndUnboundOperatorsAnswerFalse) {
  CMapControllerStatesOperator unbound;
  int32_t out = 0;
  EXPECT_FALSE(unbound.set(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC, 1));
  EXPECT_FALSE(unbound.get(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC, out));
  CMapControllerStatesOperator* op = controller_.getStatesOperator();
  EXPECT_FALSE(op->set(99, MAP_CONTROLLER_STATE_TRAFFIC, 1));
  EXPECT_FALSE(op->get(99, MAP_CONTROLLER_STATE_TRAFFIC, out));
  // A type outside 1 to 3 is refused on get.
  EXPECT_FALSE(op->get(kStatesEngine, static_cast<MapControllerStatesType>(17), out));
  EXPECT_TRUE(op->get(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC_COLORBLIND, out));
  EXPECT_EQ(0, out);
}

TEST_F(ControllerStatesTest, AnUnchangedValueIsRefusedAndPostsNothing) {
  CMapControllerStatesOperator* op = controller_.getStatesOperator();
  const int32_t before = Queued();
  for (MapControllerStatesType type : {MAP_CONTROLLER_STATE_TRAFFIC, MAP_CONTROLLER_STATE_TRAFFIC_HIGHLIGHT,
                                       MAP_CONTROLLER_STATE_TRAFFIC_COLORBLIND}) {
    EXPECT_FALSE(op->set(kStatesEngine, type, 0)) << type;
    EXPECT_FALSE(SetElsewhere(type, 0)) << type;
  }
  EXPECT_EQ(before, Queued());
  EXPECT_EQ(0, ViewState(MAP_STATE_IS_TRAFFIC_ON));
}

TEST_F(ControllerStatesTest, TrafficIsQueuedOffTheLogicThreadAndHighlightAndColorBlindAlways) {
  CMapControllerStatesOperator* op = controller_.getStatesOperator();
  // Traffic from another thread: written at once, its message queued.
  int32_t queued = Queued();
  EXPECT_TRUE(SetElsewhere(MAP_CONTROLLER_STATE_TRAFFIC, 1));
  EXPECT_EQ(1, ViewState(MAP_STATE_IS_TRAFFIC_ON));
  EXPECT_EQ(++queued, Queued());
  // Traffic on the logic thread runs its message at once.
  EXPECT_TRUE(op->set(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC, 0));
  EXPECT_EQ(0, ViewState(MAP_STATE_IS_TRAFFIC_ON));
  EXPECT_EQ(queued, Queued());

  // The highlight is queued even on the logic thread, its state written.
  EXPECT_TRUE(op->set(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC_HIGHLIGHT, 1));
  EXPECT_EQ(1, ViewState(MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON));
  EXPECT_EQ(++queued, Queued());

  // The colour-blind state changes only when its message runs.
  EXPECT_TRUE(op->set(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC_COLORBLIND, 1));
  EXPECT_EQ(++queued, Queued());
  EXPECT_EQ(0, ViewState(MAP_STATE_IS_TRAFFIC_COLORBLIND_ON));
  int32_t out = -1;
  EXPECT_TRUE(op->get(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC_COLORBLIND, out));
  EXPECT_EQ(0, out);
  manager_->processTypedQueue(MapMessageTypeState, nullptr);
  EXPECT_EQ(0, Queued());
  EXPECT_TRUE(op->get(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC_COLORBLIND, out));
  EXPECT_EQ(1, out);

  // The async form queues whatever the thread.
  EXPECT_TRUE(op->setAsync(kStatesEngine, MAP_CONTROLLER_STATE_TRAFFIC, 1));
  EXPECT_EQ(1, Queued());
}

TEST_F(ControllerStatesTest, TheStatusIsOneCompactLineWithOneViewInsideTheDevice) {
  std::string text;
  CMapControllerBusinessDataOperator* business = controller_.getBusinessDataOperator();
  EXPECT_FALSE(business->get(kStatesEngine, kControllerBusinessMapStatus, nullptr, nullptr));
  EXPECT_FALSE(business->get(99, kControllerBusinessMapStatus, nullptr, &text));
  EXPECT_FALSE(business->get(kStatesEngine, kControllerBusinessCacheCountFactor, nullptr, &text));
  ASSERT_TRUE(business->get(kStatesEngine, kControllerBusinessMapStatus, nullptr, &text));
  EXPECT_EQ(std::string::npos, text.find('\n'));
  EXPECT_EQ(std::string::npos, text.find("  "));

  qtk::dyobj::Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
  ASSERT_TRUE(root.ParseJson(text.c_str())) << text;
  qtk::dyobj::Dyobj devices = root.GetMember("devices");
  ASSERT_EQ(1, devices.Size());
  qtk::dyobj::Dyobj device = devices.At(0);
  EXPECT_EQ(0, device.GetMember("id").getInt());
  EXPECT_TRUE(device.HasMember("renderpause"));
  EXPECT_TRUE(device.GetMember("renderDebugInfo").HasMember("pauseTraceId"));
  EXPECT_FALSE(device.HasMember("rs_init"));
  qtk::dyobj::Dyobj views = device.GetMember("views");
  ASSERT_EQ(1, views.Size());
  // Without a status record the view has its id and validity only.
  qtk::dyobj::Dyobj view = views.At(0);
  EXPECT_EQ(2, view.Size());
  EXPECT_EQ(static_cast<int32_t>(kStatesEngine), view.GetMember("id").getInt());
  EXPECT_EQ(1, view.GetMember("valid").getInt());
  EXPECT_FALSE(root.HasMember("views"));
}

// A state type outside 1 to 3: logged on set, which still asks for its
// message (the default registration has no functor for it, so none is
// made) and answers true; get refuses it.
TEST_F(ControllerStatesTest, AStateTypeOutsideTheTableIsLoggedAndStillBuildsAMessage) {
  EXPECT_TRUE(SetElsewhere(static_cast<MapControllerStatesType>(17), 1));
  EXPECT_TRUE(controller_.getStatesOperator()->set(kStatesEngine, static_cast<MapControllerStatesType>(17), 0));
  EXPECT_EQ(2, log_.Count("CMapControllerStatesOperator::set unknow type: 17"));
  int32_t out = -1;
  EXPECT_FALSE(controller_.getStatesOperator()->get(kStatesEngine, static_cast<MapControllerStatesType>(17), out));
  EXPECT_EQ(-1, out);
  manager_->processTypedQueue(MapMessageTypeState, nullptr);
}

// The screenshot notice: the map status text goes to the tracker only while
// boolean state 340 is set, and is logged either way.
TEST_F(ControllerStatesTest, TheScreenshotNoticeReachesTheTrackerOnlyWhileState340IsSet) {
  CMapControllerBusinessDataOperator* business = controller_.getBusinessDataOperator();
  view_->getStateMachine()->SetBool(kBoolStateScreenShotTrack, false);
  log_.Clear();
  EXPECT_TRUE(business->set(kStatesEngine, kControllerBusinessScreenshotNotice, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, log_.Count("MAP_MAPCONTROLLER_BUSINESSDATA_NOTIFY_USER_SCREENSHOT {"));
  EXPECT_EQ(0, log_.Count("Yq_onSendBehaviroLog[P00063-D106]"));

  view_->getStateMachine()->SetBool(kBoolStateScreenShotTrack, true);
  log_.Clear();
  EXPECT_TRUE(business->set(kStatesEngine, kControllerBusinessScreenshotNotice, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, log_.Count("MAP_MAPCONTROLLER_BUSINESSDATA_NOTIFY_USER_SCREENSHOT {"));
  EXPECT_EQ(1, log_.Count("Yq_onSendBehaviroLog[P00063-D106], message:{"));
  EXPECT_EQ(1, log_.Count("pageId:{P00063} buttonId:{D106} params:{{"));
  EXPECT_EQ(1, log_.Count("type:{5}"));
}

// The host's device observer, recording the device events it receives.
class DeviceEventRecorder : public IEGLDeviceEventObserver {
 public:
  void onDeviceEvent(const EGLDeviceEventParam& param) override { events.push_back(param); }
  std::vector<EGLDeviceEventParam> events;
};

// The scenic HD map state of one of two maps: each set sends one device
// event (kind 1, number 1, that map's engine id, the value) to the host's
// device observer, on the device's logic thread; the other map sends none.
TEST_F(ControllerStatesTest, TheScenicMapStateSendsOneDeviceEventPerSet) {
  constexpr uint32_t kSecondEngine = kStatesEngine + 1;
  int32_t error = 0;
  ASSERT_EQ(kSecondEngine, controller_.createMapView(nullptr, nullptr, 0, StatesViewParam(kSecondEngine), &error));
  host_.Drain();
  vitrel::SmartPtr<CMapView> second = FindControllerView(&controller_, kSecondEngine);
  ASSERT_NE(nullptr, second.Get());
  DeviceEventRecorder recorder;
  controller_.setEGLDeviceEventObserver(&recorder);
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> secondStates = GetMapViewStatesOperator(second.Get());

  EXPECT_TRUE(secondStates->set(MAP_STATE_IS_SCENIC_HDMAP_ON, 1, nullptr));
  host_.Drain();
  ASSERT_EQ(1u, recorder.events.size());
  EXPECT_EQ(0, recorder.events[0].deviceId);
  EXPECT_EQ(kDeviceEventKindScenicHDMap, recorder.events[0].kind);
  EXPECT_EQ(kDeviceEventScenicHDMapNumber, recorder.events[0].record.number);
  EXPECT_EQ(static_cast<int32_t>(kSecondEngine), recorder.events[0].record.engineId);
  EXPECT_EQ(1, recorder.events[0].record.value);

  // From another thread the write is queued; its event still goes at once.
  std::thread other([&]() { EXPECT_TRUE(states_->set(MAP_STATE_IS_SCENIC_HDMAP_ON, 1, nullptr)); });
  other.join();
  EXPECT_TRUE(secondStates->set(MAP_STATE_IS_SCENIC_HDMAP_ON, 0, nullptr));
  host_.Drain();
  ASSERT_EQ(3u, recorder.events.size());
  EXPECT_EQ(static_cast<int32_t>(kStatesEngine), recorder.events[1].record.engineId);
  EXPECT_EQ(1, recorder.events[1].record.value);
  EXPECT_EQ(static_cast<int32_t>(kSecondEngine), recorder.events[2].record.engineId);
  EXPECT_EQ(0, recorder.events[2].record.value);
  controller_.setEGLDeviceEventObserver(nullptr);
  secondStates = nullptr;
  second = nullptr;
}

TEST_F(ControllerStatesTest, BusinessTypesNeedTheirInputAndCopyIt) {
  CMapControllerBusinessDataOperator* business = controller_.getBusinessDataOperator();
  for (MapControllerBusinessDataType type :
       {kControllerBusinessSetMapModeState, kControllerBusinessCacheCountFactor, kControllerBusinessCloudResource}) {
    EXPECT_FALSE(business->set(kStatesEngine, type, nullptr, nullptr, nullptr)) << type;
  }
  EXPECT_FALSE(business->set(99, kControllerBusinessCacheCountFactor, nullptr, nullptr, nullptr));
  // The factor block is copied: the caller's block may go at once.
  const int32_t queued = Queued();
  {
    float block[6] = {1.5f, 0, 0, 0, 0, 0};
    EXPECT_TRUE(business->setAsync(kStatesEngine, kControllerBusinessCacheCountFactor, block, nullptr, nullptr));
  }
  EXPECT_EQ(queued + 1, Queued());
  manager_->processTypedQueue(MapMessageTypeState, nullptr);
  // A cloud-resource message with no text runs on the logic thread as a
  // posted task, whatever the caller asked for.
  MapControllerCloudResourceInput input;
  input.requestId = 3;
  EXPECT_TRUE(business->set(kStatesEngine, kControllerBusinessCloudResource, &input, nullptr, nullptr));
  EXPECT_GE(host_.Drain(), 1);
}

}  // namespace
}  // namespace veld
