#include "devkit/tile_server/host_network_proxy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <string>
#include <utility>

namespace host_network {

namespace {

constexpr long kHttpOkFirst = 200;
constexpr long kHttpOkLast = 299;
constexpr uint8_t kLoopbackFirstOctet = 127;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isLoopback(const struct sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == kLoopbackFirstOctet;
  }
  if (addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(addr);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
  }
  return false;
}

curl_socket_t openLoopbackSocket(void*, curlsocktype purpose, struct curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN || !isLoopback(&address->addr)) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

struct Transfer {
  CURL* curl = nullptr;
  uint64_t handle = 0;
  std::atomic<bool>* cancelled = nullptr;
  bool ended = false;  // the engine no longer knows the request
  bool lengthSent = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  // Bodies of unsuccessful statuses are not delivered.
  if (code < kHttpOkFirst || code > kHttpOkLast) return n;
  if (!t->lengthSent) {
    // The declared length, when the response has one, before the first
    // bytes; not for an encoded body, whose declared length is not that of
    // the bytes delivered.
    t->lengthSent = true;
    curl_off_t length = -1;
    struct curl_header* encoding = nullptr;
    const bool encoded = curl_easy_header(t->curl, "Content-Encoding", 0, CURLH_HEADER, -1, &encoding) == CURLHE_OK &&
                         encoding != nullptr && strcmp(encoding->value, "identity") != 0;
    if (!encoded && curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
      lbs::network::nativeReceiveContentLength(t->handle, static_cast<uint64_t>(length));
    }
  }
  if (!lbs::network::nativeReceiveNetData(reinterpret_cast<const uint8_t*>(data), n, t->handle)) {
    t->ended = true;
    return 0;  // aborts the transfer
  }
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancelled->load() ? 1 : 0;
}

bool safeHeaderText(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

}  // namespace

HostNetworkProxy::HostNetworkProxy(HostNetworkOptions options) : options_(options) {
  initCurlOnce();
  if (options_.workers == 0) options_.workers = 1;
  for (uint32_t i = 0; i < options_.workers; ++i) workers_.emplace_back([this] { workerLoop(); });
}

HostNetworkProxy::~HostNetworkProxy() {
  std::deque<std::shared_ptr<Job>> queued;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queued.swap(queue_);
    for (auto& entry : jobs_) entry.second->cancelled.store(true);
    for (auto& job : queued) jobs_.erase(job->record.handle);
  }
  wake_.notify_all();
  for (auto& job : queued) lbs::network::nativeCancelDownLoad(job->record.handle, 0, 0, 0);
  for (std::thread& w : workers_) w.join();
}

int32_t HostNetworkProxy::requireMapDataAsyn(int32_t, const uint8_t* record, size_t length) {
  auto job = std::make_shared<Job>();
  if (!lbs::network::parseHandOverRecord(record, length, &job->record) || job->record.url.empty()) return -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return -1;
    jobs_[job->record.handle] = job;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return 0;
}

bool HostNetworkProxy::cancel(uint64_t handle) {
  std::shared_ptr<Job> queuedJob;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = jobs_.find(handle);
    if (it == jobs_.end()) return false;
    it->second->cancelled.store(true);
    for (auto q = queue_.begin(); q != queue_.end(); ++q) {
      if ((*q)->record.handle == handle) {
        queuedJob = *q;
        queue_.erase(q);
        jobs_.erase(it);
        break;
      }
    }
  }
  // A running job reports its own cancel when the transfer stops.
  if (queuedJob != nullptr) lbs::network::nativeCancelDownLoad(handle, 0, 0, 0);
  return true;
}

size_t HostNetworkProxy::pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.size();
}

void HostNetworkProxy::workerLoop() {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    perform(job, curl.get());
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.erase(job->record.handle);
  }
}

void HostNetworkProxy::perform(const std::shared_ptr<Job>& job, void* curlHandle) {
  const lbs::network::HandOverRecord& r = job->record;
  std::string url = r.url;
  std::string query = lbs::network::encodeQuery(r.urlParams);
  if (!query.empty()) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += query;
  }
  CURL* curl = static_cast<CURL*>(curlHandle);
  if (curl == nullptr) {
    lbs::network::nativeFailedDownLoad(r.handle, 0, 0, 0, 0);
    return;
  }
  // Clears the options of the last request; open connections stay.
  curl_easy_reset(curl);
  Transfer t;
  t.curl = curl;
  t.handle = r.handle;
  t.cancelled = &job->cancelled;
  struct curl_slist* headers = nullptr;
  for (const auto& h : r.headers) {
    // An entry that could inject a line or field is dropped.
    if (h.first.empty() || !safeHeaderText(h.first) || !safeHeaderText(h.second) ||
        h.first.find(':') != std::string::npos) {
      continue;
    }
    std::string line = h.first + ": " + h.second;
    headers = curl_slist_append(headers, line.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stallTimeoutS));
  if (options_.loopbackOnly) curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openLoopbackSocket);
  if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (r.noCompress == 0) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (r.isPost != 0) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  CURLcode rc = job->cancelled.load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  curl_slist_free_all(headers);
  const uint64_t handle = r.handle;

  if (t.ended) return;  // the engine already ended it
  if (job->cancelled.load()) {
    lbs::network::nativeCancelDownLoad(handle, 0, 0, 0);
  } else if (rc != CURLE_OK) {
    lbs::network::nativeFailedDownLoad(handle, 0, 0, 0, 0);
  } else if (code >= kHttpOkFirst && code <= kHttpOkLast) {
    lbs::network::nativeFinishDownLoad(handle, 0, 0, 0);
  } else {
    lbs::network::nativeFailedDownLoad(handle, static_cast<int32_t>(code), 0, 0, 0);
  }
}

InstalledHostNetwork::InstalledHostNetwork(HostNetworkOptions options)
    : host_(std::make_unique<HostNetworkProxy>(options)) {
  lbs::network::nativeInitNetworkProxy(std::make_shared<lbs::network::SerializingNetworkProxy>(host_.get()));
}

InstalledHostNetwork::~InstalledHostNetwork() {
  lbs::network::nativeDestroyNetworkProxy();
  host_.reset();
}

}  // namespace host_network
