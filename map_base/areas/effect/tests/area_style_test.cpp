// Area render styles (single and multi-area) and the area tile parser.
#include <float.h>
#include <gtest/gtest.h>
#include <math.h>

#include <memory>

#include "map_base/areas/effect/area_parser.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/areas/effect/tests/area_test_support.h"
#include "map_base/core/style/light_shadow_style.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using maco::AreaRenderStyle;
using maco::RenderStyleRecord;
using maco::RgbaColor;

// Only colour slot 0 is filled, the one the tests expect to turn up as the style's fill colour.
RenderStyleRecord AreaEntry(uint32_t fill) {
  RenderStyleRecord entry;
  entry.kind = maco::kStyleRecordKindArea;
  entry.colors[0] = maco::PackedColor{fill, 0.0f};
  return entry;
}

// Uses the same 0.0 as AreaEntry stores beside its colour, so expected and stored colours go
// through an equal conversion and can be compared exactly.
RgbaColor Rgba(uint32_t argb) { return maco::ColorFromArgbWithIntensity(argb, 0.0f); }

class AreaStyleTest : public ::testing::Test {
 protected:
  maco::RenderStyleUpdateContext Context(const RenderStyleRecord* entry, bool gradual) {
    maco::RenderStyleUpdateContext context;
    context.framework = &fx_.framework;
    // The context holds a bare pointer, so the record must outlive the Update call; the tests keep
    // it in a local variable.
    context.area_entry = entry;
    context.gradual = gradual ? 1 : 0;
    context.second_gradual = gradual ? 1 : 0;
    context.sort_key_a = 3;
    context.sort_key_b = 4;
    return context;
  }

  area_test::FrameworkFixture fx_;
};

TEST_F(AreaStyleTest, GradualUpdatesKeepThePreviousColourAndTexture) {
  const RenderStyleRecord c1 = AreaEntry(0xFF102030u);
  const RenderStyleRecord c2 = AreaEntry(0xFF405060u);
  // The component's map owns the texture. The tests use the returned pointer only to compare
  // identity.
  vitrel::RefCounted* t1 = fx_.textures->Add("t1");
  vitrel::RefCounted* t2 = fx_.textures->Add("t2");
  AreaRenderStyle style;
  maco::RenderStyleUpdateContext context = Context(&c1, true);
  context.texture_name = "t1";
  style.Update(context);
  // A fresh context also drops the earlier texture name, so it has to be set again for the second
  // texture.
  context = Context(&c2, true);
  context.texture_name = "t2";
  style.Update(context);
  EXPECT_EQ(Rgba(0xFF102030u), style.GetFillColor().previous);
  EXPECT_EQ(Rgba(0xFF405060u), style.GetFillColor().current);
  EXPECT_EQ(t2, style.GetCurrentTexture());
  EXPECT_EQ(t1, style.GetPreviousTexture());
  EXPECT_TRUE(style.HasTexture());
  EXPECT_EQ(maco::kAreaTextureLoadKind, fx_.textures->requests.back().first);

  // Without the gradual byte the previous values stay.
  style.Update(Context(&c1, false));
  // Had the colours shifted, the previous one would now be 0x405060, the current colour before
  // this update.
  EXPECT_EQ(Rgba(0xFF102030u), style.GetFillColor().previous);
  EXPECT_EQ(Rgba(0xFF102030u), style.GetFillColor().current);
  EXPECT_FALSE(style.HasTexture()) << "no texture name: no texture";

  // No area entry: colours stay, the key follows the context.
  maco::RenderStyleUpdateContext none = Context(nullptr, true);
  // The helper sets 3, so reading back 9 proves that the key is taken over even with a null area
  // entry.
  none.sort_key_a = 9;
  style.Update(none);
  EXPECT_EQ(9, style.GetSortKeyA());
  EXPECT_EQ(Rgba(0xFF102030u), style.GetFillColor().current);
}

TEST_F(AreaStyleTest, MarkReadyShiftsTexturesAndFadesColours) {
  const RenderStyleRecord entry = AreaEntry(0xFF336699u);
  AreaRenderStyle style;
  style.Update(Context(&entry, false));
  style.MarkReady();
  EXPECT_TRUE(style.GetReadyFlag());
  EXPECT_EQ(Rgba(0xFF336699u), style.GetFillColor().previous);
  RgbaColor faded = Rgba(0xFF336699u);
  // Only the alpha drops to zero. The colour channels stay, so the area fades out in its own
  // colour instead of turning black on the way.
  faded.a = 0.0f;
  EXPECT_EQ(faded, style.GetFillColor().current);

  // A style with a texture is not ready, and its texture becomes the
  // previous one.
  vitrel::RefCounted* texture = fx_.textures->Add("t");
  maco::RenderStyleUpdateContext context = Context(&entry, false);
  context.texture_name = "t";
  AreaRenderStyle textured;
  textured.Update(context);
  textured.MarkReady();
  EXPECT_FALSE(textured.GetReadyFlag());
  EXPECT_EQ(nullptr, textured.GetCurrentTexture());
  EXPECT_EQ(texture, textured.GetPreviousTexture());

  // A zero fill colour is not ready either.
  AreaRenderStyle blank;
  // This style was never updated, so it still has the fill colour it was constructed with.
  blank.MarkReady();
  EXPECT_FALSE(blank.GetReadyFlag());
}

TEST(MultiAreaStyleTest, KeysWithDifferentBNeverMeet) {
  // Sign-extending a negative a would fill the high half with ones and map
  // every b onto the same key.
  EXPECT_NE(maco::MultiAreaKey(-5, 1), maco::MultiAreaKey(-5, 2));
  // b fills the high 32 bits and a's bit pattern the low ones: -5 is 0xFFFFFFFB, and b = 1 puts
  // 00000001 in front of it.
  EXPECT_EQ(0x00000001FFFFFFFBull, maco::MultiAreaKey(-5, 1));

  area_test::FrameworkFixture fx;
  maco::MultiAreaRenderStyle multi;
  const RenderStyleRecord red = AreaEntry(0xFFFF0000u);
  const RenderStyleRecord green = AreaEntry(0xFF00FF00u);
  maco::RenderStyleUpdateContext context;
  context.framework = &fx.framework;
  context.sort_key_a = -5;
  context.sort_key_b = 1;
  context.area_entry = &red;
  multi.Update(context);
  // The same context serves both updates; only b and the entry change, and that alone must create
  // a second style.
  context.sort_key_b = 2;
  context.area_entry = &green;
  multi.Update(context);
  ASSERT_EQ(2u, multi.GetStyles().size());
  EXPECT_EQ(Rgba(0xFFFF0000u), multi.Find(maco::MultiAreaKey(-5, 1))->GetFillColor().current);
  EXPECT_EQ(Rgba(0xFF00FF00u), multi.Find(maco::MultiAreaKey(-5, 2))->GetFillColor().current);

  // Ready only when every mapped style is; false clears them all.
  multi.MarkReady();
  // Both styles have a fill colour and no texture, so MarkReady set the flag on each. Asking with
  // true leaves the flags as they are, while the call with false clears them and returns false.
  EXPECT_TRUE(multi.IsReady(true));
  EXPECT_FALSE(multi.IsReady(false));
  EXPECT_FALSE(multi.Find(maco::MultiAreaKey(-5, 1))->GetReadyFlag());

  // Light styles go to the mapped style of a key; other keys change nothing.
  auto light = vitrel::MakeSmart<maco::LightShadowStyle>();
  light->SetFlags(0x500, 0);
  multi.SetFeatureLightStyle(maco::MultiAreaKey(-5, 2), light.Get());
  // No style is mapped under (7, 7). The call must not create one, which the size check at the end
  // confirms.
  multi.SetFeatureLightStyle(maco::MultiAreaKey(7, 7), light.Get());
  EXPECT_EQ(0x500u, multi.Find(maco::MultiAreaKey(-5, 2))->GetFlags());
  EXPECT_EQ(maco::kRenderStyleDefaultFlags, multi.Find(maco::MultiAreaKey(-5, 1))->GetFlags());
  EXPECT_EQ(2u, multi.GetStyles().size());
}

TEST(AreaParserTest, TextureOffsetsFollowThePatternAnchor) {
  struct Case {
    int32_t origin;
    float expected;
  } cases[] = {
      {maco::kAreaPatternAnchorX + 300, 44.0f},
      {maco::kAreaPatternAnchorX - 300, -44.0f},
      {maco::kAreaPatternAnchorX, 0.0f},
      {INT32_MIN, static_cast<float>((static_cast<int64_t>(INT32_MIN) - maco::kAreaPatternAnchorX) % 256)},
  };
  // The remainder keeps the sign of the distance: 300 % 256 is 44 and -300 % 256 is -44. The
  // INT32_MIN case expects the difference to be taken in 64 bits, since it may not fit in 32.
  for (const Case& c : cases) {
    float ox = 0.0f;
    float oy = 0.0f;
    maco::AreaTexCoordOffsets(c.origin, maco::kAreaPatternAnchorY + 1, &ox, &oy);
    EXPECT_EQ(c.expected, ox) << c.origin;
    EXPECT_EQ(1.0f, oy);
  }
  // The coordinate loses its fraction before the offset is added: 10.7 becomes 10, and (10 + 44) /
  // 256 is 54 / 256. With the negative offset it is (10 - 44) / 256.
  EXPECT_FLOAT_EQ(54.0f / 256.0f, maco::AreaTexCoord(10.7f, 44.0f));
  EXPECT_FLOAT_EQ(-34.0f / 256.0f, maco::AreaTexCoord(10.7f, -44.0f));
}

// An area's rings are triangulated together: the inner ring is a hole.
TEST(AreaParserTest, TheRingsOfAnAreaLeaveItsHolesOpen) {
  auto data = vitrel::MakeSmart<maco::AreaTileData>();
  maco::AreaItem holed;
  // Four outer points come first, then four inner ones that run in the opposite direction.
  holed.ring = {0, 0, 100, 0, 100, 100, 0, 100, 30, 30, 30, 70, 70, 70, 70, 30};
  // Counts points, not floats: the outer ring ends before point 4. The last ring runs to the end
  // of the list and has no entry.
  holed.ring_ends = {4};
  data->items.push_back(holed);
  vitrel::ParserParameter param;
  param.data = data.Get();
  maco::AreaParser parser;
  // The caller owns the returned list, hence the unique_ptr. The cast relies on the area parser
  // producing an AreaBatchList.
  std::unique_ptr<maco::AreaBatchList> list(static_cast<maco::AreaBatchList*>(parser.DoParse(&param)));
  ASSERT_TRUE(list);
  ASSERT_EQ(1u, list->size());
  const maco::AreaBatch& batch = (*list)[0];
  double area = 0.0;
  for (size_t i = 0; i + 2 < batch.indices.size(); i += 3) {
    const float* a = &batch.vertices[batch.indices[i] * 3];
    const float* b = &batch.vertices[batch.indices[i + 1] * 3];
    const float* c = &batch.vertices[batch.indices[i + 2] * 3];
    // Half the absolute cross product of two edges, so the winding does not matter. A filled hole
    // or overlapping triangles would push the sum above 10000 - 1600 = 8400.
    area += fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
  }
  EXPECT_NEAR(100.0 * 100.0 - 40.0 * 40.0, area, 1e-3);
  // Eight points with one hole make 8 + 2 * 1 - 2 = 8 triangles, so 24 indexes.
  EXPECT_EQ(24u, batch.indices.size());
}

// Areas past the batch size start a new batch: every batch stays within
// 65,535 vertices, its indexes point into its own vertices, and no area is
// lost or cut between two batches.
TEST(AreaParserTest, AreasPastTheBatchSizeStartANewBatch) {
  auto data = vitrel::MakeSmart<maco::AreaTileData>();
  data->tex_coords = 1;
  constexpr int kSquares = 20000;  // 4 vertices each: 80,000 in all
  for (int i = 0; i < kSquares; ++i) {
    maco::AreaItem square;
    // Squares of side 5 stand 10 units apart in rows of 200, so no two touch.
    const float x = static_cast<float>(i % 200) * 10.0f;
    const float y = static_cast<float>(i / 200) * 10.0f;
    square.ring = {x, y, x + 5, y, x + 5, y + 5, x, y + 5};
    data->items.push_back(square);
  }
  vitrel::ParserParameter param;
  param.data = data.Get();
  maco::AreaParser parser;
  std::unique_ptr<maco::AreaBatchList> list(static_cast<maco::AreaBatchList*>(parser.DoParse(&param)));
  ASSERT_TRUE(list);
  ASSERT_EQ(2u, list->size());
  size_t triangles = 0;
  for (const maco::AreaBatch& batch : *list) {
    EXPECT_TRUE(batch.has_tex_coords);
    // With texture coordinates a vertex has five floats, three for the position and two for the
    // texture; without them it has three.
    const size_t vertices = batch.vertices.size() / 5;
    EXPECT_LE(vertices, maco::kAreaBatchMaxVertices);
    EXPECT_EQ(0u, vertices % 4);  // whole squares only
    for (uint32_t index : batch.indices) ASSERT_LT(index, vertices);
    triangles += batch.indices.size() / 3;
  }
  // 65,535 / 4 leaves room for 16,383 whole squares, which is 65,532 vertices. The remaining 3,617
  // squares go into the second batch.
  EXPECT_EQ(65532u, (*list)[0].vertices.size() / 5);
  EXPECT_EQ(2u * kSquares, triangles);
}

TEST(AreaParserTest, BatchesWithTextureCoordinatesAndTheWorldBox) {
  auto data = vitrel::MakeSmart<maco::AreaTileData>();
  data->origin_x = maco::kAreaPatternAnchorX + 300;
  data->origin_y = maco::kAreaPatternAnchorY;
  data->tex_coords = 1;
  maco::AreaItem square;
  square.ring = {10.7f, 0.0f, 20.0f, 0.0f, 20.0f, 10.0f, 10.7f, 10.0f};
  square.box[0] = 10.7f;
  square.box[1] = 0.0f;
  square.box[2] = 20.0f;
  square.box[3] = 10.0f;
  data->items.push_back(square);
  vitrel::ParserParameter param;
  param.data = data.Get();
  maco::AreaParser parser;
  std::unique_ptr<maco::AreaBatchList> list(static_cast<maco::AreaBatchList*>(parser.DoParse(&param)));
  ASSERT_TRUE(list);
  ASSERT_EQ(1u, list->size());
  const maco::AreaBatch& batch = (*list)[0];
  EXPECT_TRUE(batch.has_tex_coords);
  EXPECT_EQ(6u, batch.indices.size());
  ASSERT_GE(batch.vertices.size(), 5u);
  bool found = false;
  for (size_t i = 0; i + 4 < batch.vertices.size(); i += 5) {
    // Looks for the corner instead of assuming a vertex order. Exact comparison works because the
    // parser must pass positions on unchanged.
    if (batch.vertices[i] == 10.7f && batch.vertices[i + 1] == 0.0f) {
      EXPECT_FLOAT_EQ(54.0f / 256.0f, batch.vertices[i + 3]);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // The order is minimum x, y, z and then maximum x, y, z, with zero heights. 10.7f is a float on
  // purpose: widened to double it differs from the literal 10.7, and the double comparison would
  // fail.
  const double expected[6] = {10.7f, 0.0, 0.0, 20.0, 10.0, 0.0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(expected[i], data->world_box[i]) << i;

  // No items: no batches and the box stays inverted at the float maximum.
  data->items.clear();
  // Deletes the first list, and with it the batch that `batch` refers to, so that reference must
  // not be used from here on.
  list.reset(static_cast<maco::AreaBatchList*>(parser.DoParse(&param)));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(static_cast<double>(FLT_MAX), data->world_box[0]);
  EXPECT_EQ(-static_cast<double>(FLT_MAX), data->world_box[3]);

  // Without area data the result stays null.
  param.data = nullptr;
  // A missing input gives null, whereas the empty tile above gives a list with no batches; callers
  // can tell the two apart.
  EXPECT_EQ(nullptr, parser.DoParse(&param));
}

}  // namespace
