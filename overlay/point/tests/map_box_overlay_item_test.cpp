/*
 * Builds box items on the CPU and checks their vertices, their shared mesh and whether they hand
 * over a draw record, with no frame rendered. The fixture registers one template pair of face
 * colours in a 3D geometry overlay, and each test adds boxes to that overlay. A box is then
 * recalculated and collected into a draw list whose camera stands at the box's own point, after
 * which its vertices can be read. Sizes are given in metres and compared in world units through
 * kBoxWorldUnitsPerMetre.
 */
#include "overlay/point/map_box_overlay_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "map_modules/components/map_draw_batches.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/point/map_point_overlay.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

using BoxProxy = MapOverlayItemProxyOf<MapBoxOverlayItem>;

// The two ids are registered together as one pair; a box that names just one of them finds no
// template.
constexpr int32_t kTemplateA = 3;
constexpr int32_t kTemplateB = 4;
// Packed as ARGB. The last face has alpha 0x80, so that a test can tell a carried alpha from a
// constant 1.0.
constexpr uint32_t kFaceColours[kBoxFaces] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                              0xFFFFFF00u, 0xFF00FFFFu, 0x80FFFFFFu};

struct Extent {
  float min[3];
  float max[3];
  float Length(int axis) const { return max[axis] - min[axis]; }
};

// With no vertices the start values come back, and Length() is about -2e30, so a box that built
// nothing fails the size checks instead of passing as a zero extent.
Extent ExtentOf(const std::vector<float>& vertices) {
  Extent e{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  for (size_t k = 0; k + kBoxVertexFloats <= vertices.size(); k += kBoxVertexFloats) {
    for (int axis = 0; axis < 3; ++axis) {
      e.min[axis] = std::min(e.min[axis], vertices[k + axis]);
      e.max[axis] = std::max(e.max[axis], vertices[k + axis]);
    }
  }
  return e;
}

class BoxItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay = vitrel::MakeSmart<MapOverlayProxyOf<Map3DGeometryOverlay>>(true);
    MapBoxGeometryTemplate faces;
    std::copy(kFaceColours, kFaceColours + kBoxFaces, faces.faces);
    // A fatal failure in SetUp keeps the test body from running, so no test sees an overlay
    // without its template.
    ASSERT_TRUE(geometry()->setGeometryTemplate(kTemplateA, kTemplateB, &faces));
  }
  Map3DGeometryOverlay* geometry() { return static_cast<Map3DGeometryOverlay*>(overlay->getImpl()); }
  // The box joins the overlay before it gets its parameters. s1 ends up along y and s2 along x.
  vitrel::SmartPtr<BoxProxy> AddBox(float s1, float s2, float s3, int32_t a = kTemplateA, int32_t b = kTemplateB) {
    auto box = vitrel::MakeSmart<BoxProxy>(0, true);
    overlay->addItem(std::vector<MapOverlayItemWrap>{box});
    MapBoxParam param;
    param.sizes[0] = s1;
    param.sizes[1] = s2;
    param.sizes[2] = s3;
    param.templateA = a;
    param.templateB = b;
    const double position[3] = {116.4, 39.9, 0.0};
    box->impl()->setBoxParam(param, position, 0);
    return box;
  }
  // Recalculates and collects one box into a list whose camera stands at
  // the box's own world point; the draw records it added.
  size_t Collect(BoxProxy* box) {
    box->impl()->recalculate(nullptr, false);
    DrawList list;
    const float* at = box->impl()->getBoxPosition();
    double origin[3];
    // The camera is derived from the position the item itself holds in floats, not from the double
    // 116.4, so rounding cannot shift it away from the box.
    LonLatToP20(at[0], at[1], at[2], 20, origin[0], origin[1], origin[2]);
    // Projection plays no part in the count of records, so an identity matrix will do.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    list.setCamera(origin, identity);
    box->impl()->collectDraw(&list);
    return list.records().size();
  }

  MapOverlayWrap overlay;
};

TEST_F(BoxItemTest, SizesSwapTheFirstTwoAxesAndFacesTakeTheTemplateColours) {
  vitrel::SmartPtr<BoxProxy> box = AddBox(10, 20, 30);
  ASSERT_EQ(Collect(box.Get()), 1u);
  EXPECT_FALSE(box->impl()->isPending());
  const Extent e = ExtentOf(box->impl()->getVertices());
  // s2 = 20 becomes the x extent and s1 = 10 the y extent; s3 stays the height.
  EXPECT_NEAR(e.Length(0), 20 * kBoxWorldUnitsPerMetre, 1e-3);
  EXPECT_NEAR(e.Length(1), 10 * kBoxWorldUnitsPerMetre, 1e-3);
  EXPECT_NEAR(e.Length(2), 30 * kBoxWorldUnitsPerMetre, 1e-3);
  // It stands on its base and is centred on x and y.
  EXPECT_NEAR(e.min[2], 0.0f, 1e-4);
  EXPECT_NEAR(e.min[0], -e.max[0], 1e-3);
  // 6 faces of 4 vertices, 12 triangles; the first face red, the last
  // half-transparent white.
  const std::vector<float>& v = box->impl()->getVertices();
  ASSERT_EQ(v.size(), 24u * kBoxVertexFloats);
  EXPECT_EQ(box->impl()->getGeometry().Indices().size(), 36u);
  EXPECT_FLOAT_EQ(v[3], 1.0f);
  EXPECT_FLOAT_EQ(v[4], 0.0f);
  // Start of the 24th and last vertex. Colour follows the three position floats as red, green,
  // blue, alpha, so +6 is alpha: 0x80 gives 128/255.
  const size_t last = 23 * kBoxVertexFloats;
  EXPECT_NEAR(v[last + 6], 128.0f / 255.0f, 1e-6);
}

TEST_F(BoxItemTest, MissingTemplatesNeverDraw) {
  struct Case {
    int32_t a;
    int32_t b;
  };
  // No ids at all, one id of the registered pair, and a pair that was never registered.
  for (const Case& c : {Case{-1, -1}, Case{kTemplateA, -1}, Case{9, 9}}) {
    SCOPED_TRACE(c.a);
    vitrel::SmartPtr<BoxProxy> box = AddBox(10, 20, 30, c.a, c.b);
    EXPECT_EQ(Collect(box.Get()), 0u);
    EXPECT_TRUE(box->impl()->isPending());
  }
  // Outside a 3D geometry overlay nothing is handed over either.
  auto loose = vitrel::MakeSmart<BoxProxy>(0, true);
  MapBoxParam param;
  param.templateA = kTemplateA;
  param.templateB = kTemplateB;
  const double position[3] = {0, 0, 0};
  // The ids are the registered ones, so the absent overlay alone keeps this box from drawing.
  loose->impl()->setBoxParam(param, position, 0);
  EXPECT_EQ(Collect(loose.Get()), 0u);
}

TEST_F(BoxItemTest, BoxesShareOneUnitCube) {
  vitrel::SmartPtr<BoxProxy> first = AddBox(1, 1, 1);
  vitrel::SmartPtr<BoxProxy> second = AddBox(2, 2, 2);
  Collect(first.Get());
  Collect(second.Get());
  const auto& cache = geometry()->getResourceCache();
  ASSERT_EQ(cache.size(), 1u);
  // The key names the subdivisions, not the sizes: boxes of 1 m and 2 m both use box_1_1_1 and are
  // scaled from it.
  EXPECT_EQ(cache.begin()->first, "box_1_1_1");
  EXPECT_EQ(first->impl()->getGeometry().Mesh(), second->impl()->getGeometry().Mesh());
}

TEST_F(BoxItemTest, ScaleAxesStretchTheirExtents) {
  struct Case {
    int32_t axis;
    float factor[3];
  };
  // Axis 0 scales all three extents, 1 to 3 scale x, y or z, and 4 and -1 change nothing. All
  // sizes are 10, so the swap of the first two cannot hide a wrong axis.
  for (const Case& c : {Case{0, {2, 2, 2}}, Case{1, {2, 1, 1}}, Case{2, {1, 2, 1}}, Case{3, {1, 1, 2}},
                        Case{4, {1, 1, 1}}, Case{-1, {1, 1, 1}}}) {
    SCOPED_TRACE(c.axis);
    vitrel::SmartPtr<BoxProxy> box = AddBox(10, 10, 10);
    box->impl()->setBoxScale(c.axis, 2.0);
    Collect(box.Get());
    const Extent e = ExtentOf(box->impl()->getVertices());
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(e.Length(axis), 10 * kBoxWorldUnitsPerMetre * c.factor[axis], 1e-3) << axis;
  }
}

TEST(BoxUnitMeshTest, FacesFollowTheirSubdivisions) {
  vitrel::SmartPtr<BoxUnitMesh> mesh = vitrel::MakeSmart<BoxUnitMesh>();
  mesh->Build(2, 3, 1);
  // Faces: (nx, ny) (nz, nx) (nz, ny) (nz, nx) (nz, ny) (nx, ny).
  const size_t vertices = 2 * (3 * 4) + 2 * (2 * 3) + 2 * (2 * 4);
  // Two triangles per cell and two faces per kind: 4 * (6 + 2 + 3) = 44 triangles, or 132 indices.
  const size_t triangles = 2 * 2 * (6 + 2 + 3);
  EXPECT_EQ(mesh->positions.size(), 3 * vertices);
  EXPECT_EQ(mesh->indices.size(), 3 * triangles);
  for (float p : mesh->positions) {
    EXPECT_GE(p, -0.5f);
    EXPECT_LE(p, 0.5f);
  }
  EXPECT_EQ(BoxMeshKey(2, 3, 1), "box_2_3_1");
}

}  // namespace
}  // namespace veld
