/*
 * Resolves the map data directory from process-wide settings and puts request, query and update
 * services in front of the data engine's two providers. A request is collected under its own mutex
 * by setMode and setTarget; submit then takes it out and routes it by data type to the lane-level
 * manager or the standard tile service. Submits and queries hold a shared lock on the engine
 * record while they use a provider, and setEngineProviders swaps both pointers under the exclusive
 * lock. setMode has to come before the targets, since it drops those collected so far.
 */
#include "map_data/provider/data_provider.h"

#include <stdint.h>
#include <sys/stat.h>

#include <algorithm>
#include <shared_mutex>

#include "map_data/base/data_log.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/lnds_data_manager.h"
#include "qtk/file.h"
#include "qtk/observer_list.h"

namespace data_engine {

DataEngineSettings& DataEngineSettings::get() {
  // Built once even when threads race here, as C++11 guarantees for local statics. The heap object
  // is not destroyed at exit, so late callers still find it.
  static DataEngineSettings* settings = new DataEngineSettings();  // lives with the process
  return *settings;
}

void DataEngineSettings::setDataFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  dataFolder_ = folder;
}

std::string DataEngineSettings::dataFolder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dataFolder_;
}

void DataEngineSettings::setMapLogDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  mapLogDirectory_ = dir;
}

std::string DataEngineSettings::mapLogDirectory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mapLogDirectory_;
}

std::string SettingsMapDataPathProvider::getMapDataPath() {
  std::string folder = DataEngineSettings::get().dataFolder();
  if (folder.empty()) return std::string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The trailing slashes are cut so that one slash joins the parts: "/data//" gives "/data/map/".
  // The loop leaves a lone "/", handled apart because "/" + "/map/" would start with two slashes.
  return ensureMapDataDirectory(folder == "/" ? "/map/" : folder + "/map/");
}

std::string ensureMapDataDirectory(const std::string& path) {
  if (path.empty()) return std::string();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    qtk::CreateDirectory(path.c_str(), true, false);
    // The result of the creation is not consulted. This second stat decides, so a directory made
    // meanwhile by another process counts as success.
    if (stat(path.c_str(), &st) != 0) return std::string();
  }
  if (!S_ISDIR(st.st_mode)) return std::string();
  return path;
}

bool isLaneLevelDataType(int64_t dataType) { return dataType == 36 || dataType == 37 || dataType == 39; }

// The engine's providers, and the lock that keeps them while a request or a
// query uses them.
struct EngineDataProvider::Engine {
  std::shared_mutex mutex;
  veld::IDataProvider* standard = nullptr;
  veld::IDataProvider* laneLevel = nullptr;
};

namespace {

constexpr const char* kTagProvider = "data.provider";

// Hands a set-up request to the engine's provider for its data type.
int32_t submitToEngine(veld::IDataProvider* standard, veld::IDataProvider* laneLevel, int64_t mode,
                       const std::vector<uint64_t>& keys, const std::vector<bool>& force, const std::string& language,
                       int32_t priority) {
  // The range is checked before the cast: 4294967332 (2^32 + 36) would otherwise wrap to 36 and
  // pass for a lane-level type.
  if (keys.empty() || mode < INT32_MIN || mode > INT32_MAX) return kRequestRefused;
  const int32_t dataType = static_cast<int32_t>(mode);
  if (isLaneLevelDataType(dataType)) {
    veld::lnds::LndsDataManagerImpl* lanes = laneLevel != nullptr ? laneLevel->getMapLndsDBManager() : nullptr;
    if (lanes == nullptr) return kRequestNotReady;
    std::vector<uint32_t> tileIds;
    tileIds.reserve(keys.size());
    for (uint64_t key : keys) {
      // Lane-level tiles have 32-bit ids.
      if (key > UINT32_MAX) return kRequestRefused;
      tileIds.push_back(static_cast<uint32_t>(key));
    }
    std::vector<veld::lnds::LndsTileBlob> blobs;
    // The call is made for the read itself, not for the blobs. They are released whatever the
    // result, because getLndsTile can hand back buffers along with false.
    const bool taken = lanes->getLndsTile(tileIds, blobs, priority);
    lanes->releaseLndsTileBlobs(blobs);
    return taken ? kRequestTaken : kRequestRefused;
  }
  veld::sd::SDTileServiceImpl* tiles = standard->getSDTileService();
  if (tiles == nullptr || !tiles->isInit()) return kRequestNotReady;
  veld::mapdata::MapDataReadParam read;
  read.dataType = dataType;
  read.priority = priority != 0 ? priority : standard->getGlobalDataPriority();
  read.requestKind = veld::mapdata::kReadKindLocalAndOnline;
  read.extI18n = language;
  read.datakeys = keys;
  // Flags run parallel to the keys: force {false, true} gives {0, kDataQueryKeyNotLocal}, which
  // marks just the second key.
  for (bool forced : force) read.keyFlags.push_back(forced ? veld::mapdata::kDataQueryKeyNotLocal : 0);
  // The stored tiles are answered now and let go; the others are asked for
  // and filed as they arrive, where the maps find them.
  return tiles->readTiles(read, nullptr) ? kRequestTaken : kRequestRefused;
}

}  // namespace

class EngineDataProvider::Requests : public IRequestService {
 public:
  explicit Requests(Engine* engine) : engine_(engine) {}

  void setMode(int64_t mode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The mode survives a submit, so the next targets of the same type need no new setMode.
    mode_ = mode;
    clearLocked();
  }
  void setTarget(int64_t id, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    addLocked(id, false);
    // One text serves the whole request: the last call wins, and its text is kept even when its id
    // is negative.
    text_ = text;
  }
  void setTarget(int64_t id, int64_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    addLocked(id, value != 0);
  }
  int32_t submit(int64_t value) override {
    std::vector<uint64_t> keys;
    std::vector<bool> force;
    std::string language;
    int64_t mode = 0;
    bool badKey = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Swapping empties the set-up, so a submit that ends in kRequestNotReady or kRequestRefused
      // has used it up too, and the targets must be set again. mutex_ is let go before the engine
      // lock is taken, which lets other threads set up the next request while this one runs.
      keys.swap(keys_);
      force.swap(force_);
      language.swap(text_);
      badKey = badKey_;
      badKey_ = false;
      mode = mode_;
    }
    // A value outside 32 bits counts as 0, which selects the provider's own priority instead of a
    // truncated number.
    const int32_t priority = value >= INT32_MIN && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
    // Held until the provider's call returns. Nothing under it may call setEngineProviders on this
    // thread, which would wait for this very lock.
    std::shared_lock<std::shared_mutex> lock(engine_->mutex);
    if (engine_->standard == nullptr) {
      DBL_LOG(kDataLogInfo, kTagProvider, "request of data type %lld refused: the data engine does not run",
              static_cast<long long>(mode));
      return kRequestNotReady;
    }
    // Tested after the engine check, so a bad key gives kRequestNotReady while the engine is
    // stopped.
    if (badKey) return kRequestRefused;
    return submitToEngine(engine_->standard, engine_->laneLevel, mode, keys, force, language, priority);
  }
  std::string pendingText() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  void clearLocked() {
    keys_.clear();
    force_.clear();
    text_.clear();
    badKey_ = false;
  }
  void addLocked(int64_t id, bool force) {
    // A tile key is never negative.
    if (id < 0) {
      // One negative id spoils the whole request instead of being left out; cast to unsigned, -1
      // would become 18446744073709551615. The mark lasts until the next submit or setMode.
      badKey_ = true;
      return;
    }
    keys_.push_back(static_cast<uint64_t>(id));
    force_.push_back(force);
  }

  Engine* engine_;
  std::mutex mutex_;
  int64_t mode_ = 0;
  std::vector<uint64_t> keys_;
  // Same length and order as keys_; addLocked appends to both.
  std::vector<bool> force_;
  std::string text_;
  bool badKey_ = false;
};

class EngineDataProvider::Queries : public IQueryService {
 public:
  explicit Queries(Engine* engine) : engine_(engine) {}

  bool query(int64_t value, int32_t key, std::string* answer) override {
    if (answer == nullptr) return false;
    answer->clear();
    if (value < 0) return false;
    std::shared_lock<std::shared_mutex> lock(engine_->mutex);
    veld::sd::SDTileServiceImpl* tiles = engine_->standard != nullptr ? engine_->standard->getSDTileService() : nullptr;
    if (tiles == nullptr) return false;
    veld::mapdata::MapDataReadParam read;
    read.dataType = key;
    read.requestKind = veld::mapdata::kReadKindLocalOnly;
    read.datakeys = {static_cast<uint64_t>(value)};
    bool found = false;
    read.blobCallback = [&](const veld::mapdata::MapDataBlob& blob) {
      // The callback writes to locals by reference, so the answer depends on it running before
      // readTiles returns.
      found = blob.status < veld::mapdata::kBlobStatusMissing && blob.data != nullptr;
      if (found) answer->assign(reinterpret_cast<const char*>(blob.data), blob.size);
    };
    return tiles->readTiles(read, nullptr) && found;
  }

 private:
  Engine* engine_;
};

class EngineDataProvider::Updates : public IUpdateService {
 public:
  void notify(int32_t a, int32_t b, int32_t /*c*/) override {
    observers_.NotifyAll([&](IUpdateObserver* observer) { observer->onUpdateProgress(a, b); });
  }
  void notifyWithText(int32_t a, int32_t b, int32_t /*c*/, const std::string& /*text*/, bool /*flag*/) override {
    // Same outcome as notify: the text, the flag and the third number do not reach the observers.
    observers_.NotifyAll([&](IUpdateObserver* observer) { observer->onUpdateProgress(a, b); });
  }
  void addObserver(IUpdateObserver* observer) override { observers_.Add(observer); }

 private:
  qtk::ObserverList<IUpdateObserver> observers_;
};

namespace {
FileAdcodeDataSource& localAdcodeSource() {
  static FileAdcodeDataSource source;
  return source;
}
}  // namespace

// engine_ is declared ahead of requests_ and queries_, and members are initialised in declaration
// order, so the raw pointer those two take is already valid.
EngineDataProvider::EngineDataProvider()
    : adcodeService_(&localAdcodeSource(), kAdcodeSourceStandard, AdcodePoster()),
      engine_(std::make_unique<Engine>()),
      requests_(std::make_unique<Requests>(engine_.get())),
      queries_(std::make_unique<Queries>(engine_.get())),
      updates_(std::make_unique<Updates>()) {}

// Members go in reverse order: updates, queries, requests, then the engine
// record they point to.
EngineDataProvider::~EngineDataProvider() = default;

IRequestService* EngineDataProvider::requestService() { return requests_.get(); }
IQueryService* EngineDataProvider::queryService() { return queries_.get(); }
IUpdateService* EngineDataProvider::updateService() { return updates_.get(); }

void EngineDataProvider::setEngineProviders(veld::IDataProvider* standard, veld::IDataProvider* laneLevel) {
  // Both pointers change under one exclusive lock, so a reader cannot pair a new standard provider
  // with an old lane-level one.
  std::unique_lock<std::shared_mutex> lock(engine_->mutex);
  engine_->standard = standard;
  engine_->laneLevel = laneLevel;
}

}  // namespace data_engine
