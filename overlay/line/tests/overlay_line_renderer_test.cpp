/*
 * Checks how a line mesh and its pass settings become colours, depth and stencil states, matrices
 * and queued renderers. The first tests call the helper functions directly and compare numbers.
 * The drawing tests run DrawLineMesh against a fake render system and inspect what lands in the
 * queue: the renderer type, its geometry streams and its parameters. An extra vertex stream in the
 * mesh selects another renderer and another colour rule, and meshes whose sizes do not add up must
 * leave the queue empty.
 */
#include "overlay/line/overlay_line_renderer.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/tests/overlay_texture_test_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

using vitrel::geometry_fakes::FakeBufferRenderSystem;
using vitrel::geometry_fakes::FakeVertexBuffer;

// Stored in the state machine by SetUp and expected back as hdr_exponent in the parameters of the
// queued renderer.
constexpr float kExposureGain = 1.5f;
constexpr int32_t kStride = 32;

// A mesh the way the polyline item fills it: one interleaved array of
// 32-byte vertices read at offsets 0, 12 and 24, and 16-bit indexes.
struct LineMeshFixture {
  // The mesh holds raw pointers into `bytes` and `indexes`, so the fixture must outlive its use,
  // and a copy would still point into the original. Vertex contents are all zero; only sizes,
  // strides and indexes matter here.
  LineMeshFixture(int32_t vertices, std::vector<uint16_t> indexList)
      : bytes(static_cast<size_t>(vertices) * kStride, 0), indexes(std::move(indexList)) {
    const int32_t offsets[3] = {0, 12, 24};
    const int32_t entries[3] = {kLineMeshPositions, kLineMeshAttributes, kLineMeshTexCoords};
    for (int i = 0; i < 3; ++i) {
      mesh.strides[entries[i]] = kStride;
      mesh.data[entries[i]] = bytes.data() + offsets[i];
      // Each size counts from the stream's own offset to the end of the array. Four vertices give
      // 128, 116 and 104 bytes; 104 is just enough for texture coordinates, as the last vertex
      // needs 3 x 32 + 8.
      mesh.sizes[entries[i]] = vertices * kStride - offsets[i];
    }
    mesh.data[kLineMeshIndexes] = indexes.data();
    mesh.sizes[kLineMeshIndexes] = static_cast<int32_t>(indexes.size() * sizeof(uint16_t));
    mesh.vertexCount = vertices;
    mesh.indexCount = static_cast<int32_t>(indexes.size());
  }
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> indexes;
  OverlayLineMesh mesh;
};

// Sets only the fields that decide the colour; the rest keep the defaults of OverlayLinePass.
OverlayLinePass ColorPass(int32_t color, float opacity, bool colorFlag, bool premultiplied, bool fixed) {
  OverlayLinePass pass;
  pass.color = color;
  pass.opacity = opacity;
  pass.colorFlag = colorFlag;
  pass.premultiplied = premultiplied;
  pass.fixedTranslucency = fixed;
  return pass;
}

TEST(OverlayLineColorTest, ColourUniformFollowsTheFlagTranslucencyAndPremultipliedRules) {
  struct Case {
    OverlayLinePass pass;
    float rgba[4];
  };
  // The colour's alpha byte 0x80 is 128, so with an opacity of 0.5 the combined alpha is 0.5 x 128
  // / 255, about 0.251.
  const float a = 0.5f * 128.0f / 255.0f;
  const float t = kLineFixedTranslucency;
  // With the flag off the colour is ignored, its alpha included, and white with the bare opacity
  // remains. Premultiplied passes scale red, green and blue by the final alpha. Fixed translucency
  // replaces that alpha altogether: in the last case the opacity of 0.8 leaves no trace.
  const Case cases[] = {
      {ColorPass(static_cast<int32_t>(0x80FF0000u), 0.5f, true, false, false), {1.0f, 0.0f, 0.0f, a}},
      {ColorPass(static_cast<int32_t>(0x80FF0000u), 0.5f, false, false, false), {1.0f, 1.0f, 1.0f, 0.5f}},
      {ColorPass(static_cast<int32_t>(0x80FF0000u), 0.5f, true, true, false), {a, 0.0f, 0.0f, a}},
      {ColorPass(static_cast<int32_t>(0xFF00FF00u), 1.0f, true, true, true), {0.0f, t, 0.0f, t}},
      {ColorPass(static_cast<int32_t>(0xFFFFFFFFu), 0.8f, false, true, true), {t, t, t, t}},
  };
  for (const Case& c : cases) {
    float rgba[4];
    LinePassColor(c.pass, rgba);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rgba[i], c.rgba[i], 1e-6f) << "channel " << i;
  }
}

TEST(OverlayLineColorTest, ColourFactorAndSideColour) {
  float factor[5];
  // The pass colour is 0, yet the first entry is 1: the factor carries opacity and
  // premultiplication but not the colour itself. The opacity appears twice, in entries 3 and 4.
  LinePassColorFactor(ColorPass(0, 0.25f, true, false, false), factor);
  EXPECT_FLOAT_EQ(factor[0], 1.0f);
  EXPECT_FLOAT_EQ(factor[3], 0.25f);
  EXPECT_FLOAT_EQ(factor[4], 0.25f);
  LinePassColorFactor(ColorPass(0, 0.25f, true, true, true), factor);
  for (float f : factor) EXPECT_FLOAT_EQ(f, kLineFixedTranslucency);

  OverlayLinePass side;
  side.sideColor = static_cast<int32_t>(0x80FF0000u);
  side.premultiplied = true;
  float out[4];
  // Modes 0 and 2 give the side colour, here premultiplied: red 1.0 x 128 / 255, about 0.502. Mode
  // 1 below gives zeros in all four channels, alpha included.
  for (int32_t mode : {0, 2}) {
    side.colorMode = mode;
    LinePassSideColor(side, out);
    EXPECT_NEAR(out[0], 128.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(out[3], 128.0f / 255.0f, 1e-6f);
  }
  side.colorMode = 1;
  LinePassSideColor(side, out);
  for (float f : out) EXPECT_EQ(f, 0.0f);
}

TEST(OverlayLineStateTest, DepthAndStencilStatesOfTheStateFlags) {
  OverlayLinePass pass;
  vitrel::DepthStencilDesc plain = PlainLineDepthStencil(pass);
  EXPECT_EQ(plain.depth_test, 0u);
  EXPECT_EQ(plain.front.enable, 0u);
  EXPECT_EQ(plain.front.compare, static_cast<uint32_t>(vitrel::kCompareAlways));

  // Depth is tested but not written, so the line can be hidden by what is already drawn without
  // changing the depth buffer itself.
  pass.stateFlags = kLinePassDepthTest | kLinePassStencilMark;
  plain = PlainLineDepthStencil(pass);
  EXPECT_EQ(plain.depth_test, 1u);
  EXPECT_EQ(plain.depth_write, 0u);
  EXPECT_EQ(plain.front.enable, 1u);
  EXPECT_EQ(plain.front.reference, 15u);
  EXPECT_EQ(plain.front.read_mask, 255u);
  EXPECT_EQ(plain.back.compare, static_cast<uint32_t>(vitrel::kCompareNotEqual));

  // The flags from the step above stay set, so the override replaces the values of a stencil that
  // is already enabled: reference 15 becomes 3, mask 255 becomes 7, and the comparison changes
  // from not-equal to equal.
  pass.stencilOverride = true;
  pass.stencilReference = 3;
  pass.stencilReadMask = 7;
  pass.stencilPassOp = -4;  // a negative operation counts as 0
  plain = PlainLineDepthStencil(pass);
  EXPECT_EQ(plain.front.reference, 3u);
  EXPECT_EQ(plain.front.read_mask, 7u);
  EXPECT_EQ(plain.front.compare, static_cast<uint32_t>(vitrel::kCompareEqual));
  EXPECT_EQ(plain.front.pass_op, 0u);

  OverlayLinePass route;
  route.stateFlags = kLinePassStencilMark;
  route.alternateStencil = true;
  const vitrel::DepthStencilDesc r = RouteLineDepthStencil(route);
  EXPECT_EQ(r.front.reference, 1u);
  EXPECT_EQ(r.front.pass_op, static_cast<uint32_t>(vitrel::kStencilOpReplace));
  EXPECT_EQ(r.depth_write, 0u);

  // The array renderer picks a preset number instead of filling in a description. The two flags
  // are not additive: 2 and 17 on their own, but 14 together.
  EXPECT_EQ(ArrayLineDepthStencilPreset(0), 0);
  EXPECT_EQ(ArrayLineDepthStencilPreset(kLinePassDepthTest), 2);
  EXPECT_EQ(ArrayLineDepthStencilPreset(kLinePassDepthTest | kLinePassStencilMark), 14);
  EXPECT_EQ(ArrayLineDepthStencilPreset(kLinePassStencilMark), 17);
}

TEST(OverlayLineStateTest, ModelMatrixTakesTheWorldCopyNearestTheCamera) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double camera[3] = {100.0, 50.0, 0.0};
  // An origin one world width east of the camera is drawn beside it.
  const double origin[3] = {268435456.0 + 110.0, 40.0, 0.0};
  float model[16];
  float mvp[16];
  // The identity passed as the view-projection makes mvp equal to the model matrix, so its element
  // 12 must be the same x translation.
  LineModelMatrices(origin, camera, identity, model, mvp);
  EXPECT_FLOAT_EQ(model[12], 10.0f);
  EXPECT_FLOAT_EQ(model[13], -10.0f);
  EXPECT_FLOAT_EQ(mvp[12], 10.0f);
  // The same wrap from the other side: an x one width to the west comes back as 5.
  EXPECT_DOUBLE_EQ(WrapWorldXNear(-268435456.0 + 5.0, 0.0), 5.0);
}

class OverlayLineDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.SetRenderSystem(&rs_);
    framework_.GetStateMachine()->SetupEntries();
    ASSERT_TRUE(framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateExposureGain, kExposureGain));
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    texture_ = std::make_unique<CMapOverlayTexture>(&rs_);
    const std::vector<uint8_t> pixels = overlaytest::MakeRgba(2, 2);
    OverlayTextureParam param = overlaytest::RgbaParam(1, pixels, 2, 2);
    ASSERT_TRUE(texture_->setTextureParam(param, false));
  }
  void TearDown() override {
    // Queued renderers and the layout are released while the framework still has its render
    // system; only then is it detached, before the members themselves are destroyed.
    queues_.Clear();
    layout_.reset();
    framework_.SetRenderSystem(nullptr);
  }

  OverlayLinePass TexturedPass() {
    OverlayLinePass pass;
    // The pass holds a plain pointer; the fixture keeps ownership of the texture.
    pass.texture = texture_.get();
    pass.color = static_cast<int32_t>(0xFF00FF00u);
    pass.colorFlag = true;
    pass.widthRatio = 0.25f;
    return pass;
  }
  size_t Queued() { return queues_.Count(); }
  OverlayPlainLineRenderer* At(size_t i) {
    // Gives null when the renderer is of an unrelated type. The four-stream renderer also passes
    // this cast, so a test that needs to know which of the two was queued has to cast again.
    return dynamic_cast<OverlayPlainLineRenderer*>(queues_.GetQueue()->GetAt(i));
  }
  static vitrel::RenderGeometry* Geometry(vitrel::Renderer* r) {
    return r->GetRenderCommand()->GetOrCreateRenderGeometry();
  }

  // Members are destroyed in reverse order, so the texture and the framework, which were both
  // given a pointer to rs_, go before it.
  FakeBufferRenderSystem rs_;
  vitrel::Framework framework_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueueSet queues_;
  std::unique_ptr<CMapOverlayTexture> texture_;
};

TEST_F(OverlayLineDrawTest, PlainRendererDrawsWholeTrianglesFromThreeStreams) {
  // Seven indexes divided by three leave one over, which must be dropped and not reported as a
  // third primitive.
  LineMeshFixture f(4, {0, 1, 2, 1, 3, 2, 0});  // seven indexes: two triangles
  vitrel::CommandToken token;
  token.key = 243038;
  DrawLineMesh(nullptr, layout_.get(), &queues_, f.mesh, TexturedPass(), token);
  ASSERT_EQ(Queued(), 1u);
  OverlayPlainLineRenderer* r = At(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(dynamic_cast<OverlayArrayLineRenderer*>(r), nullptr);
  vitrel::RenderGeometry* g = Geometry(r);
  EXPECT_EQ(g->Part(0).primitive_type, vitrel::kPrimitiveTriangles);
  EXPECT_EQ(g->Part(0).primitive_count, 2u);
  for (uint8_t slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(g->Streams().Get(slot).stride, static_cast<uint32_t>(kStride)) << int(slot);
    ASSERT_NE(g->Streams().Get(slot).buffer, nullptr) << int(slot);
  }
  // Stream 1 holds the line attributes (from offset 12), stream 2 the
  // texture coordinates (from offset 24).
  EXPECT_EQ(static_cast<const FakeVertexBuffer*>(g->Streams().Get(1).buffer)->contents.size(), 4u * 32 - 12);
  EXPECT_EQ(static_cast<const FakeVertexBuffer*>(g->Streams().Get(2).buffer)->contents.size(), 4u * 32 - 24);
  EXPECT_EQ(r->GetCommandToken().key, 243038);
  EXPECT_EQ(r->GetStateDescr().GetBlendPreset(), 2);
  OverlayLineParam* p = r->GetOverlayParam();
  EXPECT_FLOAT_EQ(p->color[1], 1.0f);
  EXPECT_FLOAT_EQ(p->color[3], 1.0f);
  EXPECT_FLOAT_EQ(p->widthRatio, 0.25f);
  EXPECT_FLOAT_EQ(p->hdr_exponent, kExposureGain);
}

TEST_F(OverlayLineDrawTest, AnExtraStreamPicksTheFourStreamRendererAndItsColourFactor) {
  LineMeshFixture f(3, {0, 1, 2});
  // One colour of four floats per vertex: 16 bytes each, 48 for the three vertices.
  std::vector<float> colours(3 * 4, 1.0f);
  f.mesh.data[kLineMeshExtraStream] = colours.data();
  f.mesh.strides[kLineMeshExtraStream] = 16;
  f.mesh.sizes[kLineMeshExtraStream] = static_cast<int32_t>(colours.size() * sizeof(float));
  OverlayLinePass pass = TexturedPass();
  pass.opacity = 0.5f;
  pass.stateFlags = kLinePassDepthTest;
  DrawLineMesh(nullptr, layout_.get(), &queues_, f.mesh, pass, vitrel::CommandToken());
  ASSERT_EQ(Queued(), 1u);
  auto* r = dynamic_cast<OverlayArrayLineRenderer*>(At(0));
  ASSERT_NE(r, nullptr);
  EXPECT_NE(Geometry(r)->Streams().Get(3).buffer, nullptr);
  EXPECT_EQ(r->GetStateDescr().GetDepthStencilPreset(), 2);
  // The pass colour is pure green, so LinePassColor would give 0 for red. A 1 here shows that this
  // renderer gets the colour factor instead, with the opacity of 0.5 in entry 3.
  EXPECT_FLOAT_EQ(r->GetOverlayParam()->color[0], 1.0f);
  EXPECT_FLOAT_EQ(r->GetOverlayParam()->color[3], 0.5f);
}

TEST_F(OverlayLineDrawTest, NothingIsDrawnWithoutTextureOrWithAMeshThatLiesAboutItsSize) {
  LineMeshFixture good(4, {0, 1, 2, 1, 3, 2});
  OverlayLinePass untextured;
  DrawLineMesh(nullptr, layout_.get(), &queues_, good.mesh, untextured, vitrel::CommandToken());
  EXPECT_EQ(Queued(), 0u);

  LineMeshFixture outOfRange(4, {0, 1, 4});  // index 4 names no vertex
  DrawLineMesh(nullptr, layout_.get(), &queues_, outOfRange.mesh, TexturedPass(), vitrel::CommandToken());
  EXPECT_EQ(Queued(), 0u);

  LineMeshFixture shortStream(4, {0, 1, 2});
  // Leaves 96 bytes where the fourth vertex's texture coordinates occupy bytes 96 to 104 of the
  // stream, so reading them would run past the stated size.
  shortStream.mesh.sizes[kLineMeshTexCoords] = 3 * kStride;  // a vertex short
  DrawLineMesh(nullptr, layout_.get(), &queues_, shortStream.mesh, TexturedPass(), vitrel::CommandToken());
  EXPECT_EQ(Queued(), 0u);

  LineMeshFixture shortIndexes(4, {0, 1, 2, 1, 3, 2});
  // Nine 16-bit indexes need 18 bytes, but the stated size is still 12. The count is a multiple of
  // three and the stored indexes are in range, so only the size check can reject this mesh.
  shortIndexes.mesh.indexCount = 9;  // more than the array holds
  DrawLineMesh(nullptr, layout_.get(), &queues_, shortIndexes.mesh, TexturedPass(), vitrel::CommandToken());
  EXPECT_EQ(Queued(), 0u);

  // The mesh refused at the start for lack of a texture is accepted once it has one, which shows
  // that the fixture's meshes are sound and the queue works.
  DrawLineMesh(nullptr, layout_.get(), &queues_, good.mesh, TexturedPass(), vitrel::CommandToken());
  EXPECT_EQ(Queued(), 1u);
}

TEST_F(OverlayLineDrawTest, ASharedParameterBufferIsAttached) {
  LineMeshFixture f(3, {0, 1, 2});
  vitrel::SmartPtr<RenderEffectParamBuffer> shared = vitrel::MakeSmart<RenderEffectParamBuffer>();
  OverlayLinePass pass = TexturedPass();
  pass.renderParameters = shared.Get();
  DrawLineMesh(nullptr, layout_.get(), &queues_, f.mesh, pass, vitrel::CommandToken());
  ASSERT_EQ(Queued(), 1u);
  // The renderer must hold the very object from the pass, not a copy, so the pointers are
  // compared.
  EXPECT_EQ(At(0)->GetParameters(), shared.Get());
}

}  // namespace
}  // namespace veld
