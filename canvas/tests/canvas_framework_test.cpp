// The frame driver: its settings, what a frame commits (one render object
// holding the submitted commands in order) and what a frame that is not sent
// gives back.
#include "canvas/device/canvas_framework.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_image.h"
#include "map_base/core/node/render_object_commiter.h"

namespace canvas_2d {
namespace {

// Keeps what it is handed, or refuses it.
class KeepingCommiter : public vitrel::RenderObjectCommiter {
 public:
  explicit KeepingCommiter(bool accept)
      : vitrel::RenderObjectCommiter(static_cast<vitrel::Framework*>(nullptr)), accept_(accept) {}
  bool Commit(vitrel::Renderer* render_object) override {
    if (!accept_) return false;
    kept.emplace_back(static_cast<CanvasReplayRenderer*>(render_object));
    return true;
  }
  std::vector<vitrel::SmartPtr<CanvasReplayRenderer>> kept;

 private:
  bool accept_;
};

// Kinds of the commands of a frame, in order: 'p' page, 'i' image.
std::string Kinds(const CanvasFrame& frame) {
  std::string kinds;
  for (const auto& c : frame.commands) kinds += c->executor_type == kCanvasCommandTypePage ? 'p' : 'i';
  return kinds;
}

void RecordAndFlush(Canvas2dContextImpl* ctx) {
  ctx->fillRect(0, 0, 4, 4);
  ctx->renderFlush();
}

void SubmitImage(CanvasDevice* device, int32_t id) {
  vitrel::SmartPtr<ImageCommand> image = vitrel::MakeSmart<ImageCommand>();
  image->Stamp(0, kCanvasCommandTypeImage, kCanvasExecutorIdImage);
  image->image_id = id;
  device->Submit(image);
}

TEST(Canvas2dFrameworkTest, SettingsKeepTheirBounds) {
  Canvas2dFramework framework("settings");
  EXPECT_EQ(framework.Viewport().width, 1);
  framework.SetViewport(0, 0, 0, 0);
  EXPECT_EQ(framework.Viewport().width, 1);
  EXPECT_EQ(framework.Viewport().height, 1);
  framework.SetViewport(5, 6, 100, 1);
  EXPECT_EQ(framework.Viewport().x, 5);
  EXPECT_EQ(framework.Viewport().width, 100);
  EXPECT_EQ(framework.Viewport().height, 1);
  framework.SetDensity(2.0f);
  framework.SetDensity(0.0005f);
  EXPECT_FLOAT_EQ(framework.Density(), 2.0f);
  struct Case {
    bool color, depth, stencil;
    int32_t flags;
  } cases[] = {{true, true, true, 7}, {false, true, true, 6}, {true, false, false, 1}, {false, false, false, 0}};
  for (const Case& c : cases) {
    framework.SetClearContentType(c.color, c.depth, c.stencil);
    EXPECT_EQ(framework.GetClearFlag(), c.flags) << c.color << c.depth << c.stencil;
  }
  // The device the framework made sends through the framework's commands.
  EXPECT_EQ(framework.Device()->Commands(), framework.Commands());
}

TEST(Canvas2dFrameworkTest, AFrameCommitsOneRenderObjectWithTheCommandsInOrder) {
  Canvas2dFramework framework("frames");
  framework.SetViewport(0, 0, 64, 32);
  framework.SetDensity(2.0f);
  CanvasDevice* device = framework.Device();
  Canvas2dContextImpl* ctx = device->GetContext(0);
  RecordAndFlush(ctx);
  SubmitImage(device, 1);
  RecordAndFlush(ctx);
  KeepingCommiter commiter(true);
  EXPECT_TRUE(framework.DrawFrame(&commiter));
  ASSERT_EQ(commiter.kept.size(), 1u);
  EXPECT_EQ(commiter.kept[0]->CommandCount(), 3u);
  EXPECT_EQ(Kinds(commiter.kept[0]->Frame()), "pip");
  EXPECT_EQ(commiter.kept[0]->Frame().viewport.width, 64);
  EXPECT_FLOAT_EQ(commiter.kept[0]->Frame().density, 2.0f);
  EXPECT_EQ(framework.Commands()->PendingCount(), 0u);

  // Nothing submitted since, drawing straight: nothing committed, the
  // density goes to the device at once.
  device->SetOffscreenRatio(0.0f);
  framework.SetDensity(3.0f);
  EXPECT_FALSE(framework.DrawFrame(&commiter));
  EXPECT_EQ(commiter.kept.size(), 1u);
  EXPECT_FLOAT_EQ(device->Density(), 3.0f);
  // With its own target the frame is committed even when empty (it is
  // presented again).
  device->SetOffscreenRatio(1.0f);
  EXPECT_TRUE(framework.DrawFrame(&commiter));
  EXPECT_EQ(commiter.kept.size(), 2u);
}

TEST(Canvas2dFrameworkTest, AFrameNotSentGivesItsPagesBackAndKeepsItsOtherCommands) {
  struct Case {
    const char* name;
    bool with_commiter;
  } cases[] = {{"refused", true}, {"no committer, no render system", false}};
  for (const Case& c : cases) {
    Canvas2dFramework framework("unsent");
    CanvasDevice* device = framework.Device();
    Canvas2dContextImpl* ctx = device->GetContext(0);
    SubmitImage(device, 7);
    RecordAndFlush(ctx);
    KeepingCommiter refusing(false);
    EXPECT_FALSE(framework.DrawFrame(c.with_commiter ? &refusing : nullptr)) << c.name;
    EXPECT_EQ(device->Pool().Size(), 1u) << c.name;
    // The image command goes ahead of what is submitted next; the page was
    // recycled and is taken again.
    SubmitImage(device, 8);
    RecordAndFlush(ctx);
    EXPECT_EQ(device->PagesMade(), 1) << c.name;
    const CanvasFrame& next = framework.TakeFrame();
    ASSERT_EQ(Kinds(next), "iip") << c.name;
    EXPECT_EQ(static_cast<const ImageCommand*>(next.commands[0].Get())->image_id, 7);
    EXPECT_EQ(static_cast<const ImageCommand*>(next.commands[1].Get())->image_id, 8);
    framework.DropFrame();
  }
}

TEST(Canvas2dFrameworkTest, FramesThatNeverRunAreKeptForTheNextOne) {
  Canvas2dFramework framework("unrun");
  Canvas2dContextImpl* ctx = framework.Device()->GetContext(0);
  vitrel::RenderDrawParameter no_render_system;
  KeepingCommiter commiter(true);
  for (int frame = 0; frame < 5; ++frame) {
    RecordAndFlush(ctx);
    ASSERT_TRUE(framework.DrawFrame(&commiter));
    // Drawn without a render system: nothing runs.
    commiter.kept.back()->Render(&no_render_system);
    EXPECT_EQ(commiter.kept.back()->ChainDepth(), frame);
  }
  // Each frame is chained to the one before (which must run first), so
  // neither its render object nor its page is taken for a new frame.
  EXPECT_EQ(framework.PooledRendererCount(), 5u);
  EXPECT_EQ(framework.Device()->PagesMade(), 5);
  for (const auto& r : commiter.kept) EXPECT_FALSE(r->Executed());
  // The chain is bounded: past its bound a new frame starts a new one.
  for (int frame = 5; frame <= kCanvasMaxChainedFrames + 1; ++frame) {
    RecordAndFlush(ctx);
    ASSERT_TRUE(framework.DrawFrame(&commiter));
  }
  EXPECT_EQ(commiter.kept[static_cast<size_t>(kCanvasMaxChainedFrames)]->ChainDepth(), kCanvasMaxChainedFrames);
  EXPECT_EQ(commiter.kept.back()->ChainDepth(), 0);
  // Let go of unrun, the frames give their pages up without running.
  commiter.kept.clear();
}

}  // namespace
}  // namespace canvas_2d
