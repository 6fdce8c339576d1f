// The host's network proxy, played in-process: takes the serialised request
// records that the engine hands over, performs them with libcurl on worker
// threads of its own, and reports through the proxy natives as the host
// application would: data per chunk, finish (2xx), not-modified (304),
// failure (other statuses, transport errors) or cancel.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "network/handover_record.h"
#include "network/orvo_network_service.h"

namespace host_network {

struct HostNetworkOptions {
  // Worker threads performing requests, each one request at a time: more
  // than the engine hands over to one host at once (its per-host bound), so
  // that a stalled request holds up no other of its host.
  uint32_t workers = 8;
  // Refuse every connection outside 127.0.0.0/8 and ::1.
  bool loopbackOnly = true;
  // The host's part of the engine's first-byte deadline.
  uint32_t connectTimeoutMs = 15000;
  // A transfer slower than 1 byte/s for this long fails (the engine stops
  // a stalled request at its own deadlines long before).
  uint32_t stallTimeoutS = 60;
};

class HostNetworkProxy : public lbs::network::INetworkProxyHost {
 public:
  explicit HostNetworkProxy(HostNetworkOptions options = HostNetworkOptions());
  // Cancels every queued and running request (each reported as cancelled)
  // and joins the workers.
  ~HostNetworkProxy() override;
  HostNetworkProxy(const HostNetworkProxy&) = delete;
  HostNetworkProxy& operator=(const HostNetworkProxy&) = delete;

  // Parses the record and queues it; -1 for a malformed record or after
  // shutdown began.
  int32_t requireMapDataAsyn(int32_t value, const uint8_t* record, size_t length) override;
  // The engine's cancel of a download: as cancel().
  void cancelRequest(uint64_t handle) override { cancel(handle); }

  // Cancels the request under `handle` (queued or running); false when it is
  // not known here.
  bool cancel(uint64_t handle);
  // Requests queued or running.
  size_t pending();

 private:
  struct Job {
    lbs::network::HandOverRecord record;
    std::atomic<bool> cancelled{false};
  };
  void workerLoop();
  // `curl` is the worker's handle; its open connections are reused.
  void perform(const std::shared_ptr<Job>& job, void* curl);

  HostNetworkOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<std::shared_ptr<Job>> queue_;
  std::map<uint64_t, std::shared_ptr<Job>> jobs_;  // queued and running, by handle
  std::vector<std::thread> workers_;
};

// Makes a host proxy and installs the engine's serialising proxy in front of
// it; removes it again when destroyed.
class InstalledHostNetwork {
 public:
  explicit InstalledHostNetwork(HostNetworkOptions options = HostNetworkOptions());
  ~InstalledHostNetwork();
  HostNetworkProxy& host() { return *host_; }

 private:
  std::unique_ptr<HostNetworkProxy> host_;
};

}  // namespace host_network
