// The SDK network service with a recording host: what is handed over, URL
// rewrites, bodies, and the outcomes of the proxy natives.
#include "network/orvo_network_service.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "network/network_service_manager.h"

namespace {

using namespace lbs::network;
using Params = orvo_app::INetworkService::RequestParams;

// Keeps the records handed over; answers `result`.
class RecordingHost : public INetworkProxyHost {
 public:
  // The record is kept before onHandOver runs and before the answer is given, so LastHandle()
  // works inside the hook and a refused request (result -1) leaves a record too.
  int32_t requireMapDataAsyn(int32_t value, const uint8_t* bytes, size_t length) override {
    HandOverRecord r;
    EXPECT_EQ(0, value);
    EXPECT_TRUE(parseHandOverRecord(bytes, length, &r));
    records.push_back(r);
    if (onHandOver) onHandOver();
    return result;
  }
  // Only notes the handle. The request stays live at the service until the test ends it through a
  // native, as a real host would.
  void cancelRequest(uint64_t handle) override { cancels.push_back(handle); }
  int32_t result = 0;
  std::vector<HandOverRecord> records;
  // Handles the engine asked to stop, in order.
  std::vector<uint64_t> cancels;
  // Runs inside the hand-over, before it is answered.
  std::function<void()> onHandOver;
};

// One form for all reports, so that a test can compare their order. Progress has no request id:
// there reqId holds the bytes received and code the total.
struct Event {
  std::string what;
  int reqId = 0;
  int code = 0;
  int errCode = 0;
  std::string text;
};

// Implements three callback interfaces, so a Recorder pointer converts to each of them; calls of
// the relay's send therefore name the interface they mean with a static_cast.
class Recorder : public orvo_app::IHttpResponseCallback,
                 public orvo_app::IHttpReceiveCallback,
                 public orvo_app::IDownloadCallback {
 public:
  void OnSuccess(orvo_app::HttpResponse& r) override { events.push_back({"success", r.req_id, r.code, 0, r.body}); }
  void OnReceive(orvo_app::HttpResponse& r) override { events.push_back({"receive", r.req_id, r.code, 0, r.body}); }
  void OnFailure(int id, int http, int err, const std::string& msg) override {
    events.push_back({"failure", id, http, err, msg});
  }
  void OnProgress(uint64_t received, uint64_t total) override {
    events.push_back({"progress", static_cast<int>(received), static_cast<int>(total), 0, ""});
  }
  // Flattened into the same event as the four-argument OnFailure, so the tests need not know which
  // of the two an interface reports through.
  void OnFailure(orvo_app::HttpFailResponse& f) override {
    events.push_back({"failure", f.req_id, f.http_code, f.err_code, f.err_msg});
  }
  std::vector<Event> events;
};

class TileLoads : public TileLoadCallback {
 public:
  // The elapsed time depends on the clock, so it is only checked not to be negative; the outcome
  // goes in front of the info text, as in "ok:bmd_tile:123:4".
  void onTileLoad(bool success, int64_t elapsed, const std::string& info) override {
    EXPECT_GE(elapsed, 0);
    seen.push_back((success ? "ok:" : "fail:") + info);
  }
  std::vector<std::string> seen;
};

constexpr char kTileHost[] = "http://tiles.test/";

class ServiceFixture : public ::testing::Test {
 protected:
  // The service, the proxy, the oversea flag and the limits belong to the process, not to the
  // fixture, so they are set again here for each case; what an earlier case changed must not leak
  // into the next.
  void SetUp() override {
    OrvoServiceInitParams hosts;
    hosts.mpsHost = "http://mps.test/";
    hosts.m5Host = "http://m5.test";
    hosts.renderHost = "http://render.test/";
    hosts.httpRenderHost = kTileHost;
    hosts.tileHost2 = "http://tiles2.test/";
    initOrvoNetworkService(hosts);
    relay_ = NetworkServiceManager::instance();
    // The proxy keeps a bare pointer to host_, so it has to be removed in TearDown, before the
    // fixture and host_ go.
    nativeInitNetworkProxy(std::make_shared<SerializingNetworkProxy>(&host_));
    nativeSetOverseaEnable(true);
    // No deadline and no stall: nothing happens on the deadline watch's
    // thread while a case runs (the limits' own tests are in
    // request_limits_mt_test.cpp).
    RequestLimits still;
    still.firstByteMs = 0;
    still.bodyMs = 0;
    still.stallMs = 0;
    // perHost keeps its default of 6: a case that holds more than six requests to one host open
    // would see the rest wait instead of appearing in host_.records.
    setRequestLimits(still);
  }
  // The cancels come first, while the callbacks of open requests still exist. Handles that have
  // already ended are in the list too; for them the native answers false and touches nothing.
  void TearDown() override {
    // Requests the test left in flight end here.
    for (const HandOverRecord& r : host_.records) nativeCancelDownLoad(r.handle, 0, 0, 0);
    // Returns once no call into the host is under way, so host_ can be destroyed afterwards.
    nativeDestroyNetworkProxy();
    nativeSetTileLoadCallback(nullptr);
    setRequestLimits(RequestLimits());
  }
  // Answers the relay's id, above 0, or -1 when no route takes the URL. A positive id does not
  // mean success: the failure may already have been reported to `cb` inside the call.
  int Send(const std::string& url, orvo_app::IHttpResponseCallback* cb) {
    Params p;
    p.url = url;
    return relay_->send(p, cb, nullptr, 0);
  }
  // The handle of the request handed over last, which is not the one sent last while requests wait
  // for a slot. At least one record must exist, since back() of an empty vector is undefined.
  uint64_t LastHandle() { return host_.records.back().handle; }

  RecordingHost host_;
  // Callback of requests that stay in flight until TearDown.
  Recorder pending_;
  NetworkServiceManager* relay_ = nullptr;
};

TEST_F(ServiceFixture, RegistersItsRoutesAndHosts) {
  EXPECT_NE(nullptr, getOrvoNetworkService());
  EXPECT_EQ(kTileHost, relay_->GetHost("http.render"));
  EXPECT_EQ("http://m5.test", relay_->GetHost("ozk.m5"));
  // These requests are still open when the test returns, and the cancel in TearDown reports to
  // their callback; a Recorder local to the test would be gone by then.
  Recorder& rec = pending_;
  EXPECT_GT(Send("http://mps.test/ws/mps/vmap/?x=1", &rec), 0);
  EXPECT_GT(Send("http://m5.test/ws/shield/rdr/log/upload?k=v", &rec), 0);
  EXPECT_GT(Send("https://lnds.map-tiles.invalid/any/path", &rec), 0);
  // The tile route is registered with a trailing "/"; the engine's tile
  // URLs have none before their query.
  EXPECT_GT(Send("http://tiles.test/ws/render/bmd/tile?x=1", &rec), 0);
  // One letter more than the tile path: the route must match the whole path component, not a
  // prefix. Nothing is handed over, so four records remain of five sends.
  EXPECT_EQ(-1, Send("http://tiles.test/ws/render/bmd/tiles?x=1", &rec));
  ASSERT_EQ(4u, host_.records.size());
  // Host and path are replaced and the query "k=v" is kept. The record holds the URL after the
  // rewrite, which is what the host requests.
  EXPECT_EQ("https://poslog.map-tiles.invalid/rest/lbs/pos/log/upload?k=v", host_.records[1].url);
  EXPECT_EQ("http://tiles.test/ws/render/bmd/tile?i18nVer=1&x=1", host_.records[3].url);
}

TEST_F(ServiceFixture, TileUrlsCarryTheI18nFlag) {
  Recorder& rec = pending_;
  Send("http://tiles.test/ws/render/bmd/tile/?x=1", &rec);
  // Switched between two sends of the same URL: the flag is read at each send, so the first record
  // has 1 and the second 0.
  nativeSetOverseaEnable(false);
  Send("http://tiles.test/ws/render/bmd/tile/?x=1", &rec);
  // Without a query there is nothing to put the flag in front of, and the URL must leave
  // unchanged.
  Send("http://tiles.test/ws/render/bmd/tile/", &rec);
  ASSERT_EQ(3u, host_.records.size());
  EXPECT_EQ("http://tiles.test/ws/render/bmd/tile/?i18nVer=1&x=1", host_.records[0].url);
  EXPECT_EQ("http://tiles.test/ws/render/bmd/tile/?i18nVer=0&x=1", host_.records[1].url);
  EXPECT_EQ("http://tiles.test/ws/render/bmd/tile/", host_.records[2].url);
}

TEST_F(ServiceFixture, PostBodiesAndCopiedMaps) {
  Recorder& rec = pending_;
  Params p;
  p.url = "http://render.test/ws/render/api/data/";
  p.method = orvo_app::INetworkService::kMethodPost;
  p.bodyFromParams = 1;
  // Two entries do not reach the body: "channel" by its name and "b" for its empty value. The
  // separators in the value of "c" are escaped, which gives "a=1&c=x%26y%3Dz".
  p.params = {{"a", "1"}, {"channel", "x"}, {"b", ""}, {"c", "x&y=z"}};
  p.headers = {{"H", "v"}};
  p.urlParams = {{"u", "1"}};
  p.signParams = {"z", "a"};
  ASSERT_GT(relay_->send(p, static_cast<orvo_app::IHttpResponseCallback*>(&rec), nullptr, 0), 0);
  // With "channel" as the sole entry the body comes out empty, yet the request is still handed
  // over.
  p.params = {{"channel", "x"}};
  relay_->send(p, static_cast<orvo_app::IHttpResponseCallback*>(&rec), nullptr, 0);
  // Starts with a zero byte and ends with a separator: a raw body goes by its length and is not
  // escaped, unlike one built from the parameters.
  const uint8_t raw[] = {0, 1, 2, '&'};
  p.bodyFromParams = 0;
  p.body = raw;
  p.bodyLength = sizeof(raw);
  relay_->send(p, static_cast<orvo_app::IHttpResponseCallback*>(&rec), nullptr, 0);
  ASSERT_EQ(3u, host_.records.size());
  EXPECT_EQ("a=1&c=x%26y%3Dz", host_.records[0].body);
  EXPECT_EQ(1u, host_.records[0].isPost);
  EXPECT_EQ((TextPairs{{"H", "v"}}), host_.records[0].headers);
  EXPECT_EQ((TextPairs{{"u", "1"}}), host_.records[0].urlParams);
  // The order given is kept; sorted names would come out as "a", "z".
  EXPECT_EQ((std::vector<std::string>{"z", "a"}), host_.records[0].signParams);
  EXPECT_EQ("", host_.records[1].body);
  EXPECT_EQ(std::string("\0\1\2&", 4), host_.records[2].body);
}

TEST_F(ServiceFixture, NativesEndRequestsOnceAndLateDeliveriesFindNothing) {
  auto loads = std::make_shared<TileLoads>();
  nativeSetTileLoadCallback(loads);
  // Each row is one request taken from send to its end. Code 304 goes through the failure native
  // but ends as a success with status 304; other failure codes keep their value and give error 20,
  // a cancel gives -1 and error 7.
  struct Case {
    const char* name;
    int ending;  // 0 finish, 1 failed with code, 2 cancel
    int httpCode;
    bool data;
    const char* what;
    int code;
    int errCode;
    const char* text;
  } cases[] = {
      {"finish-empty", 0, 0, false, "success", 200, 0, ""},
      {"finish-data", 0, 0, true, "success", 200, 0, "chunk1chunk2"},
      {"not-modified", 1, 304, false, "success", 304, 0, ""},
      {"not-found", 1, 404, true, "failure", 404, 20, "no network"},
      {"server-error", 1, 500, false, "failure", 500, 20, "no network"},
      {"transport", 1, 0, false, "failure", 0, 20, "no network"},
      {"cancel", 2, 0, true, "failure", -1, 7, "request cancel"},
  };
  for (const Case& c : cases) {
    Recorder rec;
    int id = Send("http://tiles.test/ws/render/bmd/tile/?tileId=123&tileType=4", &rec);
    ASSERT_GT(id, 0);
    uint64_t handle = LastHandle();
    if (c.data) {
      // Two chunks must be joined in order for a finish ("chunk1chunk2"); for a failure or a
      // cancel the same bytes are dropped and the text is the error message.
      EXPECT_TRUE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>("chunk1"), 6, handle));
      EXPECT_TRUE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>("chunk2"), 6, handle));
    }
    if (c.ending == 0) {
      EXPECT_TRUE(nativeFinishDownLoad(handle, 0, 0, 0));
    }
    if (c.ending == 1) {
      EXPECT_TRUE(nativeFailedDownLoad(handle, c.httpCode, 0, 0, 0));
    }
    if (c.ending == 2) {
      EXPECT_TRUE(nativeCancelDownLoad(handle, 0, 0, 0));
    }
    // The request has ended: every later native finds nothing.
    EXPECT_FALSE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>("x"), 1, handle)) << c.name;
    EXPECT_FALSE(nativeFinishDownLoad(handle, 0, 0, 0)) << c.name;
    EXPECT_FALSE(nativeFailedDownLoad(handle, 500, 0, 0, 0)) << c.name;
    EXPECT_FALSE(nativeCancelDownLoad(handle, 0, 0, 0)) << c.name;
    // Exactly one report, although four more natives were called after the end.
    ASSERT_EQ(1u, rec.events.size()) << c.name;
    EXPECT_EQ(c.what, rec.events[0].what) << c.name;
    EXPECT_EQ(id, rec.events[0].reqId) << c.name;
    EXPECT_EQ(c.code, rec.events[0].code) << c.name;
    EXPECT_EQ(c.errCode, rec.events[0].errCode) << c.name;
    EXPECT_EQ(c.text, rec.events[0].text) << c.name;
  }
  // Both registries must be empty: the service's, keyed by handle, and the relay's, keyed by
  // request id. An entry left in either would be a request that never ends.
  EXPECT_EQ(0u, liveProxyRequests());
  EXPECT_EQ(0u, relay_->liveRequests());
  EXPECT_FALSE(nativeFinishDownLoad(0, 0, 0, 0));
  // One tile-load report for each of the seven rows: row 0 finished, row 3 failed with 404.
  ASSERT_EQ(7u, loads->seen.size());
  EXPECT_EQ("ok:bmd_tile:123:4", loads->seen[0]);
  EXPECT_EQ("fail:bmd_tile:123:4", loads->seen[3]);
}

TEST_F(ServiceFixture, ReceivingCallbackGetsBodyThenEmptySuccess) {
  Recorder rec;
  Params p;
  p.url = "http://tiles.test/ws/render/bmd/tile/?a";
  // The cast decides the behaviour: as an IHttpReceiveCallback the Recorder gets the body through
  // OnReceive, and the success that follows carries none, so the bytes are not reported twice.
  relay_->send(p, static_cast<orvo_app::IHttpReceiveCallback*>(&rec), nullptr, 0);
  uint64_t handle = LastHandle();
  nativeReceiveNetData(reinterpret_cast<const uint8_t*>("abc"), 3, handle);
  nativeFinishDownLoad(handle, 0, 0, 0);
  ASSERT_EQ(2u, rec.events.size());
  EXPECT_EQ("receive", rec.events[0].what);
  EXPECT_EQ("abc", rec.events[0].text);
  EXPECT_EQ("success", rec.events[1].what);
  EXPECT_EQ("", rec.events[1].text);
}

// The relay's cancel reaches the host that performs the request: a live
// request is stopped there once (also when the cancel comes while the host
// is still taking the record), its caller gets the one cancel report and
// what the host still delivers is dropped; a cancel after the end asks the
// host nothing and changes nothing.
TEST_F(ServiceFixture, TheRelaysCancelStopsTheTransferAtTheHost) {
  enum class When { kLive, kDuringHandOver, kAfterFinish };
  struct Case {
    const char* name;
    bool receiving;
    When when;
    const char* what;
    int errCode;
  } cases[] = {
      {"request, live", false, When::kLive, "failure", 7},
      {"receiving, live", true, When::kLive, "failure", 7},
      {"request, during the hand-over", false, When::kDuringHandOver, "failure", 7},
      {"request, after the finish", false, When::kAfterFinish, "success", 0},
      {"receiving, after the finish", true, When::kAfterFinish, "success", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // host_ lives across the rows, so the cancels of the row before must go; otherwise the check
    // for exactly one would count them.
    host_.cancels.clear();
    Recorder rec;
    Params p;
    p.url = "http://tiles.test/ws/render/bmd/tile/?c";
    if (c.when == When::kDuringHandOver) {
      // The relay numbers its requests one after the other: the id of the
      // next request is known before its send answers.
      const int previous = Send(p.url, &pending_);
      ASSERT_GT(previous, 0);
      // Runs inside send, when the caller has no id yet. If the request before got 12, this one
      // gets 13, so the hook cancels 13. The request before was sent ahead of installing the hook
      // and does not trigger it.
      host_.onHandOver = [this, previous] { relay_->cancel(previous + 1); };
    }
    const int id = c.receiving ? relay_->send(p, static_cast<orvo_app::IHttpReceiveCallback*>(&rec), nullptr, 0)
                               : relay_->send(p, static_cast<orvo_app::IHttpResponseCallback*>(&rec), nullptr, 0);
    // Removed at once: left in place, the hand-over of the next row would run it again with the
    // old id.
    host_.onHandOver = nullptr;
    ASSERT_GT(id, 0);
    const uint64_t handle = LastHandle();
    if (c.when == When::kAfterFinish) {
      EXPECT_TRUE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>("whole"), 5, handle));
      EXPECT_TRUE(nativeFinishDownLoad(handle, 0, 0, 0));
      const size_t before = rec.events.size();
      relay_->cancel(id);
      EXPECT_EQ(before, rec.events.size());
      EXPECT_TRUE(host_.cancels.empty());
    } else {
      // In the hand-over row the hook has already cancelled the request inside send, so only the
      // live rows cancel here.
      if (c.when == When::kLive) relay_->cancel(id);
      ASSERT_EQ(1u, host_.cancels.size());
      EXPECT_EQ(handle, host_.cancels[0]);
      // The host ends the stopped transfer as it would a finished one.
      EXPECT_TRUE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>("late"), 4, handle));
      // True although the caller has long had its cancel report: the handle stays live until the
      // host ends it. Only then is the request forgotten, and the second cancel below finds
      // nothing to stop.
      EXPECT_TRUE(nativeFinishDownLoad(handle, 0, 0, 0));
      relay_->cancel(id);
      EXPECT_EQ(1u, host_.cancels.size());
    }
    ASSERT_FALSE(rec.events.empty());
    const Event& last = rec.events.back();
    EXPECT_EQ(c.what, last.what);
    EXPECT_EQ(id, last.reqId);
    EXPECT_EQ(c.errCode, last.errCode);
    // Two events come up in one combination only: a receiving callback whose request finished gets
    // the body and then the success. A cancelled one gets the failure alone, so no body.
    EXPECT_EQ(c.when == When::kAfterFinish && c.receiving ? 2u : 1u, rec.events.size());
  }
}

// A body that ends before the length the response declared is not whole:
// the caller gets a failure (never the short body), and a longer one fails
// alike; the declared length met exactly is a success.
TEST_F(ServiceFixture, ABodyOtherThanItsDeclaredLengthFails) {
  struct Case {
    const char* body;
    const char* what;
    int errCode;
  } cases[] = {{"whole", "success", 0},
               {"who", "failure", orvo_app::kNetErrorShortBody},
               {"wholesome", "failure", orvo_app::kNetErrorShortBody}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Recorder rec;
    const int id = Send("http://tiles.test/ws/render/bmd/tile/?len", &rec);
    ASSERT_GT(id, 0);
    // Five bytes are declared: "whole" has 5, "who" has 3 and "wholesome" has 9.
    EXPECT_TRUE(nativeReceiveContentLength(LastHandle(), 5));
    // Answers true for the body that is too long as well; the mismatch reaches the caller as its
    // one failure report, not as a refused chunk.
    EXPECT_TRUE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>(c.body), strlen(c.body), LastHandle()));
    EXPECT_TRUE(nativeFinishDownLoad(LastHandle(), 0, 0, 0));
    ASSERT_EQ(1u, rec.events.size());
    EXPECT_EQ(c.what, rec.events[0].what);
    EXPECT_EQ(c.errCode, rec.events[0].errCode);
    EXPECT_EQ(std::string(c.what) == "success" ? std::string(c.body) : std::string("body length not as declared"),
              rec.events[0].text);
  }
}

// A request cancelled while it waits for a slot of its host is never handed
// over; the next one takes the slot.
TEST_F(ServiceFixture, ARequestCancelledWhileItWaitsNeverReachesTheHost) {
  // Starts from the fixture's limits, which have deadlines and stalling off: a stalled first
  // request would lend its slot and let the next one through, and the counts below would depend on
  // time.
  RequestLimits limits = requestLimits();
  limits.perHost = 1;
  setRequestLimits(limits);
  Recorder first;
  Recorder waiting;
  Recorder last;
  ASSERT_GT(Send("http://tiles.test/ws/render/bmd/tile/?w=1", &first), 0);
  const int cancelled = Send("http://tiles.test/ws/render/bmd/tile/?w=2", &waiting);
  ASSERT_GT(Send("http://tiles.test/ws/render/bmd/tile/?w=3", &last), 0);
  // With one slot, w=1 is with the host while w=2 and w=3 wait.
  EXPECT_EQ(1u, host_.records.size());
  EXPECT_EQ(2u, waitingProxyRequests());
  relay_->cancel(cancelled);
  ASSERT_EQ(1u, waiting.events.size());
  EXPECT_EQ(7, waiting.events[0].errCode);
  // The host never learned of w=2, so there is nothing to stop there.
  EXPECT_TRUE(host_.cancels.empty());
  // LastHandle() is still that of w=1, as waiting requests have no record. Its end frees the slot,
  // and w=3 has been handed over by the time the native returns; w=2 is passed over.
  EXPECT_TRUE(nativeFinishDownLoad(LastHandle(), 0, 0, 0));
  ASSERT_EQ(2u, host_.records.size());
  // Searched for as a part, because the URL has the i18n flag in front of it: "?i18nVer=1&w=3".
  EXPECT_NE(std::string::npos, host_.records[1].url.find("w=3"));
  EXPECT_EQ(0u, waitingProxyRequests());
  EXPECT_TRUE(nativeFinishDownLoad(LastHandle(), 0, 0, 0));
  EXPECT_EQ(1u, first.events.size());
  EXPECT_EQ(1u, last.events.size());
  EXPECT_EQ(1u, waiting.events.size());
}

// Names of the entries of `dir` (without "." and "..").
std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened looks like an empty one.
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    // Copied at once, since the entry readdir returns may be overwritten by the next call.
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// Binary mode keeps the bytes as they are; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class DownloadFixture : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    // mkdtemp writes the name it made over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/sdk_download_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override {
    // The base goes first: it cancels downloads still open, which drops their temporary files,
    // before the directory is emptied and removed. rmdir fails on a directory that still has
    // entries.
    ServiceFixture::TearDown();
    for (const std::string& name : DirEntries(dir_)) unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  int Download(const std::string& path) {
    orvo_app::INetworkService::DownloadParams d;
    d.url = "http://tiles.test/ws/render/bmd/tile/?d";
    d.path = path;
    return relay_->send(d, static_cast<orvo_app::IDownloadCallback*>(&rec_), nullptr, 0);
  }
  // Expects the request to be live, which also holds after a cancel through the relay as long as
  // the host has not ended it.
  void Deliver(const std::string& bytes) {
    EXPECT_TRUE(nativeReceiveNetData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), LastHandle()));
  }

  std::string dir_;
  Recorder rec_;
};

TEST_F(DownloadFixture, WholeBodyIsRenamedOntoTheDestinationWithProgress) {
  const std::string target = dir_ + "/file.bin";
  {
    // The inner scope closes the stream, so the old content is on disk before the download starts.
    std::ofstream old(target);
    old << "older content";
  }
  const int id = Download(target);
  ASSERT_GT(id, 0);
  EXPECT_TRUE(nativeReceiveContentLength(LastHandle(), 6));
  Deliver("abc");
  // The body goes to a temporary file beside the destination.
  EXPECT_EQ("older content", ReadFile(target));
  // The destination and the temporary file; after the finish only the destination is left, because
  // the rename used up the other.
  EXPECT_EQ(2u, DirEntries(dir_).size());
  Deliver("def");
  EXPECT_TRUE(nativeFinishDownLoad(LastHandle(), 0, 0, 0));
  EXPECT_EQ("abcdef", ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"file.bin"}, DirEntries(dir_));
  ASSERT_EQ(3u, rec_.events.size());
  EXPECT_EQ("progress", rec_.events[0].what);
  // For progress events reqId is the bytes so far and code the total: 3 of 6, then 6 of 6.
  EXPECT_EQ(3, rec_.events[0].reqId);
  EXPECT_EQ(6, rec_.events[0].code);
  EXPECT_EQ(6, rec_.events[1].reqId);
  EXPECT_EQ("success", rec_.events[2].what);
  EXPECT_EQ(id, rec_.events[2].reqId);
  EXPECT_EQ(200, rec_.events[2].code);
}

TEST_F(DownloadFixture, FailureCancelAndRefusedDestinationsLeaveNoFile) {
  const std::string target = dir_ + "/file.bin";
  // Host failure (404 keeps its code), host cancel, cancel through the
  // relay with a late finish, a finish with 304, and a finish before the
  // declared length.
  struct Case {
    const char* name;
    int httpCode;
    int errCode;
  };
  // A download has no use for "not modified": 304 is a failure with error 20 here, whereas an
  // ordinary request ends with success. The short row keeps status 200, as the answer itself was
  // good and only the body was not whole.
  const Case cases[] = {{"failure", 404, 20},
                        {"host cancel", -1, 7},
                        {"relay cancel", -1, 7},
                        {"304", 304, 20},
                        {"short", 200, orvo_app::kNetErrorShortBody}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.events.clear();
    const int id = Download(target);
    ASSERT_GT(id, 0);
    Deliver("partial");
    const std::string name = c.name;
    if (name == "failure") {
      nativeFailedDownLoad(LastHandle(), 404, 0, 0, 0);
    } else if (name == "host cancel") {
      nativeCancelDownLoad(LastHandle(), 0, 0, 0);
    } else if (name == "relay cancel") {
      relay_->cancel(id);
      // The host is asked to stop; the temporary file is gone with the
      // cancel report; what the host still delivers is dropped and the
      // finish renames nothing.
      ASSERT_FALSE(host_.cancels.empty());
      EXPECT_EQ(LastHandle(), host_.cancels.back());
      EXPECT_TRUE(DirEntries(dir_).empty());
      Deliver("more");
      nativeFinishDownLoad(LastHandle(), 0, 0, 0);
    } else if (name == "short") {
      // The length may arrive after the first bytes: 7 of 100 have come, so the finish fails.
      // Announcing it raises no progress event of its own.
      EXPECT_TRUE(nativeReceiveContentLength(LastHandle(), 100));
      nativeFinishDownLoad(LastHandle(), 0, 0, 0);
    } else {
      nativeFailedDownLoad(LastHandle(), 304, 0, 0, 0);
    }
    EXPECT_TRUE(DirEntries(dir_).empty());
    // One progress for "partial" and one failure. In the relay-cancel row the late "more" adds
    // none, since its bytes are dropped.
    ASSERT_EQ(2u, rec_.events.size());
    EXPECT_EQ("progress", rec_.events[0].what);
    EXPECT_EQ("failure", rec_.events[1].what);
    EXPECT_EQ(c.httpCode, rec_.events[1].code);
    EXPECT_EQ(c.errCode, rec_.events[1].errCode);
  }

  // Destinations whose temporary file cannot be made fail inside send.
  for (const std::string& bad : {dir_ + "/missing/file.bin", dir_ + "/", std::string()}) {
    SCOPED_TRACE(bad);
    rec_.events.clear();
    const size_t handedOver = host_.records.size();
    // The id is positive although the download has already failed: the error comes through the
    // callback, before send returns.
    ASSERT_GT(Download(bad), 0);
    ASSERT_EQ(1u, rec_.events.size());
    EXPECT_EQ("failure", rec_.events[0].what);
    EXPECT_EQ(21, rec_.events[0].errCode);
    EXPECT_EQ(handedOver, host_.records.size());
  }
  EXPECT_TRUE(DirEntries(dir_).empty());
  EXPECT_EQ(0u, liveProxyRequests());
}

TEST_F(ServiceFixture, WithoutAHostTheFailureComesInsideSend) {
  Recorder rec;
  host_.result = -1;
  // Both sends end inside the call, once because the host answers -1 and once because there is no
  // proxy. The caller cannot tell them apart: each gives code 0 and error 20.
  int refused = Send("http://tiles.test/ws/render/bmd/tile/?a", &rec);
  nativeDestroyNetworkProxy();
  int noProxy = Send("http://tiles.test/ws/render/bmd/tile/?b", &rec);
  ASSERT_EQ(2u, rec.events.size());
  EXPECT_EQ(refused, rec.events[0].reqId);
  EXPECT_EQ(noProxy, rec.events[1].reqId);
  for (const Event& e : rec.events) {
    EXPECT_EQ("failure", e.what);
    EXPECT_EQ(0, e.code);
    EXPECT_EQ(20, e.errCode);
    EXPECT_EQ("no network", e.text);
  }
  EXPECT_EQ(0u, liveProxyRequests());
}

TEST_F(ServiceFixture, RequestIdZeroIsRefusedWithoutHandOver) {
  Recorder rec;
  auto cb = std::make_shared<NetworkResponseCallback>("http://tiles.test/ws/render/bmd/tile/", 0,
                                                      NetworkResponseCallback::kKindRequest, nullptr, nullptr);
  cb->setRequestCallback(&rec);
  Params p;
  p.url = "http://tiles.test/ws/render/bmd/tile/";
  // Called directly, past the relay, whose accepted requests have ids above 0. The refusal has a
  // form of its own: code -1 with error 0, not the "no network" error 20.
  getOrvoNetworkService()->send(p, cb, 0);
  EXPECT_TRUE(host_.records.empty());
  ASSERT_EQ(1u, rec.events.size());
  EXPECT_EQ(0, rec.events[0].reqId);
  EXPECT_EQ(-1, rec.events[0].code);
  EXPECT_EQ(0, rec.events[0].errCode);
  EXPECT_EQ("open map request failed", rec.events[0].text);
}

TEST(OrvoNetworkUrlTest, RewritesAndTileInfo) {
  // The path is taken as a tile path without its last "/" as well; the map path below is left
  // unchanged.
  EXPECT_EQ("http://h/ws/render/bmd/tile?i18nVer=1&q", rewriteDispatchUrl("http://h/ws/render/bmd/tile?q", true));
  EXPECT_EQ("http://h/ws/mps/vmap/?q", rewriteDispatchUrl("http://h/ws/mps/vmap/?q", true));
  // The same path on the m5 host is redirected in RegistersItsRoutesAndHosts; here it stays, so
  // the path alone does not decide the rewrite.
  EXPECT_EQ("http://h/ws/shield/rdr/log/upload", rewriteDispatchUrl("http://h/ws/shield/rdr/log/upload", true));
  // A part the URL does not have is left out with its colon: "rtt:2" holds a type and "smap:9" an
  // id, so a single number does not tell which it is.
  struct Case {
    const char* url;
    const char* info;
  } cases[] = {
      {"http://h/ws/render/bmd/tile/?tileId=123&tileType=4", "bmd_tile:123:4"},
      {"http://h/ws/mps/vmap/", "vmap"},
      {"http://h/ws/mps/rtt/?tileType=2", "rtt:2"},
      {"http://h/ws/mps/smap?tileId=9", "smap:9"},
      {"http://h/other", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.info, tileLoadInfo(c.url)) << c.url;
}

}  // namespace
