// The request relay: routing by host and path, request ids, host table,
// cancel and the single terminal report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "network/network_service_manager.h"

namespace {

using lbs::network::NetworkResponseCallback;
using lbs::network::NetworkServiceManager;
using Params = orvo_app::INetworkService::RequestParams;
using DownloadParams = orvo_app::INetworkService::DownloadParams;

// Keeps every reporter it is given, like a service with requests in flight.
class HoldingService : public lbs::network::INetworkRouteService {
 public:
  // Both overloads append to the three vectors together, so index i means the same request in
  // urls, ids and held.
  void send(const Params& p, std::shared_ptr<NetworkResponseCallback> cb, uint32_t id) override {
    urls.push_back(p.url);
    ids.push_back(id);
    held.push_back(std::move(cb));
  }
  void send(const DownloadParams& p, std::shared_ptr<NetworkResponseCallback> cb, uint32_t id) override {
    urls.push_back(p.url);
    ids.push_back(id);
    held.push_back(std::move(cb));
  }
  // The urls as the service received them; their number tells whether a request reached this
  // service at all.
  std::vector<std::string> urls;
  std::vector<uint32_t> ids;
  std::vector<std::shared_ptr<NetworkResponseCallback>> held;
};

// One shape for all three kinds of report. text holds the body for success and receive, and the
// message for failure; errCode stays 0 unless the report is a failure.
struct Event {
  std::string what;
  int reqId = 0;
  int httpCode = 0;
  int errCode = 0;
  std::string text;
};

// Implements both callback interfaces, with one OnSuccess and one OnFailure serving either. A
// plain pointer would fit both send overloads, so the tests cast it to choose the kind of request.
// It has no lock: these tests pass no executor and read the events right after the calls.
class Recorder : public orvo_app::IHttpResponseCallback, public orvo_app::IHttpReceiveCallback {
 public:
  void OnSuccess(orvo_app::HttpResponse& r) override { events.push_back({"success", r.req_id, r.code, 0, r.body}); }
  void OnReceive(orvo_app::HttpResponse& r) override { events.push_back({"receive", r.req_id, r.code, 0, r.body}); }
  void OnFailure(int id, int http, int err, const std::string& msg) override {
    events.push_back({"failure", id, http, err, msg});
  }
  std::vector<Event> events;
};

Params At(const std::string& url) {
  Params p;
  p.url = url;
  return p;
}

TEST(RelayTest, RoutesByHostAndPathAndNumbersFromOne) {
  NetworkServiceManager relay;
  HoldingService service;
  ASSERT_EQ(0, relay.registerRoute("http://h/p/", &service));
  // A route registered without a path takes any path of its host, as the two "whole" urls below
  // show.
  ASSERT_EQ(0, relay.registerRoute("https://whole", &service));
  Recorder rec;
  struct Case {
    const char* url;
    bool routed;
  } cases[] = {
      {"http://h/p/?q", true},
      {"http://h/p/", true},
      {"ftp://h/p/?other=1", true},
      {"http://h/p", true},
      {"http://h/p?q", true},
      {"http://h/p/more", false},
      {"h/p/?q", false},
      {"://h/p/", false},
      {"http:///p/", false},
      {"http://whole/any/path?x", true},
      {"http://whole", true},
      {"", false},
      {"http://other/p/", false},
  };
  int next = 1;
  for (const Case& c : cases) {
    int id = relay.send(At(c.url), static_cast<orvo_app::IHttpResponseCallback*>(&rec), nullptr, 0);
    if (c.routed) {
      EXPECT_EQ(next++, id) << c.url;
    } else {
      EXPECT_EQ(-1, id) << c.url;
    }
  }
  ASSERT_EQ(service.urls.size(), service.ids.size());
  // The service is handed the same ids that send returned, in order and without gaps.
  for (size_t i = 0; i < service.ids.size(); ++i) EXPECT_EQ(i + 1, service.ids[i]);
  // A refused send tells the caller through its return value of -1 alone; no failure is reported.
  EXPECT_TRUE(rec.events.empty());
}

TEST(RelayTest, RegistrationAndHostTable) {
  NetworkServiceManager relay;
  HoldingService first;
  HoldingService second;
  EXPECT_EQ(0, relay.registerRoute("http://h/p/", &first));
  // The query is dropped before comparing, so this is the same route with the same service, and it
  // is refused. The next line gives that route another service, which is accepted and replaces the
  // first.
  EXPECT_EQ(-1, relay.registerRoute("http://h/p/?query-ignored", &first));
  EXPECT_EQ(0, relay.registerRoute("http://h/p/", &second));
  EXPECT_EQ(-1, relay.registerRoute("no-scheme/p/", &first));
  EXPECT_EQ(-1, relay.registerRoute("http://h/q/", nullptr));
  Recorder rec;
  EXPECT_EQ(1, relay.send(At("http://h/p/"), static_cast<orvo_app::IHttpResponseCallback*>(&rec), nullptr, 0));
  EXPECT_TRUE(first.urls.empty());
  // The request went to the service registered last for the route.
  EXPECT_EQ(1u, second.urls.size());

  EXPECT_EQ("", relay.GetHost("ozk.mps"));
  relay.setHost("ozk.mps", "http://a/");
  relay.setHost("ozk.mps", "http://b/");
  relay.setHost("ozk.mps", "");
  relay.setHost("", "http://c/");
  EXPECT_EQ("http://b/", relay.GetHost("ozk.mps"));
  EXPECT_EQ(orvo_app::kNetStatusUnknown, relay.GetNetStatus());  // the host has told nothing yet
  // An unknown status counts as connected.
  EXPECT_TRUE(relay.IsConnected());

  // A host-supplied delegate answers host look-ups while it is installed.
  NetworkServiceManager delegate;
  // A second manager serves as the delegate, with an address of its own so that the answer shows
  // which table was asked.
  delegate.setHost("ozk.mps", "http://delegate/");
  relay.setDelegate(&delegate);
  EXPECT_EQ("http://delegate/", relay.GetHost("ozk.mps"));
  relay.setDelegate(nullptr);
  EXPECT_EQ("http://b/", relay.GetHost("ozk.mps"));
}

TEST(RelayTest, NetworkTypeListeners) {
  NetworkServiceManager relay;
  struct Listener : orvo_app::INetworkTypeListener {
    void onNetworkTypeChanged(int32_t type) override { types.push_back(type); }
    std::vector<int32_t> types;
  } listener;
  relay.addListener(&listener);
  // Adding the same listener twice has no further effect: the change to 4 is heard once, and a
  // single removal is enough to miss the change to 5.
  relay.addListener(&listener);
  relay.setNetworkType(4);
  relay.removeListener(&listener);
  relay.setNetworkType(5);
  EXPECT_EQ(listener.types, std::vector<int32_t>({4}));
  // The type is stored even when nobody listens.
  EXPECT_EQ(relay.networkType(), 5);
}

// The network status is the host's network type, not a constant: every
// status code answers itself, any other code unknown, and the status
// observers hear each change of it.
TEST(RelayTest, TheNetworkStatusFollowsTheHostsNetworkType) {
  NetworkServiceManager relay;
  struct Observer : orvo_app::INetStatusObserver {
    void OnNetStatusChanged(orvo_app::NetStatus from, orvo_app::NetStatus to) override {
      changes.emplace_back(from, to);
    }
    std::vector<std::pair<orvo_app::NetStatus, orvo_app::NetStatus>> changes;
  } observer;
  relay.RegisterNetStatusObserver(&observer);
  // The order of the rows matters, as each change is measured from the row before. Types 7 and -1
  // stand next to each other because both mean unknown, so eight rows give seven changes.
  const struct {
    int32_t type;
    orvo_app::NetStatus status;
    bool connected;
  } kTable[] = {
      {2, orvo_app::kNetStatusWiFi, true},          {5, orvo_app::kNetStatusCellular4G, true},
      {1, orvo_app::kNetStatusNotReachable, false}, {3, orvo_app::kNetStatusCellular2G, true},
      {6, orvo_app::kNetStatusCellular5G, true},    {7, orvo_app::kNetStatusUnknown, true},
      {-1, orvo_app::kNetStatusUnknown, true},      {4, orvo_app::kNetStatusCellular3G, true},
  };
  for (const auto& row : kTable) {
    relay.setNetworkType(row.type);
    EXPECT_EQ(row.status, relay.GetNetStatus()) << row.type;
    // Only the not-reachable status, type 1, counts as disconnected; the unknown types do not.
    EXPECT_EQ(row.connected, relay.IsConnected()) << row.type;
  }
  // -1 after 7 is no change of status.
  ASSERT_EQ(7u, observer.changes.size());
  // Before the first setNetworkType the status is unknown, so the first change starts from there.
  EXPECT_EQ(observer.changes.front(), std::make_pair(orvo_app::kNetStatusUnknown, orvo_app::kNetStatusWiFi));
  // The last row follows type -1, so the change to 3G starts from unknown.
  EXPECT_EQ(observer.changes.back(), std::make_pair(orvo_app::kNetStatusUnknown, orvo_app::kNetStatusCellular3G));
  relay.UnRegisterNetStatusObserver(&observer);
  // This is a real change, from 3G to WiFi, so the count staying at 7 shows that the observer was
  // removed.
  relay.setNetworkType(2);
  EXPECT_EQ(7u, observer.changes.size());
}

TEST(RelayTest, CancelGivesOneFailureAndDropsLateReports) {
  NetworkServiceManager relay;
  HoldingService service;
  relay.registerRoute("http://h/p/", &service);
  Recorder plain;
  Recorder receiving;
  // One request of each kind, since the two callback interfaces go through different send
  // overloads.
  int a = relay.send(At("http://h/p/?a"), static_cast<orvo_app::IHttpResponseCallback*>(&plain), nullptr, 0);
  int b = relay.send(At("http://h/p/?b"), static_cast<orvo_app::IHttpReceiveCallback*>(&receiving), nullptr, 0);
  ASSERT_EQ(2u, service.held.size());

  relay.cancel(a);
  // Cancelling a request again, or an id that was never given out as with 999 below, does nothing.
  relay.cancel(a);
  relay.cancel(b);
  relay.cancel(999);
  orvo_app::HttpResponse late;
  late.code = 200;
  late.body = "late";
  // The service still shares ownership of the reporters, so it can go on calling them after the
  // cancel. Four late reports for each of the two requests must all be dropped.
  for (auto& cb : service.held) {
    cb->onReceiveBody(late);
    cb->onSuccess(late);
    cb->onFailure(cb->requestId(), 0, 20, "no network");
    cb->onCancel(cb->requestId());
  }
  ASSERT_EQ(1u, plain.events.size());
  EXPECT_EQ("failure", plain.events[0].what);
  EXPECT_EQ(a, plain.events[0].reqId);
  // The relay fills in the cancel report itself: http code -1, error 7 and a fixed text. The late
  // failure carries 0 and 20, so the values show which of them got through.
  EXPECT_EQ(-1, plain.events[0].httpCode);
  EXPECT_EQ(7, plain.events[0].errCode);
  EXPECT_EQ("request cancel", plain.events[0].text);
  // A receiving request learns of its cancel as well.
  ASSERT_EQ(1u, receiving.events.size());
  EXPECT_EQ(b, receiving.events[0].reqId);
  EXPECT_EQ(7, receiving.events[0].errCode);

  // The service lets go of its reporters before the live requests are counted.
  service.held.clear();
  EXPECT_EQ(0u, relay.liveRequests());
}

TEST(RelayTest, OnlyTheFirstTerminalReportReachesTheCaller) {
  NetworkServiceManager relay;
  HoldingService service;
  relay.registerRoute("http://h/p/", &service);
  Recorder rec;
  int id = relay.send(At("http://h/p/"), static_cast<orvo_app::IHttpReceiveCallback*>(&rec), nullptr, 0);
  ASSERT_EQ(1u, service.held.size());
  orvo_app::HttpResponse part;
  part.req_id = id;
  part.body = "ab";
  // A body piece is not terminal, so the request stays open and the success after it still gets
  // through.
  service.held[0]->onReceiveBody(part);
  orvo_app::HttpResponse done;
  done.req_id = id;
  done.code = 200;
  service.held[0]->onSuccess(done);
  // The request ended with the success, so neither this failure nor the cancel after it adds an
  // event: two remain, the piece and the success.
  service.held[0]->onFailure(id, 0, 20, "no network");
  relay.cancel(id);
  ASSERT_EQ(2u, rec.events.size());
  EXPECT_EQ("receive", rec.events[0].what);
  EXPECT_EQ("ab", rec.events[0].text);
  EXPECT_EQ("success", rec.events[1].what);
  // The reporter itself knows that its request is over, though the service still holds it.
  EXPECT_TRUE(service.held[0]->ended());
}

}  // namespace
