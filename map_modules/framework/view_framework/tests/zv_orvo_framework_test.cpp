// The per-view framework on a render framework of its own: construction,
// Create, InitMapCore, Shut and Destroy, with the controllers, worker
// threads, engine parameters, render views and the teardown order.
#include "map_modules/framework/view_framework/zv_orvo_framework.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "map_base/core/node/common_component_host.h"
#include "map_base/core/state/feature_profile.h"
#include "map_modules/base_api/device_attr.h"
#include "map_modules/camera/zv_earth_camera_control.h"
#include "map_modules/config/zv_map_core_startup.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view_framework/controllers/zv_lod_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_performance_controler.h"
#include "qtk/tests/thread_names.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/base_view.h"

namespace {

// Kernel names of this process's threads that start with `prefix`.
std::vector<std::string> FwTestThreadNames(const std::string& prefix) { return qtktest::ProcessThreadNames(prefix); }

// Waits (bounded, 30 s) until `done` holds: threads start and leave the
// process list a moment after the calls that start or join them return.
template <typename Predicate>
bool FwTestWaitFor(Predicate done) {
  // The condition is tested before each 10 ms sleep, so one that already holds costs no wait. 3000
  // sleeps of 10 ms give the 30 s.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look after the last sleep: a condition that came true during those final 10 ms still
  // counts as met.
  return done();
}

// Fixture that owns one render framework and the view framework built on it. The view framework
// gets the render framework as a raw pointer, so render_ has to outlive framework_. Tests that
// swap in a new render_ must empty framework_ first.
class OrvoFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render_.reset(new vitrel::Framework());
    // The state entries are set up before a view framework is built on them. Tests that replace
    // render_ repeat this call for the new object.
    render_->GetStateMachine()->SetupEntries();
    // The id shows up again in what the tests look for: worker names start with "Map-31-" and
    // teardown lines read "m_engineID=31".
    start_.engineId = 31;
  }
  void TearDown() override {
    // The view framework goes first because its teardown still works on the render framework: it
    // takes it back to the constructed state.
    framework_.reset();
    render_.reset();
  }

  // Builds the framework from the current start_, so a test sets its parameters before calling
  // this. The new object is constructed before reset() deletes a previous one; loops therefore
  // empty framework_ themselves, or two frameworks would briefly share one render_.
  CZvOrvoFramework* Make() {
    framework_.reset(new CZvOrvoFramework(start_, "", render_.get(), nullptr));
    // The pointer is borrowed: the fixture keeps ownership, and the pointer dangles once
    // framework_ is reset.
    return framework_.get();
  }
  vitrel::StateMachine* states() { return render_->GetStateMachine(); }

  std::unique_ptr<vitrel::Framework> render_;
  CZvFrameworkStartParam start_;
  std::unique_ptr<CZvOrvoFramework> framework_;
};

// Walks the whole life cycle. The constructor takes the render framework from constructed to
// initialised, Create leaves it there, and InitMapCore sets it running. Shut then steps back to
// initialised and Destroy to constructed.
TEST_F(OrvoFrameworkTest, RenderFrameworkMovesThroughItsStates) {
  EXPECT_EQ(vitrel::kFrameworkConstructed, render_->GetLifeState());
  CZvOrvoFramework* fw = Make();
  EXPECT_EQ(vitrel::kFrameworkInitialised, render_->GetLifeState());
  // True after the constructor alone; Create has not been called yet.
  EXPECT_TRUE(fw->IsCreated());
  EXPECT_EQ(render_.get(), fw->GetRenderFramework());
  // The weather requester and its play decision come with the framework.
  ASSERT_NE(nullptr, fw->GetWeather());
  EXPECT_NE(nullptr, fw->GetWeatherPlay());
  EXPECT_EQ(0, fw->GetWeather()->AdcodeAtLonLat(116.4, 39.9));

  fw->Create();
  EXPECT_EQ(vitrel::kFrameworkInitialised, render_->GetLifeState());
  EXPECT_TRUE(fw->GetViewControlers()->GetDbControler()->IsCreated());

  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  EXPECT_EQ(vitrel::kFrameworkRunning, render_->GetLifeState());
  // The map core's common component host keeps the weather services, after
  // its depth read-back, under their keys: the same objects the view hands
  // out.
  vitrel::ComponentHost* host = fw->GetWeatherHost();
  // The cast gives null for a null host as well as for a host of another type, so this one
  // assertion covers both before host is dereferenced below.
  ASSERT_NE(nullptr, dynamic_cast<maco::CommonComponentHost*>(host));
  EXPECT_NE(nullptr, host->GetComponent(maco::DepthReadbackComponent::kKey));
  // Pointer equality matters here: the host must hold the very object the framework returns, not a
  // second instance of the same service.
  EXPECT_EQ(fw->GetWeather(), maco::FindOwnedService<maco::WeatherInterfaceImpl>(host, maco::kWeatherServiceKey));
  EXPECT_EQ(fw->GetWeatherPlay(),
            maco::FindOwnedService<maco::WeatherPlayInterfaceImpl>(host, maco::kWeatherPlayServiceKey));
  EXPECT_NE(nullptr, fw->GetWeather());

  fw->Shut();
  EXPECT_EQ(vitrel::kFrameworkInitialised, render_->GetLifeState());
  // Shut stops the proxy but keeps it, so it can still be asked for its state. Only Destroy below
  // makes GetTaskProxy return null.
  EXPECT_FALSE(fw->GetTaskThreads()->GetTaskProxy()->IsStarted());

  fw->Destroy();
  EXPECT_EQ(vitrel::kFrameworkConstructed, render_->GetLifeState());
  EXPECT_FALSE(fw->IsCreated());
  EXPECT_EQ(nullptr, fw->GetTaskThreads()->GetTaskProxy());
  // Taken back from the host and gone before the data access goes.
  EXPECT_EQ(nullptr, fw->GetWeather());
  EXPECT_EQ(nullptr, fw->GetWeatherHost());
}

TEST_F(OrvoFrameworkTest, ControllersAreRegisteredUnderTheirIds) {
  CZvOrvoFramework* fw = Make();
  CZvControlerRegistry* controlers = fw->GetControlerRegistry();
  // The full list of expected ids. The count check below rules out a tenth entry, and the loop
  // then ties presence to the individual ids.
  const std::set<int32_t> ids = {kControlerMapCamera,   kControlerEarthCamera, kControlerFadeTransition,
                                 kControlerMapCoreInit, kControlerPerformance, kControlerFeatureProfile,
                                 kControlerLod,         kControlerClick,       kControlerPick};
  EXPECT_EQ(ids.size(), controlers->Count());
  // Each id in the range is checked both ways: a listed one must be found and an unlisted one must
  // give null. The range starts at -1 because that is the id an unnumbered controller reports, and
  // it must not work as a key.
  for (int32_t id = -1; id <= 30; ++id) {
    EXPECT_EQ(ids.count(id) != 0, controlers->Find(id) != nullptr) << id;
  }
  // The map and earth cameras are the user parameters' map and globe cameras.
  CZvCameraControlSet* cameras = fw->GetUserParameter()->getCameraControlSet();
  EXPECT_EQ(cameras->mapCamera(), controlers->Find(kControlerMapCamera));
  EXPECT_EQ(cameras->globeCamera(), controlers->Find(kControlerEarthCamera));
  EXPECT_NE(nullptr, dynamic_cast<CZvEarthCameraControl*>(controlers->Find(kControlerEarthCamera)));
  EXPECT_NE(nullptr, controlers->FindAs<FadeTransitionControler>(kControlerFadeTransition));
  EXPECT_NE(nullptr, controlers->FindAs<PerformanceControler>(kControlerPerformance));
  EXPECT_NE(nullptr, controlers->FindAs<maco::FeatureProfileControler>(kControlerFeatureProfile));
  EXPECT_NE(nullptr, controlers->FindAs<maco::LodControler>(kControlerLod));
  // The made controllers keep id -1; the map-core init controller is
  // initialised once registered; the click manager makes its highlighter
  // when the map core starts. Pick and click are also in the framework's
  // object registry, where the pick nodes and the highlighter look for them.
  EXPECT_EQ(-1, controlers->FindAs<PerformanceControler>(kControlerPerformance)->GetId());
  EXPECT_TRUE(controlers->FindAs<maco::MapCoreControler>(kControlerMapCoreInit)->IsInitialised());
  maco::ClickManager* click = controlers->FindAs<maco::ClickManager>(kControlerClick);
  maco::PickControler* pick = controlers->FindAs<maco::PickControler>(kControlerPick);
  ASSERT_NE(nullptr, click);
  ASSERT_NE(nullptr, pick);
  EXPECT_EQ(pick, maco::PickControler::Find(render_.get()).Get());
  // Still null here, since only the constructor has run; the same click manager has its
  // highlighter after InitMapCore below.
  EXPECT_EQ(nullptr, click->GetClickHighlighter());
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  EXPECT_NE(nullptr, click->GetClickHighlighter());
}

// Register refuses both a taken id and a null controller, and a refusal must change neither the
// entry nor the reference counts.
TEST(OrvoControlerRegistryTest, ATakenIdLeavesTheRegistryUnchanged) {
  CZvControlerRegistry registry;
  vitrel::SmartPtr<maco::MapCoreControler> first = vitrel::MakeSmart<maco::MapCoreControler>();
  vitrel::SmartPtr<maco::MapCoreControler> second = vitrel::MakeSmart<maco::MapCoreControler>();
  EXPECT_TRUE(registry.Register(kControlerMapCoreInit, first.Get()));
  EXPECT_FALSE(registry.Register(kControlerMapCoreInit, second.Get()));
  EXPECT_FALSE(registry.Register(kControlerMapCoreInit + 1, nullptr));
  EXPECT_EQ(first.Get(), registry.Find(kControlerMapCoreInit));
  // An object held only by its local smart pointer reads exactly kRefCountBias. The registry's own
  // reference makes that bias + 1 for first, while the refused second stays at the bias. Clear
  // gives the reference back, so first drops to the bias again.
  EXPECT_EQ(vitrel::kRefCountBias + 1, first->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, second->GetRefCount());
  registry.Clear();
  EXPECT_EQ(vitrel::kRefCountBias, first->GetRefCount());
  EXPECT_EQ(0u, registry.Count());
}

// The requested count is clamped to 1..20 and the pool adds one final thread of another kind. Each
// round checks the thread attributes, the names seen by the pool and the kernel, and that Destroy
// ends all of them.
TEST_F(OrvoFrameworkTest, WorkerThreadsAreNamedAndTheirCountClamped) {
  struct Case {
    int32_t asked;
    int32_t workers;  // the task threads; the pool has one more
  };
  // 0 and -5 rise to 1, while 21 and 50 fall to 20. The pairs 0/1 and 20/21 sit on either side of
  // the limits.
  const Case cases[] = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}, {20, 20}, {21, 20}, {50, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    start_.taskThreadCount = c.asked;
    CZvOrvoFramework* fw = Make();
    // The clamped count is already in the render framework's settings after the constructor,
    // before Create starts a thread.
    EXPECT_EQ(c.workers, render_->GetFrameRecord().settings[0]);
    fw->Create();

    zrc::ThreadPool* pool = fw->GetTaskThreads()->GetTaskProxy()->GetThreadPool();
    // For 4 requested threads the pool holds 5. The loop below indexes by the pool's own size, so
    // a wrong count stops the test here.
    ASSERT_EQ(static_cast<size_t>(c.workers + 1), pool->GetThreadCount());
    std::vector<std::string> names;
    for (size_t i = 0; i < pool->GetThreadCount(); ++i) {
      const zrc::ThreadAttribute& a = pool->GetThread(i)->GetAttribute();
      // The extra thread sits at the end of the pool, and it alone differs in kind, queueKind and
      // key.
      const bool last = i + 1 == pool->GetThreadCount();
      EXPECT_EQ(0, a.first);
      EXPECT_EQ(last ? 2 : 0, a.kind);
      EXPECT_EQ(last ? 1 : 0, a.queueKind);
      EXPECT_EQ(last ? 8388608 : 0, a.key);
      names.push_back(pool->GetThread(i)->GetName());
    }

    // The kernel sees "Map-31-0" .. "Map-31-n", all running.
    std::vector<std::string> expected;
    // The bound is inclusive because of the final thread: with 4 workers the names run from
    // "Map-31-0" to "Map-31-4".
    for (int32_t i = 0; i <= c.workers; ++i) expected.push_back("Map-31-" + std::to_string(i));
    EXPECT_EQ(expected, names);
    CZvTaskThreadObserver* observer = fw->GetTaskThreads()->GetTaskObserver();
    ASSERT_NE(nullptr, observer);
    // A started thread may not have run yet, so the kernel's list is read only after the observer
    // has counted a begin for every thread in the pool.
    EXPECT_TRUE(FwTestWaitFor([&] { return observer->GetBegunCount() == c.workers + 1; }));
    std::vector<std::string> running = FwTestThreadNames("Map-31-");
    // Compared as sets, since the order of the process's thread list need not be the order of
    // creation.
    EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()),
              std::set<std::string>(running.begin(), running.end()));

    // An own reference keeps the observer alive past Destroy, so that its end count can be read
    // afterwards.
    vitrel::SmartPtr<CZvTaskThreadObserver> keep(observer);
    fw->Destroy();
    // Read without waiting: Destroy joins the workers, so their ends are already counted when it
    // returns.
    EXPECT_EQ(c.workers + 1, keep->GetEndedCount());
    // A thread that reported its end leaves the kernel's list a moment later.
    EXPECT_TRUE(FwTestWaitFor([] { return FwTestThreadNames("Map-31-").empty(); }));
    // Has to happen before the next round replaces render_, which this framework still points to.
    framework_.reset();
  }
}

TEST_F(OrvoFrameworkTest, InitialModeStateSetsTheModeParameters) {
  struct Case {
    int32_t mode, time, state, p45, p46;
  };
  // Each value gives its low 8 bits: p45 is mode, time, state from high to low byte, and p46 is
  // the same with the time byte zero. In the third case 0x1FF, 0x102 and 0x3F3 shrink to FF, 02
  // and F3, giving 0xFF02F3 and 0xFF00F3. A mode of -1 becomes FF.
  const Case cases[] = {{1, 2, 3, 0x010203, 0x010003},
                        {0, 0, 0, 0, 0},
                        {0x1FF, 0x102, 0x3F3, 0xFF02F3, 0xFF00F3},
                        {-1, 0, 5, 0xFF0005, 0xFF0005}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    start_.initModeState.mapMode = c.mode;
    start_.initModeState.mapTime = c.time;
    start_.initModeState.mapState = c.state;
    CZvOrvoFramework* fw = Make();
    // The separate parameters keep the full values, so 0x1FF stays 0x1FF here; only the packed
    // ones are cut to a byte.
    EXPECT_EQ(c.mode, states()->GetInt(vitrel::kIntStateMapMode));
    EXPECT_EQ(c.state, states()->GetInt(vitrel::kIntStateMapState));
    EXPECT_EQ(c.time, states()->GetInt(vitrel::kIntStateMapTime));
    EXPECT_EQ(c.p45, states()->GetInt(vitrel::kIntStateMapModeTimeState));
    EXPECT_EQ(c.p46, states()->GetInt(vitrel::kIntStateMapModeState));
    EXPECT_EQ(c.state, fw->GetUserParameter()->getMapModeState().mapState);
    EXPECT_EQ(c.mode, fw->GetInnerMapEnv()->getCurrentModeState().mapMode);
    // All cases share one render_, so the old framework must be gone before the next Make binds
    // another to it.
    framework_.reset();
  }
}

TEST_F(OrvoFrameworkTest, RenderViewsUserSlotsAndProperties) {
  for (bool second : {false, true}) {
    SCOPED_TRACE(second);
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    start_.secondScreen = second;
    start_.renderSystemKind = second ? 8 : 3;
    CZvOrvoFramework* fw = Make();
    std::vector<CZvRenderViewSlot>& views = fw->GetRenderViews();
    // Fatal on a mismatch, because the lines below index views[0] and, with a second screen,
    // views[1].
    ASSERT_EQ(second ? 2u : 1u, views.size());
    EXPECT_EQ(render_->GetRenderView(), views[0].view);
    EXPECT_FALSE(views[0].secondView);
    if (second) {
      EXPECT_TRUE(views[1].secondView);
      EXPECT_NE(views[0].view, views[1].view);
    }
    EXPECT_EQ(views.size(), fw->GetUserServices()->renderViews.size());
    // This property is read without naming a view or framework. The two rounds use different
    // kinds, 3 and then 8, so a value left from the first round would fail the second.
    EXPECT_EQ(start_.renderSystemKind, GetEngineProperty(kEnginePropertyRenderSystemKind));

    // The slots are untyped, so whoever reads them depends on this order: user parameter, effect
    // settings, state record.
    void** slots = render_->GetUserSlots();
    EXPECT_EQ(static_cast<void*>(fw->GetUserParameter()), slots[0]);
    EXPECT_EQ(static_cast<void*>(fw->GetEffectSettings()), slots[1]);
    EXPECT_EQ(static_cast<void*>(fw->GetStateRecord()), slots[2]);
    EXPECT_EQ(600, fw->GetEffectSettings()->values[7]);
    EXPECT_EQ(0, fw->GetStateRecord()->fields[0]);
    framework_.reset();
  }
}

TEST_F(OrvoFrameworkTest, CreateAdjustsTheCurrentRenderSettings) {
  struct Case {
    int32_t kind;
    bool lighting;
    uint32_t mask;
  };
  // Kinds 7 and 8 lose the six bits of 0x17120, leaving 0xFFFE8EDF; kinds 6 and 0 keep the full
  // mask. Lighting is on for one kind of each pair and off for the other, so the mask cannot be
  // following the lighting flag.
  const Case cases[] = {{7, true, ~0x17120u}, {8, false, ~0x17120u}, {6, true, 0xFFFFFFFFu}, {0, false, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    // Set before the framework exists, because the settings checked after Create must reflect this
    // state.
    render_->GetStateMachine()->SetBool(vitrel::kBoolStateLighting, c.lighting);
    start_.renderSystemKind = c.kind;
    CZvOrvoFramework* fw = Make();
    fw->Create();
    CZvRenderSettings* settings = fw->GetCurrentRenderSettings();
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(c.mask, settings->featureMask);
    EXPECT_EQ(c.lighting, settings->lighting);
    fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
    // The literal is the largest finite float. The settings pointer was taken before InitMapCore,
    // so these checks also need the same object to be updated in place.
    EXPECT_EQ(3.4028235e38f, settings->floatLimit);
    EXPECT_TRUE(settings->enabled);
    EXPECT_TRUE(settings->companionEnabled);
    framework_.reset();
  }
}

TEST_F(OrvoFrameworkTest, DebugPictureManagerOnlyWithParameter88) {
  // Only a value above zero brings the manager: 0 and -1 must both leave debugPictures null.
  for (int32_t value : {0, -1, 1}) {
    SCOPED_TRACE(value);
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    render_->GetStateMachine()->SetInt(vitrel::kIntStateCaptureEngine, value);
    CZvOrvoFramework* fw = Make();
    fw->Create();
    EXPECT_EQ(value > 0, fw->GetUserServices()->debugPictures != nullptr);
    framework_.reset();
  }
}

// The "maps" lines of the teardown and the task stack's destruction, without
// the objects' own pointers.
std::vector<std::string> FwTestReleaseLines(egl_test::LogCollector* log) {
  std::vector<std::string> lines;
  for (const egl_test::LogCollector::Line& line : log->Lines()) {
    if (line.tag != "maps" && line.tag != "task_stack") continue;
    // The text up to the first ']' is the varying prefix and is cut off; a line without a bracket
    // is dropped.
    size_t close = line.text.find(']');
    if (close == std::string::npos) continue;
    std::string text = line.text.substr(close + 1);
    // The search for " release" needs a space before the word, so it cannot match a text that
    // begins with "release CZvOrvoFramework". That line gets its own test at position 0.
    if (text.find(" release") != std::string::npos || text.find("release CZvOrvoFramework") == 0 ||
        text.find("destroy all tasks") != std::string::npos || text.find("<==") != std::string::npos) {
      lines.push_back(text);
    }
  }
  return lines;
}

// Checks the order of the teardown through its log lines, then that the destructor releases only
// what Destroy left behind.
TEST_F(OrvoFrameworkTest, DestroyTearsDownInOrder) {
  CZvOrvoFramework* fw = Make();
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  vitrel::ObjectRegistry* objects = render_->GetObjectRegistry();
  const size_t registered = objects->Count();
  EXPECT_LE(7u, registered);  // four binders and three card callback holders
  // Copied now because Destroy overwrites the stored key with INT_MAX, and the lookup below needs
  // the old one.
  const int32_t key = fw->GetUserServices()->registryKey;
  EXPECT_NE(nullptr, maco::FindServiceRegistry(key));

  std::vector<std::string> lines;
  {
    // The collector lives only around Destroy, which keeps start-up lines out, and the scope ends
    // it before the second collector is made.
    egl_test::LogCollector log;
    fw->Destroy();
    lines = FwTestReleaseLines(&log);
  }
  // The whole list is compared, so a swapped, missing or additional line fails. The worker threads
  // end before the controllers, the controllers before the binders, and the style framework comes
  // last. The database controller is absent because it goes only with the destructor.
  const std::vector<std::string> expected = {
      "m_engineID=31 <==",  // Shut
      "ExceptionTraceRecord release",
      "destroy all tasks and threads",
      "CZvCacheControler release",
      "CZvLabelControler release",
      "CZvMainMapFBOControl release",
      "OrvoLabelsBinder release",
      "OrvoTextureBinder release",
      "OrvoObserverBinder release",
      "OrvoProxyBinder release",
      "CZvStyleFramework release",
      "m_engineID=31 <==",
  };
  EXPECT_EQ(expected, lines);
  EXPECT_EQ(nullptr, maco::FindServiceRegistry(key));
  EXPECT_EQ(INT_MAX, fw->GetUserServices()->registryKey);
  EXPECT_EQ(nullptr, fw->GetUserServices()->serviceRegistry);
  EXPECT_EQ(nullptr, fw->GetTextureResourceManager());
  EXPECT_FALSE(fw->GetBinders()->GetLabelsBinder()->IsRegistered());

  // The destructor has nothing left to release twice.
  egl_test::LogCollector log;
  framework_.reset();
  std::vector<std::string> after = FwTestReleaseLines(&log);
  // Fatal on a mismatch, since the three lines are indexed next.
  ASSERT_EQ(3u, after.size()) << testing::PrintToString(after);
  // Only the beginning of this line is compared; the other two must match in full.
  EXPECT_EQ(0u, after[0].find("release CZvOrvoFramework "));
  EXPECT_EQ("CZvDbControler release", after[1]);
  EXPECT_EQ("CZvMessageConsumer release", after[2]);
}

// Deletes a running framework without Shut or Destroy; the destructor alone must unregister the
// services, join the workers and take the render framework back to constructed.
TEST_F(OrvoFrameworkTest, DestructorAloneReleasesARunningFramework) {
  CZvOrvoFramework* fw = Make();
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  // Copied first, since fw dangles after the reset on the next line.
  const int32_t key = fw->GetUserServices()->registryKey;
  framework_.reset();
  EXPECT_EQ(nullptr, maco::FindServiceRegistry(key));
  EXPECT_EQ(vitrel::kFrameworkConstructed, render_->GetLifeState());
  EXPECT_TRUE(FwTestWaitFor([] { return FwTestThreadNames("Map-31-").empty(); }));
}

// With a null render framework there are no texture manager, texture binder or render views, yet
// the worker threads still start and every life-cycle call must get by without it.
TEST(OrvoFrameworkBareTest, WithoutARenderFrameworkNothingIsBoundAndTeardownSkipsIt) {
  CZvFrameworkStartParam start;
  start.engineId = 5;
  CZvOrvoFramework fw(start, "", nullptr, nullptr);
  EXPECT_EQ(nullptr, fw.GetTextureResourceManager());
  EXPECT_EQ(nullptr, fw.GetBinders()->GetTextureBinder());
  EXPECT_TRUE(fw.GetRenderViews().empty());
  fw.Create();
  EXPECT_EQ(
      2u, fw.GetTaskThreads()->GetTaskProxy()->GetThreadPool()->GetThreadCount());  // one task thread and the final one
  fw.InitMapCore("");
  fw.Destroy();
  EXPECT_FALSE(fw.IsCreated());
}

// A map view drives its framework: its initialisation starts the workers
// and reads the configuration file of its resource directory, its
// destroyResource joins the workers and takes the render framework down.
TEST(OrvoFrameworkViewTest, AViewStartsAndStopsItsFramework) {
  // A writable array, because mkdtemp replaces the X characters in place with the name it picked.
  char pattern[] = "/tmp/fw_view_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  {
    // The inner scope closes the stream, so the document is completely written before the view
    // reads it.
    std::ofstream out(dir + "/orvo_config.xml");
    out << "<mapconfig enable_light_config=\"true\"><view/></mapconfig>";
  }
  vitrel::SmartPtr<vitrel::BaseView> base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  veld::MapViewInitParam param;
  param.engineId = 37;
  param.width = param.screenWidth = 720;
  param.height = param.screenHeight = 1280;
  param.taskThreadCount = 2;
  param.resPath = dir;
  param.initModeState.mapMode = 1;
  param.initModeState.mapTime = 2;
  param.initModeState.mapState = 3;
  // The view receives attr, param and resources by address, so they are declared before it and
  // outlive it.
  veld::DeviceAttr attr;
  veld::MapViewResourceManager resources;
  vitrel::SmartPtr<veld::CMapView> view = vitrel::SmartPtr<veld::CMapView>::Adopt(
      new veld::CMapView(base.Get(), nullptr, &attr, &param, &resources, nullptr, nullptr, nullptr));
  CZvOrvoFramework* fw = view->getFramework();
  // The view's framework works on the base view's render framework instead of one of its own,
  // which is why the later checks go through base.
  EXPECT_EQ(base->GetFramework(), fw->GetRenderFramework());
  EXPECT_EQ(9u, fw->GetControlerRegistry()->Count());
  // Mode 1, time 2 and state 3 are packed one per byte, already at construction.
  EXPECT_EQ(0x010203, base->GetFramework()->GetStateMachine()->GetInt(vitrel::kIntStateMapModeTimeState));
  EXPECT_EQ(3, view->getInnerMapEnv()->getCurrentModeState().mapState);

  // The init task hands the built-in document; the file wins.
  std::string builtinDocument = CZvViewHostSettings::GetBuiltinMapConfig();
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  // The file's document was built: it switches the light configuration on.
  EXPECT_TRUE(base->GetFramework()->GetStateMachine()->GetBool(vitrel::kBoolStateConfigFlag));
  EXPECT_EQ(vitrel::kFrameworkRunning, base->GetFramework()->GetLifeState());
  // Two requested task threads plus the pool's final one.
  EXPECT_TRUE(FwTestWaitFor([] { return FwTestThreadNames("Map-37-").size() == 3u; }));

  view->destroyResource();
  EXPECT_TRUE(FwTestWaitFor([] { return FwTestThreadNames("Map-37-").empty(); }));
  EXPECT_EQ(vitrel::kFrameworkConstructed, base->GetFramework()->GetLifeState());
  // The view was built on a raw pointer to base, so it is released before base is shut down and
  // dropped.
  view = nullptr;
  base->Shutdown();
  base = nullptr;
  std::string command = "rm -rf '" + dir + "'";
  EXPECT_EQ(0, system(command.c_str()));
}

}  // namespace
