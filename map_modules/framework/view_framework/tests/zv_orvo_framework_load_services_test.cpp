// The view's load services: with the engine's data manager the framework
// hangs its data access manager and frame requests into the render
// framework's slot, where the online data observers of its loaders find
// them; a view without a data manager has none; Destroy takes them out and
// no report reaches the observers afterwards.
#include <gtest/gtest.h>

#include <string>

#include "app/app_context.h"
#include "app/service_ids.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/poi/point_label_services.h"
#include "map_data/engine/data_module.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/provider/data_manager.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr int32_t kStandardType = 1;
constexpr uint64_t kTileKey = (uint64_t{14} << 48) | (uint64_t{4560} << 24) | 13489u;

class FrameworkLoadServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    start_.engineId = 41;
  }
  void TearDown() override {
    framework_.reset();
    render_.reset();
  }
  CZvOrvoFramework* Make() {
    framework_.reset(new CZvOrvoFramework(start_, "", render_.get(), nullptr));
    return framework_.get();
  }
  // What the data service reports for an arrived tile of `key`.
  static void Report(DataAccessMgr* access, uint64_t key, const std::string& bytes) {
    veld::mapdata::MapDataBlob blob;
    blob.key = key;
    blob.data = reinterpret_cast<const uint8_t*>(bytes.data());
    blob.size = static_cast<uint32_t>(bytes.size());
    blob.language = "zh-Hans";
    access->GetSDHttpObserver().onNotifyOnlineTileSuccess(DataAccessMgr::ToSDDataType(kStandardType), blob, "", true);
  }

  std::unique_ptr<vitrel::Framework> render_;
  CZvFrameworkStartParam start_;
  std::unique_ptr<CZvOrvoFramework> framework_;
};

TEST_F(FrameworkLoadServicesTest, AViewWithoutDataManagerHasNone) {
  // No data module runs in this process.
  EXPECT_EQ(nullptr, FindEngineDataManager());
  Make();
  EXPECT_EQ(nullptr, framework_->GetLoadServices());
  EXPECT_EQ(nullptr, maco::GetLoadServices(render_.get()));
  EXPECT_EQ(nullptr, maco::GetDataAccessMgr(render_.get()));
  framework_->Destroy();
}

// The view's point label services sit in the render framework's slot from
// the start until Destroy; a render framework that outlives the view keeps
// no pointer to them.
TEST_F(FrameworkLoadServicesTest, PointLabelServicesServeTheViewUntilDestroy) {
  Make();
  veld::ViewPointLabels* labels = framework_->GetPointLabels();
  ASSERT_NE(nullptr, labels);
  maco::PointLabelServices* services = maco::GetPointLabelServices(render_.get());
  ASSERT_EQ(&labels->GetServices(), services);
  EXPECT_NE(nullptr, services->styles);
  EXPECT_EQ(static_cast<maco::MapCoreLabelComponent*>(labels->GetComponent()), services->labels);
  framework_->Destroy();
  EXPECT_EQ(nullptr, maco::GetPointLabelServices(render_.get()));
  framework_.reset();
  EXPECT_EQ(nullptr, maco::GetPointLabelServices(render_.get()));
}

TEST_F(FrameworkLoadServicesTest, TheDataAccessManagerServesTheViewUntilDestroy) {
  veld::DataManagerImp dataManager;
  dataManager.create(veld::DATA_SOURCE_SD, 0);
  start_.dataManager = &dataManager;
  Make();
  CZvLoadServices* services = framework_->GetLoadServices();
  ASSERT_NE(nullptr, services);
  EXPECT_EQ(static_cast<maco::LoadServices*>(services), maco::GetLoadServices(render_.get()));
  DataAccessMgr* access = maco::GetDataAccessMgr(render_.get());
  ASSERT_NE(nullptr, access);
  EXPECT_EQ(access, services->GetDataAccessMgr());
  ASSERT_NE(nullptr, access->GetDataService());
  EXPECT_NE(nullptr, access->GetDataService()->getMapDataManager());
  // A frame request without a render-request component goes nowhere.
  services->RequireRender(maco::kOnlineReportRenderReason);

  // An online data observer made on the view joins the access manager's
  // list and keeps the reports of its key.
  vitrel::SmartPtr<maco::TileLoader> loader = vitrel::MakeSmart<maco::TileLoader>(kStandardType);
  vitrel::SmartPtr<maco::HttpDataObserver> cache =
      vitrel::MakeSmart<maco::HttpDataObserver>(kStandardType, loader.Get(), render_.get());
  ASSERT_TRUE(loader->AddProvider(cache.Get()));
  Report(access, kTileKey, "tile");
  vitrel::SmartPtr<CZvCommonGridData> record;
  ASSERT_TRUE(cache->Take(kTileKey, record));
  ASSERT_NE(nullptr, record.Get());
  EXPECT_EQ(4, record->GetDataSize());

  // The access manager outlives the slot for those that hold it; reports
  // reach nobody once the view is taken down.
  vitrel::SmartPtr<DataAccessMgr> held(access);
  framework_->Destroy();
  EXPECT_EQ(nullptr, maco::GetLoadServices(render_.get()));
  Report(held.Get(), kTileKey, "again");
  EXPECT_FALSE(cache->Take(kTileKey, record));
  loader->ReleaseProviders();
  cache = nullptr;
  loader = nullptr;
  framework_.reset();
  held = nullptr;
}

// The application context's host module, answering for the data module.
class DataModuleHost : public orvo_app::IContextModule {
 public:
  explicit DataModuleHost(data_engine::DataModule* module) : module_(module) {}
  bool init(int32_t) override { return true; }
  bool start(int32_t) override { return true; }
  void* queryService(int32_t serviceId) override {
    return serviceId == orvo_app::kServiceDataModule ? static_cast<orvo_app::IAppModule*>(module_) : nullptr;
  }

 private:
  data_engine::DataModule* module_;
};

TEST_F(FrameworkLoadServicesTest, AViewTakesTheDataModulesProviderWhenGivenNone) {
  data_engine::OrvoAppDataModuleImp module;
  module.startModule(nullptr);
  auto* provider = dynamic_cast<veld::DataManagerImp*>(module.getSDDataProvider());
  ASSERT_NE(nullptr, provider);
  DataModuleHost host(&module);
  orvo_app::AppContext& context = orvo_app::AppContext::get();
  context.registerModule(orvo_app::AppContext::kModuleHost, &host);
  EXPECT_EQ(provider, FindEngineDataManager());

  Make();
  ASSERT_NE(nullptr, framework_->GetLoadServices());
  DataAccessMgr* access = maco::GetDataAccessMgr(render_.get());
  ASSERT_NE(nullptr, access);
  ASSERT_NE(nullptr, access->GetDataService());
  EXPECT_EQ(provider->getPathManager(), access->GetDataService()->getPathManager());
  framework_.reset();
  context.registerModule(orvo_app::AppContext::kModuleHost, nullptr);
  module.stop();
}

}  // namespace
