#include "scene/line_component/line_mesh_data_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_base/core/effect/map_core_images.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/gles/tests/gles3_test_context.h"
#include "scene/line_component/line_render_description.h"
#include "scene/line_component/line_style_mapping.h"

namespace veld {
namespace {

// A mesh already holding `vertices` 4-byte vertices.
std::shared_ptr<OverlayMeshData> MeshWith(uint32_t vertices) {
  auto mesh = std::make_shared<OverlayMeshData>();
  const std::vector<uint8_t> bytes(static_cast<size_t>(vertices) * 4, 0);
  EXPECT_TRUE(mesh->appendVertices(bytes.data(), vertices, 4));
  return mesh;
}

TEST(LineMeshDataCache, PolylinesGoToTheFirstOpenMeshWithRoom) {
  OverlayMeshList list;
  list.push_back(MeshWith(10));
  // 20,000 points x 2 vertices: 80,000 is not below 65,525.
  const std::shared_ptr<OverlayMeshData> second = LineMeshDataCache::GetOrCreateMesh(&list, 20000, 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(second, list.back());
  EXPECT_EQ(second->getVertexCount(), 0u);
  // 2 x 5,460 x 6 = 65,520 < 65,525 fits the first; one point more
  // (65,532) does not.
  EXPECT_EQ(LineMeshDataCache::GetOrCreateMesh(&list, 5460, 6), list.front());
  EXPECT_EQ(LineMeshDataCache::GetOrCreateMesh(&list, 5461, 6), second);
  // A sealed mesh is passed over.
  list.front()->seal();
  EXPECT_EQ(LineMeshDataCache::GetOrCreateMesh(&list, 2, 6), second);
  EXPECT_EQ(LineMeshDataCache::GetOrCreateMesh(nullptr, 2, 6), nullptr);
}

TEST(LineMeshDataCache, LongPolylinesAreCutIntoRunsThatFit) {
  struct Case {
    size_t points;
    int32_t factor;
    std::vector<size_t> counts;
  };
  // f = 6: at most 5,461 points per mesh (2 x 5,461 x 6 = 65,532).
  const Case cases[] = {
      {5, 2, {5}}, {5461, 6, {5461}}, {5462, 6, {5461, 2}}, {12000, 6, {5461, 5461, 1080}}, {1, 6, {}}, {10, 0, {}},
  };
  for (const Case& c : cases) {
    const std::vector<LineMeshRun> runs = LineMeshDataCache::MeshRuns(c.points, c.factor);
    ASSERT_EQ(runs.size(), c.counts.size()) << c.points;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].count, c.counts[i]) << c.points << " run " << i;
      EXPECT_LT(2u * runs[i].count * static_cast<size_t>(c.factor), kLineMeshVertexLimit);
      // Each run starts at the last point of the one before; the last ends
      // at the last point.
      if (i > 0) EXPECT_EQ(runs[i].first, runs[i - 1].first + runs[i - 1].count - 1);
    }
    if (!runs.empty()) EXPECT_EQ(runs.back().first + runs.back().count, c.points);
  }
}

TEST(LineMeshDataCache, MatrixAndMeshListsAreOwnedByTheCache) {
  LineMeshDataCache cache;
  float m[kLineMatrixFloats] = {};
  m[0] = 2.0f;
  m[15] = 1.0f;
  cache.setMatrix(m);
  EXPECT_FLOAT_EQ(cache.matrix()[0], 2.0f);
  LineMeshDataCache::GetOrCreateMesh(&cache.firstList(), 10, 6);
  LineMeshDataCache::GetOrCreateMesh(&cache.secondList(), 10, 6);
  const std::weak_ptr<OverlayMeshData> held = cache.firstList().front();
  cache.clearMeshes();
  EXPECT_TRUE(cache.firstList().empty());
  EXPECT_TRUE(cache.secondList().empty());
  EXPECT_TRUE(held.expired());
}

// A built-in texture item names the view's map-core texture of its number:
// none until the render side made it, then that texture (the plain line's
// texture 3 is white, 4 x 4); index 0 and numbers the view has not give
// none, as do a missing framework or item.
TEST(LineMeshDataCache, BuiltInTexturesAreTheViewsMapCoreTextures) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) << "no ES 3 context";
  {
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    framework.SetRenderSystem(rs.Get());
    const BuiltinTextureItem plain(kLinePlainBuiltinTexture);
    EXPECT_FALSE(LineMeshDataCache::TextureForItem(&framework, &plain)) << "still being made";
    // The render side makes it in a few creation steps (upload, sampler).
    vitrel::SmartPtr<vitrel::Texture> texture;
    for (int step = 0; step < 4 && !texture; ++step) {
      framework.GetResourceQueue()->Flush();
      framework.GetResourceQueue()->Process(1000);
      texture = LineMeshDataCache::TextureForItem(&framework, &plain);
    }
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetDesc().width, 4);
    EXPECT_EQ(texture.Get(), LineMeshDataCache::TextureById(&framework, maco::kLineTextureId).Get());
    const BuiltinTextureItem none(0);
    const BuiltinTextureItem absent(99);
    EXPECT_FALSE(LineMeshDataCache::TextureForItem(&framework, &none));
    EXPECT_FALSE(LineMeshDataCache::TextureForItem(&framework, &absent));
    EXPECT_FALSE(LineMeshDataCache::TextureForItem(nullptr, &plain));
    EXPECT_FALSE(LineMeshDataCache::TextureForItem(&framework, nullptr));
    framework.SetRenderSystem(nullptr);
    framework.Uninit();
  }
  rs->Destroy();
}

}  // namespace
}  // namespace veld
