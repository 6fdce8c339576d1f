// The application context: module look-up order, notifications, switches,
// the region hand-over, the main-thread forwarder and the default services.
#include "app/app_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cloud_config_service.h"
#include "app/default_host_services.h"
#include "network/network_service_manager.h"
#include "qtk/tests/fresh_process.h"

namespace {

// A scripted module: it logs init and start calls as "name.init(id)", offers the pairs put into
// `services` and handles at most one switch id. The log and the service pointers belong to the
// test; without a log the calls leave no trace.
class CtxTestModule : public orvo_app::IContextModule {
 public:
  explicit CtxTestModule(std::vector<std::string>* log = nullptr, std::string name = "") : log_(log), name_(name) {}
  bool init(int32_t id) override {
    if (log_ != nullptr) log_->push_back(name_ + ".init(" + std::to_string(id) + ")");
    return true;
  }
  bool start(int32_t id) override {
    if (log_ != nullptr) log_->push_back(name_ + ".start(" + std::to_string(id) + ")");
    return true;
  }
  void* queryService(int32_t id) override {
    for (auto& s : services)
      if (s.first == id) return s.second;
    return nullptr;
  }
  bool setSwitch(int32_t id, bool on) override {
    // Returning false means "not mine" and lets the context go on to the next module; it does not
    // report the switch as off.
    if (id != handledSwitch) return false;
    switchValue = on;
    return true;
  }
  bool getSwitch(int32_t id, bool* on) override {
    // A declined query leaves *on as the caller set it.
    if (id != handledSwitch) return false;
    *on = switchValue;
    return true;
  }

  std::vector<std::pair<int32_t, void*>> services;
  // Matches none of the ids the tests use, so a module declines their switches until the test
  // picks one.
  int32_t handledSwitch = -1;
  bool switchValue = false;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(AppContextTest, GetServiceAsksModulesInAscendingIdOrder) {
  // Test-only service ids: one that two modules offer, one that only one
  // offers and one that none offers.
  constexpr int32_t kShared = 40;
  constexpr int32_t kOnlyOne = 41;
  constexpr int32_t kNobody = 42;
  orvo_app::AppContext ctx;
  // Only the addresses matter: three distinct pointers that tell which module answered.
  int low = 0, high = 0, only = 0;
  CtxTestModule m2, m7, m9;
  m7.services = {{kShared, &low}};
  m9.services = {{kShared, &high}, {kOnlyOne, &only}};
  // Registered out of order: the lower module id still wins.
  ctx.registerModule(9, &m9);
  ctx.registerModule(7, &m7);
  ctx.registerModule(2, &m2);
  // Module 2 is asked first and offers nothing, then 7 answers with &low before 9 is reached.
  EXPECT_EQ(ctx.getService(kShared), &low);
  EXPECT_EQ(ctx.getService(kOnlyOne), &only);
  EXPECT_EQ(ctx.getService(kNobody), nullptr);
  EXPECT_TRUE(ctx.moduleState().hasService(kOnlyOne));
  EXPECT_FALSE(ctx.moduleState().hasService(kNobody));
  // Registering again under an id replaces the module.
  CtxTestModule replacement;
  ctx.registerModule(7, &replacement);
  // The replacement under 7 offers nothing, so the look-up goes on to 9 and finds &high. Getting
  // &low here would mean that the old module was still being asked.
  EXPECT_EQ(ctx.getService(kShared), &high);
}

TEST(AppContextTest, NotificationsReachTheirModuleWithTheirServiceIds) {
  orvo_app::AppContext ctx;
  std::vector<std::string> log;
  // Nothing registered yet: every notification does nothing.
  ctx.initStorageModule();
  ctx.initModuleHost();
  ctx.startMapModule();
  // Ids 0, 1 and 2 are the places of the host, storage and map modules. The notifications above
  // must cope with all three being empty.
  EXPECT_EQ(ctx.module(0), nullptr);
  EXPECT_EQ(ctx.module(1), nullptr);
  EXPECT_EQ(ctx.module(2), nullptr);

  CtxTestModule host(&log, "host"), storage(&log, "storage"), map(&log, "map");
  ctx.registerModule(0, &host);
  ctx.registerModule(1, &storage);
  ctx.registerModule(2, &map);
  ctx.initStorageModule();
  ctx.startStorageModule();
  ctx.initModuleHost();
  ctx.startModuleHost();
  ctx.initMapModule();
  ctx.startMapModule();
  // One call may carry several service ids: storage is told 0, 24 and 1, in that order, first for
  // init and then for start. The host gets only 7 and the map only 5. Comparing the whole log
  // fixes the order as well as the content.
  EXPECT_EQ(log, std::vector<std::string>({"storage.init(0)", "storage.init(24)", "storage.init(1)", "storage.start(0)",
                                           "storage.start(24)", "storage.start(1)", "host.init(7)", "host.start(7)",
                                           "map.init(5)", "map.start(5)"}));
}

TEST(AppContextTest, SwitchesGoToTheFirstModuleThatHandlesThem) {
  orvo_app::AppContext ctx;
  CtxTestModule a, b;
  b.handledSwitch = 5;
  ctx.registerModule(3, &a);
  ctx.registerModule(4, &b);
  // Module 4 handles this switch and its stored value is still false. The caller gets the same
  // false for switch 6 below, which no module handles, so the result cannot tell "off" from
  // "unknown".
  EXPECT_FALSE(ctx.getSwitch(5));
  ctx.setSwitch(5, true);
  // Module 3 is asked first and declines, so the value has to travel on to module 4.
  EXPECT_TRUE(b.switchValue);
  EXPECT_TRUE(ctx.getSwitch(5));
  EXPECT_FALSE(ctx.getSwitch(6));  // nobody handles it
}

// Answers with whatever `inside` holds and records each pair it is given, longitude first, so a
// test can count the queries and check the argument order.
class CtxTestRegionChecker : public orvo_app::IRegionChecker {
 public:
  bool inAnyRegion(double lon, double lat) override {
    asked.push_back({lon, lat});
    return inside;
  }
  void setLocation(double lon, double lat) override { located.push_back({lon, lat}); }
  bool inside = false;
  std::vector<std::pair<double, double>> asked;
  std::vector<std::pair<double, double>> located;
};

TEST(AppContextTest, RegionHandOver) {
  orvo_app::AppContext ctx;
  CtxTestRegionChecker checker;
  // The context reaches the checker through this service slot; it is a plain pointer to a local of
  // the test.
  ctx.getServices().regionChecker = &checker;

  struct Case {
    int32_t type;
    const char* code;
    double lat, lon;
    bool inside;
    bool accepted;
    const char* script;
    const char* country;
  };
  // Type 1 is accepted only when both coordinates are within range and the checker says inside.
  // The other types are accepted even with `inside` false. Type 0 fills in "hans" and "CN", type 2
  // only "US", and types 1 and 7 leave both texts empty.
  const Case cases[] = {
      {0, "110000", 39.9, 116.4, false, true, "hans", "CN"},
      {2, "US-CA", 37.0, -122.0, false, true, "", "US"},
      {1, "810000", 22.3, 114.2, true, true, "", ""},
      {1, "820000", 22.3, 114.2, false, false, "", ""},   // outside both regions
      {1, "820000", 22.3, 200.0, true, false, "", ""},    // longitude beyond 180
      {1, "820000", -190.0, 114.2, true, false, "", ""},  // latitude beyond 180
      {7, "xx", 0, 0, false, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.code + " lon " + std::to_string(c.lon));
    // Mark the fields so that an untouched record is visible.
    orvo_app::AppInfo& info = ctx.getAppInfo();
    info.regionType = 99;
    info.regionCode = info.script = info.country = info.regionExtra = "old";
    checker.inside = c.inside;
    // Latitude comes first here, whereas the checker and setLocation take the longitude first;
    // swapping the two would still compile.
    ctx.setRegion(c.type, c.code, c.lat, c.lon);
    if (c.accepted) {
      EXPECT_EQ(info.regionType, c.type);
      EXPECT_EQ(info.regionCode, c.code);
      EXPECT_EQ(ctx.regionCode(), c.code);
      EXPECT_EQ(info.script, c.script);
      EXPECT_EQ(info.country, c.country);
      // Accepting a region also empties the texts it has no value for, so nothing of the previous
      // region lingers.
      EXPECT_EQ(info.regionExtra, "");
    } else {
      // A refused region must leave the whole record alone; a half-written one would mix two
      // regions.
      EXPECT_EQ(info.regionType, 99);
      EXPECT_EQ(info.regionCode, "old");
      EXPECT_EQ(info.script, "old");
      EXPECT_EQ(info.country, "old");
      EXPECT_EQ(info.regionExtra, "old");
    }
  }
  // The checker is asked only for type 1 within range (2 cases).
  EXPECT_EQ(checker.asked.size(), 2u);
  ctx.setLocation(114.2, 22.3);
  ASSERT_EQ(checker.located.size(), 1u);
  EXPECT_EQ(checker.located[0], std::make_pair(114.2, 22.3));
}

// Takes every task but only stores it with its delay, so the test decides when it runs. Its own
// address serves as a recognisable owner thread.
class CtxTestTarget : public orvo_app::ITaskTarget {
 public:
  bool post(orvo_app::IWorkHandler* task, uint32_t delayMs) override {
    posted.push_back({task, delayMs});
    return true;
  }
  void* ownerThread() override { return this; }
  std::vector<std::pair<orvo_app::IWorkHandler*, uint32_t>> posted;
};

TEST(AppContextTest, MainThreadForwarderPassesTasksOnlyOnceATargetIsSet) {
  orvo_app::AppContext ctx;
  orvo_app::MainThreadForwarder* fwd = ctx.mainThreadForwarder();
  bool ran = false;
  orvo_app::FunctionTask* task = new orvo_app::FunctionTask([&ran] { ran = true; });
  // The forwarder calls itself available even without a target, so only the result of post tells
  // whether a task was taken.
  EXPECT_TRUE(fwd->isAvailable());
  EXPECT_EQ(fwd->ownerThread(), nullptr);
  EXPECT_FALSE(fwd->post(task, 0));  // nobody takes it: still ours
  CtxTestTarget target;
  ctx.setMainThreadTarget(&target);
  EXPECT_EQ(fwd->ownerThread(), &target);
  EXPECT_TRUE(fwd->post(task, 25));
  ASSERT_EQ(target.posted.size(), 1u);
  EXPECT_EQ(target.posted[0].first, task);
  EXPECT_EQ(target.posted[0].second, 25u);
  // The target merely stored the task, so the test runs it by hand.
  task->run(nullptr);
  EXPECT_TRUE(ran);
}

TEST(AppContextTest, DefaultsFillEveryNonReservedSlot) {
  // The shared instance, not a local context: what is changed here is seen by later tests in the
  // same process.
  orvo_app::AppContext& ctx = orvo_app::AppContext::get();
  EXPECT_EQ(&ctx, &orvo_app::AppContext::get());
  const orvo_app::AppServices& s = ctx.getServices();
  EXPECT_NE(s.logSink, nullptr);
  EXPECT_EQ(s.reserved1, nullptr);
  EXPECT_NE(s.errorReporter, nullptr);
  EXPECT_EQ(s.errorReporter->Query(), 0);
  EXPECT_NE(s.secondNoopService, nullptr);
  EXPECT_NE(s.assetsReader, nullptr);
  EXPECT_NE(s.imageDecoder, nullptr);
  EXPECT_NE(s.deviceInfo, nullptr);
  EXPECT_NE(s.eighthService, nullptr);
  EXPECT_EQ(s.reserved8, nullptr);
  // The slot must hold the network singleton itself; a second manager would keep separate state.
  EXPECT_EQ(s.networkService, lbs::network::NetworkServiceManager::instance());
  EXPECT_NE(s.eleventhService, nullptr);
  EXPECT_NE(s.cloudConfigService, nullptr);
  EXPECT_NE(s.themeColorTokenService, nullptr);
  EXPECT_NE(s.fifteenthService, nullptr);
  ASSERT_NE(s.messageThreadFactory, nullptr);
  EXPECT_EQ(s.messageThreadFactory, orvo_app::ThreadService::current());
  EXPECT_NE(s.clockService, nullptr);
  // The thread service's main executor posts through this context's forwarder.
  EXPECT_EQ(s.messageThreadFactory->mainExecutor()->target(), ctx.mainThreadForwarder());
  EXPECT_EQ(ctx.getAppInfo().language, "zh-Hans");
  EXPECT_EQ(ctx.getAppInfo().regionType, 0);
  ctx.setRootPath("/data/orvo");
  EXPECT_EQ(ctx.getAppInfo().rootPath, "/data/orvo");
}

TEST(DefaultCloudConfigServiceTest, KnowsOnlyTtsAndEnginePos) {
  orvo_app::DefaultCloudConfigService svc;
  std::string text = "untouched";
  // Near misses of "tts" in case, length and prefix show that keys are compared whole and exactly.
  const char* refused[] = {"TTS", "ttsx", "tt", "", "engine_render"};
  for (const char* key : refused) {
    EXPECT_FALSE(svc.getDefaultValue(key, &text)) << key;
    // A refusal must not write to the caller's text.
    EXPECT_EQ(text, "untouched") << key;
  }
  EXPECT_FALSE(svc.getDefaultValue(nullptr, &text));
  ASSERT_TRUE(svc.getDefaultValue("tts", &text));
  EXPECT_EQ(text, "{\"online_tts_switch\":1,\"play_network_timeout\":1200}");

  struct Listener : orvo_app::ICloudConfigListener {
    void onCloudConfigChanged(const std::string&) override {}
  } listener;
  // The controller's section has no effect until the host installs its own service.
  EXPECT_FALSE(svc.subscribe("engine_render", &listener, 296));
  EXPECT_TRUE(svc.subscribe("engine_pos", &listener, 0));
  EXPECT_TRUE(svc.subscribe("engine_pos", &listener, 0));
  // Subscribing the same listener to the same section again succeeds without adding an entry, so
  // the single unsubscribe below brings the count to 0.
  EXPECT_EQ(svc.subscriberCount(), 1u);
  EXPECT_TRUE(svc.unsubscribe(&listener));
  EXPECT_EQ(svc.subscriberCount(), 0u);
}

TEST(AppInfoProviderTest, AnswersFromItsSnapshot) {
  // Before any module was initialised (a fresh copy of the program).
  qtktest::ExpectInFreshProcess([] {
    const std::string language = orvo_app::AppInfoProvider::instance().language();
    return language == "zh-Hans" ? std::string() : "first language " + language;
  });
  orvo_app::AppInfoProvider& provider = orvo_app::AppInfoProvider::instance();
  orvo_app::AppInfo info;
  info.language = "en";
  info.regionType = 2;
  info.regionCode = "US-CA";
  info.country = "US";
  provider.refresh(info);
  // refresh must have copied the record, so this later change stays invisible until the next
  // refresh.
  info.language = "changed later";
  EXPECT_EQ(provider.language(), "en");
  EXPECT_EQ(provider.regionType(), 2);
  std::string code, script, country, extra;
  provider.regionTexts(&code, &script, &country, &extra);
  EXPECT_EQ(code, "US-CA");
  EXPECT_EQ(script, "");
  EXPECT_EQ(country, "US");
  EXPECT_EQ(extra, "");
}

// The data engine's two answers: none until the host gives them, kept over
// a new snapshot, gone again after clearAnswers.
TEST(AppInfoProviderTest, AnswersTheDataEngineOnlyWhatTheHostGave) {
  // A provider of its own instead of the shared instance, so that no answer set elsewhere can be
  // seen here.
  orvo_app::AppInfoProvider provider;
  // Starts true while the answer given below is false, so reading false later proves that the call
  // stored the answer.
  bool on = true;
  std::string text = "untouched";
  EXPECT_FALSE(provider.internationalMapSwitch(&on));
  EXPECT_FALSE(provider.laneContentText(&text));
  EXPECT_EQ(text, "untouched");
  provider.setInternationalMapSwitch(false);
  provider.setLaneContentText("lane");
  provider.refresh(orvo_app::AppInfo());
  ASSERT_TRUE(provider.internationalMapSwitch(&on));
  EXPECT_FALSE(on);
  ASSERT_TRUE(provider.laneContentText(&text));
  EXPECT_EQ(text, "lane");
  provider.clearAnswers();
  EXPECT_FALSE(provider.internationalMapSwitch(&on));
  EXPECT_FALSE(provider.laneContentText(&text));
}

}  // namespace
