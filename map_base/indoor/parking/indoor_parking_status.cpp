/*
 * Fetches the live status of the active building's parking spaces and hands it to the manager as
 * shop styles. Update builds a query for the current floor, sends it at most once per stale period
 * and leaves a ParkingStatusInfo in pending_. OnResponse, possibly on a thread of the data layer,
 * decodes the answer into that info and publishes it through its atomic state; a later Update
 * moves the items to the cache and the owner. The mutex guards the request table, the early
 * answers and the send counter, while cache_ and pending_ belong to the thread that calls Update.
 */
#include "map_base/indoor/parking/indoor_parking_status.h"

#include <inttypes.h>
#include <pb_decode.h>

#include <algorithm>
#include <utility>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/indoor/parking/parking_status.pb.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "qtk/clock.h"
#include "render/base/log.h"

namespace maco {

namespace {

constexpr char kStatusTag[] = "maps";

// Skips a field the answer carries but nothing reads.
bool StatusSkipString(pb_istream_t* stream, const pb_field_t* /*field*/, void** /*arg*/) {
  // A null buffer makes nanopb drop the bytes. The field must be read to its end, as the decoder
  // expects the callback to consume it.
  return pb_read(stream, nullptr, stream->bytes_left);
}

// Checks a pair's required fields; its texts are not kept.
bool StatusSkipPair(pb_istream_t* stream, const pb_field_t* /*field*/, void** /*arg*/) {
  ParkingStylePair pair = ParkingStylePair_init_zero;
  pair.first.funcs.decode = &StatusSkipString;
  pair.second.funcs.decode = &StatusSkipString;
  // A pair without a required field fails here, and the failure runs up through the style and
  // rejects the whole answer.
  return pb_decode(stream, ParkingStylePair_fields, &pair);
}

// Collects the ids of one style. They wait here because the style key may come after them on the
// wire, so the items can be built only once the whole style is decoded.
struct StatusStyleDecode {
  const void* owner = nullptr;
  std::vector<uint64_t> ids;
};

// Called once for each id. An id that is no number, too long or empty is logged and becomes 0
// instead of failing the answer; only a stream error does that.
bool StatusReadParkingId(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* decode = static_cast<StatusStyleDecode*>(*arg);
  const size_t length = stream->bytes_left;
  // Longer texts are no number anyway; read as many bytes as fit for the log.
  char text[kParkingStatusMaxIdText + 1] = {0};
  // The buffer has one byte more than can be read and starts zeroed, so the text is always
  // terminated for the log. The rest of a longer text is dropped below so that the field is fully
  // consumed.
  const size_t kept = std::min(length, kParkingStatusMaxIdText);
  if (!pb_read(stream, reinterpret_cast<pb_byte_t*>(text), kept)) return false;
  if (length > kept && !pb_read(stream, nullptr, length - kept)) return false;
  uint64_t id = 0;
  if (length > kept || !ParseParkingId(text, kept, &id)) {
    VITREL_LOGI(kStatusTag, "[this=%p]style->parkingId_error :%s", decode->owner, text);
    id = 0;
  }
  decode->ids.push_back(id);
  return true;
}

struct StatusResponseDecode {
  const void* owner = nullptr;
  std::vector<IndoorShopStyleItem>* items = nullptr;
  int32_t styles = 0;
};

// Turns one style into one item for each of its parking ids, all with the same keys. The items go
// to the list of the decode in progress, not yet to the caller.
bool StatusReadStyle(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* response = static_cast<StatusResponseDecode*>(*arg);
  StatusStyleDecode decode;
  decode.owner = response->owner;
  ParkingStyle style = ParkingStyle_init_zero;
  style.parkingIds.funcs.decode = &StatusReadParkingId;
  style.parkingIds.arg = &decode;
  style.pairs.funcs.decode = &StatusSkipPair;
  if (!pb_decode(stream, ParkingStyle_fields, &style)) return false;
  ++response->styles;
  VITREL_LOGI(kStatusTag, "[this=%p]style->parkingIds_count :%i", response->owner, static_cast<int>(decode.ids.size()));
  const uint64_t key = static_cast<uint64_t>(style.styleKey);
  for (uint64_t id : decode.ids) {
    IndoorShopStyleItem item;
    item.poiId = id;
    // The key packs two numbers: the main key sits in the low 16 bits of the upper half, the sub
    // key in the low 16 bits of the lower half. A key of 0x0000000A00000014 gives main key 10 and
    // sub key 20; the casts drop the other bits.
    item.mainKey = static_cast<uint16_t>(key >> 32);
    item.subKey = static_cast<uint16_t>(key);
    item.styleKey = 0;
    response->items->push_back(item);
  }
  return true;
}

// Explicit ranges rather than isalnum, whose answer depends on the locale.
bool StatusIsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

// Accepts leading white space and then digits only: " 42" gives 42, while "42 ", "+42" and an
// empty text fail. The value is written only on success.
bool ParseParkingId(const char* text, size_t length, uint64_t* value) {
  if (text == nullptr || value == nullptr) return false;
  size_t i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i == length) return false;
  uint64_t number = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the number cannot wrap. With 1844674407370955161 read so far a
    // digit 5 still fits and gives the largest 64 bit value; for a digit 6 the limit is one lower
    // and the text is refused.
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

// Encodes byte by byte, so a UTF-8 character becomes several escapes. "A 1,2" gives "A%201,2" with
// commas kept and "A%201%2C2" without.
std::string PercentEncodeQueryValue(const std::string& text, bool keep_commas) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters: a signed byte above 0x7F would be negative and index outside kHex
  // after the shift.
  for (unsigned char c : text) {
    if (StatusIsUnreserved(c) || (keep_commas && c == ',')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

// All or nothing: the styles are decoded into a local list and appended only when the whole
// message was valid, so a broken answer leaves the caller's items untouched. The owner pointer
// serves the log only.
bool DecodeParkingStatusResponse(const uint8_t* data, size_t length, std::vector<IndoorShopStyleItem>* items,
                                 const void* log_owner) {
  if (data == nullptr || items == nullptr || length == 0 || length > kParkingStatusMaxBody) return false;
  std::vector<IndoorShopStyleItem> decoded;
  StatusResponseDecode decode;
  decode.owner = log_owner;
  decode.items = &decoded;
  ParkingStatusResponse response = ParkingStatusResponse_init_zero;
  response.first.funcs.decode = &StatusSkipString;
  response.second.funcs.decode = &StatusSkipString;
  response.parkingStyles.funcs.decode = &StatusReadStyle;
  response.parkingStyles.arg = &decode;
  pb_istream_t stream = pb_istream_from_buffer(data, length);
  if (!pb_decode(&stream, ParkingStatusResponse_fields, &response)) return false;
  VITREL_LOGI(kStatusTag, "[this=%p]protoFile->parkingStyles_count :%i", log_owner, decode.styles);
  items->insert(items->end(), decoded.begin(), decoded.end());
  return true;
}

// An empty clock is replaced by the wall clock. Joining the listeners is the last step, because
// OnResponse may be called from then on.
CZvIndoorParkingStatusHandle::CZvIndoorParkingStatusHandle(IndoorBuildingManager* owner, Clock clock)
    : owner_(owner), path_(kParkingStatusPath), clock_(std::move(clock)) {
  cache_.max_load_factor(1.0f);
  requests_.max_load_factor(1.0f);
  if (!clock_) clock_ = [] { return static_cast<uint64_t>(qtk::WallClockMillis()); };
  IndoorSceneLinks* scene = owner_ == nullptr ? nullptr : owner_->Scene();
  requester_ = scene == nullptr ? nullptr : scene->Requester();
  // The fan-out waits for a delivery in progress when the handle leaves it.
  if (requester_ != nullptr) requester_->GetCdnListeners().Add(this);
}

CZvIndoorParkingStatusHandle::~CZvIndoorParkingStatusHandle() { LeaveRequester(); }

// May be called repeatedly: the manager calls it when it detaches and the destructor calls it
// again, finding no requester. Requests made afterwards end as not sent.
void CZvIndoorParkingStatusHandle::LeaveRequester() {
  if (requester_ != nullptr) requester_->GetCdnListeners().Remove(this);
  requester_ = nullptr;
}

// Only sets a flag for the next Update, which then either sends a due request or shows the cached
// items again. With clear_first the old styles vanish at once instead of staying until then.
void CZvIndoorParkingStatusHandle::RequireImmediately(bool clear_first) {
  VITREL_LOGI(kStatusTag, "[this=%p]require immediately", static_cast<void*>(this));
  if (clear_first && owner_ != nullptr) owner_->SetIndoorShopStyles({});
  require_immediately_ = true;
}

// The building belongs to the resource of the active grid, so the pointer is for use within the
// current Update and not for keeping.
const IndoorBuilding* CZvIndoorParkingStatusHandle::ActiveBuilding() const {
  SeniorIndoorFloorGrid* grid = owner_ == nullptr ? nullptr : owner_->ActiveGrid();
  auto* resource = grid == nullptr ? nullptr : dynamic_cast<SeniorIndoorFloorResource*>(grid->GetCurrentResource());
  return resource == nullptr ? nullptr : resource->BuildingInfo();
}

// The text is both the request and the cache key, so another floor or highlight gets its own entry
// and its own request time.
std::string CZvIndoorParkingStatusHandle::BuildQuery(const IndoorBuilding& building) const {
  std::string query = "buildingId=" + PercentEncodeQueryValue(building.building_id, false);
  query += "&floorId=" + std::to_string(building.current_floor);
  const auto at = std::find(building.floor_numbers.begin(), building.floor_numbers.end(), building.current_floor);
  if (at != building.floor_numbers.end()) {
    // Names and numbers are parallel lists: floor 2 in -1, 1, 2 is at index 2 and takes the third
    // name. The name is left out when the name list is shorter.
    const size_t index = static_cast<size_t>(at - building.floor_numbers.begin());
    if (index < building.floor_names.size())
      query += "&floorName=" + PercentEncodeQueryValue(building.floor_names[index], false);
  }
  if (owner_ != nullptr && building.building_id == owner_->highlight_building_id &&
      owner_->highlight_floor_index == building.current_floor && !owner_->highlight_parking_text.empty()) {
    // Added only when the highlight is on this very building and floor; the commas in the text
    // stay unescaped.
    query += "&terminalParkings=" + PercentEncodeQueryValue(owner_->highlight_parking_text, true);
  }
  return query;
}

// Works in a fixed order: finished requests first, then the stale entries, then the current query,
// so that an answer that has just arrived is in the cache before the decision to ask again.
void CZvIndoorParkingStatusHandle::Update() {
  if (owner_ == nullptr || owner_->parking_server_url.empty()) return;
  const IndoorBuilding* building = ActiveBuilding();
  if (building == nullptr) return;
  for (auto it = pending_.begin(); it != pending_.end();) {
    ParkingStatusInfo* info = it->Get();
    // The acquire pairs with the release in ApplyResponse: once the state is no longer pending the
    // items are complete and can be read without the mutex.
    const int32_t state = info->state.load(std::memory_order_acquire);
    if (state == kParkingStatusPending) {
      ++it;
      continue;
    }
    if (state == kParkingStatusDone) {
      ParkingStatusCacheEntry& entry = cache_[info->query];
      entry.items = info->items;
      entry.hasData = true;
      owner_->SetIndoorShopStyles(entry.items);
      if (IndoorSceneLinks* scene = owner_->Scene()) scene->RequireRenderFrames(kParkingStatusFrames);
    }
    // Failed and unsent requests are dropped without a retry here. Their cache entry keeps its
    // request time, so the same query waits for the stale period to pass.
    it = pending_.erase(it);
  }
  const uint64_t now = clock_();
  for (auto it = cache_.begin(); it != cache_.end();) {
    // The difference is unsigned: if the wall clock is set back it wraps to a huge number, and the
    // entry counts as stale instead of staying for long.
    if (now - it->second.lastRequestMs >= kParkingStatusStaleMs) {
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
  const std::string query = BuildQuery(*building);
  // If the entry of this query was stale the loop above has removed it, so this makes a new one,
  // without data until its answer arrives.
  ParkingStatusCacheEntry& entry = cache_[query];
  // A new entry (time 0) always asks.
  if (entry.lastRequestMs == 0 || now - entry.lastRequestMs >= kParkingStatusStaleMs) {
    // Stamped before the send, so a send that fails is not repeated on each frame.
    entry.lastRequestMs = now;
    require_immediately_ = false;
    auto info = vitrel::MakeSmart<ParkingStatusInfo>();
    RequestFromMapData(info, query);
    pending_.push_back(info);
  } else if (require_immediately_) {
    require_immediately_ = false;
    // Without data there is nothing to show yet; the answer under way will set the styles when it
    // comes.
    if (entry.hasData) owner_->SetIndoorShopStyles(entry.items);
  }
}

// Leaves the info in a definite state in every case: pending when the request is in the table, a
// final state when the answer came early, not sent without an id. Update can therefore queue it
// right after.
void CZvIndoorParkingStatusHandle::RequestFromMapData(const vitrel::SmartPtr<ParkingStatusInfo>& info,
                                                      const std::string& query) {
  if (!info) return;
  uint64_t id = 0;
  if (requester_ != nullptr && owner_ != nullptr) {
    veld::mapdata::BinStreamRequestParam param(kParkingStatusRequestType, kParkingStatusRequestMethod,
                                               kParkingStatusRequestPriority, owner_->parking_server_url + path_,
                                               query);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Raised before the send, so that OnResponse keeps an unknown answer instead of discarding
      // it.
      ++sending_;
    }
    // Sent without the lock: the data layer may answer on its thread before
    // the id is known here; such an answer waits in early_.
    id = requester_->RequestMapData(param, requester_->GetCdnResponseCallback());
    std::lock_guard<std::mutex> lock(m_mutex);
    --sending_;
    if (id != 0) {
      info->query = query;
      // The answer may have overtaken the id. Looking it up and entering the request happen under
      // one lock, so an answer is found either here or by OnResponse in the table.
      auto early = early_.find(id);
      if (early != early_.end()) {
        ApplyResponse(info.Get(), early->second.networkStatus, early->second.data.data(),
                      static_cast<int32_t>(early->second.data.size()));
        early_.erase(early);
      } else {
        info->state.store(kParkingStatusPending, std::memory_order_release);
        requests_[id] = info;
      }
    }
    // What is left after the last running send belongs to other requesters. With two sends
    // running, the first to return must keep the rest, as the second may still need its answer.
    if (sending_ == 0) early_.clear();
  }
  if (id == 0) info->state.store(kParkingStatusNotSent, std::memory_order_release);
  VITREL_LOGI(kStatusTag, "[this=%p]request %" PRIu64 " url %s", static_cast<void*>(this), id, info->query.c_str());
}

// Both callers hold the mutex. Only a success with a body that decodes ends as done; a network
// failure is told apart from other outcomes, though Update drops both alike. The state is stored
// last, as it allows the other thread to read the items.
void CZvIndoorParkingStatusHandle::ApplyResponse(ParkingStatusInfo* info, int32_t network_status, const uint8_t* data,
                                                 int32_t length) {
  int32_t result =
      network_status == veld::mapdata::kNetworkStatusNetworkFailure ? kParkingStatusFailed : kParkingStatusNotSent;
  if (network_status == veld::mapdata::kNetworkStatusSuccess && data != nullptr && length >= 1 &&
      DecodeParkingStatusResponse(data, static_cast<size_t>(length), &info->items, this))
    result = kParkingStatusDone;
  info->state.store(result, std::memory_order_release);
}

void CZvIndoorParkingStatusHandle::OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) {
  VITREL_LOGI(kStatusTag, "[this=%p] key %" PRIu64 " networkType %d networkStatus %d data %p len %d",
              static_cast<void*>(this), requestId, buffer.networkType, buffer.networkStatus,
              static_cast<const void*>(buffer.data), buffer.length);
  // Held until the end, so a send that returns at this moment enters its request either before the
  // lookup or after the early answer was stored.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = requests_.find(requestId);
  if (found == requests_.end()) {
    // While a send is in progress the answer may be its own, kept until the
    // send returns its id. Answers of other requesters are not ours.
    if (sending_ > 0) {
      EarlyResponse& early = early_[requestId];
      early.networkStatus = buffer.networkStatus;
      // The bytes are copied, as they are used after this call has returned. An empty or oversized
      // body is kept as a status without data, which ApplyResponse does not accept as done.
      if (buffer.data != nullptr && buffer.length > 0 && static_cast<size_t>(buffer.length) <= kParkingStatusMaxBody)
        early.data.assign(buffer.data, buffer.data + buffer.length);
      return;
    }
    VITREL_LOGI(kStatusTag, "[this=%p]parkingStatusInfo not find for key %" PRIu64 "!", static_cast<void*>(this),
                requestId);
    return;
  }
  if (!found->second) {
    requests_.erase(found);
    VITREL_LOGI(kStatusTag, "[this=%p]parkingStatusInfo null for key %" PRIu64 "!", static_cast<void*>(this),
                requestId);
    return;
  }
  ApplyResponse(found->second.Get(), buffer.networkStatus, buffer.data, buffer.length);
  // Update still holds the info through pending_, so removing it from the table does not lose the
  // result.
  requests_.erase(found);
}

// Counts requests with a known id; a send that has not returned yet is not included.
size_t CZvIndoorParkingStatusHandle::InFlightCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return requests_.size();
}

}  // namespace maco
