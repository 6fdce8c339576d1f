// The service facade: nothing before init, the init rules, message bounds,
// the level mask, hooks through the facade, record calls, the fatal path,
// and four threads logging while an upload and a recycle run.
#include <gtest/gtest.h>
#include <stdio.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "telemetry/rlq_manager.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_uploader.h"
#include "telemetry/rlq_util.h"
#include "telemetry/tests/rlq_test_support.h"

namespace {

using namespace rlq_test;  // NOLINT

class ManagerHook : public rlq::ILogHook {
 public:
  int getType() override { return 3; }
  void onLog(const char* line, int, uint64_t) override {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

class CountingFactory : public rlq::IRecordFileFactory, public rlq::IRecordCacheItem {
 public:
  rlq::IRecordCacheItem* createCustomCacheItem(int64_t, const std::string&, bool,
                                               rlq::IRecordCleanHandler* h) override {
    handler = h;
    return this;
  }
  void onRecycleComplete(int64_t, int32_t, int32_t, uint64_t) override { ++reports; }
  void close() override {}
  rlq::IRecordCleanHandler* handler = nullptr;
  std::atomic<int> reports{0};
};

void ManagerDrain(rlq::RLQManager* manager) {
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  ASSERT_TRUE(manager->core()->post([&] { done.set_value(); }, 0));
  ASSERT_EQ(std::future_status::ready, ended.wait_for(rlq_test::kWaitBound));
}

class RlqManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rlq::resetServicesForTest();
    manager_ = std::make_unique<rlq::RLQManager>([] { return kStartUs; });
    manager_->setThreadFactory(&threads_);
  }
  void TearDown() override {
    manager_.reset();
    rlq::resetServicesForTest();
  }
  void Init(uint64_t levelMask = 192) {
    const std::string rlqDir = dir_.path() + "/rlq";
    manager_->init("1.1.1.1", rlqDir.c_str(), rlqDir.c_str(), 10240, 10, 0xffffffffull, levelMask);
  }

  orvo_app::ThreadService threads_{nullptr};
  ScratchDir dir_;
  std::unique_ptr<rlq::RLQManager> manager_;
};

TEST_F(RlqManagerTest, BeforeInitNothingHappens) {
  manager_->log(rlq::kLogBitError, 0, 1, "grp", nullptr, "void f()", 1, "%s", "nothing");
  manager_->record(1, 0, "g", nullptr, "b", "p", "e", "%s", "nothing");
  manager_->uploadRecords(0);
  manager_->setRecordLogLevelMask(0xff);
  EXPECT_EQ("", manager_->getSaveDir());
  EXPECT_EQ("", manager_->getFilePrefix());
  EXPECT_EQ(0u, manager_->getRecordLogLevelMask());
  EXPECT_EQ(nullptr, manager_->core());
  EXPECT_STREQ("16.10.0.891", manager_->getVersion());
}

TEST_F(RlqManagerTest, InitRulesAndTheShiftedLevelMask) {
  const std::string rlqDir = dir_.path() + "/rlq";
  manager_->init("1.1.1.1", rlqDir.c_str(), rlqDir.c_str(), 10240, 0, 0xff, 192);  // no files: refused
  EXPECT_EQ(nullptr, manager_->core());
  manager_->init("1.1.1.1", nullptr, rlqDir.c_str(), 10240, 10, 0xff, 192);
  EXPECT_EQ(nullptr, manager_->core());
  Init();
  ASSERT_NE(nullptr, manager_->core());
  EXPECT_EQ(24u, manager_->getRecordLogLevelMask());
  EXPECT_EQ(rlqDir, manager_->getSaveDir());
  rlq::LogCore* first = manager_->core();
  manager_->init("2.2.2.2", "/elsewhere", "/elsewhere", 1, 1, 0, 0);  // running: ignored
  EXPECT_EQ(first, manager_->core());
  EXPECT_EQ("1.1.1.1", manager_->getFilePrefix());
  manager_->setRecordLogLevelMask(0xf8);
  EXPECT_EQ(0x1fu, manager_->getRecordLogLevelMask());
  manager_->uninit();
  EXPECT_EQ(nullptr, manager_->core());
  Init();  // may start again
  EXPECT_NE(nullptr, manager_->core());
}

TEST_F(RlqManagerTest, DebugMessagesAreKeptWholeOthersAreCut) {
  Init(0xffff);
  ManagerHook hook;
  manager_->addLogHook(&hook);
  const std::string longText(10000, 'q');
  manager_->log(rlq::kLogBitDebug, 0, 1, "grp", "t", "void f()", 1, "%s", longText.c_str());
  manager_->log(rlq::kLogBitError, 0, 1, "grp", "t", "void f()", 1, "%s", longText.c_str());
  manager_->wlog(rlq::kLogBitInfo, 0, 1, "grp", nullptr, "void f()", 1, u"wide %d %s", 7, u"\u00e9");
  ManagerDrain(manager_.get());
  const std::vector<std::string> lines = hook.take();
  ASSERT_EQ(3u, lines.size());
  const auto messageOf = [](const std::string& line) { return line.substr(line.find("@1]") + 3); };
  EXPECT_EQ(longText, messageOf(lines[0]));
  EXPECT_EQ(std::string(4095, 'q'), messageOf(lines[1]));
  EXPECT_EQ("wide 7 \xC3\xA9", messageOf(lines[2]));
  EXPECT_NE(std::string::npos, lines[2].find("[i][grp][]"));  // a null subtag is empty
  manager_->removeLogHook(3);
  manager_->log(rlq::kLogBitError, 0, 1, "grp", "t", "void f()", 1, "gone");
  ManagerDrain(manager_.get());
  EXPECT_EQ(3u, hook.take().size());
}

TEST_F(RlqManagerTest, RecordTypesMapToPnLevels) {
  const struct {
    int type;
    int level;
  } kTable[] = {{1, 1}, {7, 7}, {0, 0}, {8, 0}, {0x100000, 8}, {0x100001, 9}, {-1, 0}};
  for (const auto& row : kTable) EXPECT_EQ(row.level, rlq::pnLevelOfRecordType(row.type)) << row.type;
  const struct {
    int bit;
    int level;
  } kLevels[] = {{8, 1}, {16, 2}, {32, 4}, {64, 8}, {128, 16}, {256, 32}, {4, 0}, {0, 0}};
  for (const auto& row : kLevels) EXPECT_EQ(row.level, rlq::internalLevelOf(row.bit)) << row.bit;
}

TEST_F(RlqManagerTest, DebugGroupConfigRefusesAnEmptyText) {
  EXPECT_EQ("configJson is empty", manager_->debugGroupConfig(""));
  EXPECT_EQ("configJson is empty", manager_->debugGroupConfig(nullptr));
}

class RecordingZye : public rlq::IZye {
 public:
  void report(int kind, const char* message) override {
    fprintf(stderr, "zye saw kind %d: %s\n", kind, message);
    fflush(stderr);
  }
};

TEST(RlqManagerDeathTest, FatalReportsToTheHostThenAborts) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  RecordingZye zye;
  EXPECT_DEATH(
      {
        rlq::RLQManager manager;
        manager.setZYE(&zye);
        manager.fatal(0, 0, 0, 0, 0, "boom %d", 42);
      },
      "zye saw kind 16: boom 42");
  rlq::resetServicesForTest();
}

TEST_F(RlqManagerTest, FourThreadsLogWhileAnUploadAndARecycleRun) {
  FakeNetworkService network;
  CountingFactory files;
  manager_->setService(&network);
  manager_->setFileFactory(&files);
  rlq::setUploadHosts({"http://log.test", "http://data.test", "http://testdata.test"});
  Init(0xffff);
  manager_->setRecordCloudConfig(
      "{\"records\":{\"e\":{\"size\":100000,\"timing\":3,\"network\":31,\"groups\":\"all\"}},"
      "\"storge\":{\"e\":{\"groups\":\"all\",\"filter-groups\":\"\"},"
      "\"i\":{\"groups\":\"all\",\"filter-groups\":\"\"}}}");
  constexpr int kThreads = 4;
  constexpr int kCalls = 2000;
  std::vector<std::thread> loggers;
  for (int t = 0; t < kThreads; ++t) {
    loggers.emplace_back([this, t, &files] {
      for (int i = 0; i < kCalls; ++i) {
        manager_->log(i % 2 == 0 ? rlq::kLogBitError : rlq::kLogBitInfo, 0, 1, "grp", "mt", "void f()", i,
                      "thread %d call %d", t, i);
        if (i == kCalls / 2) manager_->uploadRecords(0);
        if (i == kCalls / 2 && t == 1) files.handler->recycle(1, 0, 0, false);
      }
    });
  }
  for (std::thread& t : loggers) t.join();
  ManagerDrain(manager_.get());
  EXPECT_GE(network.sentCount(), 1u);
  EXPECT_EQ(1, files.reports.load());
  // Answer what was sent while the loggers wrote; the files it confirmed go.
  for (const rlq_test::SentRequest& sent : network.sent()) {
    orvo_app::HttpResponse response;
    response.req_id = sent.id;
    response.code = 200;
    response.body = "{\"code\":1}";
    sent.callback->OnSuccess(response);
  }
  ManagerDrain(manager_.get());
  manager_->uninit();
  rlq::setUploadHosts({});
}

}  // namespace
