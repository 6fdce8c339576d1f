/*
 * Runs the update operator over scratch stores with views that are not threaded, so parsing,
 * unpacking and switching are finished when processCloudResMsg returns. A trigger records a
 * request in the operator's table and sends it through the view's proxy. The tests read the
 * request back with lastOf and use its id for the message they feed in, so the trigger has to come
 * first. The update text carries bundle name, version and request id back to handleCloudResUpdate,
 * which looks up the open record by that id. Other tests cover theme creation, presence checks and
 * the walk over devices.
 */
#include "style/cloud/cloud_res_update_operator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_path_theme.h"
#include "style/cloud/tests/cloud_update_test_support.h"

namespace style_cloud {
namespace {

using cloud_update_test::DownloadedMessage;
using cloud_update_test::UpdateStoreFixture;
using cloud_update_test::UpdateTestView;
using cloud_update_test::WriteUpdatePackage;

// Only the pointer type changes and nothing is copied, so the text must live as long as the name
// is in use.
const int8_t* UpdOpName(const char* text) { return reinterpret_cast<const int8_t*>(text); }

TEST(CloudResUpdateOperatorTest, BuildsTheBuiltInTableAndTheDefaultTheme) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  const MapBundleConfigTable& table = op.getBundleConfigTable();
  ASSERT_EQ(4u, table.size());
  EXPECT_EQ("main_bundle_", table.at(1).dbPrefix);
  EXPECT_EQ(1, table.at(1).themable);
  EXPECT_EQ(3u, table.at(3).maxRequestTimes);
  EXPECT_EQ(1u, table.at(4).limited);
  EXPECT_EQ("orvo_bundle_cloud_shader_light_immersive", table.at(4).bundleName);
  EXPECT_EQ('/', op.getRootDir().back());
  // The accessor is static, so this directory is shared by the whole process and not held per
  // operator. The root already ends in a slash, which is why the name is appended without one.
  EXPECT_EQ(op.getRootDir() + "local_cloudres/", CZvCloudGlobalUtils::getLocalCloudResDir());

  // The default theme is there without a call to getOrCreateTheme. The downcast is unchecked, so
  // it may be used only on a theme known to be a cloud theme and not a path theme.
  auto* standard = static_cast<CZvCloudResTheme*>(op.findTheme(kCloudDefaultThemeId));
  ASSERT_NE(nullptr, standard);
  for (uint32_t type = 1; type <= 4; ++type) EXPECT_NE(nullptr, standard->findBundle(type)) << type;
}

TEST(CloudResUpdateOperatorTest, GetOrCreateThemeKeepsCloudThemesAndRefusesUnsafeIds) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  // An id is refused when it is empty, holds a slash or has two dots in a row anywhere, even
  // harmlessly as in "x..y". Refusal is a null result, and no theme is made.
  for (const char* id : {"", "..", "a/b", "../etc", "x..y"}) {
    EXPECT_EQ(nullptr, op.getOrCreateTheme(id, 0, "")) << id;
  }
  CZvResThemeBase* cloud = op.getOrCreateTheme("night", 0, "");
  ASSERT_NE(nullptr, cloud);
  EXPECT_EQ(0, cloud->isPathTheme());
  // A non-default theme has only the themable main bundle.
  EXPECT_NE(nullptr, static_cast<CZvCloudResTheme*>(cloud)->findBundle(1));
  EXPECT_EQ(nullptr, static_cast<CZvCloudResTheme*>(cloud)->findBundle(2));
  // Asking again with kind 1 returns the cloud theme unchanged.
  EXPECT_EQ(cloud, op.getOrCreateTheme("night", 1, "/somewhere"));
  EXPECT_EQ(0, cloud->kind());
  EXPECT_EQ("", cloud->path());

  CZvResThemeBase* path = op.getOrCreateTheme("local", 2, "/a");
  ASSERT_NE(nullptr, path);
  EXPECT_EQ(1, path->isPathTheme());
  // A path theme, unlike a cloud theme, takes over the new kind and path. It is changed in place
  // from kind 2 and "/a" to kind 1 and "/b", so pointers handed out earlier remain good.
  EXPECT_EQ(path, op.getOrCreateTheme("local", 1, "/b"));
  EXPECT_EQ(1, path->kind());
  EXPECT_EQ("/b", path->path());
}

TEST(CloudResUpdateOperatorTest, UpdateTextsAreSplitStrictly) {
  struct Case {
    const char* text;
    bool ok;
    const char* bundle;
    const char* version;
    int32_t id;
  };
  // At least three fields are needed and extra ones are ignored. Bundle name and version may be
  // empty here, but the id must consist of digits alone and fit a signed 32-bit integer:
  // 2147483647 passes and 2147483648 fails. A sign or a trailing letter fails as well.
  const Case cases[] = {
      {"bundle|20240102|12", true, "bundle", "20240102", 12},
      {"bundle|20240102|12|extra", true, "bundle", "20240102", 12},
      {"||7", true, "", "", 7},
      {"bundle|20240102", false, "", "", 0},
      {"bundle", false, "", "", 0},
      {"", false, "", "", 0},
      {"bundle|v|", false, "", "", 0},
      {"bundle|v|12x", false, "", "", 0},
      {"bundle|v|+12", false, "", "", 0},
      {"bundle|v|2147483648", false, "", "", 0},
      {"bundle|v|99999999999", false, "", "", 0},
      {"bundle|v|2147483647", true, "bundle", "v", 2147483647},
  };
  for (const Case& c : cases) {
    CloudResUpdateFields fields;
    ASSERT_EQ(c.ok, CZvCloudResUpdateOperator::parseUpdateText(c.text, &fields)) << c.text;
    // The fields are compared only after a successful parse. Nothing is promised about their
    // content after a failed one.
    if (!c.ok) continue;
    EXPECT_EQ(c.bundle, fields.bundleName) << c.text;
    EXPECT_EQ(c.version, fields.version) << c.text;
    EXPECT_EQ(c.id, fields.requestId) << c.text;
  }
  MapCloudResMessage message;
  message.bundleName = "b";
  message.version = "20240102";
  message.requestId = 42;
  EXPECT_EQ("b|20240102|42", CZvCloudResUpdateOperator::buildUpdateText(message));
  // A host's bundle name holding the separator cannot shift the fields onto
  // another request.
  message.bundleName = "a|b";
  CloudResUpdateFields fields;
  // The separator in the name is replaced, giving "a_b|20240102|42". Left alone, "a|b|20240102|42"
  // would parse without an error as bundle "a", version "b" and request 20240102, with the real id
  // dropped as an extra field.
  ASSERT_TRUE(CZvCloudResUpdateOperator::parseUpdateText(CZvCloudResUpdateOperator::buildUpdateText(message), &fields));
  EXPECT_EQ("a_b", fields.bundleName);
  EXPECT_EQ("20240102", fields.version);
  EXPECT_EQ(42, fields.requestId);
}

TEST(CloudResUpdateOperatorTest, MalformedOrUnknownUpdatesAreRefused) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  UpdateTestView view(&op, 3, false);
  op.triggerCloudResUpdate(kCloudDefaultThemeId, 3, view.engineProxy(), 0, "", false);
  const int32_t reqId = view.proxy.lastOf(1).reqId;
  ASSERT_NE(0, reqId);
  CZvCloudResBundle* bundle = static_cast<CZvCloudResTheme*>(op.findTheme(kCloudDefaultThemeId))->findBundle(1);

  MapCloudResUpdateMsg update;
  // Success is set so that the refusals below are owed to the text and not to a failed download.
  update.success = true;
  update.updateText = "orvo_bundle_cloud_map_res|20240102";  // two fields: a format error
  EXPECT_FALSE(op.handleCloudResUpdate(&view, update));
  update.updateText = "orvo_bundle_cloud_map_res|20240102|999";  // no such request
  EXPECT_FALSE(op.handleCloudResUpdate(&view, update));
  // A version that would leave the theme's directory never becomes a store
  // name.
  update.updateText = "orvo_bundle_cloud_map_res|../../x|" + std::to_string(reqId);
  EXPECT_FALSE(op.handleCloudResUpdate(&view, update));
  EXPECT_EQ(static_cast<uint32_t>(kBundleStatusNotReady), bundle->status());
  // Nothing of the request was consumed by the refusals.
  EXPECT_NE(nullptr, op.getEngineResTable()->FindRecord(reqId));
}

TEST(CloudResUpdateOperatorTest, MessagesWithoutATaskEndTheirRequest) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  UpdateTestView view(&op, 3, false);

  // Unknown request ids do nothing.
  op.processCloudResMsg(&view, "[]", 77, 1);
  EXPECT_TRUE(view.reports().empty());

  op.triggerCloudResUpdate(kCloudDefaultThemeId, 3, view.engineProxy(), 0, "", false);
  const int32_t reqId = view.proxy.lastOf(1).reqId;
  auto record = op.getEngineResTable()->FindRecord(reqId);
  ASSERT_NE(nullptr, record);
  // FindRecord hands out the live record, not a copy, so these edits are seen by the operator when
  // it processes the message. They have to be made before that call.
  record->notifyAsync = 1;
  record->secondText = "second";
  // The view's task proxy refuses the task: the host hears of the failure.
  view.refuseTasks = true;
  op.processCloudResMsg(&view, "[]", reqId, 1);
  ASSERT_EQ(1u, view.reports().size());
  // The report is addressed to engine 3 and carries the request id, a status of 0 for failure and
  // the second text taken from the record.
  EXPECT_EQ(3u, view.reports()[0].first);
  EXPECT_EQ(reqId, view.reports()[0].second.requestId);
  EXPECT_EQ(0, view.reports()[0].second.status);
  EXPECT_EQ("second", view.reports()[0].second.secondText);
  // A request that could not be handed over is closed at once. A later message with the same id
  // would then be treated like the unknown id 77 above.
  EXPECT_EQ(nullptr, op.getEngineResTable()->FindRecord(reqId));
}

TEST(CloudResUpdateOperatorTest, APackageIsUnpackedAndSwitchedInline) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  UpdateTestView view(&op, 4, false);
  ASSERT_NE(nullptr, op.getOrCreateTheme("night", 0, ""));
  // The view has to show the theme being updated. With that in place, the zero main bundle updates
  // checked below are due to the theme not being the default one.
  view.currentTheme = "night";
  op.triggerCloudResUpdate("night", 4, view.engineProxy(), 0, "", false);
  const auto request = view.proxy.lastOf(1);
  ASSERT_NE(0, request.reqId);
  EXPECT_EQ("orvo_bundle_cloud_map_res_night", request.bundleName);

  const std::string zip = store.scratch() + "/night.zip";
  ASSERT_TRUE(WriteUpdatePackage(zip, "20240105", {{"icons_1234567890.data", "NIGHT ICONS"}}));
  op.processCloudResMsg(&view, DownloadedMessage(request.bundleName, "20240105", zip).c_str(), request.reqId, 1);
  EXPECT_EQ(std::vector<bool>{true}, view.answers());
  // 2 stands for ready and 1 for not ready in these status checks.
  EXPECT_EQ(2, op.getBundleStatus("night", 1));
  // The default theme's main bundle did not change: no main-bundle update.
  EXPECT_EQ(0, view.mainBundleUpdates());
  uint8_t* buffer = nullptr;
  uint64_t version = 0;
  bool readBackup = true;
  // 11 is the length of "NIGHT ICONS". The resource is asked for as "icons", without the number
  // and extension it had in the package, and the string below is built from the length because the
  // buffer is raw bytes.
  EXPECT_EQ(11, op.loadThemeResource("night", 1, UpdOpName("icons"), &buffer, version, readBackup, 4, ""));
  EXPECT_EQ("NIGHT ICONS", std::string(reinterpret_cast<char*>(buffer), 11));
  free(buffer);

  // A theme that does not exist here reports its stores on disk: another
  // operator over the same stores finds the night bundle ready, and a
  // theme without stores not ready.
  CZvCloudResUpdateOperator other(&store, nullptr);
  EXPECT_EQ(nullptr, other.findTheme("night"));
  EXPECT_EQ(2, other.getBundleStatus("night", 1));
  EXPECT_EQ(1, other.getBundleStatus("dawn", 1));
  // An id that could not name a theme is answered as not ready, although a ready store for "night"
  // is on disk.
  EXPECT_EQ(1, other.getBundleStatus("../night", 1));
}

TEST(CloudResUpdateOperatorTest, FailedPresenceChecksRequestOnlyLimitedBundles) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  UpdateTestView view(&op, 6, false);
  // checkCloudResource is given only an engine id, so the proxy has to be registered under that id
  // before a check can send anything.
  op.setEngineProxy(6, view.engineProxy());

  // Static bundle (type 2): no request.
  EXPECT_FALSE(op.checkCloudResource(kCloudDefaultThemeId, 2, "road_25", true, 6));
  EXPECT_TRUE(view.proxy.requests().empty());
  // Earth bundle (type 3, limited): one request in mode 11; while it is
  // open no other is made.
  EXPECT_FALSE(op.checkCloudResource(kCloudDefaultThemeId, 3, "earth_25", true, 6));
  EXPECT_FALSE(op.checkCloudResource(kCloudDefaultThemeId, 3, "earth_25", true, 6));
  ASSERT_EQ(1u, view.proxy.requests().size());
  EXPECT_EQ(3, view.proxy.requests()[0].resType);
  EXPECT_EQ(MapCloudResourceRequestParam::kReqModeExplicit, view.proxy.requests()[0].reqMode);
  // Without the request flag nothing is asked.
  EXPECT_FALSE(op.checkCloudResource(kCloudDefaultThemeId, 4, "shader_25", false, 6));
  EXPECT_EQ(1u, view.proxy.requests().size());
  EXPECT_TRUE(op.isLimitedBundle(kCloudDefaultThemeId, 3));
  EXPECT_FALSE(op.isLimitedBundle(kCloudDefaultThemeId, 2));
  EXPECT_FALSE(op.isLimitedBundle("missing", 3));
}

TEST(CloudResUpdateOperatorTest, PathThemesGetNoRequestsBundlesOrTasks) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  UpdateTestView view(&op, 2, false);
  ASSERT_NE(nullptr, op.getOrCreateTheme("local", 2, store.scratch()));
  // Reset is passed as true, so it is the kind of theme and not an open request that stops the
  // trigger.
  op.triggerCloudResUpdate("local", 2, view.engineProxy(), 0, "", true);
  EXPECT_EQ(0, op.requireThemeBundles("local", 2, view.engineProxy(), 0, 0, true));
  op.requestCloudBundleResource("local", 2, view.engineProxy(), 1);
  EXPECT_TRUE(view.proxy.requests().empty());
  MapBundleConfigParams entry;
  // The type lies above the base of 100, so the refusals below do not come from the type. One
  // theme is a path theme and the other does not exist.
  entry.resType = 107;
  EXPECT_FALSE(op.createDynamicBundleByTheme("local", entry));
  EXPECT_FALSE(op.createDynamicBundleByTheme("missing", entry));
  std::string version;
  EXPECT_FALSE(op.getBundleVersion("local", 1, version));
}

// A registry of one device holding two views, one of them inactive.
class UpdOpDevices : public ICloudResDeviceRegistry {
 public:
  // Device 2 alone is known. Other ids give -1 without a visit, while device 2 gives the number of
  // views visited. The counter is raised before the check, so unknown devices are counted too.
  int32_t forEachDeviceView(int32_t deviceId, const std::function<void(ICloudResView&)>& visit) override {
    ++asked;
    if (deviceId != 2) return -1;
    for (ICloudResView* view : views) visit(*view);
    return static_cast<int32_t>(views.size());
  }
  void setViewState(ICloudResView& view, uint32_t state, bool value) override {
    // The change is only noted down and the view itself is left alone, which lets the test count
    // exactly which views were addressed.
    states.push_back({view.engineId(), state, value});
  }
  struct State {
    uint32_t engineId;
    uint32_t state;
    bool value;
  };
  // These pointers are not owned. The views are locals of the test and must outlive the walk over
  // the devices.
  std::vector<ICloudResView*> views;
  std::vector<State> states;
  int32_t asked = 0;
};

TEST(CloudResUpdateOperatorTest, MainBundleStatusReachesEveryActiveView) {
  UpdateStoreFixture store;
  UpdOpDevices devices;
  CZvCloudResUpdateOperator op(&store, &devices);
  UpdateTestView active(&op, 1, false);
  UpdateTestView inactive(&op, 2, false);
  inactive.active = false;
  // The views need the operator's address and the operator needs the registry's, so the registry
  // is created empty and filled last.
  devices.views = {&active, &inactive};
  op.UpdateMainBundleStatus(true);
  // The -1 from devices 0 and 1 does not end the walk, otherwise device 2 would never be reached.
  EXPECT_EQ(9, devices.asked);  // devices 0 to 8
  // The registry visits both views, so leaving out the inactive one is the operator's work.
  ASSERT_EQ(1u, devices.states.size());
  EXPECT_EQ(1u, devices.states[0].engineId);
  EXPECT_EQ(kViewStateMainBundleReady, devices.states[0].state);
  EXPECT_TRUE(devices.states[0].value);
}

}  // namespace
}  // namespace style_cloud
