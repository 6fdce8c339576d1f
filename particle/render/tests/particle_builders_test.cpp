// The ribbon, track and ring builders and the cubic spline: what each
// writes into the batch for small groups (read from the queued upload of
// the batch's draw).
#include <math.h>
#include <string.h>

#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "particle/render/buffer_commands.h"
#include "particle/render/effect_renderer.h"
#include "particle/render/ring_builder.h"
#include "particle/render/sprite_builder.h"
#include "particle/render/strip_builders.h"
#include "particle/render/tests/particle_gl_support.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/render_target.h"

namespace particle {
namespace test {
namespace {

struct Batch {
  // The renderer's buffer creation is queued with the others.
  explicit Batch(ParticleGl* gl) {
    lp.SetQueues(&queue, &queue);
    r = CreateEffectRenderer(1000, &gl->framework, &lp);
  }
  // The vertices of every batch upload so far, in order.
  std::vector<SpriteVertex> Uploaded() {
    std::vector<SpriteVertex> out;
    for (size_t i = 0; i < queue.Size(); ++i) {
      auto* u = dynamic_cast<VertexBufferUploadCommand*>(queue.GetAt(i));
      if (u == nullptr || u->GetBlock() == nullptr) continue;
      const auto* v = static_cast<const SpriteVertex*>(u->GetBlock()->data());
      out.insert(out.end(), v, v + u->GetBlock()->size() / sizeof(SpriteVertex));
    }
    return out;
  }
  vitrel::LayoutParameter lp;
  vitrel::RefQueue<vitrel::Renderer> queue;
  EffectRendererRef r;
};

TEST(CubicSplineTest, PassesThroughItsPointsAndHoldsAtEqualOnes) {
  CubicSpline s;
  for (float x : {0.0f, 1.0f, 2.0f}) s.AddVertex(Vector3{x, 0, 0});
  s.Calculate();
  EXPECT_NEAR(s.GetValue(0.5f).x, 0.5f, 1e-6f);
  EXPECT_NEAR(s.GetValue(1.0f).x, 1.0f, 1e-6f);
  // The last point, at n - 1 and beyond.
  EXPECT_NEAR(s.GetValue(2.0f).x, 2.0f, 1e-6f);
  EXPECT_NEAR(s.GetValue(7.5f).x, 2.0f, 1e-6f);
  // A bend: the curve passes its middle point with a smooth value between.
  CubicSpline bend;
  for (const Vector3& p : {Vector3{0, 0, 0}, Vector3{1, 1, 0}, Vector3{2, 0, 0}}) bend.AddVertex(p);
  bend.Calculate();
  EXPECT_NEAR(bend.GetValue(1.0f).y, 1.0f, 1e-6f);
  EXPECT_GT(bend.GetValue(0.5f).y, 0.5f);
  // Two equal consecutive points: the segment between them is the point.
  CubicSpline held;
  for (const Vector3& p : {Vector3{0, 0, 0}, Vector3{3, 1, 0}, Vector3{3, 1, 0}, Vector3{5, 0, 0}}) held.AddVertex(p);
  held.Calculate();
  EXPECT_FLOAT_EQ(held.GetValue(1.5f).x, 3.0f);
  EXPECT_FLOAT_EQ(held.GetValue(1.5f).y, 1.0f);
}

RibbonInstanceRecord RibbonAt(int32_t index, int32_t count, float x) {
  RibbonInstanceRecord r;
  r.instanceCount = count;
  r.index = index;
  r.world.m[3][0] = x;
  r.left = -0.5f;
  r.right = 0.5f;
  r.uv = UvRect{0.0f, 0.25f, 1.0f, 0.5f};
  return r;
}

TEST(StripBuildersTest, RibbonsJoinTheirInstancesPointByPoint) {
  ParticleGl* gl = Gl();
  ASSERT_NE(gl, nullptr);
  for (const auto& c : {std::make_pair(1, 8u), std::make_pair(4, 32u)}) {
    Batch b(gl);
    RibbonRenderer ribbon(b.r.Get());
    RibbonNodeParams p;
    p.splineDivision = c.first;
    p.textureIndex = -1;
    ribbon.BeginRendering(&b.lp, p, 3, nullptr);
    ribbon.BeginBuild(&b.lp, p, 3, nullptr);
    for (int32_t i = 0; i < 3; ++i) ribbon.BuildInstance(p, RibbonAt(i, 3, 2.0f * i), nullptr);
    ribbon.EndGroup(p, 3, nullptr);
    ribbon.EndBuild(&b.lp, p, nullptr);
    b.r->EndBuild(&b.lp);
    // Division 1: pairs of 2, 4 and 2 vertices, 2 quads; division 4: 9
    // points at t = 0, 0.25, ..., 2, 8 quads.
    EXPECT_EQ(ribbon.GetQuadCount(), c.first == 1 ? 2 : 8);
    const std::vector<SpriteVertex> v = b.Uploaded();
    ASSERT_EQ(v.size(), c.second);
    EXPECT_FLOAT_EQ(v[0].position[0], -0.5f);
    EXPECT_FLOAT_EQ(v[1].position[0], 0.5f);
    EXPECT_FLOAT_EQ(v[v.size() - 1].position[0], 4.5f);
    // V from v at the first instance to v + h at the last.
    EXPECT_FLOAT_EQ(v[0].uv[1], 0.25f);
    EXPECT_FLOAT_EQ(v[v.size() - 1].uv[1], 0.75f);
    if (c.first == 4) {
      // The second point sits a quarter into the first segment; each inner
      // point is written twice (end of one quad, start of the next).
      EXPECT_NEAR(v[2].position[0], 0.0f, 1e-5f);
      EXPECT_NEAR(v[4].position[0], 0.0f, 1e-5f);
      EXPECT_NEAR(v[2].uv[1], 0.25f + 0.5f / 8, 1e-6f);
    }
  }
  // Groups of one instance draw nothing.
  Batch b(gl);
  RibbonRenderer ribbon(b.r.Get());
  RibbonNodeParams p;
  ribbon.BeginBuild(&b.lp, p, 1, nullptr);
  ribbon.BuildInstance(p, RibbonAt(0, 1, 0), nullptr);
  b.r->EndBuild(&b.lp);
  EXPECT_EQ(b.r->GetDrawCallCount(), 0);
}

TrackInstanceRecord TrackAt(int32_t index, int32_t count) {
  TrackInstanceRecord r;
  r.instanceCount = count;
  r.index = index;
  r.world.m[3][1] = static_cast<float>(index);
  r.frontWidth = 1.0f;
  r.middleWidth = 3.0f;
  r.backWidth = 1.0f;
  r.edgeColours[1] = 0xFF000000u;
  r.middleColours[1] = 0xFFFFFFFFu;
  r.uv = UvRect{0.0f, 0.0f, 1.0f, 1.0f};
  return r;
}

TEST(StripBuildersTest, TracksWidenTowardsTheirMiddleAndFaceTheCamera) {
  ParticleGl* gl = Gl();
  ASSERT_NE(gl, nullptr);
  struct Case {
    int32_t count;
    int32_t division;
    std::vector<float> widths;
  };
  const Case cases[] = {{4, 1, {1.0f, 7.0f / 3, 7.0f / 3, 1.0f}},
                        // Odd count: only instance 0 is in the front half; the
                        // middle one takes the back half's g = 2 - 2f = 1.
                        {3, 1, {1.0f, 3.0f, 1.0f}},
                        // Subdivided: g passes 1 in the last front segment.
                        {4, 3, {1.0f, 1.4444f, 1.8889f, 2.3333f, 2.7778f, 3.2222f, 2.3333f, 1.8889f, 1.4444f, 1.0f}}};
  for (const Case& c : cases) {
    Batch b(gl);
    TrackRenderer track(b.r.Get());
    TrackNodeParams p;
    p.splineDivision = c.division;
    // The camera looks along +Z: bands lie in the XY plane.
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    b.r->SetCameraMatrix(camera);
    track.BeginBuild(&b.lp, p, c.count, nullptr);
    for (int32_t i = 0; i < c.count; ++i) track.BuildInstance(p, TrackAt(i, c.count), nullptr);
    b.r->EndBuild(&b.lp);
    ASSERT_EQ(track.GetWidths().size(), c.widths.size()) << c.count;
    for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_NEAR(track.GetWidths()[i], c.widths[i], 1e-3f) << i;
    const int32_t segments = static_cast<int32_t>(c.widths.size()) - 1;
    EXPECT_EQ(track.GetQuadCount(), 2 * segments);
    const std::vector<SpriteVertex> v = b.Uploaded();
    ASSERT_EQ(v.size(), static_cast<size_t>(8 * segments));
    if (c.division != 1 || c.count != 4) continue;
    // First point: left and right half a width either side of the centre,
    // across the band's direction (+Y); the centre's U is u + w/2 and its
    // colour runs from the edge colour (black) to the middle one.
    EXPECT_NEAR(fabsf(v[0].position[0] - v[1].position[0]), 0.5f, 1e-5f);
    EXPECT_NEAR(v[1].position[1], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v[1].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(v[5].uv[0], 1.0f);
    EXPECT_EQ(v[1].colour, 0xFF000000u);
    EXPECT_EQ(v[3].colour & 0xFFu, static_cast<uint32_t>(255 * 2 / 3));
  }
}

TEST(RingBuilderTest, RingsSpanTheirArcAndSingleRingsDrawInTheirOwnFrame) {
  ParticleGl* gl = Gl();
  ASSERT_NE(gl, nullptr);
  RingInstanceRecord ring;
  ring.viewingAngle = 90.0f;
  ring.outerLocation = Vector2{2.0f, 0.0f};
  ring.innerLocation = Vector2{1.0f, 0.0f};
  ring.centreRatio = 0.5f;
  ring.world.m[3][0] = 10.0f;
  RingNodeParams p;
  p.divisionCount = 1;
  p.billboard = kBillboardFixed;
  {
    Batch b(gl);
    RingRenderer builder(b.r.Get());
    builder.BeginBuild(&b.lp, p, 1, nullptr);
    builder.BuildInstance(p, ring, nullptr);
    EXPECT_EQ(builder.GetQuadCount(), 2);
    builder.EndBuild(&b.lp, p, nullptr);
    // One instance: local vertices, drawn at once with its own model-view.
    const std::vector<SpriteVertex> v = b.Uploaded();
    ASSERT_EQ(v.size(), 8u);
    const float c45 = cosf(3.141592f / 4);
    EXPECT_NEAR(v[0].position[0], 2.0f * c45, 1e-5f);
    EXPECT_NEAR(v[0].position[1], -2.0f * c45, 1e-5f);
    EXPECT_NEAR(v[1].position[0], 1.5f * c45, 1e-5f);  // centre line at 1.5
    EXPECT_NEAR(v[7].position[1], 1.0f * c45, 1e-5f);
    EXPECT_FLOAT_EQ(builder.GetKeptMatrix()[12], 10.0f);
    auto draws = [&] {
      std::vector<SpriteDrawRenderer*> out;
      for (size_t i = 0; i < b.queue.Size(); ++i) {
        if (auto* d = dynamic_cast<SpriteDrawRenderer*>(b.queue.GetAt(i))) out.push_back(d);
      }
      return out;
    }();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0]->GetDrawParameters().cameraMatrix[12], 10.0f);
  }
  {
    // Two instances: both in world space, one draw at the end.
    Batch b(gl);
    RingRenderer builder(b.r.Get());
    p.divisionCount = 4;
    ring.viewingAngle = 360.0f;
    builder.BeginBuild(&b.lp, p, 2, nullptr);
    builder.BuildInstance(p, ring, nullptr);
    builder.BuildInstance(p, ring, nullptr);
    builder.EndBuild(&b.lp, p, nullptr);
    EXPECT_EQ(b.r->GetDrawCallCount(), 0);
    b.r->EndBuild(&b.lp);
    EXPECT_EQ(b.r->GetDrawCallCount(), 1);
    const std::vector<SpriteVertex> v = b.Uploaded();
    ASSERT_EQ(v.size(), 64u);
    // From -180 degrees round to +180: the last division ends where the
    // first began.
    EXPECT_NEAR(v[0].position[0], 10.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(v[26].position[0], v[0].position[0], 1e-4f);
    EXPECT_NEAR(v[26].position[1], v[0].position[1], 1e-4f);
  }
}

// A ribbon, a ring and a track drawn through the back end on the program's
// context, held to their reference (at most 1 % of the pixels off by more
// than 8; a diff image on failure).
TEST(StripBuildersTest, RibbonRingAndTrackFramesHoldToTheirReference) {
  ParticleGl* gl = Gl();
  ASSERT_NE(gl, nullptr);
  Batch b(gl);
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
  const float projection[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 1};
  b.r->SetCameraMatrix(camera);
  b.r->SetProjectionMatrix(projection);
  b.r->BeginBuild(&b.lp);
  // A ribbon bending through three points at the top, red to yellow.
  RibbonRenderer ribbon(b.r.Get());
  RibbonNodeParams rp;
  rp.splineDivision = 8;
  rp.textureIndex = -1;
  rp.alphaBlend = 0;
  ribbon.BeginBuild(&b.lp, rp, 3, nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    RibbonInstanceRecord r = RibbonAt(i, 3, -6.0f + 6.0f * i);
    r.world.m[3][1] = i == 1 ? 8.0f : 5.0f;
    r.left = -0.8f;
    r.right = 0.8f;
    r.world = Affine43::RotationZ(1.5707963f);
    r.world.m[3][0] = -6.0f + 6.0f * i;
    r.world.m[3][1] = i == 1 ? 8.0f : 5.0f;
    const uint32_t colour = i == 0 ? 0xFF0000FFu : 0xFF00FFFFu;
    for (uint32_t& c : r.colours) c = colour;
    ribbon.BuildInstance(rp, r, nullptr);
  }
  // A green ring in the middle, facing the camera.
  RingRenderer ring(b.r.Get());
  RingNodeParams gp;
  gp.divisionCount = 24;
  gp.billboard = kBillboardFacing;
  gp.textureIndex = -1;
  gp.alphaBlend = 0;
  RingInstanceRecord g;
  g.viewingAngle = 360.0f;
  g.outerLocation = Vector2{3.0f, 0.0f};
  g.innerLocation = Vector2{1.5f, 0.0f};
  g.centreRatio = 0.5f;
  g.outerColour = 0xFF00FF00u;
  g.centreColour = 0xFF80FF80u;
  g.innerColour = 0xFF004000u;
  ring.BeginBuild(&b.lp, gp, 2, nullptr);
  ring.BuildInstance(gp, g, nullptr);
  g.world.m[3][0] = 6.0f;
  g.world.m[3][1] = -1.0f;
  ring.BuildInstance(gp, g, nullptr);
  ring.EndBuild(&b.lp, gp, nullptr);
  // A blue track along the bottom, widest in its middle.
  TrackRenderer track(b.r.Get());
  TrackNodeParams tp;
  tp.splineDivision = 4;
  tp.textureIndex = -1;
  tp.alphaBlend = 0;
  track.BeginBuild(&b.lp, tp, 4, nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    TrackInstanceRecord t = TrackAt(i, 4);
    t.world.m[3][0] = -7.0f + 14.0f / 3 * i;
    t.world.m[3][1] = -6.0f + (i % 2 == 0 ? 0.0f : 1.5f);
    for (uint32_t& c : t.edgeColours) c = 0xFFFF4000u;
    for (uint32_t& c : t.middleColours) c = 0xFFFFC080u;
    track.BuildInstance(tp, t, nullptr);
  }
  b.r->EndBuild(&b.lp);
  // One render state: the three kinds share one draw.
  EXPECT_EQ(b.r->GetDrawCallCount(), 1);

  auto target = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(gl->rs->CreateRenderTarget());
  ASSERT_NE(target, nullptr);
  vitrel::RenderTargetAttach attach;
  attach.width = kGlSurface;
  attach.height = kGlSurface;
  ASSERT_EQ(target->Create(&attach, 1, 10), 0);
  ASSERT_TRUE(gl->rs->PushRenderTarget(target.Get()));
  vitrel::Viewport vp;
  vp.width = kGlSurface;
  vp.height = kGlSurface;
  gl->rs->SetViewport(vp);
  gl->rs->Clear(vitrel::kClearColor | vitrel::kClearDepth, vitrel::Vector4f{0.1f, 0.1f, 0.1f, 1.0f}, 0, 1.0f);
  vitrel::RenderDrawParameter draw{gl->rs.Get(), 0, nullptr};
  for (size_t i = 0; i < b.queue.Size(); ++i) b.queue.GetAt(i)->Render(&draw);
  vitrel::ReadPixelResult pixels;
  ASSERT_TRUE(target->ReadPixels(pixels, 0, 0, kGlSurface, kGlSurface, 0, vitrel::kPixelFormatRGBA8));
  gl->rs->PopRenderTarget(target.Get());
  ASSERT_GE(pixels.pixels.size(), static_cast<size_t>(kGlSurface * kGlSurface * 4));
  std::vector<uint8_t> top(kGlSurface * kGlSurface * 4);
  for (int y = 0; y < kGlSurface; ++y) {
    memcpy(&top[y * kGlSurface * 4], &pixels.pixels[(kGlSurface - 1 - y) * kGlSurface * 4], kGlSurface * 4);
  }
  bool matches = false;
  const auto result = devkit::testing::CompareWithReference(top, kGlSurface, kGlSurface,
                                                            PARTICLE_RENDER_TEST_DATA_DIR "/strip_kinds.png", 8, 0.01,
                                                            "strip_kinds_diff.png", &matches);
  EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ, diff " << result.diff_path;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace test
}  // namespace particle
