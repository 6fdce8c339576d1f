/*
 * Stands between a client and a server on the loopback address and spoils chosen answers on
 * purpose. An accept thread gives each connection a thread of its own, which reads one request,
 * picks a fault by the rules, records it, asks the upstream where the fault needs an answer, and
 * sends the result whole or damaged. One mutex guards the rules, records, stall count and
 * connection list, and a condition variable wakes held requests on release or stop. Rules are
 * parsed from text; which targets they hit depends on a seeded hash, not on chance.
 */
#include "devkit/tile_server/fault_proxy.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace host_network {

namespace {

constexpr char kProxyLoopbackAddress[] = "127.0.0.1";
// The longest request head and body the proxy reads.
constexpr size_t kProxyMaxHeadBytes = 64 * 1024;
// A larger declared Content-Length fails the request before its body is read.
constexpr size_t kProxyMaxBodyBytes = 64 * 1024 * 1024;
constexpr size_t kProxyReadChunk = 16 * 1024;
// How often the accept loop looks whether the proxy stops.
constexpr int kProxyAcceptPollMs = 50;
// The upstream may hold its answers (the tile server's hold lasts at most
// two minutes): the proxy waits longer.
constexpr time_t kProxyUpstreamTimeoutS = 300;
constexpr int kProxyHttpOkFirst = 200;
constexpr int kProxyHttpOkLast = 299;
constexpr uint32_t kProxyPercent = 100;
constexpr int kProxyListenBacklog = 64;
constexpr uint8_t kProxyFlipMask = 0x01;
// FNV-1a, 64 bits.
constexpr uint64_t kProxyFnvOffset = 14695981039346656037ull;
constexpr uint64_t kProxyFnvPrime = 1099511628211ull;

// The seed goes into the start value and the salt's eight bytes follow the text, lowest first.
// Equal arguments give equal hashes in every run, which makes the choice of faults repeatable.
uint64_t ProxyHash(const std::string& text, uint64_t seed, uint64_t salt) {
  uint64_t h = kProxyFnvOffset ^ seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= kProxyFnvPrime;
  }
  for (int i = 0; i < 8; ++i) {
    h ^= (salt >> (8 * i)) & 0xFF;
    h *= kProxyFnvPrime;
  }
  return h;
}

// send may take only part of the data, so it loops until all is out. MSG_NOSIGNAL turns a peer
// that has gone into a false result; otherwise SIGPIPE could end the process.
bool ProxySendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ProxySendText(int fd, const std::string& text) { return ProxySendAll(fd, text.data(), text.size()); }

std::string ProxyLower(std::string text) {
  // tolower is defined only for unsigned char values and EOF, so a negative char has to be cast
  // first.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ProxyTrim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

struct ProxyParsedRequest {
  std::string method;
  std::string target;
  httplib::Headers headers;
  std::string body;
};

// Reads one request from the connection; false for a connection that closed
// or sent what does not read as a request.
bool ProxyReadRequest(int fd, ProxyParsedRequest* request) {
  std::string data;
  size_t headEnd = std::string::npos;
  char buffer[kProxyReadChunk];
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    // Tested before each read, so the data can exceed the limit by up to one chunk.
    if (data.size() > kProxyMaxHeadBytes) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  const std::string head = data.substr(0, headEnd);
  // A read can run past the blank line; what follows it is the start of the body and counts
  // towards Content-Length.
  std::string rest = data.substr(headEnd + 4);
  size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  const size_t space1 = first.find(' ');
  const size_t space2 = first.find(' ', space1 == std::string::npos ? 0 : space1 + 1);
  if (space1 == std::string::npos || space2 == std::string::npos) return false;
  request->method = first.substr(0, space1);
  request->target = first.substr(space1 + 1, space2 - space1 - 1);
  size_t contentLength = 0;
  // lineEnd moves on to the next line before the line is looked at, so each continue below goes
  // forward. A request line alone leaves it at npos and the loop does not run.
  while (lineEnd != std::string::npos) {
    const size_t begin = lineEnd + 2;
    lineEnd = head.find("\r\n", begin);
    const std::string line = head.substr(begin, lineEnd == std::string::npos ? std::string::npos : lineEnd - begin);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = ProxyTrim(line.substr(0, colon));
    const std::string value = ProxyTrim(line.substr(colon + 1));
    const std::string lower = ProxyLower(name);
    if (lower == "content-length") {
      char* end = nullptr;
      const unsigned long long length = strtoull(value.c_str(), &end, 10);
      // The whole value has to be a number: an empty value or "12x" fails the request.
      if (end == value.c_str() || *end != '\0' || length > kProxyMaxBodyBytes) return false;
      contentLength = static_cast<size_t>(length);
      continue;
    }
    // The proxy asks the upstream for itself: one request, plain bytes.
    if (lower == "host" || lower == "connection" || lower == "accept-encoding" || lower == "transfer-encoding" ||
        lower == "expect") {
      continue;
    }
    request->headers.emplace(name, value);
  }
  while (rest.size() < contentLength) {
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    rest.append(buffer, static_cast<size_t>(n));
  }
  // Cuts off bytes after the body; a connection serves a single request.
  rest.resize(contentLength);
  request->body = std::move(rest);
  return true;
}

// The declared length is a parameter of its own and need not match what is sent, which is how a
// truncated answer promises more than arrives. Only four of the upstream's headers pass through.
std::string ProxyHead(int status, const httplib::Headers& headers, size_t declared) {
  const char* reason = status >= kProxyHttpOkFirst && status <= kProxyHttpOkLast ? "OK" : "Fault";
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const auto& h : headers) {
    const std::string lower = ProxyLower(h.first);
    if (lower == "content-type" || lower == "etag" || lower == "cache-control" || lower == "last-modified") {
      head += h.first + ": " + h.second + "\r\n";
    }
  }
  head += "Content-Length: " + std::to_string(declared) + "\r\nConnection: close\r\n\r\n";
  return head;
}

// The part of a body of `size` bytes that goes out.
size_t ProxyKeptBytes(size_t size, uint32_t keepPercent) {
  // At least one byte is held back even at 100 percent: 1000 bytes keep 500 at 50 and 999 at 100.
  // A body of one byte keeps none.
  if (size < 2) return 0;
  const size_t kept = size * std::min(keepPercent, kProxyPercent) / kProxyPercent;
  return std::min(kept, size - 1);
}

// Reads plain numbers as well as percentages, with or without the sign. Nine digits at most stay
// well inside 32 bits; callers check the range themselves.
bool ProxyReadPercent(const std::string& text, uint32_t* value) {
  std::string digits = text;
  if (!digits.empty() && digits.back() == '%') digits.pop_back();
  if (digits.empty() || digits.size() > 9) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  *value = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 10));
  return true;
}

// Compares with FaultKindName, so a new kind can be read from text only when it has a case there
// and kFaultKindCount covers it.
bool ProxyReadKind(const std::string& name, FaultKind* kind) {
  for (int32_t k = 1; k < kFaultKindCount; ++k) {
    if (name == FaultKindName(static_cast<FaultKind>(k))) {
      *kind = static_cast<FaultKind>(k);
      return true;
    }
  }
  return false;
}

// Splits at colons: "flip:50%:flips=3:match=/a:b" gives "flip", "50%", "flips=3" and "match=/a:b".
// The kind comes first, and match has to come last because it swallows the rest. A trailing colon
// leaves an empty part, which fails the rule.
bool ProxyReadRule(const std::string& text, FaultRule* rule) {
  std::vector<std::string> parts;
  size_t begin = 0;
  // "match=" takes the rest of the rule: a target text may hold ":".
  for (;;) {
    if (text.compare(begin, 6, "match=") == 0) {
      parts.push_back(text.substr(begin));
      break;
    }
    const size_t colon = text.find(':', begin);
    parts.push_back(text.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin));
    if (colon == std::string::npos) break;
    begin = colon + 1;
  }
  if (parts.empty() || !ProxyReadKind(parts[0], &rule->kind)) return false;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // The test for "=" keeps "keep=50%" out of this branch; a bare "50" without the sign is
    // refused further down.
    if (!part.empty() && part.back() == '%' && part.find('=') == std::string::npos) {
      if (!ProxyReadPercent(part, &rule->percent) || rule->percent > kProxyPercent) return false;
      continue;
    }
    const size_t eq = part.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = part.substr(0, eq);
    const std::string value = part.substr(eq + 1);
    uint32_t number = 0;
    if (key == "match") {
      rule->match = value;
    } else if (!ProxyReadPercent(value, &number)) {
      return false;
    } else if (key == "first") {
      rule->firstTimes = number;
    } else if (key == "status") {
      rule->status = static_cast<int>(number);
    } else if (key == "flips") {
      // At least one flip, so "flips=0" still damages the body.
      rule->flips = std::max<uint32_t>(number, 1);
    } else if (key == "keep") {
      if (number > kProxyPercent) return false;
      rule->keepPercent = number;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNone:
      return "none";
    case FaultKind::kStall:
      return "stall";
    case FaultKind::kStallBody:
      return "stall-body";
    case FaultKind::kDrop:
      return "drop";
    case FaultKind::kTruncate:
      return "truncate";
    case FaultKind::kCutShort:
      return "cut-short";
    case FaultKind::kFlip:
      return "flip";
    case FaultKind::kStatus:
      return "status";
  }
  return "none";
}

// Rules are separated by semicolons or commas, so a match text cannot hold either. Empty pieces
// are skipped. One bad rule clears the whole list, and a text without any rule is false as well.
bool ParseFaultRules(const std::string& text, std::vector<FaultRule>* rules) {
  rules->clear();
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find_first_of(";,", begin);
    const std::string one = ProxyTrim(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (!one.empty()) {
      FaultRule rule;
      if (!ProxyReadRule(one, &rule)) {
        rules->clear();
        return false;
      }
      rules->push_back(rule);
    }
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return !rules->empty();
}

// Held by unique_ptr, so its address stays the same for its thread while the list grows or is
// reordered. The descriptor is closed only after the thread has been joined.
struct FaultProxy::Connection {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
};

FaultProxy::FaultProxy() = default;

FaultProxy::~FaultProxy() { stop(); }

void FaultProxy::setRules(std::vector<FaultRule> rules) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_ = std::move(rules);
}

void FaultProxy::setSeed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  seed_ = seed;
}

bool FaultProxy::start(int upstreamPort) {
  std::lock_guard<std::mutex> lock(mutex_);
  // stop leaves stopping_ set, so a proxy that has been stopped does not start again.
  if (running_ || stopping_) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system choose a free port; getsockname reads back which one, for baseUrl.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, kProxyListenBacklog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  port_ = ntohs(address.sin_port);
  upstreamPort_ = upstreamPort;
  running_ = true;
  // The new thread takes the mutex first and so waits until start has set everything.
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void FaultProxy::stop() {
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    // Set under the mutex so that a waiter between its test and its sleep cannot miss the wake-up.
    // The mutex is then let go, because the threads to be joined need it.
    stopping_ = true;
  }
  changed_.notify_all();
  // With the accept thread gone no connection can be added, so the list taken below is complete,
  // and the listening socket can be closed after it.
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The connections still served stop waiting on their peers.
    for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
    connections.swap(connections_);
  }
  for (auto& c : connections) {
    if (c->thread.joinable()) c->thread.join();
    ::close(c->fd);
  }
  ::close(listenFd_);
  listenFd_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

std::string FaultProxy::baseUrl() const {
  return std::string("http://") + kProxyLoopbackAddress + ":" + std::to_string(port_);
}

void FaultProxy::release() {
  {
    // released_ stays set: a request that would stall later passes straight on.
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

size_t FaultProxy::stalled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stalled_;
}

// Counts the requests held at this moment, not those already let go; false when the time runs out
// first.
bool FaultProxy::waitForStalled(size_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return stalled_ >= count; });
}

std::vector<FaultRecord> FaultProxy::records() {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

// Both values come from one lock, so a held request shows in the records and in the count
// together.
std::vector<FaultRecord> FaultProxy::records(size_t* heldNow) {
  std::lock_guard<std::mutex> lock(mutex_);
  *heldNow = stalled_;
  return records_;
}

// An empty text counts every record.
size_t FaultProxy::count(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const FaultRecord& r : records_) n += r.target.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// Counts the fault picked, even where the upstream's answer then passed unchanged.
size_t FaultProxy::count(const std::string& text, FaultKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const FaultRecord& r : records_) n += r.fault == kind && r.target.find(text) != std::string::npos ? 1 : 0;
  return n;
}

void FaultProxy::acceptLoop() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    reapFinished();
    pollfd p{listenFd_, POLLIN, 0};
    // The timeout brings the loop back to the stop test when nobody connects.
    if (::poll(&p, 1, kProxyAcceptPollMs) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection* c = connection.get();
    std::lock_guard<std::mutex> lock(mutex_);
    // A connection accepted while stop begins is closed unserved.
    if (stopping_) {
      ::close(fd);
      return;
    }
    connections_.push_back(std::move(connection));
    // Started under the mutex that guards the list, so nobody who takes it finds a listed
    // connection without its thread.
    c->thread = std::thread([this, c] {
      serve(c);
      c->done.store(true);
    });
  }
}

// Moves the finished connections out under the lock and joins them outside it, so requests in
// progress are not held up. done is the thread's last act, so the join is short.
void FaultProxy::reapFinished() {
  std::vector<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto keep = std::partition(connections_.begin(), connections_.end(),
                               [](const std::unique_ptr<Connection>& c) { return !c->done.load(); });
    for (auto it = keep; it != connections_.end(); ++it) finished.push_back(std::move(*it));
    connections_.erase(keep, connections_.end());
  }
  for (auto& c : finished) {
    c->thread.join();
    ::close(c->fd);
  }
}

FaultKind FaultProxy::pick(const std::string& target, FaultRule* chosen) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every ask of a target counts, whether or not a rule takes it: with "first=2" asks 1 and 2 can
  // fail and the third goes through.
  const uint32_t ask = ++asks_[target];
  for (size_t i = 0; i < rules_.size(); ++i) {
    const FaultRule& rule = rules_[i];
    if (!rule.match.empty() && target.find(rule.match) == std::string::npos) continue;
    if (rule.firstTimes != 0 && ask > rule.firstTimes) continue;
    // The hash gives a place from 0 to 99 and the rule takes those below its percentage: 0 takes
    // none, 100 all. A target falls the same way on every ask, and the rule's index as salt lets
    // rules of equal percentage choose different targets.
    if (ProxyHash(target, seed_, i) % kProxyPercent >= rule.percent) continue;
    *chosen = rule;
    return rule.kind;
  }
  return FaultKind::kNone;
}

// For a stall in mid-answer. serve does the same counting itself for kStall, inside the lock that
// adds the record.
bool FaultProxy::holdStall() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++stalled_;
  changed_.notify_all();
  return waitStalled(&lock);
}

// Takes the lock already held, with the caller counted in stalled_; the wait gives the mutex up
// while it sleeps. False means the proxy is stopping and nothing more should be sent.
bool FaultProxy::waitStalled(std::unique_lock<std::mutex>* lock) {
  changed_.wait(*lock, [this] { return released_ || stopping_; });
  --stalled_;
  return !stopping_;
}

void FaultProxy::serve(Connection* connection) {
  const int fd = connection->fd;
  // The peer sees the end at once, whatever went out.
  struct Closer {
    int fd;
    // Shuts the connection down without closing it. Were the number freed here, the system could
    // give it to another socket before stop or reapFinished uses it.
    ~Closer() { ::shutdown(fd, SHUT_RDWR); }
  } closer{fd};
  ProxyParsedRequest request;
  if (!ProxyReadRequest(fd, &request)) return;
  FaultRule rule;
  const FaultKind fault = pick(request.target, &rule);
  size_t index = 0;
  {
    // A stalled request is held from the moment it is recorded: a reader of
    // the records and of the stall count never sees it in one and not in the
    // other.
    std::unique_lock<std::mutex> lock(mutex_);
    // Kept as an index, because other threads may add records and move the vector's storage before
    // the status is written.
    index = records_.size();
    // The status stays 0 for a request that gets no upstream answer, such as a dropped one.
    records_.push_back({request.target, fault, 0});
    if (fault == FaultKind::kStall) {
      ++stalled_;
      changed_.notify_all();
      if (!waitStalled(&lock)) return;
    }
  }
  // The client sees the connection end without a byte, and the upstream is never asked.
  if (fault == FaultKind::kDrop) return;
  if (fault == FaultKind::kStatus) {
    ProxySendText(fd, ProxyHead(rule.status, {}, 0));
    return;
  }

  httplib::Client upstream(kProxyLoopbackAddress, upstreamPort_);
  upstream.set_read_timeout(kProxyUpstreamTimeoutS, 0);
  upstream.set_keep_alive(false);
  httplib::Request forward;
  forward.method = request.method;
  forward.path = request.target;
  forward.headers = request.headers;
  forward.body = request.body;
  httplib::Result result = upstream.send(forward);
  if (!result) return;  // the upstream gave no answer: neither does the proxy
  const httplib::Response& answer = result.value();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records_[index].upstreamStatus = answer.status;
  }
  std::string body = answer.body;
  const bool ok = answer.status >= kProxyHttpOkFirst && answer.status <= kProxyHttpOkLast;
  // Errors and empty bodies pass as they are, whatever fault was picked; the faults below need a
  // good body to spoil.
  if (!ok || body.empty()) {
    ProxySendText(fd, ProxyHead(answer.status, answer.headers, body.size()) + body);
    return;
  }
  uint64_t seed = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seed = seed_;
  }
  switch (fault) {
    // Declares the full length and sends less, so the client can tell that bytes are missing.
    case FaultKind::kTruncate: {
      const size_t kept = ProxyKeptBytes(body.size(), rule.keepPercent);
      ProxySendText(fd, ProxyHead(answer.status, answer.headers, body.size()) + body.substr(0, kept));
      return;
    }
    // Declares just what it sends, so the answer looks complete and only its content shows the
    // loss.
    case FaultKind::kCutShort: {
      const size_t kept = ProxyKeptBytes(body.size(), rule.keepPercent);
      ProxySendText(fd, ProxyHead(answer.status, answer.headers, kept) + body.substr(0, kept));
      return;
    }
    // The first part goes out before the hold and the rest after release, so a patient client ends
    // with the whole body.
    case FaultKind::kStallBody: {
      const size_t kept = ProxyKeptBytes(body.size(), rule.keepPercent);
      if (!ProxySendText(fd, ProxyHead(answer.status, answer.headers, body.size()) + body.substr(0, kept))) return;
      if (!holdStall()) return;
      ProxySendText(fd, body.substr(kept));
      return;
    }
    case FaultKind::kFlip: {
      // Distinct places from one spot the target's hash picks.
      const size_t flips = std::min<size_t>(rule.flips, body.size());
      // The salt lies above the rule indexes that pick uses as long as there are at most 100
      // rules, which keeps the place apart from the choice of fault.
      const size_t first = static_cast<size_t>(ProxyHash(request.target, seed, kProxyPercent) % body.size());
      for (size_t i = 0; i < flips; ++i) {
        // Even steps that wrap round: 100 bytes, 4 flips and first = 90 give 90, 15, 40 and 65.
        // The places have to differ, since a second flip of the same byte would restore it.
        const size_t at = (first + i * (body.size() / flips)) % body.size();
        body[at] = static_cast<char>(static_cast<uint8_t>(body[at]) ^ kProxyFlipMask);
      }
      break;
    }
    // Without a fault, or after a released kStall, the body goes out unchanged.
    default:
      break;
  }
  ProxySendText(fd, ProxyHead(answer.status, answer.headers, body.size()) + body);
}

}  // namespace host_network
