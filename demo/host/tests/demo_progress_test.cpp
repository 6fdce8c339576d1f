// What the demo host counts as ready for its screen shot: a road tile only
// once its lines were in the render queues of a frame that has been drawn,
// every other tile once its GPU objects exist, the sky once a drawn frame
// showed its textures settled, the style once a drawn frame had no style
// change blending in; and which logic frame a view's render half drew last.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "demo/host/demo_host.h"
#include "devkit/fixture/fixture_sky.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "map_modules/framework/view_framework/zv_map_resource_provider.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/resources/texture_resource.h"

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

// The sky counts as shown once a drawn frame's commit found its textures
// settled: not while the fog plane's texture is still being made, but once
// the render side gave up on it (it will not come); not while a newly asked
// texture is made, and again once the frame no longer shows it.
TEST(DemoProgressTest, TheSkyIsShownOnceADrawnFrameHadItsTexturesSettled) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.Start();
  vitrel::FrameRecord& record = framework.GetFrameRecord();
  vitrel::StateMachine* states = framework.GetStateMachine();
  ASSERT_NE(nullptr, states);
  states->SetupEntries();
  CZvMapResourceProvider provider;
  provider.SetFramework(&framework);
  provider.SetImageSource([](const std::string& name, std::vector<uint8_t>* bytes) {
    for (int32_t id : bmd::kFixtureSkyIds) {
      std::string png;
      if (name != CZvMapResourceProvider::ImageName(id) || !bmd::MakeFixtureSkyPng(id, &png)) continue;
      bytes->assign(png.begin(), png.end());
      return true;
    }
    return false;
  });
  DemoDrawnFrames drawn;
  ASSERT_TRUE(drawn.Watch(&framework, &provider));
  states->SetInt(vitrel::kIntStateFogType, 2);
  states->SetBool(vitrel::kBoolStateFogPlane, true);
  states->SetInt(vitrel::kIntStateFogPlaneTexture, 1205);
  using State = CZvMapResourceProvider::EntryState;
  // One logic frame asking for the fog texture, then its render half (no
  // render system: the texture cannot be made).
  auto frame = [&](int32_t texture) {
    ++record.logic_frame_count;
    provider.RequireTexture(kMapResourceKindSky, texture);
    framework.CommitFrame(kFrameBudgetMs);
    framework.GetResourceQueue()->Flush();
    framework.GetResourceQueue()->Process(1000);
    framework.DrawFrame(kFrameBudgetMs);
  };

  frame(1205);
  ASSERT_EQ(State::kCreating, provider.GetEntryState(kMapResourceKindSky, 1205));
  EXPECT_FALSE(drawn.SkyShown()) << "the fog texture is still being made";
  int frames = 0;
  while (provider.GetEntryState(kMapResourceKindSky, 1205) == State::kCreating && frames < 20) {
    EXPECT_FALSE(drawn.SkyShown());
    frame(1205);
    ++frames;
  }
  ASSERT_EQ(State::kFailed, provider.GetEntryState(kMapResourceKindSky, 1205));
  EXPECT_TRUE(drawn.SkyShown()) << "the frame that found it failed has been drawn";

  states->SetInt(vitrel::kIntStateFogPlaneTexture, 1206);
  frame(1206);
  EXPECT_FALSE(drawn.SkyShown()) << "a new fog texture is being made";
  // Without the fog plane its texture is not waited for, from the next
  // drawn frame on.
  states->SetBool(vitrel::kBoolStateFogPlane, false);
  ++record.logic_frame_count;
  framework.CommitFrame(kFrameBudgetMs);
  EXPECT_FALSE(drawn.SkyShown()) << "settled, not yet drawn";
  framework.DrawFrame(kFrameBudgetMs);
  EXPECT_TRUE(drawn.SkyShown());

  drawn.Detach();
  framework.Stop();
  framework.Uninit();
}

// The style counts as shown once a drawn frame's commit found no style
// change running: a frame shot while a switched style still blends in shows
// part-way colours, and the blend runs on the wall clock. A second change
// starting after the first ended is waited for again.
TEST(DemoProgressTest, TheStyleIsShownOnceADrawnFrameHadNoStyleChangeRunning) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.Start();
  vitrel::FrameRecord& record = framework.GetFrameRecord();
  vitrel::StateMachine* states = framework.GetStateMachine();
  ASSERT_NE(nullptr, states);
  states->SetupEntries();
  DemoDrawnFrames drawn;
  ASSERT_TRUE(drawn.Watch(&framework));
  auto commit = [&](bool changeRuns) {
    ++record.logic_frame_count;
    states->SetBool(vitrel::kBoolStateTransitionRuns, changeRuns);
    framework.CommitFrame(kFrameBudgetMs);
  };

  EXPECT_FALSE(drawn.StyleShown()) << "nothing committed yet";
  for (int i = 0; i < 3; ++i) {
    commit(true);
    framework.DrawFrame(kFrameBudgetMs);
    EXPECT_FALSE(drawn.StyleShown()) << "the change still blends in, frame " << i;
  }
  commit(false);
  EXPECT_FALSE(drawn.StyleShown()) << "settled, not yet drawn";
  framework.DrawFrame(kFrameBudgetMs);
  EXPECT_TRUE(drawn.StyleShown());
  commit(false);
  framework.DrawFrame(kFrameBudgetMs);
  EXPECT_TRUE(drawn.StyleShown()) << "stays shown while no change runs";

  commit(true);
  framework.DrawFrame(kFrameBudgetMs);
  EXPECT_FALSE(drawn.StyleShown()) << "a new style change started";
  commit(false);
  framework.DrawFrame(kFrameBudgetMs);
  EXPECT_TRUE(drawn.StyleShown());

  drawn.Detach();
  framework.Stop();
  framework.Uninit();
}

}  // namespace
