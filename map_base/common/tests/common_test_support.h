// A framework for the common scene's tests: state tables, the core user
// parameters in their slot and load services whose data access manager
// records the global batch-version requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace common_test {

// Records the batch-version requests; every other operation answers nothing.
class RecordingMapData : public maco::MapDataManagerLink {
 public:
  // Reports success without keeping the configuration, so callers carry on as if it had been
  // taken.
  bool setMapRequestConfig(const veld::sd::SDRequestConfig&) override { return true; }
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType, uint32_t, uint32_t) override { return 0; }
  void setMapDBMgrObserver(int32_t, veld::mapdata::IMAPDBMgrObserver*) override {}
  void requestGlobalGeoVersion(const std::string& first, const std::string& second, int32_t module) override {
    // Joins the arguments with bars so a test can compare one string: "group.json",
    // "device_grade_low0" and 0 give "group.json|device_grade_low0|0".
    requests.push_back(first + "|" + second + "|" + std::to_string(module));
  }
  // Returns false and leaves the output vector untouched, so there is nothing for
  // releaseMapDataBlobs to free.
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam&, std::vector<veld::mapdata::MapDataBlob>*) override {
    return false;
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>*) override {}
  uint64_t downloadMapData(int32_t, const std::string&, veld::mapdata::MapDataRequestListener&) override { return 0; }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam&,
                          veld::mapdata::MapDataRequestListener&) override {
    return 0;
  }
  int32_t saveMapData(veld::sd::SDDataType, uint64_t, uint32_t, const uint8_t*, uint32_t) override { return 0; }

  // Oldest first: back() is the latest request, and the size counts all requests since the view
  // was built.
  std::vector<std::string> requests;
};

// Offers the recorder as the only service; the other getters return null, so code under test must
// not need them.
class RecordingLinks : public maco::DataServiceLinks {
 public:
  veld::PathManagerImp* getPathManager() override { return nullptr; }
  veld::DataVersionManagerImp* getVersionTable() override { return nullptr; }
  maco::SDDataManagerLink* getSDDataManager() override { return nullptr; }
  maco::MapDataManagerLink* getMapDataManager() override { return &map; }
  fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() override { return nullptr; }

  RecordingMapData map;
};

class TestLoadServices : public maco::LoadServices {
 public:
  // Borrows the manager without taking a reference, so the caller has to keep it alive longer than
  // this object.
  explicit TestLoadServices(DataAccessMgr* access) : access_(access) {}
  DataAccessMgr* GetDataAccessMgr() override { return access_; }
  // Ignored: a request for a new frame has no effect, and tests run their frames themselves.
  void RequireRender(int32_t) override {}

 private:
  DataAccessMgr* access_;
};

// The framework with its services; torn down in the right order.
class TestView {
 public:
  // Builds from the bottom up: the framework and its state entries, the user parameter made on it,
  // then the access manager over the links. The services are published last, when everything they
  // hand out exists.
  TestView() {
    framework.Init();
    framework.GetStateMachine()->SetupEntries();
    user = vitrel::MakeSmart<CoreUserParameter>(&framework);
    framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = user.Get();
    access = vitrel::MakeSmart<DataAccessMgr>(&links);
    services = std::make_unique<TestLoadServices>(access.Get());
    maco::SetLoadServices(&framework, services.get());
  }
  // Unhooks the services and the user slot while their objects still exist, then detaches the user
  // parameter before Uninit. The members themselves are destroyed only after this body.
  ~TestView() {
    maco::SetLoadServices(&framework, nullptr);
    framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
    user->DetachFramework();
    framework.Uninit();
  }
  // Not copyable, because the framework and the access manager are given addresses of this
  // object's own members.
  TestView(const TestView&) = delete;
  TestView& operator=(const TestView&) = delete;

  const std::vector<std::string>& Requests() const { return links.map.requests; }

  // Declaration order matters: members are destroyed in reverse, so the services go before the
  // manager they borrow, the manager before the links, and the framework last.
  vitrel::Framework framework;
  vitrel::SmartPtr<CoreUserParameter> user;
  RecordingLinks links;
  vitrel::SmartPtr<DataAccessMgr> access;
  std::unique_ptr<TestLoadServices> services;
};

}  // namespace common_test
