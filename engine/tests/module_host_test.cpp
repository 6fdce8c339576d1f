/*
 * Drives an orvo_app::ModuleHost over an AppContext and checks which modules it creates, starts
 * and hands out by id. Most paths begin with init(7), which creates the data module and installs
 * the process-wide qtk::HostHooks table; start, the service lookups and the logger entry are then
 * read back against the context's services. A recording log sink and a recording module stand in
 * for the real receivers, so the tests compare text lines, counters and thread names. Hosts and
 * contexts keep raw pointers to what is registered with them, so tests unregister objects that die
 * first, and the fixture removes the hook table after each test.
 */
#include "engine/module_host.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/default_host_services.h"
#include "app/region_checker.h"
#include "app/thread_service.h"
#include "map_data/engine/data_module.h"
#include "platform/log.h"
#include "qtk/host_hooks.h"
#include "telemetry/opt/opt_record_manager.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

// Keeps each log call as one "tag|level|text" string, so a test can compare tag, level and
// formatted message at once; module, function and line are dropped.
class ModuleHostTestSink : public qtk::IHostLogSink {
 public:
  void Log(const char* /*module*/, const char* tag, const char* /*function*/, int /*line*/, int /*reserved*/, int level,
           const char* format, ...) override {
    // vsnprintf cuts a message at 255 characters plus the terminator, so a longer line is
    // shortened in the record.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A null tag is replaced by "" because building a std::string from a null pointer is
    // undefined. Tag "tagE", level 4 and text "failed 7" give "tagE|4|failed 7".
    lines.push_back(std::string(tag != nullptr ? tag : "") + "|" + std::to_string(level) + "|" + text);
  }
  std::vector<std::string> lines;
};

// Records how the host starts it.
class ModuleHostTestModule : public orvo_app::IAppModule {
 public:
  void installHostHooks(qtk::HostHooks* /*table*/) override {}
  const char* moduleName() const override { return "test"; }
  uint64_t moduleIdentifier() const override { return 42; }
  bool start(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* callback) override {
    ++starts;
    startThread = thread;
    startCallback = callback;
    return true;
  }
  // Counted apart from start(), so a test can tell which of the two ways the host chose. Name and
  // priority are copied during the call, so the later checks don't need the thread object.
  bool startFast(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* callback) override {
    ++fastStarts;
    startThread = thread;
    startCallback = callback;
    if (thread != nullptr) {
      threadName = thread->name();
      threadPriority = thread->priority();
    }
    return true;
  }

  int starts = 0;
  int fastStarts = 0;
  orvo_app::FastMessageThread* startThread = nullptr;
  // Starts as a non-null address that is not dereferenced: a later nullptr here proves that the
  // host passed null, not that the field was left untouched.
  orvo_app::IThreadCallback* startCallback = reinterpret_cast<orvo_app::IThreadCallback*>(1);
  std::string threadName;
  // Stays -1, with threadName empty, when the module is started without a thread; the row for id 9
  // in SubModulesStartOnTheirThreads expects just these values.
  int32_t threadPriority = -1;
};

class ModuleHostTest : public ::testing::Test {
 protected:
  // The installed table is static state that outlives the fixture. Without this reset, the check
  // that Installed() is null after refused inits would depend on the test order.
  void TearDown() override { qtk::HostHooks::Install(nullptr); }

  // The host hands services out as untyped pointers, so FromFacet has to recover the DataModule
  // before the downcast. The result is null if the object is of another implementation.
  data_engine::OrvoAppDataModuleImp* dataModule(orvo_app::ModuleHost& host) {
    return dynamic_cast<data_engine::OrvoAppDataModuleImp*>(
        data_engine::DataModule::FromFacet(host.queryService(orvo_app::kServiceDataModule)));
  }

  // A member, so it outlives the hosts, which are locals of the test bodies and keep its address.
  orvo_app::AppContext context_;
};

TEST_F(ModuleHostTest, OnlyIdSevenInitialises) {
  orvo_app::ModuleHost host(&context_);
  // Ids 1 and 24 are refused here although modules registered under them can be started: init is
  // about the data module, not about registered ones.
  for (int32_t id : {0, 1, 5, 8, 24, -7}) EXPECT_FALSE(host.init(id)) << id;
  EXPECT_EQ(host.queryService(7), nullptr);
  EXPECT_EQ(qtk::HostHooks::Installed(), nullptr);

  // start before init: nothing to start, still true.
  EXPECT_TRUE(host.start(7));
  EXPECT_TRUE(host.start(3));
  // start() must not create the module as a side effect; that is left to init.
  EXPECT_EQ(host.queryService(7), nullptr);

  ASSERT_TRUE(host.init(7));
  data_engine::OrvoAppDataModuleImp* module = dataModule(host);
  ASSERT_NE(module, nullptr);
  // Creating and starting are separate steps: after init the module exists but is not running.
  EXPECT_FALSE(module->started());
  EXPECT_TRUE(host.start(7));
  EXPECT_TRUE(module->started());
  EXPECT_FALSE(host.pause(7));
  EXPECT_FALSE(host.resume(7));
  bool on = true;
  EXPECT_FALSE(host.getSwitch(5, &on));
  EXPECT_FALSE(host.setSwitch(5, true));
}

TEST_F(ModuleHostTest, DataModuleGetsTheContextServicesAndTheHookTable) {
  // Sink and checker are declared before the host, so they are destroyed after it; the services
  // hold only their addresses.
  ModuleHostTestSink sink;
  orvo_app::RegionChecker checker;
  orvo_app::AppServices& services = context_.getServices();
  services.logSink = &sink;
  services.regionChecker = &checker;
  context_.getAppInfo().language = "de";

  orvo_app::ModuleHost host(&context_);
  ASSERT_TRUE(host.init(7));
  data_engine::OrvoAppDataModuleImp* module = dataModule(host);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->logSink(), &sink);
  EXPECT_EQ(module->threadFactory(), services.messageThreadFactory);

  // HookTable is static, so the table is reached without a host object; the module and Installed()
  // must both give this same pointer.
  qtk::HostHooks* table = orvo_app::ModuleHost::HookTable();
  EXPECT_EQ(module->hostHooks(), table);
  ASSERT_EQ(qtk::HostHooks::Installed(), table);

  EXPECT_EQ(table->Entry(1), services.reserved1);
  EXPECT_EQ(table->Entry(2), static_cast<void*>(services.secondNoopService));
  EXPECT_EQ(qtk::HostHooks::GetReporter(), services.errorReporter);
  EXPECT_EQ(table->Entry(5), static_cast<void*>(services.messageThreadFactory));
  EXPECT_EQ(table->Entry(15), static_cast<void*>(services.regionChecker));
  // The entry is the address of the context's own state, not a copy, so it is valid only as long
  // as the context lives.
  EXPECT_EQ(table->Entry(18), static_cast<const void*>(&context_.moduleState()));
  for (size_t empty : {3u, 16u, 33u, 34u, 35u}) EXPECT_EQ(table->Entry(empty), nullptr) << empty;

  // The information provider holds a copy of the context's information.
  ASSERT_EQ(qtk::HostHooks::GetServiceHook(), static_cast<void*>(&orvo_app::AppInfoProvider::instance()));
  EXPECT_EQ(orvo_app::AppInfoProvider::instance().language(), "de");

  // The logger entry writes through the context's log sink; errors at 4.
  // (The data module's own initialisation lines come first.)
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  ASSERT_NE(logger, nullptr);
  // Initialisation has already written lines to the sink, so the checks count from here and not
  // from index 0.
  const size_t before = sink.lines.size();
  logger->Log(64, 0, 0x80002711u, "paas.main", "tagE", "fn", 12, "failed %d", 7);
  logger->Log(8, 0, 0x80002711u, "paas.main", "tagI", "fn", 13, "%s", "info");
  ASSERT_EQ(sink.lines.size(), before + 2);
  EXPECT_EQ(sink.lines[before], "tagE|4|failed 7");
  EXPECT_EQ(sink.lines[before + 1].substr(0, 5), "tagI|");
  // Seven characters cover the tag, the level and the closing bar, so this says that level 8 is
  // not reported as 4 without fixing which number it gets.
  EXPECT_NE(sink.lines[before + 1].substr(0, 7), "tagI|4|");
}

// With the context's default log sink, a line of the engine logger reaches
// the system log at the priority of its level, so that a log that keeps
// only warnings and above keeps the engine's warnings and errors.
TEST_F(ModuleHostTest, EngineLoggerLevelsReachTheSystemLogAtTheirPriorities) {
  orvo_app::ModuleHost host(&context_);
  ASSERT_TRUE(host.init(7));
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  ASSERT_NE(logger, nullptr);
  struct Case {
    uint32_t level;
    int prio;
  };
  // The priorities do not follow the size of the level: 8 is info while the larger 16 is debug,
  // and 64 and 128 both end as error.
  const Case cases[] = {
      {8, platform::kLogInfo},   {16, platform::kLogDebug},  {32, platform::kLogWarn},
      {64, platform::kLogError}, {128, platform::kLogError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Created after init and anew for each level, so the capture holds just the one line logged
    // below.
    platform::LogCapture capture;
    // Keeps the logger's stderr output out of the test report. Each capture has to be ended by
    // GetCapturedStderr before the next pass, since gtest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    logger->Log(c.level, 0, 4, "dbl", "leveltag", "fn", 1, "level %u", c.level);
    testing::internal::GetCapturedStderr();
    const std::vector<platform::LogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].prio, c.prio);
    EXPECT_EQ(entries[0].tag, "leveltag");
    EXPECT_EQ(entries[0].message, "level " + std::to_string(c.level));
  }
}

TEST_F(ModuleHostTest, DataParametersComeFromTheInitialisationRecord) {
  struct Case {
    const char* text3;
    const char* param2;
    const char* param3;
  } cases[] = {
      {"", "second", ""},      // no third text: the second goes to the third parameter
      {"third", "", "third"},  // else the third goes to the fourth parameter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text3);
    // A new host for each row, so nothing from the first record can reach the second.
    orvo_app::ModuleHost host(&context_);
    EngineInitParams record;
    record.text1 = "/root/";
    record.text2 = "second";
    record.text3 = c.text3;
    record.text4 = "fourth";
    record.text5 = "fifth";
    record.text6 = "sixth";
    // The record is handed over before init(7), the call that creates the module whose parameters
    // are read below.
    host.setInitRecord(record);
    ASSERT_TRUE(host.init(7));
    data_engine::DataInitParam param = dataModule(host)->dataParam();
    // Text numbers and parameter order differ: text4 becomes the online path, while text1 becomes
    // the root path.
    EXPECT_EQ(param.online_data_path, "fourth");
    EXPECT_EQ(param.root_path, "/root/");
    EXPECT_EQ(param.config_file, c.param2);
    EXPECT_EQ(param.config_data, c.param3);
    EXPECT_EQ(param.offline_data_path, "fifth");
    EXPECT_EQ(param.second_offline_data_path, "sixth");
    // None of the record's texts may end up in these fields; a text stored under the wrong name
    // would show here.
    for (const std::string* text :
         {&param.extra_path, &param.lnds_root_path, &param.lnds_config_file, &param.lnds_config_data,
          &param.lnds_offline_data_path, &param.debug_path, &param.lnds_project, &param.reserved_text}) {
      EXPECT_EQ(*text, "");
    }
    EXPECT_EQ(param.lnds_debug_switch, 0);
  }
}

TEST_F(ModuleHostTest, SubModulesStartOnTheirThreads) {
  struct Case {
    int32_t id;
    bool fast;
    const char* name;
    int32_t priority;
  } cases[] = {
      {24, true, "ORVOSTREAM", 24},
      {1, true, "OPT_THREAD", 1},
      {9, false, "", -1},
  };
  orvo_app::ModuleHost host(&context_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ModuleHostTestModule module;
    host.registerSubModule(c.id, &module);
    // The cast goes through IAppModule first because the host was given that base pointer, and a
    // base can have another address than the full object.
    EXPECT_EQ(host.queryService(c.id), static_cast<void*>(static_cast<orvo_app::IAppModule*>(&module)));
    EXPECT_TRUE(host.start(c.id));
    EXPECT_EQ(module.fastStarts, c.fast ? 1 : 0);
    EXPECT_EQ(module.starts, c.fast ? 0 : 1);
    EXPECT_EQ(module.startCallback, nullptr);
    EXPECT_EQ(module.startThread != nullptr, c.fast);
    EXPECT_EQ(module.threadName, c.name);
    EXPECT_EQ(module.threadPriority, c.priority);
    // The module dies at the end of this pass while the host lives on, so its pointer has to be
    // taken out first.
    host.registerSubModule(c.id, nullptr);
  }
}

TEST_F(ModuleHostTest, ContextNotificationsReachTheHost) {
  orvo_app::ModuleHost host(&context_);
  context_.registerModule(orvo_app::AppContext::kModuleHost, &host);
  EXPECT_EQ(context_.getService(orvo_app::kServiceDataModule), nullptr);
  context_.initModuleHost();
  context_.startModuleHost();
  data_engine::DataModule* module =
      data_engine::DataModule::FromFacet(context_.getService(orvo_app::kServiceDataModule));
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(dataModule(host)->started());
  // The host is destroyed before the fixture's context, which must not keep its address.
  context_.registerModule(orvo_app::AppContext::kModuleHost, nullptr);
}

TEST_F(ModuleHostTest, TheOperationRecordSwitchTurnsTheRegisteredModule) {
  orvo_app::ModuleHost host(&context_);
  context_.registerModule(orvo_app::AppContext::kModuleHost, &host);
  // Without the module nobody handles the switch.
  context_.setSwitch(orvo_app::kSwitchOperationRecord, true);
  EXPECT_FALSE(context_.getSwitch(orvo_app::kSwitchOperationRecord));

  stream_test::CapturingLog log;
  opt::OptRecordManagerImpl manager;
  // The log is attached before the start, so that the start task's line can be counted afterwards.
  manager.initRlqLog(&log);
  host.registerOperationRecordModule(&manager);
  EXPECT_EQ(host.queryService(orvo_app::kServiceOperationRecord),
            static_cast<void*>(static_cast<orvo_app::IAppModule*>(&manager)));
  // Ends with true on purpose: the switch is still on when the other module is registered, so the
  // false read then comes from the exchange.
  for (bool on : {true, false, true}) {
    context_.setSwitch(orvo_app::kSwitchOperationRecord, on);
    EXPECT_EQ(manager.configInterface()->enabled(), on);
    EXPECT_EQ(context_.getSwitch(orvo_app::kSwitchOperationRecord), on);
  }
  // Started on its own "OPT_THREAD"; stopping runs the start task first.
  EXPECT_TRUE(host.start(orvo_app::kServiceOperationRecord));
  manager.stop();
  EXPECT_EQ(log.count("startInner begin"), 1);
  EXPECT_EQ(manager.state(), opt::kStateStopped);
  manager.release();

  // Another module under the id takes the switch away with it.
  ModuleHostTestModule other;
  host.registerSubModule(orvo_app::kServiceOperationRecord, &other);
  EXPECT_FALSE(context_.getSwitch(orvo_app::kSwitchOperationRecord));
  host.registerSubModule(orvo_app::kServiceOperationRecord, nullptr);
  context_.registerModule(orvo_app::AppContext::kModuleHost, nullptr);
}

}  // namespace
