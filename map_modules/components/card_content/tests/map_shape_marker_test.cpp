// Card shapes and lines over a fake render system: radii, width factor,
// visibility, clip stencil rules, size guards, rebuild thresholds, texture
// keys, queued renderers and the parameter hand-off.
#include "map_modules/components/card_content/map_shape_marker.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_modules/components/card_content/card_render_utils.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

// Draws shape and line markers against a fake render system and checks what each draw leaves
// behind. A draw takes its placement and alpha from state_, builds vertex buffers in rs_, puts a
// renderer into blended_ and, through ctx_, adds a parameter block to updates_. The fixture's
// helpers read back the newest vertex buffer, so they describe the latest draw that built one.
// Tests that need no draw call the stencil, texture key, parameter buffer and element tree code
// directly, without the fixture.
class CardShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rs_.Initialize(nullptr, 0));
    framework_.SetRenderSystem(&rs_);
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    layout_->SetQueues(&plain_, &blended_);
    ctx_.updateList = &updates_;
  }
  void TearDown() override {
    // The queues are emptied while the render system still exists, so they let go of their
    // renderers before Destroy.
    plain_.Clear();
    blended_.Clear();
    rs_.Destroy();
  }
  // The x, y of every vertex of the last vertex buffer made.
  std::vector<float> LastVertices() {
    if (rs_.vertex_buffers.empty()) return {};
    const std::vector<uint8_t>& bytes = rs_.vertex_buffers.back()->contents;
    // The buffer holds kCardShapeVertexFloats floats per vertex, with x and y first. The bytes are
    // copied because a byte array may not be read through a float pointer.
    std::vector<float> floats(bytes.size() / sizeof(float));
    memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
  }
  // Min x, max x, min y, max y of the last vertex buffer.
  std::vector<float> LastExtent() {
    const std::vector<float> v = LastVertices();
    // The limits start inside out, so the first vertex replaces all four. Without a vertex they
    // come back unchanged, and a test that expects real coordinates then fails.
    std::vector<float> e = {1e9f, -1e9f, 1e9f, -1e9f};
    // The test means i + 4 <= v.size(). Adding on both sides avoids subtracting from an unsigned
    // size, which would wrap for an empty buffer: here 4 < 1 is simply false and the loop does not
    // run.
    for (size_t i = 0; i + 4 < v.size() + 1; i += kCardShapeVertexFloats) {
      e[0] = std::min(e[0], v[i]);
      e[1] = std::max(e[1], v[i]);
      e[2] = std::min(e[2], v[i + 1]);
      e[3] = std::max(e[3], v[i + 1]);
    }
    return e;
  }
  size_t LastVertexCount() { return LastVertices().size() / kCardShapeVertexFloats; }

  vitrel::geometry_fakes::FakeBufferRenderSystem rs_;
  vitrel::Framework framework_;
  // Members are destroyed in reverse order, so the layout goes before the framework and the render
  // system that it was built on.
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueue<vitrel::Renderer> plain_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
  std::vector<vitrel::SmartPtr<MapCardParamBuffers>> updates_;
  MapMarkerRenderCtx ctx_;
  MapMarkerDrawState state_;
};

const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

TEST_F(CardShapeTest, RadiiAreClampedToHalfTheSmallerSideAndTinyRadiiAreSharp) {
  struct Case {
    float w, h, r;
    float expected;
  };
  // The limit is half the smaller side: for 100x40 and for 40x100 that is 20, so a radius of 50
  // becomes 20 in both. A negative radius becomes 0, and 5 lies under the limit and stays.
  const Case cases[] = {{100, 40, 50, 20}, {40, 100, 50, 20}, {100, 40, -3, 0}, {100, 40, 5, 5}};
  for (const Case& c : cases) {
    MapShapeMarker shape;
    shape.setRect(0, 0, c.w, c.h);
    shape.setCornerRadii(c.r, c.r, c.r, c.r);
    float out[4];
    shape.clampedRadii(c.w, c.h, out);
    for (float v : out) EXPECT_FLOAT_EQ(c.expected, v) << c.w << "x" << c.h << " r " << c.r;
  }
  // Sharp corners: a radius at or below 0.001 adds no arc.
  std::vector<size_t> counts;
  // A new marker in each pass builds its own buffer, so each count belongs to one radius. Only the
  // order of the counts is checked, which leaves the number of arc segments free to change.
  for (float r : {0.0f, 0.001f, 4.0f}) {
    MapShapeMarker shape;
    shape.setRect(0, 0, 100, 40);
    shape.setColor(kRed);
    shape.setCornerRadii(r, r, r, r);
    shape.draw(layout_.get(), &state_, &ctx_);
    counts.push_back(LastVertexCount());
  }
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_LT(counts[1], counts[2]);
}

TEST_F(CardShapeTest, AWidthFactorOfOneHalfHalvesTheDrawnWidthAndKeepsX) {
  MapShapeMarker shape;
  shape.setRect(10, 20, 100, 40);
  shape.setColor(kRed);
  shape.setWidthFactor(0.5f);
  shape.draw(layout_.get(), &state_, &ctx_);
  const std::vector<float> e = LastExtent();
  // The antialiasing fringe reaches one pixel past the outline.
  EXPECT_FLOAT_EQ(9.0f, e[0]);
  EXPECT_FLOAT_EQ(61.0f, e[1]);
  EXPECT_FLOAT_EQ(19.0f, e[2]);
  EXPECT_FLOAT_EQ(61.0f, e[3]);
  ASSERT_EQ(1u, blended_.Size());
  auto* renderer = static_cast<MapCardShapeRenderer*>(blended_.GetAt(0));
  // The renderer's rect has the reduced width but not the fringe, which exists only in the
  // vertices.
  EXPECT_EQ((std::vector<float>{10, 20, 50, 40}),
            std::vector<float>(renderer->GetShapeState()->rect, renderer->GetShapeState()->rect + 4));
}

TEST_F(CardShapeTest, InvisibleShapesAndLinesAreSkippedUnlessTheyHoldTheClipMask) {
  struct Case {
    float colorAlpha;
    uint32_t gradient;
    uint8_t clipRole;
    float drawAlpha;
    bool invisible;
  };
  // Without a clip role, a clear plain colour or a draw alpha of 0 hides the shape. With a
  // gradient, clear colours do not hide it. Roles 1 and 2 keep it visible even at alpha 0, since
  // skipping it would leave the stencil mask unwritten or not erased.
  const Case cases[] = {
      {1.0f, 0, 0, 1.0f, false}, {0.0f, 0, 0, 1.0f, true},  {0.0f, 1, 0, 1.0f, false},
      {1.0f, 0, 0, 0.0f, true},  {0.0f, 0, 1, 1.0f, false}, {0.0f, 0, 2, 0.0f, false},
  };
  for (const Case& c : cases) {
    MapShapeMarker shape;
    const float color[4] = {1, 1, 1, c.colorAlpha};
    if (c.gradient != 0) {
      shape.setGradient(color, color, c.gradient);
    } else {
      shape.setColor(color);
    }
    shape.setClipRole(c.clipRole);
    MapMarkerDrawState state;
    state.alpha = c.drawAlpha;
    EXPECT_EQ(c.invisible, shape.isInvisible(state)) << c.colorAlpha << " " << c.gradient << " " << int(c.clipRole);
  }
  MapLineMarker line;
  EXPECT_TRUE(line.isInvisible(state_));  // no points
  // The points come first, so that from here on only the colour can hide the line. The default
  // colour is visible.
  line.setPoints({{0, 0}, {10, 0}});
  EXPECT_FALSE(line.isInvisible(state_));
  const float clear[4] = {1, 1, 1, 0};
  line.setColor(clear);
  EXPECT_TRUE(line.isInvisible(state_));
}

TEST(CardShapeStencilTest, TheClipRulesSetTheStencilOfBothFaces) {
  struct Case {
    bool fbo, clipped;
    uint8_t role;
    uint8_t enable;
    uint16_t reference, readMask, writeMask;
    uint32_t compare, pass;
  };
  // Role 1 stores 0x20 where it draws, a clipped shape passes where the stencil value & 0xFF
  // equals 0x20, and role 2 sets the value back to 0. A frame-buffer card uses no stencil,
  // whatever the other two inputs say. Clipping wins over the role: a clipped shape with role 1
  // tests the mask and leaves it as it is.
  const Case cases[] = {
      {false, false, 0, 0, 0, 0xFFFF, 0xFFFF, vitrel::kCompareAlways, vitrel::kStencilOpKeep},
      {true, true, 1, 0, 0, 0xFFFF, 0xFFFF, vitrel::kCompareAlways, vitrel::kStencilOpKeep},
      {false, true, 0, 1, 0x20, 0xFF, 0xFFFF, vitrel::kCompareEqual, vitrel::kStencilOpKeep},
      {false, true, 1, 1, 0x20, 0xFF, 0xFFFF, vitrel::kCompareEqual, vitrel::kStencilOpKeep},
      {false, false, 1, 1, 0x20, 0xFF, 0xFF, vitrel::kCompareAlways, vitrel::kStencilOpReplace},
      {false, false, 2, 1, 0x20, 0xFF, 0xFF, vitrel::kCompareAlways, vitrel::kStencilOpZero},
  };
  for (const Case& c : cases) {
    const vitrel::DepthStencilDesc d = CardShapeStencil(c.fbo, c.clipped, c.role);
    // Both faces must agree, or the result would depend on the winding of the triangles.
    for (const vitrel::StencilFaceDesc* f : {&d.front, &d.back}) {
      EXPECT_EQ(c.enable, f->enable);
      EXPECT_EQ(c.reference, f->reference);
      EXPECT_EQ(c.readMask, f->read_mask);
      EXPECT_EQ(c.writeMask, f->write_mask);
      EXPECT_EQ(c.compare, f->compare);
      EXPECT_EQ(c.pass, f->pass_op);
      EXPECT_EQ(vitrel::kStencilOpKeep, f->stencil_fail_op);
      EXPECT_EQ(vitrel::kStencilOpKeep, f->depth_fail_op);
    }
    EXPECT_EQ(0u, d.depth_test);
    EXPECT_EQ(0u, d.depth_write);
  }
}

TEST_F(CardShapeTest, TooSmallOrNaNSizesBuildAndDrawNothing) {
  // NaN needs its own case because every ordered comparison with it is false: a guard of the form
  // "width < limit" alone would let it through.
  const float sizes[] = {5e-8f, 0.0f, NAN, -1.0f};
  for (float w : sizes) {
    MapShapeMarker shape;
    shape.setRect(0, 0, w, 10);
    shape.setColor(kRed);
    shape.draw(layout_.get(), &state_, &ctx_);
    EXPECT_FALSE(shape.geometry().vertexBuffer) << w;
    MapLineMarker line;
    line.setPoints({{0, 0}, {10, 0}});
    line.setLineWidth(w);
    line.draw(layout_.get(), &state_, &ctx_);
    EXPECT_FALSE(line.geometry().vertexBuffer) << w;
  }
  // Checked after the loop, so one renderer or buffer from any of the sizes, shape or line, is
  // enough to fail.
  EXPECT_EQ(0u, blended_.Size());
  EXPECT_TRUE(rs_.vertex_buffers.empty());
}

TEST_F(CardShapeTest, SmallFloatChangesCauseNoRebuildAndTheDrawClearsTheDirtyMark) {
  MapShapeMarker shape;
  EXPECT_TRUE(shape.isDirty());
  shape.setRect(0, 0, 20, 10);
  shape.setColor(kRed);
  shape.setStrokeWidth(2.0f);
  shape.setWidthFactor(0.75f);
  shape.draw(layout_.get(), &state_, &ctx_);
  EXPECT_FALSE(shape.isDirty());
  // The count taken here is the base for the two later draws: the clean marker must add no buffer,
  // and the change of fill must add exactly one.
  const size_t buffers = rs_.vertex_buffers.size();
  shape.setStrokeWidth(2.0f + 5e-9f);
  shape.setWidthFactor(0.75f + 5e-9f);
  // A marker starts out filled, so this sets the value it already has and must not mark it dirty.
  shape.setFilled(true);
  EXPECT_FALSE(shape.isDirty());
  shape.draw(layout_.get(), &state_, &ctx_);
  EXPECT_EQ(buffers, rs_.vertex_buffers.size());
  shape.setFilled(false);
  EXPECT_TRUE(shape.isDirty());
  shape.draw(layout_.get(), &state_, &ctx_);
  EXPECT_EQ(buffers + 1, rs_.vertex_buffers.size());
}

TEST(CardTextureKeyTest, KeysAreStableAcrossRunsAndChangeWithTintAndSize) {
  MapShapeMarker image;
  image.setRect(0, 0, 64, 32);
  image.setImageSource("https://img/a.png", "", false, 0, nullptr, kCardKeySizeNone);
  const uint64_t plain = image.getTextureKey();
  // The key of this source in every run.
  CardKeyHash hash;
  hash.feed("https://img/a.png");
  // A tint of 0 and the empty second string add nothing to the hash: the key is that of the source
  // text alone.
  EXPECT_EQ(hash.key(), plain);
  image.setImageSource("https://img/a.png", "", false, 0xFF112233u, nullptr, kCardKeySizeNone);
  const uint64_t tinted = image.getTextureKey();
  EXPECT_NE(plain, tinted);
  image.setImageSource("https://img/a.png", "", false, 0xFF112234u, nullptr, kCardKeySizeNone);
  EXPECT_NE(tinted, image.getTextureKey());
  // Going back to the first tint gives the first key again, so the key depends on the current
  // inputs and not on the calls before.
  image.setImageSource("https://img/a.png", "", false, 0xFF112233u, nullptr, kCardKeySizeNone);
  EXPECT_EQ(tinted, image.getTextureKey());
  image.setImageSource("https://img/a.png", "", false, 0, nullptr, kCardKeySizeActual);
  const uint64_t sized = image.getTextureKey();
  CardKeyHash sizedHash;
  sizedHash.feed("https://img/a.png");
  // The size enters the hash as digits without a separator: 64 and 32 become "6432". A width of
  // 64.5 still counts as 64 and keeps the key, while 65 changes it.
  sizedHash.feed("6432");
  EXPECT_EQ(sizedHash.key(), sized);
  image.setRect(0, 0, 64.5f, 32);
  image.setImageSource("https://img/a.png", "", false, 0, nullptr, kCardKeySizeActual);
  EXPECT_EQ(sized, image.getTextureKey());
  image.setRect(0, 0, 65, 32);
  image.setImageSource("https://img/a.png", "", false, 0, nullptr, kCardKeySizeActual);
  EXPECT_NE(sized, image.getTextureKey());
  // With the third argument true, the source text is itself the key, read as a number: "123" gives
  // 123 and no hash is taken.
  image.setImageSource("123", "", true, 0, nullptr, kCardKeySizeNone);
  EXPECT_EQ(123u, image.getTextureKey());
}

TEST_F(CardShapeTest, DrawsQueueRenderersWithTheirTokensAndHandTheirParametersOver) {
  // The counters are reached through free functions and not through the fixture, so draws of
  // earlier tests could still be in them.
  ResetCardDrawCounters();
  MapShapeMarker shape;
  shape.setRect(0, 0, 20, 10);
  shape.setColor(kRed);
  state_.alpha = 0.5f;
  state_.model[12] = 3.0f;
  shape.draw(layout_.get(), &state_, &ctx_);
  ASSERT_EQ(1u, blended_.Size());
  EXPECT_EQ(kCardShapeOrderKey, blended_.GetAt(0)->GetOrder());
  EXPECT_EQ(1, GetCardDrawCounter(kCardCounterShapeDraws));
  ASSERT_EQ(1u, updates_.size());
  // Publish at commit; the render side takes the block when asked.
  updates_[0]->publish();
  auto* renderer = static_cast<MapCardShapeRenderer*>(blended_.GetAt(0));
  EXPECT_TRUE(renderer->IsReady(nullptr));
  EXPECT_EQ(3.0f, renderer->GetShapeState()->mvp_matrix[12]);
  EXPECT_EQ(0.5f, renderer->GetShapeState()->color_from[3]);
  EXPECT_EQ(kCardParamsConsumed, updates_[0]->readyFlag());

  MapLineMarker line;
  line.setPoints({{0, 0}, {10, 0}, {10, 10}});
  line.setLineWidth(2.0f);
  line.draw(layout_.get(), &state_, &ctx_);
  ASSERT_EQ(2u, blended_.Size());
  EXPECT_EQ(kCardLineOrderKey, blended_.GetAt(1)->GetOrder());
  // Still 1 from the shape above: drawing a line does not raise the shape counter.
  EXPECT_EQ(1, GetCardDrawCounter(kCardCounterShapeDraws));
}

TEST_F(CardShapeTest, ALineFromItsStartPointDrawsTheSegmentToTheFirstPoint) {
  struct Case {
    bool start;
    float minX;
  };
  // Points are mirrored in x about the origin: x' = -(origin + p.x).
  for (const Case& c : {Case{false, -10.0f}, Case{true, -30.0f}}) {
    MapLineMarker line;
    line.setPoints({{0, 0}, {10, 0}});
    const int32_t start[2] = {30, 0};
    line.setStartPoint(c.start, start);
    line.setLineWidth(1.0f);
    line.draw(layout_.get(), &state_, &ctx_);
    EXPECT_NEAR(c.minX, line.bounds()[0], 1e-4f) << c.start;
  }
}

TEST(CardParamBuffersTest, PublishAndAcquireHandTheBlocksOn) {
  for (uint16_t mode : {kCardParamsLocked, kCardParamsWaiting, kCardParamsUnlocked}) {
    auto buffers = vitrel::MakeSmart<MapCardParamBuffers>(mode);
    EXPECT_FALSE(buffers->acquire());
    buffers->writeBlock().model[0] = 7.0f;
    buffers->publish();
    EXPECT_EQ(kCardParamsReady, buffers->readyFlag());
    // Publishing has moved the writer to another block, so this 8 must not show up in the block
    // that the render side takes next.
    buffers->writeBlock().model[0] = 8.0f;  // the next frame's block
    EXPECT_TRUE(buffers->acquire());
    EXPECT_EQ(7.0f, buffers->renderBlock().model[0]);
    // One publish allows one acquire. A second one fails and leaves the render block as it was, so
    // a frame without new parameters goes on drawing with 7.
    EXPECT_FALSE(buffers->acquire());
    EXPECT_EQ(7.0f, buffers->renderBlock().model[0]);
  }
}

TEST(CardElementTreeTest, ContainersOwnTheirChildrenAndFlipRectsRegister) {
  MapMarkerBase root;
  auto shape = std::make_unique<MapShapeMarker>();
  shape->setId("bg");
  shape->setRect(1, 2, 30, 40);
  shape->setFlipRole(kCardFlipRoleRegister);
  // The root takes ownership below, so this plain pointer is valid only as long as the root lives.
  // Adding a null child is ignored.
  MapShapeMarker* raw = shape.get();
  root.addChild(std::move(shape));
  root.addChild(nullptr);
  ASSERT_EQ(1u, root.children().size());
  MapMarkerDrawState state;
  raw->updateFlipRect(&state);
  // The rect is registered under the id as left, top, right, bottom: 1 + 30 = 31 and 2 + 40 = 42.
  EXPECT_EQ((std::array<float, 4>{1, 2, 31, 42}), state.rects["bg"]);
  raw->setFlipMode(kCardFlipHorizontal);
  raw->setFlipAxis(50.0f);
  // Mirroring about x = 50 turns the right edge into the left one: 2 * 50 - 31 = 69. A horizontal
  // flip leaves y alone.
  EXPECT_FLOAT_EQ(69.0f, raw->getFlippedX());
  EXPECT_FLOAT_EQ(2.0f, raw->getFlippedY());
  raw->setFlipRole(kCardFlipRoleClear);
  raw->updateFlipRect(&state);
  EXPECT_EQ(kCardFlipNone, raw->getFlipMode());
  float bounds[4];
  EXPECT_TRUE(raw->getBounds(nullptr, nullptr, bounds, true));
  // The order is min x, min y, max x, max y. The y axis is negated here, which swaps its ends: 2
  // to 42 becomes -42 to -2.
  EXPECT_EQ((std::vector<float>{1, -42, 31, -2}), std::vector<float>(bounds, bounds + 4));
  raw->setAlpha(3.0f);
  EXPECT_EQ(1.0f, raw->getAlpha());
  EXPECT_EQ(kCardElementShape, raw->getType());
  EXPECT_EQ(kCardElementContainer, root.getType());
}

}  // namespace
}  // namespace veld
