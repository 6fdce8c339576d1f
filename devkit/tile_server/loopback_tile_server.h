// An HTTP server on 127.0.0.1 for tests and the demo, on a port chosen when
// it starts. It serves registered paths with a configured status and body,
// answers If-None-Match with 304 when the ETag matches, and can send a body
// in slow chunks, hold a body until released, or drop the connection half
// way through. Given a tile set, it also answers base-map tile requests by
// the grid key they name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace host_network {

struct LoopbackRoute {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
  // When set, a request whose If-None-Match equals it gets 304.
  std::string etag;
  // > 0: the body goes out chunked, this many bytes per chunk.
  size_t chunkBytes = 0;
  // Pause between chunks (a slow body; the pause is the server's, not a
  // timing the tests rely on).
  uint32_t chunkPauseMs = 0;
  // After the first chunk, wait until releaseHeld() or stop().
  bool holdAfterFirstChunk = false;
  // Declare the full length, send half the body, then close the connection.
  bool dropHalfway = false;
};

// How a chunked body ended: whole (its last chunk went out) or cut (a chunk
// could not be written: the client had closed the connection).
struct LoopbackBodyEnd {
  std::string target;
  bool whole = false;
};

// Grid key -> the encoded response envelope that answers a request for it.
using LoopbackTileSet = std::map<uint64_t, std::string>;

struct LoopbackRequest {
  std::string method;
  std::string path;
  std::string target;  // path and query as sent
  std::map<std::string, std::string> headers;
  std::string body;
};

// The form of a request: its body, else the query of its target.
std::string LoopbackRequestForm(const LoopbackRequest& request);
// The value of `field` in an "a=1&b=2" form, as sent (still
// percent-encoded); false when it is missing. A part without "=" names no
// field.
bool LoopbackFormField(const std::string& form, const std::string& field, std::string* value);
// The same value percent-decoded, as the server reads it.
bool LoopbackFormText(const std::string& form, const std::string& field, std::string* value);
// A decimal number of 64 bits: digits only, at least one, no overflow.
bool LoopbackDecimal(const std::string& text, uint64_t* number);
// `field` of the request's form as such a number; false when it is missing
// or not one.
bool LoopbackFormNumber(const LoopbackRequest& request, const std::string& field, uint64_t* number);

// Answers a request from what it carries (runs on a server thread, without
// the server's lock).
using LoopbackResponder = std::function<LoopbackRoute(const LoopbackRequest& request)>;

class LoopbackTileServer {
 public:
  LoopbackTileServer();
  // Stops the server when it still runs.
  ~LoopbackTileServer();
  LoopbackTileServer(const LoopbackTileServer&) = delete;
  LoopbackTileServer& operator=(const LoopbackTileServer&) = delete;

  // Binds 127.0.0.1 on a free port and serves on a thread of its own; false
  // when binding failed or it already runs. A server starts once; make a new
  // one to serve again after stop().
  bool start();
  // Releases held bodies, stops serving and joins the thread.
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (no trailing "/").
  std::string baseUrl() const;

  // Serves `path` (exact, without the query) with `route`; replaces an
  // earlier route of the path.
  void setRoute(const std::string& path, LoopbackRoute route);
  // Serves `path` (GET or POST) with what `responder` makes of each request;
  // a route set for the same path comes first.
  void setResponder(const std::string& path, LoopbackResponder responder);
  // Serves `tiles` on the base-map tile path ("/ws/render/bmd/tile", with or
  // without a trailing "/"), replacing an earlier set: a GET whose query
  // names one "tileId", a decimal grid key, gets that key's envelope; 404
  // when the set lacks the key, 400 when the tileId is missing, given with
  // two different values or not a decimal number of 64 bits (the same
  // pair given twice counts once). A route set for the same path comes
  // first.
  void setTileSet(LoopbackTileSet tiles);
  // Serves `tiles` on the same path to requests whose one "tileType" is
  // `tileType` (a decimal number), replacing an earlier set of that type;
  // requests of other types get the set above. The typed sets (and typed
  // responders) also answer on the lane-level tile path
  // ("/ws/render/lnds/tile", where lane tiles, types 21 and 22, are asked
  // for); a request there of a type without one gets 404.
  void setTileSet(int tileType, LoopbackTileSet tiles);
  // Answers requests on the tile-set path whose one "tileType" is
  // `tileType` with what `responder` makes of each (before the tile sets;
  // a route set for the path comes first), replacing an earlier responder
  // of that type.
  void setTileResponder(int tileType, LoopbackResponder responder);
  // Lets held bodies go on.
  void releaseHeld();
  // While held, requests answered from the tile sets wait before anything
  // of their answer goes out, until the hold ends or the server stops (at
  // most two minutes each), so that a test can bring tiles into view that
  // cannot have arrived yet.
  void holdTileAnswers(bool hold);
  // Requests seen so far, in arrival order.
  std::vector<LoopbackRequest> requests();
  // Waits up to `timeoutMs` until at least `count` requests arrived.
  bool waitForRequests(size_t count, uint32_t timeoutMs);
  // Chunked bodies of routes that ended so far, in the order they ended.
  std::vector<LoopbackBodyEnd> bodyEnds();
  // Waits up to `timeoutMs` until at least `count` chunked bodies ended.
  bool waitForBodyEnds(size_t count, uint32_t timeoutMs);

 private:
  void noteBodyEnd(const std::string& target, bool whole);
  // Records the request `seen` and finds what answers it: the route or the
  // responder of its path, else, with `tiles` given and a tile request, the
  // typed responder or the tile set of its type (or the base map's). True
  // when a route answers, in `route` (a responder's answer).
  bool findAnswer(const httplib::Request& req, const LoopbackRequest& seen, LoopbackRoute* route,
                  std::shared_ptr<const LoopbackTileSet>* tiles);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, LoopbackRoute> routes_;
  std::map<std::string, LoopbackResponder> responders_;
  // Shared with the requests being answered; replaced whole, never changed.
  std::shared_ptr<const LoopbackTileSet> tileSet_;
  std::map<int, std::shared_ptr<const LoopbackTileSet>> typedTileSets_;
  std::map<int, LoopbackResponder> typedResponders_;
  std::vector<LoopbackRequest> requests_;
  std::vector<LoopbackBodyEnd> bodyEnds_;
  bool released_ = false;
  bool tilesHeld_ = false;
  bool running_ = false;
  // Set by the server thread when its listen loop has returned.
  std::atomic<bool> listenEnded_{false};
};

}  // namespace host_network
