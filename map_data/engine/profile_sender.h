// Sends the data profiler's profile documents to the profile collector: a
// POST of the document (JSON) through the application layer's network
// service (the host's network proxy) to the collector's URL, the host of
// the key "ozk.profile" followed by "ws/mapdata/profile/". A document counts
// as sent only when the collector answers 2xx; without a network service or
// a configured host, or on any failure, the answer is false and the
// profiler keeps its statistics for the next upload.
//
// send blocks its caller (the profiler's thread) until the answer, a
// failure or the wait's limit; the network service's own deadlines end a
// stalled request well before the limit. cancel ends a send under way and
// refuses the sends that follow (the data engine's stop).
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvo_app {
class INetworkService;
}  // namespace orvo_app

namespace data_engine {

constexpr const char* kProfileHostKey = "ozk.profile";
constexpr const char* kProfilePath = "ws/mapdata/profile/";
// The longest a send waits for its answer.
constexpr uint32_t kProfileSendWaitMs = 30000;

class ProfileDocumentSender {
 public:
  // `network` answers the service to send through (null: none).
  explicit ProfileDocumentSender(std::function<orvo_app::INetworkService*()> network);
  ~ProfileDocumentSender();
  ProfileDocumentSender(const ProfileDocumentSender&) = delete;
  ProfileDocumentSender& operator=(const ProfileDocumentSender&) = delete;

  // True once the collector took the document.
  bool send(const std::string& document);
  // Ends a send under way (it answers false) and refuses later ones until
  // resume.
  void cancel();
  void resume();

  // The collector's URL; empty when no host is configured.
  static std::string collectorUrl(orvo_app::INetworkService* network);

 private:
  struct Exchange;
  class Callback;

  std::function<orvo_app::INetworkService*()> network_;
  std::mutex mutex_;
  std::shared_ptr<Exchange> current_;
  bool cancelled_ = false;
};

}  // namespace data_engine
