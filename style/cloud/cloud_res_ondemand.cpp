/*
 * Decodes a bundle's protobuf list of on-demand resources and downloads single entries into the
 * runtime cache store. Parse fills the shared list; Request sends an entry's URL and remembers the
 * entry under the returned id; OnResponse finds it again by that id, and Settle stores the body
 * behind a version prefix and updates the entry's state and fail count. An answer may arrive
 * before the download call has returned its id, so Request and OnResponse bridge that gap with
 * m_sending and m_early under m_lock.
 */
#include "style/cloud/cloud_res_ondemand.h"

#include <pb_decode.h>
#include <stdlib.h>

#include <limits>
#include <mutex>
#include <utility>

#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/util/hash_std_string.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/loader/tile_data_buffer.h"
#include "render/base/log.h"
#include "style/cloud/cloud_ondemand_constants.h"
#include "style/cloud/cloud_res_ondemand.pb.h"

namespace style_cloud {

namespace {

// ---------------------------------------------------------------------------
// Decoding

struct DecodedResource {
  // The decode callbacks write straight into these strings; a field absent from the message leaves
  // its string empty.
  std::string key;
  std::string version;
  std::string url;
};

struct DecodedList {
  std::string text;
  std::vector<DecodedResource> resources;
};

bool ReadString(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  std::string* out = static_cast<std::string*>(*arg);
  // The stream's remaining bytes bound the text (the length was checked by
  // the decoder against the enclosing message).
  out->resize(stream->bytes_left);
  // An empty field succeeds without a read. Returning false makes the surrounding pb_decode fail
  // as well.
  return out->empty() || pb_read(stream, reinterpret_cast<pb_byte_t*>(&(*out)[0]), out->size());
}

// Runs once for each element of the repeated field, with a stream limited to that element.
bool ReadResource(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* list = static_cast<DecodedList*>(*arg);
  DecodedResource resource;
  // The zero initialiser also clears the callbacks, so they must be set after it. Their arguments
  // point at the local `resource`, which outlives the decode call below.
  CloudRes_OnDemandResource message = CloudRes_OnDemandResource_init_zero;
  message.key.funcs.decode = ReadString;
  message.key.arg = &resource.key;
  message.version.funcs.decode = ReadString;
  message.version.arg = &resource.version;
  message.url.funcs.decode = ReadString;
  message.url.arg = &resource.url;
  if (!pb_decode(stream, CloudRes_OnDemandResource_fields, &message)) return false;
  // Added only after the whole element has decoded, so the list holds no half-read resource.
  list->resources.push_back(std::move(resource));
  return true;
}

// `length` must be positive, which Parse checks, because it is cast to an unsigned size. On
// failure `out` may be partly filled.
bool DecodeList(const uint8_t* data, int32_t length, DecodedList* out) {
  CloudRes_OnDemandList message = CloudRes_OnDemandList_init_zero;
  message.text.funcs.decode = ReadString;
  message.text.arg = &out->text;
  message.resources.funcs.decode = ReadResource;
  message.resources.arg = out;
  pb_istream_t stream = pb_istream_from_buffer(data, static_cast<size_t>(length));
  return pb_decode(&stream, CloudRes_OnDemandList_fields, &message);
}

// The version text converted like atoll; out-of-range values are clamped.
uint64_t VersionNumber(const std::string& text) { return static_cast<uint64_t>(strtoll(text.c_str(), nullptr, 10)); }

}  // namespace

// ---------------------------------------------------------------------------
// List

std::string MapCloudResOnDemandListInfo::ListText() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_listText;
}

void MapCloudResOnDemandListInfo::SetListText(const std::string& text) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_listText = text;
}

std::shared_ptr<MapCloudResOnDemandInfo> MapCloudResOnDemandListInfo::Find(const std::string& key) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  auto it = m_resources.find(key);
  // The returned shared pointer keeps the entry alive even if the list is cleared afterwards.
  return it == m_resources.end() ? nullptr : it->second;
}

bool MapCloudResOnDemandListInfo::Insert(const std::string& key, std::shared_ptr<MapCloudResOnDemandInfo> info) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  // emplace leaves an existing entry as it is, so the first resource listed under a key wins.
  return m_resources.emplace(key, std::move(info)).second;
}

void MapCloudResOnDemandListInfo::Clear() {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_resources.clear();
}

size_t MapCloudResOnDemandListInfo::Size() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_resources.size();
}

void MapCloudResOnDemandListInfo::ForEach(
    const std::function<void(const std::string& key, MapCloudResOnDemandInfo& info)>& visit) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  // `visit` must not call Insert, Clear or SetListText on this list: they need the lock
  // exclusively while this thread holds it shared. Entries must not be null, since they are
  // dereferenced here.
  for (const auto& resource : m_resources) visit(resource.first, *resource.second);
}

// ---------------------------------------------------------------------------
// Parser

bool MapCloudResOnDemandPBParser::Parse(MapCloudResOnDemandListInfo& list, const uint8_t* data, int32_t length) {
  if (data == nullptr || length < 1) {
    VITREL_LOGE(kCloudResLogTag, "[this=%p][cloudres] onDemand parse fail. buffer = %p, bufferSize = %d",
                static_cast<void*>(&list), static_cast<const void*>(data), length);
    return false;
  }
  // Decoding goes into a temporary first, so a bad message leaves `list` unchanged.
  DecodedList decoded;
  if (!DecodeList(data, length, &decoded)) {
    VITREL_LOGE(kCloudResLogTag, "[this=%p][cloudres] onDemand decode fail", static_cast<void*>(&list));
    return false;
  }
  // The text is replaced, but the resources are added to those already in the list; call Clear
  // first for a fresh start.
  list.SetListText(decoded.text);
  for (DecodedResource& resource : decoded.resources) {
    auto info = std::make_shared<MapCloudResOnDemandInfo>();
    info->version = std::move(resource.version);
    info->url = std::move(resource.url);
    // The hash is taken from info->url because resource.url has just been moved from.
    info->storeKey = veld::HashStdString(info->url);
    // The key is passed without a move, so it is still readable for the log. A duplicate does not
    // make Parse fail.
    if (!list.Insert(resource.key, std::move(info))) {
      VITREL_LOGE(kCloudResLogTag, "[this=%p][cloudres] onDemand parse error. key = [%s]\n", static_cast<void*>(&list),
                  resource.key.c_str());
    }
  }
  return true;
}

std::vector<uint8_t> MakeStoredOnDemandResource(const std::string& versionText, const uint8_t* body,
                                                size_t bodyLength) {
  std::vector<uint8_t> stored(kOnDemandVersionBytes + bodyLength);
  // Conversion stops at the first character that is not a digit, so "12abc" gives 12 and text
  // without a leading number gives 0.
  const uint64_t version = VersionNumber(versionText);
  for (uint32_t i = 0; i < kOnDemandVersionBytes; ++i) {
    // Shifting fixes the byte order whatever the machine's own. Version "258" is 0x102 and is
    // stored as 02 01 followed by six zero bytes; a 3-byte body then makes 11 bytes in total.
    stored[i] = static_cast<uint8_t>(version >> (8 * i));
  }
  if (bodyLength > 0) std::copy(body, body + bodyLength, stored.begin() + kOnDemandVersionBytes);
  return stored;
}

// ---------------------------------------------------------------------------
// Requester

CloudResOnDemandRequester::CloudResOnDemandRequester(CloudResRequestTracker* tracker) : m_tracker(tracker) {
  // Responses can arrive as soon as this call registers the object; the members are already
  // initialised by then.
  m_tracker->AddObserver(this);
}

CloudResOnDemandRequester::~CloudResOnDemandRequester() {
  // Unregistering comes first so that no response can reach the object while its requests are
  // cancelled and its members destroyed.
  m_tracker->RemoveObserver(this);
  CancelAll();
}

bool CloudResOnDemandRequester::Request(const std::shared_ptr<MapCloudResOnDemandInfo>& info) {
  // The comparison is strict: with a limit of 3, a count of 3 is still let through and only a
  // fourth failure in a row blocks further requests.
  if (!info || info->failCount.load() > kOnDemandMaxFailCount) return false;
  uint64_t id = kRequestNotSent;
  maco::MapDataManagerLink* manager = m_tracker->MapDataManager();
  if (manager != nullptr) {
    {
      std::unique_lock<std::shared_mutex> lock(m_lock);
      // Raised before the call so that OnResponse, on another thread or inside the call itself,
      // keeps answers with unknown ids.
      ++m_sending;
    }
    // No lock of ours is held across the call: the data layer may deliver
    // a response while it holds its own locks.
    id = manager->downloadMapData(kOnDemandNetworkType, info->url, m_tracker->ResponseListener());
    EarlyResponse early;
    bool answered = false;
    {
      std::unique_lock<std::shared_mutex> lock(m_lock);
      // Looking for an early answer and registering the request happen under one lock, so an
      // answer is found either here or later in m_requests and cannot slip between the two.
      if (id != kRequestNotSent) {
        auto it = m_early.find(id);
        if (it != m_early.end()) {
          early = std::move(it->second);
          answered = true;
        } else {
          m_requests[id] = info;
        }
        // Set while the lock is held: OnResponse needs the lock to take the request, so this
        // cannot overwrite a final state set by Settle.
        info->state.store(kOnDemandStateRequesting);
      }
      // Kept answers may belong to another call in progress, so they are dropped only when the
      // last one ends. With two calls running, the first lowers the count to 1 and clears nothing;
      // the second reaches 0 and also discards answers to other users' requests.
      if (--m_sending == 0) m_early.clear();
    }
    if (answered) {
      // Runs outside the lock because it calls into the store. hasData restores the difference
      // between a null buffer and an empty one.
      Settle(*info, id, early.status, early.hasData ? early.body.data() : nullptr, early.length);
    }
  }
  // Only a refusal of the manager counts as a failed request.
  if (manager != nullptr && id == kRequestNotSent) {
    const int32_t failTimes = info->failCount.fetch_add(1) + 1;
    info->state.store(kOnDemandStateFailed);
    VITREL_LOGW(kCloudResLogTag, "[this=%p][cloudres] onDemand downloadMapData fail. url = [%s] failTimes = %d",
                static_cast<void*>(this), info->url.c_str(), failTimes);
  }
  VITREL_LOGI(kCloudResLogTag, "[this=%p][cloudres] onDemand downloadMapData. url = [%s] reqId = %ld",
              static_cast<void*>(this), info->url.c_str(), static_cast<long>(id));
  // True means only that the download was sent; an early answer may already have failed in Settle.
  return id != kRequestNotSent;
}

void CloudResOnDemandRequester::OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) {
  std::shared_ptr<MapCloudResOnDemandInfo> info;
  {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    auto it = m_requests.find(requestId);
    if (it != m_requests.end()) {
      // Taking the record out before settling means a second answer with the same id is not
      // counted again.
      info = std::move(it->second);
      m_requests.erase(it);
    } else if (m_sending > 0) {
      // Possibly ours, answered before its download call returned.
      EarlyResponse& early = m_early[requestId];
      early.status = buffer.networkStatus;
      early.length = buffer.length;
      early.hasData = buffer.data != nullptr;
      // The bytes are copied because Request reads them later, when the caller's buffer may be
      // gone.
      if (buffer.data != nullptr && buffer.length > 0) early.body.assign(buffer.data, buffer.data + buffer.length);
      return;
    }
  }
  // The id belongs to another user of the tracker or to a request that was cancelled.
  if (!info) {
    VITREL_LOGI(kCloudResLogTag, "[this=%p][cloudres] req find fail. key = %ld", static_cast<void*>(this),
                static_cast<long>(requestId));
    return;
  }
  Settle(*info, requestId, buffer.networkStatus, buffer.data, buffer.length);
}

void CloudResOnDemandRequester::Settle(MapCloudResOnDemandInfo& info, uint64_t requestId, int32_t status,
                                       const uint8_t* data, int32_t length) {
  bool stored = false;
  // The prefix and body together must fit record.size, an int32. With the 8-byte prefix the
  // longest body accepted is 2147483639 bytes. Testing length >= 1 first keeps a negative length
  // out of the unsigned cast.
  if (status == veld::mapdata::kNetworkStatusSuccess && data != nullptr && length >= 1 &&
      static_cast<uint64_t>(length) <= std::numeric_limits<int32_t>::max() - kOnDemandVersionBytes) {
    // The requester owns the stored form; the store copies what it keeps.
    std::vector<uint8_t> bytes = MakeStoredOnDemandResource(info.version, data, static_cast<size_t>(length));
    veld::TileDataBuffer record;
    record.data = bytes.data();
    record.size = static_cast<int32_t>(bytes.size());
    record.dataType = kOnDemandStoreDataType;
    fsdata::IRuntimeCacheLoader* loader = m_tracker->RuntimeCacheLoader();
    // A missing loader or a refused write counts as a failed request, just like a network error.
    stored =
        loader != nullptr && loader->addBlobData(kOnDemandStoreDataType, kOnDemandStoreName, info.storeKey, record);
  }
  if (stored) {
    info.state.store(kOnDemandStateStored);
    info.failCount.store(0);
    VITREL_LOGI(kCloudResLogTag,
                "[this=%p][cloudres] onDemand request success. url = [%s], buffer.status = %d, buffer.len = %d, "
                "key = %ld",
                static_cast<void*>(this), info.url.c_str(), status, length, static_cast<long>(requestId));
  } else {
    // fetch_add returns the old count, so adding 1 gives this failure's own number even when
    // threads overlap.
    const int32_t failTimes = info.failCount.fetch_add(1) + 1;
    info.state.store(kOnDemandStateFailed);
    VITREL_LOGE(kCloudResLogTag,
                "[this=%p][cloudres] onDemand request fail. failTimes = %d, buffer.status = %d, buffer.len = %d, "
                "key = %ld",
                static_cast<void*>(this), failTimes, status, length, static_cast<long>(requestId));
  }
}

void CloudResOnDemandRequester::CancelAll() {
  std::unordered_map<uint64_t, std::shared_ptr<MapCloudResOnDemandInfo>> running;
  {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Swapping empties the map under the lock and leaves the cancel calls to run without it, as
    // the manager may hold locks of its own. Cancelling does not raise the fail counts.
    running.swap(m_requests);
  }
  maco::MapDataManagerLink* manager = m_tracker->MapDataManager();
  if (manager == nullptr) return;
  for (const auto& entry : running) manager->cancelRequestMapData(entry.first);
}

size_t CloudResOnDemandRequester::PendingCount() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  // A request whose download call has not yet returned its id is not included.
  return m_requests.size();
}

}  // namespace style_cloud
