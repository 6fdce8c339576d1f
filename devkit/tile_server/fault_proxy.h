// A fault proxy on 127.0.0.1 for the fault tests and the demo: it stands
// between the engine's host network and an upstream server on loopback (the
// loopback tile server), forwards each request and answers it as the
// upstream did, except where a rule picks the request for a fault:
//  - stall: nothing is answered until the stall is released (release(), or
//    the proxy stops); then the upstream's answer goes out;
//  - stall body: the head and the first part of the body go out, the rest
//    waits for the release;
//  - drop: the connection closes without an answer;
//  - truncate: the whole length is declared, part of the body sent, then
//    the connection closes;
//  - cut short: a shorter length is declared and that much of the body sent
//    (an answer whole by HTTP whose body lacks its end);
//  - flip: bytes of the body are changed (the length stays);
//  - status: the answer is an error status without a body.
// Stalls have no time of their own: they end when the test says so. Every
// connection carries one request and closes after its answer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host_network {

enum class FaultKind : int32_t {
  kNone = 0,
  kStall = 1,
  kStallBody = 2,
  kDrop = 3,
  kTruncate = 4,
  kCutShort = 5,
  kFlip = 6,
  kStatus = 7,
};
constexpr int32_t kFaultKindCount = 8;

// The name of a kind in rule texts and reports ("stall", "stall-body",
// "drop", "truncate", "cut-short", "flip", "status"; "none").
const char* FaultKindName(FaultKind kind);

struct FaultRule {
  FaultKind kind = FaultKind::kNone;
  // A text the request's target (path and query) must contain; empty: any.
  std::string match;
  // The share of the matching targets the rule picks, in percent: a target
  // is picked or not by a hash of its text and the proxy's seed, so the
  // same tile is picked in every run of the same seed.
  uint32_t percent = 100;
  // The first this many requests of a picked target get the fault, later
  // ones go through (a retry succeeds); 0: every request.
  uint32_t firstTimes = 0;
  // kStatus: the status answered.
  int status = 500;
  // kFlip: bytes changed, at places spread over the body.
  uint32_t flips = 1;
  // kTruncate, kCutShort, kStallBody: the part of the body that goes out,
  // in percent (at least one byte is held back from a body of two or more).
  uint32_t keepPercent = 50;
};

// Reads rules from a text: rules separated by ";" or ",", each
// "kind[:percent%][:key=value...]" with the keys "match", "first", "status",
// "flips" and "keep" (percent kept), e.g.
// "stall:10%:first=1;flip:5%:flips=3:match=tileType=1". False (and `rules`
// cleared) for a text that does not read so.
bool ParseFaultRules(const std::string& text, std::vector<FaultRule>* rules);

// What happened to one request.
struct FaultRecord {
  std::string target;
  FaultKind fault = FaultKind::kNone;
  // The upstream's status (0: no answer from it).
  int upstreamStatus = 0;
};

class FaultProxy {
 public:
  FaultProxy();
  // Stops the proxy when it still runs.
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // Rules are tried in order; the first that picks a request decides its
  // fault. Replaces the rules for the requests that arrive from now on.
  void setRules(std::vector<FaultRule> rules);
  // The seed of the picks (0 unless set).
  void setSeed(uint64_t seed);

  // Binds 127.0.0.1 on a free port and forwards to 127.0.0.1:`upstreamPort`;
  // false when binding failed or it already runs. A proxy starts once.
  bool start(int upstreamPort);
  // Releases the stalls, closes every connection and joins the threads.
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (no trailing "/").
  std::string baseUrl() const;

  // Lets every stall held now, and every later one, go on.
  void release();
  // Requests held in a stall now.
  size_t stalled();
  // Waits up to `timeoutMs` until at least `count` requests are held in a
  // stall at once.
  bool waitForStalled(size_t count, uint32_t timeoutMs);
  // The requests seen so far, in arrival order.
  std::vector<FaultRecord> records();
  // The same, with the requests held in a stall at that moment (`heldNow`),
  // read together: a request that arrives meanwhile is counted in both or in
  // neither.
  std::vector<FaultRecord> records(size_t* heldNow);
  // Requests whose target contains `text`, and those of them given `kind`.
  size_t count(const std::string& text);
  size_t count(const std::string& text, FaultKind kind);

 private:
  struct Connection;
  void acceptLoop();
  void serve(Connection* connection);
  FaultKind pick(const std::string& target, FaultRule* rule);
  // Waits for the release or the stop; false when the proxy stops.
  bool holdStall();
  // Waits, with `lock` on mutex_, for the release or the stop of a stall
  // already counted in stalled_; false when the proxy stops.
  bool waitStalled(std::unique_lock<std::mutex>* lock);
  void reapFinished();

  int listenFd_ = -1;
  int port_ = 0;
  int upstreamPort_ = 0;
  uint64_t seed_ = 0;
  std::thread acceptThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  bool stopping_ = false;
  bool released_ = false;
  size_t stalled_ = 0;
  std::vector<FaultRule> rules_;
  // Requests of each target seen so far.
  std::map<std::string, uint32_t> asks_;
  std::vector<FaultRecord> records_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace host_network
