// The limits of the requests the SDK network service hands to the host: a
// bounded number with each host at once (the rest wait in order), and the
// deadlines of each request (its first byte, then its body), at which a
// request the host never answers is stopped and fails, its slot going to
// the next one. The deadlines are shortened settings; the tests wait on the
// outcomes, never on time.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/tests/event_log.h"

namespace {

using namespace lbs::network;
using Params = orvo_app::INetworkService::RequestParams;

constexpr uint32_t kShortMs = 50;

// Keeps the handles it is given and those it is asked to stop, from any
// thread; never answers by itself.
class SilentHost : public INetworkProxyHost {
 public:
  int32_t requireMapDataAsyn(int32_t, const uint8_t* bytes, size_t length) override {
    HandOverRecord r;
    EXPECT_TRUE(parseHandOverRecord(bytes, length, &r));
    handed.add(r.handle);
    urls.add(r.url);
    return 0;
  }
  void cancelRequest(uint64_t handle) override { stops.add(handle); }
  qtk_test::EventLog<uint64_t> handed;
  qtk_test::EventLog<std::string> urls;
  qtk_test::EventLog<uint64_t> stops;
};

struct Outcome {
  int reqId = 0;
  bool success = false;
  int errCode = 0;
  std::string body;
};

class Outcomes : public orvo_app::IHttpResponseCallback {
 public:
  void OnSuccess(orvo_app::HttpResponse& r) override { log.add({r.req_id, true, 0, r.body}); }
  void OnFailure(int id, int, int err, const std::string&) override { log.add({id, false, err, ""}); }
  qtk_test::EventLog<Outcome> log;
};

class RequestLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrvoServiceInitParams hosts;
    hosts.mpsHost = "http://mps.test/";
    hosts.m5Host = "http://m5.test";
    hosts.renderHost = "http://render.test/";
    hosts.httpRenderHost = "http://tiles.test/";
    hosts.tileHost2 = "http://tiles2.test/";
    initOrvoNetworkService(hosts);
    nativeInitNetworkProxy(std::make_shared<SerializingNetworkProxy>(&host_));
  }
  // The host goes first (no call reaches it once the proxy is gone), then
  // every request ends: those with the host by its cancel, those waiting
  // for a slot without a host. The fixture goes once each had its report.
  void TearDown() override {
    nativeDestroyNetworkProxy();
    for (uint64_t handle : host_.handed.events()) nativeCancelDownLoad(handle, 0, 0, 0);
    EXPECT_TRUE(outcomes_.log.waitForCount(sent_));
    EXPECT_EQ(liveProxyRequests(), 0u);
    EXPECT_EQ(waitingProxyRequests(), 0u);
    setRequestLimits(RequestLimits());
  }
  int Send(const std::string& url) {
    Params p;
    p.url = url;
    ++sent_;
    return NetworkServiceManager::instance()->send(p, &outcomes_, nullptr, 0);
  }
  static void Answer(uint64_t handle, const std::string& body) {
    nativeReceiveNetData(reinterpret_cast<const uint8_t*>(body.data()), body.size(), handle);
    nativeFinishDownLoad(handle, 0, 0, 0);
  }

  SilentHost host_;
  Outcomes outcomes_;
  size_t sent_ = 0;
};

TEST_F(RequestLimitsTest, AHostGetsABoundedNumberAtOnceAndTheRestInOrder) {
  RequestLimits limits;
  limits.firstByteMs = 0;
  limits.bodyMs = 0;
  limits.perHost = 2;
  setRequestLimits(limits);
  std::vector<int> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(Send("http://tiles.test/ws/render/bmd/tile/?n=" + std::to_string(i)));
  // Another host is not held up by the first one's queue.
  const int other = Send("http://mps.test/ws/mps/vmap/?n=x");
  ASSERT_TRUE(host_.handed.waitForCount(3));
  std::vector<std::string> urls = host_.urls.events();
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_NE(urls[2].find("n=x"), std::string::npos);
  EXPECT_EQ(waitingProxyRequests(), 3u);

  // Each end hands the next waiting request of the host over, in order:
  // success, failure and cancel alike.
  std::vector<uint64_t> handles = host_.handed.events();
  Answer(handles[1], "second");
  nativeFailedDownLoad(handles[0], 500, 0, 0, 0);
  ASSERT_TRUE(host_.handed.waitForCount(5));
  handles = host_.handed.events();
  nativeCancelDownLoad(handles[3], 0, 0, 0);
  ASSERT_TRUE(host_.handed.waitForCount(6));
  urls = host_.urls.events();
  for (size_t i = 3; i < 6; ++i) {
    EXPECT_NE(urls[i].find("n=" + std::to_string(i - 1)), std::string::npos) << urls[i];
  }
  EXPECT_EQ(waitingProxyRequests(), 0u);
  std::vector<Outcome> seen = outcomes_.log.events();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].reqId, ids[1]);
  EXPECT_TRUE(seen[0].success);
  EXPECT_EQ(seen[0].body, "second");
  EXPECT_NE(seen[0].reqId, other);
}

TEST_F(RequestLimitsTest, ARequestWithoutItsFirstByteIsStoppedAndItsSlotGoesToTheNext) {
  RequestLimits limits;
  limits.firstByteMs = kShortMs;
  limits.perHost = 1;
  setRequestLimits(limits);
  const int stalled = Send("http://tiles.test/ws/render/bmd/tile/?tileId=11&tileType=1");
  // The next request of the host waits; it has no deadline of its own while
  // it waits, nor after it was handed over (the limits changed meanwhile).
  limits.firstByteMs = 0;
  setRequestLimits(limits);
  const int next = Send("http://tiles.test/ws/render/bmd/tile/?tileId=12&tileType=1");
  ASSERT_TRUE(outcomes_.log.waitForCount(1));
  Outcome failed = outcomes_.log.events()[0];
  EXPECT_EQ(failed.reqId, stalled);
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.errCode, orvo_app::kNetErrorTimeout);
  ASSERT_TRUE(host_.stops.waitForCount(1));
  const uint64_t first = host_.handed.events()[0];
  EXPECT_EQ(host_.stops.events()[0], first) << "the host is told to stop the stalled transfer";
  // What the host still delivers for it reaches nobody.
  EXPECT_FALSE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>("late"), 4, first));

  ASSERT_TRUE(host_.handed.waitForCount(2)) << "the freed slot went to the waiting request";
  Answer(host_.handed.events()[1], "tile 12");
  ASSERT_TRUE(outcomes_.log.waitForCount(2));
  Outcome answered = outcomes_.log.events()[1];
  EXPECT_EQ(answered.reqId, next);
  EXPECT_TRUE(answered.success);
  EXPECT_EQ(liveProxyRequests(), 0u);
}

// A request the host holds without a byte lends its slot once it counts as
// stalled: the next one goes while it stays with the host; at most three
// times the bound stall at once.
TEST_F(RequestLimitsTest, AStalledRequestLendsItsSlotToTheNext) {
  RequestLimits limits;
  limits.firstByteMs = 0;
  limits.bodyMs = 0;
  limits.stallMs = kShortMs;
  limits.perHost = 1;
  setRequestLimits(limits);
  for (int i = 0; i < 5; ++i) Send("http://tiles.test/ws/render/bmd/tile/?s=" + std::to_string(i));
  // Each stalls in turn and lends its slot: four with the host, the fifth
  // waits for one of them to end.
  ASSERT_TRUE(host_.handed.waitForCount(4));
  EXPECT_EQ(4u, host_.handed.events().size());
  EXPECT_EQ(1u, waitingProxyRequests());
  EXPECT_TRUE(outcomes_.log.events().empty()) << "stalled requests are not stopped before their deadline";
  // A stalled request that is answered after all ends as any other, and
  // frees its place among the stalled.
  const uint64_t first = host_.handed.events()[0];
  Answer(first, "late");
  ASSERT_TRUE(host_.handed.waitForCount(5));
  std::vector<Outcome> seen = outcomes_.log.events();
  ASSERT_EQ(1u, seen.size());
  EXPECT_TRUE(seen[0].success);
  EXPECT_EQ("late", seen[0].body);
  EXPECT_EQ(0u, waitingProxyRequests());
  EXPECT_TRUE(host_.stops.events().empty());
}

TEST_F(RequestLimitsTest, ABodyThatStopsComingIsStoppedAtTheBodyDeadline) {
  RequestLimits limits;
  limits.firstByteMs = 0;
  limits.bodyMs = kShortMs;
  setRequestLimits(limits);
  const int id = Send("http://tiles.test/ws/render/bmd/tile/?tileId=13&tileType=1");
  ASSERT_TRUE(host_.handed.waitForCount(1));
  const uint64_t handle = host_.handed.events()[0];
  ASSERT_TRUE(nativeReceiveContentLength(handle, 100));
  ASSERT_TRUE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>("part"), 4, handle));
  ASSERT_TRUE(outcomes_.log.waitForCount(1));
  const Outcome failed = outcomes_.log.events()[0];
  EXPECT_EQ(failed.reqId, id);
  EXPECT_EQ(failed.errCode, orvo_app::kNetErrorTimeout);
  ASSERT_TRUE(host_.stops.waitForCount(1));
  EXPECT_EQ(host_.stops.events()[0], handle);
}

TEST_F(RequestLimitsTest, ARequestAnsweredInTimeKeepsNoDeadline) {
  RequestLimits limits;
  limits.firstByteMs = kShortMs;
  limits.bodyMs = kShortMs;
  setRequestLimits(limits);
  Send("http://tiles.test/ws/render/bmd/tile/?tileId=14&tileType=1");
  ASSERT_TRUE(host_.handed.waitForCount(1));
  Answer(host_.handed.events()[0], "whole");
  ASSERT_TRUE(outcomes_.log.waitForCount(1));
  // A stalled request after it times out: its report is the only one more.
  Send("http://tiles.test/ws/render/bmd/tile/?tileId=15&tileType=1");
  ASSERT_TRUE(outcomes_.log.waitForCount(2));
  std::vector<Outcome> seen = outcomes_.log.events();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].success);
  EXPECT_EQ(seen[0].body, "whole");
  EXPECT_EQ(seen[1].errCode, orvo_app::kNetErrorTimeout);
  EXPECT_EQ(host_.stops.events().size(), 1u);
}

}  // namespace
