#include "demo/host/demo_telemetry_scene.h"

#include <stdio.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/thread_service.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "telemetry/rlq_manager.h"
#include "telemetry/rlq_uploader.h"

namespace demo_host {

namespace {

constexpr char kTelemetryGroup[] = "mapdemo";
// The demo's group: every level recorded and uploaded, in realtime and when
// the host asks, over any network.
constexpr char kTelemetryRecords[] =
    "{\"records\":{\"mapdemo\":{\"size\":10485760,\"timing\":3,\"network\":31,\"level\":\"all\"}},"
    "\"storge\":{\"i\":{\"groups\":\"all\",\"filter-groups\":\"\"},\"w\":{\"groups\":\"all\",\"filter-groups\":\"\"},"
    "\"e\":{\"groups\":\"all\",\"filter-groups\":\"\"},\"filter-subtags\":{}}}";
constexpr char kConfirmed[] = "{\"code\":1}";
// The host's network type code for Wi-Fi, and its production environment.
constexpr int32_t kWifiType = 2;
constexpr int kProductionEnv = 2;
constexpr int kFileSize = 10240;
constexpr int kFileCount = 10;
constexpr uint64_t kGroupMask = 0xffffffffull;
constexpr uint64_t kLevelMask = 0xf8;  // debug up
constexpr int kHostUploadType = 0;
constexpr auto kIdlePoll = std::chrono::milliseconds(10);

std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

DemoTelemetryScene::DemoTelemetryScene() : server_(std::make_unique<host_network::LoopbackTileServer>()) {}

DemoTelemetryScene::~DemoTelemetryScene() {
  if (started_) rlq::RLQManager::instance().uninit();
  server_->stop();
}

bool DemoTelemetryScene::Start(const std::string& outDir, const std::string& dataFolder) {
  telemetryDir_ = outDir + "/telemetry";
  mkdir(telemetryDir_.c_str(), 0755);
  if (!server_->start()) {
    fprintf(stderr, "mapdemo: telemetry: the upload server did not start\n");
    return false;
  }
  // The server answers like the log-collection server and keeps what it
  // received, deciphered, one file per upload.
  server_->setResponder(rlq::kLogUploadPath, [this](const host_network::LoopbackRequest& request) {
    std::string content;
    host_network::LoopbackFormField(request.body, "content", &content);
    const std::string text = UrlDecode(content);
    size_t lines = text.empty() ? 0 : 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    size_t index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index = ++uploads_;
      linesReceived_ += lines;
    }
    received_.notify_all();
    std::ofstream(telemetryDir_ + "/upload_" + std::to_string(index) + ".txt") << text << "\n";
    host_network::LoopbackRoute route;
    route.body = kConfirmed;
    route.contentType = "application/json";
    return route;
  });
  lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
  relay->registerRoute(server_->baseUrl() + rlq::kLogUploadPath, lbs::network::getOrvoNetworkService());
  relay->setNetworkType(kWifiType);
  rlq::setUploadHosts({server_->baseUrl(), server_->baseUrl(), server_->baseUrl()});

  rlq::RLQManager& service = rlq::RLQManager::instance();
  service.setThreadFactory(orvo_app::ThreadService::instance(nullptr));
  service.setService(relay);
  service.setNetEnv(kProductionEnv);
  const std::string recordDir = dataFolder + "/log/rlq";
  service.init("1.1.1.1", recordDir.c_str(), recordDir.c_str(), kFileSize, kFileCount, kGroupMask, kLevelMask);
  if (service.core() == nullptr || !service.core()->hasThread()) {
    fprintf(stderr, "mapdemo: telemetry: the log-collection service did not start\n");
    return false;
  }
  started_ = true;
  service.setRecordCloudConfig(kTelemetryRecords);
  printf("mapdemo: telemetry: log collection on, records in %s, uploads to %s\n", recordDir.c_str(),
         server_->baseUrl().c_str());
  return true;
}

void DemoTelemetryScene::Log(const char* text) {
  if (!started_) return;
  rlq::RLQManager::instance().log(rlq::kLogBitInfo, 0, 1, kTelemetryGroup, "scene", __PRETTY_FUNCTION__, __LINE__,
                                  "%s", text);
  ++linesLogged_;
}

bool DemoTelemetryScene::Finish(int timeoutS) {
  if (!started_) return false;
  rlq::RLQManager& service = rlq::RLQManager::instance();
  service.uploadRecords(kHostUploadType);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    received_.wait_until(lock, deadline, [this] { return linesReceived_ >= linesLogged_; });
  }
  // The last answer still has to reach the worker, which then deletes the
  // confirmed file: wait until the uploader has nothing in flight.
  for (;;) {
    std::promise<bool> idle;
    std::future<bool> answer = idle.get_future();
    rlq::LogUploader* uploader = service.core()->uploader();
    if (!service.core()->post(
            [&idle, uploader] { idle.set_value(uploader->currentRequestId() < 0 && uploader->queuedCount() == 0); },
            0)) {
      break;
    }
    if (answer.get() || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(kIdlePoll);  // the demo's own wait for a network answer
  }
  service.uninit();
  started_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  printf("mapdemo: telemetry: %zu line(s) logged, %zu upload(s) received with %zu line(s), deciphered in %s\n",
         linesLogged_, uploads_, linesReceived_, telemetryDir_.c_str());
  return uploads_ > 0;
}

}  // namespace demo_host
