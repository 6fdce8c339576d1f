// The operation-record module: hand-off of records to the stream recorder,
// upload selection by mask, new files, its module texts and lifecycle.
#include "telemetry/opt/opt_record_manager.h"

#include <gtest/gtest.h>
#include <string.h>

#include <future>
#include <string>
#include <utility>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "telemetry/opt/tests/opt_test_support.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace opt {
namespace {

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// The recorder's own limit on a payload.
constexpr uint32_t kRecorderPayloadMax = 500000;

std::unique_ptr<IOptRecord> RecordOf(OptRecordManagerImpl& manager, uint8_t main, uint8_t sub, uint32_t size) {
  std::unique_ptr<IOptRecord> record = manager.createRecord();
  record->setMainType(main);
  record->setSubType(sub);
  record->getBuffer()->reserve(size);
  if (size > 0) memset(record->getBuffer()->data(), 'r', size);
  return record;
}

TEST(OptRecordManagerTest, RecordsReachTheRecorderWithinTheLimitAndItsAnswerIsReturned) {
  opt_test::KeepingStream stream;
  stream.limit = kRecorderPayloadMax;
  OptRecordManagerImpl manager;
  // Without a recorder a record is released and counts as handed on.
  EXPECT_TRUE(manager.record(RecordOf(manager, 1, 2, 10)));
  manager.initOrvoStream(&stream);
  struct Case {
    uint32_t size;
    uint32_t recorderLimit;
    bool result;
  };
  const Case cases[] = {
      {0, kRecorderPayloadMax, false},  // empty: released, not handed on
      {1, kRecorderPayloadMax, true},
      {kRecorderPayloadMax, kRecorderPayloadMax, true},
      {kRecorderPayloadMax + 1, kRecorderPayloadMax, false},  // the recorder's refusal is the answer
      {kRecordPayloadMax, kRecorderPayloadMax, false},
      {kRecordPayloadMax, UINT32_MAX, true},       // exactly the manager's limit is handed on
      {kRecordPayloadMax + 1, UINT32_MAX, false},  // above it: never handed on
  };
  for (const Case& c : cases) {
    stream.limit = c.recorderLimit;
    EXPECT_EQ(manager.record(RecordOf(manager, 3, 4, c.size)), c.result) << c.size;
    std::vector<opt_test::KeepingStream::Recorded> got = stream.takeRecords();
    ASSERT_EQ(got.size(), c.result ? 1u : 0u) << c.size;
    if (!got.empty()) {
      EXPECT_EQ(got[0].mainType, 3);
      EXPECT_EQ(got[0].subType, 4);
      EXPECT_EQ(got[0].bytes, std::string(c.size, 'r'));
    }
  }
  EXPECT_FALSE(manager.record(nullptr));

  // A map document moved into a record arrives as it was built.
  std::unique_ptr<IOptRecordMap> map = manager.createRecordMap();
  map->putBool("a", true);
  std::unique_ptr<IOptRecord> record = manager.createRecord();
  record->setMainType(9);
  ASSERT_TRUE(map->moveTo(record->getBuffer()));
  EXPECT_TRUE(manager.record(std::move(record)));
  std::vector<opt_test::KeepingStream::Recorded> got = stream.takeRecords();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, "\x81\xa1\x61\xc3");
}

TEST(OptRecordManagerTest, MasksSelectStreamsAndEntriesReplaceTheirMainType) {
  struct Case {
    const char* name;
    mask_param_t mask;
    std::vector<mask_param_entry_t> entries;
    Pairs expected;
  };
  Pairs all64;  // every sub type of main type 64
  for (uint16_t sub = 0; sub < 128; ++sub) all64.emplace_back(64, sub);
  std::vector<Case> cases;
  {
    Case c{"entry replaces main bit 3", {}, {{3, 0, 0b101}}, {{3, 0}, {3, 2}}};
    c.mask.lowMainMask = 1ull << 3;
    cases.push_back(c);
  }
  cases.push_back({"entry without main bit", {}, {{3, 0, 0b101}}, {{3, 0}, {3, 2}}});
  cases.push_back({"main type 200 ignored", {}, {{200, ~0ull, ~0ull}}, {}});
  {
    Case c{"high main bit 0 selects all of 64", {}, {}, all64};
    c.mask.highMainMask = 1;
    cases.push_back(c);
  }
  cases.push_back({"high sub mask, later entry wins", {}, {{5, 1, 0}, {5, 1ull << 63, 1}}, {{5, 0}, {5, 127}}});
  for (Case& c : cases) {
    opt_test::KeepingStream stream;
    OptRecordManagerImpl manager;
    manager.initOrvoStream(&stream);
    c.mask.entries = c.entries.data();
    c.mask.count = static_cast<uint8_t>(c.entries.size());
    std::unique_ptr<IOptRecordUploaderHandle> handle = manager.createUploaderHandle();
    EXPECT_EQ(handle->requestUpload(0, 0, c.mask), IOptRecordUploaderHandle::kHandedOn) << c.name;
    EXPECT_EQ(stream.uploads, c.expected) << c.name;
  }

  OptRecordManagerImpl bare;
  mask_param_t everything;
  everything.lowMainMask = ~0ull;
  EXPECT_EQ(bare.triggerOrvoStreamUpload(everything), IOptRecordUploaderHandle::kNoStream);
}

TEST(OptRecordManagerTest, NewFilesAndFileStreamsAndLogLines) {
  stream_test::CapturingLog log;
  opt_test::KeepingStream stream;
  OptRecordManagerImpl manager;
  manager.initRlqLog(&log);
  EXPECT_FALSE(manager.startNewFile(3, 7));
  manager.initOrvoStream(&stream);
  EXPECT_TRUE(manager.startNewFile(3, 7));
  EXPECT_EQ(stream.newFiles, (Pairs{{3, 7}}));
  EXPECT_EQ(log.count("startNewFile is called maintype is 3, subtype is 7"), 2);
  EXPECT_EQ(log.count("startNewFile orvostream is called maintype is 3, subtype is 7"), 1);
  EXPECT_TRUE(log.any("initOrvoStream is called"));
  for (const stream_test::LogLine& line : log.lines) {
    EXPECT_EQ(line.level, kLogLevelDebug);
    EXPECT_EQ(line.subtag, kLogSubtag);
  }

  char dir[] = "/tmp/opt_manager_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/f.dat";
  EXPECT_EQ(manager.openFileStream(1, path.c_str(), "wb", 16), nullptr);
  std::unique_ptr<IOptFileStream> file = manager.openFileStream(0, path.c_str(), "wb", 16);
  ASSERT_NE(file, nullptr);
  std::unique_ptr<IOptRecordFile> records = manager.createRecordFile();
  records->setStream(std::move(file));
  std::unique_ptr<IOptRecord> record = RecordOf(manager, 1, 1, 3);
  EXPECT_EQ(records->writeRecord(record.get(), false), 1 + 1 + 3 + 3);
  records.reset();
  unlink(path.c_str());
  rmdir(dir);
}

TEST(OptRecordManagerTest, ModuleTextsConfigurationAndLifecycle) {
  stream_test::CapturingLog log;
  OptRecordManagerImpl manager;
  EXPECT_STREQ(manager.moduleName(), "OptRecord");
  EXPECT_STREQ(manager.versionText(), "10.0.10.1");
  EXPECT_STREQ(manager.configInterface()->configVersion(), "10.0.10.1");
  EXPECT_EQ(manager.moduleIdentifier(), kModuleIdentifier);
  EXPECT_EQ(static_cast<IOptRecordManager*>(&manager), manager.recordManager());
  OptRecordConfig config;
  config.minutes = 10080;
  EXPECT_TRUE(manager.configInterface()->setConfig(config));
  EXPECT_EQ(manager.configInterface()->config().minutes, 10080);
  EXPECT_FALSE(manager.configInterface()->enabled());
  manager.configInterface()->enable(1);
  EXPECT_TRUE(manager.configInterface()->enabled());

  manager.initRlqLog(&log);
  EXPECT_EQ(manager.state(), kStateCreated);
  orvo_app::FastMessageThread thread("OPT_THREAD", 1, nullptr);
  EXPECT_TRUE(manager.startFast(&thread, nullptr));
  // The start task ran once a task posted after it has run.
  std::promise<void> behind;
  auto task = std::make_unique<orvo_app::FunctionTask>([&behind] { behind.set_value(); });
  ASSERT_TRUE(thread.post(task.get()));
  (void)task.release();
  behind.get_future().wait();
  EXPECT_EQ(manager.state(), kStateStarted);
  EXPECT_EQ(log.count("startInner begin"), 1);
  manager.stop();
  EXPECT_EQ(manager.state(), kStateStopped);
  EXPECT_EQ(manager.networkService(), nullptr);
  // A stopped thread takes no start task; the module stays stopped.
  EXPECT_TRUE(manager.startFast(&thread, nullptr));
  manager.release();
  EXPECT_EQ(manager.state(), kStateCreated);
  EXPECT_TRUE(log.any("release is called"));
}

}  // namespace
}  // namespace opt
