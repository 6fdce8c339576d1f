#include "devkit/tile_server/loopback_tile_server.h"

#include <httplib.h>
#include <stdint.h>

#include <chrono>
#include <utility>

#include "qtk/strings.h"

namespace host_network {

namespace {

constexpr char kLoopbackAddress[] = "127.0.0.1";
constexpr int kHttpOk = 200;
constexpr int kHttpNotModified = 304;
constexpr int kHttpBadRequest = 400;
constexpr int kHttpNotFound = 404;
// The base-map tile path the tile set answers on, and its key parameter.
constexpr char kTileSetPath[] = "/ws/render/bmd/tile";
// The lane-level tile path: answered from the typed tile sets only.
constexpr char kLaneTileSetPath[] = "/ws/render/lnds/tile";
constexpr char kTileIdParam[] = "tileId";
constexpr char kTileTypeParam[] = "tileType";
// Tile types are small decimal numbers.
constexpr size_t kMaxTileTypeDigits = 9;
constexpr char kEnvelopeContentType[] = "application/x-protobuf";
constexpr uint64_t kDecimalBase = 10;
// Threads serving connections: more than the clients the tests and the
// benchmark keep open at once, so that no connection waits for a thread.
constexpr size_t kServerThreads = 32;
// Requests served on one connection before the server closes it. The
// installed library listens with a backlog of 5, so a burst of new
// connections can lose an attempt (the client retries a second later);
// kept-alive connections avoid that.
constexpr size_t kKeepAliveRequests = 100000;
// Longest wait for a held body before it goes on anyway.
constexpr auto kMaxHold = std::chrono::seconds(120);

// What the server keeps of a request it was sent.
LoopbackRequest RecordOf(const httplib::Request& req) {
  LoopbackRequest seen;
  seen.method = req.method;
  seen.path = req.path;
  seen.target = req.target;
  // A header sent more than once keeps one value, the last one met.
  for (const auto& h : req.headers) seen.headers[h.first] = h.second;
  seen.body = req.body;
  return seen;
}

// One trailing slash is accepted, but nothing below the path: "/ws/render/bmd/tile/" matches and
// "/ws/render/bmd/tile/1" does not.
bool IsPath(const std::string& path, const char* base) { return path == base || path == std::string(base) + "/"; }

bool IsTileSetPath(const std::string& path) { return IsPath(path, kTileSetPath); }
bool IsLaneTileSetPath(const std::string& path) { return IsPath(path, kLaneTileSetPath); }

// The one "tileType" of a request as a number; false without one.
bool RequestTileType(const httplib::Request& req, int* type) {
  // A repeated parameter is treated like a missing one, so an ambiguous type selects no typed set.
  if (req.get_param_value_count(kTileTypeParam) != 1) return false;
  const std::string text = req.get_param_value(kTileTypeParam);
  // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
  if (text.empty() || text.size() > kMaxTileTypeDigits) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * static_cast<int>(kDecimalBase) + (c - '0');
  }
  *type = value;
  return true;
}

// A missing, repeated or non-decimal tileId gives 400, and a well-formed key the set lacks gives
// 404. Runs without mutex_: the caller's shared pointer keeps the set alive even when setTileSet()
// replaces it meanwhile.
void AnswerFromTileSet(const LoopbackTileSet& tiles, const httplib::Request& req, httplib::Response& res) {
  uint64_t key = 0;
  if (req.get_param_value_count(kTileIdParam) != 1 || !LoopbackDecimal(req.get_param_value(kTileIdParam), &key)) {
    res.status = kHttpBadRequest;
    return;
  }
  auto it = tiles.find(key);
  if (it == tiles.end()) {
    res.status = kHttpNotFound;
    return;
  }
  res.status = kHttpOk;
  res.set_content(it->second, kEnvelopeContentType);
}

}  // namespace

LoopbackTileServer::LoopbackTileServer() : server_(std::make_unique<httplib::Server>()) {
  // The library takes ownership of the pool and deletes it.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // Headers and body go out in separate writes; without this the body can
  // wait for the client's delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(kKeepAliveRequests);
}

LoopbackTileServer::~LoopbackTileServer() { stop(); }

std::string LoopbackTileServer::baseUrl() const {
  return "http://" + std::string(kLoopbackAddress) + ":" + std::to_string(port_);
}

bool LoopbackTileServer::start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop() leaves port_ set, so this also refuses a second start after a stop.
    if (running_ || port_ != 0) return false;
  }
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const LoopbackRequest seen = RecordOf(req);
    LoopbackRoute route;
    std::shared_ptr<const LoopbackTileSet> tiles;
    // The request is recorded and its tile set chosen before any hold, so waitForRequests() sees a
    // held request, and a set replaced during the hold does not change its answer.
    const bool found = findAnswer(req, seen, &route, &tiles);
    if (tiles != nullptr) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Ends when holdTileAnswers(false) or stop() is called, or after kMaxHold; the tile is
        // answered in each case.
        changed_.wait_for(lock, kMaxHold, [this] { return !tilesHeld_ || !running_; });
      }
      AnswerFromTileSet(*tiles, req, res);
      return;
    }
    if (!found) {
      res.status = kHttpNotFound;
      return;
    }
    if (!route.etag.empty()) {
      res.set_header("ETag", route.etag);
      if (req.get_header_value("If-None-Match") == route.etag) {
        res.status = kHttpNotModified;
        return;
      }
    }
    res.status = route.status;
    // The content providers below run after this handler has returned, so they share ownership of
    // the body.
    auto body = std::make_shared<std::string>(std::move(route.body));
    if (route.dropHalfway) {
      // The full size is declared but only half is sent: of 10 bytes, 5 go out, then the call at
      // offset 5 returns false. A body of one byte sends nothing.
      res.set_content_provider(body->size(), route.contentType, [body](size_t offset, size_t, httplib::DataSink& sink) {
        size_t half = body->size() / 2;
        if (offset >= half) return false;  // closes the connection
        sink.write(body->data() + offset, half - offset);
        return true;
      });
      return;
    }
    if (route.chunkBytes == 0) {
      res.set_content(*body, route.contentType.c_str());
      return;
    }
    const std::string target = seen.target;
    // Called again with the bytes sent so far until the body ends. 10 bytes with chunkBytes 4 go
    // out as 4, 4 and 2, and the call at offset 10 closes the body. Each way out notes the end
    // once, as whole or as broken off when the write fails.
    res.set_chunked_content_provider(route.contentType,
                                     [this, body, route, target](size_t offset, httplib::DataSink& sink) {
                                       if (offset >= body->size()) {
                                         sink.done();
                                         noteBodyEnd(target, true);
                                         return true;
                                       }
                                       if (offset > 0 && route.holdAfterFirstChunk) {
                                         // The lock lives only in this block. The write below must
                                         // not hold up other requests, and noteBodyEnd() locks the
                                         // same non-recursive mutex.
                                         std::unique_lock<std::mutex> lock(mutex_);
                                         changed_.wait_for(lock, kMaxHold, [this] { return released_; });
                                       } else if (offset > 0 && route.chunkPauseMs > 0) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(route.chunkPauseMs));
                                       }
                                       size_t n = std::min(route.chunkBytes, body->size() - offset);
                                       if (sink.write(body->data() + offset, n)) return true;
                                       noteBodyEnd(target, false);
                                       return false;
                                     });
  });
  // Passing no tile pointer keeps the tile sets out of it: a POST to a tile path needs a route or
  // a path responder, or it gets 404. ETag, hold, chunk and drop settings of a route have no
  // effect here.
  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    LoopbackRoute route;
    const bool found = findAnswer(req, RecordOf(req), &route, nullptr);
    res.status = found ? route.status : kHttpNotFound;
    if (found) res.set_content(route.body, route.contentType.c_str());
  });
  // Binding happens before the thread starts, so port_ is known when start() returns and a failed
  // bind can be reported to the caller.
  int port = server_->bind_to_any_port(kLoopbackAddress);
  if (port <= 0) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    port_ = port;
    // Set before listening begins; a tile request that found it false would pass through a hold.
    running_ = true;
    released_ = false;
  }
  // Cleared before the thread exists: if stop() read a stale true, it would skip the library's
  // stop and wait in join for ever.
  listenEnded_.store(false);
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_.store(true);
  });
  return true;
}

// Held answers occupy server threads, which have to finish before the listen call returns, so both
// kinds of hold are ended first: running_ frees the tile answers and released_ the chunked bodies.
// A second call returns at once.
void LoopbackTileServer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    released_ = true;
  }
  changed_.notify_all();
  // The library's stop does nothing until the listen loop has begun, so a
  // server stopped right after start would listen on for ever: ask again
  // until the loop has returned.
  while (!listenEnded_.load()) {
    server_->stop();
    if (!listenEnded_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (thread_.joinable()) thread_.join();
}

void LoopbackTileServer::setResponder(const std::string& path, LoopbackResponder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responders_[path] = std::move(responder);
}

void LoopbackTileServer::setRoute(const std::string& path, LoopbackRoute route) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(route);
}

// Requests take a shared pointer to the set, so replacing it costs no copy of the tiles and leaves
// answers in progress on the old set.
void LoopbackTileServer::setTileSet(LoopbackTileSet tiles) {
  auto shared = std::make_shared<const LoopbackTileSet>(std::move(tiles));
  std::lock_guard<std::mutex> lock(mutex_);
  tileSet_ = std::move(shared);
}

void LoopbackTileServer::setTileSet(int tileType, LoopbackTileSet tiles) {
  auto shared = std::make_shared<const LoopbackTileSet>(std::move(tiles));
  std::lock_guard<std::mutex> lock(mutex_);
  typedTileSets_[tileType] = std::move(shared);
}

// For its type this goes before both the typed and the base set, on the base-map and the
// lane-level path alike. Its answers are not subject to holdTileAnswers().
void LoopbackTileServer::setTileResponder(int tileType, LoopbackResponder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  typedResponders_[tileType] = std::move(responder);
}

// The release lasts: released_ is not cleared again while the server runs, so bodies requested
// later are not held either.
void LoopbackTileServer::releaseHeld() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

void LoopbackTileServer::holdTileAnswers(bool hold) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tilesHeld_ = hold;
  }
  changed_.notify_all();
}

std::vector<LoopbackRequest> LoopbackTileServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Counts all requests since the server was made, not new ones, so it returns true at once when
// that many have already arrived. On a timeout the result is the condition's value at that moment.
bool LoopbackTileServer::waitForRequests(size_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this, count] { return requests_.size() >= count; });
}

std::vector<LoopbackBodyEnd> LoopbackTileServer::bodyEnds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return bodyEnds_;
}

bool LoopbackTileServer::waitForBodyEnds(size_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this, count] { return bodyEnds_.size() >= count; });
}

// A route for the path goes first, then a path responder, then the tile sets. When a tile set is
// chosen the result is false and `tiles` is set, so the caller must look at `tiles` before the
// return value.
bool LoopbackTileServer::findAnswer(const httplib::Request& req, const LoopbackRequest& seen, LoopbackRoute* route,
                                    std::shared_ptr<const LoopbackTileSet>* tiles) {
  bool found = false;
  LoopbackResponder responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(seen);
    auto it = routes_.find(req.path);
    auto answers = responders_.find(req.path);
    if (it != routes_.end()) {
      *route = it->second;
      found = true;
    } else if (answers != responders_.end()) {
      responder = answers->second;
    } else if (tiles != nullptr && (IsTileSetPath(req.path) || IsLaneTileSetPath(req.path))) {
      // A lane-level request of a type without a set is not answered
      // with base-map tiles.
      if (IsTileSetPath(req.path)) *tiles = tileSet_;
      // On the base-map path a missing or unknown type keeps the untyped set chosen above; on the
      // lane-level path it leaves `tiles` null, which ends in a 404.
      int type = 0;
      if (RequestTileType(req, &type)) {
        auto typedResponder = typedResponders_.find(type);
        auto typed = typedTileSets_.find(type);
        if (typedResponder != typedResponders_.end()) {
          responder = typedResponder->second;
          *tiles = nullptr;
        } else if (typed != typedTileSets_.end()) {
          *tiles = typed->second;
        }
      }
    }
  }
  changed_.notify_all();
  // The responder was copied and runs with mutex_ unlocked, so it may take its time or call back
  // into this server, for example requests(), without a deadlock. An empty responder counts as no
  // answer.
  if (responder) {
    *route = responder(seen);
    found = true;
  }
  return found;
}

void LoopbackTileServer::noteBodyEnd(const std::string& target, bool whole) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bodyEnds_.push_back(LoopbackBodyEnd{target, whole});
  }
  changed_.notify_all();
}

// A body outranks the query, which is then ignored. For a request without a body, "/p?a=1" gives
// "a=1", still percent-encoded.
std::string LoopbackRequestForm(const LoopbackRequest& request) {
  if (!request.body.empty()) return request.body;
  const size_t query = request.target.find('?');
  return query == std::string::npos ? std::string() : request.target.substr(query + 1);
}

// Finds the first pair of that name and returns its value undecoded. In "a=1&b=2" the field "b" is
// met at 4 with the end at 7, so one character from 6 is taken: "2". Comparing only at the start
// of a pair keeps "b" from matching "ab=2".
bool LoopbackFormField(const std::string& form, const std::string& field, std::string* value) {
  const std::string key = field + "=";
  size_t at = 0;
  while (at <= form.size()) {
    size_t end = form.find('&', at);
    if (end == std::string::npos) end = form.size();
    if (form.compare(at, key.size(), key) == 0) {
      *value = form.substr(at + key.size(), end - at - key.size());
      return true;
    }
    at = end + 1;
  }
  return false;
}

// `value` is written only after decoding succeeds, so a failed call leaves it unchanged.
bool LoopbackFormText(const std::string& form, const std::string& field, std::string* value) {
  std::string raw;
  if (!LoopbackFormField(form, field, &raw)) return false;
  std::string decoded;
  if (!qtk::UrlDecodeComponent(raw.data(), static_cast<int>(raw.size()), &decoded)) return false;
  *value = decoded;
  return true;
}

bool LoopbackDecimal(const std::string& text, uint64_t* number) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checks before multiplying, so that the sum cannot wrap. After 1844674407370955161 a digit 5
    // gives exactly UINT64_MAX and passes, while for a digit 6 the limit drops to
    // 1844674407370955160 and the text is refused.
    if (value > (UINT64_MAX - digit) / kDecimalBase) return false;
    value = value * kDecimalBase + digit;
  }
  *number = value;
  return true;
}

// The value is read undecoded, so a number with percent-encoded digits is refused.
bool LoopbackFormNumber(const LoopbackRequest& request, const std::string& field, uint64_t* number) {
  std::string text;
  return LoopbackFormField(LoopbackRequestForm(request), field, &text) && LoopbackDecimal(text, number);
}

}  // namespace host_network
