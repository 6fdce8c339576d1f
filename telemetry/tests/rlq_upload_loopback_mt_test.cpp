// The whole upload path on loopback: a log call recorded for realtime upload
// goes through the relay and the host's network proxy stand-in to a loopback
// server that answers like the log-collection server; the confirmed file is
// deleted, an unconfirmed one stays.
#include <gtest/gtest.h>

#include <future>
#include <list>
#include <string>

#include "app/thread_service.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "telemetry/rlq_log_core.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_roll_file.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_uploader.h"
#include "telemetry/rlq_util.h"
#include "telemetry/tests/rlq_test_support.h"

namespace {

using host_network::LoopbackRequest;
using host_network::LoopbackRoute;
using rlq_test::kStartUs;
using rlq_test::OnWorker;
using rlq_test::UrlDecode;

constexpr int32_t kWifiType = 2;
constexpr uint32_t kBoundMs = 120000;

constexpr char kLoopbackRecords[] =
    "{\"records\":{\"nav\":{\"size\":100000,\"timing\":1,\"network\":31,\"level\":\"e\"}},"
    "\"storge\":{\"e\":{\"groups\":\"all\",\"filter-groups\":\"\"}}}";

class RlqUploadLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    relay_.registerRoute(server_.baseUrl() + rlq::kLogUploadPath, lbs::network::getOrvoNetworkService());
    relay_.setNetworkType(kWifiType);
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    rlq::resetServicesForTest();
    rlq::setThreadFactory(&threads_);
    rlq::setService(&relay_);
    rlq::setUploadHosts({server_.baseUrl(), server_.baseUrl(), server_.baseUrl()});
    core_ = std::make_unique<rlq::LogCore>([] { return kStartUs; });
    rlq::LogCore::Config config = rlq_test::StandardCoreConfig(dir_.path());
    core_->start(config, 0xffffffffull, 0xffffffffull);
    core_->applyRecordsConfig(kLoopbackRecords);
  }
  void TearDown() override {
    core_.reset();
    rlq::resetServicesForTest();
    rlq::setUploadHosts({});
    host_.reset();
    server_.stop();
  }
  std::list<rlq::RollFileInfo> NavFiles() {
    std::list<rlq::RollFileInfo> files;
    OnWorker(core_.get(), [&] { core_->recordFiles()->fetch("nav", &files, 0, 0, 0, true); });
    return files;
  }

  host_network::LoopbackTileServer server_;
  lbs::network::NetworkServiceManager relay_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  orvo_app::ThreadService threads_{nullptr};
  rlq_test::ScratchDir dir_;
  std::unique_ptr<rlq::LogCore> core_;
};

TEST_F(RlqUploadLoopbackTest, TheServerReceivesTheFormAndItsAnswerDecidesTheFile) {
  const struct {
    const char* answer;
    bool kept;
  } kTable[] = {{"{\"code\":\"1\"}", true}, {"{\"code\":1}", false}};
  size_t requests = 0;
  int64_t step = 0;
  for (const auto& row : kTable) {
    LoopbackRoute route;
    route.body = row.answer;
    route.contentType = "application/json";
    server_.setRoute(rlq::kLogUploadPath, route);
    // A new entry far enough from the last realtime trigger.
    core_ = nullptr;
    core_ = std::make_unique<rlq::LogCore>([step] { return kStartUs + step; });
    step += 10000000;
    rlq::LogCore::Config config = rlq_test::StandardCoreConfig(dir_.path());
    core_->start(config, 0xffffffffull, 0xffffffffull);
    core_->applyRecordsConfig(kLoopbackRecords);
    core_->log(rlq::kLevelError, 1, "nav", "route", 12, "void Nav::go()", "a [lane] change");
    ASSERT_TRUE(server_.waitForRequests(++requests, kBoundMs));
    const LoopbackRequest request = server_.requests().back();
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ(0u, request.body.find("mode=rlq&content="));
    std::string content;
    ASSERT_TRUE(host_network::LoopbackFormField(request.body, "content", &content));
    EXPECT_NE(std::string::npos, UrlDecode(content).find("][e][nav][route]["));
    EXPECT_NE(std::string::npos, UrlDecode(content).find("][Nav::go@12]a (lane) change"));
    std::string group;
    ASSERT_TRUE(host_network::LoopbackFormField(request.body, "group", &group));
    EXPECT_EQ("nav", group);
    // The answer reaches the worker; the file is gone only when confirmed.
    ASSERT_TRUE(rlq_test::WaitUntil([&] {
      int id = 0;
      OnWorker(core_.get(), [&] { id = core_->uploader()->currentRequestId(); });
      return id == -1;
    }));
    EXPECT_EQ(row.kept, !NavFiles().empty()) << row.answer;
  }
}

}  // namespace
