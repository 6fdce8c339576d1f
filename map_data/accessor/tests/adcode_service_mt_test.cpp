// The administrative-code service from several threads over the fixture's
// data directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "map_data/accessor/adcode_service.h"
#include "qtk/tests/temp_dir.h"
#include "tools/adcode_fixture/fixture_adcode_data.h"

namespace data_engine {
namespace {

constexpr int kQuestions = 200;

// Converts degrees to whole millionths, longitude first: 60.005 degrees becomes about 60005000.
// Even 180 degrees gives only 180000000, which fits an int32_t.
AdMapPoint MtPoint(double lon, double lat) {
  AdMapPoint p;
  p.x = static_cast<int32_t>(lon * 1000000.0);
  p.y = static_cast<int32_t>(lat * 1000000.0);
  return p;
}

// Lets a number of threads start together.
class StartLine {
 public:
  explicit StartLine(int count) : waiting_(count) {}
  // The last arrival brings the count to 0 and wakes the others. The count is not reset, so a
  // StartLine serves one start only.
  void arrive() {
    std::unique_lock<std::mutex> hold(mutex_);
    if (--waiting_ == 0) cv_.notify_all();
    cv_.wait(hold, [this] { return waiting_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int waiting_;
};

class AdcodeServiceMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(adcode_fixture::writeFixtureDirectory(dir_.path(), 1, nullptr));
    // The empty poster means there is no queue to hand work to.
    service_ = std::make_unique<DataAdcodeAccessorImp>(&source_, kAdcodeSourceStandard, AdcodePoster());
    ASSERT_EQ(service_->initAdcode(dir_.path().c_str()), 0);
  }
  // The declaration order matters: members are destroyed in reverse, so the service goes first,
  // then its source, and the directory with the files last.
  qtk_test::TempDir dir_;
  FileAdcodeDataSource source_;
  std::unique_ptr<DataAdcodeAccessorImp> service_;
};

TEST_F(AdcodeServiceMtTest, TwoFirstQuestionsCreateOneLookup) {
  StartLine start(2);
  // Both slots start at 1, which is neither expected result, so a call that did not store its
  // answer would show.
  int32_t results[2] = {1, 1};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      start.arrive();
      results[i] = service_->adCodeInitWithFlags(dir_.path().c_str(), kAdcodeSeparateFileFlags, 0);
    });
  }
  for (std::thread& t : threads) t.join();
  // Which thread wins is open, so the results are sorted: one call creates the look-up and returns
  // 0, the other returns -1. The question afterwards shows that the look-up works.
  std::sort(results, results + 2);
  EXPECT_EQ(results[0], -1);
  EXPECT_EQ(results[1], 0);
  AdminCodeArray array;
  EXPECT_EQ(service_->getAdmincodes(MtPoint(adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat), array), 0);
}

TEST_F(AdcodeServiceMtTest, QuestionsDuringUninitEitherAnswerOrFindNoData) {
  const AdMapPoint point = MtPoint(adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat);
  // Counts the asking threads still at work. The main thread keeps releasing the data until it
  // reaches 0, so teardown and questions overlap for the whole run.
  std::atomic<int> running{3};
  std::atomic<int> answered{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kQuestions; ++i) {
        AdminCodeArray array;
        const int32_t status = service_->getAdmincodes(point, array);
        // Two outcomes are allowed: the complete right answer, or -1 for no data. A status of 0
        // with other content falls through to the second branch and counts as wrong, which would
        // expose data released in the middle of a question.
        if (status == 0 && array.count == 1 && array.entries[0].adcode == 110102u) {
          ++answered;
        } else if (status != -1) {
          ++wrong;
        }
        AreaExtraInfo info;
        // The result is not checked; the call puts a second kind of question in competition with
        // the release.
        service_->getAreaExtraInfo(AdminCode{156, 0, 130104}, info);
      }
      --running;
    });
  }
  while (running.load() > 0) service_->uninitAdcode();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // Guards against an empty success, where each question met released data and no answer was ever
  // compared.
  EXPECT_GT(answered.load(), 0);
}

TEST_F(AdcodeServiceMtTest, OverseasLookupsFromThreeThreads) {
  // With an empty poster the first ask already answers true, so the threads start with the look-up
  // in place.
  ASSERT_TRUE(service_->overseaAdcodeIsInit());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kQuestions; ++i) {
        // Alternating countries: the decoder changes its current region.
        const bool canada = (i + t) % 2 == 0;
        AreaInfo area;
        const int32_t code = canada ? 124001001 : 840001002;
        if (service_->getAreaInfo(canada ? 124 : 840, code, area) != 0 || area.adcode != static_cast<uint32_t>(code)) {
          ++wrong;
        }
        std::vector<AdCityInfo> cities;
        if (service_->getCityInfoList(canada ? 124 : 840, &cities) != (canada ? 1 : 2)) ++wrong;
        AdminCode up;
        // This question stays on country 124 even when the one before was about 840, so the region
        // changes within a round too. Level 2 of 124001101 is 124001000.
        if (service_->getUpLevelAdCode(AdminCode{124, 0, 124001101}, 2, up) != 0 || up.adcode != 124001000u) ++wrong;
        AdminCodeArray array;
        if (service_->getAdmincodes(MtPoint(116.4, 60.005), array) != 0 || array.count != 3) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace data_engine
