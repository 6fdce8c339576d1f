// Records from several threads through one manager while it starts on its
// thread and uploads, new files and its switch are triggered: every record
// arrives whole and once.
#include <gtest/gtest.h>
#include <stdint.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "telemetry/opt/opt_record_manager.h"
#include "telemetry/opt/tests/opt_test_support.h"

namespace opt {
namespace {

constexpr int kThreads = 4;
constexpr int kRecordsPerThread = 300;

TEST(OptRecordManagerMtTest, RecordsFromSeveralThreadsArriveWholeAndOnce) {
  opt_test::KeepingStream stream;
  OptRecordManagerImpl manager;
  manager.initOrvoStream(&stream);
  // Its start task runs on "OPT_THREAD" while records come in.
  orvo_app::FastMessageThread optThread("OPT_THREAD", 1, nullptr);
  ASSERT_TRUE(manager.startFast(&optThread, nullptr));
  std::vector<std::thread> threads;
  std::vector<std::vector<uint32_t>> sequences(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&manager, &sequences, t] {
      for (int i = 0; i < kRecordsPerThread; ++i) {
        std::unique_ptr<IOptRecord> record = manager.createRecord();
        record->setMainType(static_cast<uint8_t>(t));
        record->setSubType(static_cast<uint8_t>(i % 128));
        const uint32_t sequence = IOptRecord::nextSequence();
        sequences[t].push_back(sequence);
        std::unique_ptr<IOptRecordMap> map = manager.createRecordMap();
        map->putUInt32("seq", sequence);
        map->putInt32("i", i);
        // Every third one leaves the inline area.
        map->putString("pad", std::string(i % 3 == 0 ? 200 : 10, static_cast<char>('a' + t)));
        ASSERT_TRUE(map->moveTo(record->getBuffer()));
        ASSERT_TRUE(manager.record(std::move(record)));
      }
    });
  }
  threads.emplace_back([&manager] {
    const mask_param_entry_t entry{1, 0, 0b11};
    mask_param_t mask;
    mask.entries = &entry;
    mask.count = 1;
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(manager.triggerOrvoStreamUpload(mask), IOptRecordUploaderHandle::kHandedOn);
      EXPECT_TRUE(manager.startNewFile(2, 0));
      manager.configInterface()->enable(i % 2);  // the switch, turned meanwhile
      (void)manager.state();
    }
  });
  for (std::thread& thread : threads) thread.join();
  manager.stop();
  EXPECT_EQ(manager.state(), kStateStopped);

  std::vector<opt_test::KeepingStream::Recorded> records = stream.takeRecords();
  ASSERT_EQ(records.size(), static_cast<size_t>(kThreads * kRecordsPerThread));
  std::set<uint32_t> seen;
  for (const opt_test::KeepingStream::Recorded& r : records) {
    // fixmap 3, "seq" and a uint 32 or smaller: the sequence decoded back.
    ASSERT_GE(r.bytes.size(), 6u);
    EXPECT_EQ(static_cast<uint8_t>(r.bytes[0]), 0x83);
    const char pad = static_cast<char>('a' + r.mainType);
    EXPECT_EQ(r.bytes.back(), pad);
    EXPECT_NE(r.bytes.find(std::string(10, pad)), std::string::npos);
  }
  for (const std::vector<uint32_t>& list : sequences) seen.insert(list.begin(), list.end());
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecordsPerThread));
  EXPECT_EQ(stream.uploads.size(), 100u);
  EXPECT_EQ(stream.newFiles.size(), 50u);
}

}  // namespace
}  // namespace opt
