// Configuration scenes: the configuration query and its values, the click
// records it carries (in a real kind-81 store), the callback and local
// answers, retries and their cache permission, and package scenes.
#include "smartmap/scene/smart_config_scene.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "smartmap/service/smart_kv_records.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace {

// A view with fixed answers that end up in the query text, and a log of the render reports. Its
// map centre differs from the locations used in the tests, so mixing up the two would show.
class ViewHost : public SmartSceneHost {
 public:
  bool isStateFlagOff() override { return flagOff; }
  bool renderReady(uint32_t, const SmartRenderReadyRecord& record) override {
    reports.push_back(record);
    return true;
  }
  std::string deviceGrade() override { return "high"; }
  float cameraPitch() override { return 30.0f; }
  float zoom() override { return 15.5f; }
  bool mapCenter(double& longitude, double& latitude) override {
    longitude = 116.25;
    latitude = 39.5;
    return true;
  }

  bool flagOff = true;
  std::vector<SmartRenderReadyRecord> reports;
};

class FakeConfigHost : public SmartConfigHost {
 public:
  bool queryConfig(const veld::DataQueryParam& query, std::vector<veld::DataQueryResult>& results) override {
    // The query is recorded before the refusal is decided, so refused queries count in
    // queries.size() and their text can be inspected.
    queries.push_back(query);
    if (refuse) return false;
    results = local;
    return true;
  }
  void registerConfigObserver() override { ++registrations; }
  fsdata::MapDataLoader* clickStore() override { return store; }
  int32_t checkAdcode(int32_t longitudeE6, int32_t latitudeE6, int32_t level, std::vector<int32_t>& codes) override {
    checked.push_back({longitudeE6, latitudeE6, level});
    // A code is handed out only with status 0, so a failed look-up leaves the list empty, as does
    // an adcode of 0.
    if (adcodeStatus == 0 && adcode != 0) codes.push_back(adcode);
    return adcodeStatus;
  }

  bool refuse = false;
  std::vector<veld::DataQueryResult> local;
  std::vector<veld::DataQueryParam> queries;
  int registrations = 0;
  fsdata::MapDataLoader* store = nullptr;
  int32_t adcodeStatus = 0;
  int32_t adcode = 0;
  std::vector<std::vector<int32_t>> checked;
};

SceneConfig ModeConfig() {
  SceneConfig config;
  config.sceneKey = "mode_2_5";
  config.sceneIdText = "user key";
  config.sceneId = 42;
  config.guid = 9;
  config.engineId = 3;
  config.sceneType = kSceneTypeConfig;
  config.clickStoreName = kSmartClickStoreName;
  return config;
}

// The value of `name` in a query text (still percent-encoded).
std::string QueryValue(const std::string& query, const std::string& name) {
  const std::string key = "&" + name + "=";
  const size_t at = ("&" + query).find(key);
  if (at == std::string::npos) return "<none>";
  const size_t begin = at + key.size() - 1;
  const size_t end = query.find('&', begin);
  return query.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "%20" becomes the single character 32, and i skips the two digits. A "%" with fewer than two
    // characters after it is copied as it stands; two characters that are not hex digits would
    // make std::stoi throw.
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

class ConfigSceneTest : public ::testing::Test {
 protected:
  // The scene is bound but not opened, so a test can still add clicks or change the hosts before
  // the first query goes out.
  void SetUp() override {
    configHost.store = &store;
    scene.bindFramework(view.Framework());
  }

  // One culling pass with a new frame. Retries and the taking over of expanded grids happen in
  // here, so tests call it to move the scene on.
  void Cull() {
    SmartCullFrame frame;
    frame.framework = view.Framework();
    scene.OnCulling(frame);
  }
  void Click(const std::string& key, const std::string& value) {
    store.addConfigDataWithTable(kSmartRecordStoreKind, kSmartClickStoreName, kSmartRecordClickSection, key, value);
  }
  std::vector<std::string> ClickKeys() {
    std::vector<std::string> keys;
    store.getAllConfigKeyWithTable(kSmartRecordStoreKind, kSmartClickStoreName, kSmartRecordClickSection, keys);
    return keys;
  }
  // The click record of the given query, numbered from 0 and refused ones included, decoded to its
  // JSON text. It is empty when no clicks were sent.
  std::string SentClicks(size_t query) {
    return Unescaped(QueryValue(configHost.queries[query].extQuery, "scene_key"));
  }

  loadtest::LoadView view;
  fsdata_test::ScratchProvider scratch;
  fsdata::MapDataConfigManager store{kSmartRecordStoreKind, &scratch.manager()};
  loadertest::FakeLoaderHost loaderHost;
  ViewHost host;
  FakeConfigHost configHost;
  // Declared last because it holds pointers to the three hosts above; it is therefore destroyed
  // before them.
  CZvSmartConfigScene scene{ModeConfig(), &loaderHost, &host, &configHost};
};

TEST_F(ConfigSceneTest, TheQueryCarriesTheViewTheLocationAndItsCode) {
  struct Case {
    const char* name;
    double longitude, latitude, height;
    int32_t lookupStatus;
    bool lookedUp;
    const char* adcode;
  };
  // A position of 999, 999 with height 0 counts as unknown and is not looked up. A height of 2 is
  // enough to cause the look-up, even with 999 still in the coordinates. The code is configured in
  // every case, so "0" comes from the skipped or failed look-up.
  const Case cases[] = {
      {"unknown location", 999.0, 999.0, 0.0, 0, false, "0"},
      {"known location", 116.5, 39.75, 0.0, 0, true, "110105"},
      {"height alone makes it known", 999.0, 999.0, 2.0, 0, true, "110105"},
      {"failed look-up", 116.5, 39.75, 0.0, 3, true, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneConfig config = ModeConfig();
    config.gpsLongitude = c.longitude;
    config.gpsLatitude = c.latitude;
    config.gpsHeight = c.height;
    FakeConfigHost configs;
    configs.adcode = 110105;
    configs.adcodeStatus = c.lookupStatus;
    CZvSmartConfigScene one(config, &loaderHost, &host, &configs);
    one.bindFramework(view.Framework());
    one.openScene();
    ASSERT_EQ(1u, configs.queries.size());
    const veld::DataQueryParam& query = configs.queries[0];
    EXPECT_EQ(c.adcode, QueryValue(query.extQuery, "adcode"));
    ASSERT_EQ(c.lookedUp ? 1u : 0u, configs.checked.size());
    if (c.lookedUp) {
      // Degrees go to the look-up as whole millionths: 116.5 becomes 116500000, and even 999
      // becomes 999000000, which still fits 32 bits.
      EXPECT_EQ(static_cast<int32_t>(c.longitude * 1e6), configs.checked[0][0]);
      EXPECT_EQ(kAdcodeLookupLevel, configs.checked[0][2]);
    }
    EXPECT_EQ(kConfigQueryKind, query.dataType);
    EXPECT_EQ(kConfigQuerySubKind, query.priority);
    EXPECT_EQ(veld::mapdata::kDataQueryForceRead, query.extra.forceBits);
    EXPECT_EQ(1, configs.registrations);
    EXPECT_EQ("3", query.extra.identifier);
    EXPECT_EQ("mode_2_5", query.extra.append_param);
    EXPECT_EQ("high", query.extra.devicegrade);
    EXPECT_FLOAT_EQ(15.5f, query.extra.zoom);
    // Found at position 0, so these parameters open the query in this order. The category is the
    // scene's id text "user key" with its space encoded, not the number 42.
    EXPECT_EQ(0u, query.extQuery.find("smbversion=1610&type=0&category_id=user%20key&"));
    // The centre comes from the view, 116.25 and 39.5, and not from the location in the config.
    EXPECT_EQ("116.250000", QueryValue(query.extQuery, "maplon"));
    EXPECT_EQ("39.500000", QueryValue(query.extQuery, "maplat"));
    EXPECT_EQ("30.000000", QueryValue(query.extQuery, "camerapitch"));
    EXPECT_EQ("", QueryValue(query.extQuery, "scene_key"));
    EXPECT_EQ(kLoadStatusRequested, one.configLoader()->status());
  }
}

TEST_F(ConfigSceneTest, RecordedClicksAreSentOnceAndLeaveTheStoreOnlyWhenTheQueryWasTaken) {
  Click(kClickSceneKeyKey, "K&1");
  Click("a", "3");
  Click("b", "1");
  // A refused query keeps them for the next one.
  configHost.refuse = true;
  scene.openScene();
  EXPECT_EQ(kLoadStatusNone, scene.configLoader()->status());
  // The loader removes clicks only after the host took the query, so the refusal leaves all three
  // entries, the scene key among them.
  EXPECT_EQ(3u, ClickKeys().size());
  // A refusal at status 0 waits for the next load: no retry.
  Cull();
  EXPECT_EQ(1u, configHost.queries.size());

  configHost.refuse = false;
  scene.loadScenes(false);
  ASSERT_EQ(2u, configHost.queries.size());
  EXPECT_EQ(SentClicks(0), SentClicks(1));
  rapidjson::Document sent;
  sent.Parse(SentClicks(1).c_str());
  ASSERT_TRUE(sent.IsObject());
  // The "&" inside the key survives because the record is percent-encoded in the query; unencoded,
  // it would end the value early and the JSON would not parse. The other entries are joined as
  // key:value pairs, here "a:3,b:1".
  EXPECT_STREQ("clickInfo:K&1", sent["mainSceneKey"].GetString());
  EXPECT_STREQ("a:3,b:1", sent["subSceneKey"].GetString());
  EXPECT_TRUE(ClickKeys().empty());

  // A network error, then the retry: nothing left to send.
  scene.configLoader()->NotifySmartConfig("mode_2_5", kLoadStatusRequestFailed, nullptr, 0);
  Cull();
  ASSERT_EQ(3u, configHost.queries.size());
  EXPECT_EQ("", SentClicks(2));
}

TEST_F(ConfigSceneTest, ASceneKeyAloneIsNoClickAndGoes) {
  Click(kClickSceneKeyKey, "K");
  scene.openScene();
  ASSERT_EQ(1u, configHost.queries.size());
  // The parameter is there but empty: without a sub-scene click there is nothing to report. The
  // lone key is still removed, so it cannot be paired with clicks recorded later.
  EXPECT_EQ("", SentClicks(0));
  EXPECT_TRUE(ClickKeys().empty());
}

TEST_F(ConfigSceneTest, FailuresAreRetriedFourTimesAndOnlyTheLastMayBeAnsweredFromTheCache) {
  loadtest::LogCapture log;
  scene.openScene();
  // Under way: the culling neither retries nor asks again.
  Cull();
  EXPECT_EQ(1u, configHost.queries.size());
  // Failures one to four each lead to a retry at the next cull. The fifth finds the limit reached,
  // so there are five queries in all: the first and four retries.
  for (int failure = 0; failure < 5; ++failure) {
    scene.configLoader()->NotifySmartConfig("mode_2_5", kLoadStatusRequestFailed, nullptr, 0);
    EXPECT_EQ(kLoadStatusRequestFailed, scene.configLoader()->status());
    Cull();
  }
  std::vector<bool> forced;
  for (const veld::DataQueryParam& query : configHost.queries)
    forced.push_back((query.extra.forceBits & veld::mapdata::kDataQueryForceRead) != 0);
  // Only the fifth query lacks the force bit. Answering an earlier one from the cache could hide
  // newer configuration, so the cache is left as the last resort.
  EXPECT_EQ((std::vector<bool>{true, true, true, true, false}), forced);
  EXPECT_EQ(kSceneRetryLimit, scene.retryCount());
  // Four registrations against five queries: the observer is not registered for every query.
  EXPECT_EQ(4, configHost.registrations);
  for (int count = 1; count <= 4; ++count) {
    EXPECT_EQ(1u, log.Count("retry status:6, retrycount:" + std::to_string(count)));
  }
}

TEST_F(ConfigSceneTest, TheCallbackOfItsKeyIsExpandedOnceAndReachesTheScene) {
  scene.openScene();
  const std::string body = loadertest::Envelope(loadertest::ReadCityScene());
  const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
  // Another scene's answer changes nothing.
  loaderHost.list.dispatchConfig("other", 0, bytes, static_cast<uint32_t>(body.size()));
  EXPECT_EQ(kLoadStatusRequested, scene.configLoader()->status());
  EXPECT_TRUE(view.proxy->tasks.empty());

  loaderHost.list.dispatchConfig("mode_2_5", 0, bytes, static_cast<uint32_t>(body.size()));
  // The same answer again, while the first is already entrusted to a task: it must not queue a
  // second expansion of the same data.
  loaderHost.list.dispatchConfig("mode_2_5", 0, bytes, static_cast<uint32_t>(body.size()));
  ASSERT_EQ(1u, view.proxy->tasks.size());
  EXPECT_EQ(kLoadStatusEntrusted, scene.configLoader()->status());
  EXPECT_FALSE(scene.configLoader()->awaitingData());
  view.RunAndDrop(0);
  EXPECT_EQ(kLoadStatusExpanded, scene.configLoader()->status());
  // The finished task has only handed the grid over; the scene takes it, and reports to its host,
  // in its next culling pass.
  Cull();
  EXPECT_EQ(1u, scene.grids().size());
  ASSERT_EQ(1u, host.reports.size());
  EXPECT_EQ("mode_2_5", host.reports[0].post);
  // Done: no second request.
  scene.loadScenes(false);
  EXPECT_EQ(1u, configHost.queries.size());
}

TEST_F(ConfigSceneTest, DataThatDoesNotParseIsRetriedAndTheCacheRetryTakesLocalAnswers) {
  scene.openScene();
  std::string broken = loadertest::Envelope(loadertest::ReadCityScene());
  // One flipped bit in the first byte is enough to stop the parse. The loader does not notice on
  // arrival, since parsing happens in the task, so the failure shows only once that task has run.
  broken[0] = static_cast<char>(broken[0] ^ 1);
  scene.configLoader()->NotifySmartConfig("mode_2_5", 0, reinterpret_cast<const uint8_t*>(broken.data()),
                                          static_cast<uint32_t>(broken.size()));
  view.RunAndDrop(0);
  // The task that parsed nothing is gone: a retry.
  EXPECT_EQ(kLoadStatusNotExpanded, scene.configLoader()->status());
  // Uses up retries one to three, queries two to four, and fails each, so that the next cull makes
  // the one retry that may use the cache.
  for (int i = 0; i < 3; ++i) {
    Cull();
    scene.configLoader()->NotifySmartConfig("mode_2_5", kLoadStatusRequestFailed, nullptr, 0);
  }
  // The fourth retry may use the cache: its local answer is expanded at once.
  veld::DataQueryResult local;
  local.errorCode = 0;
  const std::string body = loadertest::Envelope(loadertest::ReadCityScene());
  local.data.assign(body.begin(), body.end());
  configHost.local.push_back(local);
  Cull();
  ASSERT_EQ(5u, configHost.queries.size());
  EXPECT_EQ(0, configHost.queries.back().extra.forceBits & veld::mapdata::kDataQueryForceRead);
  // The cached answer goes the same way as a callback's data, through a task; no NotifySmartConfig
  // call is needed for it.
  ASSERT_EQ(1u, view.proxy->tasks.size());
  view.RunAndDrop(0);
  Cull();
  EXPECT_EQ(1u, scene.grids().size());
}

TEST_F(ConfigSceneTest, ForcedRequestsIgnoreLocalAnswersAndEmptyOrUnqueuedDataFails) {
  veld::DataQueryResult local;
  local.errorCode = 0;
  // The local answer has error code 0 and eight bytes, so it is passed over because the request is
  // forced and not because it is empty or failed.
  local.data.assign(8, 1);
  configHost.local.push_back(local);
  scene.openScene();
  EXPECT_TRUE(view.proxy->tasks.empty());
  EXPECT_TRUE(scene.configLoader()->awaitingData());

  const uint8_t byte = 1;
  // Zero length and a null pointer are both turned down without touching the status, so the loader
  // goes on waiting for the real answer.
  EXPECT_FALSE(scene.configLoader()->ExpandData(&byte, 0));
  EXPECT_FALSE(scene.configLoader()->ExpandData(nullptr, 4));
  EXPECT_EQ(kLoadStatusRequested, scene.configLoader()->status());

  // Without a running task proxy the data cannot be entrusted.
  CZvSmartMapConfigLoader unbound("k", &loaderHost, &configHost);
  // True here means that the bytes were accepted, not that they will be expanded. A caller has to
  // read the status to learn that no task could be queued.
  EXPECT_TRUE(unbound.ExpandData(&byte, 1));
  EXPECT_EQ(kLoadStatusNotExpanded, unbound.status());
}

TEST_F(ConfigSceneTest, ATaskThatRunsAfterItsSceneWentTouchesNothingOfIt) {
  {
    // The scene, its loader and the body text all end with this block while the task stays queued
    // in the proxy. The task must therefore own or share whatever it uses, including the bytes and
    // the status it writes at its end.
    CZvSmartConfigScene gone(ModeConfig(), &loaderHost, &host, &configHost);
    gone.bindFramework(view.Framework());
    gone.openScene();
    const std::string body = loadertest::Envelope(loadertest::ReadCityScene());
    gone.configLoader()->NotifySmartConfig("mode_2_5", 0, reinterpret_cast<const uint8_t*>(body.data()),
                                           static_cast<uint32_t>(body.size()));
    ASSERT_EQ(1u, view.proxy->tasks.size());
  }
  // Runs and ends (writing its status) after the scene and its loader.
  view.RunAndDrop(0);
  EXPECT_TRUE(view.proxy->tasks.empty());
}

TEST_F(ConfigSceneTest, AViewInStateFortyFourNeitherCullsNorRetries) {
  scene.openScene();
  scene.configLoader()->NotifySmartConfig("mode_2_5", kLoadStatusRequestFailed, nullptr, 0);
  // The failed status would normally cause a retry at this cull. With the flag down the pass does
  // nothing, and the retry is not used up either: the count stays 0.
  host.flagOff = false;
  Cull();
  EXPECT_EQ(1u, configHost.queries.size());
  EXPECT_EQ(0, scene.retryCount());
}

TEST(PackageSceneTest, KeepsItsObjectValueAndCloneRegistry) {
  loadertest::FakeLoaderHost loaderHost;
  ViewHost host;
  SceneConfig config = ModeConfig();
  config.sceneType = kSceneTypePackage;
  CZvSmartPackageScene scene(config, &loaderHost, &host);
  // A new package scene has no object, value 0 and no clone registry; the object and the value are
  // then set independently of each other, without a framework or a config host.
  EXPECT_EQ(nullptr, scene.packageObject());
  EXPECT_EQ(0, scene.packageValue());
  EXPECT_EQ(nullptr, scene.cloneRegistry());
  auto object = std::make_shared<SmartPackageObject>();
  scene.setPackageObject(object);
  scene.setPackageValue(4);
  EXPECT_EQ(object, scene.packageObject());
  EXPECT_EQ(4, scene.packageValue());
}

}  // namespace
}  // namespace smartmap
