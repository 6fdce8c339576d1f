#include "map_base/core/keys/frame_context.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/math/camera.h"

namespace {

maco::FrameContext ContextAtZoom(float zoom, int32_t mapState) {
  maco::FrameContext context;
  context.area = maco::MakeVisibleArea(maco::ViewQuad{}, maco::RectD{0, 0, 10, 10}, maco::RectD{}, zoom);
  context.mapState.mapState = mapState;
  return context;
}

// Whatever parameter a cull is given, it reads a context: the published
// one through the map core's parameter, the empty one otherwise.
TEST(FrameContextTest, ParametersWithoutAPublishedContextShowNothing) {
  vitrel::VisitorParameter plain;
  maco::FrameVisitorParameter unset;
  for (const vitrel::VisitorParameter* param :
       {static_cast<const vitrel::VisitorParameter*>(nullptr), static_cast<const vitrel::VisitorParameter*>(&plain),
        static_cast<const vitrel::VisitorParameter*>(&unset)}) {
    const maco::FrameContext& none = maco::GetFrameContext(param);
    for (const maco::FamilyView& family : none.area.families) EXPECT_FALSE(family.known);
    EXPECT_EQ(0, none.area.integerZoom);
    EXPECT_EQ(nullptr, none.camera.Get());
    EXPECT_EQ(0, none.mapState.mapState);
    EXPECT_EQ(&none.area, &maco::GetVisibleArea(param));
  }
  const maco::FrameContext context = ContextAtZoom(12.5f, 22);
  unset.SetFrameContext(&context);
  EXPECT_EQ(&context, &maco::GetFrameContext(&unset));
  // The frame steps leave the context alone.
  unset.BeginFrame();
  unset.PushState(vitrel::VisitorParameter::kSaveAll);
  unset.PopState();
  EXPECT_EQ(&context, &maco::GetFrameContext(&unset));
}

// The framework's scenes get the map core's parameter once a context is
// published: one parameter for the framework's life, pointed at each
// published context; the copies for other threads keep their values and
// share the frame's camera snapshot.
TEST(FrameContextTest, TheFrameworkParameterCarriesThePublishedContextAndCopiesStayPut) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::SceneManager* scenes = framework.GetSceneManager();
  ASSERT_NE(nullptr, scenes);
  EXPECT_EQ(nullptr, maco::GetFrameContext(&framework));
  EXPECT_EQ(nullptr, maco::CopyFrameContext(&framework));
  // Withdrawing before anything was published installs nothing.
  EXPECT_TRUE(maco::SetFrameContext(&framework, nullptr));
  EXPECT_EQ(nullptr, dynamic_cast<maco::FrameVisitorParameter*>(scenes->GetVisitorParameter()));

  maco::FrameContext context = ContextAtZoom(15.0f, 24);
  context.camera = vitrel::MakeSmart<vitrel::Camera>();
  ASSERT_TRUE(maco::SetFrameContext(&framework, &context));
  vitrel::VisitorParameter* installed = scenes->GetVisitorParameter();
  ASSERT_NE(nullptr, dynamic_cast<maco::FrameVisitorParameter*>(installed));
  EXPECT_EQ(&context, maco::GetFrameContext(&framework));
  EXPECT_EQ(&context, &maco::GetFrameContext(installed));
  EXPECT_EQ(&framework, installed->GetFramework());

  const std::shared_ptr<const maco::FrameContext> copy = maco::CopyFrameContext(&framework);
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(&context, copy.get());
  context = ContextAtZoom(3.0f, 0);
  EXPECT_EQ(15, copy->area.integerZoom);
  EXPECT_EQ(24, copy->mapState.mapState);
  ASSERT_NE(nullptr, copy->camera.Get());

  const maco::FrameContext next = ContextAtZoom(9.0f, 1);
  ASSERT_TRUE(maco::SetFrameContext(&framework, &next));
  EXPECT_EQ(installed, scenes->GetVisitorParameter());
  EXPECT_EQ(9, maco::GetVisibleArea(installed).integerZoom);
  ASSERT_TRUE(maco::SetFrameContext(&framework, nullptr));
  EXPECT_EQ(nullptr, maco::GetFrameContext(&framework));
  EXPECT_EQ(0, maco::GetVisibleArea(installed).integerZoom);
  EXPECT_FALSE(maco::SetFrameContext(nullptr, &next));
  framework.Uninit();
}

}  // namespace
