// The KML scene: loads and their retries, the hand-over of expanded
// content on the logic thread, messages of other scenes, render-ready
// reports and visibility.
#include "smartmap/scene/smart_kml_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace {

class RecordingSceneHost : public SmartSceneHost {
 public:
  bool isStateFlagOff() override { return flagOff; }
  bool renderReady(uint32_t engineId, const SmartRenderReadyRecord& record) override {
    engines.push_back(engineId);
    reports.push_back(record);
    return true;
  }
  void requireRender(int32_t reason) override { renders.push_back(reason); }
  std::string deviceGrade() override { return "high"; }
  float screenWidth() override { return 512.9f; }
  float screenHeight() override { return 256.2f; }

  bool flagOff = true;
  std::vector<uint32_t> engines;
  std::vector<SmartRenderReadyRecord> reports;
  std::vector<int32_t> renders;
};

SceneConfig CityConfig() {
  SceneConfig config;
  config.sceneKey = "fixture_city";
  config.sceneIdText = "77";
  config.sceneId = 77;
  config.guid = 5;
  config.engineId = 3;
  return config;
}

class KmlSceneTest : public ::testing::Test {
 protected:
  void SetUp() override { scene.bindFramework(view.Framework()); }

  // One logic frame of the scene.
  SmartCullFrame Cull() {
    SmartCullFrame frame;
    frame.framework = view.Framework();
    scene.OnCulling(frame);
    return frame;
  }

  loadtest::LoadView view;
  loadertest::FakeLoaderHost loaderHost;
  RecordingSceneHost host;
  CZvSmartKMLScene scene{CityConfig(), &loaderHost, &host};
};

TEST_F(KmlSceneTest, OpeningLoadsTheSceneAndItsContentIsPublishedAfterTheHandOver) {
  scene.openScene();
  ASSERT_EQ(1u, loaderHost.sent.size());
  EXPECT_EQ(SceneRequestQuery(loadertest::OwnLoad(77, "fixture_city")).substr(0, 40),
            loaderHost.sent[0].paramText.substr(0, 40));
  EXPECT_EQ(std::vector<int32_t>{kSceneRenderReason}, host.renders);
  loaderHost.Answer(loaderHost.nextFlag - 1, 0, loadertest::Envelope(loadertest::ReadCityScene()));
  ASSERT_EQ(1u, view.proxy->tasks.size());
  auto* task = dynamic_cast<CZvSmartMapExpandTask*>(view.proxy->tasks[0].Get());
  ASSERT_NE(nullptr, task);
  EXPECT_EQ(5, task->ownerGuid());
  view.RunAndDrop(0);
  // Nothing reaches the scene before its culling.
  EXPECT_TRUE(scene.grids().empty());
  EXPECT_TRUE(host.reports.empty());

  SmartCullFrame frame = Cull();
  ASSERT_EQ(1u, scene.grids().size());
  EXPECT_TRUE(scene.hasReceivedData());
  EXPECT_FALSE(frame.items.empty());
  ASSERT_EQ(1u, host.reports.size());
  EXPECT_EQ(3u, host.engines[0]);
  EXPECT_EQ(5, host.reports[0].guid);
  EXPECT_EQ("fixture_city", host.reports[0].post);
  EXPECT_TRUE(host.reports[0].fromKml);
  // Later frames publish again without reporting again.
  EXPECT_EQ(frame.items.size(), Cull().items.size());
  EXPECT_EQ(1u, host.reports.size());
}

TEST_F(KmlSceneTest, FailedLoadsAreRetriedFourTimesAndACrcFailureNever) {
  loaderHost.refuse = true;
  scene.loadScenes(false);
  loadtest::LogCapture log;
  for (int frame = 0; frame < 5; ++frame) Cull();
  EXPECT_EQ(5u, loaderHost.sent.size());
  EXPECT_EQ(kSceneRetryLimit, scene.retryCount());
  for (int count = 1; count <= 4; ++count) {
    EXPECT_EQ(1u, log.Count("retry status:6, retrycount:" + std::to_string(count)));
  }

  loadertest::FakeLoaderHost otherHost;
  CZvSmartKMLScene other(CityConfig(), &otherHost, &host);
  other.bindFramework(view.Framework());
  other.loadScenes(false);
  std::string body = loadertest::Envelope("scene");
  body[0] = static_cast<char>(body[0] ^ 1);
  otherHost.Answer(otherHost.nextFlag - 1, 0, body);
  EXPECT_EQ(kLoadStatusReceived, other.loader()->statusOf(77));
  SmartCullFrame frame;
  other.OnCulling(frame);
  EXPECT_EQ(1u, otherHost.sent.size());
  EXPECT_EQ(0, other.retryCount());
}

TEST_F(KmlSceneTest, AHiddenSceneOrAViewInStateFortyFourDoesNothing) {
  loaderHost.refuse = true;
  scene.loadScenes(false);
  bool visible = false;
  scene.UpdateState(kSceneStateVisible, &visible);
  Cull();
  host.flagOff = false;
  visible = true;
  scene.UpdateState(kSceneStateVisible, &visible);
  Cull();
  EXPECT_EQ(1u, loaderHost.sent.size());
  EXPECT_EQ(0, scene.retryCount());
  EXPECT_TRUE(scene.isRenderComplete());
  host.flagOff = true;
  Cull();
  EXPECT_EQ(1, scene.retryCount());
}

TEST_F(KmlSceneTest, MessagesOfOtherScenesAreIgnoredAndAFailedDownloadStillReportsReady) {
  auto grid = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
  scene.onMessage(kSceneMessageParsed, "78", grid);
  scene.onMessage(kSceneMessageDownloadFailed, "other_key", grid);
  EXPECT_TRUE(scene.grids().empty());
  EXPECT_TRUE(host.reports.empty());

  // A bound data source of the scene updates it without a report.
  grid->m_dataSourceId = "1234";
  scene.onMessage(kSceneMessageParsed, "fixture_city", grid);
  EXPECT_EQ(1u, scene.grids().size());
  EXPECT_TRUE(host.reports.empty());

  // A forced load the service refuses reaches the scene as a failed download.
  loaderHost.refuse = true;
  scene.openScene();
  EXPECT_EQ(1u, loaderHost.notices.size());
  Cull();
  ASSERT_EQ(1u, host.reports.size());
  EXPECT_EQ("fixture_city", host.reports[0].post);
  EXPECT_EQ(5, host.reports[0].guid);
}

TEST_F(KmlSceneTest, RenderReadyReportsNeedTheirNumberOfValues) {
  struct Case {
    int32_t type;
    std::vector<std::string> values;
    bool sent;
  };
  const std::vector<Case> cases = {
      {kRenderReadyKmlData, {}, false},
      {kRenderReadyKmlData, {"a", "b", "c"}, false},
      {kRenderReadyKmlData, {"a", "b"}, true},
      {kRenderReadyJsonContent, {"a"}, false},
      {kRenderReadyJsonContent, {"1", "feedback"}, true},
      {2, {"a"}, false},
  };
  for (const Case& c : cases) {
    host.reports.clear();
    scene.notifyRenderReady(c.type, c.values);
    EXPECT_EQ(c.sent ? 1u : 0u, host.reports.size()) << c.type << " " << c.values.size();
  }
  scene.notifyRenderReady(kRenderReadyKmlData, {"post", "feedback"});
  EXPECT_EQ("feedback", host.reports[0].feedback);
  scene.notifyRenderReady(kRenderReadyJsonContent, {"1", "json"});
  EXPECT_EQ("fixture_city", host.reports[1].post);
  EXPECT_FALSE(host.reports[1].fromKml);
}

}  // namespace
}  // namespace smartmap
