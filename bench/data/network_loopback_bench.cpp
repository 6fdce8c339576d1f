// Requests per second through the whole network path on loopback: relay ->
// engine network service -> host network proxy (libcurl) -> loopback tile
// server and back, with 1 and 8 requests in flight. Each iteration runs
// kNetBenchRequests requests of a kNetBenchBodyBytes body.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"

namespace {

constexpr int kNetBenchRequests = 200;
constexpr size_t kNetBenchBodyBytes = 16 * 1024;
constexpr uint32_t kNetBenchWorkers = 8;
constexpr char kNetBenchPath[] = "/ws/render/bmd/tile/";

// Counts finished requests; lets the sender wait for a free slot.
class InFlight : public orvo_app::IHttpResponseCallback {
 public:
  void OnSuccess(orvo_app::HttpResponse& r) override { done(r.body.size() == kNetBenchBodyBytes); }
  void OnFailure(int, int, int, const std::string&) override { done(false); }
  void waitBelow(int limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return inFlight_ < limit; });
    ++inFlight_;
  }
  void waitAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return inFlight_ == 0; });
  }
  int failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 private:
  void done(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    --inFlight_;
    if (!ok) ++failures_;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  int inFlight_ = 0;
  int failures_ = 0;
};

void BM_LoopbackRequests(benchmark::State& state) {
  const int concurrency = static_cast<int>(state.range(0));
  host_network::LoopbackTileServer server;
  if (!server.start()) {
    state.SkipWithError("loopback server did not start");
    return;
  }
  host_network::LoopbackRoute route;
  route.body.assign(kNetBenchBodyBytes, 'x');
  server.setRoute(kNetBenchPath, route);
  lbs::network::OrvoServiceInitParams hosts;
  hosts.httpRenderHost = hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = server.baseUrl() + "/";
  hosts.m5Host = server.baseUrl();
  lbs::network::initOrvoNetworkService(hosts);
  auto* relay = lbs::network::NetworkServiceManager::instance();
  relay->registerRoute(server.baseUrl() + kNetBenchPath, lbs::network::getOrvoNetworkService());
  host_network::HostNetworkOptions options;
  options.workers = kNetBenchWorkers;
  auto host = std::make_unique<host_network::InstalledHostNetwork>(options);
  orvo_app::INetworkService::RequestParams p;
  p.url = server.baseUrl() + kNetBenchPath + "?version=1&tileType=4&tileId=1";
  InFlight flight;
  // Opens the workers' connections before timing: the server's small listen
  // backlog can make a burst of first connections wait for a retry.
  for (uint32_t i = 0; i < kNetBenchWorkers; ++i) {
    flight.waitBelow(static_cast<int>(kNetBenchWorkers));
    relay->send(p, &flight, nullptr, 0);
  }
  flight.waitAll();
  for (auto _ : state) {
    for (int i = 0; i < kNetBenchRequests; ++i) {
      flight.waitBelow(concurrency);
      relay->send(p, &flight, nullptr, 0);
    }
    flight.waitAll();
  }
  if (flight.failures() != 0) state.SkipWithError("requests failed");
  state.SetItemsProcessed(state.iterations() * kNetBenchRequests);
  state.counters["req_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kNetBenchRequests), benchmark::Counter::kIsRate);
  host.reset();
  server.stop();
}
BENCHMARK(BM_LoopbackRequests)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
