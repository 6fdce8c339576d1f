#include "map_data/online_data/sd_tile_service.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <unordered_set>
#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online_data/blob_header_codec.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/traffic_tile_check.h"
#include "network/network_service_manager.h"
#include "qtk/thread/executor.h"

namespace veld {
namespace sd {
namespace {

constexpr char kTag[] = "sdtile";
constexpr char kThreadName[] = "data_sd_main";
constexpr int32_t kHttpCodeNone = 0;
// Times a read looks in the stores again for keys whose request ended while
// it read; past that it asks (a duplicate request at worst).
constexpr int kMaxStoreRechecks = 4;

#define SD_LOG(level, ...) DATA_LOG(level, ::data_engine::kDataLogModuleMapData, kTag, __VA_ARGS__)

class FnClosure : public qtk::Closure {
 public:
  explicit FnClosure(std::function<void()> fn) : fn_(std::move(fn)) {}
  void Run() override {
    fn_();
    delete this;
  }
  void Abandon() override { delete this; }

 private:
  std::function<void()> fn_;
};

// Bytes below this are written as \u00XX escapes in JSON strings.
constexpr unsigned char kJsonFirstPlain = 0x20;
constexpr unsigned kNibbleBits = 4;
constexpr unsigned char kNibbleMask = 0x0F;

std::string jsonString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < kJsonFirstPlain) {
      out += "\\u00";
      out += kHex[c >> kNibbleBits];
      out += kHex[c & kNibbleMask];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

static_assert(kTileRequestTypes[0].tileType == static_cast<int32_t>(bmd::kDataTypeRoad) &&
                  kTileRequestTypes[1].tileType == static_cast<int32_t>(bmd::kDataTypeBaseMap) &&
                  kTileRequestTypes[2].tileType == static_cast<int32_t>(bmd::kDataTypePoi) &&
                  kTileRequestTypes[3].tileType == static_cast<int32_t>(bmd::kDataTypeTraffic) &&
                  kTileRequestTypes[4].tileType == static_cast<int32_t>(bmd::kDataTypeSubway) &&
                  kTileRequestTypes[5].tileType == static_cast<int32_t>(bmd::kDataTypeIndoorIndex) &&
                  kTileRequestTypes[6].tileType == static_cast<int32_t>(bmd::kDataTypeIndoorDetail) &&
                  kTileRequestTypes[7].tileType == static_cast<int32_t>(bmd::kDataTypeParkingIndex) &&
                  kTileRequestTypes[8].tileType == static_cast<int32_t>(bmd::kDataTypeParkingFloor),
              "request tile types are the envelope's data types");

// The tile type of a request of service type `type` (kTileRequestTypes).
int32_t tileRequestType(SDDataType type) {
  for (const TileRequestTypeEntry& entry : kTileRequestTypes) {
    if (entry.serviceType == static_cast<int32_t>(type)) return entry.tileType;
  }
  return kTileRequestDefaultTileType;
}

// The request of one tile: the tile type follows the service type, so that
// the server answers a road, POI, traffic or subway key with the tile of that
// type and not with the base-map tile of the same key.
std::string tileRequestText(SDDataType type, uint64_t key, const std::string& language, const std::string& theme) {
  return "{\"dataType\":" + std::to_string(type) + ",\"version\":" + std::to_string(bmd::GetDataVersion()) +
         ",\"tileType\":" + std::to_string(tileRequestType(type)) + ",\"tileId\":" + std::to_string(key) +
         ",\"md5\":\"none\",\"extI18n\":" + jsonString(language) + ",\"theme\":" + jsonString(theme) + "}";
}

// Reads every chapter of a tile once: the points, polygons, lines,
// buildings and traffic bands of the main buffer and the names buffer. The
// first code other than kResultOk, or kResultOk.
int validateTile(const std::string& main, const std::string& names) {
  bmd::BmdChapterObserver ignored;
  const bmd::ObserverList all{&ignored, &ignored, &ignored, &ignored};
  bmd::TileWalker walker;
  return walker.Walk(reinterpret_cast<const uint8_t*>(main.data()), main.size(),
                     reinterpret_cast<const uint8_t*>(names.data()), names.size(), &all);
}

bool isIndoorType(SDDataType type) {
  return type == mapdata::kSDTypeIndoorIndex || type == mapdata::kSDTypeIndoorDetail ||
         type == mapdata::kSDTypeParkingIndex || type == mapdata::kSDTypeParkingFloor;
}

bool isLaneLevelType(SDDataType type) {
  return type == mapdata::kSDTypeLaneTile || type == mapdata::kSDTypeLaneMapping;
}

// The check of a tile of service type `type`. An indoor tile is a
// protocol-buffers message that only the indoor reader understands (and
// checks field by field when it parses the tile); here it must carry bytes
// and no names buffer.
int validateTileOfType(SDDataType type, const std::string& main, const std::string& names) {
  // A lane-level tile is a packed blob that the lane-level reads unpack
  // (checking every count and length); its names buffer is the extension
  // blob. Here it must carry bytes.
  if (isLaneLevelType(type)) return !main.empty() ? bmd::kResultOk : bmd::kResultBadHeader;
  if (isIndoorType(type)) return !main.empty() && names.empty() ? bmd::kResultOk : bmd::kResultBadHeader;
  if (type != mapdata::kSDTypeTraffic) return validateTile(main, names);
  return mapdata::CheckTrafficTileFraming(reinterpret_cast<const uint8_t*>(main.data()), main.size())
             ? bmd::kResultOk
             : bmd::kResultBadHeader;
}

uint32_t nowSeconds() { return static_cast<uint32_t>(::time(nullptr)); }

// The data type under which the online store keeps tiles of a service
// type (each has its table in the online base file); false for a type it
// does not keep: the lane-level tiles, which the lane-level provider keeps,
// and types without a table of their own.
struct StoredTypeEntry {
  SDDataType serviceType;
  int32_t dataType;
};
constexpr StoredTypeEntry kStoredTypes[] = {
    {mapdata::kSDTypeBaseMap, kStoredBaseMapDataType},
    {mapdata::kSDTypeRoad, kStoredRoadDataType},
    {mapdata::kSDTypeBuilding, kStoredBuildingDataType},
    {mapdata::kSDTypePoi, kStoredPoiDataType},
    {mapdata::kSDTypeTraffic, kStoredTrafficDataType},
    {mapdata::kSDTypeSubway, kStoredSubwayDataType},
    {mapdata::kSDTypeIndoorIndex, kStoredIndoorIndexDataType},
    {mapdata::kSDTypeIndoorDetail, kStoredIndoorDetailDataType},
    {mapdata::kSDTypeParkingIndex, kStoredParkingIndexDataType},
    {mapdata::kSDTypeParkingFloor, kStoredParkingFloorDataType},
};

bool storedDataType(SDDataType type, int32_t* dataType) {
  for (const StoredTypeEntry& entry : kStoredTypes) {
    if (entry.serviceType == type) {
      *dataType = entry.dataType;
      return true;
    }
  }
  return false;
}

// The request client's settings: the relay and the service's configuration
// (its hosts and executor, read at every send).
fsdata::FsDataClientSettings clientSettingsOf(const std::shared_ptr<fsdata::FsDataConfiguration>& configuration) {
  fsdata::FsDataClientSettings settings;
  settings.network = lbs::network::NetworkServiceManager::instance();
  settings.configuration = configuration;
  return settings;
}

// A version request's end (on the service thread): its body, or its failure
// (`errorCode` other than kGeoVersionOk); see requestGlobalGeoVersion.
void handleVersionAnswer(qtk::KeyedObserverList<mapdata::IMAPDBMgrObserver>& mapObservers,
                         mapdata::GlobalGeoVersionTable& globalVersions, int32_t moduleType, const uint8_t* data,
                         uint32_t size, int32_t errorCode) {
  const bool lane = moduleType == mapdata::kGeoVersionModuleLane;
  mapdata::GlobalVersionAnswerData answer;
  if (errorCode == mapdata::kGeoVersionOk && !mapdata::DecodeGlobalVersionAnswer(data, size, &answer)) {
    SD_LOG(data_engine::kDataLogError, "version answer of %u bytes refused: not a version answer", size);
    errorCode = mapdata::kGeoVersionErrorBadAnswer;
  }
  if (errorCode != mapdata::kGeoVersionOk) {
    SD_LOG(data_engine::kDataLogInfo, "version request failed, code=%d, module=%d", errorCode, moduleType);
    if (lane) {
      mapObservers.Notify(mapdata::kMapDataTypeLane, [](mapdata::IMAPDBMgrObserver* observer) {
        observer->onNotifyOnlineLndsVersionResult(std::string(), mapdata::kLndsVersionStatusFailed);
      });
    } else {
      const std::unordered_map<int32_t, int32_t> none;
      mapObservers.Notify(mapdata::kMapDataTypeTile, [&](mapdata::IMAPDBMgrObserver* observer) {
        observer->onNotifyOnlineGeoVersionResult(none, errorCode);
      });
    }
    return;
  }
  globalVersions.update(answer);
  SD_LOG(data_engine::kDataLogInfo, "versions came: %zu entries, lane-level version %s", answer.versions.size(),
         answer.lndsVersion.c_str());
  if (!answer.versions.empty()) {
    const std::unordered_map<int32_t, int32_t> versions = globalVersions.baseVersions();
    mapObservers.Notify(mapdata::kMapDataTypeTile, [&](mapdata::IMAPDBMgrObserver* observer) {
      observer->onNotifyOnlineGeoVersionResult(versions, mapdata::kGeoVersionOk);
    });
  }
  if (!answer.lndsVersion.empty()) {
    mapObservers.Notify(mapdata::kMapDataTypeLane, [&](mapdata::IMAPDBMgrObserver* observer) {
      observer->onNotifyOnlineLndsVersionResult(answer.lndsVersion, mapdata::kLndsVersionStatusOk);
    });
  } else if (lane) {
    mapObservers.Notify(mapdata::kMapDataTypeLane, [](mapdata::IMAPDBMgrObserver* observer) {
      observer->onNotifyOnlineLndsVersionResult(std::string(), mapdata::kLndsVersionStatusFailed);
    });
  }
}

// A copy of `value` taken under `mutex` (a filing or read keeps the store
// it started with).
template <typename T>
T lockedCopy(std::mutex& mutex, const T& value) {
  std::lock_guard<std::mutex> lock(mutex);
  return value;
}

uint64_t steadyMillis() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

SDTileServiceImpl::SDTileServiceImpl(IDataProvider* provider)
    : provider_(provider), clock_(steadyMillis), pacer_([this] { return clock_(); }) {}

SDTileServiceImpl::~SDTileServiceImpl() { unInit(); }

bool SDTileServiceImpl::init(const SDTileRequestConfig& config) {
  std::lock_guard<std::mutex> life(lifeMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return false;
  }
  auto thread = std::make_unique<qtk::ExecutorThread>(kThreadName);
  const bool started = thread->Start();
  if (started) {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::move(thread);
    config_ = config;
    fsdata::FsDataConfigValues values;
    values.dataServiceHost = config_.mpsHost;
    values.customLayerHost = config_.m5Host;
    values.renderDataHost = config_.renderHost;
    qtk::IExecutor* executor = thread_.get();
    values.defaultExecutorGetter = [executor] { return executor; };
    configuration_->setValues(std::move(values));
    running_ = true;
  }
  SD_LOG(data_engine::kDataLogInfo, "init end, ret=%d", started ? 1 : 0);
  return started;
}

void SDTileServiceImpl::unInit() {
  std::lock_guard<std::mutex> life(lifeMutex_);
  std::map<uint64_t, Pending> pending;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    sendsDone_.wait(lock, [this] { return sending_ == 0; });
    pending.swap(pending_);
    inFlightKeys_.clear();
    pacer_.clear();
    paceWakes_.clear();
  }
  // Each client cancels its request and cuts its link; a report being
  // delivered on the service thread finishes first.
  pending.clear();
  qtk::ExecutorThread* thread = thread_.get();
  // The cancel reports posted to the thread run before it ends.
  qtk::TaskResult flushed = thread->Post(new FnClosure([] {}), 0);
  if (flushed.handle() != nullptr && !flushed.handle()->Wait(mapdata::kServiceFlushWaitMs)) {
    SD_LOG(data_engine::kDataLogWarning, "service thread did not drain in %u ms", mapdata::kServiceFlushWaitMs);
  }
  thread->GetLooper()->Quit();
  thread->Join();
  std::unique_ptr<qtk::ExecutorThread> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended.swap(thread_);
  }
  SD_LOG(data_engine::kDataLogInfo, "unInit end");
}

void SDTileServiceImpl::stop() { unInit(); }

bool SDTileServiceImpl::isInit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

SDTileRequestConfig SDTileServiceImpl::requestConfig() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

bool SDTileServiceImpl::isNetworkAvailable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return networkState_ != kNetworkStateNone;
}

void SDTileServiceImpl::onNetworkStatusChanged(int32_t state) {
  std::lock_guard<std::mutex> lock(mutex_);
  networkState_ = state;
}

void SDTileServiceImpl::clearRequestRecords() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inFlightKeys_.clear();
    absentKeys_.clear();
    retryPauses_.clear();
  }
  store_.clear();
}

void SDTileServiceImpl::setClock(std::function<uint64_t()> nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = nowMs ? std::move(nowMs) : std::function<uint64_t()>(steadyMillis);
}

void SDTileServiceImpl::noteAbsent(SDDataType type, uint64_t key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    absentKeys_.insert({type, key});
    retryPauses_.erase({type, key});
  }
  fileAbsent(type, key);
}

void SDTileServiceImpl::noteFailure(SDDataType type, uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  RetryPause& pause = retryPauses_[{type, key}];
  pause.pauseMs =
      pause.pauseMs == 0 ? mapdata::kTileRetryFirstPauseMs : std::min(pause.pauseMs * 2, mapdata::kTileRetryMaxPauseMs);
  pause.retryAtMs = clock_() + pause.pauseMs;
}

void SDTileServiceImpl::noteArrived(SDDataType type, uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  absentKeys_.erase({type, key});
  retryPauses_.erase({type, key});
}

bool SDTileServiceImpl::pausedLocked(const Pending& pending, uint64_t nowMs) {
  auto it = retryPauses_.find({pending.dataType, pending.key});
  if (it == retryPauses_.end() || it->second.retryAtMs <= nowMs) return false;
  if (it->second.wakePosted || thread_ == nullptr || !running_) return true;
  // The key's readers wait for a report; the end of the pause is one, so
  // that they read the key again then.
  const uint64_t wait = it->second.retryAtMs - nowMs;
  const uint32_t delayMs = static_cast<uint32_t>(std::min<uint64_t>(wait, mapdata::kTileRetryMaxPauseMs));
  Pending wake;
  wake.kind = Kind::kTile;
  wake.dataType = pending.dataType;
  wake.key = pending.key;
  wake.theme = pending.theme;
  wake.language = pending.language;
  it->second.wakePosted = true;
  thread_->Post(new FnClosure([this, wake] {
                  {
                    std::lock_guard<std::mutex> lock(mutex_);
                    auto found = retryPauses_.find({wake.dataType, wake.key});
                    if (found != retryPauses_.end()) found->second.wakePosted = false;
                  }
                  notifyTileFailed(wake, mapdata::kTileErrorPauseOver);
                }),
                delayMs);
  return true;
}

void SDTileServiceImpl::setOnlineTileStore(std::shared_ptr<IOnlineTileStore> store) {
  std::shared_ptr<IOnlineTileStore> old;
  std::lock_guard<std::mutex> lock(mutex_);
  old.swap(onlineStore_);
  onlineStore_ = std::move(store);
}

bool SDTileServiceImpl::fileTile(const mapdata::StoredTile& tile) {
  int32_t dataType = 0;
  if (!storedDataType(tile.dataType, &dataType)) return false;
  if (lockedCopy(mutex_, onlineStore_) == nullptr) return false;
  mapdata::BlobHeader header;
  header.firstVersion = tile.version;
  header.time = tile.time;
  header.status = static_cast<uint8_t>(mapdata::kBlobStatusCurrent);
  header.online = 1;
  size_t size = 0;
  const mapdata::BlobBlock block = mapdata::BlobHeaderCodec().pack(
      header, reinterpret_cast<const uint8_t*>(tile.main.data()), static_cast<uint32_t>(tile.main.size()),
      reinterpret_cast<const uint8_t*>(tile.names.data()), static_cast<uint32_t>(tile.names.size()), &size);
  if (block == nullptr) {
    SD_LOG(data_engine::kDataLogError, "tile %llu not packed, %zu + %zu bytes",
           static_cast<unsigned long long>(tile.key), tile.main.size(), tile.names.size());
    return false;
  }
  if (fileBlock(dataType, tile.key, block.get(), size)) {
    std::lock_guard<std::mutex> lock(mutex_);
    unfiled_.erase({tile.dataType, tile.key});
    return true;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  unfiled_.insert({tile.dataType, tile.key});
  return false;
}

bool SDTileServiceImpl::filingPausedLocked(int32_t dataType, uint64_t nowMs) const {
  auto it = filingPauses_.find(dataType);
  return it != filingPauses_.end() && it->second.retryAtMs > nowMs;
}

bool SDTileServiceImpl::fileBlock(int32_t dataType, uint64_t key, const uint8_t* block, size_t size) {
  std::shared_ptr<IOnlineTileStore> online = lockedCopy(mutex_, onlineStore_);
  if (online == nullptr) return false;
  bool resumed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (filingPausedLocked(dataType, clock_())) return false;
  }
  const bool filed = online->fileTile(dataType, key, block, size);
  uint32_t pauseMs = 0;
  bool stopped = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = filingPauses_.find(dataType);
    if (filed) {
      if (it != filingPauses_.end()) {
        filingPauses_.erase(it);
        // Said when the last data type's filing resumes.
        resumed = filingPauses_.empty();
        if (thread_ != nullptr && running_) {
          thread_->Post(new FnClosure([this, dataType] { retryFiling(dataType); }), 0);
        }
      }
    } else {
      // Said when the first data type's filing stops (the data types share
      // their store file).
      stopped = filingPauses_.empty();
      FilingPause& pause = filingPauses_[dataType];
      pause.pauseMs = pause.pauseMs == 0 ? mapdata::kFilingRetryFirstPauseMs
                                         : std::min(pause.pauseMs * 2, mapdata::kFilingRetryMaxPauseMs);
      pause.retryAtMs = clock_() + pause.pauseMs;
      pauseMs = pause.pauseMs;
    }
  }
  if (stopped) {
    // The store says why (once per cause); here what it means for the tiles.
    SD_LOG(data_engine::kDataLogWarning,
           "the store does not take tiles (tile %llu of type %d refused): new tiles stay in memory, filing is tried "
           "again in %u ms",
           static_cast<unsigned long long>(key), dataType, pauseMs);
  }
  if (resumed) {
    SD_LOG(data_engine::kDataLogWarning, "the store takes tiles again (type %d): the tiles kept in memory follow",
           dataType);
  }
  return filed;
}

void SDTileServiceImpl::retryFiling(int32_t dataType) {
  std::vector<std::pair<SDDataType, uint64_t>> waiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (filingPausedLocked(dataType, clock_())) return;
    for (const auto& entry : unfiled_) {
      int32_t stored = 0;
      if (storedDataType(entry.first, &stored) && stored == dataType) waiting.push_back(entry);
    }
  }
  // One at a time: a refusal ends the round (the pause is longer then).
  for (const auto& entry : waiting) {
    std::shared_ptr<const mapdata::StoredTile> tile = store_.get(entry.first, entry.second);
    if (tile == nullptr) {
      // Dropped from memory meanwhile: nothing to file.
      std::lock_guard<std::mutex> lock(mutex_);
      unfiled_.erase(entry);
      continue;
    }
    if (!fileTile(*tile)) return;
    tilesFiled_.fetch_add(1, std::memory_order_relaxed);
    store_.remove(entry.first, entry.second);
  }
}

void SDTileServiceImpl::fileAbsent(SDDataType type, uint64_t key) {
  int32_t dataType = 0;
  if (!storedDataType(type, &dataType)) return;
  if (lockedCopy(mutex_, onlineStore_) == nullptr) return;
  mapdata::BlobHeader header;
  header.time = nowSeconds();
  header.status = static_cast<uint8_t>(mapdata::kBlobStatusNoTile);
  header.online = 1;
  size_t size = 0;
  const mapdata::BlobBlock block = mapdata::BlobHeaderCodec().pack(header, nullptr, 0, nullptr, 0, &size);
  // Not filed: the service still knows it (absentKeys_) while it runs.
  if (block != nullptr) fileBlock(dataType, key, block.get(), size);
}

std::shared_ptr<const mapdata::StoredTile> SDTileServiceImpl::readFiledTile(SDDataType type, uint64_t key, bool* absent,
                                                                            bool* unchecked) {
  *absent = false;
  if (unchecked != nullptr) *unchecked = false;
  int32_t dataType = 0;
  if (!storedDataType(type, &dataType)) return nullptr;
  std::shared_ptr<IOnlineTileStore> online = lockedCopy(mutex_, onlineStore_);
  if (online == nullptr) return nullptr;
  std::string block;
  if (online->readTile(dataType, key, &block) != OnlineTileRead::kFound) return nullptr;
  // The store's bytes are outside input: the block must hold together and
  // match its check, and the tile must read as one that was accepted from
  // the network. Bytes that fail are dropped, so that the next read finds
  // the tile missing (and asks for it) instead of failing again.
  mapdata::BlobParts parts;
  if (!mapdata::BlobHeaderCodec().unpack(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &parts)) {
    const bool dropped = online->dropTile(dataType, key);
    SD_LOG(data_engine::kDataLogError,
           "filed tile %llu of type %d (%zu bytes) fails its check or is no tile block; %s, asked for again",
           static_cast<unsigned long long>(key), type, block.size(), dropped ? "dropped" : "not dropped");
    return nullptr;
  }
  if (parts.header.status == mapdata::kBlobStatusNoTile) {
    *absent = true;
    return nullptr;
  }
  auto tile = std::make_shared<mapdata::StoredTile>();
  tile->dataType = type;
  tile->key = key;
  tile->version = parts.header.firstVersion;
  tile->time = parts.header.time;
  tile->main.assign(reinterpret_cast<const char*>(parts.first), parts.firstSize);
  tile->names.assign(reinterpret_cast<const char*>(parts.second), parts.secondSize);
  const int code = validateTileOfType(type, tile->main, tile->names);
  if (code != bmd::kResultOk) {
    const bool dropped = online->dropTile(dataType, key);
    SD_LOG(data_engine::kDataLogError, "filed tile %llu of type %d refused, bmd code %d; %s, asked for again",
           static_cast<unsigned long long>(key), type, code, dropped ? "dropped" : "not dropped");
    return nullptr;
  }
  if (unchecked != nullptr) *unchecked = !parts.checked;
  return tile;
}

void SDTileServiceImpl::setMapDBMgrObserver(int32_t mapDataType, mapdata::IMAPDBMgrObserver* observer) {
  mapObservers_.Add(mapDataType, observer);
}

void SDTileServiceImpl::removeMapDBMgrObserver(int32_t mapDataType, mapdata::IMAPDBMgrObserver* observer) {
  mapObservers_.Remove(mapDataType, observer);
}

bool SDTileServiceImpl::setRequestConfig(const SDRequestConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) {
    SD_LOG(data_engine::kDataLogError, "SDTileService no init");
    return false;
  }
  requestConfigs_[config.dataType] = NormalizeRequestConfig(config);
  pacer_.setConfig(config);
  // A record switched off (or a wider one) lets waiting requests go; the
  // pump runs on the service thread, without this caller's lock.
  const SDDataType type = config.dataType;
  if (pacer_.waiting(type) != 0 && thread_ != nullptr) {
    thread_->Post(new FnClosure([this, type] { pumpPaced(type); }), 0);
  }
  return true;
}

size_t SDTileServiceImpl::pacedWaiting(SDDataType type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pacer_.waiting(type);
}

size_t SDTileServiceImpl::pacedOpen(SDDataType type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pacer_.open(type);
}

bool SDTileServiceImpl::getRequestConfig(SDDataType type, SDRequestConfig* config) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = requestConfigs_.find(type);
  if (it == requestConfigs_.end()) return false;
  *config = it->second;
  return true;
}

uint64_t SDTileServiceImpl::send(Pending pending, fsdata::RequestType type, const std::string& requestText,
                                 fsdata::HttpParamInfoExtend* extend) {
  uint64_t id = 0;
  std::shared_ptr<fsdata::FsDataNetWorkService> client;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return 0;
    id = nextRequestId_++;
    client = std::make_shared<fsdata::FsDataNetWorkService>(clientSettingsOf(configuration_), id,
                                                            static_cast<fsdata::IFsDataTaskListener*>(this));
    pending.client = client;
    pending.requestType = type;
    pending.requestText = requestText;
    if (extend != nullptr) {
      pending.extend = *extend;
      pending.hasExtend = true;
    }
    const bool tile = pending.kind == Kind::kTile;
    const SDDataType dataType = pending.dataType;
    if (tile) inFlightKeys_.insert({pending.dataType, pending.key});
    // A tile request over its type's pace waits (in flight for the readers,
    // so that none asks for it twice) until the pump sends it.
    pending.waiting = tile && !pacer_.admit(dataType, id);
    const bool waits = pending.waiting;
    pending_[id] = std::move(pending);
    if (waits) {
      scheduleWakeLocked(dataType, pacer_.dueInMs(dataType));
      return id;
    }
    ++sending_;
  }
  return dispatch(id, client, type, requestText, extend) ? id : 0;
}

bool SDTileServiceImpl::dispatch(uint64_t id, const std::shared_ptr<fsdata::FsDataNetWorkService>& client,
                                 fsdata::RequestType type, const std::string& requestText,
                                 const fsdata::HttpParamInfoExtend* extend) {
  // Sent without the lock: the answer is handled on the service thread,
  // which takes it. unInit waits for the send to end.
  fsdata::HttpParamInfoExtend copy;
  if (extend != nullptr) copy = *extend;
  const bool sent = client->sendRequest(type, requestText, this, extend != nullptr ? &copy : nullptr, nullptr);
  if (sent && type == fsdata::kRequestBmdTile) tilesRequested_.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --sending_;
  }
  sendsDone_.notify_all();
  if (sent) return true;
  SD_LOG(data_engine::kDataLogError, "request not sent, type=%d", static_cast<int>(type));
  bool tile = false;
  SDDataType tileType = 0;
  uint64_t tileKey = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(id);
    if (it != pending_.end()) {
      tile = it->second.kind == Kind::kTile;
      tileType = it->second.dataType;
      tileKey = it->second.key;
      if (tile) endInFlightLocked(tileType, tileKey);
      endPacedLocked(it->second, id);
      pending_.erase(it);
    }
  }
  if (tile) {
    noteFailure(tileType, tileKey);
    pumpPaced(tileType);
  }
  return false;
}

void SDTileServiceImpl::endPacedLocked(const Pending& pending, uint64_t id) {
  if (pending.kind == Kind::kTile) pacer_.end(pending.dataType, id);
}

void SDTileServiceImpl::scheduleWakeLocked(SDDataType type, uint64_t dueInMs) {
  // Waiting for open requests needs no wake-up: the end of one pumps.
  if (dueInMs == 0 || thread_ == nullptr || !running_ || paceWakes_.count(type) != 0) return;
  paceWakes_.insert(type);
  const uint32_t delayMs = static_cast<uint32_t>(std::min<uint64_t>(dueInMs, kMaxBaseIntervalMs));
  thread_->Post(new FnClosure([this, type] {
                  {
                    std::lock_guard<std::mutex> lock(mutex_);
                    paceWakes_.erase(type);
                  }
                  pumpPaced(type);
                }),
                delayMs);
}

void SDTileServiceImpl::pumpPaced(SDDataType type) {
  struct Ready {
    uint64_t id = 0;
    std::shared_ptr<fsdata::FsDataNetWorkService> client;
    fsdata::RequestType requestType = fsdata::kRequestBmdTile;
    std::string requestText;
    fsdata::HttpParamInfoExtend extend;
    bool hasExtend = false;
  };
  std::vector<Ready> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    uint64_t due = 0;
    for (uint64_t id : pacer_.release(type, &due)) {
      auto it = pending_.find(id);
      if (it == pending_.end() || !it->second.waiting || it->second.client == nullptr) {
        pacer_.end(type, id);
        continue;
      }
      it->second.waiting = false;
      Ready entry;
      entry.id = id;
      entry.client = it->second.client;
      entry.requestType = it->second.requestType;
      entry.requestText = it->second.requestText;
      entry.extend = it->second.extend;
      entry.hasExtend = it->second.hasExtend;
      ready.push_back(std::move(entry));
      ++sending_;
    }
    scheduleWakeLocked(type, due);
  }
  for (const Ready& entry : ready) {
    dispatch(entry.id, entry.client, entry.requestType, entry.requestText, entry.hasExtend ? &entry.extend : nullptr);
  }
}

bool SDTileServiceImpl::saveTile(SDDataType type, uint64_t key, uint32_t version, const uint8_t* data, uint32_t size) {
  if (data == nullptr || size == 0) return false;
  auto tile = std::make_shared<mapdata::StoredTile>();
  tile->dataType = type;
  tile->key = key;
  tile->version = version;
  tile->time = nowSeconds();
  tile->main.assign(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<const mapdata::StoredTile> kept = tile;
  // As for an answer: a filed tile's older copy in memory goes.
  if (fileTile(*kept)) {
    store_.remove(type, key);
    return true;
  }
  return store_.put(kept);
}

bool SDTileServiceImpl::readTiles(const mapdata::MapDataReadParam& param, std::vector<mapdata::MapDataBlob>* blobs) {
  if (param.datakeys.empty() || !isInit()) return false;
  const bool forceAll = (param.extra.forceBits & mapdata::kDataQueryForceRead) != 0;
  uint64_t endsSeen = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endsSeen = inFlightEnds_;
  }
  std::vector<uint64_t> toRequest;
  std::vector<bool> forced;
  for (size_t i = 0; i < param.datakeys.size(); ++i) {
    const uint64_t key = param.datakeys[i];
    const bool force =
        forceAll || (i < param.keyFlags.size() && (param.keyFlags[i] & mapdata::kDataQueryKeyNotLocal) != 0);
    std::shared_ptr<const mapdata::StoredTile> tile = store_.get(param.dataType, key);
    bool absent = false;
    bool unchecked = false;
    if (tile == nullptr) tile = readFiledTile(param.dataType, key, &absent, &unchecked);
    if (tile == nullptr && !absent) {
      std::lock_guard<std::mutex> lock(mutex_);
      absent = absentKeys_.count({param.dataType, key}) != 0;
    }
    mapdata::MapDataBlob blob;
    // A tile filed without a check (by an older build) is shown as it is
    // and asked for once more, so that a checked copy replaces it.
    const bool refresh = force || unchecked;
    if (tile != nullptr) {
      blob = mapdata::MakeBlob(tile, refresh ? mapdata::kBlobStatusRefreshing : mapdata::kBlobStatusCurrent);
    } else {
      blob.key = key;
      blob.status = absent ? mapdata::kBlobStatusNoTile : mapdata::kBlobStatusMissing;
    }
    blob.language = param.extI18n;
    if ((tile == nullptr && !absent) || refresh) {
      toRequest.push_back(key);
      forced.push_back(refresh);
    }
    if (param.blobCallback) param.blobCallback(blob);
    if (blobs != nullptr) blobs->push_back(std::move(blob));
  }
  if (param.requestKind == mapdata::kReadKindLocalOnly || !isNetworkAvailable()) return true;

  // A request that ended since the stores were read may have filed one of
  // these keys: those are looked up again rather than asked for twice. The
  // keys are chosen under the same lock that saw no further end.
  std::vector<uint64_t> keys;
  for (int rechecks = 0;; ++rechecks) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (inFlightEnds_ == endsSeen || rechecks == kMaxStoreRechecks) {
        const uint64_t now = clock_();
        Pending reader;
        reader.kind = Kind::kTile;
        reader.dataType = param.dataType;
        reader.theme = param.extra.theme;
        reader.language = param.extI18n;
        for (uint64_t key : toRequest) {
          const std::pair<SDDataType, uint64_t> k(param.dataType, key);
          if (inFlightKeys_.count(k) != 0 || absentKeys_.count(k) != 0) continue;
          reader.key = key;
          if (pausedLocked(reader, now)) continue;
          keys.push_back(key);
        }
        break;
      }
      endsSeen = inFlightEnds_;
    }
    size_t kept = 0;
    for (size_t i = 0; i < toRequest.size(); ++i) {
      if (forced[i] || !foundSinceRead(param.dataType, toRequest[i])) {
        forced[kept] = forced[i];
        toRequest[kept++] = toRequest[i];
      }
    }
    toRequest.resize(kept);
    forced.resize(kept);
  }
  keys = chooseRequestKeys(param.dataType, keys);
  fsdata::HttpParamInfoExtend extend;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    extend.host = config_.sdTileHostExtra;
  }
  for (uint64_t key : keys) {
    Pending pending;
    pending.kind = Kind::kTile;
    pending.dataType = param.dataType;
    pending.key = key;
    pending.theme = param.extra.theme;
    pending.language = param.extI18n;
    send(std::move(pending), fsdata::kRequestBmdTile,
         tileRequestText(param.dataType, key, param.extI18n, param.extra.theme), &extend);
  }
  return true;
}

std::vector<uint64_t> SDTileServiceImpl::chooseRequestKeys(SDDataType type, const std::vector<uint64_t>& keys) {
  // Each observer may narrow the keys to the ones its view wants. They are
  // narrowed only when every observer answered: one that did not may belong
  // to the view that read them. A key is then asked for when any observer
  // chose it; only offered keys, in their order.
  std::unordered_set<uint64_t> chosen;
  bool allAnswered = true;
  const size_t asked = mapObservers_.Notify(mapdata::kMapDataTypeTile, [&](mapdata::IMAPDBMgrObserver* observer) {
    std::vector<uint64_t> mine;
    if (observer->onCheckOnlineMapRequestKeys(type, keys, &mine)) {
      chosen.insert(mine.begin(), mine.end());
    } else {
      allAnswered = false;
    }
  });
  if (asked == 0 || !allAnswered) return keys;
  std::vector<uint64_t> narrowed;
  for (uint64_t key : keys) {
    if (chosen.count(key) != 0) narrowed.push_back(key);
  }
  return narrowed;
}

uint64_t SDTileServiceImpl::downloadMapData(int32_t networkType, const std::string& url,
                                            mapdata::MapDataRequestListener* listener) {
  if (listener == nullptr || url.empty()) return 0;
  Pending pending;
  pending.kind = Kind::kDownload;
  pending.listener = listener;
  pending.networkType = networkType;
  return send(std::move(pending), fsdata::kRequestCdn, url, nullptr);
}

uint64_t SDTileServiceImpl::requestRenderData(const std::string& recordText,
                                              mapdata::MapDataRequestListener* listener) {
  if (listener == nullptr || !isInit()) return 0;
  if (!isNetworkAvailable()) {
    SD_LOG(data_engine::kDataLogError, "bNetVailable false");
    return 0;
  }
  Pending pending;
  pending.kind = Kind::kDownload;
  pending.listener = listener;
  return send(std::move(pending), fsdata::kRequestRenderData, recordText, nullptr);
}

uint64_t SDTileServiceImpl::requestMapData(const mapdata::BinStreamRequestParam& param,
                                           mapdata::MapDataRequestListener* listener) {
  if (listener == nullptr || param.url.empty()) return 0;
  if (!isInit()) {
    SD_LOG(data_engine::kDataLogError, "thread == NULL");
    return 0;
  }
  if (!isNetworkAvailable()) {
    SD_LOG(data_engine::kDataLogError, "bNetVailable false");
    return 0;
  }
  const std::string record = "{\"reqType\":" + std::to_string(param.requestType) +
                             ",\"callbackMode\":0,\"requestMethod\":" + std::to_string(param.requestMethod) +
                             ",\"compressFlag\":1,\"priority\":" + std::to_string(param.priority) +
                             ",\"requestBaseUrl\":" + jsonString(param.url) +
                             ",\"requestUrl\":" + jsonString(param.paramText) + "}";
  fsdata::HttpParamInfoExtend extend;
  extend.binaryBody = param.binaryBody;
  Pending pending;
  pending.kind = Kind::kDownload;
  pending.listener = listener;
  return send(std::move(pending), fsdata::kRequestBinStream, record, &extend);
}

bool SDTileServiceImpl::requestGlobalGeoVersion(const std::string& deviceGrade, const std::string& theme,
                                                int32_t moduleType) {
  if (!isInit()) {
    SD_LOG(data_engine::kDataLogError, "version request refused: the service is not initialised");
    return false;
  }
  fsdata::HttpParamInfoExtend extend;
  extend.versionKind =
      moduleType == mapdata::kGeoVersionModuleLane ? mapdata::kGeoVersionKindLane : mapdata::kGeoVersionKindBaseMap;
  extend.versionValue = theme;
  Pending pending;
  pending.kind = Kind::kVersion;
  pending.moduleType = moduleType;
  return send(std::move(pending), fsdata::kRequestBmdVersion, deviceGrade, &extend) != 0;
}

void SDTileServiceImpl::cancelRequestMapData(uint64_t requestId) {
  std::shared_ptr<fsdata::FsDataNetWorkService> client;
  bool tile = false;
  SDDataType type = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(requestId);
    if (it == pending_.end()) return;
    client = std::move(it->second.client);
    tile = it->second.kind == Kind::kTile;
    type = it->second.dataType;
    if (tile) endInFlightLocked(it->second.dataType, it->second.key);
    if (!it->second.answered) endPacedLocked(it->second, requestId);
    pending_.erase(it);
  }
  // Dropping the last reference cancels the request and waits for a report
  // being delivered.
  client.reset();
  if (tile) pumpPaced(type);
}

size_t SDTileServiceImpl::inFlightCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const auto& entry : pending_) count += entry.second.answered ? 0 : 1;
  return count;
}

bool SDTileServiceImpl::findPending(uint64_t reqID, Pending* pending) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(reqID);
    if (it == pending_.end() || it->second.answered) return false;
    it->second.answered = true;
    *pending = it->second;
    pending->client = nullptr;
    // The exchange with the server is over: the request leaves its pace.
    endPacedLocked(it->second, reqID);
  }
  // A tile stays in flight until its answer is filed or its failure noted
  // (endInFlight), so that a read meanwhile does not ask for it again.
  if (pending->kind == Kind::kTile) pumpPaced(pending->dataType);
  return true;
}

void SDTileServiceImpl::endInFlight(SDDataType type, uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  endInFlightLocked(type, key);
}

void SDTileServiceImpl::endInFlightLocked(SDDataType type, uint64_t key) {
  if (inFlightKeys_.erase({type, key}) != 0) ++inFlightEnds_;
}

bool SDTileServiceImpl::foundSinceRead(SDDataType type, uint64_t key) {
  if (store_.get(type, key) != nullptr) return true;
  bool absent = false;
  if (readFiledTile(type, key, &absent) != nullptr || absent) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  return absentKeys_.count({type, key}) != 0;
}

void SDTileServiceImpl::notifyTileFailed(const Pending& pending, int32_t errorCode) {
  // Before the observers hear of it: a reader they send finds the key free
  // (or paused), not in flight. The end of a pause ends no request.
  if (errorCode != mapdata::kTileErrorPauseOver) endInFlight(pending.dataType, pending.key);
  SD_LOG(data_engine::kDataLogInfo, "tile %llu of type %d failed, code %d",
         static_cast<unsigned long long>(pending.key), pending.dataType, errorCode);
  const std::vector<uint64_t> keys{pending.key};
  mapObservers_.Notify(mapdata::kMapDataTypeTile, [&](mapdata::IMAPDBMgrObserver* observer) {
    observer->onNotifyOnlineTileFailed(pending.dataType, keys, errorCode, pending.theme);
  });
}

void SDTileServiceImpl::handleTileData(const Pending& pending, const uint8_t* data, uint32_t size) {
  bmd::TileResponse response;
  if (!bmd::DecodeResponse(data, size, &response)) {
    // Nothing of a damaged or cut answer is kept or shown.
    SD_LOG(data_engine::kDataLogError,
           "tile %llu of type %d: its answer of %u bytes fails its check (damaged or cut short); not kept, asked "
           "for again",
           static_cast<unsigned long long>(pending.key), pending.dataType, size);
    noteFailure(pending.dataType, pending.key);
    notifyTileFailed(pending, mapdata::kTileErrorBadEnvelope);
    return;
  }
  if (response.status != bmd::kResponseOk) {
    noteFailure(pending.dataType, pending.key);
    notifyTileFailed(pending, mapdata::kTileErrorResponseStatus);
    return;
  }
  int32_t requested = mapdata::kTileErrorNoTile;
  std::vector<uint64_t> stored;
  for (bmd::TileBlob& blob : response.blobs) {
    const int code = validateTileOfType(pending.dataType, blob.main, blob.names);
    if (code != bmd::kResultOk) {
      SD_LOG(data_engine::kDataLogError, "tile %llu refused, bmd code %d", static_cast<unsigned long long>(blob.key),
             code);
      if (blob.key == pending.key) requested = mapdata::kTileErrorBadTileBase + code;
      continue;
    }
    auto tile = std::make_shared<mapdata::StoredTile>();
    tile->dataType = pending.dataType;
    tile->key = blob.key;
    tile->version = blob.version;
    tile->time = nowSeconds();
    tile->main = std::move(blob.main);
    tile->names = std::move(blob.names);
    std::shared_ptr<const mapdata::StoredTile> kept = tile;
    // Filed first, so that an observer that reads the tile finds it. The
    // memory store keeps only what could not be filed; a filed tile's older
    // copy there goes.
    bool isStored = fileTile(*kept);
    if (isStored) {
      tilesFiled_.fetch_add(1, std::memory_order_relaxed);
      store_.remove(kept->dataType, kept->key);
    } else {
      isStored = store_.put(kept);
    }
    if (blob.key == pending.key) requested = mapdata::kTileResultOk;
    noteArrived(pending.dataType, blob.key);
    if (blob.key == pending.key) endInFlight(pending.dataType, pending.key);
    if (isStored) stored.push_back(blob.key);
    mapdata::MapDataBlob out = mapdata::MakeBlob(kept, mapdata::kBlobStatusCurrent);
    // The tiles of a response are in the language they were asked for.
    out.language = pending.language;
    mapObservers_.Notify(mapdata::kMapDataTypeTile, [&](mapdata::IMAPDBMgrObserver* observer) {
      observer->onNotifyOnlineTileSuccess(pending.dataType, out, pending.theme, isStored);
    });
  }
  if (!stored.empty()) {
    mapObservers_.Notify(mapdata::kMapDataTypeTile, [&](mapdata::IMAPDBMgrObserver* observer) {
      observer->onNotifyTileResult(pending.dataType, stored, mapdata::kTileResultOk);
    });
  }
  endInFlight(pending.dataType, pending.key);
  if (requested == mapdata::kTileErrorNoTile) {
    noteAbsent(pending.dataType, pending.key);
  } else if (requested != mapdata::kTileResultOk) {
    noteFailure(pending.dataType, pending.key);
  }
  if (requested != mapdata::kTileResultOk) notifyTileFailed(pending, requested);
}

bool SDTileServiceImpl::onProcessHttpData(uint64_t reqID, fsdata::RequestType, const std::string&, const uint8_t* data,
                                          uint32_t size) {
  Pending pending;
  if (!findPending(reqID, &pending)) return false;
  if (pending.kind == Kind::kTile) {
    handleTileData(pending, data, size);
  } else if (pending.kind == Kind::kVersion) {
    handleVersionAnswer(mapObservers_, globalVersions_, pending.moduleType, data, size, mapdata::kGeoVersionOk);
  } else {
    if (!pending.received.empty() || pending.receivedTooLong) {
      data = reinterpret_cast<const uint8_t*>(pending.received.data());
      size = pending.receivedTooLong ? UINT32_MAX : static_cast<uint32_t>(pending.received.size());
    }
    mapdata::MapDataRequestBuffer buffer;
    buffer.networkType = pending.networkType;
    buffer.networkStatus = mapdata::kNetworkStatusSuccess;
    buffer.data = data;
    buffer.length = static_cast<int32_t>(size);
    if (size > static_cast<uint32_t>(INT32_MAX)) {
      buffer = mapdata::MapDataRequestBuffer();
      buffer.networkType = pending.networkType;
      buffer.networkStatus = mapdata::kNetworkStatusNetworkFailure;
    }
    pending.listener->OnResponse(reqID, buffer);
  }
  return true;
}

bool SDTileServiceImpl::onProcessHttpError(uint64_t reqID, fsdata::RequestType, const std::string&, int32_t code) {
  Pending pending;
  if (!findPending(reqID, &pending)) return false;
  if (pending.kind == Kind::kTile) {
    if (code == kHttpNotFound) {
      noteAbsent(pending.dataType, pending.key);
    } else {
      noteFailure(pending.dataType, pending.key);
    }
    notifyTileFailed(pending, code == kHttpCodeNone ? mapdata::kTileErrorNetwork : code);
  } else if (pending.kind == Kind::kVersion) {
    handleVersionAnswer(mapObservers_, globalVersions_, pending.moduleType, nullptr, 0,
                        code == kHttpCodeNone ? mapdata::kGeoVersionErrorNetwork : code);
  } else {
    mapdata::MapDataRequestBuffer buffer;
    buffer.networkType = pending.networkType;
    buffer.networkStatus =
        code == kHttpCodeNone ? mapdata::kNetworkStatusNetworkFailure : mapdata::kNetworkStatusHttpError;
    pending.listener->OnResponse(reqID, buffer);
  }
  return true;
}

bool SDTileServiceImpl::onProcessHttpCancel(uint64_t reqID, fsdata::RequestType, const std::string&, int32_t) {
  // Our own cancels cut the client's link first and never arrive here; this
  // is a cancel from the network layer. The client is not removed after a
  // cancel, so it is released here, on the service thread after this
  // report.
  Pending pending;
  std::shared_ptr<fsdata::FsDataNetWorkService> client;
  qtk::ExecutorThread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(reqID);
    if (it == pending_.end()) return false;
    pending = it->second;
    client = std::move(it->second.client);
    if (!pending.answered) endPacedLocked(pending, reqID);
    pending_.erase(it);
    if (pending.kind == Kind::kTile) endInFlightLocked(pending.dataType, pending.key);
    thread = thread_.get();
  }
  if (pending.kind == Kind::kTile) pumpPaced(pending.dataType);
  pending.client = nullptr;
  if (thread != nullptr) thread->Post(new FnClosure([client] {}), 0);
  if (pending.kind == Kind::kTile) {
    noteFailure(pending.dataType, pending.key);
    notifyTileFailed(pending, mapdata::kTileErrorCancelled);
  } else if (pending.kind == Kind::kVersion) {
    handleVersionAnswer(mapObservers_, globalVersions_, pending.moduleType, nullptr, 0,
                        mapdata::kGeoVersionErrorNetwork);
  } else {
    mapdata::MapDataRequestBuffer buffer;
    buffer.networkType = pending.networkType;
    buffer.networkStatus = mapdata::kNetworkStatusNetworkFailure;
    pending.listener->OnResponse(reqID, buffer);
  }
  return true;
}

bool SDTileServiceImpl::onReceiveHttpData(uint64_t reqID, fsdata::RequestType, const std::string&, const uint8_t* data,
                                          uint32_t size) {
  // Tile and download requests arrive whole; the body of a render-data
  // request arrives in parts before its success report.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(reqID);
  if (it == pending_.end() || it->second.answered || data == nullptr) return false;
  Pending& pending = it->second;
  if (pending.received.size() + size > bmd::kMaxResponseRawBytes) {
    pending.receivedTooLong = true;
    return false;
  }
  pending.received.append(reinterpret_cast<const char*>(data), size);
  return true;
}

void SDTileServiceImpl::removeTask(fsdata::FsDataNetWorkService* service) {
  std::shared_ptr<fsdata::FsDataNetWorkService> client;
  bool unanswered = false;
  SDDataType type = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(service->reqID());
    if (it == pending_.end() || it->second.client.get() != service) return;
    client = std::move(it->second.client);
    // Ended without a report: it leaves its pace here.
    unanswered = !it->second.answered && it->second.kind == Kind::kTile;
    type = it->second.dataType;
    if (unanswered) {
      endPacedLocked(it->second, service->reqID());
      endInFlightLocked(it->second.dataType, it->second.key);
    }
    pending_.erase(it);
  }
  // The client is released here, after its last report (it allows that).
  if (unanswered) pumpPaced(type);
}

std::unique_ptr<SDTileServiceImpl> createSDTileService(IDataProvider* provider) {
  return std::make_unique<SDTileServiceImpl>(provider);
}

}  // namespace sd
}  // namespace veld
