// Upload scheduling on the core's worker: which items a timing takes, the
// foreground floor of five seconds, uploads with explicit parameters, and
// the traffic budget on mobile networks. The network service is a fake whose
// requests the test answers; the clock is the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "app/thread_service.h"
#include "telemetry/rlq_log_core.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_uploader.h"
#include "telemetry/rlq_util.h"
#include "telemetry/tests/rlq_test_support.h"

namespace {

using namespace rlq_test;  // NOLINT

// Items: level "e" on timing 1 (realtime) over every network, level "w" on
// timing 2 over Wi-Fi, group "fg" on timing 4 over every network, group
// "wifi" on timing 2 over Wi-Fi only; Pn level 1 on timing 4.
constexpr char kScheduleRecords[] =
    "{\"records\":{"
    "\"e\":{\"size\":100000,\"timing\":1,\"network\":31,\"groups\":\"all\"},"
    "\"w\":{\"size\":100000,\"timing\":2,\"network\":1,\"groups\":\"all\"},"
    "\"fg\":{\"size\":100000,\"timing\":4,\"network\":31,\"level\":\"all\"},"
    "\"wifi\":{\"size\":100000,\"timing\":2,\"network\":1,\"level\":\"all\"}},"
    "\"storge\":{\"i\":{\"groups\":\"all\",\"filter-groups\":\"\"},"
    "\"w\":{\"groups\":\"all\",\"filter-groups\":\"\"},\"e\":{\"groups\":\"all\",\"filter-groups\":\"\"}}}";
constexpr char kSchedulePn[] =
    "{\"upload\":{\"P1\":{\"size\":100000,\"timing\":4,\"network\":31,\"events\":\"all\",\"pages\":\"all\"}},"
    "\"storge\":\"all\"}";

class RlqScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rlq::resetServicesForTest();
    rlq::setThreadFactory(&threads_);
    rlq::setService(&network_);
    rlq::setUploadHosts({"http://log.test", "https://data.test", "http://testdata.test"});
    core_ = std::make_unique<rlq::LogCore>([this] { return now_.load(); });
    rlq::LogCore::Config config = rlq_test::StandardCoreConfig(dir_.path());
    core_->start(config, 0xffffffffull, 0xffffffffull);
    core_->applyRecordsConfig(kScheduleRecords);
    core_->applyPnConfig(kSchedulePn);
    // One line in each item's file (written directly: no realtime trigger).
    OnWorker(core_.get(), [this] {
      for (const char* name : {"e", "w", "fg", "wifi", "P1", "i/storage", "w/storage"}) {
        // "[time][level][group]": the item name stands in both fields.
        std::string item(name);
        item = item.substr(0, item.find('/'));
        std::string line;
        rlq::obfuscateRecord("[t][" + item + "][" + item + "] a line of " + name, &line);
        core_->recordFiles()->write(name, line);
      }
    });
  }
  void TearDown() override {
    core_.reset();
    rlq::resetServicesForTest();
    rlq::setUploadHosts({});
  }
  // Answers every request with success until the uploader sends no more;
  // the groups of the requests in order.
  std::vector<std::string> AnswerAll() {
    std::vector<std::string> groups;
    size_t& answered = answered_;
    for (;;) {
      OnWorker(core_.get(), [] {});
      std::vector<rlq_test::SentRequest> sent = network_.sent();
      if (sent.size() == answered) return groups;
      for (; answered < sent.size(); ++answered) {
        const std::string& body = sent[answered].body;
        const size_t at = body.find("&group=") + 7;
        groups.push_back(body.substr(at, body.find('&', at) - at));
        orvo_app::HttpResponse response;
        response.req_id = sent[answered].id;
        response.code = 200;
        response.body = "{\"code\":1}";
        sent[answered].callback->OnSuccess(response);
      }
    }
  }
  std::set<std::string> Sorted(std::vector<std::string> v) { return std::set<std::string>(v.begin(), v.end()); }

  orvo_app::ThreadService threads_{nullptr};
  FakeNetworkService network_;
  ScratchDir dir_;
  std::atomic<int64_t> now_{kStartUs};
  size_t answered_ = 0;
  std::unique_ptr<rlq::LogCore> core_;
};

TEST_F(RlqScheduleTest, TimingTwoAlsoTakesTheRealtimeItems) {
  core_->uploadTiming(rlq::kTimingHostA);
  EXPECT_EQ((std::set<std::string>{"e", "w", "wifi"}), Sorted(AnswerAll()));
}

TEST_F(RlqScheduleTest, ForegroundUploadsFourSecondsApartRunOnce) {
  core_->uploadTiming(rlq::kTimingForeground);
  EXPECT_EQ((std::vector<std::string>{"fg"}), AnswerAll());
  now_ += 4000000;
  OnWorker(core_.get(), [this] {
    std::string line;
    rlq::obfuscateRecord("[x][x][fg] again", &line);
    core_->recordFiles()->write("fg", line);
  });
  core_->uploadTiming(rlq::kTimingForeground);
  core_->uploadPn(rlq::kTimingForeground);  // its own floor
  EXPECT_EQ((std::vector<std::string>{"P1"}), AnswerAll());
  now_ += 1000000;
  core_->uploadTiming(rlq::kTimingForeground);
  EXPECT_EQ((std::vector<std::string>{"fg"}), AnswerAll());
}

TEST_F(RlqScheduleTest, AGroupForWifiOnlyIsSkippedOnAMobileNetwork) {
  network_.type = 3;
  core_->uploadTiming(rlq::kTimingHostA);
  // "w" and "wifi" want Wi-Fi; "e" goes within its budget (its size).
  EXPECT_EQ((std::vector<std::string>{"e"}), AnswerAll());
}

TEST_F(RlqScheduleTest, WithoutRemainingTrafficNothingOfTheItemIsCollected) {
  network_.type = 3;
  OnWorker(core_.get(), [this] { core_->uploader()->updateTrafficConfig({{"e", 0}}); });
  core_->uploadTiming(rlq::kTimingRealtime);
  EXPECT_TRUE(AnswerAll().empty());
}

TEST_F(RlqScheduleTest, AnUploadWithoutANameTakesTheFourLevelsWithTheirStorage) {
  rlq::UploadParams params;
  core_->uploadParam(params);
  const std::vector<std::string> groups = AnswerAll();
  // i/storage under "i", w and w/storage under "w", e under "e".
  EXPECT_EQ((std::vector<std::string>{"i", "w", "w", "e"}), groups);
}

TEST_F(RlqScheduleTest, NothingGoesWithoutAUsableNetwork) {
  network_.type = 0;
  core_->uploadTiming(rlq::kTimingHostA);
  core_->uploadPn(rlq::kTimingForeground);
  core_->uploadParam(rlq::UploadParams());
  EXPECT_TRUE(AnswerAll().empty());
}

}  // namespace
