// A road name's candidate boxes built on the collision thread while the
// logic thread selects candidates, applies results, lays the label out and
// reads its glyphs: the collision thread has its own camera copy and boxes
// the copy of the label that the logic thread took when it posted the pass
// (the label itself takes no lock, so any state the copy shared with it
// would race here), and it reads nothing of the view's state table, which
// the logic thread writes between its frames.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_placement.h"
#include "labels/line/tests/line_label_test_camera.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"

namespace {

constexpr int32_t kLevel = 15;
constexpr int32_t kRounds = 300;

TEST(LineLabelItemMtTest, CandidateBoxesOnTheCollisionThreadWhileTheLogicThreadLaysOut) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  auto logicCamera = vitrel::MakeSmart<maco::MapCoreCamera>();
  auto collisionCamera = vitrel::MakeSmart<maco::MapCoreCamera>();
  for (maco::MapCoreCamera* camera : {logicCamera.Get(), collisionCamera.Get()}) {
    line_label_test::SetUpCamera(*camera, 30.0f);
    camera->SetZoomLevel(static_cast<float>(kLevel));
  }
  framework.GetRenderView()->SetCamera(logicCamera.Get(), nullptr);

  auto item = veld::CreateLineLabelFromText("Harbour Lane", static_cast<int32_t>(veld::kLineLabelTypeRoadA));
  ASSERT_TRUE(item);
  item->SetOrigin(line_label_test::kTargetX, line_label_test::kTargetY);
  auto style = vitrel::MakeSmart<line_label_test::OneStyle>(16.0f, 0u, 0u, 0.0f, 0);
  item->Style().styleSet = style;
  item->Style().levelStyle = &style->style;
  item->Style().nextLevelStyle = nullptr;
  ApplyLineLabelLevelStyle(*item, &framework, style->style, 16.0f, 0.0f);
  auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
  group->polyline.points = {-600.0f, 0.0f, 600.0f, 0.0f};
  group->bounds = vitrel::Rectd{line_label_test::kTargetX - 600.0, line_label_test::kTargetY,
                                line_label_test::kTargetX + 600.0, line_label_test::kTargetY};
  for (float x : {-150.0f, 0.0f, 150.0f}) {
    veld::RoadLabelAnchor anchor;
    anchor.point = vitrel::Vector3f(x, 0.0f, 0.0f);
    anchor.availableLength = 600.0f;
    group->levels[kLevel].push_back(group->AnchorCount());
    group->anchors.push_back(anchor);
  }
  auto set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
  ASSERT_TRUE(set->AddGroup(std::move(group), 1));
  item->SetAnchorSet(set);
  const int32_t rect[4] = {0, 0, 512, 512};
  ASSERT_FALSE(item->SelectCandidateAnchors(&framework, logicCamera.Get(), rect, 1, -100.0f));

  // The posted pass: the newest copy waits here for the collision thread.
  std::mutex mailboxLock;
  std::condition_variable mailboxSignal;
  vitrel::SmartPtr<veld::LineLabelItem> posted;
  bool stop = false;
  std::atomic<int32_t> boxed{0};
  std::thread collision([&] {
    std::vector<veld::LabelCandidatePoint> boxes;
    for (;;) {
      vitrel::SmartPtr<veld::LineLabelItem> copy;
      {
        std::unique_lock<std::mutex> lock(mailboxLock);
        mailboxSignal.wait(lock, [&] { return stop || posted; });
        if (!posted) return;
        copy = std::move(posted);
        posted = nullptr;
      }
      boxes.clear();
      // As the line label's collision proxy asks it.
      if (copy->AlongLine().CollectCandidateBoxes(collisionCamera.Get(), &boxes)) boxed.fetch_add(1);
      copy.Reset();
    }
  });
  auto post = [&] {
    vitrel::SmartPtr<veld::LineLabelItem> copy = item->TakeCollisionCopy();
    {
      std::lock_guard<std::mutex> lock(mailboxLock);
      posted = std::move(copy);
    }
    mailboxSignal.notify_one();
  };
  // The copy of the first pass is taken after the layout check sized the
  // glyph arrays that layout needs.
  post();
  EXPECT_TRUE(item->Glyphs().Allocated());
  std::vector<veld::LabelFilterGlyph> glyphs;
  int32_t laidOut = 0;
  for (int32_t round = 0; round < kRounds; ++round) {
    // A host's text scale reaches the view's state table between frames.
    framework.GetStateMachine()->SetFloat(veld::kFloatParamTextScale, round % 2 == 0 ? 1.0f : 1.1f);
    item->SelectCandidateAnchors(&framework, logicCamera.Get(), rect, static_cast<uint32_t>(round + 2), -100.0f);
    post();
    const std::vector<int32_t> candidates = item->Anchors().candidates;
    if (!candidates.empty()) item->ApplyCollisionResult(round % 7 != 3, 1, true, candidates[round % candidates.size()]);
    item->alpha = 1.0f;
    vitrel::LayoutParameter lp(&framework);
    if (item->LayoutWithAlpha(&lp, 1.0f)) ++laidOut;
    item->SetLayoutState(veld::kLabelLayoutStateNone);
    item->AlongLine().GetFilterGlyphs(&glyphs);
  }
  // The last pass is boxed before the collision thread stops.
  post();
  {
    std::unique_lock<std::mutex> lock(mailboxLock);
    stop = true;
  }
  mailboxSignal.notify_one();
  collision.join();
  EXPECT_GT(boxed.load(), 0);
  EXPECT_GT(laidOut, 0);
  item.Reset();
  framework.Uninit();
}

}  // namespace
