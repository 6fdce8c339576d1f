// The lane-level part of the data provider: the lane-level tile service,
// the tile content parsers (the second one is a place that nothing fills),
// the four lane-level database managers (Map, Guide, Pos, VAE), the data
// priority of lane-level reads, the locked database version with the
// navigation version, and the observers of the lane-level databases.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "map_data/online_data/data_provider_interface.h"
#include "qtk/observer_list.h"

namespace veld {

namespace lnds {
class LndsTileContentParser;
class LndsTileServiceImpl;
}  // namespace lnds

class DataManagerLnds {
 public:
  DataManagerLnds();
  ~DataManagerLnds();
  DataManagerLnds(const DataManagerLnds&) = delete;
  DataManagerLnds& operator=(const DataManagerLnds&) = delete;

  // Makes, each only when it does not exist yet, the tile service, the
  // first content parser and the four database managers, each given
  // `provider`.
  void create(IDataProvider* provider);
  // Ends the tile service: it leaves its field first, then waits while
  // requests are in flight (up to a time limit) and is uninitialised and
  // deleted.
  void endTileService();
  // Deletes the database managers in the order Map, Pos, Guide, VAE, then
  // the content parsers.
  void deleteDBManagers();

  // Null once endTileService has begun (sequentially consistent with the
  // managers' busy counts, so that the end never frees the service under a
  // reader that saw it).
  lnds::LndsTileServiceImpl* getTileService() const { return lndsTileService_.load(std::memory_order_seq_cst); }
  lnds::LndsTileContentParser* getContentParser(bool second) const;
  // The parser's user count; 0 without the parser.
  int32_t getContentUserCount(bool second) const;
  // The first parser's answers; false and -1 without it.
  bool isRequestNearCities(int32_t lon, int32_t lat, uint32_t curCity, uint32_t curTile, uint32_t* outCity,
                           uint32_t* outTile) const;
  int32_t getCities(int32_t tileId, uint32_t** cities) const;
  lnds::LndsDataManagerImpl* getMapDBManager() const { return mapLndsDBManager_.get(); }
  lnds::LndsDataManagerImpl* getGuideDBManager() const { return guideLndsDBManager_.get(); }
  lnds::LndsDataManagerImpl* getPosDBManager() const { return posLndsDBManager_.get(); }
  lnds::LndsDataManagerImpl* getVAEDBManager() const { return vaeLndsDBManager_.get(); }
  // 0 keeps the priority.
  void setDataPriority(int32_t priority);
  int32_t getDataPriority() const { return lndsDataPriority_.load(); }

  // The version lock: a database version, or with `isNaviDBVersion` the
  // version navigation asked for; null unlocks. Locking a database version
  // while a navigation version is set tells the observers.
  void lockVersion(const char* version, bool isNaviDBVersion);
  bool isVersionLocked() const { return lockLndsDBVer_.load(); }
  bool isNaviVersionLocked() const { return lockLndsNaviDBVer_.load(); }
  void getVersion(std::string& out);

  // Observers (not owned), told in address order without a lock held.
  void addObserver(ILndsDBObserver* observer);
  void removeObserver(ILndsDBObserver* observer);
  void clearObservers();
  void notifyDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag);
  void notifyOfflineUpdate(int32_t kind, int32_t region, int32_t after);

  // Forgets the tile service's records of requested and absent tiles.
  void clearTileRequestRecords();

 private:
  // The in-flight requests of the tile service being ended and of the
  // database managers reading through it.
  int32_t inFlight(const lnds::LndsTileServiceImpl& service) const;

  std::shared_mutex versionLock_;  // guards the two version texts
  std::string lndsDBVersion_;      // the locked database version; empty: not locked
  std::string naviLndsVersion_;    // the version navigation asked for
  std::atomic<bool> lockLndsDBVer_{false};
  std::atomic<bool> lockLndsNaviDBVer_{false};
  // The service and its owner: readers take the atomic pointer only.
  std::atomic<lnds::LndsTileServiceImpl*> lndsTileService_{nullptr};
  std::unique_ptr<lnds::LndsTileServiceImpl> lndsTileServiceOwner_;
  std::unique_ptr<lnds::LndsTileContentParser> lndsTileContentParser_;
  std::unique_ptr<lnds::LndsTileContentParser> secondLndsTileContentParser_;  // nothing fills it
  std::atomic<int32_t> lndsDataPriority_{kDefaultLndsDataPriority};
  std::unique_ptr<lnds::LndsDataManagerImpl> mapLndsDBManager_;
  std::unique_ptr<lnds::LndsDataManagerImpl> guideLndsDBManager_;
  std::unique_ptr<lnds::LndsDataManagerImpl> posLndsDBManager_;
  std::unique_ptr<lnds::LndsDataManagerImpl> vaeLndsDBManager_;
  // An ordered set by address.
  qtk::ObserverList<ILndsDBObserver> lndsDBObservers_;
};

}  // namespace veld
