/*
 * Builds and ends the lane-level tile service, content parser and database managers of one
 * provider, and keeps the locked database version. create makes the objects. endTileService has to
 * run before deleteDBManagers, because its wait adds up the managers' busy counts. Readers reach
 * the service through an atomic pointer that is cleared before that wait. lockVersion compares the
 * database version with the one navigation asked for while it holds versionLock_, and tells the
 * observers after releasing it.
 */
#include "map_data/provider/data_manager_lnds.h"

#include <mutex>
#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/engine/busy_wait.h"
#include "map_data/engine/host_app_info.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/tile_service.h"

namespace veld {

namespace {

constexpr const char* kLndsPartTag = "lnds";
// First argument of the version-locked report.
constexpr int32_t kLndsVersionLockedKind = 0;

// The pointer belongs to `text` and holds only until that string changes, so the log calls below
// use it while versionLock_ is held.
const char* orEmptyText(const std::string& text) { return text.c_str(); }

}  // namespace

DataManagerLnds::DataManagerLnds() = default;

// Defined here because unique_ptr needs the full types to delete its objects, and the header only
// forward-declares the service and the parser. The wait for requests is left to endTileService.
DataManagerLnds::~DataManagerLnds() = default;

void DataManagerLnds::create(IDataProvider* provider) {
  if (lndsTileServiceOwner_ == nullptr) {
    lndsTileServiceOwner_ = std::make_unique<lnds::LndsTileServiceImpl>(provider);
    // Published only after the owner holds the service, so a reader that gets a non-null pointer
    // finds a constructed object.
    lndsTileService_.store(lndsTileServiceOwner_.get(), std::memory_order_seq_cst);
  }
  if (lndsTileContentParser_ == nullptr) {
    lndsTileContentParser_ = std::make_unique<lnds::LndsTileContentParser>(lnds::kLndsContentParserMain);
    lndsTileContentParser_->setDataProvider(provider);
  }
  // The host's lane-level content text (empty when it gives none; the guide
  // and position managers then ignore it).
  const std::string contentText = data_engine::hostLaneContentText();
  // Fills one manager field. A filled field returns at once, so a second create keeps the manager
  // with its earlier provider, type and text. `name` is used only in the log, and a null `text`
  // skips setServiceText.
  auto make = [provider](std::unique_ptr<lnds::LndsDataManagerImpl>& field, const char* name, int32_t kind,
                         const std::string* text) {
    if (field != nullptr) return;
    DBL_LOG(data_engine::kDataLogDebug, kLndsPartTag, "create %s", name);
    field = std::make_unique<lnds::LndsDataManagerImpl>();
    field->setDataProvider(provider);
    field->setManagerType(kind);
    if (text != nullptr) field->setServiceText(*text);
  };
  make(mapLndsDBManager_, "MapLndsDBManager", lnds::kLndsManagerMap, nullptr);
  make(guideLndsDBManager_, "GuideLndsDBManager", lnds::kLndsManagerGuide, &contentText);
  make(posLndsDBManager_, "PosLndsDBManager", lnds::kLndsManagerPos, &contentText);
  make(vaeLndsDBManager_, "VAELndsDBManager", lnds::kLndsManagerVAE, nullptr);
}

void DataManagerLnds::endTileService() {
  // Requests still in flight after the limit are cancelled by unInit.
  // The pointer goes first; then the wait sees every reader that took it.
  lndsTileService_.store(nullptr, std::memory_order_seq_cst);
  // Moving the owner out empties the field, so a second call finds nothing to end. The local owner
  // deletes the service when this block closes, after unInit.
  if (std::unique_ptr<lnds::LndsTileServiceImpl> service = std::move(lndsTileServiceOwner_)) {
    BusyWait wait;
    wait.what = "delete DataProvider: lane-level requests in flight";
    wait.limitMs = kProviderDestroyWaitLimitMs;
    // The service is passed in because both fields are already empty. A manager deleted before
    // this point would add nothing to the count, and the wait could end while its request still
    // runs.
    waitWhileBusy([this, &service] { return inFlight(*service); }, wait);
    service->unInit();
  }
}

void DataManagerLnds::deleteDBManagers() {
  mapLndsDBManager_.reset();
  posLndsDBManager_.reset();
  guideLndsDBManager_.reset();
  vaeLndsDBManager_.reset();
  lndsTileContentParser_.reset();
  secondLndsTileContentParser_.reset();
}

int32_t DataManagerLnds::inFlight(const lnds::LndsTileServiceImpl& service) const {
  int32_t count = service.inFlightCount();
  for (const auto* manager :
       {mapLndsDBManager_.get(), guideLndsDBManager_.get(), posLndsDBManager_.get(), vaeLndsDBManager_.get()}) {
    if (manager != nullptr) count += manager->getBusyCount();
  }
  return count;
}

lnds::LndsTileContentParser* DataManagerLnds::getContentParser(bool second) const {
  return second ? secondLndsTileContentParser_.get() : lndsTileContentParser_.get();
}

int32_t DataManagerLnds::getContentUserCount(bool second) const {
  const lnds::LndsTileContentParser* parser = getContentParser(second);
  return parser != nullptr ? parser->getUserCount() : 0;
}

bool DataManagerLnds::isRequestNearCities(int32_t lon, int32_t lat, uint32_t curCity, uint32_t curTile,
                                          uint32_t* outCity, uint32_t* outTile) const {
  if (lndsTileContentParser_ == nullptr) return false;
  return lndsTileContentParser_->isRequestLndsNearCities(lon, lat, curCity, curTile, outCity, outTile);
}

int32_t DataManagerLnds::getCities(int32_t tileId, uint32_t** cities) const {
  if (lndsTileContentParser_ == nullptr) return -1;
  return lndsTileContentParser_->getCities(tileId, cities);
}

void DataManagerLnds::setDataPriority(int32_t priority) {
  if (priority != 0) lndsDataPriority_.store(priority);
}

void DataManagerLnds::getVersion(std::string& out) {
  std::shared_lock<std::shared_mutex> lock(versionLock_);
  out = lndsDBVersion_;
}

// With nothing locked, ("8", true) records 8 as the navigation version and requests it from the
// service; the database version stays empty. ("8", false) then sets the database version, raises
// both flags and tells the observers true. With ("9", false) instead, the navigation flag is false
// and the observers are told false.
void DataManagerLnds::lockVersion(const char* version, bool isNaviDBVersion) {
  bool tellObservers = false;
  bool naviLocked = false;
  std::string after;
  {
    // One write lock for the whole change: two lockers racing cannot mix
    // their steps.
    std::unique_lock<std::shared_mutex> lock(versionLock_);
    if (version == nullptr) {
      DBL_LOG(data_engine::kDataLogDebug, kLndsPartTag, "enter lock lnds version: before %s, set null",
              orEmptyText(lndsDBVersion_));
      // The navigation version is kept, so the next database lock can still compare with it and
      // tell the observers. Unlocking itself tells nobody.
      lndsDBVersion_.clear();
      lockLndsDBVer_.store(false);
      lockLndsNaviDBVer_.store(false);
    } else {
      DBL_LOG(data_engine::kDataLogDebug, kLndsPartTag,
              "enter lock lnds version: before %s, set %s, isNaviDBVersion: before %d, set %d",
              orEmptyText(lndsDBVersion_), version, lockLndsNaviDBVer_.load() ? 1 : 0, isNaviDBVersion ? 1 : 0);
      const bool dbWasEmpty = lndsDBVersion_.empty();
      const bool naviWasEmpty = naviLndsVersion_.empty();
      const std::string before = lndsDBVersion_;
      // Nothing changes when both texts already equal `version`. If just one does, the steps run
      // again: with database version 5 and navigation version 4, a repeated ("5", false) tells the
      // observers once more.
      if (lndsDBVersion_ != version || naviLndsVersion_ != version) {
        if (isNaviDBVersion) {
          naviLndsVersion_ = version;
          // When the database is already at this version, the navigation lock holds at once.
          // Otherwise the version is only requested, and the database version stays as it is until
          // a database lock sets it.
          if (before == version) {
            lockLndsNaviDBVer_.store(true);
          } else if (lnds::LndsTileServiceImpl* service = getTileService()) {
            service->requestDataVersion(std::string(version));
          }
        } else {
          lndsDBVersion_ = version;
          lockLndsDBVer_.store(true);
          if (!naviWasEmpty) {
            naviLocked = naviLndsVersion_ == version;
            lockLndsNaviDBVer_.store(naviLocked);
            tellObservers = true;
          }
        }
        if (!dbWasEmpty) {
          DBL_LOG(data_engine::kDataLogDebug, kLndsPartTag,
                  "version changed to %s,mIsLockLndsDBVer=%d,mIsLockLndsNaviDBVer=%d,isNaviDBVersion=%d,"
                  "dbVerion=%s,mNaviLndsVersion=%s,is",
                  orEmptyText(lndsDBVersion_), lockLndsDBVer_.load() ? 1 : 0, lockLndsNaviDBVer_.load() ? 1 : 0,
                  isNaviDBVersion ? 1 : 0, version, orEmptyText(naviLndsVersion_));
        }
      }
    }
    // Copied under the lock, so the observers and the last log line get the version this call
    // left, even if another thread changes it in between.
    after = lndsDBVersion_;
  }
  // Observers run without the version lock: they may read the version.
  if (tellObservers) {
    lndsDBObservers_.NotifyAll(
        [&](ILndsDBObserver* observer) { observer->onLndsDBVersionLocked(kLndsVersionLockedKind, after, naviLocked); });
  }
  DBL_LOG(data_engine::kDataLogDebug, kLndsPartTag, "leave lock lnds version: after %s", after.c_str());
}

void DataManagerLnds::addObserver(ILndsDBObserver* observer) { lndsDBObservers_.AddInAddressOrder(observer); }

void DataManagerLnds::removeObserver(ILndsDBObserver* observer) { lndsDBObservers_.Remove(observer); }

void DataManagerLnds::clearObservers() { lndsDBObservers_.Clear(); }

void DataManagerLnds::notifyDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) {
  lndsDBObservers_.NotifyAll([&](ILndsDBObserver* observer) { observer->onLndsDataSaved(kind, tileIds, flag); });
}

void DataManagerLnds::notifyOfflineUpdate(int32_t kind, int32_t region, int32_t after) {
  lndsDBObservers_.NotifyAll([&](ILndsDBObserver* observer) { observer->onLndsOfflineUpdate(kind, region, after); });
}

void DataManagerLnds::clearTileRequestRecords() {
  if (lnds::LndsTileServiceImpl* service = getTileService()) service->clearRequestRecords();
}

}  // namespace veld
