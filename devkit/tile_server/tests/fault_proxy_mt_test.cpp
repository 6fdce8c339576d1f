// The fault proxy in front of the loopback tile server: each fault kind as a
// client on loopback sees it, stalls that end only when the test releases
// them, the picks of a share of the targets and of their first requests, and
// the rule texts the demo reads.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "devkit/tile_server/fault_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"

namespace {

using host_network::FaultKind;
using host_network::FaultProxy;
using host_network::FaultRule;
using host_network::LoopbackRoute;
using host_network::LoopbackTileServer;

// An upper bound for waits that should end much sooner; reaching it means a failure, so no test
// depends on its length.
constexpr uint32_t kProxyBoundMs = 120000;
constexpr char kProxyPath[] = "/tile";

// 4000 bytes cycling through a to z. The even length halves exactly, to 2000, for the cut-short
// case, and the known text lets a test count changed bytes by position.
std::string ProxyBody() {
  std::string body;
  for (int i = 0; i < 4000; ++i) body += static_cast<char>('a' + i % 26);
  return body;
}

// Sets only the kind; the tests rely on the rule's defaults for the rest, such as applying to all
// targets.
FaultRule ProxyRule(FaultKind kind) {
  FaultRule rule;
  rule.kind = kind;
  return rule;
}

class FaultProxyTest : public ::testing::Test {
 protected:
  // The server starts first because its port, chosen at start, is what the proxy needs as its
  // upstream.
  void SetUp() override {
    LoopbackRoute route;
    route.body = ProxyBody();
    server_.setRoute(kProxyPath, route);
    ASSERT_TRUE(server_.start());
    ASSERT_TRUE(proxy_.start(server_.port()));
  }
  void TearDown() override {
    // The proxy goes before its upstream. Some tests have already stopped it themselves, so stop()
    // has to accept a second call.
    proxy_.stop();
    server_.stop();
  }
  // Each call makes its own client and connection, so tests can run it from several threads at
  // once. The result is false when no complete answer arrived.
  httplib::Result Get(const std::string& target) {
    httplib::Client client("127.0.0.1", proxy_.port());
    client.set_read_timeout(kProxyBoundMs / 1000, 0);
    return client.Get(target.c_str());
  }

  LoopbackTileServer server_;
  FaultProxy proxy_;
};

// Sends one request per fault kind and compares what the client gets with the table. Truncate and
// cut-short differ here: the first is a failed request, while the second looks like a complete 200
// answer with only 2000 of the 4000 bytes.
TEST_F(FaultProxyTest, EachKindReachesTheClientAsItsFault) {
  const std::string body = ProxyBody();
  struct Case {
    FaultKind kind;
    bool answered;  // the client reads a whole answer
    int status;
    size_t length;
    size_t changed;  // bytes that differ from the upstream's body
  } cases[] = {
      {FaultKind::kNone, true, 200, body.size(), 0}, {FaultKind::kDrop, false, 0, 0, 0},
      {FaultKind::kTruncate, false, 0, 0, 0},        {FaultKind::kCutShort, true, 200, body.size() / 2, 0},
      {FaultKind::kFlip, true, 200, body.size(), 3}, {FaultKind::kStatus, true, 503, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(host_network::FaultKindName(c.kind));
    FaultRule rule = ProxyRule(c.kind);
    // Set for each kind alike; the table expects flips to matter only to kFlip and the status only
    // to kStatus.
    rule.flips = 3;
    rule.status = 503;
    proxy_.setRules({rule});
    httplib::Result result = Get(kProxyPath);
    ASSERT_EQ(static_cast<bool>(result), c.answered) << httplib::to_string(result.error());
    if (!c.answered) continue;
    EXPECT_EQ(result->status, c.status);
    // Stops the test on a wrong length, since the loop below indexes the original body by the same
    // positions.
    ASSERT_EQ(result->body.size(), c.length);
    size_t changed = 0;
    for (size_t i = 0; i < result->body.size(); ++i) changed += result->body[i] != body[i] ? 1 : 0;
    EXPECT_EQ(changed, c.changed);
  }
  const std::vector<host_network::FaultRecord> records = proxy_.records();
  // The records outlive each setRules call and follow the order of the table, so index 1 is the
  // drop and index 2 the truncation.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[1].fault, FaultKind::kDrop);
  EXPECT_EQ(records[1].upstreamStatus, 0) << "a dropped request never reaches the upstream";
  // A truncated answer was fetched whole from the upstream; the fault lies only between proxy and
  // client.
  EXPECT_EQ(records[2].upstreamStatus, 200);
}

TEST_F(FaultProxyTest, StallsLastUntilTheTestReleasesThem) {
  FaultRule stall = ProxyRule(FaultKind::kStall);
  // The rules match on the query text, so a request for the plain path is caught by neither.
  stall.match = "which=head";
  FaultRule body = ProxyRule(FaultKind::kStallBody);
  body.match = "which=body";
  proxy_.setRules({stall, body});
  // launch::async is needed: a deferred task would not send its request until get(), and
  // waitForStalled would wait in vain.
  auto head = std::async(std::launch::async, [this] { return Get(std::string(kProxyPath) + "?which=head"); });
  auto part = std::async(std::launch::async, [this] { return Get(std::string(kProxyPath) + "?which=body"); });
  ASSERT_TRUE(proxy_.waitForStalled(2, kProxyBoundMs));
  // Others go through while two are held.
  httplib::Result other = Get(kProxyPath);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->body, ProxyBody());
  EXPECT_EQ(proxy_.stalled(), 2u);
  // A wait of zero seconds only asks whether the future is ready; timeout means that the client is
  // still without its answer.
  EXPECT_EQ(head.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(part.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  proxy_.release();
  httplib::Result a = head.get();
  httplib::Result b = part.get();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->body, ProxyBody());
  EXPECT_EQ(b->body, ProxyBody()) << "the held rest of the body follows the release";
  EXPECT_EQ(proxy_.stalled(), 0u);
}

// A report of the requests and the stalls held, read while stalled requests
// arrive, counts every recorded stall as held: none is recorded first and
// held a moment later.
TEST_F(FaultProxyTest, ARecordedStallIsHeldInTheSameReading) {
  FaultRule stall = ProxyRule(FaultKind::kStall);
  stall.match = "which=stall";
  proxy_.setRules({stall});
  // Eight stalled requests are mixed with eight that pass, so the record list grows from both
  // sorts while it is being read.
  constexpr size_t kStalls = 8;
  std::vector<std::future<httplib::Result>> held;
  std::vector<std::future<httplib::Result>> passed;
  for (size_t i = 0; i < kStalls; ++i) {
    const std::string n = std::to_string(i);
    // The number makes each target distinct; it is captured by value because the loop variable is
    // gone before the task may run.
    held.push_back(
        std::async(std::launch::async, [this, n] { return Get(std::string(kProxyPath) + "?which=stall&n=" + n); }));
    passed.push_back(std::async(std::launch::async, [this, n] { return Get(std::string(kProxyPath) + "?n=" + n); }));
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProxyBoundMs);
  size_t stalls = 0;
  size_t heldNow = 0;
  // Leaves at the first reading in which the two numbers differ, so the checks below see exactly
  // that reading. Otherwise it runs until all eight stalls are recorded or the time is up.
  while (stalls < kStalls && heldNow == stalls && std::chrono::steady_clock::now() < end) {
    // Records and held count come from one call; two separate calls could differ merely because a
    // stall arrived between them.
    const std::vector<host_network::FaultRecord> records = proxy_.records(&heldNow);
    // Each reading returns the full list, so the count starts again from zero.
    stalls = 0;
    for (const host_network::FaultRecord& r : records) stalls += r.fault == FaultKind::kStall ? 1 : 0;
  }
  EXPECT_EQ(heldNow, stalls) << "a stall recorded and not yet held, or held and not recorded";
  EXPECT_EQ(stalls, kStalls);
  for (auto& p : passed) EXPECT_TRUE(p.get());
  // Has to come before the held results are collected, as nothing else ends these stalls and get()
  // would block until the client's read timeout.
  proxy_.stop();
  for (auto& h : held) EXPECT_FALSE(h.get()) << "a stall ends unanswered with the proxy";
}

TEST_F(FaultProxyTest, AStallHeldAtStopEndsWithTheProxy) {
  proxy_.setRules({ProxyRule(FaultKind::kStall)});
  auto held = std::async(std::launch::async, [this] { return Get(kProxyPath); });
  ASSERT_TRUE(proxy_.waitForStalled(1, kProxyBoundMs));
  proxy_.stop();
  // get() returns only once the client has given up, so this also shows that stop() ends the held
  // connection.
  EXPECT_FALSE(held.get()) << "the held request closes unanswered";
}

// Requests each of 40 targets twice. A picked target fails the first time and succeeds the second;
// an unpicked one succeeds both times.
TEST_F(FaultProxyTest, ASharePicksTheSameTargetsEveryTimeAndFirstTimesLetRetriesThrough) {
  FaultRule rule = ProxyRule(FaultKind::kStatus);
  rule.percent = 30;
  rule.firstTimes = 1;
  proxy_.setSeed(7);
  proxy_.setRules({rule});
  std::vector<bool> failedFirst;
  size_t picked = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string target = std::string(kProxyPath) + "?tileId=" + std::to_string(i);
    httplib::Result first = Get(target);
    ASSERT_TRUE(first);
    // 500 is the rule's default status, as the rule sets none.
    failedFirst.push_back(first->status == 500);
    picked += failedFirst.back() ? 1 : 0;
    httplib::Result again = Get(target);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << "only the first request of a picked target fails";
  }
  // 30 percent of 40 targets is 12 on average; the accepted range of 5 to 23 is wide because the
  // picks depend on the seed.
  EXPECT_GT(picked, 4u);
  EXPECT_LT(picked, 24u);
  // Only the failed first requests are recorded with the fault, while the count without a kind
  // takes in all 80 requests, 40 targets times two.
  EXPECT_EQ(proxy_.count("tileId=", FaultKind::kStatus), picked);
  EXPECT_EQ(proxy_.count("tileId="), 80u);

  // The same seed picks the same targets in another proxy.
  FaultProxy second;
  second.setSeed(7);
  // The first-request counts belong to a proxy, so each target is new to this one and the picked
  // ones fail again.
  second.setRules({rule});
  ASSERT_TRUE(second.start(server_.port()));
  httplib::Client client("127.0.0.1", second.port());
  for (int i = 0; i < 40; ++i) {
    httplib::Result r = client.Get((std::string(kProxyPath) + "?tileId=" + std::to_string(i)).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status == 500, failedFirst[static_cast<size_t>(i)]) << i;
  }
  second.stop();
}

// Both ";" and "," separate rules, and a space after the separator is accepted. In
// "match=tileType=1" only the first "=" splits name from value, so the value keeps its own.
TEST(FaultRulesTest, TextsReadAsRules) {
  std::vector<FaultRule> rules;
  ASSERT_TRUE(
      host_network::ParseFaultRules("stall:10%:first=1; flip:5%:flips=3:match=tileType=1,status:status=404", &rules));
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].kind, FaultKind::kStall);
  EXPECT_EQ(rules[0].percent, 10u);
  EXPECT_EQ(rules[0].firstTimes, 1u);
  EXPECT_EQ(rules[1].kind, FaultKind::kFlip);
  EXPECT_EQ(rules[1].flips, 3u);
  EXPECT_EQ(rules[1].match, "tileType=1");
  EXPECT_EQ(rules[2].kind, FaultKind::kStatus);
  EXPECT_EQ(rules[2].status, 404);
  // A rule without a percentage applies to all matching requests.
  EXPECT_EQ(rules[2].percent, 100u);
  ASSERT_TRUE(host_network::ParseFaultRules("truncate:keep=30", &rules));
  // Index 0 is now the truncate rule: parsing replaces the earlier rules and does not append to
  // them.
  EXPECT_EQ(rules[0].keepPercent, 30u);
  // In turn: no rule, an unknown kind, a share above 100, a share that is no number, an option
  // without a value, an unknown option and a kept part above 100 percent.
  for (const char* bad : {"", "slow", "stall:101%", "stall:x%", "flip:flips", "drop:seed=1", "cut-short:keep=150"}) {
    EXPECT_FALSE(host_network::ParseFaultRules(bad, &rules)) << bad;
    // The vector still holds the truncate rule before the first bad text, so this shows that a
    // failed parse clears it.
    EXPECT_TRUE(rules.empty());
  }
}

}  // namespace
