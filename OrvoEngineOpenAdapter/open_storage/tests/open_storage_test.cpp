// The open storage record cache: records written on the store thread and
// read back, the count limit, refused sizes, the directory scan, damaged and
// foreign records, keys written twice, and the record scrambler.
#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <future>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "qtk/file.h"
#include "qtk/path.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/thread/executor.h"

namespace {

// Waits until every write posted so far has run on the store's thread.
void Drain(OpenStorage& store) {
  std::promise<void> done;
  qtk::IExecutor* executor = qtk::Scheduler::GetExecutor(store.executorId());
  ASSERT_NE(executor, nullptr);
  executor->Post(new qtk::FunctionClosure([&done] { done.set_value(); }), 0);
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names = qtk::Path(dir).List();
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadRecord(OpenStorage& store, int64_t key, uint64_t* length = nullptr) {
  uint64_t n = 0;
  uint8_t* bytes = store.read(key, &n);
  if (length) *length = n;
  if (!bytes) return "<miss>";
  std::string text(reinterpret_cast<const char*>(bytes), n);
  free(bytes);
  return text;
}

class OpenStorageTest : public ::testing::Test {
 protected:
  OpenStorageConfig Config(uint16_t maxCount = 5, uint64_t maxSize = 64) {
    OpenStorageConfig config;
    config.version = 3;
    config.maxCount = maxCount;
    config.maxRecordSize = maxSize;
    config.directory = dir_.file("tiles");
    return config;
  }
  bool Write(OpenStorage& store, int64_t key, const std::string& bytes) {
    return store.write(key, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  qtk_test::TempDir dir_;
};

TEST_F(OpenStorageTest, WritesAreReadBackAndTheOldestGoesOverTheLimit) {
  OpenStorage store(kOpenStorageExecutorId + 1);
  EXPECT_FALSE(store.contains(1));  // not started: nothing answers
  EXPECT_FALSE(Write(store, 1, "x"));
  EXPECT_EQ(store.read(1, nullptr), nullptr);
  EXPECT_FALSE(store.remove(1));
  ASSERT_TRUE(store.start(Config(3, 64)));
  EXPECT_FALSE(store.start(Config(9, 9)));  // only the first start counts

  const std::string longest(64, 'L');
  EXPECT_TRUE(Write(store, 10, "first"));
  EXPECT_TRUE(Write(store, 11, longest));
  EXPECT_FALSE(Write(store, 12, longest + "!"));  // one byte over the limit
  EXPECT_FALSE(store.write(13, nullptr, 0));
  EXPECT_TRUE(Write(store, 13, "a"));
  EXPECT_TRUE(Write(store, 14, "bc"));
  Drain(store);
  // Four writes with a limit of three: the first is gone.
  EXPECT_EQ(Files(dir_.file("tiles")).size(), 3u);
  EXPECT_FALSE(store.contains(10));
  EXPECT_EQ(ReadRecord(store, 10), "<miss>");
  EXPECT_EQ(ReadRecord(store, 11), longest);
  uint64_t length = 0;
  EXPECT_EQ(ReadRecord(store, 13, &length), "a");  // short payloads round-trip
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(ReadRecord(store, 14), "bc");
  // File names carry the write time and the key, oldest first.
  const std::list<OpenStorageEntry> entries = store.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.front().key, 11);
  EXPECT_EQ(entries.front().fileName, std::to_string(entries.front().writeTime) + "_11.dat");
  EXPECT_EQ(entries.front().size, 64);

  EXPECT_TRUE(store.remove(11));
  EXPECT_TRUE(store.remove(999));  // nothing to remove: still true
  EXPECT_EQ(Files(dir_.file("tiles")).size(), 2u);
}

TEST_F(OpenStorageTest, AZeroLimitKeepsNothingAndAKeyWrittenTwiceKeepsTheNewer) {
  OpenStorage store(kOpenStorageExecutorId + 2);
  ASSERT_TRUE(store.start(Config(0)));
  Write(store, 5, "gone");
  Drain(store);
  EXPECT_TRUE(Files(dir_.file("tiles")).empty());
  EXPECT_FALSE(store.contains(5));

  OpenStorage twice(kOpenStorageExecutorId + 3);
  OpenStorageConfig config = Config(4);
  config.directory = dir_.file("twice");
  ASSERT_TRUE(twice.start(config));
  Write(twice, 7, "old payload");
  Write(twice, 7, "new payload");
  Drain(twice);
  EXPECT_EQ(ReadRecord(twice, 7), "new payload");
  EXPECT_EQ(Files(dir_.file("twice")).size(), 1u);
  EXPECT_EQ(twice.entries().size(), 1u);
}

TEST_F(OpenStorageTest, TheScanTakesNamedRecordsInNameOrder) {
  const std::string tiles = dir_.file("tiles");
  ASSERT_TRUE(qtk::Path(tiles).CreateDirectory(false));
  for (const char* name : {"10_1.dat", "9_1.dat", "abc.dat", "12_x.dat", "5_7_9.dat", "3_4.tmp"}) {
    ASSERT_TRUE(qtk_test::WriteFile(tiles + "/" + name, "xx"));
  }
  OpenStorage store(kOpenStorageExecutorId + 4);
  ASSERT_TRUE(store.start(Config(10)));
  std::vector<std::pair<int64_t, int64_t>> seen;  // (time, key)
  std::vector<std::string> names;
  for (const OpenStorageEntry& e : store.entries()) {
    seen.emplace_back(e.writeTime, e.key);
    names.push_back(e.fileName);
    EXPECT_EQ(e.size, 2);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"10_1.dat", "12_x.dat", "5_7_9.dat", "9_1.dat"}));
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{10, 1}, {12, 0}, {5, 7}, {9, 1}}));
  // A rescan rebuilds the list; the files stay.
  ASSERT_TRUE(qtk_test::WriteFile(tiles + "/1_2.dat", "y"));
  EXPECT_TRUE(store.rescan());
  EXPECT_EQ(store.entries().size(), 5u);
  EXPECT_EQ(store.entries().front().fileName, "10_1.dat");
}

TEST_F(OpenStorageTest, DamagedRecordsAreDeletedAndForeignVersionsKept) {
  OpenStorage store(kOpenStorageExecutorId + 5);
  ASSERT_TRUE(store.start(Config(10, 1 << 20)));
  Write(store, 1, "tampered payload");
  Write(store, 2, "other version");
  Write(store, 3, "cut short record");
  Write(store, 4, "claims too much");
  Drain(store);
  std::map<int64_t, std::string> paths;
  for (const OpenStorageEntry& e : store.entries()) paths[e.key] = dir_.file("tiles/" + e.fileName);

  auto patch = [](const std::string& path, long offset, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, offset, SEEK_SET);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  };
  patch(paths[1], 20, "\x7F");
  patch(paths[2], 0, std::string("\x04\x00", 2));
  ASSERT_EQ(truncate(paths[3].c_str(), 20), 0);
  patch(paths[4], 8, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8));

  uint64_t length = 0;
  EXPECT_EQ(ReadRecord(store, 1, &length), "<miss>");
  EXPECT_EQ(length, 16u);  // the header was read
  EXPECT_FALSE(qtk::PathExists(paths[1].c_str()));
  EXPECT_FALSE(store.contains(1));
  // Another version: a miss, and the record stays.
  length = 0;
  EXPECT_EQ(ReadRecord(store, 2, &length), "<miss>");
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(qtk::PathExists(paths[2].c_str()));
  EXPECT_TRUE(store.contains(2));
  // A cut file and a length beyond the file are damaged records; no buffer
  // of the claimed size is made.
  EXPECT_EQ(ReadRecord(store, 3), "<miss>");
  EXPECT_FALSE(store.contains(3));
  EXPECT_EQ(ReadRecord(store, 4), "<miss>");
  EXPECT_FALSE(store.contains(4));

  // A record written with another key text fails its check byte.
  OpenStorage foreign(kOpenStorageExecutorId + 6);
  OpenStorageConfig config = Config(10, 1 << 20);
  config.keyText = "another key text";
  ASSERT_TRUE(foreign.start(config));
  EXPECT_EQ(ReadRecord(foreign, 2), "<miss>");  // version 4 on disk now: kept
  Write(store, 8, "written with the default key");
  Drain(store);
  EXPECT_TRUE(foreign.rescan());
  EXPECT_EQ(ReadRecord(foreign, 8), "<miss>");
  EXPECT_FALSE(foreign.contains(8));
}

TEST(OpenStorageScrambleTest, RoundTripsEveryLengthAndOnlyXorsShortPayloads) {
  uint8_t key[kOpenStorageKeySize];
  OpenStorageMakeKey(kOpenStorageDefaultKeyText, key);
  for (size_t n = 0; n <= 70; ++n) {
    std::vector<uint8_t> plain(n);
    for (size_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 31 + 7);
    std::vector<uint8_t> data = plain;
    OpenStorageScramble(data.data(), n, key);
    if (n >= 4) {
      EXPECT_NE(data, plain) << n;
    }
    if (n > 0 && n < 4) {
      for (size_t k = 0; k < n; ++k) EXPECT_EQ(data[n - 1 - k], plain[n - 1 - k] ^ key[k]) << n;
    }
    OpenStorageUnscramble(data.data(), n, key);
    EXPECT_EQ(data, plain) << n;
  }
  // CRC-8 (0x31, MSB first, init 0): the check value of "123456789".
  EXPECT_EQ(OpenStorageCrc8(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xA2);
}

}  // namespace
