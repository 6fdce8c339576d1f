// Show-map statistics with the map core's tiles, states and mode faked: the
// completion times per source, the report and when it is sent.
#include "map_modules/framework/view/frame/show_map_statistics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "render/gles/tests/egl_test_support.h"

namespace veld {
namespace {

class ShowMapTestTiles : public IShowMapTiles {
 public:
  bool hasScene(int32_t guid) override { return scenes.count(guid) != 0; }
  void tiles(int32_t guid, int32_t, std::vector<ShowMapTile>* out) override {
    out->clear();
    auto it = scenes.find(guid);
    if (it != scenes.end()) *out = it->second;
  }
  // One tile in each listed scene, in `state`, ready or not.
  void Set(std::vector<int32_t> guids, bool ready, int32_t state = 4, bool substitute = false) {
    scenes.clear();
    for (int32_t g : guids) {
      ShowMapTile tile;
      tile.hasResource = true;
      tile.resourceState = state;
      tile.ready = ready;
      tile.substituteReady = substitute;
      tile.stateTimes = &times[g];
      scenes[g] = {tile};
    }
  }
  std::map<int32_t, std::vector<ShowMapTile>> scenes;
  std::map<int32_t, std::map<int32_t, uint64_t>> times;
};

class ShowMapStatisticsTest : public ::testing::Test {
 protected:
  ShowMapStatisticsTest() : stats_(5, [this]() { return clock_; }) {
    stats_.bind([this](int32_t id) { return ints_[id]; }, [this]() { return mode_; }, &tiles_);
    stats_.setSender([this](int32_t engineId, const std::string& text) {
      EXPECT_EQ(5, engineId);
      sent_.push_back(text);
    });
    stats_.setScreenSwitch(true);
    stats_.setTileSwitch(true);
  }
  // A reset frame (state 9 set), then the frames without it.
  void ResetFrame() {
    ints_[kShowMapIntReset] = 1;
    stats_.Process();
    ints_[kShowMapIntReset] = 0;
  }

  int64_t clock_ = 1000000;
  std::map<int32_t, int32_t> ints_;
  MapModeState mode_;
  ShowMapTestTiles tiles_;
  std::vector<std::string> sent_;
  ShowMapStatistics stats_;
};

TEST_F(ShowMapStatisticsTest, CompletionTimesPerSourceFromTheReset) {
  // At the reset the scenes hold no tiles yet: the first screen is recorded.
  tiles_.scenes[kShowMapSceneStd];
  tiles_.scenes[kShowMapSceneRoad];
  ResetFrame();
  EXPECT_EQ(kShowMapMeasuring, stats_.state());
  EXPECT_TRUE(stats_.needRecordScreen());
  // Not ready, but with a ready substitute: LOD complete after 40 ms.
  tiles_.Set({kShowMapSceneStd, kShowMapSceneRoad}, false, 4, true);
  clock_ += 40;
  stats_.Process();
  EXPECT_TRUE(stats_.source(0).lodComplete);
  EXPECT_FALSE(stats_.source(0).screenComplete);
  EXPECT_EQ(40u, stats_.source(0).lod.sum);
  EXPECT_EQ(40u, stats_.source(0).firstScreenLod.sum);
  // Ready after 100 ms; the standard tile brings its state times.
  tiles_.Set({kShowMapSceneStd, kShowMapSceneRoad}, true);
  tiles_.times[kShowMapSceneStd] = {{1, 3}, {4, 5}, {5, 10}, {7, 25}, {9, 45}};
  clock_ += 60;
  stats_.Process();
  EXPECT_EQ(kShowMapCompleted, stats_.state());
  EXPECT_EQ(100u, stats_.source(0).completeScreen.sum);
  // Satellite is not waited for outside mode 1.
  EXPECT_FALSE(stats_.source(2).screenComplete);
  EXPECT_TRUE(tiles_.times[kShowMapSceneStd].empty());  // counted once
  std::string text;
  stats_.GetShowMapStr(&text);
  EXPECT_EQ(0u, text.find("mts:(0,0,0)&srcatr:40&srcatrm:40&srcatrc:1&srcatrn:100&srcatrnm:100&srcatrnc:1&src:40&"
                          "srcm:40&srcc:1&stdatr:40&"))
      << text;
  // Tile states: 3, 5, 10, then 25 - 10 = 15, 45 - 25 = 20, and 45 in all.
  EXPECT_NE(std::string::npos, text.find("stdtdl:3&stdtdn:5&stdtl:10&stdte:15&stdtd:20&stdtsum:45&")) << text;
}

TEST_F(ShowMapStatisticsTest, AResetAndCompletionInOneMillisecondRecordNothing) {
  tiles_.Set({kShowMapSceneStd, kShowMapSceneRoad}, true);
  egl_test::LogCollector log;
  ResetFrame();  // completes in the same frame, at the reset time
  EXPECT_EQ(kShowMapCompleted, stats_.state());
  EXPECT_GE(log.Count("Error time=0!!!"), 1);
  EXPECT_EQ(0u, stats_.source(0).completeScreen.count);
}

TEST_F(ShowMapStatisticsTest, SatelliteCountsOnlyInModeOne) {
  mode_.mapMode = 1;
  stats_.Process();
  tiles_.Set({kShowMapSceneStd, kShowMapSceneRoad}, true);
  ResetFrame();
  clock_ += 10;
  stats_.Process();
  EXPECT_EQ(kShowMapMeasuring, stats_.state());  // no satellite scene yet
  tiles_.Set({kShowMapSceneStd, kShowMapSceneRoad, kShowMapSceneSat}, true);
  clock_ += 10;
  stats_.Process();
  EXPECT_EQ(kShowMapCompleted, stats_.state());
  EXPECT_TRUE(stats_.source(2).screenComplete);
}

TEST_F(ShowMapStatisticsTest, ATileInStateTenIsNeitherReadyNorMissing) {
  tiles_.Set({kShowMapSceneStd, kShowMapSceneRoad}, false, kShowMapStateIgnored);
  egl_test::LogCollector log;
  ResetFrame();
  // It is no data for the first-screen check, and nothing waits for it.
  EXPECT_EQ(1, log.Count("CheckIsNotRecordScreen m_isNeedRecordScreenShowMap=1"));
  EXPECT_EQ(kShowMapCompleted, stats_.state());
  // A not-ready tile next to it is waited for.
  tiles_.Set({kShowMapSceneStd, kShowMapSceneRoad}, false, 4);
  tiles_.scenes[kShowMapSceneStd].push_back(tiles_.scenes[kShowMapSceneStd][0]);
  tiles_.scenes[kShowMapSceneStd][0].resourceState = kShowMapStateIgnored;
  ResetFrame();
  clock_ += 10;
  stats_.Process();
  EXPECT_EQ(kShowMapMeasuring, stats_.state());
}

TEST_F(ShowMapStatisticsTest, ModeTwoSendsTheReportOnce) {
  tiles_.Set({kShowMapSceneStd, kShowMapSceneRoad}, true);
  ResetFrame();
  mode_.mapMode = 2;
  stats_.Process();
  ASSERT_EQ(1u, sent_.size());
  EXPECT_EQ(0u, sent_[0].find("mts:(0,0,0)&")) << sent_[0];
  EXPECT_TRUE(stats_.reportSent());
  mode_.mapMode = 0;
  for (int i = 0; i < 3; ++i) stats_.Process();
  mode_.mapMode = 4;
  stats_.Process();
  stats_.OnResumePauseStateChange(kShowMapInactive);
  EXPECT_EQ(1u, sent_.size());
}

TEST_F(ShowMapStatisticsTest, InactiveSendsAndUnmeasuredModesDoNot) {
  stats_.OnResumePauseStateChange(kShowMapInactive);
  EXPECT_EQ(1u, sent_.size());
  ShowMapStatistics other(6, [this]() { return clock_; });
  other.setSender([this](int32_t, const std::string& text) { sent_.push_back(text); });
  MapModeState navi;
  navi.mapMode = 5;
  other.bind([](int32_t) { return 0; }, [navi]() { return navi; }, &tiles_);
  egl_test::LogCollector log;
  other.OnResumePauseStateChange(kShowMapInactive);
  EXPECT_EQ(1u, sent_.size());
  EXPECT_EQ(1, log.Count("MapMode Error, MapMode=5"));
}

}  // namespace
}  // namespace veld
