// The service's process-wide state: upload switches and their marker files,
// the injected network service, the network environment and the network
// masks.
#include "telemetry/rlq_services.h"

#include <gtest/gtest.h>

#include "platform/log.h"
#include "telemetry/rlq_util.h"
#include "telemetry/tests/rlq_test_support.h"

namespace {

using rlq_test::FakeNetworkService;
using rlq_test::ScratchDir;

class RlqServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { rlq::resetServicesForTest(); }
  void TearDown() override { rlq::resetServicesForTest(); }
};

TEST_F(RlqServicesTest, MarkerFilesFollowTheSwitchesAcrossARestart) {
  ScratchDir dir;
  const std::string close = dir.path() + "/" + rlq::kCloseTaxiMarker;
  const std::string gzip = dir.path() + "/" + rlq::kGzipMarker;
  const struct {
    const char* json;
    bool taxi;
    bool gzip;
  } kTable[] = {
      {"{\"closeTaxiUpload\":\"1\"}", false, false},
      {"{\"closeTaxiUpload\":\"1\",\"useOrvoGzip\":\"1\"}", false, true},
      {"{\"closeTaxiUpload\":1,\"useOrvoGzip\":\"1\"}", true, true},  // a number is not the switch
      {"not json", true, true},                                       // unchanged
      {"{\"closeTaxiUpload\":\"0\",\"useOrvoGzip\":1}", true, false},
  };
  for (const auto& row : kTable) {
    {
      rlq::UploadSwitches switches(dir.path());
      switches.setRLQCloudConfig(row.json);
      EXPECT_EQ(row.taxi, switches.taxiUploadEnabled()) << row.json;
      EXPECT_EQ(row.gzip, switches.useGzip()) << row.json;
      EXPECT_EQ(!row.taxi, rlq::fileExists(close)) << row.json;
      EXPECT_EQ(row.gzip, rlq::fileExists(gzip)) << row.json;
    }
    rlq::UploadSwitches restarted(dir.path());
    EXPECT_EQ(row.taxi, restarted.taxiUploadEnabled()) << row.json;
    EXPECT_EQ(row.gzip, restarted.useGzip()) << row.json;
  }
}

TEST_F(RlqServicesTest, TextThatIsNoJsonStillRepairsTheMarkers) {
  ScratchDir dir;
  const std::string close = dir.path() + "/" + rlq::kCloseTaxiMarker;
  rlq::UploadSwitches switches(dir.path());  // taxi upload on: no close marker wanted
  ASSERT_TRUE(rlq::createEmptyFile(close, ""));
  switches.setRLQCloudConfig("{");
  EXPECT_FALSE(rlq::fileExists(close));
}

TEST_F(RlqServicesTest, WithoutANetworkServiceNothingIsSent) {
  platform::LogMinPriorityScope all(platform::kLogVerbose);
  platform::LogCapture capture;
  EXPECT_EQ(rlq::kNetMaskNone, rlq::networkMask());
  EXPECT_FALSE(rlq::isNetworkValid());
  orvo_app::INetworkService::RequestParams params;
  EXPECT_EQ(-1, rlq::request(params, nullptr));
  rlq::cancelRequest(3);
  EXPECT_TRUE(capture.Contains("rlq-inner", "UPLOADER request, but service empty"));
  EXPECT_TRUE(capture.Contains("rlq-inner", "UPLOADER cancelReq, but service is null"));
}

TEST_F(RlqServicesTest, NetworkTypesMapToMasks) {
  FakeNetworkService service;
  rlq::setService(&service);
  const struct {
    int32_t type;
    uint32_t mask;
    bool valid;
    bool wifi;
    bool mobile;
  } kTable[] = {
      {2, 1, true, true, false},    {3, 2, true, false, true},    {4, 4, true, false, true},
      {5, 8, true, false, true},    {6, 16, true, false, true},   {0, 32, false, false, false},
      {1, 32, false, false, false}, {7, 32, false, false, false}, {-1, 32, false, false, false},
  };
  for (const auto& row : kTable) {
    service.type = row.type;
    EXPECT_EQ(row.mask, rlq::networkMask()) << row.type;
    EXPECT_EQ(row.valid, rlq::isNetworkValid()) << row.type;
    EXPECT_EQ(row.wifi, rlq::isUsingWiFi()) << row.type;
    EXPECT_EQ(row.mobile, rlq::isUsingMobileTraffic()) << row.type;
  }
}

TEST_F(RlqServicesTest, RequestsCarryTheServiceTagAndCancelSkipsNegativeIds) {
  FakeNetworkService service;
  rlq::setService(&service);
  orvo_app::INetworkService::RequestParams params;
  params.url = "http://127.0.0.1/x";
  EXPECT_EQ(1, rlq::request(params, nullptr));
  ASSERT_EQ(1u, service.sentCount());
  EXPECT_EQ(rlq::kSendCallerTag, service.sent()[0].callerTag);
  rlq::cancelRequest(-1);
  rlq::cancelRequest(0);
  EXPECT_EQ(std::vector<int>{0}, service.cancelled());
}

TEST_F(RlqServicesTest, OnlyAnExplicitEnvironmentOneMeansTheTestHosts) {
  EXPECT_FALSE(rlq::isNetEnvTest());  // unset: production
  EXPECT_EQ(1, rlq::netEnvValue());
  rlq::initNetEnv(7);  // refused, still unset
  EXPECT_FALSE(rlq::isNetEnvTest());
  rlq::initNetEnv(2);
  EXPECT_FALSE(rlq::isNetEnvTest());
  EXPECT_EQ(2, rlq::netEnvValue());
  rlq::initNetEnv(0);  // refused, stays 2
  EXPECT_EQ(2, rlq::netEnvValue());
  rlq::initNetEnv(1);
  EXPECT_TRUE(rlq::isNetEnvTest());
}

TEST_F(RlqServicesTest, SettersStoreNullToo) {
  FakeNetworkService service;
  rlq::setService(&service);
  EXPECT_EQ(&service, rlq::getService());
  rlq::setService(nullptr);
  EXPECT_EQ(nullptr, rlq::getService());
}

}  // namespace

namespace {

int32_t gOverride = 0;
int32_t OverrideQuery() { return gOverride; }

TEST_F(RlqServicesTest, TheQaOverrideDecidesWhateverTheRealNetwork) {
  FakeNetworkService service;
  service.type = 2;  // Wi-Fi in truth
  rlq::setService(&service);
  rlq::setQaNetworkQuery(OverrideQuery);
  const struct {
    int32_t qa;
    bool valid;
    bool wifi;
    bool mobile;
  } kTable[] = {{1, false, false, false}, {2, true, true, false}, {3, true, false, true}, {9, false, false, false}};
  for (const auto& row : kTable) {
    gOverride = row.qa;
    EXPECT_EQ(row.valid, rlq::isNetworkValid()) << row.qa;
    EXPECT_EQ(row.wifi, rlq::isUsingWiFi()) << row.qa;
    EXPECT_EQ(row.mobile, rlq::isUsingMobileTraffic()) << row.qa;
  }
  gOverride = 0;
  EXPECT_TRUE(rlq::isUsingWiFi());
}

}  // namespace
