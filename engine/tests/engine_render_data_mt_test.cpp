// Render data through two maps of the engine: each map's framework loads the
// data sets of one {group id, business id} through the map core's
// render-data provider from the engine data module, whose SD data manager
// asks the render-data host on 127.0.0.1 for the keys it lacks, files the
// answer in the data set's own store files and tells the data observers of
// both maps; the next load answers from the stores, and clearing the data
// set's online cache has it asked for again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/service_ids.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/veld_orvo_engine.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/engine/data_module.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/tests/data_engine_test_support.h"
#include "map_data/online/tests/loopback_network_support.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/view/map_view.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/host_hooks.h"
#include "storage/storage_manager.h"

namespace {

constexpr char kRdPath[] = "/ws/render/api/data/";
constexpr int32_t kRenderEngineIds[2] = {231, 232};
// The map core's render-data type (its data-service type is the SD one).
constexpr int32_t kRenderMapType = 28;
constexpr uint32_t kRdGroup = 7;
constexpr uint32_t kRdBusiness = 9;
constexpr uint32_t kRdVersion = 41;
constexpr auto kRdBound = std::chrono::seconds(120);

// The payload the host serves for a key of the data set.
std::string RdPayloadOf(const std::string& key) { return "rd:" + std::to_string(kRdGroup) + ":" + key; }

// The keys ("key_version" items) of the request body's data set.
std::vector<std::string> RdRequestedKeys(const std::string& body) {
  std::vector<std::string> keys;
  const size_t at = body.find("\"keyItems\"");
  if (at == std::string::npos) return keys;
  const size_t open = body.find('"', body.find(':', at) + 1);
  const size_t close = body.find('"', open + 1);
  if (open == std::string::npos || close == std::string::npos) return keys;
  const std::string items = body.substr(open + 1, close - open - 1);
  size_t from = 0;
  while (from < items.size()) {
    size_t end = items.find(';', from);
    if (end == std::string::npos) end = items.size();
    const std::string item = items.substr(from, end - from);
    keys.push_back(item.substr(0, item.rfind('_')));
    from = end + 1;
  }
  return keys;
}

// The render-data host: every key but those starting with "absent" has a
// data set; numeric keys answer under their key, text keys under their
// position in the request.
host_network::LoopbackRoute RdAnswerRenderData(const host_network::LoopbackRequest& request) {
  bmd::TileResponse response;
  const std::vector<std::string> keys = RdRequestedKeys(request.body);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].rfind("absent", 0) == 0 || keys[i] == "103") continue;
    bmd::TileBlob blob;
    const bool numeric = keys[i].find_first_not_of("0123456789") == std::string::npos;
    blob.key = numeric ? std::stoull(keys[i]) : i;
    blob.data_type = veld::sd::kEnvelopeRenderDataType;
    blob.version = kRdVersion;
    blob.main = RdPayloadOf(keys[i]);
    response.blobs.push_back(blob);
  }
  host_network::LoopbackRoute route;
  bmd::EncodeResponse(response, &route.body);
  return route;
}

// What one map's data observers heard of the data set.
class RdRenderObserver : public maco::IHttpDataObserver {
 public:
  void NotifyRenderDataSuccess(const veld::sd::RenderDataBlob& blob) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (blob.groupId != kRdGroup || blob.businessId != kRdBusiness) return;
    const std::string key = blob.textKey.empty() ? std::to_string(blob.key) : blob.textKey;
    if (std::string(reinterpret_cast<const char*>(blob.data), blob.size) == RdPayloadOf(key)) arrived_.insert(key);
    changed_.notify_all();
  }
  void NotifyRenderDataResult(const std::vector<uint64_t>& keys, int32_t errorCode,
                              const veld::sd::RenderDataID& id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (id.groupId != kRdGroup || id.businessId != kRdBusiness) return;
    for (uint64_t key : keys) (errorCode == 0 ? answered_ : refused_).insert(std::to_string(key));
    changed_.notify_all();
  }
  void NotifyRenderDataResultEx(const std::vector<std::string>& keys, int32_t errorCode,
                                const veld::sd::RenderDataID& id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (id.groupId != kRdGroup || id.businessId != kRdBusiness) return;
    for (const std::string& key : keys) (errorCode == 0 ? answered_ : refused_).insert(key);
    changed_.notify_all();
  }
  // Waits until every key of `arrived` came with its data and was answered,
  // and every key of `refused` was refused.
  bool waitFor(const std::set<std::string>& arrived, const std::set<std::string>& refused) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kRdBound, [&] {
      for (const std::string& key : arrived) {
        if (arrived_.count(key) == 0 || answered_.count(key) == 0) return false;
      }
      for (const std::string& key : refused) {
        if (refused_.count(key) == 0) return false;
      }
      return true;
    });
  }
  void forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    arrived_.clear();
    answered_.clear();
    refused_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> arrived_;
  std::set<std::string> answered_;
  std::set<std::string> refused_;
};

// The application context's host module, answering for the data module.
class RdModuleHost : public orvo_app::IContextModule {
 public:
  explicit RdModuleHost(data_engine::DataModule* module) : module_(module) {}
  bool init(int32_t) override { return true; }
  bool start(int32_t) override { return true; }
  void* queryService(int32_t serviceId) override {
    return serviceId == orvo_app::kServiceDataModule ? static_cast<orvo_app::IAppModule*>(module_) : nullptr;
  }

 private:
  data_engine::DataModule* module_;
};

// The data module, the two engines and their maps. The engines and the
// module stay for the whole program (other tests' views must not find the
// module: it is registered only while the maps are made).
struct RdRenderWorld {
  data_engine_test::ScratchDir scratch;
  host_network::LoopbackTileServer server;
  lbs::network::NetworkServiceManager* relay = nullptr;
  std::unique_ptr<host_network::InstalledHostNetwork> host;
  orvo_app::StorageManager storage;
  qtk::HostHooks hooks;
  data_engine_test::RecordingThreadService threads;
  std::unique_ptr<data_engine::OrvoAppDataModuleImp> module;
  VeldOrvoEngine* engines[2] = {nullptr, nullptr};
  DataAccessMgr* access[2] = {nullptr, nullptr};
  vitrel::Framework* frameworks[2] = {nullptr, nullptr};
  RdRenderObserver observers[2];
  bool ready = false;
};

RdRenderWorld* RdMakeWorld() {
  auto* w = new RdRenderWorld();
  if (!w->server.start()) return w;
  w->server.setResponder(kRdPath, RdAnswerRenderData);
  w->relay = online_loopback_test::StartNetworkService(w->server.baseUrl());
  w->relay->setHost(lbs::network::kHostKeyHttpRender, w->server.baseUrl() + "/");
  w->relay->setHost(lbs::network::kHostKeyRender, w->server.baseUrl() + "/");
  w->relay->registerRoute(w->server.baseUrl() + kRdPath, lbs::network::getOrvoNetworkService());
  w->host = std::make_unique<host_network::InstalledHostNetwork>();
  w->storage.setModuleDirectory(data_engine::OrvoAppDataModuleImp::kCacheModule, w->scratch.sub("cache"));
  w->hooks.SetFileHook(&w->storage);
  w->module.reset(data_engine::CreateDataModule());
  data_engine::DataInitParam param;
  param.root_path = w->scratch.sub("root");
  w->module->initDataParam(param);
  w->module->installHostHooks(&w->hooks);
  w->module->initThreadFactory(&w->threads);
  w->module->initNetworkService(w->relay);
  if (w->module->startModule(nullptr) != data_engine::DataModule::kStartOk) return w;

  static RdModuleHost* moduleHost = new RdModuleHost(w->module.get());
  orvo_app::AppContext::get().registerModule(orvo_app::AppContext::kModuleHost, moduleHost);
  auto* hub = new OrvoControllerHub();
  hub->getController()->initialize(veld::MapEnv());
  for (int i = 0; i < 2; ++i) {
    w->engines[i] = new VeldOrvoEngine(false);
    w->engines[i]->viewBinding().setHubForTest(hub);
    EngineInitRecord record;
    w->engines[i]->init(&record);
    w->engines[i]->createEngineWithFrame(kRenderEngineIds[i], 0, 0, 640, 480, 640, 480, 2);
    veld::MapViewEntry* entry = w->engines[i]->getMapView(kRenderEngineIds[i]);
    veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
    w->frameworks[i] = view != nullptr ? view->GetMapEnv() : nullptr;
    w->access[i] = maco::GetDataAccessMgr(w->frameworks[i]);
    if (w->access[i] == nullptr) break;
    w->access[i]->GetSDHttpObserver().GetListeners().Add(&w->observers[i]);
  }
  orvo_app::AppContext::get().registerModule(orvo_app::AppContext::kModuleHost, nullptr);
  w->ready = w->access[0] != nullptr && w->access[1] != nullptr;
  return w;
}

RdRenderWorld* RdWorld() {
  static RdRenderWorld* world = RdMakeWorld();
  return world;
}

// The requests the host got for the data set, each as its keys.
std::vector<std::vector<std::string>> RdRequests(RdRenderWorld* w) {
  std::vector<std::vector<std::string>> out;
  for (const host_network::LoopbackRequest& request : w->server.requests()) {
    if (request.path == kRdPath) out.push_back(RdRequestedKeys(request.body));
  }
  return out;
}

maco::LocalDataParameter RdParameter() {
  maco::LocalDataParameter parameter;
  parameter.dataType = kRenderMapType;
  parameter.groupId = kRdGroup;
  parameter.businessId = kRdBusiness;
  parameter.kindFlag = true;
  return parameter;
}

// Loads numeric keys on map `map` and answers the payloads of the records
// (empty for a key without one).
std::vector<std::string> RdLoadKeys(RdRenderWorld* w, int map, std::vector<uint64_t> keys) {
  maco::LocalRenderDataProvider provider(kRenderMapType, nullptr, w->frameworks[map]);
  maco::LocalDataParameter parameter = RdParameter();
  std::vector<bool> forceFlags;
  std::vector<uint32_t> forceIds;
  std::vector<vitrel::SmartPtr<CZvCommonGridData>> records;
  EXPECT_TRUE(provider.LoadMultiRenderData(parameter, keys, forceFlags, forceIds, maco::OnDataListener(), &records));
  std::vector<std::string> payloads;
  for (const vitrel::SmartPtr<CZvCommonGridData>& record : records) {
    payloads.push_back(record.Get() != nullptr ? std::string(reinterpret_cast<const char*>(record->GetData()),
                                                             static_cast<size_t>(record->GetDataSize()))
                                               : std::string());
  }
  return payloads;
}

std::vector<std::string> RdLoadTextKeys(RdRenderWorld* w, int map, std::vector<std::string> keys,
                                        std::vector<uint64_t>* guids) {
  maco::LocalRenderDataProvider provider(kRenderMapType, nullptr, w->frameworks[map]);
  maco::LocalDataParameter parameter = RdParameter();
  std::vector<std::string> tileIds;
  std::vector<vitrel::SmartPtr<CZvCommonGridData>> records;
  EXPECT_TRUE(provider.LoadMultiRenderDataEx(parameter, keys, tileIds, maco::OnDataListener(), &records));
  std::vector<std::string> payloads;
  for (const vitrel::SmartPtr<CZvCommonGridData>& record : records) {
    const bool has = record.Get() != nullptr;
    payloads.push_back(
        has ? std::string(reinterpret_cast<const char*>(record->GetData()), static_cast<size_t>(record->GetDataSize()))
            : std::string());
    if (guids != nullptr) guids->push_back(has ? record->GetGuid() : 0);
  }
  return payloads;
}

// What the world installed process-wide goes when the case ends (other
// suites may share the process); the maps and the stopped module stay.
struct RdCleanup {
  explicit RdCleanup(RdRenderWorld* world) : w(world) {}
  ~RdCleanup() {
    if (w->module) w->module->stop();
    qtk::HostHooks::Install(nullptr);
    data_engine::setDataThreadFactory(nullptr);
    data_engine::setDataNetworkService(nullptr);
    w->host.reset();
    w->server.stop();
  }
  RdRenderWorld* w;
};

TEST(EngineRenderDataMtTest, TwoMapsLoadADataSetThatTheHostServesOnceAndTheStoresKeep) {
  RdRenderWorld* w = RdWorld();
  RdCleanup cleanup(w);
  ASSERT_TRUE(w->ready);

  // Nothing stored yet: map 0's load finds no data and asks the host once.
  EXPECT_EQ((std::vector<std::string>{"", "", ""}), RdLoadKeys(w, 0, {101, 102, 103}));
  for (RdRenderObserver& observer : w->observers) EXPECT_TRUE(observer.waitFor({"101", "102"}, {"103"}));
  ASSERT_EQ(1u, RdRequests(w).size());
  EXPECT_EQ((std::vector<std::string>{"101", "102", "103"}), RdRequests(w)[0]);

  // Map 1 reads what map 0's load filed; only the key the host has no data
  // for is asked for again.
  for (RdRenderObserver& observer : w->observers) observer.forget();
  EXPECT_EQ((std::vector<std::string>{RdPayloadOf("101"), RdPayloadOf("102"), ""}), RdLoadKeys(w, 1, {101, 102, 103}));
  for (RdRenderObserver& observer : w->observers) EXPECT_TRUE(observer.waitFor({}, {"103"}));
  ASSERT_EQ(2u, RdRequests(w).size());
  EXPECT_EQ((std::vector<std::string>{"103"}), RdRequests(w)[1]);

  // Text keys: their records are keyed by the text's hash key.
  EXPECT_EQ((std::vector<std::string>{"", ""}), RdLoadTextKeys(w, 1, {"alpha", "absent-b"}, nullptr));
  for (RdRenderObserver& observer : w->observers) EXPECT_TRUE(observer.waitFor({"alpha"}, {"absent-b"}));
  std::vector<uint64_t> guids;
  for (RdRenderObserver& observer : w->observers) observer.forget();
  EXPECT_EQ((std::vector<std::string>{RdPayloadOf("alpha"), ""}), RdLoadTextKeys(w, 0, {"alpha", "absent-b"}, &guids));
  for (RdRenderObserver& observer : w->observers) EXPECT_TRUE(observer.waitFor({}, {"absent-b"}));
  ASSERT_EQ(2u, guids.size());
  EXPECT_EQ(veld::StringToHashKey("alpha"), guids[0]);

  // Clearing the data set's online cache on map 0: both maps miss it and
  // the next load asks for every key again.
  w->access[0]->ClearRenderDataOnlineCache(kRdGroup, kRdBusiness);
  for (RdRenderObserver& observer : w->observers) observer.forget();
  const size_t before = RdRequests(w).size();
  EXPECT_EQ((std::vector<std::string>{"", ""}), RdLoadKeys(w, 1, {101, 102}));
  for (RdRenderObserver& observer : w->observers) EXPECT_TRUE(observer.waitFor({"101", "102"}, {}));
  ASSERT_EQ(before + 1, RdRequests(w).size());
  EXPECT_EQ((std::vector<std::string>{"101", "102"}), RdRequests(w).back());
  EXPECT_EQ((std::vector<std::string>{RdPayloadOf("101"), RdPayloadOf("102")}), RdLoadKeys(w, 0, {101, 102}));
}

}  // namespace
