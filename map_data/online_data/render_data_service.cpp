/*
 * Serves render data by numeric or text key from the online store and asks the tile service for
 * keys that are missing or forced. A read answers at once with what is stored; send turns the
 * remaining keys into one JSON request, and its answer comes back through a Listener to onAnswer,
 * which files each block and tells the render-data observers. requests_ holds the requests under
 * way and inFlight_ maps each awaited key to its request number, both under mutex_. That mutex is
 * not held while the store, the tile service or an observer is called.
 */
#include "map_data/online_data/render_data_service.h"

#include <string.h>
#include <time.h>

#include <chrono>
#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "qtk/checksum.h"

namespace veld {
namespace sd {
namespace {

constexpr char kRenderTag[] = "render.data";
#define RD_LOG(level, ...) DATA_LOG(level, ::data_engine::kDataLogModuleMapData, kRenderTag, __VA_ARGS__)

constexpr uint32_t kRenderStoredMagic = 0x31534452;  // "RDS1"
// The header is magic at 0, version at 4, time at 8, data size at 12, extra size at 16 and
// checksum at 20; the data starts at 24 and the extra part follows it directly.
constexpr size_t kRenderStoredHeader = 24;
constexpr size_t kRenderStoredCheckAt = 20;

// Writes the low byte first whatever the machine's byte order, so 258 becomes 02 01 00 00.
void renderPut32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller checks that four bytes exist at `at`. The cast through uint8_t keeps a byte of 0x80
// or more from being sign-extended over the higher bytes.
uint32_t renderGet32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return v;
}

// A steady clock, so that setting the wall clock cannot make a waiting request look lost.
uint64_t renderSteadyMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::string renderJsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The /t/ or /n/ part keeps a text key apart from a number spelled the same: in group 5, business
// 2, the number 17 gives "5/2/n/17" and the text "17" gives "5/2/t/17".
std::string renderFlightKeyOf(RenderDataID id, bool text, uint64_t key, const std::string& textKey) {
  std::string out = std::to_string(id.groupId) + "/" + std::to_string(id.businessId) + (text ? "/t/" : "/n/");
  return out + (text ? textKey : std::to_string(key));
}

}  // namespace

// The listener the tile service answers: hands the answer to the service.
class RenderDataService::Listener : public mapdata::MapDataRequestListener {
 public:
  Listener(RenderDataService* owner, uint64_t id) : owner_(owner), id_(id) {}
  // onAnswer takes the request, and this listener with it, out of requests_ and destroys both when
  // it returns. Nothing here may touch a member after that call.
  void OnResponse(uint64_t, const mapdata::MapDataRequestBuffer& buffer) override { owner_->onAnswer(id_, buffer); }

 private:
  RenderDataService* const owner_;
  const uint64_t id_;
};

// The provider is held as a plain pointer and must outlive the service, whose destructor still
// uses it. With a null provider read returns false, so no request is ever made.
RenderDataService::RenderDataService(IDataProvider* provider) : provider_(provider) {}

RenderDataService::~RenderDataService() {
  SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  std::vector<uint64_t> ids;
  {
    // Only the ids are copied under the lock. Cancelling while holding mutex_ could deadlock with
    // onAnswer, which takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& r : requests_) ids.push_back(r.second.serviceRequestId);
  }
  // After the cancel no answer reaches a listener of ours.
  if (tiles != nullptr) {
    for (uint64_t id : ids) tiles->cancelRequestMapData(id);
  }
}

void RenderDataService::setStore(std::shared_ptr<IOnlineTileStore> store) {
  std::lock_guard<std::mutex> lock(mutex_);
  store_ = std::move(store);
}

// Hands out a shared reference, so a caller goes on with the store it got even when setStore
// replaces it meanwhile.
std::shared_ptr<IOnlineTileStore> RenderDataService::store() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return store_;
}

std::string RenderDataService::pack(uint32_t version, uint32_t time, const uint8_t* data, size_t size,
                                    const uint8_t* extra, size_t extraSize) {
  std::string out;
  out.reserve(kRenderStoredHeader + size + extraSize);
  renderPut32(&out, kRenderStoredMagic);
  renderPut32(&out, version);
  renderPut32(&out, time);
  renderPut32(&out, static_cast<uint32_t>(size));
  renderPut32(&out, static_cast<uint32_t>(extraSize));
  // At this point out holds just the 20 bytes before the checksum field, so the checksum covers
  // the header fields and then both parts, but not itself. unpack repeats the same order.
  uint32_t check = qtk::Crc32(out.data(), static_cast<uint32_t>(out.size()));
  if (size > 0) check = qtk::Crc32Update(check, data, static_cast<uint32_t>(size));
  if (extraSize > 0) check = qtk::Crc32Update(check, extra, static_cast<uint32_t>(extraSize));
  renderPut32(&out, check);
  if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
  if (extraSize > 0) out.append(reinterpret_cast<const char*>(extra), extraSize);
  return out;
}

bool RenderDataService::unpack(const std::string& stored, Unpacked* out) {
  if (stored.size() < kRenderStoredHeader || renderGet32(stored, 0) != kRenderStoredMagic) return false;
  const uint64_t size = renderGet32(stored, 12);
  const uint64_t extraSize = renderGet32(stored, 16);
  // The sum is made in 64 bits: in 32 bits, stored sizes of 4294967295 and 1 would wrap round to
  // 24 and pass for an empty block. A valid block with 100 data bytes and 20 extra bytes is
  // exactly 144 long.
  if (kRenderStoredHeader + size + extraSize != stored.size()) return false;
  uint32_t check = qtk::Crc32(stored.data(), static_cast<uint32_t>(kRenderStoredCheckAt));
  // Data and extra lie side by side, so one pass over both gives what pack got in two steps.
  check = qtk::Crc32Update(check, stored.data() + kRenderStoredHeader, static_cast<uint32_t>(size + extraSize));
  if (check != renderGet32(stored, kRenderStoredCheckAt)) return false;
  out->version = renderGet32(stored, 4);
  out->time = renderGet32(stored, 8);
  out->dataAt = kRenderStoredHeader;
  out->size = static_cast<size_t>(size);
  out->extraAt = kRenderStoredHeader + static_cast<size_t>(size);
  out->extraSize = static_cast<size_t>(extraSize);
  return true;
}

// Appends one blob per key in the order of the keys, missing ones included, and returns true even
// when nothing was stored; the status of each blob tells its state. False means that the arguments
// or the tile service did not allow a read, and nothing was appended.
bool RenderDataService::read(const RenderDataReadParam& param, std::vector<RenderDataBlob>* blobs,
                             RenderDataBytes* bytes) {
  SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  const bool text = param.requestCode == kRenderDataReadByText;
  const size_t count = text ? param.dataKeys.size() : param.keys.size();
  if (tiles == nullptr || !tiles->isInit() || count == 0 || blobs == nullptr || bytes == nullptr) {
    RD_LOG(data_engine::kDataLogError, "render data not read: service %d, keys %zu", tiles != nullptr ? 1 : 0, count);
    return false;
  }
  int32_t priority = param.priority;
  if (priority == 0) {
    priority = provider_->getGlobalDataPriority();
    RD_LOG(data_engine::kDataLogInfo, "global data priority:%d", priority);
  }
  const RenderDataID id{param.groupId, param.businessId};
  std::shared_ptr<IOnlineTileStore> store = this->store();
  std::vector<size_t> ask;
  std::vector<uint32_t> versions;
  std::string stored;
  for (size_t i = 0; i < count; ++i) {
    RenderDataBlob blob;
    blob.online = 1;
    blob.key = text ? 0 : param.keys[i];
    if (text) blob.textKey = param.dataKeys[i];
    blob.dataType = param.dataType;
    blob.groupId = id.groupId;
    blob.businessId = id.businessId;
    blob.status = mapdata::kBlobStatusMissing;
    // forceFlags may be shorter than the key list; keys beyond its end are forced only by the
    // request-wide flag.
    const bool forced =
        (param.flags & mapdata::kReadFlagForceRequest) != 0 || (i < param.forceFlags.size() && param.forceFlags[i]);
    Unpacked found;
    if (store != nullptr && store->readRenderData(id, blob.key, blob.textKey, &stored) == OnlineTileRead::kFound) {
      if (unpack(stored, &found)) {
        // The block moves into the caller's bytes and the blob points into it there, so bytes has
        // to live as long as the blobs are used.
        bytes->push_back(std::move(stored));
        const std::string& kept = bytes->back();
        blob.status = forced ? mapdata::kBlobStatusRefreshing : mapdata::kBlobStatusCurrent;
        blob.firstVersion = found.version;
        blob.time = found.time;
        blob.data = reinterpret_cast<const uint8_t*>(kept.data()) + found.dataAt;
        blob.size = static_cast<uint32_t>(found.size);
        if (found.extraSize > 0) {
          blob.extraData = reinterpret_cast<const uint8_t*>(kept.data()) + found.extraAt;
          blob.extraSize = static_cast<uint32_t>(found.extraSize);
        }
      } else {
        RD_LOG(data_engine::kDataLogWarning, "stored render data fails its check: group %u business %u", id.groupId,
               id.businessId);
      }
      // Gives the moved-from string a known empty state, and drops a block that failed its check
      // before the next key is read.
      stored.clear();
    }
    // A forced key is asked for with the version held, a missing or damaged one with version 0. If
    // keys A (current), B (missing) and C (forced, version 7) are read, ask is {1, 2} and versions
    // is {0, 7}.
    if (blob.status != mapdata::kBlobStatusCurrent && param.requestKind != mapdata::kReadKindLocalOnly) {
      ask.push_back(i);
      versions.push_back(blob.status == mapdata::kBlobStatusMissing ? 0 : found.version);
    }
    if (param.blobCallback) param.blobCallback(blob);
    blobs->push_back(blob);
  }
  if (!ask.empty()) send(param, ask, versions);
  return true;
}

// The caller holds mutex_. A key counts as awaited for less than kRenderDataLostAfterMs: after
// 59999 ms it still is, at 60000 ms its mark is erased and it may be asked for again. The old
// request stays in requests_, so a late answer is still taken.
bool RenderDataService::inFlightLocked(const std::string& flightKey, uint64_t nowMs) {
  auto it = inFlight_.find(flightKey);
  if (it == inFlight_.end()) return false;
  auto request = requests_.find(it->second);
  if (request != requests_.end() && nowMs - request->second.sentAtMs < kRenderDataLostAfterMs) return true;
  // Never answered (the tile service was stopped meanwhile): ask again.
  inFlight_.erase(it);
  return false;
}

// indexes point into the key list of the read, and versions runs parallel to indexes, not to that
// list.
void RenderDataService::send(const RenderDataReadParam& param, const std::vector<size_t>& indexes,
                             const std::vector<uint32_t>& versions) {
  SDTileServiceImpl* tiles = provider_->getSDTileService();
  if (tiles == nullptr) return;
  const bool text = param.requestCode == kRenderDataReadByText;
  const RenderDataID id{param.groupId, param.businessId};
  const uint64_t now = renderSteadyMs();
  uint64_t ours = 0;
  std::string keyList;
  std::string versionList;
  Request request;
  request.id = id;
  request.dataType = param.dataType;
  request.text = text;
  request.sentAtMs = now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ours = nextId_++;
    for (size_t n = 0; n < indexes.size(); ++n) {
      const size_t i = indexes[n];
      const uint64_t key = text ? 0 : param.keys[i];
      const std::string textKey = text ? param.dataKeys[i] : std::string();
      std::string flight = renderFlightKeyOf(id, text, key, textKey);
      // Another request already awaits this key, and its answer goes to the same observers.
      if (inFlightLocked(flight, now)) continue;
      if (!keyList.empty()) {
        keyList += ',';
        versionList += ',';
      }
      // Key list, version list and the vectors of the request grow in step, so position n means
      // the same key in all of them. onAnswer relies on this for text keys.
      keyList += text ? renderJsonText(textKey) : std::to_string(key);
      versionList += std::to_string(versions[n]);
      request.keys.push_back(key);
      request.textKeys.push_back(textKey);
      inFlight_[flight] = ours;  // a key twice in the read is asked for once
      request.flightKeys.push_back(std::move(flight));
    }
    if (request.flightKeys.empty()) return;
    request.listener = std::make_unique<Listener>(this, ours);
  }
  std::string item = "{\"dataType\":" + std::to_string(param.dataType) + ",\"groupid\":" + std::to_string(id.groupId) +
                     ",\"businessId\":" + std::to_string(id.businessId) +
                     ",\"geoVersion\":" + std::to_string(tiles->globalVersions().version(param.dataType, 0, 0)) +
                     ",\"useStrKey\":" + (text ? "1" : "0") + ",\"dataVerList\":[" + versionList + "]" +
                     (text ? ",\"dataStrKeys\":[" : ",\"dataKeys\":[") + keyList + "]";
  if (!param.theme.empty()) item += ",\"extQueryParam\":" + renderJsonText("theme=" + param.theme);
  item += "}";
  const std::string record = "{\"reqType\":0,\"i18n_ext\":" + renderJsonText(param.language) +
                             ",\"useStrKey\":" + (text ? "1" : "0") + ",\"paramList\":[" + item + "]}";
  // Taken before request is moved from; moving the unique_ptr leaves the listener at the same
  // address.
  mapdata::MapDataRequestListener* listener = request.listener.get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.emplace(ours, std::move(request));
  }
  // The answer may come before this returns: the request is in place.
  const uint64_t sent = tiles->requestRenderData(record, listener);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = requests_.find(ours);
  if (it == requests_.end()) return;  // answered already
  if (sent != 0) {
    // The destructor needs this id to cancel the request.
    it->second.serviceRequestId = sent;
    return;
  }
  RD_LOG(data_engine::kDataLogError, "render data request not sent: group %u business %u", id.groupId, id.businessId);
  // No answer will come, so the marks and the request both go and the next read can ask for these
  // keys at once. A mark that a later request has taken over is left alone.
  for (const std::string& flight : it->second.flightKeys) {
    auto f = inFlight_.find(flight);
    if (f != inFlight_.end() && f->second == ours) inFlight_.erase(f);
  }
  requests_.erase(it);
}

void RenderDataService::onAnswer(uint64_t id, const mapdata::MapDataRequestBuffer& buffer) {
  Request request;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(id);
    if (it == requests_.end()) return;
    // Owning the request locally lets the rest run without the lock, so an observer may call read
    // from its notification.
    request = std::move(it->second);
    requests_.erase(it);
    for (const std::string& flight : request.flightKeys) {
      auto f = inFlight_.find(flight);
      // If request 3 was taken for lost and request 8 asked for the key again, a late answer to 3
      // must not remove the mark of 8.
      if (f != inFlight_.end() && f->second == id) inFlight_.erase(f);
    }
  }
  std::vector<size_t> all(request.keys.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (buffer.networkStatus != mapdata::kNetworkStatusSuccess || buffer.length < 0) {
    notifyOutcome(request, all,
                  buffer.networkStatus == mapdata::kNetworkStatusNetworkFailure ? mapdata::kTileErrorNetwork
                                                                                : mapdata::kTileErrorResponseStatus);
    return;
  }
  bmd::ResponseDecoder decoder;
  if (!decoder.Decode(buffer.data, static_cast<size_t>(buffer.length))) {
    RD_LOG(data_engine::kDataLogError, "render data answer does not decode: group %u business %u, %d bytes",
           request.id.groupId, request.id.businessId, buffer.length);
    notifyOutcome(request, all, mapdata::kTileErrorBadEnvelope);
    return;
  }
  if (decoder.status() != bmd::kResponseOk) {
    notifyOutcome(request, all, mapdata::kTileErrorResponseStatus);
    return;
  }
  SDTileServiceImpl* tiles = provider_->getSDTileService();
  std::shared_ptr<IOnlineTileStore> store = this->store();
  std::vector<bool> came(request.keys.size(), false);
  const uint32_t now = static_cast<uint32_t>(::time(nullptr));
  for (const bmd::TileBlobView& view : decoder.blobs()) {
    if (view.data_type != kEnvelopeRenderDataType) continue;
    size_t index = request.keys.size();
    if (request.text) {
      // For text keys view.key is a position in this request, not in the read. If a, b and c were
      // read and b was stored, the request holds a and c, and an answer with key 1 belongs to c.
      if (view.key < request.keys.size()) index = static_cast<size_t>(view.key);
    } else {
      for (size_t i = 0; i < request.keys.size(); ++i) {
        if (request.keys[i] == view.key) {
          index = i;
          break;
        }
      }
    }
    if (index >= request.keys.size() || came[index]) continue;  // not asked for, or twice
    came[index] = true;
    const std::string stored = pack(view.version, now, view.main, view.main_size, view.names, view.names_size);
    // Filing comes before the notification, so an observer that reads the key again finds the new
    // block. When filing fails the observers still get the data.
    if (store == nullptr || !store->fileRenderData(request.id, request.keys[index], request.textKeys[index],
                                                   reinterpret_cast<const uint8_t*>(stored.data()), stored.size())) {
      RD_LOG(data_engine::kDataLogWarning, "render data not filed: group %u business %u", request.id.groupId,
             request.id.businessId);
    }
    RenderDataBlob blob;
    blob.online = 1;
    blob.key = request.keys[index];
    blob.textKey = request.textKeys[index];
    blob.dataType = request.dataType;
    blob.status = mapdata::kBlobStatusCurrent;
    blob.firstVersion = view.version;
    blob.time = now;
    blob.groupId = request.id.groupId;
    blob.businessId = request.id.businessId;
    // The blob borrows the memory of the decoded answer and has no holder set here, so an observer
    // that wants the data after the call must copy it.
    blob.data = view.main;
    blob.size = static_cast<uint32_t>(view.main_size);
    if (view.names_size > 0) {
      blob.extraData = view.names;
      blob.extraSize = static_cast<uint32_t>(view.names_size);
    }
    if (tiles != nullptr) {
      tiles->renderDataObservers().NotifyAll(
          [&](ISDDBMgrObserver* observer) { observer->onNotifyRenderDataSuccess(blob); });
    }
  }
  std::vector<size_t> arrived;
  std::vector<size_t> absent;
  // Each key gets one outcome after the blobs were announced: with three keys asked and the first
  // and third received, arrived is {0, 2} with code 0 and absent is {1} with kTileErrorNoTile.
  for (size_t i = 0; i < came.size(); ++i) (came[i] ? arrived : absent).push_back(i);
  if (!arrived.empty()) notifyOutcome(request, arrived, 0);
  if (!absent.empty()) notifyOutcome(request, absent, mapdata::kTileErrorNoTile);
}

// Reports the chosen keys in one call per observer, as text or as numbers according to the
// request; code 0 means they arrived.
void RenderDataService::notifyOutcome(const Request& request, const std::vector<size_t>& indexes, int32_t errorCode) {
  SDTileServiceImpl* tiles = provider_->getSDTileService();
  if (tiles == nullptr) return;
  if (errorCode != 0) {
    RD_LOG(data_engine::kDataLogInfo, "render data keys not answered: group %u business %u, %zu keys, code %d",
           request.id.groupId, request.id.businessId, indexes.size(), errorCode);
  }
  if (request.text) {
    std::vector<std::string> keys;
    for (size_t i : indexes) keys.push_back(request.textKeys[i]);
    tiles->renderDataObservers().NotifyAll([&](ISDDBMgrObserver* observer) {
      observer->onNotifyRenderDataResult(request.dataType, keys, errorCode, request.id);
    });
    return;
  }
  std::vector<uint64_t> keys;
  for (size_t i : indexes) keys.push_back(request.keys[i]);
  tiles->renderDataObservers().NotifyAll([&](ISDDBMgrObserver* observer) {
    observer->onNotifyRenderDataResult(request.dataType, keys, errorCode, request.id);
  });
}

// Returns false without a store. Requests under way are left alone, and their answers are filed as
// usual.
bool RenderDataService::clear(RenderDataID id) {
  std::shared_ptr<IOnlineTileStore> store = this->store();
  const bool cleared = store != nullptr && store->clearRenderData(id);
  RD_LOG(data_engine::kDataLogInfo, "render data cleared: group %u business %u, %d", id.groupId, id.businessId,
         cleared ? 1 : 0);
  return cleared;
}

// Counts requests, not keys: one request for 16 keys counts as 1, and one taken for lost still
// counts until it is answered.
size_t RenderDataService::inFlightCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

}  // namespace sd
}  // namespace veld
