// What the demo host counts as ready for its screen shot: a road tile only
// once its lines were in the render queues of a frame that has been drawn,
// every other tile once its GPU objects exist; and which logic frame a
// view's render half drew last.
#include <gtest/gtest.h>
#include <stdint.h>

#include "demo/host/demo_host.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace {

using demo_host::DemoDrawnFrames;
using demo_host::DemoGridReady;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int32_t kTileLevel = 14;
constexpr int64_t kLaidOutFrame = 30;
// The render budget of the test's frames in milliseconds.
constexpr int32_t kFrameBudgetMs = 16;

TEST(DemoProgressTest, ARoadTileIsReadyOnlyOnceItsLinesWereInADrawnFrame) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto roads = MakeSmart<gridtest::TestSource>(&framework, nullptr, static_cast<int32_t>(maco::kMapDataRoad));
  auto standard = MakeSmart<gridtest::TestSource>(&framework, nullptr, static_cast<int32_t>(maco::kMapDataStandard));
  auto grid_of = [](gridtest::TestSource* source, int32_t x) {
    auto grid = MakeSmart<commongridtest::FakeGrid>(
        source, maco::MakeGridKeyEx(kTileLevel, x, 1, static_cast<uint32_t>(source->GetDataType()), 0));
    grid->Touch();
    return grid;
  };

  struct Case {
    const char* name;
    bool road;
    int32_t state;
    // Layout passes over the ready tile before the count: none, one
    // (unstyled: its lines not queued yet) or two (queued in the second,
    // kLaidOutFrame).
    int passes;
    int64_t drawn;
    bool ready;
  };
  const Case cases[] = {
      {"road tile waiting for its GPU objects", true, vitrel::kTileQueuedForCreation, 0, kLaidOutFrame, false},
      {"road tile on the GPU, never laid out", true, vitrel::kTileComplete, 0, kLaidOutFrame, false},
      {"road tile on the GPU, its lines not queued yet", true, vitrel::kTileComplete, 1, kLaidOutFrame, false},
      {"road tile laid out in a frame not drawn yet", true, vitrel::kTileComplete, 2, kLaidOutFrame - 1, false},
      {"road tile laid out in the drawn frame", true, vitrel::kTileComplete, 2, kLaidOutFrame, true},
      {"road tile laid out before the drawn frame", true, vitrel::kTileComplete, 2, kLaidOutFrame + 5, true},
      {"road tile without data", true, vitrel::kTileNoData, 0, 0, true},
      {"standard tile on the GPU", false, vitrel::kTileComplete, 0, 0, true},
      {"standard tile being expanded", false, vitrel::kTileHeldByExpansion, 0, kLaidOutFrame, false},
  };
  int32_t x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<commongridtest::FakeGrid> grid = grid_of(c.road ? roads.Get() : standard.Get(), ++x);
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    ASSERT_NE(resource, nullptr);
    resource->SetState(c.state);
    for (int pass = 0; pass < c.passes; ++pass) {
      resource->NoteReadyInLayout(kLaidOutFrame - c.passes + 1 + pass, false);
    }
    EXPECT_EQ(DemoGridReady(grid.Get(), c.drawn), c.ready);
  }
  EXPECT_FALSE(DemoGridReady(nullptr, kLaidOutFrame));
}

// The render half draws the frame published before it began: a frame the
// logic half commits while the render half runs is not counted as drawn.
TEST(DemoProgressTest, TheDrawnFrameIsTheOnePublishedBeforeTheRenderHalfBegan) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.Start();
  vitrel::FrameRecord& record = framework.GetFrameRecord();
  DemoDrawnFrames drawn;
  ASSERT_TRUE(drawn.Watch(&framework));
  EXPECT_TRUE(drawn.Watch(&framework)) << "watching the same framework again is fine";
  EXPECT_EQ(drawn.Drawn(), 0);

  record.logic_frame_count = 7;
  framework.CommitFrame(kFrameBudgetMs);
  EXPECT_EQ(drawn.Drawn(), 0) << "published, not drawn";
  framework.BeginRender(kFrameBudgetMs);
  record.logic_frame_count = 8;
  framework.CommitFrame(kFrameBudgetMs);
  framework.Render();
  framework.EndRender(kFrameBudgetMs);
  EXPECT_EQ(drawn.Drawn(), 7);
  framework.DrawFrame(kFrameBudgetMs);
  EXPECT_EQ(drawn.Drawn(), 8);

  drawn.Detach();
  record.logic_frame_count = 9;
  framework.CommitFrame(kFrameBudgetMs);
  framework.DrawFrame(kFrameBudgetMs);
  EXPECT_EQ(drawn.Drawn(), 8) << "detached: no longer told";
  framework.Stop();
  framework.Uninit();
}

}  // namespace
