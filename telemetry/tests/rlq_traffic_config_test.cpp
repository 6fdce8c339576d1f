// The mobile-traffic budget file: fit tests, day changes, the saved line
// (golden), and what a damaged or foreign file does.
#include "telemetry/rlq_traffic_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/tests/app_scratch_dir.h"
#include "platform/log.h"
#include "telemetry/rlq_util.h"

namespace {

class TrafficConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orvo_app::testing::MakeScratchDir("rlq_traffic_test");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/tra.cfg";
  }
  void TearDown() override { ASSERT_TRUE(orvo_app::testing::RemoveScratchDir(dir_)); }

  rlq::TrafficConfig Make() {
    return rlq::TrafficConfig([this] { return today_; });
  }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  std::string path_;
  rlq::TrafficConfig::MonthDay today_{5, 4};
};

TEST_F(TrafficConfigTest, NoBudgetMeansExceeded) {
  rlq::TrafficConfig traffic = Make();
  traffic.init(dir_);
  EXPECT_TRUE(traffic.isExceeded("map", 1, true));
  EXPECT_TRUE(traffic.isExceeded("map", 0, false));
  EXPECT_EQ(traffic.getRemainSize("map"), 0u);
  traffic.updateMaxSizes({{"map", 1000}});
  EXPECT_TRUE(traffic.isExceeded("other", 1, false)) << "a name without a budget sends nothing";
  EXPECT_TRUE(traffic.isExceeded("", 1, false));
  EXPECT_FALSE(rlq::fileExists(path_ + ".tmp"));
}

TEST_F(TrafficConfigTest, PayloadsFitTheRemainingBudget) {
  rlq::TrafficConfig traffic = Make();
  traffic.init(dir_);
  traffic.updateMaxSizes({{"map", 1000}});
  traffic.addUploaded("map", 900);
  EXPECT_FALSE(traffic.isExceeded("map", 100, false));
  EXPECT_TRUE(traffic.isExceeded("map", 101, false));
  EXPECT_TRUE(traffic.isExceeded("map", UINT64_MAX, false)) << "no overflow";
  EXPECT_EQ(traffic.getRemainSize("map"), 100u);
  traffic.updateMaxSizes({{"map", 800}, {"P1", 5}});
  EXPECT_EQ(traffic.getRemainSize("map"), 0u) << "over budget leaves nothing";
  EXPECT_EQ(traffic.items().at("map").uploaded, 900u) << "a new budget keeps today's count";
  EXPECT_EQ(traffic.getRemainSize("P1"), 5u);
  traffic.addUploaded("unknown", 5);
  EXPECT_EQ(traffic.items().count("unknown"), 0u);
}

TEST_F(TrafficConfigTest, TheSavedTableIsOneLineInNameOrder) {
  rlq::TrafficConfig traffic = Make();
  traffic.init(dir_);
  traffic.updateMaxSizes({{"paas.main", 5000000000ull}, {"P3", 2048}, {"map", 1000}});
  traffic.addUploaded("map", 7);
  EXPECT_EQ(Read(),
            "{\"date\":{\"month\":5,\"day\":4},\"traffic\":["
            "{\"name\":\"P3\",\"maxSize\":2048,\"uploaded\":0},"
            "{\"name\":\"map\",\"maxSize\":1000,\"uploaded\":7},"
            "{\"name\":\"paas.main\",\"maxSize\":5000000000,\"uploaded\":0}]}");
  rlq::TrafficConfig again = Make();
  again.init(dir_);
  EXPECT_EQ(again.items().size(), 3u);
  EXPECT_EQ(again.items().at("paas.main").maxSize, 5000000000ull) << "64-bit budgets survive a reload";
  EXPECT_EQ(again.items().at("map").uploaded, 7u);
}

TEST_F(TrafficConfigTest, ANewDayResetsTheCounters) {
  Write(R"({"date":{"month":5,"day":3},"traffic":[{"name":"map","maxSize":1000,"uploaded":900}]})");
  rlq::TrafficConfig traffic = Make();
  traffic.init(dir_);
  EXPECT_EQ(traffic.items().at("map").uploaded, 0u);
  EXPECT_EQ(traffic.date().day, 4);
  EXPECT_EQ(Read(), R"({"date":{"month":5,"day":4},"traffic":[{"name":"map","maxSize":1000,"uploaded":0}]})");
  traffic.addUploaded("map", 300);
  EXPECT_FALSE(traffic.refreshDate());
  today_ = {6, 4};
  EXPECT_FALSE(traffic.isExceeded("map", 1000, true)) << "the fit test can refresh first";
  EXPECT_EQ(traffic.items().at("map").uploaded, 0u);
}

TEST_F(TrafficConfigTest, DamagedFiles) {
  platform::LogCapture log;
  const struct {
    const char* text;
    bool kept;  // the file is still there after init
    size_t items;
  } kTable[] = {
      {R"({"traffic":[{"name":"map","maxSize":1}]})", false, 0},                          // no date
      {R"({"date":{"month":13,"day":1},"traffic":[]})", false, 0},                        // no such month
      {R"({"date":{"month":"5","day":4},"traffic":[]})", false, 0},                       // a text
      {R"({"date":{"month":5,"day":4},"traffic":{}})", false, 0},                         // not an array
      {R"({"date":{"month":5,"day":4},"traffic":[{"name":"","maxSize":1}]})", false, 0},  // nothing valid
      {R"({"date":{"month":5,"day":4},"traffic":[]})", true, 0},
      {R"({"date":{"month":5,"day":4},"traffic":[{"name":"a","maxSize":-1},{"name":"b","maxSize":2},)"
       R"({"name":"b","maxSize":3},{"name":"c"},{"name":"d","maxSize":"4"},{"name":"e","maxSize":1,"uploaded":-2}]})",
       true, 1},
      {"{\"date\":{\"month\":5,\"day\":4},\"traffic\":[{\"name\":\"a\",\"maxSize\":9}]}\nsecond line", true, 1},
      {"not json", true, 0},
  };
  for (const auto& row : kTable) {
    Write(row.text);
    rlq::TrafficConfig traffic = Make();
    traffic.init(dir_);
    EXPECT_EQ(rlq::fileExists(path_), row.kept) << row.text;
    EXPECT_EQ(traffic.items().size(), row.items) << row.text;
  }
  EXPECT_TRUE(log.Contains("rlq-inner", "exceeds one line:second line"));
  Write(R"({"date":{"month":5,"day":4},"traffic":[{"name":"b","maxSize":2},{"name":"b","maxSize":3}]})");
  rlq::TrafficConfig traffic = Make();
  traffic.init(dir_);
  EXPECT_EQ(traffic.items().at("b").maxSize, 2u) << "a repeated name keeps the first";
}

}  // namespace
