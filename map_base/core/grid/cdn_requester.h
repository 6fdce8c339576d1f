// The requester of tiles from the content delivery network for an online
// provider: it sends one request per key its provider's pending-request
// table lets it send, and hands each response to the handler that the
// resource's source makes for the data type; then the key is answered and
// its waiting resources load again locally.
//
// Threads: Request runs on the logic thread, within the loader's load step;
// responses arrive on the data service's threads and reach every requester
// of the view through the data access manager's receiver list. The request
// map is guarded by the requester's mutex; Shutdown and the destructor wait
// until no response is being delivered to the requester.
//
// The body reads the provider that holds it: data_provider_cdn.cpp.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <unordered_set>

#include "map_data/online_data/map_data_records.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

class DataAccessMgr;

namespace vitrel {
class LoadParameter;
}  // namespace vitrel

namespace maco {

class OnlineDataProvider;
class TileSource;

// Request kind of the content network's requests.
inline constexpr int32_t kCdnRequestKind = 0;

class CDNRequester : public vitrel::RefCounted, public veld::mapdata::MapDataRequestListener {
 public:
  // `owner` (not referenced) outlives the requester. Joins the receiver list
  // of the data access manager of the owner's framework, when there is one.
  explicit CDNRequester(OnlineDataProvider* owner);
  // Shutdown.
  ~CDNRequester() override;
  CDNRequester(const CDNRequester&) = delete;
  CDNRequester& operator=(const CDNRequester&) = delete;

  // Requests the resources of the parameter: each resource whose key the
  // owner's pending-request table marks sent has its request text sent;
  // every other resource goes back to state 3. A key whose request could not
  // be sent (no text, no data service) is answered at once, so that its
  // resources load again. True.
  virtual bool Request(vitrel::LoadParameter* parameter);
  // A response: when `requestId` is one of this requester's, the source's
  // response handler for the data type parses it (the bytes only with
  // status 0), then the key is answered. Responses of other requesters, and
  // a second response of one id, are ignored.
  void OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) override;
  // Forgets every request, leaves the receiver list and waits until no
  // response is being delivered to the requester on another thread.
  virtual void Shutdown();

  size_t GetRequestCount();

 private:
  struct Pending {
    uint64_t key = 0;
    int32_t dataType = 0;
  };

  OnlineDataProvider* m_owner;
  vitrel::SmartPtr<DataAccessMgr> m_access;
  TileSource* m_source = nullptr;
  // Recursive: a response delivered on the sending thread inside the send
  // finds the lock held by itself.
  qtk::Mutex m_lock;
  std::unordered_map<uint64_t, Pending> m_requests;
  // While a request is being sent (under the lock): ids of responses that
  // arrived on the sending thread before the id was known.
  bool m_sending = false;
  std::unordered_set<uint64_t> m_early;
  bool m_listening = false;
};

}  // namespace maco
