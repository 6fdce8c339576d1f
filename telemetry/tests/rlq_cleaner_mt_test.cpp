// The record directory's cleaner with a recording file factory: what a
// normal and a one-key recycle delete, and what they report.
#include <gtest/gtest.h>

#include <future>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "telemetry/rlq_cleaner.h"
#include "telemetry/rlq_log_core.h"
#include "telemetry/rlq_roll_file.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_util.h"
#include "telemetry/tests/rlq_test_support.h"

namespace {

using rlq_test::ScratchDir;
using rlq_test::kStartUs;
using rlq_test::OnWorker;
using rlq_test::UrlDecode;

// The field order must match the arguments of onRecycleComplete, because the recorder fills a
// report by position.
struct Report {
  int64_t sequence;
  int32_t first;
  int32_t second;
  uint64_t freed;
};

// Reports are appended under the mutex because the callback can come from the worker while the
// test thread polls reportCount(). Tests read reports directly only once WaitForReport has seen
// the entry.
class RecordingItem : public rlq::IRecordCacheItem {
 public:
  void onRecycleComplete(int64_t sequence, int32_t first, int32_t second, uint64_t freed) override {
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back({sequence, first, second, freed});
  }
  // This only counts and frees nothing: the item is a member of the factory, so a delete here
  // would corrupt the fixture.
  void close() override { ++closed; }
  size_t reportCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return reports.size();
  }
  std::mutex mutex;
  std::vector<Report> reports;
  std::atomic<int> closed{0};
};

class RecordingFactory : public rlq::IRecordFileFactory {
 public:
  // Every call hands out the same embedded item, so ownership stays with the factory and the
  // factory must outlive whoever holds the pointer. The arguments are kept so that a test can
  // check the registration and drive the handler itself.
  rlq::IRecordCacheItem* createCustomCacheItem(int64_t key, const std::string& directory, bool external,
                                               rlq::IRecordCleanHandler* h) override {
    this->key = key;
    this->directory = directory;
    this->external = external;
    handler = h;
    return &item;
  }
  RecordingItem item;
  int64_t key = -1;
  std::string directory;
  bool external = true;
  rlq::IRecordCleanHandler* handler = nullptr;
};

class RlqCleanerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The services come before the core because a core started without a thread factory has no
    // worker. The reset first clears what an earlier test left behind.
    rlq::resetServicesForTest();
    rlq::setThreadFactory(&threads_);
    rlq::setFileFactory(&factory_);
    core_ = std::make_unique<rlq::LogCore>();
    rlq::LogCore::Config config;
    config.maxFileCount = 10;
    config.singleFileMaxSize = 100;  // every 60-byte line rolls to a new file
    config.filePrefix = "p";
    config.recordDirectory = dir_.path() + "/rlq";
    core_->start(config, 0xff, 0xff);
    // Three files of each name: two closed, one being written.
    OnWorker(core_.get(), [this] {
      // Three rounds over three names give nine files of 60 bytes, 540 bytes in all. Each round
      // writes its own letter.
      for (int i = 0; i < 3; ++i) {
        for (const char* name : {"i", "i/storage", "paas.main/log"}) {
          core_->recordFiles()->write(name, std::string(60, 'a' + i));
        }
      }
    });
  }
  void TearDown() override {
    // The core goes first, while the services and factories it was started with are still in
    // place.
    core_.reset();
    rlq::resetServicesForTest();
  }
  // Listed and current files of a name.
  std::vector<std::string> Files(const std::string& name) {
    // The closed files come first and the one being written last, so with three files index 2 is
    // the current one. The lambda may fill this local by reference only because OnWorker waits for
    // the step to end.
    std::vector<std::string> out;
    OnWorker(core_.get(), [&] {
      rlq::RollFile* file = core_->recordFiles()->rollFileFor(name);
      for (const auto& f : file->files()) out.push_back(f.path);
      if (!file->current().path.empty()) out.push_back(file->current().path);
    });
    return out;
  }
  bool WaitForReport(size_t count) {
    return rlq_test::WaitUntil([&] { return factory_.item.reportCount() >= count; });
  }

  orvo_app::ThreadService threads_{nullptr};
  RecordingFactory factory_;
  ScratchDir dir_;
  std::unique_ptr<rlq::LogCore> core_;
};

TEST_F(RlqCleanerTest, TheRecordDirectoryIsRegistered) {
  ASSERT_NE(nullptr, core_->cleaner());
  // The recorder starts with key -1 and external true, so 0 and false can only come from a real
  // registration call.
  EXPECT_EQ(0, factory_.key);
  EXPECT_EQ(dir_.path() + "/rlq", factory_.directory);
  EXPECT_FALSE(factory_.external);
  EXPECT_EQ(core_->cleaner(), factory_.handler);
  core_.reset();
  EXPECT_EQ(1, factory_.item.closed.load());
}

TEST_F(RlqCleanerTest, ANormalRecycleDeletesOnlyClosedLocalFiles) {
  const std::vector<std::string> storage = Files("i/storage");
  ASSERT_EQ(3u, storage.size());
  // The numbers 77, 3 and 4 are arbitrary but distinct, so a swapped or dropped value shows up in
  // the report. The last argument selects the normal recycle.
  factory_.handler->recycle(77, 3, 4, false);
  ASSERT_TRUE(WaitForReport(1));
  const Report r = factory_.item.reports[0];
  EXPECT_EQ(77, r.sequence);
  EXPECT_EQ(3, r.first);
  EXPECT_EQ(4, r.second);
  // Two closed files of 60 bytes each, all from "i/storage"; the other two names keep their three
  // files.
  EXPECT_EQ(120u, r.freed);
  EXPECT_FALSE(rlq::fileExists(storage[0]));
  EXPECT_FALSE(rlq::fileExists(storage[1]));
  EXPECT_TRUE(rlq::fileExists(storage[2]));  // being written
  EXPECT_EQ(3u, Files("i").size());
  EXPECT_EQ(3u, Files("paas.main/log").size());
}

TEST_F(RlqCleanerTest, AOneKeyRecycleDeletesEveryFile) {
  // The paths are collected beforehand, since the lists no longer name the files once they are
  // deleted.
  std::vector<std::string> all;
  for (const char* name : {"i", "i/storage", "paas.main/log"}) {
    for (std::string& p : Files(name)) all.push_back(std::move(p));
  }
  factory_.handler->recycle(1, 0, 0, true);
  ASSERT_TRUE(WaitForReport(1));
  EXPECT_EQ(9u * 60, factory_.item.reports[0].freed);
  for (const std::string& p : all) EXPECT_FALSE(rlq::fileExists(p)) << p;
  // The next line starts a new file.
  OnWorker(core_.get(), [this] { core_->recordFiles()->write("i", "after"); });
  // One file, not four: the recycle also emptied the list in memory, and the write opened a fresh
  // current file.
  EXPECT_EQ(1u, Files("i").size());
}

TEST_F(RlqCleanerTest, ACancelBeforeTheTaskStartsChangesNothing) {
  // A cancel with no task running must not stick to the next one, so the recycle still frees the
  // full 120 bytes.
  factory_.handler->cancel();
  factory_.handler->recycle(2, 0, 0, false);
  ASSERT_TRUE(WaitForReport(1));
  EXPECT_EQ(120u, factory_.item.reports[0].freed);
}

TEST_F(RlqCleanerTest, ACancelledRecycleReportsTheBytesFreedSoFar) {
  // The cancel arrives while the task deletes: the report must match what is
  // gone from the disk.
  std::vector<std::string> all;
  for (const char* name : {"i", "i/storage", "paas.main/log"}) {
    for (std::string& p : Files(name)) all.push_back(std::move(p));
  }
  // The thread fires cancels in bursts of 1000 until a report exists, so one can land between any
  // two deletions. The freed total is therefore not fixed: it may be anything from 0 to 540.
  std::thread canceller([this] {
    rlq_test::WaitUntil([this] {
      for (int i = 0; i < 1000; ++i) factory_.handler->cancel();
      return factory_.item.reportCount() >= 1;
    });
  });
  factory_.handler->recycle(3, 0, 0, true);
  ASSERT_TRUE(WaitForReport(1));
  canceller.join();
  // Each missing path counts 60 bytes, so the expected sum comes from the disk and not from the
  // cleaner's own count.
  uint64_t gone = 0;
  for (const std::string& p : all) gone += rlq::fileExists(p) ? 0 : 60;
  EXPECT_EQ(gone, factory_.item.reports[0].freed);
}

TEST(RlqCleanerAloneTest, WithoutAWorkerARecycleDoesNothing) {
  rlq::Cleaner cleaner("/nonexistent", nullptr);
  cleaner.recycle(1, 0, 0, true);  // logs, no crash, no report
  cleaner.cancel();
  SUCCEED();
}

}  // namespace
