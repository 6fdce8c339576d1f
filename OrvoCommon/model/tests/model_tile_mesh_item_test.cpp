// The building meshes of 3D model tiles: instances in batches of what the
// program's arrays hold, geometry merged once with each vertex's slot, and
// the colours and materials of the buildings' categories.
#include "OrvoCommon/model/model_tile_mesh_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/model/model_tile_items.h"
#include "OrvoCommon/render/gl_model_programs.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace model_tile_mesh_item_test {

// A batch is a pair of first index and length: 71 instances in batches of 70 give (0, 70) and (70,
// 1). A size of 0 counts as 1, so the split still advances and ends.
TEST(TileBatchesTest, RunsOfTheBatchSize) {
  struct Case {
    size_t count, size;
    std::vector<std::pair<size_t, size_t>> batches;
  } cases[] = {{70, 70, {{0, 70}}},
               {71, 70, {{0, 70}, {70, 1}}},
               {140, 70, {{0, 70}, {70, 70}}},
               {0, 70, {}},
               {3, 0, {{0, 1}, {1, 1}, {2, 1}}}};
  for (const Case& c : cases) EXPECT_EQ(TileBatches(c.count, c.size), c.batches) << c.count << " " << c.size;
}

// A triangle part.
TileMeshPart Part() {
  TileMeshPart part;
  part.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  part.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  part.indexes = {0, 1, 2};
  return part;
}

// These tests draw for real and need an OpenGL ES 3 context. Tests that need no drawing use plain
// TEST and run without one.
class TileMeshItemTest : public ::testing::Test {
 protected:
  TileMeshItemTest()
      : owner_(orvo_owner_test::FlatView(1e8, 1e8, 8.0).AllMatrices(orvo_render_test::kIdentity)),
        context_(&owner_, nullptr, nullptr) {}
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs, with render_
    // null; resetting a null unique_ptr does nothing.
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    render_ = std::make_unique<GLRenderContext>();
    context_.SetRenderContext(render_.get());
    context_.UpdateMapState();
  }
  void TearDown() override { render_.reset(); }
  // `count` instances of the triangle, all at the map centre.
  void Instances(GL3DTileMeshOptions* options, size_t count, size_t parts) {
    // "3000" is in the built-in colour table, so the instances have a known category.
    options->SetMeshType("building::3000");
    // Instance i draws part i, so a test that passes fewer parts than instances leaves the last
    // instances without geometry.
    options->SetMeshParts(std::vector<TileMeshPart>(parts, Part()));
    options->SetPositions(std::vector<GeoPosition>(count, GeoPosition(30.0, 120.0)));
    options->SetZoomRange(20.0f, 3.0f);
  }

  // Must stay declared before context_: members are built in declaration order, and the context is
  // given the owner's address.
  orvo_owner_test::FlatViewOwner owner_;
  GLOverlayMapContext context_;
  std::unique_ptr<GLRenderContext> render_;
};

TEST_F(TileMeshItemTest, InstancesDrawInBatchesOfWhatTheProgramHolds) {
  struct Case {
    size_t instances;
    size_t parts;
    // Expected batches when the program holds 70 instances. In the last case the instance without
    // a part is left out before the split, so 70 remain and one batch is enough.
    size_t batches;
  } cases[] = {{70, 70, 1}, {71, 71, 2}, {140, 140, 2}, {71, 70, 1} /* no part for the last */};
  for (const Case& c : cases) {
    // Options and item are new for each case, because Draws adds up over the item's life and is
    // compared with the batches of a single Draw.
    GL3DTileMeshOptions options;
    Instances(&options, c.instances, c.parts);
    GL3DTileMeshItem item;
    item.SetOptions(&options);
    item.SetMapContext(&context_);
    item.Draw();
    EXPECT_EQ(item.BatchCount(), c.batches) << c.instances;
    EXPECT_EQ(item.Draws(), static_cast<int64_t>(c.batches)) << c.instances;
    if (c.batches == 2) {
      // The first instance of the second batch takes slot 0.
      EXPECT_EQ(item.BatchSlots(1)[0], 0.0f);
      const std::vector<float>& first = item.BatchSlots(0);
      // Slots count from 0 within a batch, so a full batch of 70 ends at 69. The last vertex's
      // slot is three floats from the end of the array.
      EXPECT_EQ(first[first.size() - 3], 69.0f);  // (slot, 0, 0) a vertex
    }
  }
}

TEST_F(TileMeshItemTest, ADeviceOfTheLeastUniformVectorsTakesSmallerBatches) {
  auto program = std::make_shared<GLBatchedModelProgram>(GLBatchedModelProgram::Kind::TileBuilding);
  program->SetVertexVectorLimit(kGles3MinVertexUniformVectors);
  // Registered under the tile building program's name before the first Draw, so the item finds
  // this limited program there when it looks up its own.
  render_->GetShaderManager()->RegisterProgram(program, gl_program_name::kTileBuilding3D);
  GL3DTileMeshOptions options;
  Instances(&options, 70, 70);
  GL3DTileMeshItem item;
  item.SetOptions(&options);
  item.SetMapContext(&context_);
  item.Draw();
  const size_t capacity = static_cast<size_t>(program->PieceCapacity());
  // Makes sure that the limit really lowered the capacity. With room for 70 or more the next check
  // would expect a single batch and show nothing about smaller ones.
  ASSERT_LT(capacity, 70u);
  // Division rounded up: a capacity of 32, for example, would give (70 + 31) / 32 = 3 batches, the
  // last one with 6 instances.
  EXPECT_EQ(item.BatchCount(), (70 + capacity - 1) / capacity);
}

TEST_F(TileMeshItemTest, TheZoomWindowIsInclusive) {
  GL3DTileMeshOptions options;
  Instances(&options, 1, 1);
  GL3DTileMeshItem item;
  item.SetOptions(&options);
  item.SetMapContext(&context_);
  struct Case {
    float maxZoom, minZoom;
    bool draws;
  } cases[] = {{20.0f, 20.0f, true}, {20.0f, 3.0f, true}, {19.9f, 3.0f, false}};  // the view is at zoom 20
  int64_t before = 0;
  for (const Case& c : cases) {
    // The item was given a pointer to these options once, before the loop. The new range takes
    // effect because Draw reads it from there, so the options must outlive the item's use of them.
    options.SetZoomRange(c.maxZoom, c.minZoom);
    item.Draw();
    // Draws never goes back to zero here, so each case compares it with the count after the case
    // before.
    EXPECT_EQ(item.Draws() > before, c.draws) << c.maxZoom << " " << c.minZoom;
    before = item.Draws();
  }
}

TEST(TileMeshColourTest, OptionsColoursBeatTheTableAndUnknownCategoriesAreTransparent) {
  GL3DTileMeshOptions options;
  options.SetBuildingColours({{"3000", {1, 0, 0, 1}}});
  options.SetBuildingMaterials({{"3010", {0.1f, 0.9f}}});
  GL3DTileMeshItem item;
  item.SetOptions(&options);
  EXPECT_EQ(item.CategoryColour("3000"), (std::array<float, 4>{1, 0, 0, 1}));
  // Only "3000" has a colour in the options, so "3010" falls back to the built-in table, whose red
  // channel for it is 0x51.
  EXPECT_FLOAT_EQ(item.CategoryColour("3010")[0], 0x51 / 255.0f);
  const size_t known = item.CategoryColours().size();
  EXPECT_EQ(item.CategoryColour("3020"), (std::array<float, 4>{0, 0, 0, 0}));
  // Looking up an unknown category stores its transparent colour as an entry of its own, so the
  // collection grows by one. The size is taken after the two lookups above, so only this lookup
  // counts.
  EXPECT_EQ(item.CategoryColours().size(), known + 1);
  EXPECT_EQ(item.CategoryMaterial("3010"), (std::array<float, 2>{0.1f, 0.9f}));
  // Setting a material for one category leaves the others at the default of 0.5 and 0.5.
  EXPECT_EQ(item.CategoryMaterial("3000"), (std::array<float, 2>{0.5f, 0.5f}));
}

}  // namespace model_tile_mesh_item_test
