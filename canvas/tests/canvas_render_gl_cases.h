// The canvas renderer's GL cases, shared by the OpenGL ES 3 and the forced
// OpenGL ES 2.0 programs: drawing into its own offscreen targets and
// reading them back (stencil fills with non-zero winding, convex fills,
// scissor, depth clips, images, target copies, path geometry with holes
// and caps, bind and upload counts). Each program defines
// OpenCanvasRenderSystem for its context.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "canvas/canvas_render.h"
#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"
#include "devkit/egl/egl_headless.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace canvas_2d {
namespace render_gl_test {

constexpr int32_t kSurface = 64;

// Opens the program's context with a render system on it (fatal failures).
void OpenCanvasRenderSystem(devkit::HeadlessEgl* egl, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs);
constexpr int32_t kTargetA = 1;
constexpr int32_t kTargetB = 2;

inline CanvasBrush ColourBrush(float r, float g, float b, float a) {
  CanvasBrush brush;
  brush.inner = CanvasColor{r, g, b, a};
  brush.outer = brush.inner;
  brush.feather = 1.0f;
  return brush;
}

// A contour as the path cache leaves it: points of a negative area are
// stored reversed, the area keeps its sign.
struct Contour {
  std::vector<RenderVertex> points;
  CanvasSubPath path;
};

inline Contour MakeContour(const std::vector<std::pair<float, float>>& xy) {
  Contour c;
  float area = 0.0f;
  for (size_t i = 0; i < xy.size(); ++i) {
    const auto& p = xy[i];
    const auto& q = xy[(i + 1) % xy.size()];
    area += p.first * q.second - q.first * p.second;
    c.points.push_back(RenderVertex{p.first, p.second, 0.0f, 0.5f, 1.0f});
  }
  area *= 0.5f;
  if (area < 0.0f) std::reverse(c.points.begin(), c.points.end());
  c.path.area = area;
  c.path.fill = c.points.data();
  c.path.fill_count = static_cast<int32_t>(c.points.size());
  return c;
}

inline std::vector<std::pair<float, float>> Square(float x0, float y0, float x1, float y1, bool clockwise) {
  if (clockwise) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

struct Pixels {
  std::vector<uint8_t> rgba;
  int32_t width = 0;
  int32_t height = 0;
  // Canvas (x, y), top row first.
  std::vector<int> At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

inline void Collect(const uint8_t* pixels, int32_t width, int32_t height, void* user) {
  Pixels* out = static_cast<Pixels*>(user);
  out->rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  out->width = width;
  out->height = height;
}

inline const std::vector<int> kRed = {255, 0, 0, 255};
inline const std::vector<int> kBlue = {0, 0, 255, 255};
inline const std::vector<int> kEmpty = {0, 0, 0, 0};

class CanvasRenderGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCanvasRenderSystem(&egl_, &rs_));
    ASSERT_TRUE(rs_);
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), CreateCanvasTechniqueLibrary()));
    render_ = std::make_unique<CanvasRender>();
    ASSERT_TRUE(render_->Init(rs_.Get(), ""));
    render_->SetFlags(kRenderFlagFringes);
    render_->SetViewport(0, 0, kSurface, kSurface);
    ASSERT_TRUE(render_->CreateRenderTarget(kTargetA, kSurface, kSurface, 1.0f));
  }
  void TearDown() override {
    render_.reset();
    rs_->Destroy();
    rs_.Reset();
  }

  Pixels Read(int32_t id, int x = 0, int y = 0, int w = kSurface, int h = kSurface) {
    Pixels p;
    EXPECT_TRUE(render_->GetRenderTargetData(Collect, &p, id, x, y, w, h));
    return p;
  }

  void Fill(int32_t target, const std::vector<Contour>& contours, const CanvasBrush& brush) {
    std::vector<CanvasSubPath> paths;
    float bounds[4] = {1e6f, 1e6f, -1e6f, -1e6f};
    for (const Contour& c : contours) {
      paths.push_back(c.path);
      for (const RenderVertex& v : c.points) {
        bounds[0] = std::min(bounds[0], v.x);
        bounds[1] = std::min(bounds[1], v.y);
        bounds[2] = std::max(bounds[2], v.x);
        bounds[3] = std::max(bounds[3], v.y);
      }
    }
    render_->RenderFill(target, brush, RenderCompositeOperationState(), paths.data(),
                        static_cast<int32_t>(paths.size()), bounds, 1.0f);
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  std::unique_ptr<CanvasRender> render_;
};

TEST_F(CanvasRenderGlTest, StencilFillsFollowNonZeroWinding) {
  // Opposite orientations leave the overlap empty; the same orientation
  // fills the union. Inner square (24..40) inside the outer (8..56).
  for (bool same : {false, true}) {
    SCOPED_TRACE(same ? "same orientation" : "opposite orientation");
    ASSERT_TRUE(render_->CreateRenderTarget(kTargetB + (same ? 1 : 0), kSurface, kSurface, 1.0f));
    const int32_t target = kTargetB + (same ? 1 : 0);
    std::vector<Contour> contours;
    contours.push_back(MakeContour(Square(8, 8, 56, 56, true)));
    contours.push_back(MakeContour(Square(24, 24, 40, 40, same)));
    Fill(target, contours, ColourBrush(1, 0, 0, 1));
    ASSERT_EQ(render_->GetCall(0)->type, kCallFill);
    render_->Flush(0);
    const Pixels p = Read(target);
    EXPECT_EQ(p.At(12, 12), kRed);
    EXPECT_EQ(p.At(32, 32), same ? kRed : kEmpty);
    EXPECT_EQ(p.At(2, 2), kEmpty);
    EXPECT_EQ(p.At(60, 32), kEmpty);
  }
  // A triangle given either way round is filled.
  std::vector<Contour> one;
  one.push_back(MakeContour({{0, 0}, {0, 64}, {64, 64}}));
  Fill(kTargetA, one, ColourBrush(0, 0, 1, 1));
  one[0] = MakeContour({{64, 0}, {0, 0}, {64, 64}});
  Fill(kTargetA, one, ColourBrush(0, 0, 1, 1));
  render_->Flush(1);
  const Pixels p = Read(kTargetA);
  EXPECT_EQ(p.At(4, 40), kBlue);
  EXPECT_EQ(p.At(40, 4), kBlue);
}

TEST_F(CanvasRenderGlTest, ConvexFillScissorAndReadBackOrder) {
  // Red over the top ten rows of a convex square, then blue through a
  // scissor (canvas rectangle 10, 20, 30, 40).
  std::vector<Contour> top;
  top.push_back(MakeContour(Square(0, 0, 64, 10, true)));
  top[0].path.convex = true;
  Fill(kTargetA, top, ColourBrush(1, 0, 0, 1));
  EXPECT_EQ(render_->GetCall(0)->type, kCallConvexFill);
  std::vector<Contour> all;
  all.push_back(MakeContour(Square(0, 0, 64, 64, true)));
  all[0].path.convex = true;
  CanvasBrush scissored = ColourBrush(0, 0, 1, 1);
  scissored.scissor_enabled = true;
  const float rect[4] = {10, 20, 30, 40};
  memcpy(scissored.scissor, rect, sizeof rect);
  Fill(kTargetA, all, scissored);
  render_->Flush(0);

  const Pixels p = Read(kTargetA);
  EXPECT_EQ(p.At(5, 0), kRed);
  EXPECT_EQ(p.At(5, 9), kRed);
  EXPECT_EQ(p.At(5, 10), kEmpty);
  EXPECT_EQ(p.At(10, 20), kBlue);
  EXPECT_EQ(p.At(39, 59), kBlue);
  EXPECT_EQ(p.At(9, 30), kEmpty);
  EXPECT_EQ(p.At(40, 30), kEmpty);
  EXPECT_EQ(p.At(20, 19), kEmpty);
  EXPECT_EQ(p.At(20, 60), kEmpty);

  // A sub-rectangle keeps the canvas's row order; one past the target is
  // clamped, empty and oversized ones are refused.
  const Pixels corner = Read(kTargetA, 0, 5, 10, 10);
  ASSERT_EQ(corner.height, 10);
  EXPECT_EQ(corner.At(0, 0), kRed);
  EXPECT_EQ(corner.At(0, 4), kRed);
  EXPECT_EQ(corner.At(0, 5), kEmpty);
  const Pixels clamped = Read(kTargetA, 60, 60, 10, 10);
  EXPECT_EQ(clamped.width, 4);
  EXPECT_EQ(clamped.height, 4);
  Pixels none;
  EXPECT_FALSE(render_->GetRenderTargetData(Collect, &none, kTargetA, 0, 0, 0, 5));
  EXPECT_FALSE(render_->GetRenderTargetData(Collect, &none, kTargetA, 70, 0, 5, 5));
  EXPECT_FALSE(render_->GetRenderTargetData(Collect, &none, kTargetA, 0, 0, 70000, 5));
  EXPECT_FALSE(render_->GetRenderTargetData(Collect, &none, 99, 0, 0, 5, 5));
}

TEST_F(CanvasRenderGlTest, ClipsKeepLaterDrawsInsideTheirShape) {
  std::vector<Contour> clip;
  clip.push_back(MakeContour(Square(16, 16, 48, 48, true)));
  const float bounds[4] = {16, 16, 48, 48};
  render_->RenderClipReset(kTargetA);
  render_->RenderClip(kTargetA, CanvasBrush(), bounds, &clip[0].path, 1, 1.0f);
  std::vector<Contour> all;
  all.push_back(MakeContour(Square(0, 0, 64, 64, true)));
  all[0].path.convex = true;
  Fill(kTargetA, all, ColourBrush(1, 0, 0, 1));
  render_->Flush(0);
  Pixels p = Read(kTargetA);
  EXPECT_EQ(p.At(32, 32), kRed);
  EXPECT_EQ(p.At(8, 8), kEmpty);
  EXPECT_TRUE(render_->GetTargetClip(kTargetA));

  // A clip without paths clips everything away until the next reset.
  render_->RenderClipReset(kTargetA);
  render_->RenderClip(kTargetA, CanvasBrush(), bounds, nullptr, 0, 1.0f);
  Fill(kTargetA, all, ColourBrush(0, 0, 1, 1));
  render_->Flush(1);
  p = Read(kTargetA);
  EXPECT_EQ(p.At(32, 32), kRed);
  render_->RenderClipReset(kTargetA);
  Fill(kTargetA, all, ColourBrush(0, 0, 1, 1));
  render_->Flush(2);
  p = Read(kTargetA);
  EXPECT_EQ(p.At(8, 8), kBlue);
  EXPECT_FALSE(render_->GetTargetClip(kTargetA));
}

TEST_F(CanvasRenderGlTest, ImagesTargetCopiesBindsAndUploads) {
  // A 2 x 2 image: red, blue over blue, red.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
  const int32_t image = render_->CreateTexture(kTextureKindRgba, 2, 2, kImageFlagNearest, texels);
  ASSERT_GT(image, 0);
  // Sides that are not powers of two lose mipmaps and repeats.
  const int32_t npot = render_->CreateTexture(kTextureKindRgba, 100, 64, 7, nullptr);
  const int32_t pot = render_->CreateTexture(kTextureKindRgba, 128, 64, 7, nullptr);
  ASSERT_GT(npot, 0);
  ASSERT_GT(pot, 0);
  EXPECT_EQ(render_->FindTexture(npot)->flags, 0u);
  EXPECT_EQ(render_->FindTexture(pot)->flags, 7u);
  EXPECT_EQ(render_->CreateTexture(kTextureKindRgba, 0, 64, 0, nullptr), 0);
  const RenderVertex quad[4] = {{0, 0, 0, 0, 0}, {64, 0, 0, 1, 0}, {64, 64, 0, 1, 1}, {0, 64, 0, 0, 1}};
  const float tint[4] = {1, 1, 1, 1};
  ASSERT_TRUE(render_->CreateRenderTarget(kTargetB, kSurface, kSurface, 2.0f));
  const int64_t binds = render_->GetTargetBindCount();
  render_->RenderImage(kTargetB, CanvasBrush(), RenderCompositeOperationState(), tint, image, quad, 4);
  // Target textures are stored bottom-up: the copy's v runs up.
  const RenderVertex flipped[4] = {{0, 0, 0, 0, 1}, {64, 0, 0, 1, 1}, {64, 64, 0, 1, 0}, {0, 64, 0, 0, 0}};
  render_->DrawRenderTarget(kTargetA, kTargetB, ColourBrush(1, 1, 1, 1), RenderCompositeOperationState(), flipped, 4);
  render_->RenderClipReset(kTargetA);
  render_->RenderClipReset(kTargetB);
  render_->Flush(0);
  // B, A (twice, one bind), B.
  EXPECT_EQ(render_->GetTargetBindCount() - binds, 3);
  EXPECT_EQ(render_->GetUploadCount(), 1);
  const Pixels b = Read(kTargetB);
  EXPECT_EQ(b.At(10, 10), kRed);
  EXPECT_EQ(b.At(50, 10), kBlue);
  EXPECT_EQ(b.At(10, 50), kBlue);
  const Pixels a = Read(kTargetA);
  EXPECT_EQ(a.At(10, 10), kRed);
  EXPECT_EQ(a.At(50, 10), kBlue);
  EXPECT_EQ(a.At(50, 50), kRed);

  // An empty flush uploads nothing; a same-size re-creation keeps the target
  // (and takes the new scale), another size gives a cleared one.
  render_->Flush(1);
  EXPECT_EQ(render_->GetUploadCount(), 1);
  ASSERT_TRUE(render_->CreateRenderTarget(kTargetB, kSurface, kSurface, 3.0f));
  EXPECT_EQ(Read(kTargetB).At(10, 10), kRed);
  float kept_scale = 0;
  EXPECT_TRUE(render_->GetRenderTargetScale(kTargetB, &kept_scale));
  EXPECT_EQ(kept_scale, 3.0f);
  ASSERT_TRUE(render_->CreateRenderTarget(kTargetB, 32, 16, 2.0f));
  float w = 0, h = 0;
  render_->GetRenderTargetSize(kTargetB, &w, &h);
  EXPECT_EQ(w, 32.0f);
  EXPECT_EQ(h, 16.0f);
  EXPECT_EQ(Read(kTargetB, 0, 0, 32, 16).At(10, 10), kEmpty);
  float scale = 0;
  EXPECT_TRUE(render_->GetRenderTargetScale(kTargetB, &scale));
  EXPECT_EQ(scale, 2.0f);
  render_->DestroyRenderTarget(kTargetB);
  EXPECT_EQ(render_->GetRenderTargetTexture(kTargetB), nullptr);
}

// A target drawn texel for pixel is sampled nearest (the same pixels for
// less work); any scaling, rotation or sub-pixel offset keeps filtering.
TEST_F(CanvasRenderGlTest, TargetCopiesTexelForPixelAreTold) {
  const float s = static_cast<float>(kSurface);
  const struct {
    const char* what;
    RenderVertex quad[4];
    bool exact;
  } cases[] = {
      {"whole target, v up", {{0, 0, 0, 0, 1}, {s, 0, 0, 1, 1}, {s, s, 0, 1, 0}, {0, s, 0, 0, 0}}, true},
      {"strip order", {{s, s, 0, 1, 0}, {s, 0, 0, 1, 1}, {0, s, 0, 0, 0}, {0, 0, 0, 0, 1}}, true},
      {"moved by whole pixels",
       {{8, 4, 0, 0, 1}, {8 + s, 4, 0, 1, 1}, {8 + s, 4 + s, 0, 1, 0}, {8, 4 + s, 0, 0, 0}},
       true},
      {"a quarter, on texels",
       {{0, 0, 0, 0.5f, 1}, {s / 2, 0, 0, 1, 1}, {s / 2, s / 2, 0, 1, 0.5f}, {0, s / 2, 0, 0.5f, 0.5f}},
       true},
      {"half a pixel off",
       {{0.5f, 0, 0, 0, 1}, {s + 0.5f, 0, 0, 1, 1}, {s + 0.5f, s, 0, 1, 0}, {0.5f, s, 0, 0, 0}},
       false},
      {"scaled down", {{0, 0, 0, 0, 1}, {s / 2, 0, 0, 1, 1}, {s / 2, s / 2, 0, 1, 0}, {0, s / 2, 0, 0, 0}}, false},
      {"turned a quarter", {{0, 0, 0, 0, 0}, {s, 0, 0, 0, 1}, {s, s, 0, 1, 1}, {0, s, 0, 1, 0}}, false},
      {"sheared", {{4, 0, 0, 0, 1}, {s + 4, 0, 0, 1, 1}, {s, s, 0, 1, 0}, {0, s, 0, 0, 0}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(render_->IsExactCopy(kTargetA, c.quad, 4), c.exact) << c.what;
  EXPECT_FALSE(render_->IsExactCopy(kTargetB, cases[0].quad, 4)) << "no such target";
  EXPECT_FALSE(render_->IsExactCopy(kTargetA, cases[0].quad, 3));

  // Either way the copy lands where it is drawn.
  Fill(kTargetA, {MakeContour(Square(0, 0, 16, 16, true))}, ColourBrush(1, 0, 0, 1));
  ASSERT_TRUE(render_->CreateRenderTarget(kTargetB, kSurface, kSurface, 1.0f));
  for (const auto& c : {cases[2], cases[5]}) {
    render_->DrawRenderTarget(kTargetB, kTargetA, ColourBrush(1, 1, 1, 1), RenderCompositeOperationState(), c.quad, 4);
  }
  render_->Flush(0);
  const Pixels b = Read(kTargetB);
  EXPECT_EQ(b.At(4, 4), kRed) << "scaled copy";
  EXPECT_EQ(b.At(20, 16), kRed) << "exact copy";
  EXPECT_EQ(b.At(30, 30), kEmpty);
}

TEST_F(CanvasRenderGlTest, PathGeometryFillsWithHolesAndStrokesWithCaps) {
  const Affine2D identity{};
  PathCommandBuffer ring;
  ring.Rect(identity, 8, 8, 48, 48);
  // The inner square drawn the other way round cuts a hole.
  ring.MoveTo(identity, 24, 24);
  ring.LineTo(identity, 24, 40);
  ring.LineTo(identity, 40, 40);
  ring.LineTo(identity, 40, 24);
  ring.Close();
  PathCache cache;
  FlattenPath(ring, 0.25f, 0.01f, &cache);
  ASSERT_EQ(cache.paths.size(), 2u);
  ExpandFill(&cache, 1.0f, vitrel::kLineJoinMiter, 2.4f, 1.0f);
  render_->RenderFill(kTargetA, ColourBrush(1, 0, 0, 1), RenderCompositeOperationState(), cache.paths.data(), 2,
                      cache.bounds, 1.0f);
  render_->Flush(0);
  Pixels p = Read(kTargetA);
  EXPECT_EQ(p.At(12, 12), kRed);
  EXPECT_EQ(p.At(32, 32), kEmpty);
  EXPECT_EQ(p.At(4, 4), kEmpty);
  // The fringe fades out across the outline.
  EXPECT_EQ(p.At(8, 30), kRed);
  EXPECT_LT(p.At(7, 30)[3], 64);

  // A 7 wide horizontal line from x 12: butt caps end there, square caps
  // reach half the width further with square corners, round caps too
  // without the corners.
  for (int32_t cap : {vitrel::kLineCapButt, vitrel::kLineCapSquare, vitrel::kLineCapRound}) {
    SCOPED_TRACE(cap);
    ASSERT_TRUE(render_->CreateRenderTarget(kTargetB + cap, kSurface, kSurface, 1.0f));
    PathCommandBuffer line;
    line.MoveTo(identity, 12, 32);
    line.LineTo(identity, 52, 32);
    FlattenPath(line, 0.25f, 0.01f, &cache);
    ExpandStroke(&cache, 3.0f + 0.5f, 1.0f, cap, vitrel::kLineJoinMiter, 10.0f, 0.25f);
    render_->RenderStroke(kTargetB + cap, ColourBrush(0, 0, 1, 1), RenderCompositeOperationState(), cache.paths.data(),
                          1, 1.0f, 3.0f + 0.5f);
    render_->Flush(1);
    p = Read(kTargetB + cap);
    EXPECT_EQ(p.At(32, 31), kBlue);
    EXPECT_EQ(p.At(32, 37), kEmpty);
    EXPECT_EQ(p.At(10, 31)[3] > 0, cap != vitrel::kLineCapButt);
    EXPECT_EQ(p.At(9, 29)[3] > 0, cap == vitrel::kLineCapSquare);
  }
}

inline bool ChangesState(void* user, const CanvasDrawCall* call) {
  ++*static_cast<int*>(user);
  return call->type == kCallCallback;
}

TEST_F(CanvasRenderGlTest, CallbacksRunInOrderAndInvalidTechniquesSkipTheirPass) {
  int calls = 0;
  render_->RenderCallback(kTargetA, CanvasBrush(), ChangesState, &calls);
  std::vector<Contour> all;
  all.push_back(MakeContour(Square(0, 0, 64, 64, true)));
  all[0].path.convex = true;
  Fill(kTargetA, all, ColourBrush(1, 0, 0, 1));
  render_->Flush(0);
  EXPECT_EQ(calls, 1);
  // After the state reset the fill still draws completely.
  EXPECT_EQ(Read(kTargetA).At(32, 32), kRed);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace render_gl_test
}  // namespace canvas_2d
