// The host's network proxy, played in-process: takes the serialised request
// records that the engine hands over, performs them with libcurl's multi
// interface on a thread of its own (every transfer at once, as an app's
// network stack does: a transfer the server holds holds up no other), and
// reports through the proxy natives as the host application would: data per
// chunk, finish (2xx), not-modified (304), failure (other statuses,
// transport errors) or cancel.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "network/handover_record.h"
#include "network/orvo_network_service.h"

namespace host_network {

struct HostNetworkOptions {
  // Transfers performed at once; later requests wait in order (0 counts as
  // 1). Far more than the engine hands over to one host at once.
  uint32_t workers = 64;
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

  // One request the proxy performs.
  struct Job;

 private:
  void loop();
  // Starts the job's transfer on the multi handle; false when it could not
  // be set up (reported as failed).
  bool start(const std::shared_ptr<Job>& job);
  // Ends a transfer the multi handle is done with, or stops a cancelled one.
  void finish(Job* job, int curlCode, bool cancelled);
  void wake();

  HostNetworkOptions options_;
  void* multi_ = nullptr;  // CURLM, used by the loop's thread only
  std::mutex mutex_;
  bool stopping_ = false;
  std::deque<std::shared_ptr<Job>> queue_;
  std::map<uint64_t, std::shared_ptr<Job>> jobs_;  // queued and running, by handle
  // The loop's own: the running transfers.
  std::map<uint64_t, std::shared_ptr<Job>> running_;
  std::thread thread_;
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
