// Test support of the local data providers: a view (framework with load
// services and a data access manager) over data service links, links to the
// real online data service (an offline tile service whose in-memory store
// the test fills), scripted data managers for what the real service never
// answers, and grids with resources of a source whose load tasks the test
// makes.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/keys/grid_key.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/memory_tile_store.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/tests/tile_service_provider.h"
#include "render/framework/framework.h"

namespace localtest {

// The map data manager of the real online data service. The tile service
// runs without network: missing keys are reported, never requested.
class ServiceMapLink : public maco::MapDataManagerLink {
 public:
  ServiceMapLink() {
    manager.setDataProvider(&provider);
    started = provider.service->init(veld::sd::SDTileRequestConfig());
    provider.service->onNetworkStatusChanged(veld::sd::kNetworkStateNone);
  }
  ~ServiceMapLink() override { provider.service->unInit(); }

  // Stores a tile of a data-service type.
  bool Put(int32_t sdType, uint64_t key, std::string main, std::string names = std::string(), uint32_t version = 0,
           uint32_t time = 0) {
    auto tile = std::make_shared<veld::mapdata::StoredTile>();
    tile->dataType = sdType;
    tile->key = key;
    tile->version = version;
    tile->time = time;
    tile->main = std::move(main);
    tile->names = std::move(names);
    return provider.service->store().put(tile);
  }
  veld::mapdata::MemoryTileStore& Store() { return provider.service->store(); }

  bool setMapRequestConfig(const veld::sd::SDRequestConfig& config) override {
    return manager.setMapRequestConfig(config);
  }
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType, uint32_t, uint32_t) override { return 0; }
  void setMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) override {
    manager.setMapDBMgrObserver(mapDataType, observer);
  }
  void removeMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) override {
    manager.removeMapDBMgrObserver(mapDataType, observer);
  }
  void requestGlobalGeoVersion(const std::string&, const std::string&, int32_t) override {}
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam& param,
                       std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    return manager.getMapDataBlobs(param, blobs);
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    manager.releaseMapDataBlobs(blobs);
  }
  uint64_t downloadMapData(int32_t networkType, const std::string& url,
                           veld::mapdata::MapDataRequestListener& listener) override {
    return manager.downloadMapData(networkType, url, listener);
  }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override {
    return manager.requestMapData(param, listener);
  }
  int32_t saveMapData(veld::sd::SDDataType, uint64_t, uint32_t, const uint8_t*, uint32_t) override { return 0; }

  online_data_test::TileServiceProvider provider;
  veld::mapdata::MapDataManagerImpl manager;
  bool started = false;
};

// A map data manager that answers scripted blobs: blob i of `answers` for
// key i of a read (with the read's key), a missing blob beyond them. Each
// answer goes to the read's blob callback during the read.
class ScriptedMapData : public datafake::FakeMapData {
 public:
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam& param,
                       std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    reads.push_back(param);
    if (!readResult) return false;
    for (size_t i = 0; i < param.datakeys.size(); ++i) {
      veld::mapdata::MapDataBlob blob = i < answers.size() ? answers[i] : veld::mapdata::MapDataBlob();
      blob.key = param.datakeys[i];
      if (param.blobCallback) param.blobCallback(blob);
      if (blobs != nullptr) blobs->push_back(blob);
    }
    return true;
  }
  std::vector<veld::mapdata::MapDataBlob> answers;
};

// An SD data manager that answers scripted render-data results to both
// queries.
class ScriptedSDData : public datafake::FakeSDData {
 public:
  bool queryRenderData(const maco::RenderDataQuery& query, std::vector<veld::sd::RenderDataBlob>* blobs) override {
    return Answer(query, blobs);
  }
  bool queryRenderDataByText(const maco::RenderDataQuery& query,
                             std::vector<veld::sd::RenderDataBlob>* blobs) override {
    return Answer(query, blobs);
  }

  std::vector<maco::RenderDataQuery> queries;
  std::vector<veld::sd::RenderDataBlob> answers;
  bool result = true;

 private:
  bool Answer(const maco::RenderDataQuery& query, std::vector<veld::sd::RenderDataBlob>* blobs) {
    queries.push_back(query);
    if (!result) return false;
    for (const veld::sd::RenderDataBlob& blob : answers) {
      if (query.blobCallback) query.blobCallback(blob);
      blobs->push_back(blob);
    }
    return true;
  }
};

// Links to the given managers (either may be null).
class Links : public maco::DataServiceLinks {
 public:
  Links(maco::MapDataManagerLink* mapLink, maco::SDDataManagerLink* sdLink) : map(mapLink), sd(sdLink) {}
  veld::PathManagerImp* getPathManager() override { return nullptr; }
  veld::DataVersionManagerImp* getVersionTable() override { return nullptr; }
  maco::SDDataManagerLink* getSDDataManager() override { return sd; }
  maco::MapDataManagerLink* getMapDataManager() override { return map; }
  fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() override { return nullptr; }

  maco::MapDataManagerLink* map;
  maco::SDDataManagerLink* sd;
};

// A view's framework whose load services hold a data access manager over
// `links` (which outlive the view).
class TestView {
 public:
  explicit TestView(maco::DataServiceLinks* links) {
    framework.Init();
    access = vitrel::MakeSmart<DataAccessMgr>(links);
    services.dataAccess = access.Get();
    maco::SetLoadServices(&framework, &services);
  }
  ~TestView() { maco::SetLoadServices(&framework, nullptr); }

  vitrel::Framework framework;
  datafake::FakeLoadServices services;
  vitrel::SmartPtr<DataAccessMgr> access;
};

// Grids of a source, each with one resource bound to it (state 0).
class GridSet {
 public:
  GridSet(maco::TileSource* source, int32_t level) : source_(source), level_(level) {}

  CZvCommonGridResource* Add(int32_t x, int32_t y) {
    grids_.push_back(vitrel::MakeSmart<commongridtest::FakeGrid>(source_, maco::MakeGridKey(level_, x, y)));
    resources_.push_back(vitrel::MakeSmart<CZvCommonGridResource>());
    resources_.back()->BindGrid(grids_.back().Get());
    return resources_.back().Get();
  }
  const std::vector<vitrel::SmartPtr<CZvCommonGridResource>>& Resources() const { return resources_; }
  size_t Count() const { return resources_.size(); }

 private:
  maco::TileSource* source_;
  int32_t level_;
  std::vector<vitrel::SmartPtr<commongridtest::FakeGrid>> grids_;
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> resources_;
};

}  // namespace localtest
