// The CDN path of an online provider: its load step (OnlineDataProvider::Load)
// and the CDN requester it makes, which reads the provider that holds it.
#include <string>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/cdn_requester.h"
#include "map_base/core/grid/data_provider.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/pending_request_table.h"
#include "map_base/core/grid/tile_source.h"
#include "render/base/log.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/loader.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {
constexpr char kLogTagMaps[] = "maps";
}  // namespace

// True means only that the parameter went to the CDN requester; without a request list, with the
// CDN off, or without a flagged source behind the first resource the answer is false.
bool OnlineDataProvider::Load(vitrel::LoadParameter* parameter) {
  vitrel::TypedObjectArray<vitrel::GraphicsResource>* requests =
      parameter != nullptr ? parameter->GetRequests() : nullptr;
  if (requests == nullptr || !IsCdnEnabled()) return false;
  auto* first = dynamic_cast<CZvCommonGridResource*>(requests->At(0));
  TileSource* source = first != nullptr ? first->GetSource() : nullptr;
  // Must come before Request, which reads the source back from the parameter.
  parameter->SetSource(source);
  if (source == nullptr || !source->GetFlag()) return false;
  // Made once and kept, because it holds the ids of the requests in flight.
  if (!m_cdnRequester) m_cdnRequester = vitrel::MakeSmart<CDNRequester>(this);
  return m_cdnRequester->Request(parameter);
}

CDNRequester::CDNRequester(OnlineDataProvider* owner)
    : m_owner(owner), m_access(owner != nullptr ? GetDataAccessMgr(owner->GetFramework()) : nullptr) {
  if (m_access) m_listening = m_access->GetCdnListeners().Add(this);
}

CDNRequester::~CDNRequester() { CDNRequester::Shutdown(); }

// Always answers true: what became of a single tile shows in its state and in the pending-request
// table.
bool CDNRequester::Request(vitrel::LoadParameter* parameter) {
  if (parameter == nullptr) return true;
  {
    qtk::AutoLock lock(m_lock);
    m_source = dynamic_cast<TileSource*>(parameter->GetSource());
  }
  vitrel::TypedObjectArray<vitrel::GraphicsResource>* requests = parameter->GetRequests();
  if (requests == nullptr) return true;
  PendingRequestTable* table = m_owner != nullptr ? m_owner->GetPendingRequests() : nullptr;
  for (size_t i = 0; i < requests->Count(); ++i) {
    vitrel::SmartPtr<vitrel::GraphicsResource> resource(requests->At(i));
    if (!resource) continue;
    const uint64_t key = resource->GetKey();
    // A refused key is not sent; its resource gets a state in which GridBase::UpdateImp asks the
    // loader again. Past this check m_owner is not null, as the table came from it.
    if (table == nullptr || !table->MarkSent(key)) {
      resource->SetState(vitrel::kTileNeedsOnline);
      continue;
    }
    auto* gridResource = dynamic_cast<CZvCommonGridResource*>(resource.Get());
    const int32_t dataType = gridResource != nullptr ? gridResource->GetDataType() : m_owner->GetDataType();
    std::string text;
    bool waiting = false;
    if (m_access && gridResource != nullptr && gridResource->WriteRequestText(&text) && !text.empty()) {
      // The lock is held until the id is in the map, so that a response on
      // another thread cannot pass the request by.
      qtk::AutoLock lock(m_lock);
      // A response delivered inside the call enters OnResponse on this thread, so m_lock must
      // admit its holder again. The id is not in m_requests yet; m_sending makes OnResponse note
      // it in m_early instead.
      m_sending = true;
      const uint64_t id = m_access->DownloadMapData(kCdnRequestKind, text, m_access->GetCdnResponseCallback());
      m_sending = false;
      // With id 41 in m_early, erase gives 1 and 41 is not stored, since its response has already
      // passed. An id of 0 counts as not sent.
      const bool answeredAlready = m_early.erase(id) != 0;
      m_early.clear();
      if (id != 0 && !answeredAlready) {
        m_requests.emplace(id, Pending{key, dataType});
        waiting = true;
      }
    }
    // Not sent (or answered inside the send): the key is answered now, so
    // that its resources load again rather than wait for good.
    if (!waiting) {
      VITREL_LOGW(kLogTagMaps, "[this=%p]CDN request of %llx not sent", static_cast<void*>(this),
                  static_cast<unsigned long long>(key));
      table->MarkAnswered(key);
    }
  }
  return true;
}

// Takes the entry out under the lock but parses after releasing it, so a long parse does not hold
// up Request. A second response with the same id finds no entry and changes nothing.
void CDNRequester::OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) {
  Pending pending;
  TileSource* source = nullptr;
  {
    qtk::AutoLock lock(m_lock);
    auto it = m_requests.find(requestId);
    if (it == m_requests.end()) {
      if (m_sending) m_early.insert(requestId);
      return;
    }
    pending = it->second;
    m_requests.erase(it);
    source = m_source;
  }

  vitrel::SmartPtr<vitrel::Parser> handler =
      source != nullptr ? source->CreateResponseHandler(static_cast<uint32_t>(pending.dataType)) : nullptr;
  if (handler) {
    vitrel::ParserParameter parameter;
    parameter.framework = m_owner != nullptr ? m_owner->GetFramework() : nullptr;
    // A failed or empty answer still reaches the handler, with status and key but without these
    // bytes.
    if (buffer.networkStatus == veld::mapdata::kNetworkStatusSuccess && buffer.length >= 1 && buffer.data != nullptr) {
      parameter.bytes = buffer.data;
      parameter.byte_count = buffer.length;
    }
    parameter.source = source;
    parameter.status = buffer.networkStatus;
    parameter.key = pending.key;
    handler->DoParse(&parameter);
    handler = nullptr;
  } else {
    VITREL_LOGI(kLogTagMaps, "[this=%p]CDN receiver failed.[%llu]", static_cast<void*>(this),
                static_cast<unsigned long long>(pending.key));
  }
  // Reached with or without a handler, so a key whose response could not be parsed does not stay
  // marked as sent.
  PendingRequestTable* table = m_owner != nullptr ? m_owner->GetPendingRequests() : nullptr;
  if (table != nullptr) table->MarkAnswered(pending.key);
}

// May run again, as the destructor does after an explicit call: m_listening is then false and the
// maps are empty. It is true only if m_access is not null.
void CDNRequester::Shutdown() {
  {
    qtk::AutoLock lock(m_lock);
    m_requests.clear();
    m_early.clear();
  }
  if (m_listening) {
    m_access->GetCdnListeners().Remove(this);
    m_listening = false;
  }
}

// Counts a request from the storing of its id until its response; one answered inside the send is
// never counted.
size_t CDNRequester::GetRequestCount() {
  qtk::AutoLock lock(m_lock);
  return m_requests.size();
}

}  // namespace maco
