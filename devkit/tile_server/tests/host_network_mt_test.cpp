// The whole network path on loopback: relay -> SDK network service -> host
// network proxy (libcurl) -> loopback tile server, and back through the
// proxy natives; the server answering base-map tile requests by grid key
// from the fixture city's tile set.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/tile_envelope.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "platform/tests/wait_until.h"
#include "qtk/grid_key.h"
#include "qtk/tests/event_log.h"

namespace {

using host_network::InstalledHostNetwork;
using host_network::LoopbackRoute;
using host_network::LoopbackTileServer;
using host_network::LoopbackTileSet;
using Params = orvo_app::INetworkService::RequestParams;

// The same two-minute bound in two units: kBound goes to WaitUntil, kBoundMs to the server's own
// waits. Change both together.
constexpr auto kBound = std::chrono::seconds(120);
constexpr uint32_t kBoundMs = 120000;
// The trailing slash matters: Get() appends to this directly, so "?x=1" and "3/?k=3" both make
// valid paths.
constexpr char kTilePath[] = "/ws/render/bmd/tile/";
// Longer than any hold of the server and any bound of the tests.
constexpr uint32_t kPatientStallS = 3600;

// Waiter fills this by position in a braced list, so the order of the fields must stay: what,
// request id, HTTP code, error code, body. On a failure the body holds the error message.
struct Outcome {
  std::string what;
  int reqId = 0;
  int code = 0;
  int errCode = 0;
  std::string body;
};

// Logs every report instead of keeping the last one, so a test can tell one report from two. The
// relay gets a raw pointer to it, so a Waiter has to outlive its request.
class Waiter : public orvo_app::IHttpResponseCallback {
 public:
  void OnSuccess(orvo_app::HttpResponse& r) override { add({"success", r.req_id, r.code, 0, r.body}); }
  void OnFailure(int id, int http, int err, const std::string& msg) override { add({"failure", id, http, err, msg}); }
  // Success here means at least `count` reports; tests that need exactly one check the size of
  // outcomes() afterwards.
  bool wait(size_t count = 1) { return log_.waitForCount(count); }
  std::vector<Outcome> outcomes() { return log_.events(); }

 private:
  void add(Outcome o) { log_.add(std::move(o)); }
  qtk_test::EventLog<Outcome> log_;
};

// Fills a body whose bytes depend on their position: 0 gives 0, 1 gives 131, 2 gives 262 & 0xFF =
// 6. The i / 7 term breaks the 256-byte period that i * 131 alone would have, so swapped or
// repeated chunks of 1024 bytes change the result.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

bool WaitUntil(const std::function<bool()>& done) { return engine_test::WaitUntil(done, kBound); }

class LoopbackFixture : public ::testing::Test {
 protected:
  // The server starts first because its port is part of every URL and route below. The host
  // network comes last, once the relay knows where to send.
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    // All the hosts lead to the loopback server, so no request depends on an outside network.
    // These carry a trailing slash; m5Host below does not.
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    relay_ = lbs::network::NetworkServiceManager::instance();
    // The routes of this server's port (the service registers only once per
    // process).
    relay_->registerRoute(server_.baseUrl() + kTilePath, lbs::network::getOrvoNetworkService());
    relay_->registerRoute(server_.baseUrl() + "/ws/render/api/data/", lbs::network::getOrvoNetworkService());
    lbs::network::nativeSetOverseaEnable(true);
    host_ = std::make_unique<InstalledHostNetwork>();
  }
  // The host goes before the server, so its transfers end while there is still a peer. The reset
  // does nothing when a test has already dropped the host or SetUp stopped early.
  void TearDown() override {
    host_.reset();
    server_.stop();
  }
  // Sends to kTilePath plus `query` and returns the relay's request id, which cancel() takes; the
  // tests treat a value above zero as sent. Nothing is escaped here, so `query` must already be in
  // URL form.
  int Get(const std::string& query, Waiter* w, std::map<std::string, std::string> headers = {}) {
    Params p;
    p.url = server_.baseUrl() + kTilePath + query;
    p.headers = std::move(headers);
    return relay_->send(p, w, nullptr, 0);
  }

  LoopbackTileServer server_;
  // The process-wide instance, not owned here. It outlives each test, so SetUp registers the
  // routes again for each server's address.
  lbs::network::NetworkServiceManager* relay_ = nullptr;
  std::unique_ptr<InstalledHostNetwork> host_;
};

TEST_F(LoopbackFixture, TileRequestLeavesWithTheI18nFlagAndGetsItsBody) {
  LoopbackRoute route;
  route.body = Pattern(1000);
  server_.setRoute(kTilePath, route);
  Waiter w;
  int id = Get("?version=1&tileType=4&tileId=123", &w);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(w.wait());
  std::vector<Outcome> out = w.outcomes();
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("success", out[0].what);
  EXPECT_EQ(id, out[0].reqId);
  EXPECT_EQ(200, out[0].code);
  EXPECT_EQ(route.body, out[0].body);
  std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_EQ(1u, seen.size());
  // The flag is put in front of the caller's own parameters, which keep their order and spelling.
  EXPECT_EQ(std::string(kTilePath) + "?i18nVer=1&version=1&tileType=4&tileId=123", seen[0].target);
}

// Runs one request per case and checks how each HTTP status is reported: 200 and 304 are
// successes, 404 and 500 are failures with error 20 and a fixed message in place of the server's
// body, so "oops" does not reach the caller.
TEST_F(LoopbackFixture, StatusesReachTheCaller) {
  LoopbackRoute cached;
  cached.body = "tile";
  cached.etag = "\"v1\"";
  server_.setRoute(kTilePath, cached);
  LoopbackRoute serverError;
  serverError.status = 500;
  serverError.body = "oops";
  server_.setRoute("/ws/render/bmd/tile/err/", serverError);
  relay_->registerRoute(server_.baseUrl() + "/ws/render/bmd/tile/err/", lbs::network::getOrvoNetworkService());
  // Registered with the relay but given no route on the server, which is what yields the 404. It
  // also shows that the route on kTilePath does not cover longer paths below it.
  relay_->registerRoute(server_.baseUrl() + "/ws/render/bmd/tile/none/", lbs::network::getOrvoNetworkService());
  struct Case {
    const char* path;
    // Null means the header is not sent at all. A tag equal to the route's "v1" gives an empty
    // 304, while "old" gives the full body again.
    const char* ifNoneMatch;
    const char* what;
    int code;
    int errCode;
    const char* body;
  } cases[] = {
      {kTilePath, nullptr, "success", 200, 0, "tile"},
      {kTilePath, "\"v1\"", "success", 304, 0, ""},
      {kTilePath, "\"old\"", "success", 200, 0, "tile"},
      {"/ws/render/bmd/tile/none/", nullptr, "failure", 404, 20, "no network"},
      {"/ws/render/bmd/tile/err/", nullptr, "failure", 500, 20, "no network"},
  };
  for (const Case& c : cases) {
    // A fresh Waiter per case, so the count of one below belongs to this request alone.
    Waiter w;
    Params p;
    p.url = server_.baseUrl() + c.path + "?x=1";
    if (c.ifNoneMatch != nullptr) p.headers["If-None-Match"] = c.ifNoneMatch;
    int id = relay_->send(p, &w, nullptr, 0);
    ASSERT_GT(id, 0) << c.path;
    ASSERT_TRUE(w.wait()) << c.path;
    std::vector<Outcome> out = w.outcomes();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(c.what, out[0].what) << c.path;
    EXPECT_EQ(c.code, out[0].code) << c.path;
    EXPECT_EQ(c.errCode, out[0].errCode) << c.path;
    EXPECT_EQ(c.body, out[0].body) << c.path;
  }
}

TEST_F(LoopbackFixture, ValuesWithSeparatorsArriveWhole) {
  server_.setRoute(kTilePath, LoopbackRoute());
  Waiter w;
  Params p;
  p.url = server_.baseUrl() + kTilePath + "?base=1";
  // The value holds the characters that separate a query's parts. Each must arrive
  // percent-encoded, or the server would read a second parameter b and cut the rest off at the
  // '#'.
  p.urlParams = {{"q", "a&b=c#d"}};
  // Separators are legal inside a header value and pass unchanged. A line break would end the
  // header and begin another, so X-Bad is expected to be left out whole, and neither it nor
  // "Injected" may arrive.
  p.headers = {{"X-Tag", "v&w=x#y"}, {"X-Bad", "line\r\nInjected: 1"}};
  ASSERT_GT(relay_->send(p, &w, nullptr, 0), 0);
  ASSERT_TRUE(w.wait());
  std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(std::string(kTilePath) + "?i18nVer=1&base=1&q=a%26b%3Dc%23d", seen[0].target);
  EXPECT_EQ("v&w=x#y", seen[0].headers["X-Tag"]);
  EXPECT_EQ(0u, seen[0].headers.count("X-Bad"));
  EXPECT_EQ(0u, seen[0].headers.count("Injected"));
}

// With bodyFromParams set, the POST body is built from `params` as an encoded form: the '&' in
// "x&y" becomes %26, so it does not split the pair.
TEST_F(LoopbackFixture, PostFormBodyIsEncoded) {
  LoopbackRoute route;
  route.body = "ok";
  server_.setRoute("/ws/render/api/data/", route);
  Waiter w;
  Params p;
  p.url = server_.baseUrl() + "/ws/render/api/data/";
  p.method = orvo_app::INetworkService::kMethodPost;
  p.bodyFromParams = 1;
  p.params = {{"a", "1"}, {"b", "x&y"}, {"channel", "c"}};
  ASSERT_GT(relay_->send(p, &w, nullptr, 0), 0);
  ASSERT_TRUE(w.wait());
  EXPECT_EQ("ok", w.outcomes()[0].body);
  std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("POST", seen[0].method);
  // The "channel" parameter was passed in but is not part of the form body.
  EXPECT_EQ("a=1&b=x%26y", seen[0].body);
}

// Covers three ways a body can arrive: 64 KiB in 64 pieces with 2 ms pauses, 5 MiB with no chunk
// size set, and 5 MiB in 80 pieces of 64 KiB.
TEST_F(LoopbackFixture, SlowChunkedAndLargeBodiesArriveWhole) {
  struct Case {
    const char* path;
    size_t size;
    size_t chunk;
    uint32_t pauseMs;
  } cases[] = {
      {"/ws/render/bmd/tile/slow/", 64 * 1024, 1024, 2},
      {"/ws/render/bmd/tile/big/", 5 * 1024 * 1024, 0, 0},
      {"/ws/render/bmd/tile/bigchunked/", 5 * 1024 * 1024, 64 * 1024, 0},
  };
  // Held by pointer, so a Waiter keeps its address when the vector grows; the relay holds that
  // address while the request runs.
  std::vector<std::unique_ptr<Waiter>> waiters;
  // All three are sent before any is waited for, so the slow body is not given the host to itself.
  for (const Case& c : cases) {
    LoopbackRoute route;
    route.body = Pattern(c.size);
    route.chunkBytes = c.chunk;
    route.chunkPauseMs = c.pauseMs;
    server_.setRoute(c.path, route);
    relay_->registerRoute(server_.baseUrl() + c.path, lbs::network::getOrvoNetworkService());
    waiters.push_back(std::make_unique<Waiter>());
    Params p;
    p.url = server_.baseUrl() + c.path;
    ASSERT_GT(relay_->send(p, waiters.back().get(), nullptr, 0), 0);
  }
  for (size_t i = 0; i < waiters.size(); ++i) {
    ASSERT_TRUE(waiters[i]->wait()) << cases[i].path;
    std::vector<Outcome> out = waiters[i]->outcomes();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ("success", out[0].what) << cases[i].path;
    EXPECT_EQ(cases[i].size, out[0].body.size()) << cases[i].path;
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary; the size
    // check above already tells a short body from a damaged one.
    EXPECT_TRUE(out[0].body == Pattern(cases[i].size)) << cases[i].path;
  }
}

// A body cut off halfway must not pass as a short success. The caller gets code 0 instead of an
// HTTP status, with error 20.
TEST_F(LoopbackFixture, DroppedConnectionFails) {
  LoopbackRoute route;
  route.body = Pattern(256 * 1024);
  route.dropHalfway = true;
  server_.setRoute(kTilePath, route);
  Waiter w;
  ASSERT_GT(Get("", &w), 0);
  ASSERT_TRUE(w.wait());
  std::vector<Outcome> out = w.outcomes();
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("failure", out[0].what);
  EXPECT_EQ(0, out[0].code);
  EXPECT_EQ(20, out[0].errCode);
}

// A cancel through the relay stops the transfer at the host: while the
// server still holds the body, the host lets the request go, and the body
// never goes out whole (the rest meets a closed connection). The caller has
// the one cancel report and nothing after it.
TEST_F(LoopbackFixture, CancelInFlightStopsTheTransferAndGivesOneReport) {
  // A host that never gives up on a stalled body of its own: only the
  // cancel can end the transfer while the server holds the body.
  host_.reset();
  host_network::HostNetworkOptions patient;
  patient.stallTimeoutS = kPatientStallS;
  // The earlier reset is needed: make_unique builds the new host before the assignment would
  // destroy the old one, so without it two installed hosts would overlap and the old one would be
  // torn down last.
  host_ = std::make_unique<InstalledHostNetwork>(patient);
  LoopbackRoute route;
  route.body = Pattern(64 * 1024);
  route.chunkBytes = 1024;
  route.holdAfterFirstChunk = true;
  server_.setRoute(kTilePath, route);
  Waiter w;
  int id = Get("?cancel=1", &w);
  ASSERT_GT(id, 0);
  // Once the server has seen the request, the cancel is known to meet a running transfer and not
  // one still waiting in the host's queue.
  ASSERT_TRUE(server_.waitForRequests(1, kBoundMs));
  relay_->cancel(id);
  // Checked without a wait: the cancel report is delivered before cancel() returns.
  ASSERT_EQ(1u, w.outcomes().size());
  // The host ends the transfer with the body still held.
  ASSERT_TRUE(WaitUntil([this] { return host_->host().pending() == 0 && lbs::network::liveProxyRequests() == 0; }));
  // Released only after the host has let go. Any earlier, and the server could send the rest to a
  // live connection and the body might end whole.
  server_.releaseHeld();
  ASSERT_TRUE(server_.waitForBodyEnds(1, kBoundMs));
  EXPECT_FALSE(server_.bodyEnds()[0].whole);
  // Read a second time, after the transfer has fully ended, to catch a late report following the
  // cancel.
  std::vector<Outcome> out = w.outcomes();
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("failure", out[0].what);
  EXPECT_EQ(id, out[0].reqId);
  // Code -1 with error 7 marks a cancel; a broken connection gives code 0 with error 20.
  EXPECT_EQ(-1, out[0].code);
  EXPECT_EQ(7, out[0].errCode);
}

// A cancel after the answer reached the caller finds nothing to stop.
TEST_F(LoopbackFixture, CancelAfterTheAnswerChangesNothing) {
  LoopbackRoute route;
  route.body = Pattern(4096);
  route.chunkBytes = 1024;
  server_.setRoute(kTilePath, route);
  Waiter w;
  int id = Get("?done=1", &w);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(w.wait());
  // The caller's answer and the server's record of the finished body come from different threads,
  // so this wait is needed before bodyEnds()[0] is read below.
  ASSERT_TRUE(server_.waitForBodyEnds(1, kBoundMs));
  relay_->cancel(id);
  ASSERT_TRUE(WaitUntil([this] { return host_->host().pending() == 0; }));
  std::vector<Outcome> out = w.outcomes();
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("success", out[0].what);
  EXPECT_EQ(route.body, out[0].body);
  EXPECT_TRUE(server_.bodyEnds()[0].whole);
  // Still one request: the late cancel did not cause the tile to be asked for again.
  EXPECT_EQ(1u, server_.requests().size());
}

// Each request is cancelled from a thread of its own while its body
// arrives: every caller gets exactly one end, either the whole body or the
// cancel, and no success follows a cancel.
TEST_F(LoopbackFixture, CancelFromAnotherThreadWhileTheAnswerArrives) {
  LoopbackRoute route;
  // 32 KiB in pieces of 512 bytes makes 64 pieces, which widens the window in which a cancel can
  // land in the middle of a body.
  route.body = Pattern(32 * 1024);
  route.chunkBytes = 512;
  server_.setRoute(kTilePath, route);
  constexpr int kRequests = 16;
  std::vector<std::unique_ptr<Waiter>> waiters;
  std::vector<std::thread> cancellers;
  for (int i = 0; i < kRequests; ++i) {
    waiters.push_back(std::make_unique<Waiter>());
    const int id = Get("?race=" + std::to_string(i), waiters.back().get());
    ASSERT_GT(id, 0);
    // The id is captured by value because the loop variable is gone by the time the thread may
    // run.
    cancellers.emplace_back([this, id] { relay_->cancel(id); });
  }
  for (std::thread& t : cancellers) t.join();
  for (auto& w : waiters) ASSERT_TRUE(w->wait());
  // Both counts must reach zero before the outcomes are counted; a second report could otherwise
  // still be on its way.
  ASSERT_TRUE(WaitUntil([this] { return host_->host().pending() == 0 && lbs::network::liveProxyRequests() == 0; }));
  for (auto& w : waiters) {
    std::vector<Outcome> out = w->outcomes();
    ASSERT_EQ(1u, out.size());
    // Which side wins the race is left open. What must hold is that a success has the full body
    // and anything else is the plain cancel report.
    if (out[0].what == "success") {
      EXPECT_EQ(route.body, out[0].body);
    } else {
      EXPECT_EQ(-1, out[0].code);
      EXPECT_EQ(7, out[0].errCode);
    }
  }
}

TEST_F(LoopbackFixture, HostShutdownCancelsRunningAndQueuedRequests) {
  LoopbackRoute route;
  route.body = Pattern(64 * 1024);
  route.chunkBytes = 1024;
  route.holdAfterFirstChunk = true;
  server_.setRoute(kTilePath, route);
  // More requests than workers: some run (held), some wait in the queue.
  host_.reset();
  host_network::HostNetworkOptions two;
  // Two workers for five requests: two are held by the server and three stay in the queue.
  two.workers = 2;
  host_ = std::make_unique<host_network::InstalledHostNetwork>(two);
  constexpr int kRequests = 5;
  std::vector<std::unique_ptr<Waiter>> waiters;
  for (int i = 0; i < kRequests; ++i) {
    waiters.push_back(std::make_unique<Waiter>());
    ASSERT_GT(Get("?n=" + std::to_string(i), waiters.back().get()), 0);
  }
  // Two arrivals mean both workers are taken. Waiting for more would run into the bound, since the
  // held bodies keep the workers from picking up a third request.
  ASSERT_TRUE(server_.waitForRequests(2, kBoundMs));
  // Destroying the host is the action under test: it has to end the held and the queued requests
  // alike, although the server has released nothing.
  host_.reset();
  for (auto& w : waiters) {
    ASSERT_TRUE(w->wait());
    std::vector<Outcome> out = w->outcomes();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(7, out[0].errCode);
  }
  // Not polled: once the host is gone and each caller has its report, no request may remain on the
  // proxy side.
  EXPECT_EQ(0u, lbs::network::liveProxyRequests());
}

// With no host installed the failure is reported from within send(), before the caller has the id
// it returns. A callback must therefore cope with an id it has not seen yet.
TEST_F(LoopbackFixture, NoHostFailsInsideSend) {
  host_.reset();
  Waiter w;
  int id = Get("?x=1", &w);
  ASSERT_GT(id, 0);
  std::vector<Outcome> out = w.outcomes();  // already there: no wait
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(id, out[0].reqId);
  EXPECT_EQ(0, out[0].code);
  EXPECT_EQ(20, out[0].errCode);
  EXPECT_TRUE(server_.requests().empty());
}

// Each request has a path and a body of its own, such as ".../tile/3/" and "body-3", so an answer
// handed to the wrong caller shows up as a wrong body.
TEST_F(LoopbackFixture, ManyConcurrentRequestsEachGetTheirBody) {
  constexpr int kRequests = 24;
  for (int i = 0; i < kRequests; ++i) {
    LoopbackRoute route;
    route.body = "body-" + std::to_string(i);
    server_.setRoute(std::string(kTilePath) + std::to_string(i) + "/", route);
    relay_->registerRoute(server_.baseUrl() + kTilePath + std::to_string(i) + "/",
                          lbs::network::getOrvoNetworkService());
  }
  std::vector<std::unique_ptr<Waiter>> waiters;
  for (int i = 0; i < kRequests; ++i) {
    waiters.push_back(std::make_unique<Waiter>());
    ASSERT_GT(Get(std::to_string(i) + "/?k=" + std::to_string(i), waiters.back().get()), 0);
  }
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(waiters[i]->wait());
    EXPECT_EQ("body-" + std::to_string(i), waiters[i]->outcomes()[0].body);
  }
}

// The engine asks for ".../ws/render/bmd/tile?..." while the network
// service's own route ends in "/": the tile set answers on both.
constexpr char kTileSetPath[] = "/ws/render/bmd/tile";
// Used for city_ and for the sets built by the MakeFixture functions. They must share it, since
// ExpectTileOf() compares served tiles with those of city_.
constexpr uint64_t kCitySeed = 11;

// Puts `tileId` in as it is, without checks or escaping, so the tests can also send malformed ids.
// Type 0 asks for the base map.
std::string TileQuery(const std::string& tileId) { return "?version=8000&tileType=0&tileId=" + tileId; }

// Adds the slashless tile path to the loopback setup, along with helpers that build sets from the
// fixture city and check what comes back against it.
class TileSetFixture : public LoopbackFixture {
 protected:
  void SetUp() override {
    LoopbackFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function. Without this check the
    // next line could use a relay_ that is still null.
    if (HasFatalFailure()) return;
    relay_->registerRoute(server_.baseUrl() + kTileSetPath, lbs::network::getOrvoNetworkService());
  }
  // Sends a GET of `pathAndQuery` and waits for its one outcome.
  Outcome Fetch(const std::string& pathAndQuery) {
    Waiter w;
    Params p;
    p.url = server_.baseUrl() + pathAndQuery;
    // ASSERT macros need a void function, so problems are returned in `what` instead. A caller
    // that expects "success" then prints the reason, and the code stays 0, which matches none of
    // the expected statuses.
    Outcome trouble;
    trouble.what = "not sent";
    if (relay_->send(p, &w, nullptr, 0) <= 0) return trouble;
    trouble.what = "no answer";
    if (!w.wait()) return trouble;
    std::vector<Outcome> out = w.outcomes();
    trouble.what = "more than one answer";
    return out.size() == 1 ? out[0] : trouble;
  }
  // The set of the city tiles `ids`, each in an envelope of its own.
  LoopbackTileSet SetOf(const std::vector<bmd::FixtureTileId>& ids) {
    LoopbackTileSet tiles;
    // The subscript creates the entry that MakeEnvelope fills. EXPECT is used because this
    // function returns a value.
    for (const bmd::FixtureTileId& id : ids) EXPECT_TRUE(city_.MakeEnvelope(id, &tiles[id.key]));
    return tiles;
  }
  // The tile an envelope holds, checked to be the one tile of `id`.
  void ExpectTileOf(const bmd::FixtureTileId& id, const std::string& body) {
    bmd::TileResponse response;
    // A failed ASSERT leaves only this helper; the calling test goes on but is marked as failed.
    ASSERT_TRUE(bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(body.data()), body.size(), &response)) << id.key;
    ASSERT_EQ(1u, response.blobs.size()) << id.key;
    EXPECT_EQ(id.key, response.blobs[0].key);
    bmd::TileData expected, decoded;
    // The expected tile is made afresh from the city and compared in decoded form, so the check
    // covers the envelope and the tile encoding as well as the transport.
    ASSERT_TRUE(city_.MakeTile(id, &expected));
    ASSERT_EQ(bmd::kResultOk, bmd::DecodeTile(response.blobs[0].main, response.blobs[0].names, &decoded)) << id.key;
    EXPECT_TRUE(decoded == expected) << id.key;
  }

  const bmd::FixtureCity city_{kCitySeed};
};

TEST_F(TileSetFixture, FixtureCityTilesAreServedByGridKey) {
  LoopbackTileSet tiles;
  ASSERT_TRUE(bmd::MakeFixtureTileSet(kCitySeed, &tiles));
  const std::vector<bmd::FixtureTileId> ids = city_.Tiles();
  // Equal sizes mean no two tiles of the city share a key.
  ASSERT_EQ(ids.size(), tiles.size());
  server_.setTileSet(std::move(tiles));
  // The lowest and highest level and the city's own tile, on both forms of
  // the path.
  const bmd::FixtureTileId picks[] = {
      ids.front(), bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14)),
      ids.back()};
  for (const bmd::FixtureTileId& id : picks) {
    // Three tiles on two forms of the path make the six requests counted below. Fetch() waits for
    // each answer, so the first one seen is the lowest tile on the slashless path.
    for (const std::string& path : {std::string(kTileSetPath), std::string(kTilePath)}) {
      Outcome out = Fetch(path + TileQuery(std::to_string(id.key)));
      ASSERT_EQ("success", out.what) << path << " " << id.key;
      EXPECT_EQ(200, out.code);
      ExpectTileOf(id, out.body);
    }
  }
  // What arrived carries the key as the network service sent it.
  std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_EQ(6u, seen.size());
  EXPECT_EQ(std::string(kTileSetPath) + "?i18nVer=1&version=8000&tileType=0&tileId=" + std::to_string(ids.front().key),
            seen[0].target);
}

TEST_F(TileSetFixture, KeysOutsideTheSetAndMalformedTileIdsAreRefused) {
  const bmd::FixtureTileId served = city_.Tiles().back();
  // A real tile of the same city that is left out of the set, so its 404 comes from the set's
  // contents and not from an odd key.
  const bmd::FixtureTileId other = city_.Tiles().front();
  server_.setTileSet(SetOf({served}));
  const std::string key = std::to_string(served.key);
  // A well-formed key that is not in the set gives 404; an id that is missing, empty, repeated or
  // not a plain decimal number within 64 bits gives 400. So 18446744073709551615 is merely
  // unknown, while one more is malformed.
  struct Case {
    std::string query;
    int code;
  } cases[] = {
      {TileQuery(key), 200},
      {TileQuery(std::to_string(other.key)), 404},
      {TileQuery("18446744073709551615"), 404},  // the largest key
      {TileQuery("0"), 404},
      {"?version=8000&tileType=0", 400},
      {TileQuery(""), 400},
      {TileQuery(key + "x"), 400},
      {TileQuery("-" + key), 400},
      {TileQuery("+" + key), 400},
      {TileQuery("%20" + key), 400},
      {TileQuery("0x10"), 400},
      {TileQuery("18446744073709551616"), 400},  // one past 64 bits
      {TileQuery("99999999999999999999999"), 400},
      {TileQuery(key) + "&tileId=" + std::to_string(other.key), 400},  // which one?
  };
  for (const Case& c : cases) {
    Outcome out = Fetch(kTileSetPath + c.query);
    // Checked for every case, so a 404 and a 400 are kept apart even though both reach the caller
    // as error 20.
    EXPECT_EQ(c.code, out.code) << c.query;
    if (c.code == 200) {
      ASSERT_EQ("success", out.what) << c.query;
      ExpectTileOf(served, out.body);
    } else {
      EXPECT_EQ("failure", out.what) << c.query;
      EXPECT_EQ(20, out.errCode) << c.query;
    }
  }
}

TEST_F(TileSetFixture, RoutesComeFirstAndALaterSetReplacesTheEarlier) {
  const std::vector<bmd::FixtureTileId> ids = city_.Tiles();
  const bmd::FixtureTileId first = ids[ids.size() - 1];
  const bmd::FixtureTileId second = ids[ids.size() - 2];
  // Without a set the tile path is an unknown path.
  EXPECT_EQ(404, Fetch(kTileSetPath + TileQuery(std::to_string(first.key))).code);
  server_.setTileSet(SetOf({first}));
  LoopbackRoute fixed;
  fixed.body = "fixed";
  // The route is on the path with the slash only, so the same tile can be asked for both ways: the
  // fixed body wins there, while the slashless path still answers from the set.
  server_.setRoute(kTilePath, fixed);
  Outcome routed = Fetch(kTilePath + TileQuery(std::to_string(first.key)));
  EXPECT_EQ("fixed", routed.body);
  Outcome fromSet = Fetch(kTileSetPath + TileQuery(std::to_string(first.key)));
  ASSERT_EQ("success", fromSet.what);
  ExpectTileOf(first, fromSet.body);
  // The new set replaces the old one and is not merged with it, so the first tile is unknown
  // again.
  server_.setTileSet(SetOf({second}));
  EXPECT_EQ(404, Fetch(kTileSetPath + TileQuery(std::to_string(first.key))).code);
  Outcome replaced = Fetch(kTileSetPath + TileQuery(std::to_string(second.key)));
  ASSERT_EQ("success", replaced.what);
  ExpectTileOf(second, replaced.body);
}

// Traffic tiles (tile type 5) and subway tiles (tile type 38) come from
// sets of their own on the same path; other types keep the base-map set.
TEST_F(TileSetFixture, TileTypesWithASetOfTheirOwnAreServedFromIt) {
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  server_.setTileSet(SetOf({id}));
  // Filed under the same key as the base-map tile, so only the tileType in the query can decide
  // which of the answers is sent.
  LoopbackTileSet traffic;
  ASSERT_TRUE(city_.MakeTrafficEnvelope(id, &traffic[id.key]));
  // Not moved into the server, because the local set is compared with the answers below.
  server_.setTileSet(static_cast<int>(bmd::kDataTypeTraffic), traffic);
  LoopbackTileSet subway;
  ASSERT_TRUE(bmd::MakeFixtureSubwayTileSet(kCitySeed, &subway));
  server_.setTileSet(static_cast<int>(bmd::kDataTypeSubway), subway);
  const std::string key = std::to_string(id.key);
  // Asked for after the typed sets are in place, to show that type 0 still gets the base-map tile.
  Outcome plain = Fetch(kTileSetPath + TileQuery(key));
  ASSERT_EQ("success", plain.what);
  ExpectTileOf(id, plain.body);
  struct TypedCase {
    uint32_t type;
    const LoopbackTileSet* set;
  };
  for (const TypedCase& c : {TypedCase{bmd::kDataTypeTraffic, &traffic}, TypedCase{bmd::kDataTypeSubway, &subway}}) {
    Outcome typed =
        Fetch(std::string(kTileSetPath) + "?version=8000&tileType=" + std::to_string(c.type) + "&tileId=" + key);
    ASSERT_EQ("success", typed.what) << c.type;
    // The answer must be the stored envelope byte for byte; the data type inside it is then
    // checked too, so a set filled with the wrong kind of tile would not pass.
    EXPECT_EQ(c.set->at(id.key), typed.body) << c.type;
    bmd::TileResponse response;
    ASSERT_TRUE(bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(typed.body.data()), typed.body.size(), &response));
    ASSERT_EQ(1u, response.blobs.size());
    EXPECT_EQ(c.type, response.blobs[0].data_type);
  }
}

// A held tile answer leaves only once the hold ends: the request has
// arrived and still nothing came back.
TEST_F(TileSetFixture, HeldTileAnswersGoOutWhenTheHoldEnds) {
  const bmd::FixtureTileId id = city_.Tiles().back();
  server_.setTileSet(SetOf({id}));
  // Set before the request is sent; otherwise the answer could leave before the hold begins.
  server_.holdTileAnswers(true);
  Waiter w;
  Params p;
  p.url = server_.baseUrl() + kTileSetPath + TileQuery(std::to_string(id.key));
  ASSERT_GT(relay_->send(p, &w, nullptr, 0), 0);
  ASSERT_TRUE(server_.waitForRequests(1, kBoundMs));
  // Means something only after the wait above: the server already has the request, so the missing
  // outcome is due to the hold and not to a slow send.
  EXPECT_TRUE(w.outcomes().empty());
  server_.holdTileAnswers(false);
  ASSERT_TRUE(w.wait());
  std::vector<Outcome> out = w.outcomes();
  ASSERT_EQ(1u, out.size());
  ASSERT_EQ("success", out[0].what);
  ExpectTileOf(id, out[0].body);
}

// Requests in flight while the set is being replaced each get their own
// tile: a request keeps the set it started with.
TEST_F(TileSetFixture, ConcurrentRequestsWhileTheSetIsReplaced) {
  constexpr size_t kRequests = 16;
  constexpr int kMaxReplacements = 2000;
  const std::vector<bmd::FixtureTileId> all = city_.Tiles();
  ASSERT_GE(all.size(), kRequests);
  const std::vector<bmd::FixtureTileId> ids(all.end() - kRequests, all.end());
  // Kept const and handed over again on each replacement below, so the contents stay the same and
  // every request has one right answer whichever set it meets.
  const LoopbackTileSet tiles = SetOf(ids);
  server_.setTileSet(tiles);
  std::vector<std::unique_ptr<Waiter>> waiters;
  for (const bmd::FixtureTileId& id : ids) {
    waiters.push_back(std::make_unique<Waiter>());
    Params p;
    p.url = server_.baseUrl() + kTileSetPath + TileQuery(std::to_string(id.key));
    ASSERT_GT(relay_->send(p, waiters.back().get(), nullptr, 0), 0);
  }
  // The zero timeout makes this a poll: the set is replaced over and over until all 16 requests
  // have arrived, or 2000 times at most, so the loop ends even if some do not come.
  for (int i = 0; i < kMaxReplacements && !server_.waitForRequests(kRequests, 0); ++i) server_.setTileSet(tiles);
  for (size_t i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(waiters[i]->wait());
    std::vector<Outcome> out = waiters[i]->outcomes();
    ASSERT_EQ(1u, out.size());
    ASSERT_EQ("success", out[0].what) << ids[i].key;
    ExpectTileOf(ids[i], out[0].body);
  }
}

}  // namespace

// A server stopped at once after it started still ends: the stop reaches a
// listen loop that had not begun yet.
TEST(LoopbackTileServerLifetime, StopRightAfterStartEnds) {
  // Whether stop() comes before the listen loop begins is a matter of timing, so the pair is
  // repeated to meet both orders. A stop that got lost would show as a hang.
  for (int i = 0; i < 50; ++i) {
    host_network::LoopbackTileServer server;
    ASSERT_TRUE(server.start());
    server.stop();
  }
}
