// The frame's timing probes as the framework runs them: a layout pass and a
// scene update record their keys (and every laid-out node its id) in the
// framework's timing-profile registry while the probes are on, and nothing
// while they are off.
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "render/base/breadcrumb.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using vitrel::Framework;
using vitrel::LayoutNode;
using vitrel::SmartPtr;
using vitrel::TimingProbe;
using vitrel::TimingProbeStats;

class FrameTimingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    for (int32_t id : {41, 42}) {
      SmartPtr<LayoutNode> node = SmartPtr<LayoutNode>::Adopt(new LayoutNode());
      node->SetId(id);
      ASSERT_NE(framework_.GetLayoutTree()->AddNode(node.Get(), nullptr), INT_MAX);
    }
  }
  void TearDown() override {
    TimingProbe::SetLevel(0);
    framework_.Uninit();
  }

  void RunFrame() {
    framework_.GetSceneManager()->Update();
    framework_.GetLayoutTree()->Layout();
  }
  // Keys and counts in the framework's registry.
  std::vector<std::pair<int32_t, int64_t>> Counts() {
    std::vector<std::pair<int32_t, int64_t>> counts;
    for (const auto& entry : framework_.GetTimingProfileRegistry()->Snapshot()) {
      counts.emplace_back(entry.first, entry.second.count);
    }
    return counts;
  }

  Framework framework_;
};

TEST_F(FrameTimingTest, PassesAndNodesRecordWhileTheProbesAreOn) {
  RunFrame();
  EXPECT_TRUE(Counts().empty()) << "off by default";

  TimingProbe::SetLevel(vitrel::kProbeLevelPass);
  RunFrame();
  RunFrame();
  using Counted = std::vector<std::pair<int32_t, int64_t>>;
  EXPECT_EQ(Counts(), (Counted{{vitrel::kProbeSceneUpdate, 2},
                               {vitrel::kProbeLayout, 2},
                               {vitrel::kProbeLayoutFirstHalf, 2},
                               {vitrel::kProbeLayoutSecondHalf, 2}}));

  // The node level adds every laid-out node under its id (the tree's root
  // has id -1).
  TimingProbe::SetLevel(vitrel::kProbeLevelNode);
  RunFrame();
  EXPECT_EQ(Counts(), (Counted{{-1, 1},
                               {41, 1},
                               {42, 1},
                               {vitrel::kProbeSceneUpdate, 3},
                               {vitrel::kProbeLayout, 3},
                               {vitrel::kProbeLayoutFirstHalf, 3},
                               {vitrel::kProbeLayoutSecondHalf, 3}}));
  TimingProbeStats pass;
  TimingProbeStats first;
  TimingProbeStats second;
  ASSERT_TRUE(framework_.GetTimingProfileRegistry()->Read(vitrel::kProbeLayout, &pass));
  ASSERT_TRUE(framework_.GetTimingProfileRegistry()->Read(vitrel::kProbeLayoutFirstHalf, &first));
  ASSERT_TRUE(framework_.GetTimingProfileRegistry()->Read(vitrel::kProbeLayoutSecondHalf, &second));
  EXPECT_GE(pass.total_micros, first.total_micros + second.total_micros) << "the pass holds its halves";

  TimingProbe::SetLevel(0);
  RunFrame();
  EXPECT_EQ(Counts().size(), 7u);
  EXPECT_EQ(Counts()[0].second, 1) << "nothing more while off";
}

}  // namespace
