// The request client against a scripted network interface: what it sends,
// how each outcome reaches the observer and the task manager, and that a
// destroyed client hears nothing.
#include "map_data/online/fs_data_request_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/thread/executor.h"

namespace fsdata {
namespace {

using Params = orvo_app::INetworkService::RequestParams;

class NullExecutor : public qtk::IExecutor {
 public:
  // Closures are abandoned, not run, so whatever the tests see must arrive on the calling thread,
  // without help from the executor.
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t) override {
    closure->Abandon();
    return qtk::TaskResult();
  }
};

// Keeps what was sent; the test plays the reports.
class ScriptedNetwork : public orvo_app::INetworkService {
 public:
  // Both request forms answer nextId, which a test sets to -1 to play a refused send. The callback
  // is stored in that case too, so no report should be played after a refusal.
  int send(const Params& params, orvo_app::IHttpResponseCallback* cb, qtk::IExecutor*, int tag) override {
    keep(params, tag);
    requestCb = cb;
    return nextId;
  }
  int send(const Params& params, orvo_app::IHttpReceiveCallback* cb, qtk::IExecutor*, int tag) override {
    keep(params, tag);
    receiveCb = cb;
    return nextId;
  }
  int send(const DownloadParams&, orvo_app::IDownloadCallback*, qtk::IExecutor*, int) override { return -1; }
  void cancel(int requestId) override { cancelled.push_back(requestId); }
  orvo_app::NetStatus GetNetStatus() override { return orvo_app::kNetStatusReachable; }
  bool IsConnected() override { return true; }
  void RegisterNetStatusObserver(orvo_app::INetStatusObserver*) override {}
  void UnRegisterNetStatusObserver(orvo_app::INetStatusObserver*) override {}
  std::string GetHost(const std::string& key) override { return key == "http.render" ? "http://r/" : ""; }
  void cancelDownloadFile(const std::string&) override {}
  int32_t networkType() override { return 0; }
  void addListener(orvo_app::INetworkTypeListener*) override {}
  void removeListener(orvo_app::INetworkTypeListener*) override {}

  // Plays the final success on whichever callback is stored. The pointers are dropped afterwards
  // because a callback is finished after its final report; a second call reaches nobody.
  void succeed(int code, const std::string& body) {
    orvo_app::HttpResponse r;
    r.req_id = nextId;
    r.code = code;
    r.body = body;
    if (requestCb != nullptr) requestCb->OnSuccess(r);
    if (receiveCb != nullptr) receiveCb->OnSuccess(r);
    requestCb = nullptr;
    receiveCb = nullptr;
  }
  // Plays a final failure. The pair -1 and 7 stands for a cancel; 500 and 3 for a host failure.
  void fail(int httpCode, int errCode) {
    if (requestCb != nullptr) requestCb->OnFailure(nextId, httpCode, errCode, "x");
    if (receiveCb != nullptr) receiveCb->OnFailure(nextId, httpCode, errCode, "x");
    requestCb = nullptr;
    receiveCb = nullptr;
  }

  int nextId = 5;
  int sends = 0;
  int lastTag = 0;
  Params last;
  std::string lastBody;
  orvo_app::IHttpResponseCallback* requestCb = nullptr;
  orvo_app::IHttpReceiveCallback* receiveCb = nullptr;
  std::vector<int> cancelled;

 private:
  // The body bytes are copied while send is still running and the stored pointer is nulled. Tests
  // therefore read lastBody and can't touch a buffer that may be gone once send returns.
  void keep(const Params& params, int tag) {
    ++sends;
    lastTag = tag;
    last = params;
    lastBody.assign(reinterpret_cast<const char*>(params.body), params.bodyLength);
    last.body = nullptr;
  }
};

struct Call {
  std::string what;
  uint64_t reqID;
  int32_t code;
  std::string data;
  bool operator==(const Call& o) const {
    return what == o.what && reqID == o.reqID && code == o.code && data == o.data;
  }
};

// One object takes both roles, so a test can check that an outcome was told to the observer and
// whether the task manager was asked to drop the client. Data reports are stored with code 0,
// errors and cancels with empty data.
class Recorder : public IFsDataHttpObserver, public IFsDataTaskListener {
 public:
  bool onProcessHttpData(uint64_t id, RequestType, const std::string&, const uint8_t* d, uint32_t n) override {
    calls.push_back({"data", id, 0, std::string(reinterpret_cast<const char*>(d), n)});
    return true;
  }
  bool onProcessHttpError(uint64_t id, RequestType, const std::string&, int32_t code) override {
    calls.push_back({"error", id, code, ""});
    return true;
  }
  bool onProcessHttpCancel(uint64_t id, RequestType, const std::string&, int32_t code) override {
    calls.push_back({"cancel", id, code, ""});
    return true;
  }
  bool onReceiveHttpData(uint64_t id, RequestType, const std::string&, const uint8_t* d, uint32_t n) override {
    calls.push_back({"receive", id, 0, std::string(reinterpret_cast<const char*>(d), n)});
    return true;
  }
  // Only counts. The client isn't destroyed here because the test owns it.
  void removeTask(FsDataNetWorkService*) override { ++removed; }
  std::vector<Call> calls;
  int removed = 0;
};

class RequestClient : public ::testing::Test {
 protected:
  // A flag set to false leaves that member at its default, which gives the clients for the refusal
  // test. The getter captures the fixture, so clients must not outlive it.
  FsDataClientSettings settings(bool withNetwork = true, bool withExecutor = true) {
    FsDataClientSettings s;
    if (withNetwork) s.network = &net_;
    FsDataConfigValues values;
    if (withExecutor) values.defaultExecutorGetter = [this] { return static_cast<qtk::IExecutor*>(&executor_); };
    s.configuration = std::make_shared<FsDataConfiguration>(std::move(values));
    return s;
  }
  // Version, tileType and tileId come back in the query of the tile request, md5 in its
  // If-None-Match header.
  const std::string tileText_ = R"({"version":8000,"tileType":1,"tileId":99,"md5":"m"})";
  ScriptedNetwork net_;
  NullExecutor executor_;
  Recorder rec_;
};

TEST_F(RequestClient, RefusalsSendNothingAndTellNobody) {
  FsDataNetWorkService noNetwork(settings(false), 1, &rec_);
  EXPECT_FALSE(noNetwork.sendRequest(kRequestBmdTile, tileText_, &rec_, nullptr, nullptr));
  FsDataNetWorkService noExecutor(settings(true, false), 1, &rec_);
  EXPECT_FALSE(noExecutor.sendRequest(kRequestBmdTile, tileText_, &rec_, nullptr, nullptr));
  FsDataNetWorkService unknownType(settings(), 1, &rec_);
  EXPECT_FALSE(unknownType.sendRequest(static_cast<RequestType>(9999), tileText_, &rec_, nullptr, nullptr));
  // The three clients above were refused before the network was called. The one below gets as far
  // as send, so the count becomes 1 and the refusal is the network's own answer of -1.
  EXPECT_EQ(0, net_.sends);
  net_.nextId = -1;
  FsDataNetWorkService refused(settings(), 1, &rec_);
  EXPECT_FALSE(refused.sendRequest(kRequestBmdTile, tileText_, &rec_, nullptr, nullptr));
  EXPECT_EQ(-1, refused.requestId());
  EXPECT_EQ(1, net_.sends);
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(0, rec_.removed);
}

TEST_F(RequestClient, TileRequestLeavesFilledThroughTheRequestCallback) {
  FsDataNetWorkService client(settings(), 3, &rec_);
  EXPECT_EQ("http://r/", client.tileHost());
  ASSERT_TRUE(client.sendRequest(kRequestBmdTile, tileText_, &rec_, nullptr, nullptr));
  EXPECT_EQ(5, client.requestId());
  EXPECT_EQ(229, net_.lastTag);
  ASSERT_NE(nullptr, net_.requestCb);
  // The host from GetHost ends in a slash and the path is joined directly to it; the query values
  // are those of tileText_, in the same order.
  EXPECT_EQ("http://r/ws/render/bmd/tile?version=8000&tileType=1&tileId=99", net_.last.url);
  EXPECT_EQ("m", net_.last.headers["If-None-Match"]);
  EXPECT_EQ(0u, net_.last.bodyLength);
  // Ends the request, so the client doesn't go away with one outstanding, which would send a
  // cancel.
  net_.succeed(200, "");
}

TEST_F(RequestClient, OutcomesReachTheObserverAndTheTaskManager) {
  struct Case {
    const char* name;
    int code;      // success status, or 0 for a failure
    int httpCode;  // failure
    int errCode;   // failure
    Call expected;
    int removed;
  };
  // A 200 counts as data even when its body is empty, while 304 arrives as an error. A failure
  // passes on the HTTP code, 500 and not 3; a cancel passes on the error code, 7 and not -1, and
  // doesn't ask for removal.
  const Case cases[] = {
      {"200 with body", 200, 0, 0, {"data", 3, 0, "tile"}, 1},
      {"200 empty", 200, 0, 0, {"data", 3, 0, ""}, 1},
      {"304", 304, 0, 0, {"error", 3, 304, ""}, 1},
      {"host failure", 0, 500, 3, {"error", 3, 500, ""}, 1},
      {"cancel", 0, -1, 7, {"cancel", 3, 7, ""}, 0},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case, declared before the client so that it is still there when
    // the client is destroyed.
    Recorder rec;
    FsDataNetWorkService client(settings(), 3, &rec);
    ASSERT_TRUE(client.sendRequest(kRequestBmdTile, tileText_, &rec, nullptr, nullptr)) << c.name;
    if (c.code != 0) {
      net_.succeed(c.code, c.expected.data);
    } else {
      net_.fail(c.httpCode, c.errCode);
    }
    ASSERT_EQ(1u, rec.calls.size()) << c.name;
    EXPECT_TRUE(rec.calls[0] == c.expected) << c.name;
    EXPECT_EQ(c.removed, rec.removed) << c.name;
    // Holds after a cancel too, although removeTask wasn't called for it.
    EXPECT_TRUE(client.waitingEnableDestroy()) << c.name;
  }
  // An ended request is not cancelled again when its client goes away.
  EXPECT_TRUE(net_.cancelled.empty());
}

TEST_F(RequestClient, ReceivingRequestDeliversPartsThenEnds) {
  FsDataNetWorkService client(settings(), 4, &rec_);
  ASSERT_TRUE(client.sendRequest(kRequestRenderData, R"({"grade":"g"})", &rec_, nullptr, nullptr));
  EXPECT_EQ(238, net_.lastTag);
  ASSERT_NE(nullptr, net_.receiveCb);
  EXPECT_EQ(0, net_.last.bodyFromParams);
  EXPECT_EQ(net_.lastBody.size(), net_.last.bodyLength);
  orvo_app::HttpResponse part;
  part.code = 200;
  part.body = "ab";
  net_.receiveCb->OnReceive(part);
  part.code = 206;
  net_.receiveCb->OnReceive(part);
  net_.succeed(200, "");
  // The 206 part still carries "ab" but is reported as an error with its code, not as received
  // data. It doesn't end the request: the closing 200 still gives a data report, and only then is
  // removal asked for, once.
  const std::vector<Call> want = {{"receive", 4, 0, "ab"}, {"error", 4, 206, ""}, {"data", 4, 0, ""}};
  EXPECT_EQ(want, rec_.calls);
  EXPECT_EQ(1, rec_.removed);
}

TEST_F(RequestClient, DestroyedClientCancelsAndALaterReportFindsNothing) {
  auto client = std::make_unique<FsDataNetWorkService>(settings(), 8, &rec_);
  ASSERT_TRUE(client->sendRequest(kRequestBmdTile, tileText_, &rec_, nullptr, nullptr));
  // The request is still open here. The scripted network keeps the callback pointer, which lets
  // the test report to it after the client is gone.
  client.reset();
  EXPECT_EQ(std::vector<int>{5}, net_.cancelled);
  // The cancel report arrives after the client is gone (posted); the
  // callback object frees itself without forwarding.
  net_.fail(-1, 7);
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(0, rec_.removed);
}

}  // namespace
}  // namespace fsdata
