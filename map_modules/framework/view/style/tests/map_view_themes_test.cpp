// A map view's themes: what selecting a theme records and switches, the
// host's theme resource requests with their answer window, and the cloud
// shader package's calls without a usable bundle.
#include "map_modules/framework/view/style/map_view_themes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_feature_profile.h"
#include "map_base/core/state/feature_profile.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/controllers/zv_controler_registry.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "style/cloud/cloud_res_theme.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/cloud_res_view.h"
#include "style/service/style_service_constants.h"

namespace veld {
namespace {

constexpr int32_t kThemesEngineId = 41;
constexpr int32_t kThemesSide = 32;
constexpr int32_t kThemesRequestId = 7;

// Keeps the posts of the view with their delays until the test runs them.
class ThemesPosts : public IMapThreadMessageProxy {
 public:
  struct Post {
    ExcectorFunc task;
    std::shared_ptr<bool> life;
    unsigned long delay = 0;
  };
  void post(EMsgExecutorThreadType /*type*/, const ExcectorFunc& task, std::shared_ptr<bool> lifeFlag,
            unsigned long delayMillis, const FailedFunc& /*failed*/) override {
    posts.push_back({task, lifeFlag, delayMillis});
  }
  CancelableHolderPtr cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                     std::shared_ptr<bool> lifeFlag, unsigned long delayMillis,
                                     const FailedFunc& failed) override {
    post(type, task, lifeFlag, delayMillis, failed);
    return std::make_shared<CancelableHolder>();
  }
  void postViewMessage(EMsgExecutorThreadType, std::shared_ptr<MapViewMessage>, std::shared_ptr<bool>, int32_t,
                       const FailedFunc&) override {}
  std::vector<Post> posts;
};

// The host: resources by name, bundle requests and timeouts.
class ThemesHost : public IMapViewProxy {
 public:
  bool requireMapResource(int32_t /*engineId*/, const char* name, std::vector<uint8_t>* out) override {
    asked.push_back(name != nullptr ? name : "");
    if (!profile.empty() && asked.back() == bmd::FixtureFeatureProfileResource()) {
      out->assign(profile.begin(), profile.end());
      return true;
    }
    auto file = files.find(asked.back());
    if (file != files.end()) {
      out->assign(file->second.begin(), file->second.end());
      return true;
    }
    if (asked.back() != "styleiconslist.data") return false;
    const std::string list = "1\nicons_40_25_1.data\n";
    out->assign(list.begin(), list.end());
    return true;
  }
  void requireCloudResource(int32_t engineId, const style_cloud::MapCloudResourceRequestParam& param) override {
    bundles.push_back({engineId, param.reqId});
  }
  void onThemeResourceTimeout(int32_t engineId, const std::string& themeId, int32_t requestId) override {
    timeouts.push_back({engineId, themeId + "#" + std::to_string(requestId)});
  }
  int32_t count(const std::string& name) const {
    return static_cast<int32_t>(std::count(asked.begin(), asked.end(), name));
  }

  std::vector<std::string> asked;
  // Files served by name (the icon list among them when set).
  std::map<std::string, std::string> files;
  // The feature profile served as bmd::FixtureFeatureProfileResource(); none
  // while empty.
  std::string profile;
  std::vector<std::pair<int32_t, int32_t>> bundles;
  std::vector<std::pair<int32_t, std::string>> timeouts;
};

class MapViewThemesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const MapViewInitParam param = maptest::SameThreadViewInit(kThemesEngineId, 0, kThemesSide, kThemesSide);
    view_ = maptest::MakeTestView(param, &resources_, &posts_);
    style_ = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
    map().parts().styling.setMapStyle(style_.Get());
    map().setMapViewProxy(&host_);
    op_ = std::make_unique<style_cloud::CZvCloudResUpdateOperator>(nullptr, nullptr);
    style_->setCloudResUpdateOperator(op_.get());
    EventTrackManager::Instance().setSink([this](const BehaviorLogRecord& record) { records_.push_back(record); });
  }
  void TearDown() override {
    EventTrackManager::Instance().setSink(nullptr);
    if (style_) style_->setCloudResUpdateOperator(nullptr);
    map().setMapViewProxy(nullptr);
    view_ = nullptr;
    style_ = nullptr;
    op_.reset();
  }
  CMapView& map() { return view_->getMapView(); }
  static MapThemeParameter Theme(const char* id, const char* path, int32_t mode) {
    MapThemeParameter theme;
    theme.themeId = id;
    theme.resPath = path;
    theme.storageMode = mode;
    return theme;
  }

  ThemesPosts posts_;
  ThemesHost host_;
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
  vitrel::SmartPtr<CMapStyle> style_;
  std::unique_ptr<style_cloud::CZvCloudResUpdateOperator> op_;
  std::vector<BehaviorLogRecord> records_;
};

// A built-in file as the host ships it (a zlib stream).
std::string ThemesDeflate(const std::string& text) {
  uLongf length = compressBound(text.size());
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  out.resize(length);
  return out;
}

// The first style load: its preparation steps load the built-in style
// rules the host ships into the view's style framework, with the version
// of their file; the base style then decides the runtime theme, whose
// materials follow. Run again (a later first load of the same style), the
// steps post the rules only for a new version and load the runtime theme's
// materials again.
TEST_F(MapViewThemesTest, TheFirstStyleLoadLoadsTheShippedRulesAndMaterials) {
  host_.files["styleiconslist.data"] = "2\r\nstyle_rule_25_120.data\r\nstyle_material_25_130.data\r\n";
  host_.files["style_rule_25_120.data"] = ThemesDeflate("rules");
  host_.files["style_material_25_130.data"] = ThemesDeflate("materials");
  // A second view, made as the controller makes one: its style and host
  // before its map state and resources.
  DeviceAttr attr;
  const MapViewInitParam param = maptest::SameThreadViewInit(kThemesEngineId + 1, 0, kThemesSide, kThemesSide);
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> second = vitrel::SmartPtr<MapBaseViewImpl>::Adopt(
      new MapBaseViewImpl(nullptr, &attr, &param, &resources, &posts_, nullptr, nullptr));
  vitrel::StateMachine* states = second->GetFramework()->GetStateMachine();
  if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
  CMapView& view = second->getMapView();
  vitrel::SmartPtr<CMapStyle> style = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
  view.parts().styling.setMapStyle(style.Get());
  view.setMapViewProxy(&host_);
  ASSERT_EQ(2, style->GetStyleIconsList());
  ASSERT_TRUE(style->SetConfigTable("config_1_25"));
  std::string document;
  view.parts().setup.InitMapStateAndRes(document);
  ASSERT_TRUE(view.parts().resources.isReady());

  EXPECT_EQ(2, style->getPrepareCount());
  EXPECT_TRUE(style->isFinished());
  const std::map<int32_t, CMapStyle::PostedStyle>& posted = style->getPostedStyles();
  ASSERT_EQ(1u, posted.count(style_service::kStyleTypeRule));
  ASSERT_EQ(1u, posted.count(style_service::kStyleTypeMaterial));
  EXPECT_EQ(120u, posted.at(style_service::kStyleTypeRule).version);
  EXPECT_EQ(130u, posted.at(style_service::kStyleTypeMaterial).version);
  EXPECT_EQ(120u, style->GetStyleVersion(style_service::kStyleTypeRule));
  EXPECT_EQ(1, host_.count("style_rule_25_120.data"));
  EXPECT_EQ(1, host_.count("style_material_25_130.data"));

  // Again: the rules of the version the view holds are read but not posted;
  // the materials are loaded again.
  const int32_t count = style->getPostedCount();
  EXPECT_FALSE(style->prepareStyle());
  EXPECT_EQ(count, style->getPostedCount());
  EXPECT_EQ(2, host_.count("style_rule_25_120.data"));
  EXPECT_TRUE(style->prepareResources());
  EXPECT_EQ(count + 1, style->getPostedCount());
  EXPECT_EQ(2, host_.count("style_material_25_130.data"));
  view.setMapViewProxy(nullptr);
  view.parts().styling.setMapStyle(nullptr);
  second = nullptr;
}

TEST_F(MapViewThemesTest, ACustomPathThemeSwitchesOnceAndAgainIsOnlyRecorded) {
  map().parts().styling.getThemes()->setMapTheme(Theme("", "/x", kThemeStorageCustomPath));
  EXPECT_TRUE(records_.empty());
  EXPECT_EQ(nullptr, op_->findTheme(""));

  map().parts().styling.getThemes()->setMapTheme(Theme("night", "/data/night", kThemeStorageCustomPath));
  style_cloud::CZvResThemeBase* night = op_->findTheme("night");
  ASSERT_NE(nullptr, night);
  EXPECT_EQ("/data/night/", night->path());
  EXPECT_EQ(kThemeStorageCustomPath, night->kind());
  EXPECT_EQ("night", style_->GetCurrentThemeId());
  // The view's first theme is recorded; the ready theme's icon list is
  // read.
  ASSERT_EQ(1u, records_.size());
  EXPECT_EQ(kThemesEngineId, records_[0].engineId);
  EXPECT_NE(std::string::npos, records_[0].third.find("\"skinStyle\":\"night\""));
  EXPECT_EQ(1, host_.count("styleiconslist.data"));

  // The same theme at the same place: nothing is recorded or reloaded.
  map().parts().styling.getThemes()->setMapTheme(Theme("night", "/data/night/", kThemeStorageCustomPath));
  EXPECT_EQ(1u, records_.size());
  EXPECT_EQ(1, host_.count("styleiconslist.data"));
  // Another path switches again.
  map().parts().styling.getThemes()->setMapTheme(Theme("day", "/data/day", kThemeStorageCustomPath));
  EXPECT_EQ(2u, records_.size());
  EXPECT_NE(std::string::npos, records_[1].third.find("\"skinFrom\":\"night\""));
  EXPECT_EQ(2, host_.count("styleiconslist.data"));
}

TEST_F(MapViewThemesTest, AReadyThemeAnswersAtOnceAndAnUnansweredRequestTimesOutAfterSixSeconds) {
  map().parts().styling.getThemes()->setMapTheme(Theme("night", "/data/night", kThemeStorageCustomPath));
  posts_.posts.clear();
  EXPECT_EQ(kThemeCallbackReady, map().parts().styling.getThemes()->requestThemeRes("night", kThemesRequestId, "cb"));
  EXPECT_TRUE(posts_.posts.empty());
  // A path theme asked for stays as it was.
  EXPECT_EQ("/data/night/", op_->findTheme("night")->path());

  // A cloud theme without its bundle: the host is asked and the request
  // waits for its answer.
  EXPECT_EQ(kThemeCallbackWaiting,
            map().parts().styling.getThemes()->requestThemeRes("summer", kThemesRequestId, "cb"));
  ASSERT_NE(nullptr, op_->findTheme("summer"));
  EXPECT_FALSE(host_.bundles.empty());
  ASSERT_EQ(1u, posts_.posts.size());
  EXPECT_EQ(static_cast<unsigned long>(kThemeResourceTimeoutMs), posts_.posts[0].delay);
  EXPECT_TRUE(host_.timeouts.empty());
  posts_.posts[0].task();
  ASSERT_EQ(1u, host_.timeouts.size());
  EXPECT_EQ(std::make_pair(kThemesEngineId, std::string("summer#7")), host_.timeouts[0]);
  // A timeout reports once.
  posts_.posts[0].task();
  EXPECT_EQ(1u, host_.timeouts.size());
}

TEST_F(MapViewThemesTest, CloudShaderCallsWithoutAUsableBundleDoNothing) {
  map().parts().config.triggerCloudShaderResDownload();
  EXPECT_TRUE(host_.bundles.empty());
  map().parts().styling.getThemes()->loadCloudShaderRes();
  EXPECT_FALSE(map().parts().styling.getThemes()->isCloudShaderResReady());
}

// The view's own feature profile: loaded from the host through the view's
// style as soon as it is named (the name and the suffix 25), into the
// view's feature-profile controller; a name the host does not serve keeps
// what was loaded.
TEST_F(MapViewThemesTest, TheViewsFeatureProfileLoadsFromTheHostWhenNamed) {
  CZvOrvoFramework* framework = map().getFramework();
  ASSERT_NE(nullptr, framework);
  auto* profile = framework->GetControlerRegistry()->FindAs<maco::FeatureProfileControler>(kControlerFeatureProfile);
  ASSERT_NE(nullptr, profile);
  host_.profile = bmd::EncodeFixtureFeatureProfile();
  const std::string resource = bmd::FixtureFeatureProfileResource();
  MapViewThemes* themes = map().parts().styling.getThemes();
  EXPECT_EQ(0u, profile->GetContainers().Size());

  themes->setFeatureProfileName(bmd::kFixtureFeatureProfileName);
  EXPECT_EQ(bmd::kFixtureFeatureProfileName, themes->featureProfileName());
  EXPECT_EQ(1, host_.count(resource));
  EXPECT_EQ(1u, profile->GetContainers().Size());
  EXPECT_NE(nullptr, profile->GetContainers().FindRecord(maco::kFeatureTypePostProcess, 0, 0, 0, 16));

  themes->setFeatureProfileName("unserved");
  EXPECT_EQ(1, host_.count("unserved_25"));
  EXPECT_EQ(1u, profile->GetContainers().Size());
}

}  // namespace
}  // namespace veld
