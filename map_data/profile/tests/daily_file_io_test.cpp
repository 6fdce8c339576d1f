/*
 * Follows the daily read statistics through the host's key-value store. A day's text goes into one
 * of seven slots, each made of a data key and a day key, and getRecordLocalIO later combines the
 * slots with the current period into a frequency for each owner type. The first tests check which
 * slot is chosen, which days are accepted and what a failed write leaves behind. The later ones
 * check how age lowers a frequency. Time comes from the fixture's `now`, so day numbers and ages
 * are exact.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/profile/data_profiler.h"
#include "map_data/profile/tests/profiler_test_support.h"

namespace data_profiler {
namespace {

using testing::FakeHost;
using testing::FakeProvider;

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr uint32_t kDaySeconds = 86400;
constexpr uint32_t kToday = 20000;

class DailyFileIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.alpha = 0.5f;
    host.beta = 0.2f;
    host.gamma = 0.3f;
    profiler = std::make_unique<DataProfiler>(nullptr, &host, [this]() { return now; });
    profiler->setDataProvider(FakeProvider(0));
    profiler->setLndsDataProvider(FakeProvider(1));
  }

  // Writes both keys of a slot directly, past the profiler. The default text is a valid record
  // without reads; an empty text makes a slot that has a day but no data.
  void setSlot(int slot, const std::string& day, const std::string& data = "{\"FileIO\":[]}") {
    host.store["11_" + std::to_string(slot) + "_day"] = day;
    host.store["11_" + std::to_string(slot)] = data;
  }
  std::string slotDay(int slot) { return host.get("11_" + std::to_string(slot) + "_day"); }
  std::string slotData(int slot) { return host.get("11_" + std::to_string(slot)); }

  // Builds the text with writeFileIORecord, so a slot holds the real stored format.
  static std::string fileIO(uint32_t type, uint32_t reads, uint32_t last) {
    FileIOTable table;
    table[type] = FileIORecord{type, reads, 0, 0, last, 0, 0};
    std::string text;
    writeFileIORecord(table, text);
    return text;
  }

  // One hour into day 20000. That hour comes back as the extra 3600 seconds in the ages below.
  int64_t now = static_cast<int64_t>(kToday) * kDaySeconds * kMicrosPerSecond + 3600 * kMicrosPerSecond;
  FakeHost host;
  std::unique_ptr<DataProfiler> profiler;
};

TEST_F(DailyFileIOTest, SlotChoice) {
  const std::string d = std::to_string(kToday);
  // A negative argument gives a day ahead: day(-2) is 20002.
  auto day = [](int back) { return std::to_string(kToday - back); };
  struct Case {
    const char* name;
    std::map<int, std::string> days;     // slot -> day text (with data)
    std::map<int, std::string> dayOnly;  // slot -> day text without data
    uint32_t save;
    int expected;
  };
  // The cases fix the order of choice: a slot that already has the day, then the first empty one,
  // then an expired one, then the oldest. An unreadable or future day counts as empty. In the
  // expired case days 12 and 10 back are both too old and slot 3 is taken; in the last case slot 3
  // holds the oldest day, 6 back.
  const std::vector<Case> cases = {
      {"all empty", {}, {}, kToday - 1, 1},
      {"first empty", {{1, day(2)}, {3, day(3)}}, {}, kToday - 1, 2},
      {"invalid day text is empty", {{1, day(2)}, {2, day(3) + "a"}}, {}, kToday - 1, 2},
      {"day in the future is empty", {{1, day(2)}, {2, day(-2)}}, {}, kToday - 1, 2},
      {"existing day without data", {{1, day(2)}}, {{4, day(1)}}, kToday - 1, 4},
      {"existing day with data", {{1, day(2)}, {5, day(1)}}, {}, kToday - 1, 5},
      {"leading zeros", {{1, "000" + day(3)}}, {}, kToday - 3, 1},
      {"expired before oldest",
       {{1, day(1)}, {2, day(2)}, {3, day(12)}, {4, day(3)}, {5, day(10)}, {6, day(4)}, {7, day(5)}},
       {},
       kToday - 6,
       3},
      {"oldest in the window",
       {{1, day(2)}, {2, day(0)}, {3, day(6)}, {4, day(1)}, {5, day(3)}, {6, day(4)}, {7, day(5)}},
       {},
       kToday - 7,
       3},
  };
  for (const Case& c : cases) {
    host.store.clear();
    for (const auto& slot : c.days) setSlot(slot.first, slot.second);
    for (const auto& slot : c.dayOnly) setSlot(slot.first, slot.second, "");
    // This text differs from the one setSlot writes, so the slot that was written can be
    // recognised.
    profiler->saveDailyFileIOData("{\"FileIO\":[1]}", c.save);
    EXPECT_EQ(slotData(c.expected), "{\"FileIO\":[1]}") << c.name;
    EXPECT_EQ(slotDay(c.expected), std::to_string(c.save)) << c.name;
    // Exactly one slot may change, or a day would be counted twice.
    int written = 0;
    for (int slot = 1; slot <= 7; ++slot) written += slotData(slot) == "{\"FileIO\":[1]}" ? 1 : 0;
    EXPECT_EQ(written, 1) << c.name;
  }
}

TEST_F(DailyFileIOTest, DaysOutsideTheHistoryAreNotSaved) {
  // The history covers yesterday to seven days back. Today is not finished, tomorrow is invalid,
  // and eight days back is just too old.
  for (uint32_t day : {kToday, kToday + 1, kToday - 8, kToday - 100}) {
    profiler->saveDailyFileIOData("{\"FileIO\":[]}", day);
  }
  // The day is valid here, so the empty text alone causes the refusal.
  profiler->saveDailyFileIOData("", kToday - 1);
  EXPECT_TRUE(host.store.empty());
}

TEST_F(DailyFileIOTest, HalfWrittenSlotsAreRolledBack) {
  struct Case {
    const char* failing;
    bool existing;
  };
  // Either of the two writes may fail, both in a fresh slot and in one that already has the day
  // without data.
  const Case cases[] = {{"11_1_day", false}, {"11_1", false}, {"11_1_day", true}, {"11_1", true}};
  for (const Case& c : cases) {
    host.store.clear();
    host.failingWrites.clear();
    if (c.existing) setSlot(1, std::to_string(kToday - 1), "");
    host.failingWrites[c.failing] = 1;
    profiler->saveDailyFileIOData("{\"FileIO\":[2]}", kToday - 1);
    host.failingWrites.clear();
    // Neither half of the new data is left behind.
    EXPECT_NE(slotData(1), "{\"FileIO\":[2]}") << c.failing;
    // With one half empty the slot is not taken for a complete record. An existing slot may keep
    // its old day, so it is left out of this check.
    if (!c.existing) {
      EXPECT_TRUE(slotData(1).empty() || slotDay(1).empty()) << c.failing;
    }
  }
}

TEST_F(DailyFileIOTest, UploadedPeriodIsSavedUnderItsDay) {
  const uint32_t nowSeconds = static_cast<uint32_t>(now / kMicrosPerSecond);
  struct Case {
    bool cloud;
    uint32_t uploadTime;
    const char* expectedDay;  // null: nothing saved
  };
  // Named strings, because the table keeps bare pointers into them.
  const std::string yesterday = std::to_string(kToday - 1);
  const std::string threeAgo = std::to_string(kToday - 3);
  // An upload 60 seconds ago falls on today, which is not stored, so it is saved under yesterday.
  // An upload nine days ago lies outside the history, and time 0 saves nothing.
  const Case cases[] = {
      {true, 0, nullptr},
      {true, nowSeconds - 60, yesterday.c_str()},
      {true, nowSeconds - kDaySeconds, yesterday.c_str()},
      {true, nowSeconds - 3 * kDaySeconds, threeAgo.c_str()},
      {true, nowSeconds - 9 * kDaySeconds, nullptr},
      {false, nowSeconds - 60, nullptr},
  };
  for (const Case& c : cases) {
    host.store.clear();
    // A new profiler for each case, so that cloud mode does not carry over into the last one.
    profiler = std::make_unique<DataProfiler>(nullptr, &host, [this]() { return now; });
    profiler->setDataProvider(FakeProvider(0));
    if (c.cloud) profiler->setCloudConfigFlag();
    profiler->recordDoGcRecyleTime();
    profiler->trySaveUserDataForWeightCalculation("{\"FileIO\":[]}", c.uploadTime);
    if (c.expectedDay == nullptr) {
      EXPECT_TRUE(host.store.empty()) << c.uploadTime;
    } else {
      EXPECT_EQ(slotDay(1), c.expectedDay) << c.uploadTime;
    }
  }
}

TEST_F(DailyFileIOTest, FrequenciesDecayOverSevenDays) {
  struct Case {
    int64_t age;
    float frequency;  // of owner 1: ten reads of type 2 (ratio 50), 500 / 50 = 10
  };
  // The weight falls in a line to zero at 604800 seconds, seven days. Half that age gives 10 x
  // 0.5, and double that age must not go below zero. The 0.01 is the floor each owner gets.
  const Case cases[] = {{0, 10.01f}, {302400, 5.01f}, {604800, 0.01f}, {1209600, 0.01f}};
  const int64_t base = now;
  for (const Case& c : cases) {
    profiler = std::make_unique<DataProfiler>(nullptr, &host, [this]() { return now; });
    profiler->setDataProvider(FakeProvider(0));
    // The reads are reported with the clock set back and evaluated with it restored, which gives
    // them their age.
    now = base - c.age * kMicrosPerSecond;
    FileIOEvent event;
    event.isRead = true;
    event.dataType = 2;
    for (int i = 0; i < 10; ++i) profiler->recordFileIOInner(event);
    now = base;
    veld::mapdata::UserFrequencyTable out;
    profiler->getRecordLocalIO(1, out);
    EXPECT_NEAR(out.at(1).frequency, c.frequency, 1e-4) << c.age;
    EXPECT_FLOAT_EQ(out.at(36).frequency, 0.01f) << "never read";
  }
}

TEST_F(DailyFileIOTest, HistoryCountsOnlyWithinTheDays) {
  const uint32_t nowSeconds = static_cast<uint32_t>(now / kMicrosPerSecond);
  // Type 74 belongs to 73 (ratio 10); the slot's reads count at their age.
  setSlot(1, std::to_string(kToday - 2), fileIO(74, 100, nowSeconds - 2 * kDaySeconds));
  // The age then runs from the start of the day, six days and one hour ago: 70 x 82800 / 604800 is
  // about 9.58.
  setSlot(2, std::to_string(kToday - 6), fileIO(37, 70, 0));             // no access time: the slot's day
  setSlot(3, std::to_string(kToday), fileIO(37, 1000, nowSeconds));      // today: skipped
  setSlot(4, std::to_string(kToday - 9), fileIO(37, 1000, nowSeconds));  // expired
  // Valid text without a FileIO list adds nothing and does not disturb the other slots.
  setSlot(5, std::to_string(kToday - 3), "{\"Other\":1}");

  veld::mapdata::UserFrequencyTable out;
  profiler->getRecordLocalIO(1, out);
  EXPECT_FLOAT_EQ(out.at(73).frequency, 0.01f) << "one day: the current period only";

  profiler->getRecordLocalIO(7, out);
  // 100 reads at ratio 10 make 10, and an age of two days leaves 5/7 of that.
  EXPECT_NEAR(out.at(73).frequency, 0.01f + 10.0f * 5 / 7, 1e-4);
  const float age37 = static_cast<float>(6 * kDaySeconds + 3600);
  EXPECT_NEAR(out.at(37).frequency, 0.01f + 70.0f * (604800 - age37) / 604800, 1e-3);
  EXPECT_EQ(out.at(37).lastAccessTime, (kToday - 6) * kDaySeconds);

  // `out` still holds the seven-day figures, so the return to 0.01 also shows that each call
  // starts afresh.
  profiler->getRecordLocalIO(4, out);
  EXPECT_FLOAT_EQ(out.at(37).frequency, 0.01f) << "six days back is beyond four";
  profiler->getRecordLocalIO(45, out);  // limited to 30
  EXPECT_NEAR(out.at(73).frequency, 0.01f + 10.0f * 5 / 7, 1e-4);
  profiler->getRecordLocalIO(0, out);  // taken as 1
  EXPECT_FLOAT_EQ(out.at(73).frequency, 0.01f);

  // The result has an entry for each owner, read or not, and none for a member type such as 74.
  const std::vector<int32_t> owners = {1, 36, 37, 39, 57, 58, 73, 76, 83, 93, 94, 108, 114};
  std::vector<int32_t> keys;
  for (const auto& entry : out) keys.push_back(entry.first);
  EXPECT_EQ(keys, owners);
}

}  // namespace
}  // namespace data_profiler
