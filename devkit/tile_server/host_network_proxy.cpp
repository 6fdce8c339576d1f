/*
 * Performs the HTTP requests the engine hands over, using libcurl, and reports their course
 * through the lbs::network natives. requireMapDataAsyn() turns a record into a Job, files it in
 * jobs_ and queue_ and wakes the loop thread. There loop() starts it, curl_multi_perform() feeds
 * onBody(), and finish() gives the closing report unless the engine has already ended the request.
 * mutex_ guards queue_, jobs_ and stopping_, while running_ and the transfers belong to the loop
 * thread, so other threads stop a running job through its atomic flag and a wake.
 */
#include "devkit/tile_server/host_network_proxy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <string>
#include <utility>
#include <vector>

namespace host_network {

namespace {

constexpr long kHttpOkFirst = 200;
constexpr long kHttpOkLast = 299;
constexpr uint8_t kLoopbackFirstOctet = 127;

// curl_global_init() is not thread-safe in every libcurl build, so proxies made at the same time
// share one call.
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

// libcurl passes the address it is about to connect to, after name resolution, so a host name that
// resolves elsewhere is refused too.
curl_socket_t openLoopbackSocket(void*, curlsocktype purpose, struct curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN || !isLoopback(&address->addr)) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

// How long the loop waits for its sockets and curl's own timers at most: new
// requests, cancels and the shutdown wake it at once, so that an idle proxy
// does nothing.
constexpr int kPollMs = 60000;

// Header lines reach libcurl as C strings: a line break would begin another field, and a zero byte
// would cut the line short.
bool safeHeaderText(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

}  // namespace

// Once the loop has taken a job, other threads touch only `cancelled`. libcurl keeps raw pointers
// to the Job, its header list and its body, so the Job must outlive its easy handle.
struct HostNetworkProxy::Job {
  lbs::network::HandOverRecord record;
  std::atomic<bool> cancelled{false};
  // The transfer (loop thread only).
  CURL* curl = nullptr;
  struct curl_slist* headers = nullptr;
  std::string url;
  bool ended = false;  // the engine no longer knows the request
  bool lengthSent = false;
};

namespace {

using Job = HostNetworkProxy::Job;

// Runs on the loop thread inside curl_multi_perform(). A return other than n makes libcurl fail
// the transfer, so skipped bodies still return n: a 404 then ends as CURLE_OK and finish() can
// report its status.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Job*>(user);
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
      lbs::network::nativeReceiveContentLength(t->record.handle, static_cast<uint64_t>(length));
    }
  }
  if (!lbs::network::nativeReceiveNetData(reinterpret_cast<const uint8_t*>(data), n, t->record.handle)) {
    // The abort comes back to finish() as a transfer error; this flag keeps it from being
    // reported.
    t->ended = true;
    return 0;  // aborts the transfer
  }
  return n;
}

}  // namespace

// The thread starts last, when everything it reads is set. With zero workers loop() could never
// take a job from the queue.
HostNetworkProxy::HostNetworkProxy(HostNetworkOptions options) : options_(options) {
  initCurlOnce();
  if (options_.workers == 0) options_.workers = 1;
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { loop(); });
}

// Queued jobs are taken out under the lock and reported here; those the loop has taken get their
// flag and are reported on its thread, so none is reported twice. The join precedes the cleanup
// because the loop uses multi_ until it returns.
HostNetworkProxy::~HostNetworkProxy() {
  std::deque<std::shared_ptr<Job>> queued;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queued.swap(queue_);
    for (auto& entry : jobs_) entry.second->cancelled.store(true);
    for (auto& job : queued) jobs_.erase(job->record.handle);
  }
  wake();
  for (auto& job : queued) lbs::network::nativeCancelDownLoad(job->record.handle, 0, 0, 0);
  thread_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// curl_multi_wakeup() may be called from any thread. Sent while the loop is not polling, it makes
// the next poll return at once, so no wake is lost.
void HostNetworkProxy::wake() {
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

int32_t HostNetworkProxy::requireMapDataAsyn(int32_t, const uint8_t* record, size_t length) {
  auto job = std::make_shared<Job>();
  if (!lbs::network::parseHandOverRecord(record, length, &job->record) || job->record.url.empty()) return -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || multi_ == nullptr) return -1;
    jobs_[job->record.handle] = job;
    queue_.push_back(std::move(job));
  }
  wake();
  return 0;
}

// A job the loop has taken may not have its transfer yet; the flag still catches it, because
// loop() checks the flags after starting jobs. In that case true is returned before the cancel is
// reported.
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
  // A running job reports its own cancel when the loop stops it.
  if (queuedJob != nullptr) {
    lbs::network::nativeCancelDownLoad(handle, 0, 0, 0);
  } else {
    wake();
  }
  return true;
}

size_t HostNetworkProxy::pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.size();
}

// On false, whatever was made so far stays in the job for loop() to free; running_ gets the job
// only after the multi handle has accepted it.
bool HostNetworkProxy::start(const std::shared_ptr<Job>& job) {
  const lbs::network::HandOverRecord& r = job->record;
  job->url = r.url;
  std::string query = lbs::network::encodeQuery(r.urlParams);
  if (!query.empty()) {
    // "/t?a=1" with the query "b=2" becomes "/t?a=1&b=2", and "/t" becomes "/t?b=2".
    job->url += job->url.find('?') == std::string::npos ? '?' : '&';
    job->url += query;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  job->curl = curl;
  for (const auto& h : r.headers) {
    // An entry that could inject a line or field is dropped.
    if (h.first.empty() || !safeHeaderText(h.first) || !safeHeaderText(h.second) ||
        h.first.find(':') != std::string::npos) {
      continue;
    }
    std::string line = h.first + ": " + h.second;
    job->headers = curl_slist_append(job->headers, line.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, job->url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is a final answer here: a 302 reaches finish() and is reported as a failure with
  // that status.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stallTimeoutS));
  if (options_.loopbackOnly) curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openLoopbackSocket);
  if (job->headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, job->headers);
  if (r.noCompress == 0) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (r.isPost != 0) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The size is given because the body may hold zero bytes. libcurl does not copy the body, so
    // the record must stay unchanged while the transfer runs.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, job.get());
  curl_easy_setopt(curl, CURLOPT_PRIVATE, job.get());
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), curl) != CURLM_OK) return false;
  running_[r.handle] = job;
  return true;
}

// The status is read before the easy handle is freed. A cancel outranks the result: a transfer
// that completed with its flag set is still reported as cancelled.
void HostNetworkProxy::finish(Job* job, int curlCode, bool cancelled) {
  const uint64_t handle = job->record.handle;
  long code = 0;
  curl_easy_getinfo(job->curl, CURLINFO_RESPONSE_CODE, &code);
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), job->curl);
  curl_easy_cleanup(job->curl);
  job->curl = nullptr;
  curl_slist_free_all(job->headers);
  job->headers = nullptr;
  // Keeps the job alive to the end of the function, since the two maps may hold the last other
  // references and job->ended is read below.
  std::shared_ptr<Job> kept = std::move(running_[handle]);
  running_.erase(handle);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Done before the report, so that by then pending() no longer counts the request and cancel()
    // returns false for it.
    jobs_.erase(handle);
  }
  if (job->ended) return;  // the engine already ended it
  if (cancelled) {
    lbs::network::nativeCancelDownLoad(handle, 0, 0, 0);
  } else if (curlCode != CURLE_OK) {
    lbs::network::nativeFailedDownLoad(handle, 0, 0, 0, 0);
  } else if (code >= kHttpOkFirst && code <= kHttpOkLast) {
    lbs::network::nativeFinishDownLoad(handle, 0, 0, 0);
  } else {
    lbs::network::nativeFailedDownLoad(handle, static_cast<int32_t>(code), 0, 0, 0);
  }
}

void HostNetworkProxy::loop() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  if (multi == nullptr) return;
  for (;;) {
    std::vector<std::shared_ptr<Job>> starting;
    bool stopping = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping = stopping_;
      // Jobs picked in this round count too: with 64 workers and 62 transfers running, two more
      // are taken.
      while (!stopping && !queue_.empty() && running_.size() + starting.size() < options_.workers) {
        starting.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    for (const std::shared_ptr<Job>& job : starting) {
      if (start(job)) continue;
      if (job->curl != nullptr) curl_easy_cleanup(job->curl);
      curl_slist_free_all(job->headers);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.erase(job->record.handle);
      }
      lbs::network::nativeFailedDownLoad(job->record.handle, 0, 0, 0, 0);
    }
    // Cancelled transfers stop now (all of them when the proxy stops).
    std::vector<Job*> stopped;
    // finish() erases from running_, so the jobs are collected first instead of being ended while
    // the map is iterated.
    for (const auto& entry : running_) {
      if (stopping || entry.second->cancelled.load()) stopped.push_back(entry.second.get());
    }
    for (Job* job : stopped) finish(job, CURLE_ABORTED_BY_CALLBACK, true);
    if (stopping) return;

    int still = 0;
    curl_multi_perform(multi, &still);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Job* job = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
      // The result is copied out as an argument because finish() removes the handle, which
      // invalidates the message.
      if (job != nullptr) finish(job, static_cast<int>(message->data.result), job->cancelled.load());
    }
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
}

InstalledHostNetwork::InstalledHostNetwork(HostNetworkOptions options)
    : host_(std::make_unique<HostNetworkProxy>(options)) {
  lbs::network::nativeInitNetworkProxy(std::make_shared<lbs::network::SerializingNetworkProxy>(host_.get()));
}

InstalledHostNetwork::~InstalledHostNetwork() {
  // The serialising proxy was given a plain pointer to the host, so it is removed before the host
  // is destroyed.
  lbs::network::nativeDestroyNetworkProxy();
  host_.reset();
}

}  // namespace host_network
