/*
 * Checks the arrow mesh builder from the caller's side: which address and byte length it hands out
 * for a part and attribute, how texture rectangles land on vertices, and how option setters reach
 * the generator. Tests that need a mesh follow one order: params and texture settings, reset(),
 * beginLine(), addPoint(), build(), and only then the getters. Vertices are interleaved, 36 or 68
 * bytes each, so the checks work with raw byte offsets and strides.
 */
#include "overlay/arrow/arrow_mesh_builder.h"

#include <gtest/gtest.h>
#include <string.h>

#include "overlay/arrow/arrow_mesh_generator.h"
#include "overlay/arrow/arrow_mesh_parts.h"

namespace veld {
namespace {

// A bordered arrow, so that every part but the ribbons has vertices.
std::unique_ptr<IArrow3DMeshBuilder> BuiltArrow() {
  auto b = IArrow3DMeshBuilder::create();
  Arrow3DMeshParams p;
  p.line_width = 2;
  p.height = 1;
  p.border_width = 1;
  p.band_height = 0.3f;
  p.edge_offset = 0.1;
  b->setArrowParams(p);
  b->reset();
  b->setOrigin(5, 6);
  b->beginLine(false, 0, 0, 0);
  b->addPoint(10, 0, 0);
  b->addPoint(20, 5, 0);
  // ASSERT_TRUE returns without a value, so it can't be used in a function that returns the
  // builder; a failed build is recorded here and the calling test goes on.
  EXPECT_TRUE(b->build());
  return b;
}

TEST(Arrow3DMeshBuilderTest, PartAttributes) {
  auto b = BuiltArrow();
  int32_t length = -1;
  const uint8_t* first = b->getPartAttribute(kArrowPartHalo, kArrowAttributeCentre, &length);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(68 * b->partVertexCount(kArrowPartHalo), length);

  // Colour A of a coloured vertex: 32 bytes in, the halo's outer colour
  // 0x10ffffff as r, g, b, a x 0.00392.
  const uint8_t* color = b->getPartAttribute(kArrowPartHalo, kArrowAttributeColorA, &length);
  EXPECT_EQ(first + 32, color);
  // The length runs from the attribute's first byte to the end of the part, so it shrinks by the
  // offset: 10 vertices would give 680 for the centre and 648 here.
  EXPECT_EQ(68 * b->partVertexCount(kArrowPartHalo) - 32, length);
  float rgba[4];
  // Copied out because reading floats through a cast byte pointer could break the alignment and
  // aliasing rules.
  memcpy(rgba, color, sizeof rgba);
  // 0.00392 is slightly less than 1/255, so a full channel of 255 gives 0.9996 rather than 1; the
  // alpha byte 0x10 is 16 and gives about 0.0627.
  EXPECT_FLOAT_EQ(255 * 0.00392f, rgba[0]);
  EXPECT_FLOAT_EQ(16 * 0.00392f, rgba[3]);

  struct Case {
    int32_t part, attribute, offset;  // offset -1: null
  };
  const Case cases[] = {
      {kArrowPartTop, kArrowAttributeColorA, -1},
      {kArrowPartTop, kArrowAttributeNone, -1},
      {kArrowPartTop, kArrowAttributeExtrusion, 12},
      {kArrowPartTop, kArrowAttributeTexCoord, 24},
      {kArrowPartTop, kArrowAttributeProgress, 32},
      {kArrowPartGlow, kArrowAttributeProgress, 64},
      {kArrowPartEdgeRibbons, kArrowAttributeCentre, -1},  // empty: no ribbon width
      {0, kArrowAttributeCentre, -1},
      {12, kArrowAttributeCentre, -1},
      {kArrowPartTop, 0, -1},
      {kArrowPartTop, 7, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "part " << c.part << " attribute " << c.attribute);
    // Starts at -1 so that the 0 expected beside a null result proves the builder wrote the
    // length.
    int32_t bytes = -1;
    // A null length pointer is accepted. For the ids 0 and 12 the base goes unused, as their cases
    // expect null.
    const uint8_t* base = b->getPartAttribute(c.part, kArrowAttributeCentre, nullptr);
    const uint8_t* at = b->getPartAttribute(c.part, c.attribute, &bytes);
    if (c.offset < 0) {
      EXPECT_EQ(nullptr, at);
      EXPECT_EQ(0, bytes);
    } else {
      EXPECT_EQ(base + c.offset, at);
      EXPECT_EQ(b->partVertexStride(c.part) * b->partVertexCount(c.part) - c.offset, bytes);
    }
  }

  int32_t bytes = -1;
  EXPECT_EQ(b->getPartAttribute(kArrowPartWalls, kArrowAttributeExtrusion, nullptr),
            b->getPartExtrusions(kArrowPartWalls, &bytes));
  // Unlike getPartAttribute, this getter reports the bytes of the whole part, with the attribute's
  // offset not taken off.
  EXPECT_EQ(36 * b->partVertexCount(kArrowPartWalls), bytes);
  EXPECT_EQ(b->getPartAttribute(kArrowPartWalls, kArrowAttributeTexCoord, nullptr),
            b->getPartTexCoords(kArrowPartWalls, &bytes));
  b->getPartIndexes(kArrowPartWalls, &bytes);
  EXPECT_EQ(2 * b->partIndexCount(kArrowPartWalls), bytes);
  EXPECT_EQ(nullptr, b->getPartIndexes(12, &bytes));
  EXPECT_EQ(0, bytes);
  EXPECT_EQ(0, b->partVertexCount(12));
  EXPECT_EQ(0, b->partIndexCount(0));

  // Part 5/8 through the line-builder operations.
  EXPECT_TRUE(b->hasMesh());
  // The line-builder getters, which take no part id, read the flat arrow, hence the same address
  // as that part's centre attribute.
  EXPECT_EQ(b->getPartAttribute(kArrowPartFlat, kArrowAttributeCentre, nullptr), b->getVertices(&bytes));
  EXPECT_EQ(36 * b->vertexCount(), bytes);
  b->getIndexes(&bytes);
  EXPECT_EQ(2 * b->indexCount(), bytes);
  EXPECT_EQ(36, b->vertexStride());
  EXPECT_EQ(2, b->indexSize());
  double x = 0, y = 0;
  b->getOrigin(&x, &y);
  EXPECT_EQ(5.0, x);
  EXPECT_EQ(6.0, y);
}

TEST(Arrow3DMeshBuilderTest, PartStrides) {
  struct Case {
    int32_t part, stride;
  };
  // Nothing is built here: the stride depends on the id alone. The ids 0 and 12, outside the part
  // range, still answer 36 rather than 0.
  const Case cases[] = {{1, 36}, {5, 36}, {8, 36}, {9, 68}, {10, 68}, {11, 36}, {12, 36}, {0, 36}};
  auto b = IArrow3DMeshBuilder::create();
  for (const Case& c : cases) {
    EXPECT_EQ(c.stride, b->partVertexStride(c.part)) << c.part;
    EXPECT_EQ(2, b->partIndexSize(c.part));
  }
}

// The head triangle of part 5 takes mapping A's head rectangle: (x0, y0),
// ((x0 + x1) / 2, y1), (x1, y0); the tail cap its cap rectangle.
TEST(Arrow3DMeshBuilderTest, HeadAndCapRectangles) {
  struct Case {
    const char* name;
    bool head_first;  // setHeadRectA before setCapRectA
    float head[4];
  };
  // setCapRectA also replaces the head rectangle, so the order of the calls matters. In the first
  // case the head's 0.5 to 0.8 is overwritten and the cap's values are expected; a head rectangle
  // of its own must be set after the cap's.
  const Case cases[] = {
      {"head then cap", true, {0.1f, 0.2f, 0.3f, 0.4f}},
      {"cap then head", false, {0.5f, 0.6f, 0.7f, 0.8f}},
  };
  const float cap[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = IArrow3DMeshBuilder::create();
    Arrow3DMeshParams p;
    p.line_width = 2;
    p.height = 1;
    b->setArrowParams(p);
    if (c.head_first) {
      b->setHeadRectA(0.5f, 0.6f, 0.7f, 0.8f);
      b->setCapRectA(cap[0], cap[1], cap[2], cap[3]);
    } else {
      b->setCapRectA(cap[0], cap[1], cap[2], cap[3]);
      b->setHeadRectA(c.head[0], c.head[1], c.head[2], c.head[3]);
    }
    b->setCapRectB(0.9f, 0.9f, 1.0f, 1.0f);
    b->reset();
    b->beginLine(false, 0, 0, 0);
    b->addPoint(10, 0, 0);
    ASSERT_TRUE(b->build());
    auto uv = [&](int32_t part, int32_t vertex) {
      float f[2];
      // The pointer already stands on the first vertex's texture coordinates, so whole strides of
      // 36 bytes lead to those of later vertices. That holds for the flat arrow and the top, not
      // for 68-byte parts.
      memcpy(f, b->getPartTexCoords(part, nullptr) + static_cast<size_t>(vertex) * 36, sizeof f);
      return std::make_pair(f[0], f[1]);
    };
    // With two points the vertices are the cap at 0 to 3, the body quad at 4 to 7 and the pointed
    // head at 8 to 10.
    EXPECT_EQ(std::make_pair(cap[0], cap[1]), uv(kArrowPartFlat, 0));
    EXPECT_EQ(std::make_pair(cap[2], cap[3]), uv(kArrowPartFlat, 3));
    EXPECT_EQ(std::make_pair(c.head[0], c.head[1]), uv(kArrowPartFlat, 8));
    // The pairs compare floats exactly. For the second case the apex is ((0.5 + 0.7) / 2, 0.8), so
    // about (0.6, 0.8).
    EXPECT_EQ(std::make_pair((c.head[0] + c.head[2]) * 0.5f, c.head[3]), uv(kArrowPartFlat, 9));
    EXPECT_EQ(std::make_pair(c.head[2], c.head[1]), uv(kArrowPartFlat, 10));
    // Mapping B textures the top.
    EXPECT_EQ(std::make_pair(0.9f, 0.9f), uv(kArrowPartTop, 0));
    // Vertex 10 is a head corner, and no head rectangle was set for mapping B: its cap rectangle
    // serves the head too.
    EXPECT_EQ(std::make_pair(1.0f, 0.9f), uv(kArrowPartTop, 10));
  }
}

// In length mode v runs with the distance along the body; else each side
// keeps its fixed v.
TEST(Arrow3DMeshBuilderTest, TextureMappingAlongTheBody) {
  auto b = IArrow3DMeshBuilder::create();
  Arrow3DMeshParams p;
  p.line_width = 2;
  p.height = 1;
  b->setArrowParams(p);
  ArrowTextureRect along;
  along.left_u = 0;
  along.right_u = 1;
  along.top_v = 0;
  along.bottom_v = 1;
  // Setting a repeat length selects length mode; the second rectangle leaves the field at its
  // default and so keeps fixed v.
  along.repeat_length = 40;
  b->setTextureMappingA(along);
  ArrowTextureRect fixed;
  fixed.left_u = 0.25f;
  fixed.right_u = 0.75f;
  fixed.top_v = 0.5f;
  fixed.bottom_v = 0.5f;
  b->setTextureMappingB(fixed);
  b->reset();
  b->beginLine(false, 0, 0, 0);
  b->addPoint(10, 0, 0);
  ASSERT_TRUE(b->build());
  auto uv = [&](int32_t part, int32_t vertex) {
    float f[2];
    memcpy(f, b->getPartTexCoords(part, nullptr) + static_cast<size_t>(vertex) * 36, sizeof f);
    return std::make_pair(f[0], f[1]);
  };
  // Body quad: vertices 4..7 (left start, right start, left end, right end).
  EXPECT_EQ(std::make_pair(0.0f, 0.0f), uv(kArrowPartFlat, 4));
  EXPECT_EQ(std::make_pair(1.0f, 0.0f), uv(kArrowPartFlat, 5));
  EXPECT_FLOAT_EQ(0.25f, uv(kArrowPartFlat, 6).second);  // 10 units of a 40-unit repeat
  EXPECT_FLOAT_EQ(0.0f, uv(kArrowPartFlat, 6).first);
  EXPECT_EQ(std::make_pair(0.25f, 0.5f), uv(kArrowPartTop, 6));
  EXPECT_EQ(std::make_pair(0.75f, 0.5f), uv(kArrowPartTop, 7));
}

TEST(Arrow3DMeshBuilderTest, DestroyAndOptions) {
  std::unique_ptr<IArrow3DMeshBuilder> none;
  // Takes the pointer by reference and leaves it null; one that is already null is accepted.
  IArrow3DMeshBuilder::destroy(none);
  EXPECT_EQ(nullptr, none);
  auto b = IArrow3DMeshBuilder::create();
  ASSERT_NE(nullptr, b);
  IArrow3DMeshBuilder::destroy(b);
  EXPECT_EQ(nullptr, b);

  // The implementation class is used directly because the checks read the generator's own fields.
  Arrow3DMeshBuilderImpl impl;
  Arrow3DMeshGenerator* g = impl.generator();
  impl.setLineWidth(4);
  EXPECT_EQ(4.0f, g->line_width);
  EXPECT_EQ(2.0f, g->half_width);
  EXPECT_EQ(2.0f, g->half_width_left);
  EXPECT_EQ(2.0f, g->half_width_right);
  impl.setSplitSharpTurns(false);
  EXPECT_EQ(0, g->split_sharp_turns);
  impl.setLineFlag(1);
  EXPECT_EQ(1, g->always_cap_start);
  impl.setLineFlag(2);
  EXPECT_EQ(0, g->always_cap_start);
  impl.setLineMode(1);
  EXPECT_EQ(maco::kVertexLayout3dExtrusionUv, g->GetVertexLayoutId());
  impl.setLineMode(2);
  EXPECT_EQ(maco::kVertexLayoutPositionExtrusionUv, g->GetVertexLayoutId());

  // addPoint drops a point within 1e-8 of the last; addPointEx within 1e-6.
  impl.reset();
  impl.beginLine(false, 0, 0, 0);
  impl.addPoint(1, 0, 0);
  // 1e-7 from the last point is more than addPoint's 1e-8, so this one is kept: beginLine's point
  // and two more make 3.
  impl.addPoint(1 + 1e-7, 0, 0);
  EXPECT_EQ(3, g->points.count);
  // 5e-7 from the last point is within addPointEx's 1e-6, so the count stays at 3; addPoint would
  // have kept it.
  impl.addPointEx(1 + 1e-7 + 5e-7, 0, 0);
  EXPECT_EQ(3, g->points.count);
}

}  // namespace
}  // namespace veld
