// The styles facet: finding the view of an engine id, theme posts and theme
// resource requests to the current main view; the style's traffic mode,
// style buffers and saved state, and the texture host's resource set.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_styles_operator_impl.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "map_modules/framework/view/map_view_texture_host.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_styles_facet.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder_tables.h"
#include "map_modules/framework/view_framework/binders/zv_texture_tool_set.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "style/cloud/cloud_res_update_operator.h"

namespace {

class MapStylesOperatorTest : public veld::maptest::PlainMapViewTest {
 protected:
  veld::CMapStylesOperatorImpl::Services Services() {
    veld::CMapStylesOperatorImpl::Services services;
    services.viewsOfDevice = [this](int32_t device) {
      std::vector<vitrel::SmartPtr<veld::IMapView>> views;
      if (device == 2 && view_) views.push_back(vitrel::SmartPtr<veld::IMapView>(view_.Get()));
      return views;
    };
    services.themeResourceState = [](const std::string& themeId) { return themeId == "night" ? 2 : 1; };
    services.requestCounter = &counter_;
    return services;
  }
  std::atomic<int32_t> counter_{40};
};

TEST_F(MapStylesOperatorTest, ThemeCallsNeedAThemeIdAndTheView) {
  ASSERT_TRUE(MakeView(21));
  veld::CMapStylesOperatorImpl styles(Services());
  EXPECT_EQ(view_.Get(), styles.findView(21).Get());
  EXPECT_FALSE(styles.findView(22));

  veld::MapThemeParameter theme;
  EXPECT_FALSE(styles.setMapTheme(21, theme));
  theme.themeId = "night";
  EXPECT_FALSE(styles.setMapTheme(22, theme));
  EXPECT_TRUE(styles.setMapTheme(21, theme));

  EXPECT_EQ(veld::kMapThemeResUnavailable, styles.queryMapThemeResource(""));
  EXPECT_EQ(veld::kMapThemeResAvailable, styles.queryMapThemeResource("night"));
  EXPECT_EQ(veld::kMapThemeResUnavailable, styles.queryMapThemeResource("day"));

  veld::SetMapModeState mode;
  EXPECT_FALSE(styles.setStyleByMapMode(22, mode));
  EXPECT_TRUE(styles.setStyleByMapMode(21, mode));
  ReleaseView();
}

TEST_F(MapStylesOperatorTest, RequestIdsAreConsecutiveAndNeedAMainView) {
  ASSERT_TRUE(MakeView(21));
  veld::CMapStylesOperatorImpl styles(Services());
  // Not a main view: no request, the counter untouched.
  EXPECT_EQ(0, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(40, counter_.load());
  EXPECT_EQ(0, styles.currentEngineId());
  ReleaseView();

  param_.mainView = true;
  ASSERT_TRUE(MakeView(21));
  EXPECT_EQ(0, styles.requestMapThemeResource("", "data"));
  EXPECT_EQ(40, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(41, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(42, counter_.load());
  EXPECT_EQ(21, styles.currentEngineId());
  ReleaseView();
  // The stored view is gone: it is searched for again and none is found.
  EXPECT_EQ(0, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(0, styles.currentEngineId());
}

}  // namespace

namespace {

class MapViewStylesServicesTest : public veld::maptest::PlainMapViewTest {
 protected:
  veld::StylesFacetViewsOfDevice Views() {
    return [this](int32_t device) {
      std::vector<vitrel::SmartPtr<veld::IMapView>> views;
      if (device == 0 && view_) views.push_back(vitrel::SmartPtr<veld::IMapView>(view_.Get()));
      return views;
    };
  }
};

TEST_F(MapViewStylesServicesTest, TrafficSwitchesReachTheViewsStyleAndOtherTypesDoNothing) {
  ASSERT_TRUE(MakeView(23));
  vitrel::SmartPtr<CMapStyle> style = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
  view_->parts().styling.setMapStyle(style.Get());
  veld::CMapStylesOperatorImpl styles(veld::MakeMapViewStylesServices(Views(), nullptr));
  const int32_t off = 0;
  const int32_t on = 1;
  // The default switches: the traffic variant on, the blind palette off.
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficFirst, &off);
  EXPECT_FALSE(style->getTrafficVariant());
  EXPECT_EQ("tmc_allinone.data", style->getTmcResourceName());
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficFirst, &on);
  EXPECT_TRUE(style->getTrafficVariant());
  EXPECT_EQ("tmc_l_allinone.data", style->getTmcResourceName());
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficSecond, &on);
  EXPECT_TRUE(style->getTrafficBlind());
  EXPECT_EQ("tmc_blind_allinone.data", style->getTmcResourceName());
  // Type 4, no value or another engine: nothing changes.
  styles.setModeStyleSwitch(23, 4, &off);
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficSecond, nullptr);
  styles.setModeStyleSwitch(24, veld::kModeStyleSwitchTrafficSecond, &off);
  EXPECT_TRUE(style->getTrafficBlind());
  EXPECT_EQ("tmc_blind_allinone.data", style->getTmcResourceName());
  view_->parts().styling.setMapStyle(nullptr);
  ReleaseView();
}

// Type 3 applies the style's own traffic mode: the alternative palette
// (state 257) follows it, so the traffic strip's records are chosen again
// (a new texture key), and the static-mode state goes out. Two views of the
// same mode and style make the same key; bands 6 and 7 stay transparent
// black.
TEST_F(MapViewStylesServicesTest, TheTrafficModeRechoosesTheTrafficRecords) {
  ASSERT_TRUE(MakeView(23));
  vitrel::SmartPtr<CMapStyle> style = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
  view_->parts().styling.setMapStyle(style.Get());
  veld::CMapStylesOperatorImpl styles(veld::MakeMapViewStylesServices(Views(), nullptr));
  veld::MapViewTextureHost host(view_.Get());
  uint64_t before = 0, after = 0;
  std::vector<uint8_t> data;
  veld::CTextureToolSet::GenerateTmcKey(&host, 21, &before, &data);
  ASSERT_EQ(sizeof(veld::AutoGenTextureDataTMC), data.size());
  veld::AutoGenTextureDataTMC record;
  memcpy(&record, data.data(), sizeof record);
  for (int band : {6, 7}) {
    EXPECT_EQ(0u, record.rgb[band]) << band;
    EXPECT_EQ(0, record.alpha[band]) << band;
    EXPECT_EQ(0u, record.borderColor[band]) << band;
  }

  // A second view with the same mode and style makes the same key.
  veld::MapViewResourceManager otherResources;
  veld::MapViewInitParam otherParam = param_;
  otherParam.engineId = 24;
  vitrel::SmartPtr<vitrel::BaseView> otherBase = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  otherBase->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(otherBase->Init());
  vitrel::SmartPtr<veld::CMapView> other = vitrel::SmartPtr<veld::CMapView>::Adopt(
      new veld::CMapView(otherBase.Get(), nullptr, &attr_, &otherParam, &otherResources, nullptr, nullptr, nullptr));
  veld::MapViewTextureHost otherHost(other.Get());
  uint64_t otherKey = 0;
  veld::CTextureToolSet::GenerateTmcKey(&otherHost, 21, &otherKey, &data);
  EXPECT_EQ(before, otherKey);

  const int32_t on = 1;
  const int32_t off = 0;
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficMode, &on);
  EXPECT_TRUE(states()->GetBool(maco::kBoolStateTmcAltPalette));
  veld::CTextureToolSet::GenerateTmcKey(&host, 21, &after, &data);
  EXPECT_NE(before, after) << "the alternative records make another strip";
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficMode, &off);
  EXPECT_FALSE(states()->GetBool(maco::kBoolStateTmcAltPalette));
  veld::CTextureToolSet::GenerateTmcKey(&host, 21, &after, &data);
  EXPECT_EQ(before, after);
  other = nullptr;
  otherBase->Shutdown();
  view_->parts().styling.setMapStyle(nullptr);
  ReleaseView();
}

// The texture host's resource set is the style's runtime theme: a theme
// change gives another hash; no style or no theme gives 0.
TEST_F(MapViewStylesServicesTest, TheResourceSetFollowsTheRuntimeTheme) {
  ASSERT_TRUE(MakeView(23));
  veld::MapViewTextureHost host(view_.Get());
  EXPECT_EQ(0, host.GetResourceSetHash());
  vitrel::SmartPtr<CMapStyle> style = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
  view_->parts().styling.setMapStyle(style.Get());
  EXPECT_EQ(0, host.GetResourceSetHash());
  style->SetRuntimeThemeId("f_standard");
  const int32_t standard = host.GetResourceSetHash();
  EXPECT_NE(0, standard);
  style->SetRuntimeThemeId("f_night_blue");
  EXPECT_NE(standard, host.GetResourceSetHash());
  style->SetRuntimeThemeId("f_standard");
  EXPECT_EQ(standard, host.GetResourceSetHash());
  // The view's styles hold no traffic line records here: none is found.
  veld::TmcLineStyle line;
  EXPECT_FALSE(host.GetTmcLineStyle(1, &line));
  view_->parts().styling.setMapStyle(nullptr);
  ReleaseView();
}

// Business data 9: a style buffer becomes the view's pending internal
// texture; an empty one is refused with a log line.
TEST_F(MapViewStylesServicesTest, AStyleBufferBecomesTheViewsInternalTexture) {
  param_.logicThreadId = orvo_app::CurrentKernelThreadId();
  ASSERT_TRUE(MakeView(23));
  vitrel::SmartPtr<CMapStyle> style = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
  view_->parts().styling.setMapStyle(style.Get());
  style->bindView(view_.Get());
  veld::CMapMessageManager* manager = view_->getMessageManager();
  ASSERT_NE(nullptr, manager);
  // The business objects the device hands every view it sets up.
  veld::MapMessageFactory* factory = new veld::MapMessageFactory();
  view_->getMessageBuilder()->setFactory(factory);
  manager->bindFactory(view_->getMessageBuilder(), factory);
  veld::MapBusinessObject* textures = manager->getBusinessObject(veld::kBusinessInternalTexture);
  ASSERT_NE(nullptr, textures);
  states()->SetInt(vitrel::kIntStateTextureBusy, 0);
  veld::maptest::MapLogCapture log;
  style->PostStyleBuffer({}, 74, "empty");
  EXPECT_FALSE(textures->isPending());
  EXPECT_TRUE(log.Contains("style buffer of 0 bytes refused"));
  style->PostStyleBuffer({1, 2, 3}, 74, "sky/texture");
  EXPECT_TRUE(textures->isPending());
  style->bindView(nullptr);
  view_->parts().styling.setMapStyle(nullptr);
  ReleaseView();
}

// The style's saved state: a record reads back as written; a damaged,
// truncated or foreign record is refused; through the host's file store a
// view's state is saved when the app goes away and read at the next start.
class StyleStateStore : public HostFileStore {
 public:
  bool read(int32_t module, const char* name, int32_t, void** data, int64_t* length) override {
    auto it = files.find(std::to_string(module) + "/" + name);
    if (it == files.end()) return false;
    *data = malloc(it->second.size());
    memcpy(*data, it->second.data(), it->second.size());
    *length = static_cast<int64_t>(it->second.size());
    return true;
  }
  bool write(int32_t module, const char* name, int32_t, void* data, int64_t size, bool handOver) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    files[std::to_string(module) + "/" + name] = std::vector<uint8_t>(bytes, bytes + size);
    if (handOver) free(data);
    return true;
  }
  std::map<std::string, std::vector<uint8_t>> files;
};

TEST(MapStyleStateTest, RecordsReadBackAndDamagedOnesAreRefused) {
  veld::MapStyleSavedState state;
  state.modeState.mapMode = 2;
  state.modeState.mapTime = 1;
  state.modeState.mapState = 9;
  state.baseStyleName = "style_2_25_7.data";
  const std::vector<uint8_t> bytes = veld::EncodeStyleState(state);
  veld::MapStyleSavedState read;
  ASSERT_TRUE(veld::DecodeStyleState(bytes.data(), bytes.size(), &read));
  EXPECT_EQ(state.modeState, read.modeState);
  EXPECT_EQ(state.baseStyleName, read.baseStyleName);
  for (size_t i = 0; i < bytes.size(); i += 5) {
    std::vector<uint8_t> damaged = bytes;
    damaged[i] ^= 0x40;
    EXPECT_FALSE(veld::DecodeStyleState(damaged.data(), damaged.size(), &read)) << "byte " << i;
  }
  EXPECT_FALSE(veld::DecodeStyleState(bytes.data(), bytes.size() - 1, &read));
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(veld::DecodeStyleState(longer.data(), longer.size(), &read));
  EXPECT_FALSE(veld::DecodeStyleState(nullptr, 0, &read));
}

TEST_F(MapViewStylesServicesTest, TheStyleStateIsSavedWhenTheAppGoesAwayAndReadAtTheNextStart) {
  StyleStateStore store;
  SetHostFileStore(&store);
  ASSERT_TRUE(MakeView(23));
  vitrel::SmartPtr<CMapStyle> style = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
  view_->parts().styling.setMapStyle(style.Get());
  style->bindView(view_.Get());
  veld::MapModeState night;
  night.mapTime = 1;
  style->SetLastModeState(night);
  veld::maptest::MapLogCapture log;
  ASSERT_TRUE(view_->deviceSide().onDeviceMessage(
      std::make_shared<veld::MapDeviceMessage>(veld::kDeviceOpcodeDidBecomeInActive, 23)));
  ASSERT_EQ(1u, store.files.size());

  // The next start of the engine reads it back.
  veld::MapStyleSavedState saved;
  ASSERT_TRUE(veld::LoadViewStyleState(style.Get(), &saved));
  EXPECT_EQ(night, saved.modeState);
  // A damaged record is ignored with a log line.
  store.files.begin()->second[6] ^= 0x01;
  EXPECT_FALSE(veld::LoadViewStyleState(style.Get(), &saved));
  EXPECT_TRUE(log.Contains("is damaged; ignored"));
  SetHostFileStore(nullptr);
  style->bindView(nullptr);
  view_->parts().styling.setMapStyle(nullptr);
  ReleaseView();
}

TEST_F(MapViewStylesServicesTest, RequestIdsComeFromTheCloudResourceOperator) {
  param_.mainView = true;
  ASSERT_TRUE(MakeView(23));
  style_cloud::CZvCloudResUpdateOperator op(nullptr, nullptr);
  veld::CMapStylesOperatorImpl styles(veld::MakeMapViewStylesServices(Views(), &op));
  const int32_t first = styles.requestMapThemeResource("night", "data");
  EXPECT_NE(0, first);
  EXPECT_EQ(first + 1, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(first + 2, op.getEngineResTable()->NextRequestId());
  EXPECT_EQ(veld::kMapThemeResUnavailable, styles.queryMapThemeResource("night"));
  ReleaseView();
}

}  // namespace
