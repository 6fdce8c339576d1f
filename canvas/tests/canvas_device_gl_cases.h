// The canvas device's image and render-target requests on a GL context,
// shared by the OpenGL ES 3 and the forced OpenGL ES 2.0 programs: what a
// context sends is replayed by the device into its own offscreen target and
// read back through getImageData.
#pragma once

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas/canvas_view.h"
#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_device.h"
#include "canvas/device/canvas_framework.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_records.h"
#include "map_base/core/node/render_object_commiter.h"
#include "render/gles/gles_render_system.h"
#include "render/system/texture.h"

namespace canvas_2d {
namespace render_gl_test {

// Defined by each program for its context (fatal failures).
void OpenCanvasRenderSystem(devkit::HeadlessEgl* egl, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs);

namespace device_gl {

constexpr int32_t kSide = 64;
constexpr int kTolerance = 8;

struct Readback {
  std::vector<uint8_t> rgba;
  int32_t width = 0;
  int32_t height = 0;
  int calls = 0;
  std::vector<int> At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    if (i + 3 >= rgba.size()) return {-1, -1, -1, -1};
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

inline void Keep(const uint8_t* pixels, int32_t width, int32_t height, void* user) {
  auto* out = static_cast<Readback*>(user);
  out->rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  out->width = width;
  out->height = height;
  ++out->calls;
}

inline bool Near(const std::vector<int>& got, const std::vector<int>& want) {
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    if (got[i] - want[i] > kTolerance || want[i] - got[i] > kTolerance) return false;
  }
  return got.size() >= want.size();
}

inline std::string Show(const std::vector<int>& v) {
  std::string s;
  for (int c : v) s += std::to_string(c) + " ";
  return s;
}

const Vector4f kRedColor = {1.0f, 0.0f, 0.0f, 1.0f};
const Vector4f kBlueColor = {0.0f, 0.0f, 1.0f, 1.0f};

class CanvasDeviceGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCanvasRenderSystem(&egl_, &rs_));
    ASSERT_TRUE(rs_);
    device_ = vitrel::MakeSmart<CanvasDevice>("device-gl");
    ctx_ = device_->GetContext(0);
  }
  void TearDown() override {
    ctx_ = nullptr;
    device_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }
  // Flushes the context and replays what it sent.
  void Replay() {
    ctx_->renderFlush();
    CanvasFrame frame;
    frame.viewport.width = kSide;
    frame.viewport.height = kSide;
    device_->TakeSubmitted(&frame.commands);
    device_->Replay(rs_.Get(), frame);
  }
  // The whole canvas, read back through the context after what was drawn
  // (a read-back goes ahead of the page open when it is asked for).
  Readback ReadAll() {
    Readback r;
    ctx_->renderFlush();
    ctx_->getImageData(0, 0, kSide, kSide, Keep, &r);
    Replay();
    return r;
  }
  void FillRect(const Vector4f& colour, float x, float y, float w, float h) {
    ctx_->setFillColor(colour);
    ctx_->fillRect(x, y, w, h);
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::SmartPtr<CanvasDevice> device_;
  Canvas2dContextImpl* ctx_ = nullptr;
};

TEST_F(CanvasDeviceGlTest, ImagesOfEachFormatUploadAtTheirFirstDrawOnly) {
  struct Case {
    const char* what;
    ImageFormat format;
    std::vector<uint8_t> red_pixel;
  } cases[] = {
      {"RGBA", kImageFormatRGBA8888, {255, 0, 0, 255}},
      {"RGB", kImageFormatRGB888, {255, 0, 0}},
      {"RGB 5-6-5", kImageFormatRGB565, {0x00, 0xF8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), c.red_pixel.begin(), c.red_pixel.end());
    ASSERT_TRUE(
        ctx_->createImage(3, 2, 2, c.format, pixels.data(), static_cast<unsigned>(pixels.size()), false, false));
    // The caller's buffer may change at once: the image was copied.
    memset(pixels.data(), 0, pixels.size());
    ctx_->drawImage(3, 0, 0, 2, 2, 8, 8, 16, 16);
    ctx_->drawImage(3, 0, 0, 2, 2, 32, 8, 16, 16);
    Readback r = ReadAll();
    ASSERT_EQ(r.calls, 1);
    EXPECT_TRUE(Near(r.At(16, 16), {255, 0, 0, 255})) << Show(r.At(16, 16));
    EXPECT_TRUE(Near(r.At(40, 16), {255, 0, 0, 255})) << Show(r.At(40, 16));
    EXPECT_TRUE(Near(r.At(16, 40), {0, 0, 0, 0})) << Show(r.At(16, 40));
    CanvasImage* image = device_->Images().GetImage(3);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Uploads(), 1);
    EXPECT_EQ(image->PendingBytes(), 0u);
    // New pixels for the same id: the stored image takes them and uploads again.
    std::vector<uint8_t> blue(16, 0);
    for (int i = 0; i < 4; ++i) blue[static_cast<size_t>(i) * 4 + 2] = blue[static_cast<size_t>(i) * 4 + 3] = 255;
    ASSERT_TRUE(ctx_->createImage(3, 2, 2, kImageFormatRGBA8888, blue.data(), 16, false, false));
    ctx_->drawImage(3, 0, 0, 2, 2, 8, 8, 16, 16);
    r = ReadAll();
    EXPECT_EQ(device_->Images().GetImage(3), image);
    EXPECT_EQ(image->Uploads(), 2);
    EXPECT_TRUE(Near(r.At(16, 16), {0, 0, 255, 255})) << Show(r.At(16, 16));
    // Deleted: gone from the device and drawn no more.
    ctx_->deleteImage(3);
    ctx_->drawImage(3, 0, 0, 2, 2, 8, 8, 16, 16);
    r = ReadAll();
    EXPECT_EQ(device_->Images().GetImage(3), nullptr);
    EXPECT_TRUE(Near(r.At(16, 16), {0, 0, 0, 0})) << Show(r.At(16, 16));
  }
}

TEST_F(CanvasDeviceGlTest, ReadBackIsTopRowFirstClampedAndScaledByTheDensity) {
  FillRect(kRedColor, 0, 0, kSide, 10);
  FillRect(kBlueColor, 0, kSide - 10, kSide, 10);
  Readback r;
  ctx_->getImageData(0, 0, 10, 10, Keep, &r);  // sees nothing: it runs before the open page
  ctx_->renderFlush();
  Readback top, clamped;
  ctx_->getImageData(0, 0, 10, 10, Keep, &top);
  ctx_->getImageData(kSide - 4, kSide - 4, 100, 100, Keep, &clamped);
  Replay();
  ASSERT_EQ(r.calls, 1);
  EXPECT_TRUE(Near(r.At(5, 5), {0, 0, 0, 0})) << Show(r.At(5, 5));
  ASSERT_EQ(top.calls, 1);
  EXPECT_EQ(top.width, 10);
  EXPECT_EQ(top.height, 10);
  EXPECT_TRUE(Near(top.At(5, 0), {255, 0, 0, 255})) << Show(top.At(5, 0));
  EXPECT_TRUE(Near(top.At(5, 9), {255, 0, 0, 255})) << Show(top.At(5, 9));
  ASSERT_EQ(clamped.calls, 1);
  EXPECT_EQ(clamped.width, 4);
  EXPECT_EQ(clamped.height, 4);
  EXPECT_TRUE(Near(clamped.At(1, 3), {0, 0, 255, 255})) << Show(clamped.At(1, 3));
  // A rectangle wholly outside calls nothing back.
  Readback outside;
  ctx_->getImageData(kSide + 5, 0, 4, 4, Keep, &outside);
  Replay();
  EXPECT_EQ(outside.calls, 0);

  // With density 2 the own target has twice the pixels, and so does the read.
  device_->SetDensity(2.0f);
  FillRect(kRedColor, 0, 0, 8, 8);
  Readback dense;
  ctx_->renderFlush();
  ctx_->getImageData(0, 0, 8, 8, Keep, &dense);
  Replay();
  ASSERT_EQ(dense.calls, 1);
  EXPECT_EQ(dense.width, 16);
  EXPECT_TRUE(Near(dense.At(14, 14), {255, 0, 0, 255})) << Show(dense.At(14, 14));
}

// The frame driver's own frame on the render thread: without a committer it
// replays what was submitted at once, in order, and starts from an empty
// target only when it clears before drawing.
TEST_F(CanvasDeviceGlTest, TheFrameDriverReplaysAtOnceOnTheRenderThread) {
  Canvas2dFramework framework("framework-gl");
  Canvas2dContextImpl* ctx = framework.Device()->GetContext(0);
  framework.SetViewport(0, 0, kSide, kSide);
  ctx->setFillColor(kRedColor);
  ctx->fillRect(0, 0, kSide, 16);
  ctx->renderFlush();
  // Before Init there is nothing to draw with: the page goes back unread.
  EXPECT_FALSE(framework.DrawFrame(nullptr));
  EXPECT_EQ(framework.Device()->Pool().Size(), 1u);
  ASSERT_TRUE(framework.Init(rs_.Get()));

  struct Frame {
    const char* what;
    bool clear;
    Vector4f colour;
    float y;                // the band this frame fills
    std::vector<int> red;   // at (8, 8), drawn by the first frame
    std::vector<int> blue;  // at (8, 40), drawn by this frame
  } frames[] = {
      {"red band", true, kRedColor, 0, {255, 0, 0, 255}, {0, 0, 0, 0}},
      {"blue band, cleared first", true, kBlueColor, 32, {0, 0, 0, 0}, {0, 0, 255, 255}},
      {"red band again, kept", false, kRedColor, 0, {255, 0, 0, 255}, {0, 0, 255, 255}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    framework.SetClearBeforeDraw(f.clear, false);
    ctx->setFillColor(f.colour);
    ctx->fillRect(0, f.y, kSide, 16);
    ctx->renderFlush();
    Readback r;
    ctx->getImageData(0, 0, kSide, kSide, Keep, &r);  // after the page: it sees this frame
    ASSERT_TRUE(framework.DrawFrame(nullptr));
    ASSERT_EQ(r.calls, 1);
    EXPECT_TRUE(Near(r.At(8, 8), f.red)) << Show(r.At(8, 8));
    EXPECT_TRUE(Near(r.At(8, 40), f.blue)) << Show(r.At(8, 40));
  }
  // Every frame's page came back once it was replayed.
  EXPECT_EQ(framework.Device()->PagesMade(), 1);
  framework.Uninit();
  EXPECT_EQ(framework.GetRenderSystem(), nullptr);
}

// Keeps the render objects it is handed; the test draws them.
class HoldingCommiter : public vitrel::RenderObjectCommiter {
 public:
  HoldingCommiter() : vitrel::RenderObjectCommiter(static_cast<vitrel::Framework*>(nullptr)) {}
  bool Commit(vitrel::Renderer* render_object) override {
    held.emplace_back(render_object);
    return true;
  }
  std::vector<vitrel::SmartPtr<vitrel::Renderer>> held;
};

// A frame the pipeline never drew runs first when the next one is drawn:
// its commands are neither lost nor run after the newer ones.
TEST_F(CanvasDeviceGlTest, AFrameNeverDrawnRunsBeforeTheNextOne) {
  Canvas2dFramework framework("framework-chain");
  Canvas2dContextImpl* ctx = framework.Device()->GetContext(0);
  framework.SetViewport(0, 0, kSide, kSide);
  HoldingCommiter commiter;
  Readback first, second;
  ctx->setFillColor(kRedColor);
  ctx->fillRect(0, 0, kSide, 16);
  ctx->renderFlush();
  ctx->getImageData(0, 0, kSide, kSide, Keep, &first);
  ASSERT_TRUE(framework.DrawFrame(&commiter));
  ctx->setFillColor(kBlueColor);
  ctx->fillRect(0, 32, kSide, 16);
  ctx->renderFlush();
  ctx->getImageData(0, 0, kSide, kSide, Keep, &second);
  ASSERT_TRUE(framework.DrawFrame(&commiter));
  ASSERT_EQ(commiter.held.size(), 2u);
  vitrel::RenderDrawParameter parameter;
  parameter.render_system = rs_.Get();
  commiter.held[1]->Render(&parameter);  // only the newer one is drawn
  ASSERT_EQ(first.calls, 1);
  EXPECT_TRUE(Near(first.At(8, 8), {255, 0, 0, 255})) << Show(first.At(8, 8));
  EXPECT_TRUE(Near(first.At(8, 40), {0, 0, 0, 0})) << Show(first.At(8, 40));
  ASSERT_EQ(second.calls, 1);
  EXPECT_TRUE(Near(second.At(8, 40), {0, 0, 255, 255})) << Show(second.At(8, 40));
  // Drawn late, the older one does not run twice.
  commiter.held[0]->Render(&parameter);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(framework.Device()->Pool().Size(), 2u);
  commiter.held.clear();
}

inline void KeepTexture(vitrel::Texture* texture, void* user) {
  *static_cast<vitrel::SmartPtr<vitrel::Texture>*>(user) = texture;
}

TEST_F(CanvasDeviceGlTest, RenderTargetsAreMadeDrawnIntoHandedOutAndFailuresAreKnown) {
  const int32_t target = ctx_->CreateRenderTarget(16, 16, 1.0f);
  ASSERT_GT(target, 0);
  ctx_->BindRenderTarget(target);
  FillRect(kBlueColor, 0, 0, 16, 16);
  ctx_->BindRenderTarget(0);
  ctx_->DrawRenderTarget(target, 0, 0, 16, 16, 20, 20, 16, 16);
  Readback r = ReadAll();
  EXPECT_TRUE(Near(r.At(28, 28), {0, 0, 255, 255})) << Show(r.At(28, 28));
  EXPECT_TRUE(Near(r.At(10, 10), {0, 0, 0, 0})) << Show(r.At(10, 10));
  // As a string command the draw takes its nine numbers; one short, it is
  // ignored.
  const std::string id = std::to_string(target);
  const std::string nine = "P" + id + ",0,0,16,16,44,20,16,16;", eight = "P" + id + ",0,0,16,16,44,44,16;";
  ctx_->renderCommand(nine.data(), nine.size());
  ctx_->renderCommand(eight.data(), eight.size());
  r = ReadAll();
  EXPECT_TRUE(Near(r.At(52, 28), {0, 0, 255, 255})) << Show(r.At(52, 28));
  EXPECT_TRUE(Near(r.At(52, 52), {0, 0, 0, 0})) << Show(r.At(52, 52));

  // Made again at its size, a target keeps its content; at another size it starts empty.
  struct Remake {
    float side;
    std::vector<int> want;
  } remakes[] = {{16, {0, 0, 255, 255}}, {32, {0, 0, 0, 0}}};
  for (const Remake& m : remakes) {
    auto again = vitrel::MakeSmart<RenderTargetCommand>();
    again->Stamp(1, kCanvasCommandTypeRenderTarget, kCanvasExecutorIdRenderTarget);
    again->SetAction(kRenderTargetActionCreate);
    again->target_id = target;
    again->width = again->height = m.side;
    ASSERT_TRUE(device_->ExecuteResourceCommand(again.Get()));
    ctx_->DrawRenderTarget(target, 0, 0, 16, 16, 20, 20, 16, 16);
    r = ReadAll();
    EXPECT_TRUE(Near(r.At(28, 28), m.want)) << m.side << ": " << Show(r.At(28, 28));
  }

  vitrel::SmartPtr<vitrel::Texture> texture, none;
  ctx_->getRenderTargetTexture(target, KeepTexture, &texture);
  ctx_->getRenderTargetTexture(target + 1000, KeepTexture, &none);
  Replay();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetDesc().width, 32);
  EXPECT_FALSE(none);
  ctx_->DestroyRenderTarget(target);
  Replay();
  ctx_->getRenderTargetTexture(target, KeepTexture, &none);
  Replay();
  EXPECT_FALSE(none);

  // A target the GL cannot have is logged and counted.
  EXPECT_EQ(device_->FailedRenderTargets(), 0);
  const int32_t huge = ctx_->CreateRenderTarget(100000, 16, 1.0f);
  ASSERT_GT(huge, 0);
  Replay();
  EXPECT_EQ(device_->FailedRenderTargets(), 1);
  EXPECT_EQ(device_->LastFailedRenderTarget(), huge);
  // So is the view's own target: a remake that fails keeps the old one, a
  // first one that fails makes the frames draw straight into the framebuffer.
  const auto wide_frame = [this](CanvasDevice* device, Canvas2dContextImpl* ctx) {
    // A clip: the frame needs a target of its own.
    ctx->beginPath();
    ctx->rect(0, 0, 8, 8);
    ctx->clip();
    ctx->setFillColor(kRedColor);
    ctx->fillRect(0, 0, 8, 8);
    ctx->renderFlush();
    CanvasFrame wide;
    wide.viewport.width = 100000;
    wide.viewport.height = kSide;
    device->TakeSubmitted(&wide.commands);
    device->Replay(rs_.Get(), wide);
  };
  ASSERT_TRUE(device_->OwnTargetMade());
  wide_frame(device_.Get(), ctx_);
  EXPECT_TRUE(device_->OwnTargetMade());
  EXPECT_EQ(device_->FailedRenderTargets(), 2);
  EXPECT_EQ(device_->LastFailedRenderTarget(), device_->OwnTargetId());
  auto fresh = vitrel::MakeSmart<CanvasDevice>("wide");
  wide_frame(fresh.Get(), fresh->GetContext(0));
  EXPECT_FALSE(fresh->OwnTargetMade());
  EXPECT_EQ(fresh->FailedRenderTargets(), 1);
  EXPECT_EQ(fresh->LastFailedRenderTarget(), fresh->OwnTargetId());
}

// The framebuffer after one frame over a backdrop colour (what the map drew
// under the canvas), read back top row first.
std::vector<uint8_t> FrameOverBackdrop(CanvasDevice* device, vitrel::RenderSystem* rs, CanvasFrame* frame) {
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  device->TakeSubmitted(&frame->commands);
  device->Replay(rs, *frame);
  std::vector<uint8_t> rows(static_cast<size_t>(kSide) * kSide * 4);
  glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  std::vector<uint8_t> flipped(rows.size());
  const size_t row = static_cast<size_t>(kSide) * 4;
  for (int32_t y = 0; y < kSide; ++y) memcpy(&flipped[y * row], &rows[(kSide - 1 - y) * row], row);
  return flipped;
}

// Over-drawing of several kinds: translucent fills under a global alpha, a
// stroked path, a gradient and a rounded rectangle, overlapping.
void OverDrawing(Canvas2dContextImpl* ctx) {
  ctx->globalAlpha(0.8f);
  ctx->setFillColor(Vector4f{1.0f, 0.0f, 0.0f, 0.5f});
  ctx->fillRect(4, 4, 36, 30);
  ctx->globalAlpha(1.0f);
  ctx->setFillColor(Vector4f{0.0f, 0.0f, 1.0f, 0.7f});
  ctx->beginPath();
  ctx->roundedRect(20, 18, 38, 30, 6);
  ctx->fill();
  const float offsets[2] = {0.0f, 1.0f};
  const Vector4f colours[2] = {{0.0f, 1.0f, 0.0f, 0.9f}, {1.0f, 1.0f, 0.0f, 0.3f}};
  ctx->setFillLinearGradient(0, 40, 64, 64, 2, offsets, colours);
  ctx->fillRect(0, 44, 64, 16);
  ctx->setStrokeColor(Vector4f{1.0f, 1.0f, 1.0f, 0.6f});
  ctx->setLineWidth(3.0f);
  ctx->beginPath();
  ctx->moveTo(2, 60);
  ctx->lineTo(60, 2);
  ctx->stroke();
}

// At a ratio of 1, a frame from an empty target that only draws over is
// drawn straight into the framebuffer: the same pixels as through the
// view's own target (a whole-canvas clip makes the frame take that way),
// over what the framebuffer held. The frames that need a target of their
// own still get one.
TEST_F(CanvasDeviceGlTest, FramesThatOnlyDrawOverGoStraightToTheFramebufferWithTheSamePixels) {
  ASSERT_FLOAT_EQ(device_->OffscreenRatio(), 1.0f);
  CanvasFrame frame;
  frame.viewport.width = kSide;
  frame.viewport.height = kSide;
  OverDrawing(ctx_);
  ctx_->renderFlush();
  const std::vector<uint8_t> direct = FrameOverBackdrop(device_.Get(), rs_.Get(), &frame);
  EXPECT_EQ(device_->DirectFrames(), 1);
  EXPECT_FALSE(device_->OwnTargetMade());

  ctx_->beginPath();
  ctx_->rect(0, 0, kSide, kSide);
  ctx_->clip();
  OverDrawing(ctx_);
  ctx_->renderFlush();
  const std::vector<uint8_t> through = FrameOverBackdrop(device_.Get(), rs_.Get(), &frame);
  EXPECT_EQ(device_->DirectFrames(), 1);
  EXPECT_TRUE(device_->OwnTargetMade());
  int differing = 0, worst = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    const int d = direct[i] > through[i] ? direct[i] - through[i] : through[i] - direct[i];
    worst = d > worst ? d : worst;
    differing += d > 2 ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << "worst channel difference " << worst;
  // The drawing is there, over the backdrop.
  const size_t red = (static_cast<size_t>(10) * kSide + 10) * 4;
  EXPECT_GT(direct[red], 120) << "red fill over the backdrop";

  // What keeps a frame in the target: each case after one plain frame.
  struct Case {
    const char* what;
    std::function<void(Canvas2dContextImpl*, CanvasFrame*)> record;
  };
  const Case cases[] = {
      {"only drawing over", nullptr},
      {"a clip", [](Canvas2dContextImpl* c, CanvasFrame*) { c->clip(); }},
      {"a cleared rectangle", [](Canvas2dContextImpl* c, CanvasFrame*) { c->clearRect(0, 0, 4, 4); }},
      {"composite copy", [](Canvas2dContextImpl* c, CanvasFrame*) { c->globalCompositeOperation(9); }},
      {"composite source-over", nullptr},
      {"a scissor", [](Canvas2dContextImpl* c, CanvasFrame*) { c->scissorRect(0, 0, 32, 32); }},
      {"a bound target", [](Canvas2dContextImpl* c, CanvasFrame*) { c->BindRenderTarget(0); }},
      {"caller commands", [](Canvas2dContextImpl* c, CanvasFrame*) { c->renderCommand("C0;", 3); }},
      {"a read-back",
       [](Canvas2dContextImpl* c, CanvasFrame*) {
         static Readback r;
         c->renderFlush();
         c->getImageData(0, 0, 4, 4, Keep, &r);
       }},
      {"a frame kept uncleared", [](Canvas2dContextImpl*, CanvasFrame* f) { f->clear = false; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const bool plain = k.record == nullptr;
    CanvasFrame f;
    f.viewport.width = kSide;
    f.viewport.height = kSide;
    if (strcmp(k.what, "composite source-over") == 0) ctx_->globalCompositeOperation(0);
    if (k.record) k.record(ctx_, &f);
    FillRect(kRedColor, 0, 0, 8, 8);
    ctx_->renderFlush();
    const int32_t before = device_->DirectFrames();
    FrameOverBackdrop(device_.Get(), rs_.Get(), &f);
    EXPECT_EQ(device_->DirectFrames() - before, plain ? 1 : 0);
    EXPECT_EQ(device_->OwnTargetMade(), !plain);
  }
  // A ratio below 1 keeps the target.
  device_->SetOffscreenRatio(0.5f);
  FillRect(kRedColor, 0, 0, 8, 8);
  ctx_->renderFlush();
  const int32_t before = device_->DirectFrames();
  FrameOverBackdrop(device_.Get(), rs_.Get(), &frame);
  EXPECT_EQ(device_->DirectFrames(), before);
  EXPECT_TRUE(device_->OwnTargetMade());
}

struct Captured {
  vitrel::SmartPtr<CanvasRenderData> data;
  int calls = 0;
};

inline void KeepRenderData(const vitrel::SmartPtr<CanvasRenderData>& data, void* user) {
  auto* out = static_cast<Captured*>(user);
  out->data = data;
  ++out->calls;
}

TEST_F(CanvasDeviceGlTest, RenderDataDrawsTheCapturedGeometryAgainWithItsBrush) {
  ctx_->setFillColor(kRedColor);
  ctx_->beginPath();
  ctx_->rect(8, 8, 16, 16);
  ctx_->fill();
  Captured captured;
  ctx_->getRenderData(KeepRenderData, &captured);
  Replay();
  ASSERT_EQ(captured.calls, 1);
  ASSERT_TRUE(captured.data);
  EXPECT_FLOAT_EQ(captured.data->GetFillColor().r, 1.0f);

  // Later frames draw it again, in the captured colour, then in a new one;
  // the caller lets go at once, the page keeps it until it ran.
  struct Step {
    bool recolour;
    std::vector<int> want;
  } steps[] = {{false, {255, 0, 0, 255}}, {true, {0, 0, 255, 255}}};
  for (const Step& s : steps) {
    if (s.recolour) captured.data->SetFillColor(CanvasColor{0, 0, 1, 1});
    ctx_->setFillColor(Vector4f{0, 1, 0, 1});
    ctx_->fillRenderData(captured.data.Get());
    captured.data.Reset();
    const Readback r = ReadAll();
    EXPECT_TRUE(Near(r.At(16, 16), s.want)) << Show(r.At(16, 16));
    EXPECT_TRUE(Near(r.At(30, 30), {0, 0, 0, 0})) << Show(r.At(30, 30));
    if (!s.recolour) {
      // The path's last expansion is still the rectangle: captured anew.
      ctx_->getRenderData(KeepRenderData, &captured);
      Replay();
      ASSERT_TRUE(captured.data);
    }
  }
}

// Pixels of `r` within (x0, y0)-(x1, y1) with some ink (alpha above 64).
inline int Inked(const Readback& r, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += r.At(x, y)[3] > 64 ? 1 : 0;
  }
  return n;
}

TEST_F(CanvasDeviceGlTest, TextDrawsGlyphTexturesSharedAcrossNearSizesAndLetGoWhenIdle) {
  platform::FreeTypeFontLoader loader(platform::FontFiles::FromEnvironment());
  ASSERT_TRUE(loader.ready());
  device_->SetGlyphSource(&loader);
  int64_t now = 1000;
  device_->GlyphTextures().SetClock([&now] { return now; });

  ctx_->setFontStyle("24px sans-serif");
  ctx_->setFillColor(kRedColor);
  ctx_->fillText("Hi", 4, 30, 0);
  Readback r = ReadAll();
  EXPECT_GT(Inked(r, 4, 8, 40, 31), 40);
  EXPECT_EQ(Inked(r, 0, 34, kSide, kSide), 0) << "the baseline is at 30";
  EXPECT_EQ(device_->GlyphTextures().TexturesMade(), 2);
  EXPECT_EQ(device_->GlyphTextures().AtlasPageCount(), 1u) << "both glyphs share one atlas page";
  float width = 0, height = 0;
  ASSERT_TRUE(ctx_->measureText("24px sans-serif", "Hi", &width, &height));
  EXPECT_GT(width, 20.0f);
  EXPECT_LT(width, 40.0f);

  // A maximum width squeezes the text horizontally.
  ctx_->fillText("Hi", 4, 30, width / 2);
  r = ReadAll();
  EXPECT_GT(Inked(r, 4, 8, 4 + static_cast<int>(width / 2) + 2, 31), 30);
  EXPECT_EQ(Inked(r, 4 + static_cast<int>(width / 2) + 3, 0, kSide, kSide), 0);

  // Sizes within 0.01 share a texture; another size and a stroke do not.
  struct Case {
    const char* font;
    bool stroke;
    int made;  // new textures
  } cases[] = {{"12px sans-serif", false, 1},
               {"12.005px sans-serif", false, 0},
               {"13px sans-serif", false, 1},
               {"12px sans-serif", true, 1}};
  for (const Case& c : cases) {
    const int before = device_->GlyphTextures().TexturesMade();
    ctx_->setFontStyle(c.font);
    if (c.stroke) {
      ctx_->setLineWidth(2.5f);
      ctx_->strokeText("H", 4, 50, 0);
    } else {
      ctx_->fillText("H", 4, 50, 0);
    }
    Replay();
    EXPECT_EQ(device_->GlyphTextures().TexturesMade() - before, c.made) << c.font << (c.stroke ? " stroked" : "");
  }

  // Past 50 textures, those idle for more than 5 seconds go at the next batch.
  ctx_->setFontStyle("10px sans-serif");
  std::string many;
  for (char ch = 'a'; ch <= 'z'; ++ch) many += ch;
  for (char ch = 'A'; ch <= 'Z'; ++ch) many += ch;
  ctx_->fillText(many.c_str(), 0, 60, 0);
  Replay();
  const size_t held = device_->GlyphTextures().TextureCount();
  EXPECT_GT(held, kGlyphTexturesKeep);
  now += 6;
  ctx_->fillText("ab", 0, 60, 0);
  Replay();
  EXPECT_EQ(device_->GlyphTextures().TextureCount(), 2u);
  // A clear lets every texture and glyph go.
  ctx_->clearFontCache();
  Replay();
  EXPECT_EQ(device_->GlyphTextures().TextureCount(), 0u);
  EXPECT_EQ(device_->Glyphs().Size(), 0u);
  device_->SetGlyphSource(nullptr);
}

// Every glyph a fully inked square of kBlockSide texels, whatever its
// size: kBlocksPerPage of them fill an atlas page.
constexpr int32_t kBlockSide = 100;
constexpr size_t kBlocksPerPage = 25;
class BlockGlyphLoader : public glyph::FontLoader {
 public:
  bool loadGlyphMetrics(const glyph::GlyphDataRequest&, glyph::GlyphMetrics& metrics) override {
    metrics.w = kBlockSide;
    metrics.h = kBlockSide;
    metrics.ad = kBlockSide;
    return true;
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData& raster) override {
    raster.bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
    const std::vector<uint8_t> ink(static_cast<size_t>(kBlockSide) * kBlockSide, 255);
    return raster.bitmap->setData(ink.data(), static_cast<uint32_t>(ink.size()), kBlockSide, kBlockSide,
                                  glyph::kPixelModeCoverage);
  }
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) override {
    metrics.at = request.size * 0.8f;
    metrics.dt = request.size * 0.2f;
    return true;
  }
};

// Atlas room comes back page by page: a full atlas empties only the page
// drawn from least recently, and a page whose glyphs all went idle goes at
// the next batch.
TEST_F(CanvasDeviceGlTest, GlyphAtlasPagesComeBackWhenLeastRecentlyUsedOrIdle) {
  BlockGlyphLoader loader;
  device_->SetGlyphSource(&loader);
  CanvasGlyphTextures& glyphs = device_->GlyphTextures();
  int64_t now = 1000;
  glyphs.SetClock([&now] { return now; });
  // `count` letters from U+0100 + `first` on (two UTF-8 bytes each).
  const auto letters = [](size_t first, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t c = 0x100u + static_cast<uint32_t>(first + i);
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
  };
  const auto draw = [&](const std::string& text) {
    // Each frame starts from the default drawing state.
    ctx_->setFillColor(kRedColor);
    ctx_->setFontStyle("16px sans-serif");
    ctx_->fillText(text.c_str(), 0, 20, 0);
    Replay();
  };

  // Four full pages: the first drawn at second 1000, the others at 1001;
  // then the first page's first glyph again at 1002. Nothing was idle long
  // enough to go.
  draw(letters(0, kBlocksPerPage));
  now = 1001;
  draw(letters(kBlocksPerPage, 3 * kBlocksPerPage));
  now = 1002;
  draw(letters(0, 1));
  ASSERT_EQ(glyphs.AtlasPageCount(), kGlyphAtlasPages);
  ASSERT_EQ(glyphs.TextureCount(), kGlyphAtlasPages * kBlocksPerPage);
  // A new glyph empties the second page (the oldest of those drawn at
  // 1001), not the whole atlas.
  draw("A");
  EXPECT_EQ(glyphs.AtlasPageCount(), kGlyphAtlasPages);
  EXPECT_EQ(glyphs.TextureCount(), (kGlyphAtlasPages - 1) * kBlocksPerPage + 1);
  const struct {
    std::string text;
    int made;
  } redraws[] = {
      {letters(0, kBlocksPerPage), 0},                   // the first page stays
      {letters(3 * kBlocksPerPage, kBlocksPerPage), 0},  // so does the last
      {letters(kBlocksPerPage, 1), 1},                   // the second page went
  };
  for (const auto& r : redraws) {
    const int before = glyphs.TexturesMade();
    draw(r.text);
    EXPECT_EQ(glyphs.TexturesMade() - before, r.made) << r.text;
  }
  ctx_->clearFontCache();
  Replay();
  EXPECT_EQ(glyphs.AtlasPageCount(), 0u);
  EXPECT_EQ(glyphs.TextureCount(), 0u);

  // Three pages; later only two glyphs of the first page are drawn: past
  // the keep, the idle glyphs go, and with them the other two pages.
  draw(letters(0, 3 * kBlocksPerPage));
  ASSERT_GT(glyphs.TextureCount(), kGlyphTexturesKeep);
  ASSERT_EQ(glyphs.AtlasPageCount(), 3u);
  now += kGlyphIdleSeconds + 1;
  draw(letters(0, 2));
  EXPECT_EQ(glyphs.TextureCount(), 2u);
  EXPECT_EQ(glyphs.AtlasPageCount(), 1u);
  device_->SetGlyphSource(nullptr);
}

}  // namespace device_gl
}  // namespace render_gl_test
}  // namespace canvas_2d
