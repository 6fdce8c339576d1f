// The route line item's upload on a headless OpenGL ES 3 context: the
// vertex and index buffers that the render side creates from the committed
// copies hold the line builder's bytes, read back from GL.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/line/route_line_constants.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/gpu_buffer.h"

namespace veld {
namespace route_gl_test {
namespace {

// Size passed for the headless surface. The test draws nothing on it and just reads buffers back.
constexpr int32_t kSurface = 64;

// A route item that keeps a copy of what its builder held at the upload.
class CopyingRouteItem : public MapRouteOverlayItem {
 public:
  CopyingRouteItem() : MapRouteOverlayItem(0, false, false) {}
  // Takes both copies before the base class uploads, since the builder may no longer hold its mesh
  // afterwards. These copies are what the GL buffers are compared with.
  void createMeshBuffers(IMapView* view) override {
    if (OverlayLineBuilder* b = lineBuilder()) {
      int32_t bytes = 0;
      const uint8_t* data = b->getStream(kRouteStreamPosition, bytes);
      if (data != nullptr && bytes > 0) vertices.assign(data, data + bytes);
      // The byte count is reused here: getIndexes overwrites it with the length of the index data.
      // Indexes are 16 bits wide, so half the bytes gives their number.
      const uint16_t* index = b->getIndexes(bytes);
      if (index != nullptr && bytes > 0) indexes.assign(index, index + bytes / 2);
    }
    MapRouteOverlayItem::createMeshBuffers(view);
  }
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indexes;
};

class GlView : public point_test::PointTestView {
 public:
  // Hands the item the test's real framework, whose resource queue takes the committed buffers.
  // The pointer is null until SetUp fills it in.
  vitrel::Framework* GetMapEnv() const override { return framework; }
  vitrel::Framework* framework = nullptr;
};

class RouteUploadGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSurface, &rs_));
    // The framework gets its render system before Init, and the view gets the framework before the
    // overlay is attached to it.
    framework_.SetRenderSystem(rs_.Get());
    ASSERT_TRUE(framework_.Init());
    view_.framework = &framework_;
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
  }
  void TearDown() override {
    // The item goes first, so its buffers are released while the framework and the GL context
    // still exist. The null checks matter because TearDown also runs when an assertion has ended
    // SetUp early.
    if (item_) item_->setOwner(nullptr);
    item_.Reset();
    if (overlay_) overlay_->getImpl()->setMapView(nullptr);
    framework_.Uninit();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // Declared first and so destroyed last, which lets the EGL context outlive the members that
  // depend on it.
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  GlView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<CopyingRouteItem> item_;
};

TEST_F(RouteUploadGlTest, GpuBuffersHoldTheBuildersBytes) {
  item_ = vitrel::MakeSmart<CopyingRouteItem>();
  item_->setOwner(overlay_->getImpl());
  item_->setWidths(6, 8);
  const point_test::FlatPosture& p = view_.posture;
  std::vector<Coord3D<double>> points;
  std::vector<float> distances;
  std::vector<int32_t> statuses;
  // Six points 40 apart in a zigzag of height 25. The statuses are 0, 0, 1, 1, 2, 2, so the mesh
  // has to carry changing values and a swapped or shifted vertex would show.
  for (int32_t i = 0; i < 6; ++i) {
    points.push_back({p.cx - 100 + 40 * i, p.cy + (i % 2) * 25, 30.0});
    distances.push_back(45.0f * i);
    statuses.push_back(i / 2);
  }
  item_->setPoints(points.data(), 6, kOverlayCoordWorld20);
  // Without this hint the 3D line would not be built and the recalculation would leave no buffers
  // to compare.
  item_->Points().setPoints3DTotalNum(6);
  item_->setPoints3D(points.data(), 6, kOverlayCoordWorld20);
  item_->set3DPointDistance(distances.data(), 6);
  item_->colors().setStatus3D(statuses.data(), 6);
  ASSERT_TRUE(item_->recalculate(&view_, true));
  const GradientMeshBuffers& table = item_->meshBuffers();
  ASSERT_TRUE(table.present);
  ASSERT_EQ(item_->vertices.size(), static_cast<size_t>(table.vertexCount) * kStatusLineStride);
  ASSERT_EQ(item_->indexes.size(), static_cast<size_t>(table.indexCount));

  // The render side of the frame creates the committed buffers, over as many
  // calls as their budget takes.
  framework_.GetResourceQueue()->Flush();
  while (framework_.GetResourceQueue()->Process(1000)) {
  }
  vitrel::VertexBuffer* vertices = table.buffers[0].Get();
  ASSERT_NE(vertices, nullptr);
  ASSERT_TRUE(vertices->IsValid());
  EXPECT_EQ(vertices->GetDesc().usage, static_cast<uint32_t>(kGradientBufferUsage));
  EXPECT_EQ(vertices->GetDesc().size, item_->vertices.size());
  EXPECT_EQ(vertices->GetDesc().trace_id, kGradientBufferValue);
  const void* mapped = vertices->Map(vitrel::kBufferMapRead);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(memcmp(mapped, item_->vertices.data(), item_->vertices.size()), 0);
  vertices->Unmap();

  vitrel::IndexBuffer* indexes = table.indexBuffer.Get();
  ASSERT_NE(indexes, nullptr);
  ASSERT_TRUE(indexes->IsValid());
  const void* mappedIndexes = indexes->Map(vitrel::kBufferMapRead);
  ASSERT_NE(mappedIndexes, nullptr);
  // The index count is turned into bytes for the comparison, two per index.
  EXPECT_EQ(memcmp(mappedIndexes, item_->indexes.data(), item_->indexes.size() * 2), 0);
  indexes->Unmap();
}

}  // namespace
}  // namespace route_gl_test
}  // namespace veld
