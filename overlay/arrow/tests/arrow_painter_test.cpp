// The arrow painter without a graphics API: each operation lays out its
// part into a recording layout parameter (its queue keeps the renderers),
// over a render system whose buffers keep what they were made from, and the
// queued renderers are read back: technique, streams, draw call, states,
// parameter record, token. Refused parts queue nothing and log a line.
#include "overlay/arrow/arrow_painter.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/tests/overlay_texture_test_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"
#include "techniques/materials/line_technique_renderers.h"

namespace veld {
namespace {

using vitrel::geometry_fakes::FakeBufferRenderSystem;
using vitrel::geometry_fakes::FakeVertexBuffer;

// The exposure gain every test starts with. It is not 1, so a renderer that takes the view's value
// (1.75) can be told from one that keeps a fixed 1.0, as the fine and gradient arrow parts do, and
// 1.75 has an exact float value.
constexpr float kHdr = 1.75f;

// Streams of a part of `vertices` vertices, each stream its own array whose
// floats are (stream x 100 + vertex): stream 0 of `positionFloats` floats a
// vertex, 1 of 3, 2 of 2, 3 of 4, 6 of 1; indexes 0, 1, 2, ... in stream 5.
struct PartFixture {
  // With four vertices and the default three position floats, stream 0 gets stride 12 and 48
  // bytes, and stream 2 gets stride 8, 32 bytes and the values 200, 200, 201, 201 and so on. Since
  // the value names the stream, a test can tell from one float which stream reached a slot.
  explicit PartFixture(uint32_t vertices, uint32_t positionFloats = 3, uint32_t indexes = 0) {
    // One entry per stream. The zeros at 4 and 5 make the loop skip both: stream 4 keeps the
    // mesh's defaults, and stream 5 is filled further down from the index list, which holds 16-bit
    // integers rather than floats.
    const uint32_t floats[kArrowPartStreamCount] = {positionFloats, 3, 2, 4, 0, 0, 1};
    for (int32_t s = 0; s < kArrowPartStreamCount; ++s) {
      if (floats[s] == 0) continue;
      for (uint32_t v = 0; v < vertices; ++v) {
        for (uint32_t c = 0; c < floats[s]; ++c) arrays[s].push_back(static_cast<float>(s * 100 + v));
      }
      mesh.strides[s] = static_cast<int32_t>(floats[s] * sizeof(float));
      // The mesh borrows these arrays, so the fixture has to outlive the layout call and must not
      // be copied. Taking the pointer after the loop has filled the array matters too, because a
      // later push_back could move the storage and leave the pointer dangling.
      mesh.data[s] = arrays[s].data();
      mesh.sizes[s] = static_cast<uint32_t>(arrays[s].size() * sizeof(float));
    }
    // The modulo keeps each index below the vertex count: seven indexes over four vertices are 0,
    // 1, 2, 3, 0, 1, 2. A fixture with indexes therefore needs at least one vertex, or this
    // divides by zero.
    for (uint32_t i = 0; i < indexes; ++i) indexList.push_back(static_cast<uint16_t>(i % vertices));
    mesh.data[kArrowStreamIndexes] = indexList.data();
    mesh.sizes[kArrowStreamIndexes] = static_cast<uint32_t>(indexList.size() * sizeof(uint16_t));
    mesh.vertexCount = vertices;
    mesh.indexCount = indexes;
    // An arbitrary recognisable value. The painter hands the mesh's token on to the renderer,
    // where it is read back as the order.
    mesh.token = vitrel::CommandToken(4242);
  }
  std::vector<float> arrays[kArrowPartStreamCount];
  std::vector<uint16_t> indexList;
  ArrowPartMesh mesh;
};

// A fine or gradient record over `vertices` vertices of `stride` bytes and
// the given indexes.
struct AttrFixture {
  // The bytes are a filler of 7, since the tests that use this fixture look at sizes, strides,
  // offsets and draw calls, not at vertex contents. As in PartFixture, the record points into the
  // fixture's own vectors and is good only while the fixture lives.
  AttrFixture(uint32_t vertices, uint32_t stride, std::vector<uint16_t> indexes = {})
      : bytes(static_cast<size_t>(vertices) * stride, 7), indexList(std::move(indexes)) {
    attr.vertexData = bytes.data();
    attr.vertexBytes = static_cast<uint32_t>(bytes.size());
    if (!indexList.empty()) {
      attr.indexData = indexList.data();
      attr.indexBytes = static_cast<uint32_t>(indexList.size() * sizeof(uint16_t));
      // A triangle list takes three indexes a triangle, and a remainder is dropped by the integer
      // division.
      attr.primitiveCount = static_cast<uint32_t>(indexList.size() / 3);
    } else {
      // A strip of n vertices makes n - 2 triangles. The guard stops the unsigned subtraction from
      // wrapping to a huge count for 0 or 1 vertices.
      attr.primitiveCount = vertices >= 2 ? vertices - 2 : 0;
    }
    attr.width = 3.0f;
    // Each element holds its own position, so one probe such as element 7 being 7 shows that the
    // matrix arrived in order.
    for (int i = 0; i < 16; ++i) attr.matrix[i] = static_cast<float>(i);
  }
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> indexList;
  // The gradient record serves both kinds of arrow here: the fine layout calls take a pointer to
  // it as well. What makes a fixture fine or gradient is the stride it was built with.
  GradientArrowRenderAttr attr;
};

// Each test gets a fresh fixture with an empty queue. Calling an operation fills queue_ at once,
// and the test then reads the renderers back in the order they were laid out. Tests that loop over
// cases clear the queue first, so that index 0 is the current case.
class ArrowPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.SetRenderSystem(&rs_);
    framework_.GetStateMachine()->SetupEntries();
    // The entries are set up before the gain is written. The write is asserted because the later
    // comparisons of hdr_exponent with kHdr rest on it.
    ASSERT_TRUE(framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateExposureGain, kHdr));
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    // Both arguments are the same queue, so a part is seen in queue_ whichever of the two it is
    // sent to.
    layout_->SetQueues(&queue_, &queue_);
    renderTexture_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_.CreateTexture());
  }
  // The renderers and the layout parameter go first, while the framework still has its render
  // system. What is left is destroyed in reverse order of declaration, so rs_, declared first,
  // outlives the textures made from it.
  void TearDown() override {
    queue_.Clear();
    layout_.reset();
    framework_.SetRenderSystem(nullptr);
  }

  // An overlay texture with a render texture, premultiplied or not.
  std::unique_ptr<CMapOverlayTexture> OverlayTexture(bool premultiplied) {
    // The caller must keep the returned object for as long as a style points to it, because the
    // style holds a plain pointer. The check below is an EXPECT because a fatal ASSERT cannot be
    // used in a function that returns a value.
    auto texture = std::make_unique<CMapOverlayTexture>(&rs_);
    const std::vector<uint8_t> pixels = overlaytest::MakeRgba(2, 2);
    OverlayTextureParam param = overlaytest::RgbaParam(1, pixels, 2, 2);
    param.isPreMulAlpha = premultiplied;
    EXPECT_TRUE(texture->setTextureParam(param, false));
    return texture;
  }

  // The pointer is borrowed from the queue, so it should not be used after queue_.Clear().
  vitrel::Renderer* At(size_t i) const { return queue_.GetAt(i); }
  static vitrel::RenderGeometry* Geometry(vitrel::Renderer* r) {
    return r->GetRenderCommand()->GetOrCreateRenderGeometry();
  }
  // The first float of the buffer bound to `slot`.
  static float FirstFloat(vitrel::Renderer* r, uint8_t slot) {
    // The cast is unchecked and holds because rs_, the only render system in these tests, creates
    // the buffers. The value is read from the start of the buffer, ignoring the stream's offset. A
    // missing or too small buffer gives -1, which no PartFixture stream can start with, as their
    // values begin at 0.
    const auto* buffer = static_cast<const FakeVertexBuffer*>(Geometry(r)->Streams().Get(slot).buffer);
    float value = -1.0f;
    if (buffer != nullptr && buffer->contents.size() >= sizeof value) memcpy(&value, buffer->contents.data(), 4);
    return value;
  }
  static uint32_t BufferSize(vitrel::Renderer* r, uint8_t slot) {
    // An unbound slot reports 0 bytes, so a size comparison fails cleanly instead of reading
    // through a null buffer.
    const auto* buffer = static_cast<const FakeVertexBuffer*>(Geometry(r)->Streams().Get(slot).buffer);
    return buffer != nullptr ? static_cast<uint32_t>(buffer->contents.size()) : 0;
  }

  // Declared first so that it is destroyed last, after the framework, queue and textures that
  // refer to it.
  FakeBufferRenderSystem rs_;
  vitrel::Framework framework_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::SmartPtr<vitrel::Texture> renderTexture_;
};

using PartOperation = void (*)(const IMapView*, vitrel::LayoutParameter*, const ArrowPartMesh&, const ArrowPartStyle&);

// --- part renderers ----------------------------------------------------------------------

TEST_F(ArrowPainterTest, PartsDrawLinesWithoutIndexesAndWholeTrianglesWithThem) {
  // Five vertices make 5 / 2 = 2 whole lines, and the seven indexes below make 7 / 3 = 2 whole
  // triangles. Both counts leave a remainder on purpose, so rounding up or passing the raw count
  // would show.
  PartFixture lines(5);
  ArrowPartStyle style;
  ArrowPainter::LayoutColorPart(nullptr, layout_.get(), lines.mesh, style);
  PartFixture triangles(7, 3, 7);
  style.indexed = true;
  ArrowPainter::LayoutColorPart(nullptr, layout_.get(), triangles.mesh, style);
  ASSERT_EQ(queue_.Size(), 2u);

  const vitrel::DrawPart& lineDraw = Geometry(At(0))->Part(kArrowDrawPart);
  EXPECT_EQ(lineDraw.arrays, 1);
  EXPECT_EQ(lineDraw.primitive_type, vitrel::kPrimitiveLines);
  EXPECT_EQ(lineDraw.primitive_count, 2u);  // the fifth vertex is not drawn
  EXPECT_EQ(Geometry(At(0))->Indices().GetBuffer(), nullptr);

  vitrel::RenderGeometry* indexed = Geometry(At(1));
  EXPECT_EQ(indexed->Part(kArrowDrawPart).arrays, 0);
  EXPECT_EQ(indexed->Part(kArrowDrawPart).primitive_type, vitrel::kPrimitiveTriangles);
  EXPECT_EQ(indexed->Part(kArrowDrawPart).primitive_count, 2u);  // the seventh index is not drawn
  ASSERT_NE(indexed->Indices().GetBuffer(), nullptr);
  // Fourteen bytes are all seven 16-bit indexes: the index stream is copied whole although the
  // draw call uses six of them.
  EXPECT_EQ(indexed->Indices().GetBuffer()->GetSize(), 14u);
  EXPECT_EQ(indexed->Indices().GetBuffer()->GetUsage(), kArrowBufferUsage);
  EXPECT_EQ(At(1)->GetOrder(), 4242);
}

TEST_F(ArrowPainterTest, EachOperationBindsItsStreamsToItsSlots) {
  struct Case {
    const char* name;
    PartOperation operation;
    uint64_t technique;
    // The normal part reads four floats a position and the other operations three, so the fixture
    // is built to suit and the expected stride of slot 0 is 16 or 12 bytes.
    uint32_t positionFloats;
    // Mesh stream read by slots 0..3 (-1: none; 9: the white colours).
    int32_t slots[4];
  };
  // Stream and slot numbers differ: the gradient distance is mesh stream 6 but lands in slot 3,
  // and slot 2 takes texture coordinates, vertex colours or generated white depending on the
  // operation. The two gradient techniques are each shared by two operations, so the technique id
  // alone does not tell which operation ran.
  const Case cases[] = {
      {"normal", ArrowPainter::LayoutNormalPart, vitrel::renderer_tech::TECH_BROADLINE, 4, {0, 2, -1, -1}},
      {"normal 3D", ArrowPainter::LayoutNormalPart3D, vitrel::renderer_tech::TECH_BROADLINE_3D, 3, {0, 1, 2, -1}},
      {"stencil texture",
       ArrowPainter::LayoutStencilTexturePart,
       vitrel::renderer_tech::TECH_BROADLINE_3D_TEXTURE_GRADIENT,
       3,
       {0, 1, 2, 6}},
      {"colour", ArrowPainter::LayoutColorPart, vitrel::renderer_tech::TECH_BROADLINE_3D_COLOR, 3, {0, 1, -1, -1}},
      {"gradient",
       ArrowPainter::LayoutGradientPart,
       vitrel::renderer_tech::TECH_BROADLINE_3D_COLOR_GRADIENT,
       3,
       {0, 1, 9, 6}},
      {"vertex colour",
       ArrowPainter::LayoutVertexColorPart,
       vitrel::renderer_tech::TECH_BROADLINE_3D_ARRAY_COLOR,
       3,
       {0, 1, 3, -1}},
      {"vertex colour gradient",
       ArrowPainter::LayoutVertexColorGradientPart,
       vitrel::renderer_tech::TECH_BROADLINE_3D_COLOR_GRADIENT,
       3,
       {0, 1, 3, 6}},
      {"texture gradient",
       ArrowPainter::LayoutTextureGradientPart,
       vitrel::renderer_tech::TECH_BROADLINE_3D_TEXTURE_GRADIENT,
       3,
       {0, 1, 2, 6}},
  };
  std::unique_ptr<CMapOverlayTexture> texture = OverlayTexture(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue_.Clear();
    PartFixture part(4, c.positionFloats);
    ArrowPartStyle style;
    // Both texture fields are filled for every operation, so none is refused for want of one, and
    // the check at the end of the loop shows which operations really use a texture.
    style.overlayTexture = texture.get();
    style.renderTexture = renderTexture_;
    c.operation(nullptr, layout_.get(), part.mesh, style);
    ASSERT_EQ(queue_.Size(), 1u);
    vitrel::Renderer* r = At(0);
    EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), c.technique);
    for (uint8_t slot = 0; slot < 4; ++slot) {
      const int32_t stream = c.slots[slot];
      if (stream < 0) {
        // An unused slot may show up in two ways, as an entry past the end of the stream list or
        // as an entry without a buffer. Both are accepted, and the count is tested first so that
        // Get is not asked for a slot that does not exist.
        if (slot < Geometry(r)->Streams().Count()) {
          EXPECT_EQ(Geometry(r)->Streams().Get(slot).buffer, nullptr);
        }
        continue;
      }
      ASSERT_LT(slot, Geometry(r)->Streams().Count());
      const vitrel::VertexStream& bound = Geometry(r)->Streams().Get(slot);
      ASSERT_NE(bound.buffer, nullptr) << "slot " << int(slot);
      EXPECT_EQ(bound.buffer->GetUsage(), kArrowBufferUsage);
      // The white colours are generated by the painter, not taken from the mesh: one RGBA float
      // colour a vertex, so 4 vertices x 16 bytes = 64 bytes, all 1.0. The gradient technique
      // expects a colour in this slot, and white leaves the style's colour unchanged.
      if (stream == 9) {
        EXPECT_EQ(bound.stride, 16u);
        const auto* white = static_cast<const FakeVertexBuffer*>(bound.buffer);
        ASSERT_EQ(white->contents.size(), 4u * 16u);
        std::vector<float> values(16);
        memcpy(values.data(), white->contents.data(), 64);
        for (float v : values) EXPECT_EQ(v, 1.0f);
        continue;
      }
      EXPECT_EQ(bound.stride, static_cast<uint32_t>(part.mesh.strides[stream])) << "slot " << int(slot);
      // Stream 6 in slot 3 must start with 600, stream 2 in slot 2 with 200. This catches two
      // swapped streams even where their strides are equal, as with positions and normals at 12
      // bytes each.
      EXPECT_EQ(FirstFloat(r, slot), static_cast<float>(stream * 100)) << "slot " << int(slot);
    }
    // Only the textured operations put a texture on the draw part.
    const bool textured = c.operation != ArrowPainter::LayoutColorPart &&
                          c.operation != ArrowPainter::LayoutGradientPart &&
                          c.operation != ArrowPainter::LayoutVertexColorPart &&
                          c.operation != ArrowPainter::LayoutVertexColorGradientPart;
    EXPECT_EQ(Geometry(r)->Part(kArrowDrawPart).textures.size(), textured ? 1u : 0u);
  }
}

TEST_F(ArrowPainterTest, PremultipliedOverlayTexturesTakeAPremultipliedColourAndBlendFour) {
  // These three operations take an overlay texture object, and its premultiplied flag decides both
  // the colour and the blend preset.
  const PartOperation operations[] = {ArrowPainter::LayoutNormalPart, ArrowPainter::LayoutNormalPart3D,
                                      ArrowPainter::LayoutStencilTexturePart};
  for (bool premultiplied : {true, false}) {
    std::unique_ptr<CMapOverlayTexture> texture = OverlayTexture(premultiplied);
    for (PartOperation operation : operations) {
      queue_.Clear();
      // The normal part needs the wider positions here as well, or its stride would not match what
      // it reads.
      PartFixture part(4, operation == ArrowPainter::LayoutNormalPart ? 4 : 3);
      ArrowPartStyle style;
      style.overlayTexture = texture.get();
      const float color[4] = {1.0f, 0.5f, 0.0f, 0.5f};
      memcpy(style.color, color, sizeof color);
      operation(nullptr, layout_.get(), part.mesh, style);
      ASSERT_EQ(queue_.Size(), 1u);
      auto* r = static_cast<vitrel::LineTechniqueRenderer*>(At(0));
      const float* c = r->GetLineParam()->color;
      // The bool picks the row: false is row 0, the colour untouched, and true is row 1, where
      // red, green and blue are scaled by alpha: 1 x 0.5 = 0.5 and 0.5 x 0.5 = 0.25, with alpha
      // kept at 0.5. Colour and blend preset have to change together, since a blend with source
      // factor one does not apply the alpha itself.
      const float expected[2][4] = {{1.0f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.25f, 0.0f, 0.5f}};
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[i], expected[premultiplied][i]) << premultiplied << " " << i;
      EXPECT_EQ(r->GetStateDescr().GetBlendPreset(), premultiplied ? kArrowBlendPremultiplied : kArrowBlendAlpha);
      EXPECT_FLOAT_EQ(r->GetLineParam()->hdr_exponent, kHdr);
    }
  }
}

TEST_F(ArrowPainterTest, NormalPart3DSeeThroughCopyTestsDepthWithoutTheStencil) {
  std::unique_ptr<CMapOverlayTexture> texture = OverlayTexture(false);
  struct Case {
    float seeThrough;
    float alpha;
    // The first alpha equals 10 x 10 / 255 = 0.392157 and takes the place of the style's 0.8; with
    // a see-through value of 0 the 0.8 stays. The style's depth and stencil flags are left at
    // their defaults in both cases, so the different preset comes from the see-through value
    // alone.
    int32_t depth;
  } cases[] = {{10.0f, 0.392157f, kArrowDepthTest}, {0.0f, 0.8f, kArrowDepthTestStencil}};
  for (const Case& c : cases) {
    queue_.Clear();
    PartFixture part(4);
    ArrowPartStyle style;
    style.overlayTexture = texture.get();
    style.color[3] = 0.8f;
    style.seeThroughAlpha = c.seeThrough;
    ArrowPainter::LayoutNormalPart3D(nullptr, layout_.get(), part.mesh, style);
    ASSERT_EQ(queue_.Size(), 1u);
    auto* r = static_cast<vitrel::LineTechniqueRenderer*>(At(0));
    EXPECT_FLOAT_EQ(r->GetLineParam()->color[3], c.alpha);
    EXPECT_EQ(r->GetStateDescr().GetDepthStencilPreset(), c.depth);
    EXPECT_EQ(r->GetStateDescr().GetRasterizerPreset(), kArrowRasterNoCull);
  }
}

TEST_F(ArrowPainterTest, SolidPartsTestDepthOnlyForTheOrdinaryDraw) {
  struct Case {
    bool depthTested, stencilMasked;
    float seeThrough;
    int32_t depth;
    // A see-through value above zero drops the depth test but keeps the stencil mask if one is
    // asked for, so the copy can show behind nearer geometry. Its alpha becomes 128 x 0.00392 =
    // 0.50176, which this comparison tells from 128 / 255 = 0.50196. The last case, 5e-9, must
    // count as zero: the depth test and the 0.25 stay.
    float alpha;
  } cases[] = {
      {true, true, 0.0f, kArrowDepthTestStencil, 0.25f},  {true, false, 0.0f, kArrowDepthTest, 0.25f},
      {true, true, 128.0f, kArrowStencilOnly, 0.50176f},  {true, false, 128.0f, kArrowDepthNone, 0.50176f},
      {false, true, 0.0f, kArrowStencilOnly, 0.25f},      {false, false, 0.0f, kArrowDepthNone, 0.25f},
      {true, true, 5e-9f, kArrowDepthTestStencil, 0.25f},
  };
  const PartOperation operations[] = {ArrowPainter::LayoutColorPart, ArrowPainter::LayoutGradientPart,
                                      ArrowPainter::LayoutVertexColorPart, ArrowPainter::LayoutVertexColorGradientPart};
  for (PartOperation operation : operations) {
    for (const Case& c : cases) {
      queue_.Clear();
      PartFixture part(4);
      ArrowPartStyle style;
      style.depthTested = c.depthTested;
      style.stencilMasked = c.stencilMasked;
      style.seeThroughAlpha = c.seeThrough;
      style.color[3] = 0.25f;
      operation(nullptr, layout_.get(), part.mesh, style);
      ASSERT_EQ(queue_.Size(), 1u);
      auto* r = static_cast<vitrel::LineTechniqueRenderer*>(At(0));
      EXPECT_EQ(r->GetStateDescr().GetDepthStencilPreset(), c.depth)
          << c.depthTested << c.stencilMasked << " " << c.seeThrough;
      EXPECT_FLOAT_EQ(r->GetLineParam()->color[3], c.alpha);
      EXPECT_EQ(r->GetStateDescr().GetBlendPreset(), kArrowBlendAlpha);
      // The two operations that read vertex colours draw both faces; the other two cull back
      // faces. The depth and alpha rules above are the same for all four.
      const bool culls = operation == ArrowPainter::LayoutColorPart || operation == ArrowPainter::LayoutGradientPart;
      EXPECT_EQ(r->GetStateDescr().GetRasterizerPreset(), culls ? kArrowRasterCullBack : kArrowRasterNoCull);
    }
  }
}

TEST_F(ArrowPainterTest, StencilTexturePartDrawsEachPixelOnceWhateverTheStyleAsks) {
  std::unique_ptr<CMapOverlayTexture> texture = OverlayTexture(false);
  // The two rounds set the style's depth, stencil and see-through inputs to opposite extremes and
  // expect the very same state, because this operation brings its own.
  for (bool flags : {false, true}) {
    queue_.Clear();
    PartFixture part(4);
    ArrowPartStyle style;
    style.overlayTexture = texture.get();
    style.depthTested = style.stencilMasked = flags;
    style.seeThroughAlpha = flags ? 128.0f : 0.0f;
    const float gradient[4] = {1.0f, 2.0f, 0.5f, 9.0f};
    memcpy(style.gradient, gradient, sizeof gradient);
    ArrowPainter::LayoutStencilTexturePart(nullptr, layout_.get(), part.mesh, style);
    ASSERT_EQ(queue_.Size(), 1u);
    const vitrel::RenderStateDescr& state = At(0)->GetStateDescr();
    // The state is given as a full description, not as a preset number, and the dirty bit is what
    // makes it count over the state of the pass. Both have to hold, or the fields checked below
    // would have no effect.
    EXPECT_EQ(state.GetDepthStencilPreset(), vitrel::RenderStateDescr::kNoDepthStencilPreset);
    EXPECT_NE(state.GetDirty() & vitrel::RenderStateDescr::kDirtyDepthStencil, 0);
    const vitrel::DepthStencilDesc& d = state.GetDepthStencilDesc();
    EXPECT_EQ(d.depth_test, 1u);
    EXPECT_EQ(d.depth_write, 1u);
    EXPECT_EQ(d.depth_compare, vitrel::kCompareLess);
    for (const vitrel::StencilFaceDesc* face : {&d.front, &d.back}) {
      EXPECT_EQ(face->enable, 1);
      // The test passes while 8 is greater than the stored stencil value, and a drawn fragment
      // then stores 8. On a cleared pixel 8 > 0 passes; a second fragment of the part finds 8 > 8
      // false and is dropped. Values above 8 block the pixel as well.
      EXPECT_EQ(face->reference, 8);
      EXPECT_EQ(face->read_mask, 0x00FF);
      EXPECT_EQ(face->write_mask, 0xFFFF);
      EXPECT_EQ(face->compare, vitrel::kCompareGreater);
      EXPECT_EQ(face->stencil_fail_op, vitrel::kStencilOpKeep);
      // A fragment that fails the depth test leaves the stencil alone, so a pixel is not used up
      // by something that was never drawn.
      EXPECT_EQ(face->depth_fail_op, vitrel::kStencilOpKeep);
      EXPECT_EQ(face->pass_op, vitrel::kStencilOpReplace);
    }
    auto* r = static_cast<vitrel::BroadLine3DTextureGradientMaterialRenderer*>(At(0));
    // All four values must pass through unchanged, including the 9 in the last place. The gradient
    // arrow part treats that last value differently and replaces it.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r->GetGradientParam()->gradient[i], gradient[i]);
    EXPECT_EQ(state.GetRasterizerPreset(), kArrowRasterCullBack);
  }
}

TEST_F(ArrowPainterTest, TextureOperationsWithoutTheirTextureQueueNothing) {
  // Four position floats suit the normal part, and the other operations accept the wider stride,
  // as the successful draw at the end shows. The refusals therefore come from the texture and not
  // from a short stream.
  PartFixture part(4, 4);
  ArrowPartStyle style;
  // No overlay texture object, and one without a render texture behind it.
  CMapOverlayTexture bare(nullptr);
  // The cast gives the list a single element type; a bare nullptr beside &bare would not let the
  // compiler deduce one.
  for (CMapOverlayTexture* texture : {static_cast<CMapOverlayTexture*>(nullptr), &bare}) {
    style.overlayTexture = texture;
    ArrowPainter::LayoutNormalPart(nullptr, layout_.get(), part.mesh, style);
    ArrowPainter::LayoutNormalPart3D(nullptr, layout_.get(), part.mesh, style);
    ArrowPainter::LayoutStencilTexturePart(nullptr, layout_.get(), part.mesh, style);
  }
  // This operation reads renderTexture and not overlayTexture, and renderTexture is still empty at
  // this point.
  ArrowPainter::LayoutTextureGradientPart(nullptr, layout_.get(), part.mesh, style);
  EXPECT_EQ(queue_.Size(), 0u);

  // With its render texture: the colour as given, the pass's depth-stencil
  // state, the style's matrix, width and gradient, the view's exponent.
  style.renderTexture = renderTexture_;
  const float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  memcpy(style.color, color, sizeof color);
  style.width = 2.5f;
  for (int i = 0; i < 16; ++i) style.matrix[i] = static_cast<float>(i + 1);
  ArrowPainter::LayoutTextureGradientPart(nullptr, layout_.get(), part.mesh, style);
  ASSERT_EQ(queue_.Size(), 1u);
  auto* r = static_cast<vitrel::BroadLine3DTextureGradientMaterialRenderer*>(At(0));
  // Unlike the stencil texture part, which shares its technique, this operation must not mark the
  // depth-stencil state as changed.
  EXPECT_EQ(r->GetStateDescr().GetDirty() & vitrel::RenderStateDescr::kDirtyDepthStencil, 0);
  EXPECT_EQ(r->GetStateDescr().GetBlendPreset(), kArrowBlendAlpha);
  EXPECT_EQ(r->GetStateDescr().GetRasterizerPreset(), kArrowRasterCullBack);
  vitrel::GradientLineMaterialParam* param = r->GetGradientParam();
  // Exact equality works here because the colour is copied without arithmetic; a premultiplied
  // copy would give 0.16 instead of 0.2 in red.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(param->color[i], color[i]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(param->mvp_matrix[i], static_cast<float>(i + 1));
  float width[4];
  param->WidthUniform(width);
  EXPECT_EQ(width[0], 2.5f);
  EXPECT_EQ(width[1], 1.0f);
  EXPECT_EQ(width[2], 0.0f);
  EXPECT_FLOAT_EQ(param->hdr_exponent, kHdr);
  EXPECT_EQ(Geometry(r)->Part(kArrowDrawPart).textures.at(0).Get(), renderTexture_.Get());
}

TEST_F(ArrowPainterTest, StreamsAndIndexesBeyondTheirArraysRefuseThePart) {
  struct Case {
    const char* name;
    std::function<void(PartFixture*)> damage;
    const char* logged;
  };
  // Each change is made to a sound part of four vertices and six indexes, so it is the one reason
  // to refuse it. For example, the normals need 4 x 12 = 48 bytes and are left with 44, and nine
  // indexes need 18 bytes where the stream holds 12. The logged text must name the matching
  // reason.
  const Case cases[] = {
      {"normal stream one float short", [](PartFixture* p) { p->mesh.sizes[1] -= 4; }, "stream 1 holds"},
      {"gradient stream missing", [](PartFixture* p) { p->mesh.data[6] = nullptr; }, "stream 6 missing"},
      {"negative stride", [](PartFixture* p) { p->mesh.strides[0] = -12; }, "stream 0 missing"},
      {"more vertices than the streams hold", [](PartFixture* p) { p->mesh.vertexCount = 5; }, "holds"},
      {"index at the vertex count", [](PartFixture* p) { p->indexList[4] = 4; }, "not below the vertex count"},
      {"more indexes than the index stream holds", [](PartFixture* p) { p->mesh.indexCount = 9; }, "indexes"},
      {"no index stream", [](PartFixture* p) { p->mesh.data[5] = nullptr; }, "index stream"},
      {"more vertices than a part may have",
       [](PartFixture* p) {
         p->mesh.vertexCount = static_cast<uint32_t>(kArrowMaxPartVertices) + 1;
         // Stride 0 and the largest size keep the stream length checks from being what refuses the
         // part, so the limit on the vertex count has to do it. The list names the streams the
         // fixture fills.
         for (int32_t s : {0, 1, 2, 3, 6}) p->mesh.strides[s] = 0;
         for (int32_t s : {0, 1, 2, 3, 6}) p->mesh.sizes[s] = UINT32_MAX;
       },
       "more than a part may have"},
  };
  // All three operations bind streams 0, 1 and 6, so each damaged stream matters to each of them.
  // Streams 2 and 3 are not shared by all three, which is why no case damages one of them alone.
  const PartOperation operations[] = {ArrowPainter::LayoutGradientPart, ArrowPainter::LayoutVertexColorGradientPart,
                                      ArrowPainter::LayoutTextureGradientPart};
  for (const Case& c : cases) {
    for (PartOperation operation : operations) {
      SCOPED_TRACE(c.name);
      // A new capture for each operation, so a line logged by the one before cannot satisfy the
      // check.
      maptest::MapLogCapture log;
      PartFixture part(4, 3, 6);
      c.damage(&part);
      ArrowPartStyle style;
      style.indexed = true;
      style.renderTexture = renderTexture_;
      operation(nullptr, layout_.get(), part.mesh, style);
      // The queue is not cleared anywhere in this test: it must stay empty through all the
      // refusals, and the two accepted parts further down then bring it to 1 and 2.
      EXPECT_EQ(queue_.Size(), 0u);
      EXPECT_TRUE(log.Contains(c.logged));
    }
  }
  // An index past the drawn triangles is not read; a stream that starts
  // inside an interleaved array and ends with it is long enough.
  PartFixture tail(4, 3, 7);
  // Seven indexes make two triangles, which read indexes 0 to 5. The value 60000 sits in the
  // seventh, far beyond the four vertices, and must not cause a refusal.
  tail.indexList[6] = 60000;
  ArrowPartStyle style;
  style.indexed = true;
  ArrowPainter::LayoutColorPart(nullptr, layout_.get(), tail.mesh, style);
  EXPECT_EQ(queue_.Size(), 1u);
  std::vector<float> interleaved(4 * 6, 0.0f);
  PartFixture shared(4);
  shared.mesh.data[0] = interleaved.data();
  shared.mesh.data[1] = interleaved.data() + 3;
  shared.mesh.strides[0] = shared.mesh.strides[1] = 24;
  shared.mesh.sizes[0] = 96;
  // The normals start 12 bytes into the array, so 84 of its 96 bytes remain. Asking for 4 whole
  // strides would want 96 and refuse the part; what is really read is 3 x 24 + 12 = 84, exactly
  // what is there.
  shared.mesh.sizes[1] = 96 - 12;
  ArrowPainter::LayoutColorPart(nullptr, layout_.get(), shared.mesh, ArrowPartStyle());
  ASSERT_EQ(queue_.Size(), 2u);
  // Only what the vertices read is copied: 3 strides and one normal.
  EXPECT_EQ(BufferSize(At(1), 1), 3u * 24u + 12u);
}

// --- fine and gradient arrows --------------------------------------------------------------

TEST_F(ArrowPainterTest, FineRecordsNeedThreeWholeVerticesAndThreeIndexes) {
  struct Case {
    uint32_t vertexBytes;
    bool indexes;
    uint32_t indexBytes;
    // A fine vertex takes 60 bytes. 120 bytes are only two vertices, 180 are three, and 190 is no
    // whole number of vertices. With index data, 4 bytes are two indexes and 6 are three. Index
    // data with 0 bytes is invalid too, although leaving the index data out altogether is fine.
    bool valid;
  } cases[] = {{120, false, 0, false}, {180, false, 0, true}, {190, false, 0, false}, {0, false, 0, false},
               {180, true, 4, false},  {180, true, 6, true},  {180, true, 0, false}};
  std::vector<uint8_t> vertices(240);
  const uint16_t indexes[3] = {0, 1, 2};
  for (const Case& c : cases) {
    FineArrowRenderAttr attr;
    attr.vertexData = vertices.data();
    attr.vertexBytes = c.vertexBytes;
    attr.indexData = c.indexes ? indexes : nullptr;
    attr.indexBytes = c.indexBytes;
    EXPECT_EQ(attr.IsValid(), c.valid) << c.vertexBytes << " " << c.indexBytes;
  }
  FineArrowRenderAttr none;
  // The byte count alone would pass, so it is the missing vertex data that makes this record
  // invalid.
  none.vertexBytes = 180;
  EXPECT_FALSE(none.IsValid());

  // An invalid record is logged and not drawn.
  maptest::MapLogCapture log;
  // Two vertices give the 120 bytes that the log line must report. The texture is valid, so the
  // record is the only reason not to draw.
  AttrFixture two(2, kFineArrowVertexBytes);
  ArrowPainter::LayoutFineArrowPart(nullptr, layout_.get(), &two.attr, renderTexture_.Get(), vitrel::kCullModeNone,
                                    vitrel::CommandToken(1));
  EXPECT_EQ(queue_.Size(), 0u);
  // The text is matched letter for letter, so a change to the painter's message has to be made
  // here as well.
  EXPECT_TRUE(log.Contains("attr invaild, vertex:"));
  EXPECT_TRUE(log.Contains("vertexBufSize:120"));
}

TEST_F(ArrowPainterTest, FineAndGradientPartsBindOneBufferAsInterleavedStreams) {
  AttrFixture fine(4, kFineArrowVertexBytes);
  AttrFixture gradient(4, kGradientArrowVertexBytes);
  ArrowPainter::LayoutFineArrowPart(nullptr, layout_.get(), &fine.attr, renderTexture_.Get(), vitrel::kCullModeNone,
                                    vitrel::CommandToken(5));
  ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &gradient.attr, renderTexture_.Get(),
                                        vitrel::kCullModeNone, vitrel::CommandToken(6), 0.25f);
  ASSERT_EQ(queue_.Size(), 2u);
  struct Expect {
    uint64_t technique;
    uint32_t stride;
    // The offsets fill the stride without gaps: 12 + 12 + 12 + 16 + 8 = 60 bytes for a fine vertex
    // and 12 + 12 + 8 + 4 = 36 for a gradient one. A change to either vertex layout has to keep
    // stride and offsets in step.
    std::vector<uint32_t> offsets;
  } expects[] = {{vitrel::renderer_tech::TECH_DOUBLE_OFFSET_BROADLINE, 60, {0, 12, 24, 36, 52}},
                 {vitrel::renderer_tech::TECH_ARROW_BORD_LINE, 36, {0, 12, 24, 32}}};
  for (size_t i = 0; i < 2; ++i) {
    vitrel::Renderer* r = At(i);
    EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), expects[i].technique);
    const vitrel::VertexStreamList& streams = Geometry(r)->Streams();
    // The list may be longer than the streams in use, so only a minimum is asserted before the
    // entries are read.
    ASSERT_GE(streams.Count(), expects[i].offsets.size());
    for (size_t s = 0; s < expects[i].offsets.size(); ++s) {
      // Comparing the pointers shows that the vertices are stored once and bound several times,
      // not copied for each stream.
      EXPECT_EQ(streams.Get(static_cast<uint8_t>(s)).buffer, streams.Get(0).buffer);
      EXPECT_EQ(streams.Get(static_cast<uint8_t>(s)).stride, expects[i].stride);
      EXPECT_EQ(streams.Get(static_cast<uint8_t>(s)).offset, expects[i].offsets[s]);
    }
    EXPECT_EQ(streams.Get(0).buffer->GetSize(), 4 * expects[i].stride);
    const vitrel::DrawPart& draw = Geometry(r)->Part(kArrowDrawPart);
    EXPECT_EQ(draw.primitive_type, vitrel::kPrimitiveTriangleStrip);
    EXPECT_EQ(draw.primitive_count, 2u);
    EXPECT_EQ(draw.textures.at(0).Get(), renderTexture_.Get());
    auto* line = static_cast<vitrel::LineTechniqueRenderer*>(r);
    float width[4];
    line->GetLineParam()->WidthUniform(width);
    EXPECT_EQ(width[0], 3.0f);
    EXPECT_EQ(line->GetLineParam()->hdr_exponent, 1.0f);  // not the view's
    EXPECT_EQ(line->GetLineParam()->mvp_matrix[7], 7.0f);
  }
  // Both blend with source alpha (the band as its technique declares).
  EXPECT_EQ(At(0)->GetStateDescr().GetBlendPreset(), kArrowBlendAlpha);
  EXPECT_EQ(At(1)->GetStateDescr().GetBlendPreset(), kArrowBlendAlpha);
  EXPECT_EQ(static_cast<vitrel::ArrowBordLineMaterialRenderer*>(At(1))->GetArrowParam()->texture_step, 0.25f);
}

TEST_F(ArrowPainterTest, CullModesAndDepthSwitchesPickThePresets) {
  const struct {
    int32_t cull;
    // The values 0 and -1 lie outside the three modes used above them and must fall back to
    // drawing both faces, so an unexpected mode shows too much rather than hiding the arrow.
    int32_t preset;
  } culls[] = {{1, kArrowRasterCullFront},
               {2, kArrowRasterCullBack},
               {3, kArrowRasterNoCull},
               {0, kArrowRasterNoCull},
               {-1, kArrowRasterNoCull}};
  for (const auto& c : culls) {
    EXPECT_EQ(ArrowPainter::RasterizerPresetOf(static_cast<vitrel::CullMode>(c.cull)), c.preset) << c.cull;
  }
  struct Case {
    bool depthTested, stencilMasked;
    // The two kinds of arrow differ in one case: with the depth test off and the stencil mask on,
    // the fine part ignores the mask and the gradient part still applies it.
    int32_t fine, gradient;
  } cases[] = {{true, true, kArrowDepthTestStencil, kArrowDepthTestStencil},
               {true, false, kArrowDepthTest, kArrowDepthTest},
               {false, true, kArrowDepthNone, kArrowStencilOnly},
               {false, false, kArrowDepthNone, kArrowDepthNone}};
  for (const Case& c : cases) {
    queue_.Clear();
    AttrFixture fine(4, kFineArrowVertexBytes);
    AttrFixture gradient(4, kGradientArrowVertexBytes);
    fine.attr.depthTested = gradient.attr.depthTested = c.depthTested;
    fine.attr.stencilMasked = gradient.attr.stencilMasked = c.stencilMasked;
    // The two parts are given different cull modes, so a mode that is fixed or mixed up between
    // them would show in the rasterizer presets below.
    ArrowPainter::LayoutFineArrowPart(nullptr, layout_.get(), &fine.attr, renderTexture_.Get(), vitrel::kCullModeFront,
                                      vitrel::CommandToken(1));
    ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &gradient.attr, renderTexture_.Get(),
                                          vitrel::kCullModeBack, vitrel::CommandToken(2), 0.0f);
    ASSERT_EQ(queue_.Size(), 2u);
    EXPECT_EQ(At(0)->GetStateDescr().GetDepthStencilPreset(), c.fine);
    EXPECT_EQ(At(1)->GetStateDescr().GetDepthStencilPreset(), c.gradient);
    EXPECT_EQ(At(0)->GetStateDescr().GetRasterizerPreset(), kArrowRasterCullFront);
    EXPECT_EQ(At(1)->GetStateDescr().GetRasterizerPreset(), kArrowRasterCullBack);
  }
}

TEST_F(ArrowPainterTest, ArrowsQueueTheirPartsWithFixedKeysAndCulling) {
  AttrFixture surface(4, kFineArrowVertexBytes), wall(4, kFineArrowVertexBytes), shadow(4, kFineArrowVertexBytes);
  // A second texture, used only to tell by its address which part took which texture.
  vitrel::SmartPtr<vitrel::Texture> other = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_.CreateTexture());
  vitrel::Texture* t = renderTexture_.Get();
  struct Case {
    const char* name;
    // The closures capture the local records by reference. They run inside this test, while those
    // locals are still alive.
    std::function<void()> lay;
    std::vector<int32_t> keys;
    std::vector<int32_t> rasters;
  };
  AttrFixture g1(4, kGradientArrowVertexBytes), g2(4, kGradientArrowVertexBytes), g3(4, kGradientArrowVertexBytes);
  // Keys are listed in the order the parts are queued. The shadowed arrow lays out shadow, wall,
  // surface with rising keys, while the twisted arrow's keys fall from 201499 to 201497, so the
  // queue still holds insertion order here. A missing shadow texture drops just the shadow; a
  // missing wall texture, or a missing surface texture on the winged arrow, drops the whole arrow,
  // so that no half arrow appears.
  const Case cases[] = {
      {"shadowed",
       [&] {
         ArrowPainter::LayoutShadowedFineArrow(nullptr, layout_.get(), &surface.attr, &wall.attr, &shadow.attr, t,
                                               other.Get(), t);
       },
       {201496, 201497, 201498},
       {kArrowRasterNoCull, kArrowRasterCullFront, kArrowRasterNoCull}},
      {"shadowed without a shadow texture",
       [&] {
         ArrowPainter::LayoutShadowedFineArrow(nullptr, layout_.get(), &surface.attr, &wall.attr, &shadow.attr, t,
                                               other.Get(), nullptr);
       },
       {201497, 201498},
       {kArrowRasterCullFront, kArrowRasterNoCull}},
      {"shadowed without a wall texture",
       [&] {
         ArrowPainter::LayoutShadowedFineArrow(nullptr, layout_.get(), &surface.attr, &wall.attr, &shadow.attr, t,
                                               nullptr, t);
       },
       {},
       {}},
      {"winged",
       [&] { ArrowPainter::LayoutFineArrow(nullptr, layout_.get(), &surface.attr, &wall.attr, t, other.Get()); },
       {201498, 201499},
       {kArrowRasterCullFront, kArrowRasterNoCull}},
      {"winged without a surface texture",
       [&] { ArrowPainter::LayoutFineArrow(nullptr, layout_.get(), &surface.attr, &wall.attr, nullptr, t); },
       {},
       {}},
      {"twisted",
       [&] { ArrowPainter::LayoutGradientArrow(nullptr, layout_.get(), &g1.attr, &g2.attr, &g3.attr, t, 0.5f); },
       {201499, 201498, 201497},
       {kArrowRasterCullBack, kArrowRasterCullBack, kArrowRasterCullBack}},
      {"twisted without a texture",
       [&] { ArrowPainter::LayoutGradientArrow(nullptr, layout_.get(), &g1.attr, &g2.attr, &g3.attr, nullptr, 0.5f); },
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue_.Clear();
    c.lay();
    ASSERT_EQ(queue_.Size(), c.keys.size());
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(At(i)->GetOrder(), c.keys[i]);
      EXPECT_EQ(At(i)->GetStateDescr().GetRasterizerPreset(), c.rasters[i]);
    }
  }
  // The parts of the shadowed arrow take their own textures.
  queue_.Clear();
  ArrowPainter::LayoutShadowedFineArrow(nullptr, layout_.get(), &surface.attr, &wall.attr, &shadow.attr, t, other.Get(),
                                        t);
  ASSERT_EQ(queue_.Size(), 3u);
  // The wall is second and is the one part given the other texture here. The shadow and the
  // surface share the same one.
  EXPECT_EQ(Geometry(At(1))->Part(kArrowDrawPart).textures.at(0).Get(), other.Get());
  EXPECT_EQ(Geometry(At(2))->Part(kArrowDrawPart).textures.at(0).Get(), t);
}

TEST_F(ArrowPainterTest, GradientRecordsPickTheBloomTechniqueAndTheBrightBand) {
  struct Case {
    bool bloom, bright;
    // The fourth gradient value varies from case to case to show that it has no influence: the
    // uniform's last place depends on the bright band flag alone. In the second case -3 goes in
    // and 0.5 still comes out.
    float fourth;
  } cases[] = {{false, false, 0.5f}, {false, true, -3.0f}, {true, false, 1.0f}, {true, true, 0.0f}};
  for (const Case& c : cases) {
    queue_.Clear();
    AttrFixture g(4, kGradientArrowVertexBytes);
    const float gradient[4] = {10.0f, 20.0f, 0.75f, c.fourth};
    memcpy(g.attr.gradient, gradient, sizeof gradient);
    g.attr.bloom = c.bloom;
    g.attr.brightBand = c.bright;
    ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &g.attr, renderTexture_.Get(), vitrel::kCullModeBack,
                                          vitrel::CommandToken(3), 0.0f);
    ASSERT_EQ(queue_.Size(), 1u);
    auto* r = static_cast<vitrel::ArrowBordLineMaterialRenderer*>(At(0));
    EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), c.bloom ? vitrel::renderer_tech::TECH_ARROW_BORD_LINE_BLOOM
                                                           : vitrel::renderer_tech::TECH_ARROW_BORD_LINE);
    // The bloom flag has to switch the technique and the bloom mark together, and the bright band
    // flag must affect neither.
    EXPECT_EQ(r->IsBloomSource(), c.bloom);
    float uniform[4];
    r->GetArrowParam()->GradientUniform(uniform);
    EXPECT_EQ(uniform[0], 10.0f);
    EXPECT_EQ(uniform[1], 20.0f);
    EXPECT_EQ(uniform[2], 0.75f);
    EXPECT_EQ(uniform[3], c.bright ? 0.5f : -0.5f);
  }
}

TEST_F(ArrowPainterTest, PrimitiveCountsBeyondTheArraysRefuseFineAndGradientParts) {
  struct Case {
    const char* name;
    uint32_t vertices;
    std::vector<uint16_t> indexes;
    uint32_t primitives;
    bool drawn;
  };
  // Five strip vertices allow 5 - 2 = 3 triangles, and a fourth would read a sixth vertex. Six
  // indexes allow 6 / 3 = 2 triangles, and a third would need nine. In the last case the count
  // fits, but index 4 points just past the four vertices numbered 0 to 3.
  const Case cases[] = {
      {"strip within", 5, {}, 3, true},
      {"strip one triangle beyond", 5, {}, 4, false},
      {"indexed within", 4, {0, 1, 2, 2, 1, 3}, 2, true},
      {"indexed beyond the indexes", 4, {0, 1, 2, 2, 1, 3}, 3, false},
      {"index at the vertex count", 4, {0, 1, 2, 2, 1, 4}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t stride : {kFineArrowVertexBytes, kGradientArrowVertexBytes}) {
      queue_.Clear();
      maptest::MapLogCapture log;
      AttrFixture f(c.vertices, stride, c.indexes);
      // This overrides the matching count the fixture worked out, which is how a count larger than
      // the arrays is produced.
      f.attr.primitiveCount = c.primitives;
      if (stride == kFineArrowVertexBytes) {
        ArrowPainter::LayoutFineArrowPart(nullptr, layout_.get(), &f.attr, renderTexture_.Get(), vitrel::kCullModeNone,
                                          vitrel::CommandToken(1));
      } else {
        ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &f.attr, renderTexture_.Get(),
                                              vitrel::kCullModeNone, vitrel::CommandToken(1), 0.0f);
      }
      EXPECT_EQ(queue_.Size(), c.drawn ? 1u : 0u) << stride;
      // This works in both directions: a refused part must leave a log line, and a drawn one must
      // not.
      EXPECT_EQ(log.Contains("Layout"), !c.drawn) << stride;
    }
  }
  // Index data with 0 index bytes: the gradient part (no validity test)
  // draws a strip over its vertices.
  queue_.Clear();
  AttrFixture g(4, kGradientArrowVertexBytes);
  const uint16_t unused[3] = {0, 1, 2};
  g.attr.indexData = unused;
  // The pointer is set but the byte count is 0, and the byte count decides: the part is drawn as a
  // strip instead of being refused. A fine record in this condition fails IsValid.
  g.attr.indexBytes = 0;
  g.attr.primitiveCount = 2;
  ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &g.attr, renderTexture_.Get(), vitrel::kCullModeNone,
                                        vitrel::CommandToken(1), 0.0f);
  ASSERT_EQ(queue_.Size(), 1u);
  EXPECT_EQ(Geometry(At(0))->Part(kArrowDrawPart).primitive_type, vitrel::kPrimitiveTriangleStrip);
  // Null records and null textures draw nothing, silently.
  queue_.Clear();
  ArrowPainter::LayoutFineArrowPart(nullptr, layout_.get(), nullptr, renderTexture_.Get(), vitrel::kCullModeNone,
                                    vitrel::CommandToken(1));
  // The same record was drawn just above, so the null texture is the only thing that stops it
  // here.
  ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &g.attr, nullptr, vitrel::kCullModeNone,
                                        vitrel::CommandToken(1), 0.0f);
  EXPECT_EQ(queue_.Size(), 0u);
}

}  // namespace
}  // namespace veld
