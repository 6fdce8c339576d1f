// Bundle themes: their bundles, request passes, the unpacking of a
// downloaded package and the update applied on the logic thread.
#include "style/cloud/cloud_res_theme.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_msg_task.h"
#include "style/cloud/tests/cloud_test_support.h"
#include "style/cloud/tests/cloud_theme_test_support.h"

namespace style_cloud {
namespace {

constexpr const char* kThemeDefault = "f_standard";
constexpr const char* kThemeMainName = "orvo_bundle_cloud_map_res";

// The bundle table the update operator builds.
MapBundleConfigTable ThemeTestTable() {
  // Each row is filled by position: type, limited flag, store name prefix, bundle name, request
  // limit and themable flag come first. Types 3 and 4 are limited, type 3 may be asked for 3
  // times, and type 1 alone is themable. A field added in the middle of the config struct would
  // shift these values silently.
  MapBundleConfigTable table;
  table[1] = {1, 0, "main_bundle_", kThemeMainName, 255, 1, 0};
  table[2] = {2, 0, "static_bundle_", "orvo_bundle_cloud_map_static_res", 255, 0, 0};
  table[3] = {3, 1, "earth_bundle_", "orvo_bundle_cloud_map_earth_res", 3, 0, 0};
  table[4] = {4, 1, "shader_bundle_", "orvo_bundle_cloud_shader_light_immersive", 255, 0, 0};
  return table;
}

class CloudResThemeTest : public ::testing::Test {
 protected:
  // The link table is built from the loader of env_, and the tracker keeps the address of links_,
  // so the members must stay declared in the order env_, links_, tracker_. Reordering them would
  // hand over objects that are not constructed yet.
  CloudResThemeTest() : links_(nullptr, env_.loader()), tracker_(&links_) {
    view_.proxy = &proxy_;
    view_.style = &style_;
  }

  // The theme gets a raw pointer to the fixture's tracker. The tests hold the theme in a local, so
  // it is destroyed before the fixture is.
  std::unique_ptr<CZvCloudResTheme> makeTheme(const std::string& id = kThemeDefault) {
    return std::make_unique<CZvCloudResTheme>(id, &tracker_, env_.rootDir(), ThemeTestTable());
  }

  // A downloaded package of `version` for the main bundle.
  MapCloudResMessage download(const std::string& version, std::vector<fsdata_test::ZipEntrySpec> entries) {
    // The info entry has to join the list before WithMd5List runs, so that it is passed through
    // that helper with the other entries. The vector is a by-value copy, so the caller's list
    // stays as it was.
    entries.push_back({"assets_info_1234567890.data", cloud_test::AssetsInfoOf(1, version)});
    MapCloudResMessage message;
    message.bundleName = kThemeMainName;
    message.version = version;
    message.path = env_.zipFile("package_" + version + ".zip", cloud_test::WithMd5List(entries));
    return message;
  }

  std::string load(CZvResThemeBase& theme, uint32_t type, const std::string& name) {
    uint8_t* bytes = nullptr;
    uint64_t version = 0;
    bool readBackup = true;
    const int32_t size = theme.loadCloudResource(reinterpret_cast<const int8_t*>(name.c_str()), type, &bytes, version,
                                                 readBackup, "", nullptr);
    std::string out = size > 0 ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)) : "<none>";
    // The loader's buffer belongs to the caller. It starts as null, and free accepts null, so the
    // failed case needs no branch of its own.
    free(bytes);
    return out;
  }

  cloud_test::CloudStoreEnv env_;
  cloud_test::CloudLinks links_;
  CloudResRequestTracker tracker_;
  cloud_test::RecordingEngineProxy proxy_;
  cloud_test::RecordingStyleService style_;
  cloud_test::FakeCloudView view_;
};

TEST_F(CloudResThemeTest, DefaultThemeHasEveryTableBundleOthersOnlyTheThemableOne) {
  auto standard = makeTheme();
  for (uint32_t type = 1; type <= 4; ++type) ASSERT_NE(standard->findBundle(type), nullptr) << type;
  EXPECT_EQ(standard->findBundle(1)->config().bundleName, kThemeMainName);
  EXPECT_EQ(standard->findBundle(3)->limited(), 1u);
  EXPECT_EQ(standard->findBundle(3)->config().maxRequestTimes, 3u);
  EXPECT_EQ(standard->isPathTheme(), 0);

  auto night = makeTheme("night");
  EXPECT_NE(night->findBundle(1), nullptr);
  for (uint32_t type = 2; type <= 4; ++type) EXPECT_EQ(night->findBundle(type), nullptr) << type;
  // The theme id is appended to the table name, giving "orvo_bundle_cloud_map_res_night". The
  // default theme uses the table name unchanged.
  EXPECT_EQ(night->findBundle(1)->config().bundleName, std::string(kThemeMainName) + "_night");
  EXPECT_EQ(night->findBundle(1)->config().themeID, "night");
  EXPECT_EQ(night->getBundleStatus(1), kBundleStatusNotReady);
  // A type without a bundle has a status of its own, distinct from a bundle that exists but has no
  // store in use yet.
  EXPECT_EQ(night->getBundleStatus(2), kBundleStatusNone);
  EXPECT_EQ(load(*night, 2, "icons"), "<none>");
}

TEST_F(CloudResThemeTest, DynamicBundlesNeedATypeAboveTheBaseAndKeepTheFirstOfAType) {
  auto standard = makeTheme();
  auto night = makeTheme("night");
  MapBundleConfigParams entry;
  entry.bundleName = "custom";
  // The base itself is excluded: 100 is refused and leaves no bundle behind, while 101 is the
  // lowest type accepted.
  entry.resType = 100;
  EXPECT_FALSE(standard->createDyNamicBundle(entry));
  EXPECT_EQ(standard->findBundle(100), nullptr);

  entry.resType = 101;
  ASSERT_TRUE(standard->createDyNamicBundle(entry));
  ASSERT_TRUE(night->createDyNamicBundle(entry));
  CZvCloudResBundle* first = standard->findBundle(101);
  ASSERT_NE(first, nullptr);
  // With no prefix or number in the entry, both are derived from the type: 101 gives the prefix
  // "101_" and the name "custom_101". In another theme the theme id goes before the number, as in
  // "custom_night_101".
  EXPECT_EQ(first->config().dbPrefix, "101_");
  EXPECT_EQ(first->config().bundleName, "custom_101");
  EXPECT_EQ(first->isDynamic(), 1u);
  EXPECT_EQ(night->findBundle(101)->config().bundleName, "custom_night_101");

  entry.resType = 102;
  // An explicit number replaces the type in the name, so type 102 becomes "custom_7", and an
  // explicit prefix is used as given.
  entry.nameNumber = 7;
  entry.dbPrefix = "cs_";
  ASSERT_TRUE(standard->createDyNamicBundle(entry));
  EXPECT_EQ(standard->findBundle(102)->config().bundleName, "custom_7");
  EXPECT_EQ(standard->findBundle(102)->config().dbPrefix, "cs_");

  entry.resType = 101;
  // True means that a bundle of this type exists, not that one was made. The entry now carries the
  // number 7 and the prefix "cs_", yet the bundle made first stays in place and pointers to it
  // remain valid.
  EXPECT_TRUE(standard->createDyNamicBundle(entry));
  EXPECT_EQ(standard->findBundle(101), first);
}

TEST_F(CloudResThemeTest, RequestPassesSkipOpenAndUnreadyLimitedBundlesAndRecordTheRest) {
  auto standard = makeTheme();
  // The caller passes mode 2 and id 0, but neither stands in this first pass. The requests go out
  // in explicit mode with ids of their own, and the return value is the id given to the main
  // bundle.
  const int32_t answer = standard->requireAllBundles(5, &proxy_, 2, "v1", false, 0);
  auto requests = proxy_.requests();
  // Earth and shader are limited and not ready: no request. Nothing was
  // expanded yet, so the pass asks explicitly.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_TRUE(r.resType == 1 || r.resType == 2) << r.resType;
    EXPECT_EQ(r.reqMode, MapCloudResourceRequestParam::kReqModeExplicit);
    EXPECT_EQ(r.engineId, 5);
    // The record must hold the mode that was really sent, not the 2 that was passed in, because
    // the answer is later matched to its request through this record.
    std::shared_ptr<CloudResRequestRecord> record = tracker_.FindRecord(r.reqId);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->themeId, kThemeDefault);
    EXPECT_EQ(record->resType, static_cast<uint32_t>(r.resType));
    EXPECT_EQ(record->reqMode, static_cast<uint32_t>(MapCloudResourceRequestParam::kReqModeExplicit));
    if (r.resType == 1) {
      EXPECT_EQ(answer, r.reqId);
    }
  }
  EXPECT_EQ(standard->findBundle(1)->dlState(), kBundleDLStateRequested);
  EXPECT_EQ(standard->findBundle(3)->dlState(), kBundleDLStateNone);

  // Open requests are skipped even with reset.
  proxy_.clear();
  // Zero is the answer when no request went out for the main bundle.
  EXPECT_EQ(standard->requireAllBundles(5, &proxy_, 2, "v1", true, 0), 0);
  EXPECT_TRUE(proxy_.requests().empty());

  // Once every bundle was expanded the caller's mode and id stand; reset
  // reopens a refused bundle.
  for (uint32_t type = 1; type <= 4; ++type) {
    MapCloudResBundleDLState state = 0;
    std::vector<std::string> names;
    MapCloudResMessage missing;
    // The package does not exist, but the attempt alone marks the bundle as expanded. The refused
    // state is set afterwards so that it is the state the next pass finds.
    missing.path = env_.dir().path() + "/no_such.zip";
    standard->findBundle(type)->expandBundleAndUnzip(&view_, missing, kBundleListStoreName, state, names);
    standard->findBundle(type)->setDlState(kBundleDLStateRefused);
  }
  // Still two requests: the failed expansions made no store ready, so the limited types 3 and 4
  // are passed over again. The caller's id 42 goes to the main bundle and comes back as the
  // answer.
  EXPECT_EQ(standard->requireAllBundles(5, &proxy_, 2, "v2", true, 42), 42);
  requests = proxy_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.reqMode, 2);
    if (r.resType == 1) {
      EXPECT_EQ(r.reqId, 42);
    }
  }
}

TEST_F(CloudResThemeTest, SingleRequestsResetOnAskAndUnknownTypesAskNothing) {
  auto standard = makeTheme();
  standard->findBundle(2)->setDlState(kBundleDLStateRequested);
  EXPECT_EQ(standard->requireBundleResource(9, 5, &proxy_, 2, 11, "", false), 0);
  // Unlike the pass over all bundles, a single request with reset does go out while an earlier one
  // is open. The bundle then returns to the requested state under the new id 9.
  EXPECT_EQ(standard->requireBundleResource(9, 5, &proxy_, 2, 11, "", true), 9);
  EXPECT_EQ(standard->findBundle(2)->dlState(), kBundleDLStateRequested);
  EXPECT_NE(tracker_.FindRecord(9), nullptr);
  EXPECT_EQ(standard->requireBundleResource(10, 5, &proxy_, 77, 11, "", true), 0);
  EXPECT_EQ(proxy_.requests().size(), 1u);
}

TEST_F(CloudResThemeTest, FirstPackageIsUnpackedSwitchedInAskedForAgainAndRefreshesTheView) {
  auto standard = makeTheme();
  ASSERT_NE(standard->requireAllBundles(view_.id, &proxy_, 2, "", false, 0), 0);
  const MapCloudResMessage message =
      download("20240102", {{"icons_5_25_1234567890.data", "ICONS"}, {"navi_cfg_1234567890.data", "CFG"}});
  MapCloudResUpdateMsg update;
  // Unpacking only reports the state and the changed names through the last two arguments. The
  // update message carries them to handleCloudResUpdate, which makes the new store the one that is
  // read, so the two calls must come in this order.
  ASSERT_TRUE(standard->expandThemeAndUnzip(&view_, message, 1, update.downloadState, update.changedNames));
  EXPECT_EQ(update.downloadState, kBundleDLStateCurrent);
  update.success = true;
  // Still not ready until the update is applied.
  EXPECT_EQ(load(*standard, 1, "icons_5_25"), "<none>");
  // Drops the requests of the opening pass, so that what is counted below comes from applying the
  // update.
  proxy_.clear();

  ASSERT_TRUE(standard->handleCloudResUpdate(kThemeMainName, "20240102", &view_, 1, update));
  // The first package of the run: asked for again at once, in mode 14.
  const auto requests = proxy_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].reqMode, MapCloudResourceRequestParam::kReqModeRepeat);
  EXPECT_EQ(requests[0].resType, 1);
  CZvCloudResBundle* main = standard->findBundle(1);
  EXPECT_EQ(main->status(), kBundleStatusReady);
  EXPECT_EQ(main->dlState(), kBundleDLStateCurrent);
  EXPECT_EQ(main->requestCount(), 0u);
  EXPECT_EQ(load(*standard, 1, "icons_5_25"), "ICONS");
  // A name without the built-in suffix is checked with it.
  EXPECT_TRUE(standard->checkCloudResource(reinterpret_cast<const int8_t*>("icons_5"), 1, nullptr));
  // Names reach the style service without the trailing number and extension:
  // "icons_5_25_1234567890.data" arrives as "icons_5_25". The config is announced before the icons
  // although the package lists it second, and the comparison fixes that order.
  EXPECT_EQ(style_.updates, (std::vector<std::pair<std::string, int32_t>>{{"navi_cfg", 1}, {"icons_5_25", 13}}));
  EXPECT_EQ(view_.mainBundleUpdates, 1);

  // A second package is no longer the first: no repeat request; a view on
  // another theme is not refreshed.
  proxy_.clear();
  style_.updates.clear();
  view_.currentTheme = "night";
  view_.runtimeTheme = "night";
  const MapCloudResMessage next = download("20240103", {{"icons_5_25_1234567891.data", "ICONS2"}});
  MapCloudResUpdateMsg second;
  ASSERT_TRUE(standard->expandThemeAndUnzip(&view_, next, 1, second.downloadState, second.changedNames));
  second.success = true;
  ASSERT_TRUE(standard->handleCloudResUpdate(kThemeMainName, "20240103", &view_, 1, second));
  EXPECT_TRUE(proxy_.requests().empty());
  EXPECT_TRUE(style_.updates.empty());
  // The main bundle count rises even for a view on another theme. Only the style updates depend on
  // the theme the view shows.
  EXPECT_EQ(view_.mainBundleUpdates, 2);
  EXPECT_EQ(load(*standard, 1, "icons_5_25"), "ICONS2");
  // Store files are named by prefix and version. Switching to 20240103 removes the file of
  // 20240102.
  EXPECT_FALSE(env_.storeExists(kThemeDefault, "main_bundle_20240102.kpz"));
}

TEST_F(CloudResThemeTest, UnsuccessfulUpdatesKeepTheVersionAndAnswerByTheirState) {
  auto standard = makeTheme();
  MapCloudResUpdateMsg update;
  update.success = false;
  update.downloadState = kBundleDLStateCurrent;  // the version did not change
  // The download state decides the answer when success is false: "current" counts as handled,
  // "failed" does not. In both cases the state is copied to the bundle while its status stays not
  // ready.
  EXPECT_TRUE(standard->handleCloudResUpdate(kThemeMainName, "20240102", &view_, 1, update));
  EXPECT_EQ(standard->findBundle(1)->dlState(), kBundleDLStateCurrent);
  update.downloadState = kBundleDLStateFailed;
  EXPECT_FALSE(standard->handleCloudResUpdate(kThemeMainName, "20240102", &view_, 1, update));
  EXPECT_EQ(standard->findBundle(1)->dlState(), kBundleDLStateFailed);
  EXPECT_EQ(standard->findBundle(1)->status(), kBundleStatusNotReady);
  EXPECT_FALSE(standard->handleCloudResUpdate(kThemeMainName, "20240102", &view_, 77, update));
  EXPECT_TRUE(style_.updates.empty());
  EXPECT_EQ(view_.mainBundleUpdates, 0);
}

TEST_F(CloudResThemeTest, DynamicBundleUpdateReloadsTheCustomStyleOfItsKey) {
  auto standard = makeTheme();
  MapBundleConfigParams entry;
  entry.resType = 107;
  entry.bundleName = "custom";
  ASSERT_TRUE(standard->createDyNamicBundle(entry));
  MapCloudResMessage message = download("20240102", {{"style_0_1234567890.data", "CUSTOM"}});
  // download() fills in the main bundle's name, so it is replaced by the one derived from "custom"
  // and type 107.
  message.bundleName = "custom_107";
  MapCloudResUpdateMsg update;
  ASSERT_TRUE(standard->expandThemeAndUnzip(&view_, message, 107, update.downloadState, update.changedNames));
  update.success = true;
  ASSERT_TRUE(standard->handleCloudResUpdate("custom_107", "20240102", &view_, 107, update));
  // The view is told the key, not the type: 107 less the base of 100 gives 7. Neither the style
  // service nor the main bundle count is touched by a dynamic bundle.
  EXPECT_EQ(view_.customReloads, (std::vector<uint16_t>{7}));
  EXPECT_TRUE(style_.updates.empty());
  EXPECT_EQ(view_.mainBundleUpdates, 0);
  EXPECT_TRUE(env_.storeExists(kThemeDefault, "107_20240102.kpz"));
  EXPECT_EQ(load(*standard, 107, "style_0"), "CUSTOM");
}

TEST_F(CloudResThemeTest, MessageTaskGoesToTheViewsTaskProxy) {
  auto standard = makeTheme();
  // A null message is refused although the view would accept a task at this point.
  EXPECT_FALSE(standard->postMsgProcessTask(&view_, nullptr, 1, 0, 1, 1));
  view_.acceptTasks = false;
  EXPECT_FALSE(standard->postMsgProcessTask(&view_, "[]", 1, 0, 1, 1));
  view_.acceptTasks = true;
  ASSERT_TRUE(standard->postMsgProcessTask(&view_, "[]", 1, 0, 1, 1));
  ASSERT_EQ(view_.tasks.size(), 1u);
  // The task name is the message text "[]" followed by 3, the same number the task reports as its
  // owner.
  EXPECT_EQ(view_.tasks[0]->GetName(), "[]3");
  EXPECT_EQ(view_.tasks[0]->GetKind(), kCloudResMsgTaskKind);
  EXPECT_EQ(view_.tasks[0]->GetOwnerGuid(), 3u);
}

}  // namespace
}  // namespace style_cloud
