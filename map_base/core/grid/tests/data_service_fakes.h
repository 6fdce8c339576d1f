// A data service for the data access tests: a map data manager and an SD
// data manager that record what they are asked and answer what the test
// sets, behind links that can leave either manager out.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/load_services.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_handle_managers.h"

namespace datafake {

// Answers come from fields the test sets beforehand, and calls are logged in fields the test reads
// afterwards. No lock guards these fields, so a call must not overlap another call or a test's
// read.
class FakeMapData : public maco::MapDataManagerLink {
 public:
  bool setMapRequestConfig(const veld::sd::SDRequestConfig& config) override {
    configs.push_back(config);
    return true;
  }
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType type, uint32_t layerId, uint32_t subLayerId) override {
    versionQueries.push_back({type, layerId, subLayerId});
    return geoVersion;
  }
  void setMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) override {
    // Indexing creates an empty list for a type seen for the first time, even when the observer is
    // null. A type present in the map may therefore have no observers.
    std::vector<veld::mapdata::IMAPDBMgrObserver*>& list = observers[mapDataType];
    if (observer != nullptr && std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
    // Counts calls, not observers: registering the same observer twice leaves one list entry but
    // adds 2 here, and a null observer adds 1 too.
    ++registrations;
  }
  void removeMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) override {
    std::vector<veld::mapdata::IMAPDBMgrObserver*>& list = observers[mapDataType];
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    ++removals;
  }
  // The first observer registered for the type, null when none is.
  veld::mapdata::IMAPDBMgrObserver* observer(int32_t mapDataType) const {
    // Looks up with find because the method is const and must not add an entry. The empty check
    // covers a type whose observers have all been removed.
    auto it = observers.find(mapDataType);
    return it == observers.end() || it->second.empty() ? nullptr : it->second.front();
  }
  void requestGlobalGeoVersion(const std::string& first, const std::string& second, int32_t module) override {
    // Joined into one string so that a test can compare a whole request at once: "a", "b" and 3
    // become "a|b|3".
    versionRequests.push_back(first + "|" + second + "|" + std::to_string(module));
  }
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam& param,
                       std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    // Logged before the result is chosen, so refused reads are counted as well. A refused read
    // leaves the caller's list untouched.
    reads.push_back(param);
    if (!readResult) return false;
    for (int32_t status : statuses) {
      veld::mapdata::MapDataBlob blob;
      blob.status = status;
      // Appends to what the list already holds. With statuses {1, 4} the caller gains two blobs in
      // that order, with only the status filled in.
      blobs->push_back(blob);
    }
    return true;
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    ++releases;
    blobs->clear();
  }
  uint64_t downloadMapData(int32_t networkType, const std::string& url,
                           veld::mapdata::MapDataRequestListener& listener) override {
    urls.push_back(url);
    networkTypes.push_back(networkType);
    // Only the address is kept, so a test may use it only while the caller's listener is alive.
    lastListener = &listener;
    const uint64_t id = requestId;
    // The id was copied first, so the step affects the next download: from 5 with step 2 the calls
    // return 5, 7, 9. An id of 0 stays 0 whatever the step is.
    if (requestId != 0) requestId += requestIdStep;
    // Runs before the caller has received the id, which lets a test deliver a result during the
    // call itself. The next id is already set, so a download started from inside the callback
    // takes that one.
    if (onDownload) onDownload(id, listener);
    return id;
  }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener&) override {
    // Shares the url log with downloads but adds no network type, so the two lists line up by
    // index only when no such request is mixed in. The id is not stepped and the listener is not
    // called.
    urls.push_back(param.url);
    return requestId;
  }
  int32_t saveMapData(veld::sd::SDDataType type, uint64_t key, uint32_t version, const uint8_t*,
                      uint32_t size) override {
    // Each row is {type, key, version, size}, widened to 64 bits; the bytes themselves are not
    // kept.
    saves.push_back({static_cast<uint64_t>(type), key, version, size});
    return saveResult;
  }

  struct VersionQuery {
    veld::sd::SDDataType type;
    uint32_t layerId;
    uint32_t subLayerId;
  };
  std::vector<veld::sd::SDRequestConfig> configs;
  std::vector<VersionQuery> versionQueries;
  std::map<int32_t, std::vector<veld::mapdata::IMAPDBMgrObserver*>> observers;
  int registrations = 0;
  int removals = 0;
  std::vector<std::string> versionRequests;
  std::vector<veld::mapdata::MapDataReadParam> reads;
  bool readResult = true;
  // One blob per status is answered.
  std::vector<int32_t> statuses;
  int releases = 0;
  std::vector<std::string> urls;
  std::vector<std::vector<uint64_t>> saves;
  uint32_t geoVersion = 0;
  uint64_t requestId = 0;
  // Added to requestId after each download (0: every download gets the same
  // id).
  uint64_t requestIdStep = 0;
  std::vector<int32_t> networkTypes;
  veld::mapdata::MapDataRequestListener* lastListener = nullptr;
  // Called inside each download with its id and listener.
  std::function<void(uint64_t, veld::mapdata::MapDataRequestListener&)> onDownload;
  int32_t saveResult = 0;
};

class FakeSDData : public maco::SDDataManagerLink {
 public:
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType type, uint32_t, uint32_t) override {
    types.push_back(type);
    return geoVersion;
  }
  void setDBMgrObserver(veld::sd::ISDDBMgrObserver* value) override {
    if (value != nullptr && std::find(registered.begin(), registered.end(), value) == registered.end()) {
      registered.push_back(value);
    }
    // Recomputed after each change so that it follows the oldest remaining registration: after A
    // then B it is A, and once A is removed it is B.
    observer = registered.empty() ? nullptr : registered.front();
    ++registrations;
  }
  void removeDBMgrObserver(veld::sd::ISDDBMgrObserver* value) override {
    registered.erase(std::remove(registered.begin(), registered.end(), value), registered.end());
    observer = registered.empty() ? nullptr : registered.front();
    ++removals;
  }
  void clearRenderDataOnlineCache(veld::sd::RenderDataID id) override { cleared.push_back(id); }
  bool queryData(const veld::DataQueryParam& query, std::vector<veld::DataQueryResult>* results) override {
    queries.push_back(query);
    if (!acceptQueries) return false;
    // Replaces the caller's list, unlike the map data reads, which append. A null list is
    // accepted, and the query still succeeds.
    if (results != nullptr) *results = localAnswers;
    return true;
  }

  // The first of the registered observers, null when none is.
  veld::sd::ISDDBMgrObserver* observer = nullptr;
  std::vector<veld::sd::ISDDBMgrObserver*> registered;
  int registrations = 0;
  int removals = 0;
  std::vector<veld::sd::SDDataType> types;
  std::vector<veld::sd::RenderDataID> cleared;
  uint32_t geoVersion = 0;
  bool acceptQueries = false;
  std::vector<veld::DataQueryParam> queries;
  std::vector<veld::DataQueryResult> localAnswers;
};

class FakeLinks : public maco::DataServiceLinks {
 public:
  FakeLinks()
      : versions(
            names, [](const std::string&, std::string&) { return false; }, [](int32_t) { return false; }) {}

  veld::PathManagerImp* getPathManager() override { return nullptr; }
  veld::DataVersionManagerImp* getVersionTable() override { return &versions; }
  // The switch is read on each call, so a test can take the manager away or bring it back midway.
  // The pointer leads into this object and is valid only as long as it lives.
  maco::SDDataManagerLink* getSDDataManager() override { return withSD ? &sd : nullptr; }
  maco::MapDataManagerLink* getMapDataManager() override { return withMap ? &map : nullptr; }
  fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() override { return nullptr; }

  // Must stay declared before `versions`, whose constructor receives it: members are built in
  // declaration order.
  veld::DataURFileNameHelper names;
  veld::DataVersionManagerImp versions;
  FakeMapData map;
  FakeSDData sd;
  bool withMap = true;
  bool withSD = true;
};

// Links whose map data requests go on to a real data manager (`Manager`,
// e.g. the data layer's manager over a loopback tile server); the rest
// answers as `FakeLinks` does.
template <typename Manager>
class ForwardingMapData : public FakeMapData {
 public:
  explicit ForwardingMapData(Manager* manager) : manager_(manager) {}
  // Bypasses the fake's own log and id: `urls` gains no entry, and the id returned is the real
  // manager's.
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override {
    return manager_->requestMapData(param, listener);
  }

 private:
  // Borrowed, so the manager must outlive this object.
  Manager* manager_;
};

template <typename Manager>
class ForwardingLinks : public FakeLinks {
 public:
  explicit ForwardingLinks(Manager* manager) : forwardingMap(manager) {}
  maco::MapDataManagerLink* getMapDataManager() override { return &forwardingMap; }
  // Separate from the inherited `map`. Tests have to set answers and read logs here, since this is
  // the object handed out, whatever `withMap` says.
  ForwardingMapData<Manager> forwardingMap;
};

// Load services of a test view: a data access manager and counted frame
// requests.
class FakeLoadServices : public maco::LoadServices {
 public:
  DataAccessMgr* GetDataAccessMgr() override { return dataAccess; }
  void RequireRender(int32_t reason) override {
    std::lock_guard<std::mutex> lock(mutex);
    reasons.push_back(reason);
  }
  std::vector<int32_t> Reasons() {
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // requesting frames.
    std::lock_guard<std::mutex> lock(mutex);
    return reasons;
  }

  // Null until the test sets it, and never deleted here.
  DataAccessMgr* dataAccess = nullptr;
  std::mutex mutex;
  std::vector<int32_t> reasons;
};

}  // namespace datafake
