/*
 * Exercises the render commands in two stages. The first needs no graphics context: commands are
 * committed into a queue held by the test, and the checks read reference counts, draw order keys
 * and copied rectangles. The second renders the commands directly, without a queue, on a headless
 * EGL surface of 32 by 32 pixels and reads back the GL viewport or pixels. There the order of
 * Render calls carries the meaning: one viewport or scissor object is rendered once to apply its
 * state and again to undo it, while a target has separate begin, end and draw commands.
 */
#include "map_base/core/node/render_commands.h"

#include <GLES3/gl32.h>
#include <string.h>

#include <functional>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/node/render_target_base.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/gles_render_system.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

// --- committing ------------------------------------------------------------------

// A layout parameter whose renderers land in a queue of the test.
struct CollectingParameter {
  // Both queue arguments are the same queue, so a committed renderer is found there whichever of
  // the two the parameter chooses.
  CollectingParameter() { lp.SetQueues(&queue, &queue); }
  vitrel::LayoutParameter lp;
  vitrel::RefQueue<vitrel::Renderer> queue;
};

TEST(RenderObjectCommiterTest, CommitsOnlyWhereItIsBound) {
  SmartPtr<ResetStateRenderObj> command = vitrel::MakeSmart<ResetStateRenderObj>();
  vitrel::RenderObjectCommiter unbound(static_cast<vitrel::LayoutParameter*>(nullptr));
  EXPECT_FALSE(unbound.Commit(command.Get()));
  // The bias is the count of an object held by one pointer, here `command`, so a refused commit
  // must not have taken a reference.
  EXPECT_EQ(command->GetRefCount(), vitrel::kRefCountBias);

  CollectingParameter collect;
  vitrel::RenderObjectCommiter bound(&collect.lp);
  // The queue size of 1 checked below also covers this call: had null been queued, the size would
  // be 2.
  EXPECT_FALSE(bound.Commit(nullptr));
  EXPECT_TRUE(bound.Commit(command.Get()));
  ASSERT_EQ(collect.queue.Size(), 1u);
  EXPECT_EQ(collect.queue.GetAt(0), command.Get());
}

struct Item : vitrel::UpdateItem {};

TEST(RenderObjectCommiterTest, UpdatingCommiterAddsAnObjectOnce) {
  SmartPtr<vitrel::UpdateList> list = vitrel::MakeSmart<vitrel::UpdateList>();
  CollectingParameter collect;
  UpdatingCommiter commiter(&collect.lp, list.Get());
  SmartPtr<Item> item = vitrel::MakeSmart<Item>();
  commiter.AddUpdate(item.Get());
  commiter.AddUpdate(item.Get());
  commiter.AddUpdate(nullptr);
  EXPECT_TRUE(item->IsQueued());
  // One reference belongs to `item` and one to the update list. The second AddUpdate of the same
  // item adds neither an entry nor a reference, otherwise the count would be the bias plus 2.
  EXPECT_EQ(item->GetRefCount(), vitrel::kRefCountBias + 1);
  // The base committer keeps no update list.
  vitrel::RenderObjectCommiter plain(&collect.lp);
  // Same layout parameter as above, so the missing update list is the only difference between the
  // two committers.
  SmartPtr<Item> other = vitrel::MakeSmart<Item>();
  plain.AddUpdate(other.Get());
  EXPECT_FALSE(other->IsQueued());
}

TEST(RenderCommandsTest, EachCommitOperationUsesItsDrawOrderKey) {
  SmartPtr<ViewportRenderObj> viewport = vitrel::MakeSmart<ViewportRenderObj>();
  SmartPtr<ScissorRenderObj> scissor = vitrel::MakeSmart<ScissorRenderObj>();
  SmartPtr<ResetStateRenderObj> reset = vitrel::MakeSmart<ResetStateRenderObj>();
  SmartPtr<TargetBeginRenderObj> begin = vitrel::MakeSmart<TargetBeginRenderObj>();
  SmartPtr<TargetDrawRenderObj> draw = vitrel::MakeSmart<TargetDrawRenderObj>();
  // The commit function receives both a committer and a layout parameter because the target draw
  // command commits to the parameter directly, while the others go through the committer. `object`
  // is a raw pointer and the functions capture by reference, so the smart pointers above must
  // outlive the table.
  struct Case {
    const char* name;
    vitrel::Renderer* object;
    std::function<bool(vitrel::RenderObjectCommiter*, vitrel::LayoutParameter*)> commit;
    int64_t key;
  };
  const Case cases[] = {
      {"viewport begin", viewport.Get(), [&](auto* c, auto*) { return viewport->Begin(c); }, 129006},
      {"viewport end", viewport.Get(), [&](auto* c, auto*) { return viewport->End(c); }, 129007},
      {"scissor begin", scissor.Get(), [&](auto* c, auto*) { return scissor->Begin(c); }, 129009},
      {"scissor end", scissor.Get(), [&](auto* c, auto*) { return scissor->End(c); }, 129010},
      {"reset state", reset.Get(), [&](auto* c, auto*) { return reset->Commit(c); }, 129011},
      {"target begin", begin.Get(), [&](auto* c, auto*) { return begin->Commit(c); }, 129002},
      {"target command", draw.Get(), [&](auto*, auto* lp) { return draw->CommitTo(lp); }, 129003},
  };
  // The key is stored in the object itself, so the later commit of a shared object overwrites the
  // earlier one: the viewport holds 129006 after Begin and 129007 after End. Hence the key is
  // checked right after its own commit, and a new collector per case keeps the expected queue size
  // at 1.
  for (const Case& c : cases) {
    CollectingParameter collect;
    vitrel::RenderObjectCommiter commiter(&collect.lp);
    EXPECT_TRUE(c.commit(&commiter, &collect.lp)) << c.name;
    ASSERT_EQ(collect.queue.Size(), 1u) << c.name;
    EXPECT_EQ(collect.queue.GetAt(0), c.object) << c.name;
    EXPECT_EQ(c.object->GetCommandToken().order, c.key) << c.name;
    // A null committer (or parameter) commits nothing and still answers true.
    EXPECT_TRUE(c.commit(nullptr, nullptr)) << c.name;
  }
  // Beginning clears the fixed flag.
  EXPECT_FALSE(viewport->IsFixed());
  EXPECT_FALSE(scissor->IsFixed());
}

TEST(RenderCommandsTest, ScissorRectangleIsCopiedAndFreed) {
  ScissorRenderObj scissor;
  EXPECT_EQ(scissor.GetRect(), nullptr);
  vitrel::ScissorRect rect;
  rect.x = 1;
  rect.y = 2;
  rect.width = 3;
  rect.height = 4;
  scissor.SetRect(&rect);
  // Changes the caller's rectangle after the call; the command must still report x as 1, not 9.
  rect.x = 9;
  ASSERT_NE(scissor.GetRect(), nullptr);
  EXPECT_EQ(scissor.GetRect()->x, 1);
  EXPECT_EQ(scissor.GetRect()->height, 4);
  scissor.SetRect(nullptr);
  EXPECT_EQ(scissor.GetRect(), nullptr);
}

// Runs without a GL context, so Resize is checked through its numbers alone. An unchanged 64 by 32
// size only moves the target and leaves the scale at 64 / 64 = 1; a width of 128 makes the texture
// width follow to 128 instead of staying at 64.
TEST(CaptureTargetTest, ResizeKeepsTheTextureSizeOrDropsIt) {
  CaptureTarget target(0, 0, 64, 32, 64, 32, kCaptureFormatWord, 0, kCaptureDrawOrder);
  ViewportRect same;
  same.x = 2;
  same.y = 3;
  same.width = 64;
  same.height = 32;
  target.Resize(same, kCaptureFormatWord);
  EXPECT_EQ(target.GetX(), 2);
  EXPECT_EQ(target.GetY(), 3);
  EXPECT_FLOAT_EQ(target.GetScaleX(), 1.0f);
  ViewportRect bigger = same;
  bigger.width = 128;
  target.Resize(bigger, kCaptureFormatWord);
  EXPECT_EQ(target.GetWidth(), 128);
  EXPECT_EQ(target.GetTextureWidth(), 128);
}

// --- on a GL context ------------------------------------------------------------------

constexpr int32_t kSurface = 32;

class RenderCommandsGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kSurface;
    options.height = kSurface;
    // A fatal failure in SetUp makes googletest skip the test body, so no test draws without a
    // context.
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_GE(egl_.es_major_version(), 3);
    rs_ = SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs_->SetContextVersion(vitrel::kRenderSystemGLES3, egl_.es_minor_version());
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    rs_->GetRenderManager()->AddTechniqueLibrary(
        SmartPtr<vitrel::BuiltinTechniqueLibrary>::Adopt(new vitrel::BuiltinTechniqueLibrary()).Get());
    param_.render_system = rs_.Get();
    // The starting viewport covers the surface; the viewport test expects exactly this rectangle
    // back after its end command.
    vitrel::Viewport whole;
    whole.width = kSurface;
    whole.height = kSurface;
    rs_->SetViewport(whole);
  }

  static std::vector<GLint> GlViewport() {
    // Prefilled with -1, which is no valid viewport size, so a query that writes nothing cannot
    // pass for a real result.
    std::vector<GLint> v(4, -1);
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
  }

  // Clears whatever is bound at the time: the surface normally, or a target's texture when called
  // between that target's begin and end commands.
  void ClearTo(float r, float g, float b, float a = 1.0f) {
    ClearRenderObj clear;
    clear.mask = kClearMaskColor;
    clear.target_count = 1;
    clear.colors[0] = vitrel::Vector4f{r, g, b, a};
    clear.Render(&param_);
  }

  // RGBA of the surface pixel (x, y), rows bottom up.
  std::vector<uint8_t> Pixel(int x, int y) {
    std::vector<uint8_t> all = egl_.ReadPixels();
    // Four bytes per pixel, 32 pixels per row: (10, 10) starts at (10 * 32 + 10) * 4 = 1320.
    // Coordinates must stay within 0 to 31; (31, 31) takes the last four of the 4096 bytes.
    const size_t at = (static_cast<size_t>(y) * kSurface + x) * 4;
    return std::vector<uint8_t>(all.begin() + at, all.begin() + at + 4);
  }

  // Declared first and so destroyed last: the context outlives the smart pointer to the render
  // system that uses it.
  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::RenderDrawParameter param_;
};

TEST_F(RenderCommandsGlTest, ViewportBeginAndEndRestoreTheViewport) {
  ViewportRenderObj command;
  ViewportRect rect;
  rect.x = 4;
  rect.y = 6;
  rect.width = 10;
  rect.height = 12;
  command.SetViewport(rect);
  // A null committer queues nothing but still switches the command to its paired mode, in which
  // renders alternate between applying and restoring. The test then renders it by hand, and the
  // object can live on the stack.
  command.Begin(nullptr);
  // The second pass shows that the pair starts over by itself, without another Begin.
  for (int frame = 0; frame < 2; ++frame) {
    command.Render(&param_);
    EXPECT_EQ(GlViewport(), (std::vector<GLint>{4, 6, 10, 12})) << frame;
    command.Render(&param_);
    EXPECT_EQ(GlViewport(), (std::vector<GLint>{0, 0, kSurface, kSurface})) << frame;
  }
}

TEST_F(RenderCommandsGlTest, ViewportNeverBegunAppliesEveryTimeAndFollowsItsRectangle) {
  ViewportRenderObj command;
  ViewportRect follow;
  follow.x = 1;
  follow.y = 2;
  follow.width = 8;
  follow.height = 9;
  RectOrigin origin;
  origin.x = 10;
  origin.y = 20;
  command.SetFollow(&follow, &origin);
  // The origin shifts the position only: 1 + 10 = 11 and 2 + 20 = 22, with width 8 and height 9
  // unchanged. With no Begin there is no alternation, so the second render applies the same
  // viewport instead of restoring the old one.
  command.Render(&param_);
  EXPECT_EQ(GlViewport(), (std::vector<GLint>{11, 22, 8, 9}));
  command.Render(&param_);
  EXPECT_EQ(GlViewport(), (std::vector<GLint>{11, 22, 8, 9}));
}

TEST_F(RenderCommandsGlTest, ScissorBeginLimitsDrawingAndEndLiftsIt) {
  ClearTo(0.0f, 0.0f, 1.0f);
  ScissorRenderObj scissor;
  vitrel::ScissorRect rect;
  rect.x = 8;
  rect.y = 8;
  rect.width = 8;
  rect.height = 8;
  scissor.SetRect(&rect);
  scissor.Begin(nullptr);
  // First render applies the scissor, covering pixels 8 to 15 in both directions; the second,
  // after the red quad, lifts it. Pixel (10, 10) is inside and turns red, (2, 2) is outside and
  // stays blue.
  scissor.Render(&param_);
  ClearRenderObj quad(true);
  quad.mask = kClearMaskColor;
  quad.target_count = 1;
  quad.colors[0] = vitrel::Vector4f{1.0f, 0.0f, 0.0f, 1.0f};
  quad.Render(&param_);
  scissor.Render(&param_);
  glFinish();
  EXPECT_EQ(Pixel(10, 10), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(2, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
  // Lifted: a second quad clear reaches the whole surface.
  quad.colors[0] = vitrel::Vector4f{0.0f, 1.0f, 0.0f, 1.0f};
  quad.Render(&param_);
  glFinish();
  EXPECT_EQ(Pixel(2, 2), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST_F(RenderCommandsGlTest, TargetDrawsItsTextureOnlyWithPositiveOpacity) {
  SmartPtr<FboTarget> target = vitrel::MakeSmart<FboTarget>(kSurface, kSurface, false, true);
  TargetBeginRenderObj begin;
  TargetEndRenderObj end;
  TargetDrawRenderObj draw;
  begin.SetTarget(target.Get());
  end.SetTarget(target.Get());
  draw.SetTarget(target.Get());
  begin.Render(&param_);
  ClearTo(0.0f, 1.0f, 0.0f);
  end.Render(&param_);
  ASSERT_NE(target->GetTexture(), nullptr);

  // Also shows that the end command gave drawing back to the surface: if the target were still
  // bound, this blue would not be in the pixel read below.
  ClearTo(0.0f, 0.0f, 1.0f);
  draw.opacity = 0.0f;
  draw.Render(&param_);
  glFinish();
  EXPECT_EQ(Pixel(16, 16), (std::vector<uint8_t>{0, 0, 255, 255}));

  draw.opacity = 1.0f;
  draw.Render(&param_);
  glFinish();
  EXPECT_EQ(Pixel(16, 16), (std::vector<uint8_t>{0, 255, 0, 255}));
  // A corner as well as the centre, since a draw that was shifted or too small could still cover
  // the centre.
  EXPECT_EQ(Pixel(0, 31), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST_F(RenderCommandsGlTest, TargetDrawScalesByOpacityAndFlagPicksTheOpaqueVariant) {
  // Green targets, one opaque and one of alpha 0, drawn over blue. Cases run
  // in order on the same techniques: a half-opacity draw must not leave its
  // opacity to the next draw.
  SmartPtr<FboTarget> solid = vitrel::MakeSmart<FboTarget>(kSurface, kSurface, false, true);
  SmartPtr<FboTarget> clear = vitrel::MakeSmart<FboTarget>(kSurface, kSurface, false, true);
  struct Fill {
    FboTarget* target;
    float alpha;
  };
  // The second target keeps green in its colour channels although its alpha is 0. The opaque
  // variant needs that green to have something to show.
  for (const Fill& fill : {Fill{solid.Get(), 1.0f}, Fill{clear.Get(), 0.0f}}) {
    TargetBeginRenderObj begin;
    TargetEndRenderObj end;
    begin.SetTarget(fill.target);
    end.SetTarget(fill.target);
    begin.Render(&param_);
    ClearTo(0.0f, 1.0f, 0.0f, fill.alpha);
    end.Render(&param_);
    ASSERT_NE(fill.target->GetTexture(), nullptr);
  }
  struct Case {
    const char* name;
    FboTarget* target;
    float opacity;
    uint8_t flag;
    int green;
    int blue;
  };
  // The texture's alpha times the opacity weighs green against blue: 1 * 0.5 gives about 127.5 of
  // each, 0 * 0.5 leaves blue alone. With flag 1 the texture's alpha counts as 1, so the same
  // transparent texture gives half green. The last row repeats an earlier one to show that the
  // variant does not stick. Keep the order, as the rows test what a draw leaves behind.
  const Case cases[] = {
      {"half over blue", solid.Get(), 0.5f, 0, 128, 127},
      {"whole after half", solid.Get(), 1.0f, 0, 255, 0},
      {"above one is whole", solid.Get(), 3.0f, 0, 255, 0},
      {"zero draws nothing", solid.Get(), 0.0f, 0, 0, 255},
      {"transparent texture", clear.Get(), 0.5f, 0, 0, 255},
      {"opaque variant ignores the texture's alpha", clear.Get(), 0.5f, 1, 128, 127},
      {"opaque variant whole", clear.Get(), 1.0f, 1, 255, 0},
      {"texture alpha again after the variant", clear.Get(), 0.5f, 0, 0, 255},
  };
  for (const Case& c : cases) {
    ClearTo(0.0f, 0.0f, 1.0f);
    TargetDrawRenderObj draw;
    draw.SetTarget(c.target);
    draw.opacity = c.opacity;
    draw.flag = c.flag;
    draw.Render(&param_);
    glFinish();
    const std::vector<uint8_t> pixel = Pixel(16, 16);
    EXPECT_EQ(pixel[0], 0) << c.name;
    // The tolerance of 2 absorbs the rounding of 127.5 and of the 8-bit blend; red is compared
    // exactly because no source contains any.
    EXPECT_NEAR(pixel[1], c.green, 2) << c.name;
    EXPECT_NEAR(pixel[2], c.blue, 2) << c.name;
  }
}

TEST_F(RenderCommandsGlTest, TextureQuadDrawsTheCallersQuadThroughItsMatrix) {
  // A green texture: a frame-buffer target's colour.
  SmartPtr<FboTarget> target = vitrel::MakeSmart<FboTarget>(kSurface, kSurface, false, true);
  TargetBeginRenderObj begin;
  TargetEndRenderObj end;
  begin.SetTarget(target.Get());
  end.SetTarget(target.Get());
  begin.Render(&param_);
  ClearTo(0.0f, 1.0f, 0.0f);
  end.Render(&param_);
  ASSERT_NE(target->GetTexture(), nullptr);

  // The quad (x, y, z, u, v) runs from x = 0 to 1 over the full height of a
  // clip space scaled by two; the matrix halves it onto the third quarter of
  // the surface's width (clip x 0 to 0.5).
  const float quad[kTexturedQuadVertexCount * kTexturedQuadVertexFloats] = {
      0, -2, 0, 0, 0,  //
      1, -2, 0, 1, 0,  //
      0, 2,  0, 0, 1,  //
      1, 2,  0, 1, 1,
  };
  TextureQuadRenderObj draw;
  draw.texture = vitrel::MakeSmart<vitrel::RenderTexture>(false, vitrel::kGraphicsFormatRGBA8, kSurface, kSurface,
                                                          vitrel::SamplerDesc(), false,
                                                          vitrel::kRenderTextureUsageColor, target->GetTexture());
  // A purely diagonal matrix reads the same by rows and by columns, so this test does not pin down
  // the storage order.
  const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  memcpy(draw.matrix, half, sizeof half);

  // Without vertices nothing is drawn.
  ClearTo(0.0f, 0.0f, 1.0f);
  // The texture and matrix are already set, so the missing vertex buffer alone makes Draw answer
  // false.
  EXPECT_FALSE(draw.Draw(rs_.Get()));
  draw.vertices = SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs_.Get(), quad, sizeof quad, vitrel::kBufferResidencyClientCopy, 0));
  ASSERT_TRUE(draw.vertices);
  draw.Render(&param_);
  glFinish();
  // Clip x from 0 to 0.5 covers pixels 16 to 23. Pixel 20 is inside, 28 lies to the right and 12
  // to the left. Without the matrix the quad would reach clip x = 1 and pixel 28 would be green
  // too.
  EXPECT_EQ(Pixel(kSurface / 2 + 4, kSurface / 2), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(kSurface * 3 / 4 + 4, kSurface / 2), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(kSurface / 2 - 4, kSurface / 2), (std::vector<uint8_t>{0, 0, 255, 255}));

  // A render texture without a GPU texture draws nothing.
  ClearTo(0.0f, 0.0f, 1.0f);
  // The vertices stay in place, so only the absent GPU texture can stop this draw. Pixel 20, green
  // before the clear, must now remain blue.
  draw.texture =
      vitrel::MakeSmart<vitrel::RenderTexture>(false, vitrel::kGraphicsFormatRGBA8, kSurface, kSurface,
                                               vitrel::SamplerDesc(), false, vitrel::kRenderTextureUsageColor);
  EXPECT_FALSE(draw.Draw(rs_.Get()));
  glFinish();
  EXPECT_EQ(Pixel(kSurface / 2 + 4, kSurface / 2), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(RenderCommandsGlTest, CaptureTargetCopiesTheFrameAndDrawsItBack) {
  SmartPtr<CaptureTarget> target = vitrel::MakeSmart<CaptureTarget>(0, 0, kSurface, kSurface, kSurface, kSurface,
                                                                    kCaptureFormatWord, 0, kCaptureDrawOrder);
  EXPECT_EQ(target->GetTexture(), nullptr);
  ClearTo(1.0f, 0.0f, 0.0f);
  TargetEndRenderObj capture;
  capture.SetTarget(target.Get());
  // For a capture target the end command does the copying, and no begin command is needed. The
  // texture does not exist before this first capture.
  capture.Render(&param_);
  vitrel::Texture* texture = target->GetTexture();
  ASSERT_NE(texture, nullptr);

  // Covers the red frame, so red read afterwards can only come from the captured copy. The draw
  // command keeps its default opacity, which draws the texture at full strength.
  ClearTo(0.0f, 0.0f, 1.0f);
  TargetDrawRenderObj draw;
  draw.SetTarget(target.Get());
  draw.Render(&param_);
  glFinish();
  EXPECT_EQ(Pixel(5, 5), (std::vector<uint8_t>{255, 0, 0, 255}));

  // The same size keeps the texture.
  ViewportRect same;
  same.width = kSurface;
  same.height = kSurface;
  target->Resize(same, kCaptureFormatWord);
  EXPECT_EQ(target->GetTexture(), texture);
  // Halving the width to 16 no longer matches the texture, so Resize drops it and GetTexture
  // answers null, as it did before the first capture. The pointer in `texture` serves for
  // comparison only and must not be used past this point.
  same.width = kSurface / 2;
  target->Resize(same, kCaptureFormatWord);
  EXPECT_EQ(target->GetTexture(), nullptr);
}

}  // namespace
}  // namespace maco
