/*
 * Runs the style load task against a test view, an update store and a fake host, and checks its
 * final state, what it requests and what reaches the host. A run asks the view's operator for the
 * theme's custom bundle: a missing one is created and requested, an unready one fails the load,
 * and a ready one lets the style service pass the style data to the host. The tests therefore
 * share one order: operator, view and service first, then a run that makes the request, then,
 * where needed, the downloaded package and a second run.
 */
#include "style/cloud/style_load_async_task.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/tests/cloud_update_test_support.h"
#include "style/service/style_service_constants.h"
#include "style/service/tests/fake_style_host.h"

namespace style_cloud {
namespace {

using cloud_update_test::DownloadedMessage;
using cloud_update_test::UpdateStoreFixture;
using cloud_update_test::UpdateTestView;
using cloud_update_test::WriteUpdatePackage;

// A style host that takes custom style data.
class StyleLoadHost : public style_test::FakeStyleHost {
 public:
  bool SetCustomStyleData(const uint8_t* buffer, int32_t length, int32_t styleType, uint16_t customKey,
                          uint64_t /*version*/, uint32_t /*nameHash*/, bool /*customTheme*/) override {
    // The bytes are copied into a string, so a test can compare them after the load has finished
    // with its buffer.
    taken.push_back({styleType, customKey, std::string(reinterpret_cast<const char*>(buffer), length)});
    return true;
  }
  struct Taken {
    int32_t styleType;
    uint16_t key;
    std::string data;
  };
  std::vector<Taken> taken;
};

// A style service whose skin names "style_0_25" as every base style.
class StyleLoadService : public COrvoSrvStyleBase {
 public:
  explicit StyleLoadService(style_service::IStyleServiceHost* host) : COrvoSrvStyleBase(host, 9) {}

 protected:
  bool FindStyleFileName(int32_t, int32_t, int32_t, int32_t styleType, uint32_t, std::string* name) override {
    // Only the base type gets a file name, so a successful load hands the host one style and the
    // tests can expect a single entry in `taken`.
    if (styleType != style_service::kStyleTypeBase) return false;
    *name = "style_0_25";
    return true;
  }
};

// Runs one task for `view` and drops it; its final state.
int32_t RunStyleLoad(UpdateTestView* view, int32_t styleMgrType, uint16_t key) {
  // The smart pointer holds the task until the function returns, so the state is read before the
  // task is released.
  auto task = vitrel::MakeSmart<CZvStyleLoadAsyncTask>(view, styleMgrType, key, 0);
  task->Run();
  return task->state();
}

// The first run for key 7 must create the bundle of resource type 107 and request it, without
// touching the host or the scenes. The second run finds that bundle still empty.
TEST(StyleLoadAsyncTaskTest, MissingCustomBundleIsCreatedAndRequested) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  UpdateTestView view(&op, 9, false);
  StyleLoadHost host;
  // A style loaded while the bundle is not ready would reach the host.
  StyleLoadService service(&host);
  view.service = &service;

  EXPECT_EQ(kStyleLoadBundleRequested, RunStyleLoad(&view, 1, 7));
  auto* theme = static_cast<CZvCloudResTheme*>(op.findTheme(kCloudDefaultThemeId));
  CZvCloudResBundle* bundle = theme->findBundle(107);
  ASSERT_NE(nullptr, bundle);
  EXPECT_EQ("custom_bundle_7_", bundle->config().dbPrefix);
  EXPECT_EQ("orvo_bundle_cloud_map_res_7", bundle->config().bundleName);
  EXPECT_EQ(3u, bundle->config().maxRequestTimes);
  EXPECT_EQ(1u, bundle->isDynamic());
  const auto request = view.proxy.lastOf(107);
  // lastOf returns reqId 0 when nothing was recorded, so a non-zero id proves that a request for
  // type 107 was made.
  EXPECT_NE(0, request.reqId);
  EXPECT_EQ(MapCloudResourceRequestParam::kReqModeExplicit, request.reqMode);
  EXPECT_TRUE(host.taken.empty());
  EXPECT_TRUE(view.sceneOps().empty());
  // Odd style manager types report the state of key 0x100000000 | k.
  ASSERT_EQ(1u, view.loadStates().size());
  EXPECT_EQ(0x100000007ull, view.loadStates()[0].first);
  EXPECT_EQ(kStyleLoadBundleRequested, view.loadStates()[0].second);

  // The bundle exists now but serves nothing yet: the load fails, and an
  // even type reports nothing.
  EXPECT_EQ(kStyleLoadFailed, RunStyleLoad(&view, 2, 7));
  // The count is still the 1 left by the first run, which shows that the run with type 2 added no
  // report.
  EXPECT_EQ(1u, view.loadStates().size());
  EXPECT_TRUE(host.taken.empty());
}

TEST(StyleLoadAsyncTaskTest, MissingCollaboratorsEndTheTaskQuietly) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  StyleLoadHost host;
  StyleLoadService service(&host);
  // The theme "local" has to exist; otherwise the "path theme" row would only repeat the "no
  // theme" row.
  ASSERT_NE(nullptr, op.getOrCreateTheme("local", 2, store.scratch()));

  struct Case {
    const char* what;
    bool withService;
    bool withOperator;
    const char* runtimeTheme;
    int32_t state;
  };
  // Each row spoils one condition and leaves the others good, so the expected state can be traced
  // to that condition.
  const Case cases[] = {
      {"no style service", false, true, kCloudDefaultThemeId, kStyleLoadNotRun},
      {"no operator", true, false, kCloudDefaultThemeId, kStyleLoadNoTheme},
      {"no theme", true, true, "missing", kStyleLoadNoTheme},
      {"path theme", true, true, "local", kStyleLoadNoTheme},
  };
  for (const Case& c : cases) {
    // A fresh view per row starts with no load states and no requests, so the counts below belong
    // to this row alone.
    UpdateTestView view(&op, 9, false);
    view.service = c.withService ? &service : nullptr;
    view.withOperator = c.withOperator;
    view.runtimeTheme = c.runtimeTheme;
    EXPECT_EQ(c.state, RunStyleLoad(&view, 1, 7)) << c.what;
    ASSERT_EQ(1u, view.loadStates().size()) << c.what;
    EXPECT_EQ(c.state, view.loadStates()[0].second) << c.what;
    EXPECT_TRUE(view.proxy.requests().empty()) << c.what;
  }
  // No bundle was made anywhere.
  EXPECT_EQ(nullptr, static_cast<CZvCloudResTheme*>(op.findTheme(kCloudDefaultThemeId))->findBundle(107));

  // A task without a view reports nothing at all.
  auto task = vitrel::MakeSmart<CZvStyleLoadAsyncTask>(nullptr, 1, 7, 0);
  // Without a view there is nobody to report to, so the task's own state is all that can be
  // checked.
  task->Run();
  EXPECT_EQ(kStyleLoadNotRun, task->state());
}

TEST(StyleLoadAsyncTaskTest, ReadyBundleLoadsTheStyleAndTellsTheScenes) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  UpdateTestView view(&op, 9, false);
  StyleLoadHost host;
  StyleLoadService service(&host);
  // Here the style data has to come out of the downloaded bundle, so the service gets the same
  // operator that processes the download.
  service.SetCloudResOperator(&op);
  view.service = &service;

  // This run creates the bundle and its request; the answer below has to carry that request's
  // bundle name and id.
  ASSERT_EQ(kStyleLoadBundleRequested, RunStyleLoad(&view, 1, 7));
  const auto request = view.proxy.lastOf(107);
  // The host answers with the custom style's package; the view reloads the
  // custom style of key 7 once the bundle switched.
  const std::string zip = store.scratch() + "/custom7.zip";
  // The packaged file is the service's name "style_0_25" plus the package version "20240110" and
  // ".data". Its content is deflated, while the host is expected to receive the plain text.
  ASSERT_TRUE(
      WriteUpdatePackage(zip, "20240110", {{"style_0_25_20240110.data", style_test::Deflate("custom base style")}}));
  op.processCloudResMsg(&view, DownloadedMessage(request.bundleName, "20240110", zip).c_str(), request.reqId, 1);
  ASSERT_EQ(std::vector<bool>{true}, view.answers());
  EXPECT_EQ(std::vector<uint16_t>{7}, view.reloadedKeys());

  EXPECT_EQ(kStyleLoadDone, RunStyleLoad(&view, 1, 7));
  ASSERT_EQ(1u, host.taken.size());
  EXPECT_EQ(style_service::kStyleTypeBase, host.taken[0].styleType);
  EXPECT_EQ(7, host.taken[0].key);
  EXPECT_EQ("custom base style", host.taken[0].data);
  const std::vector<std::pair<int32_t, int32_t>> scenes{{16, 15}, {1, 15}, {30, 15}, {23, 15}};
  // Vectors compare element by element, so the order of the scene operations is checked as well as
  // their values.
  EXPECT_EQ(scenes, view.sceneOps());
  EXPECT_EQ(kStyleLoadDone, view.loadStates().back().second);
}

}  // namespace
}  // namespace style_cloud
