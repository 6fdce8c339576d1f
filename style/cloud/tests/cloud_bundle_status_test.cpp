// A bundle's life after its store exists: the start-up check, requests to
// the host, the switch to a new version, the on-demand list and the reads
// of single resources.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/util/hash_std_string.h"
#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/tests/cloud_test_support.h"
#include "style/cloud/tests/cloud_theme_test_support.h"

namespace style_cloud {
namespace {

constexpr const char* kStatusTheme = "theme_s";
// Store names are this prefix, the version and ".kpz", so version 20240102 lives in
// "main_bundle_20240102.kpz".
constexpr const char* kStatusPrefix = "main_bundle_";

// Gives each test its own store directory and builds bundles over it. Tests first put packages on
// disk with unpack, then let a separate bundle find them through checkStatus or switchResPath, and
// read them back with load and check.
class CloudBundleStatusTest : public ::testing::Test {
 protected:
  CloudBundleStatusTest() : links_(nullptr, env_.loader()), tracker_(&links_) {}

  // Two bundles made for one theme share the stores on disk but not their status, request count or
  // download state. A new bundle serves nothing until checkStatus or switchResPath has succeeded
  // on it.
  std::unique_ptr<CZvCloudResBundle> makeBundle(const std::string& theme = kStatusTheme, uint32_t limited = 0,
                                                uint32_t maxRequests = 255, CloudResRequestTracker* tracker = nullptr) {
    CloudBundleSettings config;
    config.engineVer = kCloudEngineVersion;
    config.rootDir = env_.rootDir();
    config.bundleName = "main";
    config.dbPrefix = kStatusPrefix;
    config.themeID = theme;
    config.resType = 1;
    config.maxRequestTimes = maxRequests;
    return std::make_unique<CZvCloudResBundle>(tracker, 1, config, limited, 0);
  }

  // Unpacks a package of `version` (assets_info of `packageType` bound to
  // `infoVersion`) with `entries` through a bundle of `theme`.
  bool unpack(const std::string& version, std::vector<fsdata_test::ZipEntrySpec> entries,
              const std::string& theme = kStatusTheme, int packageType = 1,
              const std::string& infoVersion = "20240102") {
    // Stored under the key of "assets_info" with a version of its own.
    entries.push_back({"assets_info_1234567890.data", cloud_test::AssetsInfoOf(packageType, infoVersion)});
    // The MD5 list is made last so that it is built from all entries, the assets_info added above
    // included.
    const std::string zip = env_.zipBytes(cloud_test::WithMd5List(entries));
    std::vector<std::string> changed;
    // The bundle that unpacks is a temporary, so only what it wrote to disk reaches the test. A
    // bundle the test already holds keeps serving its old store.
    return makeBundle(theme)->writeBundleDB(reinterpret_cast<const int8_t*>(zip.data()),
                                            static_cast<int32_t>(zip.size()), version, kBundleListStoreName, changed);
  }

  std::string load(CZvCloudResBundle& bundle, const std::string& name, const std::string& prefix, uint64_t* version,
                   bool* readBackup = nullptr) {
    uint8_t* bytes = nullptr;
    uint64_t v = 0;
    // Starts as true, so a false handed back to the test can only have been set by the bundle.
    bool backup = true;
    const int32_t size =
        bundle.loadCloudResource(reinterpret_cast<const int8_t*>(name.c_str()), 1, &bytes, v, backup, prefix);
    // The text is copied before the buffer is freed. The caller owns that buffer, and freeing a
    // null pointer after a failed load does nothing.
    std::string out = size > 0 ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)) : "<none>";
    free(bytes);
    if (version != nullptr) *version = v;
    if (readBackup != nullptr) *readBackup = backup;
    return out;
  }

  bool check(CZvCloudResBundle& bundle, const std::string& name) {
    return bundle.checkCloudResource(reinterpret_cast<const int8_t*>(name.c_str()));
  }

  // The order of these three members matters: links_ takes its loader from env_ and tracker_
  // points at links_, so they are built in this order and destroyed in reverse.
  cloud_test::CloudStoreEnv env_;
  cloud_test::CloudLinks links_;
  CloudResRequestTracker tracker_;
};

TEST_F(CloudBundleStatusTest, StartUpCheckNeedsThisEngineAListedStoreAndTheByPackVersion) {
  struct Case {
    // Each case has a theme of its own, so that a store unpacked for one case is not found by the
    // next.
    const char* theme;
    const char* listText;  // replaces the bundle list's record; null keeps it
    int packageType;
    const char* infoVersion;
    bool ready;
  } cases[] = {
      {"t_good", nullptr, 1, "20240102", true},
      {"t_engine", "engineVer=16.9.0\nversion=20240102\n", 1, "20240102", false},
      {"t_lost", "engineVer=16.10.0\nversion=20240103\n", 1, "20240102", false},  // no store of that version
      {"t_bypack", nullptr, 3, "19990101", false},                                // bound to another by-pack version
      {"t_unsafe", "engineVer=16.10.0\nversion=../t_good/main_bundle_20240102\n", 1, "20240102", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    // Package type 3 is left out here, because its package can be unpacked only while the by-pack
    // version matches, which the next block arranges.
    ASSERT_TRUE(c.packageType == 3 ||
                unpack("20240102", {{"icons_1234567890.data", "ICONS"}}, c.theme, c.packageType, c.infoVersion));
    if (c.packageType == 3) {
      // Unpacked while it matched; the host's resources changed since.
      CZvCloudGlobalUtils::setByPackVersion(c.infoVersion);
      ASSERT_TRUE(unpack("20240102", {{"icons_1234567890.data", "ICONS"}}, c.theme, 3, c.infoVersion));
      // Going back to the usual by-pack version creates the mismatch under test: the store is
      // bound to 19990101 and the setting no longer is.
      CZvCloudGlobalUtils::setByPackVersion(cloud_test::kThemeByPack);
    }
    if (c.listText != nullptr) {
      // Has to follow unpack, which writes the bundle list that this record replaces.
      ASSERT_TRUE(env_.putRecord(c.theme, kBundleListStoreName, 1, c.listText));
    }
    auto bundle = makeBundle(c.theme);
    // The count and download state are set to values other than their defaults, so the zero count
    // and the none state expected below show that a failed check resets them.
    bundle->setRequestCount(4);
    bundle->setDlState(kBundleDLStateCurrent);
    EXPECT_EQ(bundle->checkStatus(), c.ready);
    std::string version;
    EXPECT_EQ(bundle->getLoadedVersion(version), c.ready);
    if (c.ready) {
      EXPECT_EQ(bundle->status(), kBundleStatusReady);
      EXPECT_EQ(version, "20240102");
      EXPECT_EQ(bundle->dbName(), "main_bundle_20240102.kpz");
      EXPECT_EQ(load(*bundle, "icons", "", nullptr), "ICONS");
    } else {
      EXPECT_EQ(bundle->status(), kBundleStatusNotReady);
      EXPECT_EQ(bundle->config().version, "");
      EXPECT_EQ(bundle->dbName(), "");
      EXPECT_EQ(bundle->requestCount(), 0u);
      EXPECT_EQ(bundle->dlState(), kBundleDLStateNone);
      // Not ready: it serves nothing.
      EXPECT_EQ(load(*bundle, "icons", "", nullptr), "<none>");
    }
  }
}

// A false result from checkStatus has two meanings. In the test above it resets the bundle; here,
// with no by-pack version to compare, it leaves a ready bundle ready and its store open, so
// callers must read status() to tell the two apart.
TEST_F(CloudBundleStatusTest, WithoutByPackVersionTheCheckChangesNothing) {
  ASSERT_TRUE(unpack("20240102", {{"icons_1234567890.data", "ICONS"}}));
  auto bundle = makeBundle();
  ASSERT_TRUE(bundle->checkStatus());
  CZvCloudGlobalUtils::setByPackVersion("");
  EXPECT_FALSE(bundle->checkStatus());
  EXPECT_EQ(bundle->status(), kBundleStatusReady);
  EXPECT_EQ(bundle->dbName(), "main_bundle_20240102.kpz");
  // A fresh bundle is not made ready by an old store either.
  auto fresh = makeBundle();
  EXPECT_FALSE(fresh->checkStatus());
  EXPECT_EQ(fresh->status(), kBundleStatusNotReady);
}

// Two separate brakes on requests: the limit, which still counts the call it refuses, and the
// download state, which refuses before anything is counted.
TEST_F(CloudBundleStatusTest, RequestsStopAtTheLimitAndWhileOneIsOpen) {
  cloud_test::RecordingEngineProxy proxy;
  auto limited = makeBundle(kStatusTheme, 1, 3);
  std::vector<int32_t> ids;
  for (int32_t id = 11; id <= 14; ++id) {
    // Ids 11, 12 and 13 use up the limit of three and 14 gets 0. That the second call passes also
    // shows that requireResourceImpl does not itself move the download state to requested, since
    // that state would refuse it.
    ids.push_back(limited->requireResourceImpl(id, 5, &proxy, 1, MapCloudResourceRequestParam::kReqModeExplicit, "v"));
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{11, 12, 13, 0}));
  EXPECT_EQ(limited->requestCount(), 4u);  // the refused call counts too
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].engineId, 5);
  EXPECT_EQ(requests[0].resType, 1);
  EXPECT_EQ(requests[0].bundleName, "main");
  EXPECT_EQ(requests[0].secondText, "");
  EXPECT_EQ(requests[0].reqMode, MapCloudResourceRequestParam::kReqModeExplicit);
  EXPECT_EQ(requests[2].reqId, 13);

  // Requested, received or refused: no request and no count.
  for (MapCloudResBundleDLState state : {kBundleDLStateRequested, kBundleDLStateReceived, kBundleDLStateRefused}) {
    // Cleared each round, so that the empty request list checked below belongs to this state
    // alone.
    proxy.clear();
    auto bundle = makeBundle();
    bundle->setDlState(state);
    EXPECT_EQ(bundle->requireResourceImpl(7, 5, &proxy, 1, 0, ""), 0) << state;
    EXPECT_EQ(bundle->requestCount(), 0u);
    EXPECT_TRUE(proxy.requests().empty());
  }
  // Failed downloads may be asked for again; without a proxy nothing is sent.
  auto failed = makeBundle();
  failed->setDlState(kBundleDLStateDownloadFailed);
  // An accepted call returns the request id it was given, and 0 means that nothing was sent.
  EXPECT_EQ(failed->requireResourceImpl(8, 5, &proxy, 1, 0, ""), 8);
  EXPECT_EQ(failed->requireResourceImpl(9, 5, nullptr, 1, 0, ""), 0);
}

// The old store must outlive the unpacking of the new one and go only with a successful switch, so
// a bundle can be read throughout an update.
TEST_F(CloudBundleStatusTest, SwitchKeepsOnlyTheNewStoreBesideTheListAndOtherBundles) {
  ASSERT_TRUE(unpack("20240102", {{"icons_1234567890.data", "OLD"}}));
  auto bundle = makeBundle();
  ASSERT_TRUE(bundle->checkStatus());
  // A store with another prefix in the same theme directory, to show that the clean-up after a
  // switch removes only stores of this bundle.
  ASSERT_TRUE(env_.putRecord(kStatusTheme, "static_bundle_7.kpz", 9, "other bundle"));
  ASSERT_TRUE(unpack("20240105", {{"icons_1234567891.data", "NEW"}}));
  ASSERT_TRUE(env_.storeExists(kStatusTheme, "main_bundle_20240102.kpz"));

  // Another type or a version that cannot name a store: nothing happens.
  EXPECT_FALSE(bundle->switchResPath("main", "20240105", 2));
  EXPECT_FALSE(bundle->switchResPath("main", "../20240105", 1));
  EXPECT_TRUE(env_.storeExists(kStatusTheme, "main_bundle_20240102.kpz"));
  // Reading the old content shows that the refused switches left the open store in use, not just
  // its file on disk.
  EXPECT_EQ(load(*bundle, "icons", "", nullptr), "OLD");

  ASSERT_TRUE(bundle->switchResPath("main", "20240105", 1));
  EXPECT_FALSE(env_.storeExists(kStatusTheme, "main_bundle_20240102.kpz"));
  EXPECT_TRUE(env_.storeExists(kStatusTheme, "main_bundle_20240105.kpz"));
  EXPECT_TRUE(env_.storeExists(kStatusTheme, kBundleListStoreName));
  EXPECT_TRUE(env_.storeExists(kStatusTheme, "static_bundle_7.kpz"));
  EXPECT_EQ(bundle->dbName(), "main_bundle_20240105.kpz");
  // One, although switchResPath was called three times: the two refused calls are not counted.
  EXPECT_EQ(bundle->config().switchCount, 1u);
  std::string version;
  EXPECT_TRUE(bundle->getLoadedVersion(version));
  EXPECT_EQ(version, "20240105");
  uint64_t resVersion = 0;
  EXPECT_EQ(load(*bundle, "icons", "", &resVersion), "NEW");
  // The resource version comes from the number in the entry name, icons_1234567891.data, and not
  // from the bundle version 20240105.
  EXPECT_EQ(resVersion, 1234567891u);
}

TEST_F(CloudBundleStatusTest, LoadsAndChecksByKeyPrefixAndBuiltInSuffix) {
  // An entry name splits into key and version at its last underscore, so style_25_1234567892.data
  // has the key "style_25". A nested entry takes its top folder as prefix and drops the folders
  // between: dir/sub/icons becomes "dir_icons".
  ASSERT_TRUE(unpack("20240102", {{"icons_1234567890.data", "ICONS"},
                                  {"dir/sub/icons_1234567890.data", "NESTED"},
                                  {"style_25_1234567892.data", "STYLE"},
                                  {"abc_1234567890.data", "ABC"}}));
  auto bundle = makeBundle();
  ASSERT_TRUE(bundle->checkStatus());
  uint64_t version = 0;
  bool readBackup = false;
  EXPECT_EQ(load(*bundle, "icons", "", &version, &readBackup), "ICONS");
  EXPECT_EQ(version, 1234567890u);
  EXPECT_TRUE(readBackup);                                      // left as the caller set it
  EXPECT_EQ(load(*bundle, "icons", "dir", nullptr), "NESTED");  // key of "dir_icons"
  EXPECT_EQ(load(*bundle, "missing", "", nullptr), "<none>");
  uint8_t* bytes = nullptr;
  uint64_t v = 0;
  // This bundle has type 1, so a request for type 2 is refused although the name is stored.
  // Neither this refusal nor the one for a null name sets the output pointer, so there is nothing
  // to free.
  EXPECT_EQ(bundle->loadCloudResource(reinterpret_cast<const int8_t*>("icons"), 2, &bytes, v, readBackup, ""), 0);
  EXPECT_EQ(bundle->loadCloudResource(nullptr, 1, &bytes, v, readBackup, ""), 0);
  EXPECT_EQ(bytes, nullptr);

  // checkCloudResource does not look up names the way loadCloudResource does: "icons" loads above
  // but is not found here, because the check adds "_25" to a name that lacks it.
  const struct {
    const char* name;
    bool found;
  } checks[] = {
      {"abc", false},      // too short, though stored
      {"style_25", true},  // its own key
      {"style", true},     // becomes style_25
      {"icons", false},    // becomes icons_25, not stored
      {"nothing_25", false},
  };
  for (const auto& c : checks) EXPECT_EQ(check(*bundle, c.name), c.found) << c.name;
}

TEST_F(CloudBundleStatusTest, OnDemandListComesWithTheStoreAndServesItsResources) {
  // Each list entry holds a resource name, its version and its source. The first text is the
  // list's own version, which ListText returns and updateOnDemandInfo compares.
  const std::string list = cloud_test::EncodeOnDemandList(
      "20240102", {{"texture_25", "7", "http://127.0.0.1:1/tex"}, {"far_25", "8", "http://127.0.0.1:1/far"}});
  ASSERT_TRUE(unpack(
      "20240102", {{"res_ondemand_25_1234567890.data", cloud_test::ZlibOf(list)}, {"icons_1234567890.data", "ICONS"}}));
  auto bundle = makeBundle(kStatusTheme, 0, 255, &tracker_);
  ASSERT_TRUE(bundle->checkStatus());
  ASSERT_NE(bundle->findOnDemandInfo("texture_25"), nullptr);
  ASSERT_NE(bundle->onDemandRequester(), nullptr);
  EXPECT_EQ(bundle->onDemand().ListText(), "20240102");

  // Not stored yet: asked for (no map data here, so nothing is sent), and
  // the backup read is cut off.
  uint64_t version = 0;
  bool readBackup = true;
  EXPECT_EQ(load(*bundle, "texture_25", "", &version, &readBackup), "<none>");
  EXPECT_FALSE(readBackup);
  EXPECT_FALSE(check(*bundle, "texture"));

  auto entry = bundle->findOnDemandInfo("texture_25");
  // Stands in for a finished download: the record goes under the entry's store key with version 7,
  // the same version the list gives.
  ASSERT_TRUE(env_.putOnDemand(entry->storeKey, cloud_test::VersionedRecord(7, "TEX")));
  // Set above zero so that the zero expected below shows that a successful read clears the
  // failures.
  entry->failCount.store(6);
  EXPECT_EQ(load(*bundle, "texture_25", "", &version, &readBackup), "TEX");
  EXPECT_EQ(version, 7u);
  EXPECT_EQ(entry->state.load(), kOnDemandStateReadFromStore);
  EXPECT_EQ(entry->failCount.load(), 0);
  EXPECT_TRUE(check(*bundle, "texture"));

  // A running request answers nothing; a failed one is not read again.
  entry->state.store(kOnDemandStateRequesting);
  // The record "TEX" is still stored, so here and in the failed case below it is the entry's state
  // alone that stops the read.
  EXPECT_EQ(load(*bundle, "texture_25", "", nullptr), "<none>");
  entry->state.store(kOnDemandStateFailed);
  EXPECT_EQ(load(*bundle, "texture_25", "", nullptr), "<none>");

  auto far = bundle->findOnDemandInfo("far_25");
  // This entry was never loaded, so its count can return to zero only through the reset call.
  far->failCount.store(6);
  bundle->resetOnDemandFailTime();
  EXPECT_EQ(far->failCount.load(), 0);

  // The same version keeps the list; clearing drops list and requester.
  bundle->updateOnDemandInfo("20240102");
  // The same entry object comes back, so an update to the version already held does not rebuild
  // the list or lose the state of its entries.
  EXPECT_EQ(bundle->findOnDemandInfo("texture_25"), entry);
  bundle->clearOnDemandInfo();
  EXPECT_EQ(bundle->findOnDemandInfo("texture_25"), nullptr);
  EXPECT_EQ(bundle->onDemandRequester(), nullptr);
}

TEST_F(CloudBundleStatusTest, RefreshHandsChangedNamesToTheStyleServiceInKindOrder) {
  cloud_test::RecordingStyleService style;
  cloud_test::FakeCloudView view;
  view.style = &style;
  // No store is unpacked and checkStatus is not called: the refresh works from the changed names
  // alone.
  auto bundle = makeBundle();
  bundle->refreshViewStyle(view, {"icons_5_1234567890.data", "style_rule_1234567890.data", "readme.txt",
                                  "style_0_1234567890.data", "navi_cfg_1234567890.data", "group_a_1234567890.data",
                                  "icons_7_1234567890.data", "style_material_1234567890.data"});
  // Each name loses its version and ".data", and readme.txt, which fits no kind, is dropped. The
  // order follows the kind and not the input or the number: icons_5 comes first in the input but
  // fifth here, and style_0 with 4 comes last. Within one kind the input order stays, as icons_5
  // and icons_7 show.
  EXPECT_EQ(style.updates, (std::vector<std::pair<std::string, int32_t>>{{"navi_cfg", 1},
                                                                         {"style_rule", 9},
                                                                         {"style_material", 10},
                                                                         {"group_a", 12},
                                                                         {"icons_5", 13},
                                                                         {"icons_7", 13},
                                                                         {"style_0", 4}}));
}

}  // namespace
}  // namespace style_cloud
