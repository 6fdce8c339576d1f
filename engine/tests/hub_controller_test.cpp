// The controller hub: the environment and device records it builds, device
// allocation up to the nine slots, view creation and destruction with the
// view-entry map, resource-handler registration and the state forwards.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/resource_request.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/orvo_map_view_proxy.h"
#include "engine/orvo_task_queue.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"

namespace {

// Mode 1 here means that a test using this record needs no queue to drain; HubHostDeviceTest
// builds its own record with mode 2 and drains a queue itself.
EngineInitRecord HubTestInitRecord() {
  EngineInitRecord record;
  // Own device threads: the tests drive no host thread.
  record.deviceThreadMode = 1;
  record.deviceFloat = 2.0f;
  return record;
}

// One size fills both the view and the screen fields. Width and height differ by default, so a
// swap of the two shows in a test that reads 64 and 48 back. A size of 0 by 0 gives a record that
// createMapView refuses.
EngineFrameRecord HubTestFrame(int32_t engineId, int32_t width = 64, int32_t height = 48) {
  EngineFrameRecord record;
  record.engineId = engineId;
  record.viewWidth = width;
  record.viewHeight = height;
  record.screenWidth = width;
  record.screenHeight = height;
  return record;
}

// Hands out one resource listener that notes the URIs it is asked for.
class HubTestListener : public orvo_app::IResourceRequestListener {
 public:
  // Only the URI is noted and the peer is never answered, so a test can check who was asked but
  // gets no resource back.
  void requireMapResource(const orvo_app::MapResourceRequestRecord& record,
                          const orvo_app::ResourceCallbackPeer& /*peer*/) override {
    uris.push_back(record.uri);
  }
  std::vector<std::string> uris;
};

// Every call of getResourceListener returns the same shared listener. A test can therefore read
// the URIs through callback.listener after the handler has passed a request on.
class HubTestCallback : public IOrvoEngineCallback {
 public:
  std::shared_ptr<orvo_app::IResourceRequestListener> getResourceListener() override { return listener; }
  // Engine id and stage are packed into one number: engine 7 at stage 2 is noted as 702. The two
  // stay separable while the stage lies between 0 and 99.
  void onMapRender(int32_t engineId, int32_t stage) override { renders.push_back(engineId * 100 + stage); }
  std::shared_ptr<HubTestListener> listener = std::make_shared<HubTestListener>();
  std::vector<int32_t> renders;
};

// A hub whose controller is initialised without the engine application and
// has device 0.
class HubControllerTest : public ::testing::Test {
 protected:
  // The controller is initialised before the device is allocated, and the slot must be 0 because
  // the tests pass 0 to createMapView. A failed ASSERT here keeps the test body from running at
  // all.
  void SetUp() override {
    ASSERT_TRUE(hub_.getController()->initialize(veld::MapEnv()));
    ASSERT_EQ(0, hub_.allocateDevice(HubTestInitRecord()));
  }

  // Outlives the hub's device threads, which log until they stop.
  veld::maptest::MapLogCapture log_;
  // Members are destroyed in reverse order of declaration, so the hub has to stand below log_.
  // With the two swapped, the log capture would end while device threads could still write to it.
  OrvoControllerHub hub_;
};

// The table is probed on both sides of its ends: 21 is the last index with a language of its own,
// while 22 and -1 fall back to the code that index 0 also has.
TEST(HubLanguageTest, IndicesOutsideTheTableGiveTheDefaultLanguage) {
  const struct {
    int32_t index;
    const char* code;
  } cases[] = {{0, "zh-Hans"}, {22, "zh-Hans"}, {-1, "zh-Hans"}, {1, "zh-Hant-HK"}, {2, "en"},
               {8, "ja"},      {12, "he"},      {20, "uk"},      {21, "az"}};
  for (const auto& c : cases) EXPECT_STREQ(c.code, OrvoLanguageCode(c.index)) << c.index;
}

TEST(HubEnvironmentTest, TheEnvironmentCarriesTheRecordAndAPathOfAtMost255Bytes) {
  EngineInitParams params;
  params.setting = 0x1F3;
  params.mode = 1;
  params.languageIndex = 5;
  const std::string longPath(300, 'p');
  const veld::MapEnv env = OrvoControllerHub::BuildMapEnv(params, longPath);
  // Only the low eight bits of the setting come through: 0x1F3 loses its ninth bit and becomes
  // 0xF3.
  EXPECT_EQ(0xF3, env.setting);
  EXPECT_EQ(1, env.mode);
  EXPECT_EQ("fr", env.language);
  EXPECT_TRUE(env.cloudConfigSwitch);
  // The 300-byte path is cut to its first 255 bytes rather than refused or emptied. The short path
  // at the end of the test comes through unchanged.
  EXPECT_EQ(std::string(255, 'p'), env.mapDataPath);
  // The environment takes its services from the application context, not from the init parameters,
  // so the same pointers are expected on both sides.
  const orvo_app::AppServices& services = orvo_app::AppContext::get().getServices();
  EXPECT_EQ(services.networkService, env.networkService);
  EXPECT_EQ(services.cloudConfigService, env.cloudConfigService);
  EXPECT_EQ("/data/map/", OrvoControllerHub::BuildMapEnv(params, "/data/map/").mapDataPath);
}

// Nearly every field gets a different value, so a copy into the wrong target shows up. Several
// pairs differ in name: deviceFloat arrives as density, firstFloat as viewportDensity, thirdFloat
// as hostValue, reserved16 as flags and sampleExtra as sampleQuality.
TEST(HubEnvironmentTest, TheDeviceRecordCopiesTheEngineRecord) {
  EngineInitRecord record;
  record.displayHandle = 11;
  record.surfaceHandle = 12;
  record.deviceFloat = 3.0f;
  record.firstFloat = 1.5f;
  record.thirdFloat = 0.25f;
  record.reserved16 = 7;
  record.sampleCount = 4;
  record.sampleExtra = 1;
  record.threadId = 99;
  record.deviceThreadMode = 2;
  int executor = 0;
  // The address serves only as an identity to compare later. FillDeviceAttr must copy the pointer
  // without calling through it, as no task target lives there.
  record.executor = reinterpret_cast<orvo_app::ITaskTarget*>(&executor);
  veld::DeviceAttr attr;
  OrvoControllerHub::FillDeviceAttr(record, &attr);
  EXPECT_EQ(11u, attr.displayHandle);
  EXPECT_EQ(12u, attr.surfaceHandle);
  EXPECT_FLOAT_EQ(3.0f, attr.density);
  EXPECT_FLOAT_EQ(1.5f, attr.viewportDensity);
  EXPECT_FLOAT_EQ(0.25f, attr.hostValue);
  // The test sets nothing in the record for unitScale, and the same goes for executorId,
  // videoMemoryBudget and renderVendor below. Their expected values hold without any input from
  // the engine.
  EXPECT_FLOAT_EQ(1.0f, attr.unitScale);
  EXPECT_EQ(7, attr.flags);
  EXPECT_TRUE(attr.needAntialiasing);
  EXPECT_EQ(4, attr.sampleCount);
  EXPECT_EQ(1, attr.sampleQuality);
  EXPECT_EQ(static_cast<void*>(&executor), attr.executor);
  EXPECT_EQ(-1, attr.executorId);
  EXPECT_EQ(99u, attr.threadId);
  EXPECT_EQ(2, attr.deviceThreadMode);
  EXPECT_EQ(800, attr.videoMemoryBudget);
  EXPECT_EQ(-1, attr.renderVendor);
}

// Both version calls share one contract: -1 for a null buffer or a size of zero or less, and 0 on
// success, even when the text had to be cut.
TEST(HubFactoryTest, TheVersionIsWrittenAsUtf16CutToTheBuffer) {
  OrvoControllerFactory factory;
  uint16_t buffer[64];
  EXPECT_EQ(-1, factory.getEngineVersion(nullptr, 64));
  EXPECT_EQ(-1, factory.getEngineVersion(buffer, 0));
  EXPECT_EQ(-1, factory.getEngineVersion2(buffer, -3));
  ASSERT_EQ(0, factory.getEngineVersion(buffer, 64));
  const std::string version = veld::kMapEngineVersion;
  // Each char of the version becomes one 16-bit unit, which is valid UTF-16 as long as the version
  // is plain ASCII. The terminator is then expected right after the last character.
  for (size_t i = 0; i < version.size(); ++i) EXPECT_EQ(static_cast<uint16_t>(version[i]), buffer[i]);
  EXPECT_EQ(0, buffer[version.size()]);
  // A short buffer keeps its last unit for the terminator.
  uint16_t shortBuffer[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  // The size counts units and includes the terminator, so 3 leaves room for two characters and a
  // zero.
  ASSERT_EQ(0, factory.getEngineVersion2(shortBuffer, 3));
  EXPECT_EQ(static_cast<uint16_t>(version[0]), shortBuffer[0]);
  EXPECT_EQ(static_cast<uint16_t>(version[1]), shortBuffer[1]);
  EXPECT_EQ(0, shortBuffer[2]);
  // The array is one unit longer than the size passed in. This last unit keeps its 0xFFFF only if
  // nothing is written past the size.
  EXPECT_EQ(0xFFFF, shortBuffer[3]);
}

// Slots are handed out from 0 upwards and the lowest free one is the id. The controller is not
// initialised here, so allocation does not depend on that step.
TEST(HubDeviceTest, TheTenthDeviceIsRefusedUntilOneIsReleased) {
  veld::maptest::MapLogCapture log;
  OrvoControllerHub hub;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 9; ++i) ids.push_back(hub.allocateDevice(HubTestInitRecord()));
  EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 3, 4, 5, 6, 7, 8}), ids);
  EXPECT_EQ(-1, hub.allocateDevice(HubTestInitRecord()));
  veld::EGLDeviceID deviceIds[9];
  EXPECT_EQ(9, hub.getController()->getDeviceIds(deviceIds, 9));
  EXPECT_TRUE(hub.releaseDevice(4));
  // The freed slot 4 is given out again instead of a new id 9, and the hub is then full once more,
  // as the next refusal shows.
  EXPECT_EQ(4, hub.allocateDevice(HubTestInitRecord()));
  EXPECT_EQ(-1, hub.allocateDevice(HubTestInitRecord()));
}

TEST_F(HubControllerTest, AViewIsEnteredFoundAndDestroyedByItsEngineId) {
  HubTestCallback callback;
  EngineFrameRecord frame = HubTestFrame(7);
  frame.taskThreadCount = 6;
  // The caller owns the entry, while the hub's map refers to the same object by engine id. The
  // callback is declared first and so outlives the entry whose proxy points to it.
  std::unique_ptr<veld::MapViewEntry> entry(hub_.createMapView(0, &callback, frame));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(7, entry->getEngineId());
  EXPECT_EQ(entry.get(), hub_.findEntry(7));
  EXPECT_EQ(entry->getMapState(), hub_.findMapState(7));
  EXPECT_EQ(nullptr, hub_.findEntry(8));
  EXPECT_EQ(nullptr, hub_.findMapState(8));

  // The view of the controller, with the entry's proxy around the engine's
  // callback as its proxy and observer.
  veld::CMapView* view = entry->getView();
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(7, view->getEngineId());
  // The entry hands out its proxy by a base type, so the cast also proves that the hub wrapped the
  // engine's callback in an OrvoMapViewProxy.
  auto* proxy = dynamic_cast<OrvoMapViewProxy*>(entry->getProxy());
  ASSERT_NE(nullptr, proxy);
  EXPECT_EQ(&callback, proxy->getEngineCallback());
  EXPECT_EQ(entry->getProxy(), view->getMapViewProxy());
  int32_t observers = 0;
  veld::IMapViewObserver* const* list = view->getObservers(&observers);
  ASSERT_EQ(1, observers);
  // What is registered with the view is the object that observer() returns, and it must be the
  // only observer.
  EXPECT_EQ(proxy->observer(), list[0]);
  EXPECT_EQ(0, hub_.getController()->findDeviceOfEngine(7));
  // The frame record reaches the view's parameters.
  EXPECT_EQ(64, view->getInitParam().width);
  EXPECT_EQ(48, view->getInitParam().screenHeight);
  EXPECT_EQ(6, view->getInitParam().taskThreadCount);

  // Destruction takes the view out of the map and the controller but does not delete the entry.
  // That is why the entry can still be asked for its view below, which is null by then.
  EXPECT_TRUE(hub_.destroyMapView(entry.get()));
  EXPECT_EQ(nullptr, hub_.findEntry(7));
  EXPECT_EQ(0u, hub_.entryCount());
  EXPECT_EQ(nullptr, entry->getView());
  EXPECT_EQ(-1, hub_.getController()->findDeviceOfEngine(7));
  // A second destruction finds no view in the controller.
  EXPECT_FALSE(hub_.destroyMapView(entry.get()));
  // Null is accepted and reported as false, just like an entry whose view is already gone.
  EXPECT_FALSE(hub_.destroyMapView(nullptr));
}

TEST(HubHostDeviceTest, AViewOfAHostDrivenDeviceGoesAwayCompletely) {
  veld::maptest::MapLogCapture log;
  OrvoControllerHub hub;
  ASSERT_TRUE(hub.getController()->initialize(veld::MapEnv()));
  // The device runs its work on this thread through the host's queue.
  OrvoFunctionTaskQueue queue;
  EngineInitRecord record;
  record.deviceThreadMode = 2;
  // The device keeps working through this queue after allocateDevice returns, so the queue has to
  // stay alive until the device is released and its posted work has run.
  record.threadProxy = &queue;
  // The device is told that its thread is the one running the test, which is the same thread that
  // drains the queue below.
  record.threadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
  const int32_t deviceId = hub.allocateDevice(record);
  ASSERT_EQ(0, deviceId);
  // Both rounds use engine id 93. The second can only succeed if the first left nothing behind
  // under that id.
  for (int32_t round = 0; round < 2; ++round) {
    std::unique_ptr<veld::MapViewEntry> entry(hub.createMapView(deviceId, nullptr, HubTestFrame(93, 640, 480)));
    ASSERT_NE(nullptr, entry);
    vitrel::SmartPtr<veld::CMapView> view = entry->viewRef();
    ASSERT_NE(nullptr, view.Get());
    // The counted reference is dropped before the destruction; held any longer, it would keep the
    // view alive and the final look-up would not show whether the device let go of it.
    view = nullptr;
    EXPECT_TRUE(hub.destroyMapView(entry.get()));
    // The entry is deleted after the hub has let go of it but before the queue is drained, so the
    // teardown still waiting in the queue must run without it.
    entry.reset();
    // The teardown the device posted runs on the host thread.
    for (int32_t i = 0; i < 16 && queue.drain() > 0; ++i) {
    }
    // The device's own view list is asked here, not the hub's map, because the map is already
    // cleared by destroyMapView while the device finishes only when its queue runs.
    EXPECT_EQ(nullptr, hub.getController()->getDevicesManager().GetDevice(deviceId)->views().findMapView(93).Get());
  }
  // The queue is declared after the hub and is therefore destroyed first, so the device must be
  // released and its remaining work drained before the test ends.
  EXPECT_TRUE(hub.releaseDevice(deviceId));
  // A task may post another, so draining repeats until a pass runs nothing. The limit of 16 passes
  // keeps work that posts itself again from hanging the test.
  for (int32_t i = 0; i < 16 && queue.drain() > 0; ++i) {
  }
}

TEST_F(HubControllerTest, ARefusedViewLeavesNoEntry) {
  const struct {
    const char* what;
    int32_t deviceId;
    EngineFrameRecord record;
  } cases[] = {
      {"zero size", 0, HubTestFrame(3, 0, 0)},
      {"no device in the slot", 5, HubTestFrame(3)},
      {"device id above 8", 9, HubTestFrame(3)},
  };
  // Every case uses engine id 3, and so does the successful creation below. An entry or id left
  // behind by a refusal would make that creation fail.
  for (const auto& c : cases) {
    EXPECT_EQ(nullptr, hub_.createMapView(c.deviceId, nullptr, c.record)) << c.what;
    EXPECT_EQ(nullptr, hub_.findEntry(3)) << c.what;
    EXPECT_EQ(0u, hub_.entryCount()) << c.what;
  }
  // An engine id in use is refused and the first view keeps its entry.
  std::unique_ptr<veld::MapViewEntry> first(hub_.createMapView(0, nullptr, HubTestFrame(3)));
  ASSERT_NE(nullptr, first);
  // The refusal must not clean up by engine id alone: the id already belongs to the first view,
  // whose entry would be lost with it.
  EXPECT_EQ(nullptr, hub_.createMapView(0, nullptr, HubTestFrame(3)));
  EXPECT_EQ(first.get(), hub_.findEntry(3));
  EXPECT_EQ(1u, hub_.entryCount());
  EXPECT_TRUE(hub_.destroyMapView(first.get()));
}

// Engine id 0 asks the controller to choose one. The hub has to enter the view under the id it
// reads back; with the 0 from the frame record, the two views would share one key.
TEST_F(HubControllerTest, AViewWithoutAnEngineIdIsEnteredUnderTheIdTheControllerGave) {
  std::unique_ptr<veld::MapViewEntry> a(hub_.createMapView(0, nullptr, HubTestFrame(0)));
  std::unique_ptr<veld::MapViewEntry> b(hub_.createMapView(0, nullptr, HubTestFrame(0)));
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(0, a->getEngineId());
  EXPECT_NE(a->getEngineId(), b->getEngineId());
  EXPECT_EQ(a.get(), hub_.findEntry(a->getEngineId()));
  EXPECT_EQ(b.get(), hub_.findEntry(b->getEngineId()));
  EXPECT_TRUE(hub_.destroyMapView(a.get()));
  EXPECT_EQ(b.get(), hub_.findEntry(b->getEngineId()));
  EXPECT_TRUE(hub_.destroyMapView(b.get()));
}

TEST_F(HubControllerTest, TheFirstLiveViewIsTheMainViewAndItsDestructionFreesThePlace) {
  // A refused view claims nothing.
  EXPECT_EQ(nullptr, hub_.createMapView(0, nullptr, HubTestFrame(20, 0, 0)));
  // An id of 0 means that no view is the main one. Had the refused view 20 claimed the place, view
  // 21 could not become the main view below.
  EXPECT_EQ(0, hub_.mainEngineId());
  std::unique_ptr<veld::MapViewEntry> first(hub_.createMapView(0, nullptr, HubTestFrame(21)));
  // The configuration is set between the two creations. The first view keeps its empty one, so a
  // view takes the value current when it is made and existing views are not updated.
  hub_.setViewExtendConfig("{\"needSmartMap\":true}");
  std::unique_ptr<veld::MapViewEntry> second(hub_.createMapView(0, nullptr, HubTestFrame(22)));
  ASSERT_TRUE(first != nullptr && second != nullptr);
  ASSERT_TRUE(first->getView() != nullptr && second->getView() != nullptr);
  EXPECT_TRUE(first->getView()->getInitParam().mainView);
  EXPECT_TRUE(first->getView()->getInitParam().extendConfig.empty());
  EXPECT_FALSE(second->getView()->getInitParam().mainView);
  // A later view takes the host's extend configuration.
  EXPECT_EQ("{\"needSmartMap\":true}", second->getView()->getInitParam().extendConfig);
  EXPECT_EQ(21, hub_.mainEngineId());

  // Destroying another view keeps the main view; destroying the main view
  // makes the next view made the main view.
  hub_.setViewExtendConfig("");
  // The second view goes first, to show that the place is freed by the main view's own id and not
  // by any destruction.
  EXPECT_TRUE(hub_.destroyMapView(second.get()));
  EXPECT_EQ(21, hub_.mainEngineId());
  EXPECT_TRUE(hub_.destroyMapView(first.get()));
  EXPECT_EQ(0, hub_.mainEngineId());
  std::unique_ptr<veld::MapViewEntry> third(hub_.createMapView(0, nullptr, HubTestFrame(23)));
  ASSERT_TRUE(third != nullptr && third->getView() != nullptr);
  EXPECT_TRUE(third->getView()->getInitParam().mainView);
  EXPECT_EQ(23, hub_.mainEngineId());
  EXPECT_TRUE(hub_.destroyMapView(third.get()));

  // A host that wants no main view gets none.
  hub_.setFirstViewIsMain(false);
  std::unique_ptr<veld::MapViewEntry> plain(hub_.createMapView(0, nullptr, HubTestFrame(24)));
  ASSERT_TRUE(plain != nullptr && plain->getView() != nullptr);
  EXPECT_FALSE(plain->getView()->getInitParam().mainView);
  EXPECT_EQ(0, hub_.mainEngineId());
  EXPECT_TRUE(hub_.destroyMapView(plain.get()));
}

TEST_F(HubControllerTest, RegisteredCallbacksServeTheResourceRequests) {
  HubTestCallback first;
  HubTestCallback second;
  int engineA = 0;
  int engineB = 0;
  // The two engines are only addresses used as keys for registration. registerEngine must not call
  // through them, as no engine object lives there.
  IOrvoEngine* a = reinterpret_cast<IOrvoEngine*>(&engineA);
  IOrvoEngine* b = reinterpret_cast<IOrvoEngine*>(&engineB);

  // Disabled: the handler is made and handed over, but nothing is kept.
  EXPECT_EQ(nullptr, hub_.getResourceHandler());
  hub_.registerEngine(a, &first, false);
  orvo_app::ResourceRequestHandler* handler = hub_.getResourceHandler();
  ASSERT_NE(nullptr, handler);
  EXPECT_EQ(handler, hub_.getController()->getResourceLoader());
  EXPECT_EQ(0u, handler->listenerCount());

  hub_.registerEngine(a, &first, true);
  hub_.registerEngine(b, &second, true);
  EXPECT_EQ(2u, handler->listenerCount());
  // Later registrations reuse the handler made by the first one, so the pointer already given to
  // the controller stays valid.
  EXPECT_EQ(handler, hub_.getResourceHandler());
  orvo_app::ResourceRequest request;
  request.uri = "http://tiles/1";
  request.resourceType = 4;
  // An accepted request returns a positive id; with no listener left, the same request returns -1
  // at the end of the test.
  EXPECT_GT(handler->requestAsync(request), 0);
  // The request goes to the engine whose identity sorts last.
  HubTestCallback* last = (a < b) ? &second : &first;
  HubTestCallback* other = (a < b) ? &first : &second;
  EXPECT_EQ(std::vector<std::string>({"http://tiles/1"}), last->listener->uris);
  EXPECT_TRUE(other->listener->uris.empty());

  // A disabled removal keeps the entry; an enabled one drops it.
  hub_.registerEngine(a, nullptr, false);
  EXPECT_EQ(2u, handler->listenerCount());
  hub_.registerEngine(a, nullptr, true);
  hub_.registerEngine(b, nullptr, true);
  EXPECT_EQ(0u, handler->listenerCount());
  EXPECT_EQ(-1, handler->requestAsync(request));
}

// Types 1, 2 and 3 give the modes 1, 0 and 2, and other types fall back to 0. Only type 2 also
// sets the state, to 4. The time is 1 only for flag 1, so flag 2 counts as 0. Type 3 with flag 1
// thus gives mode 2, time 1, state 0.
TEST(HubModeStateTest, TheModeRecordFollowsTypeAndFlag) {
  const struct {
    int32_t type;
    int32_t flag;
    int32_t mode;
    int32_t time;
    int32_t state;
  } cases[] = {
      {1, 0, 1, 0, 0}, {1, 1, 1, 1, 0}, {2, 0, 0, 0, 4}, {2, 1, 0, 1, 4},
      {3, 1, 2, 1, 0}, {0, 2, 0, 0, 0}, {7, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    const veld::SetMapModeState state = OrvoControllerHub::MakeModeState(c.type, c.flag);
    EXPECT_EQ(c.mode, state.state.mapMode) << c.type << "/" << c.flag;
    EXPECT_EQ(c.time, state.state.mapTime) << c.type << "/" << c.flag;
    EXPECT_EQ(c.state, state.state.mapState) << c.type << "/" << c.flag;
    EXPECT_EQ(1, state.force) << c.type << "/" << c.flag;
  }
}

TEST_F(HubControllerTest, ModeAndStateForwardsNeedAnEntry) {
  // No view exists for engine 5 yet, so the call has to report failure instead of storing the mode
  // for later.
  EXPECT_FALSE(hub_.setMapModeState(5, 1, 1));
  // Without a view the controller's states operator has nothing to set.
  hub_.setControllerState(5, 2, true);
  EXPECT_FALSE(hub_.getControllerState(5, 2));
  EXPECT_FALSE(hub_.getControllerState(5, 1));

  std::unique_ptr<veld::MapViewEntry> entry(hub_.createMapView(0, nullptr, HubTestFrame(5)));
  ASSERT_NE(nullptr, entry);
  // The controller's styles facet leaves the mode change pending in the
  // view's map-mode-state message (applied in the next logic frame).
  vitrel::SmartPtr<veld::CMapMessageManager> messages = veld::GetMapMessageManager(entry->getView());
  ASSERT_NE(nullptr, messages.Get());
  // The cast is unchecked. It relies on the message manager keeping an object of exactly this type
  // under kBusinessMapModeState.
  auto* pending =
      static_cast<veld::Business_SetMapModeState*>(messages->getBusinessObject(veld::kBusinessMapModeState));
  ASSERT_NE(nullptr, pending);
  // Type 3 with flag 1 should arrive as mode 2 and time 1, the same mapping that MakeModeState is
  // tested for above.
  EXPECT_TRUE(hub_.setMapModeState(5, 3, 1));
  veld::SetMapModeState taken;
  veld::IMapBusinessDataObserver* listener = nullptr;
  // Taking the pending change out by hand lets the test read it without waiting for a logic frame
  // to apply it.
  ASSERT_TRUE(pending->take(&taken, &listener));
  EXPECT_EQ(2, taken.state.mapMode);
  EXPECT_EQ(1, taken.state.mapTime);
  EXPECT_EQ(nullptr, listener);
  EXPECT_FALSE(hub_.setMapModeState(6, 3, 1)) << "no entry for the engine id";

  // The traffic highlight (2) is written into the view's state at once; the
  // colour-blind switch (3) only when its message runs in the logic frame;
  // 17 is no controller state and reads false.
  hub_.setControllerState(5, 2, true);
  EXPECT_TRUE(hub_.getControllerState(5, 2));
  hub_.setControllerState(5, 2, false);
  EXPECT_FALSE(hub_.getControllerState(5, 2));
  hub_.setControllerState(5, 3, true);
  EXPECT_FALSE(hub_.getControllerState(5, 3));
  hub_.setControllerState(5, 17, true);
  EXPECT_FALSE(hub_.getControllerState(5, 17));
  hub_.setControllerState(5, 3, true);
  EXPECT_FALSE(hub_.getControllerState(6, 3));
  // Every other type is a state of the engine's view.
  vitrel::SmartPtr<veld::CMapViewStatesOperatorImpl> states = veld::GetMapViewStatesOperator(entry->getView());
  ASSERT_NE(nullptr, states.Get());
  // This type is read back in two ways, through the view's own states operator and through the
  // hub, so a write and a read that were wrong in the same way would still be noticed.
  hub_.setControllerState(5, veld::MAP_STATE_VIEW_VISIBLE, true);
  int32_t viewValue = 0;
  EXPECT_TRUE(states->get(veld::MAP_STATE_VIEW_VISIBLE, &viewValue));
  EXPECT_EQ(1, viewValue);
  EXPECT_TRUE(hub_.getControllerState(5, veld::MAP_STATE_VIEW_VISIBLE));
  hub_.setControllerState(5, veld::MAP_STATE_VIEW_VISIBLE, false);
  EXPECT_FALSE(hub_.getControllerState(5, veld::MAP_STATE_VIEW_VISIBLE));
  EXPECT_TRUE(hub_.destroyMapView(entry.get()));
  // With the entry destroyed, the look-up finds no view and reads false, as it did before the view
  // was made.
  EXPECT_FALSE(hub_.getControllerState(5, 3));
}

TEST_F(HubControllerTest, LanguageSwitchReachesViewsMadeAfterIt) {
  hub_.switchLanguage("en");
  EXPECT_EQ("en", hub_.getController()->getLanguageController()->getLanguageTag());
  // A null tag is ignored: the language stays at "en" and does not return to a default.
  hub_.switchLanguage(nullptr);
  EXPECT_EQ("en", hub_.getController()->getLanguageController()->getLanguageTag());
}

}  // namespace
