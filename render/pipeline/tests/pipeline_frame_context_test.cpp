// The pipeline frame context: light collection and sorting, clustered
// lighting, the feature word, renderer culling, the parameter holders and
// the uploads of the lighting blocks.
#include "render/pipeline/pipeline_frame_context.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/render_parameter.h"
#include "render/system/render_manager.h"

namespace vitrel {
namespace {

class ContextFakeRenderSystem : public egl_test::FakeRenderSystem {
 public:
  ContextFakeRenderSystem() : FakeRenderSystem(kRenderSystemGLES3) { Initialize(nullptr, 0); }
  bool IsSupport(int32_t feature) override { return feature == 4 && cluster; }
  bool cluster = true;
};

// Builds a point light owned by the returned pointer alone. That pointer is the "creator" in the
// reference count checked further down, so another copy kept by a test would shift that number.
SmartPtr<LightObj> ContextPoint(int32_t id, double x, double y, double z, float range = 5.0f) {
  SmartPtr<LightObj> light = MakeSmart<LightObj>(kLightPoint);
  light->SetId(id);
  light->SetWorldPosition(x, y, z);
  light->SetRange(range);
  return light;
}

// The lighting model travels in `key`, the technique id: callers combine a base of 0x7000 with one
// kLighting constant. Whether the renderer counts as lit is separate and sits in `flags`, where
// the tests use 0x2 for lit and 0x1 for unlit.
SmartPtr<Renderer> ContextRenderer(uint32_t flags, uint64_t key, const AABBox3d& box) {
  SmartPtr<Renderer> r = MakeSmart<Renderer>();
  r->SetFlagWord(flags);
  r->GetStateDescr().SetTechniqueId(key);
  r->SetBoundingBox(box);
  return r;
}

// `half` is half the edge length, so ContextBox(0, 0, 50, 1) spans 49 to 51 in z.
AABBox3d ContextBox(double x, double y, double z, double half) {
  return AABBox3d(Vector3d(x - half, y - half, z - half), Vector3d(x + half, y + half, z + half));
}

// Gives each test a fresh context on the fake device and a fixed camera. Tests change Settings()
// and then call Layout, which reads the settings anew on each run.
class PipelineContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context_->SetRenderContext(&rs_);
    // Looking along +z from the origin; the view is 2:1, 45 degrees high.
    camera_.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    CameraViewport viewport;
    viewport.width = 200;
    viewport.height = 100;
    camera_.SetViewport(viewport);
    // Comes after both LookAt and SetViewport, so the matrices take in the view direction and the
    // 2:1 shape that the culling and distance checks rely on.
    camera_.UpdateMatrices();
    // The tests below remove bits from this default: without 0x10 no light is collected, and
    // without 0x80 spot lights drop out.
    context_->Settings().frame_flags = 0x10 | 0x40 | 0x80;
  }

  // Declared before context_, which is given its address. Members are destroyed in reverse order,
  // so the device outlives the fixture's reference to the context.
  ContextFakeRenderSystem rs_;
  Camera camera_;
  SmartPtr<PipelineContext> context_;
};

// Sets up all that lighting would otherwise need: a sun, a point light in view, a lit full-light
// renderer and a request for clustering. The missing 0x10 is then the one reason for the empty
// result.
TEST_F(PipelineContextTest, WithoutLightingNothingIsCollected) {
  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
  sun->SetId(1);
  sun->SetColor(0.5f, 0.5f, 0.5f);
  context_->GetDirectionalLights()->Add(sun.Get());
  SmartPtr<LightObj> point = ContextPoint(2, 0, 0, 50);
  context_->GetContentLights()->Add(point.Get());
  SmartPtr<Renderer> r = ContextRenderer(0x2, 0x7000 | kLightingFullBit40, ContextBox(0, 0, 50, 1));
  context_->GetRendererList(1)->Push(r.Get());
  context_->Settings().frame_flags = 0x40 | 0x80;
  context_->Settings().cluster_lighting = 1;
  context_->Layout(&camera_);
  EXPECT_TRUE(context_->GetSortedLights().empty());
  EXPECT_FALSE(context_->IsClusterLighting());
  EXPECT_EQ(sun->IsVisible(), 0);
  EXPECT_NE(sun->GetDirty(), 0u);  // its record was not updated
  EXPECT_EQ(point->IsVisible(), 0);
}

// Of six content lights, the one behind the camera and the hidden one fall out, leaving distances
// 20, 60, 80 and 80, nearest first. The configured light at 30 would land second if it were sorted
// too.
TEST_F(PipelineContextTest, PerLightPathSortsContentLightsOnly) {
  SmartPtr<LightObj> configured = ContextPoint(1, 0, 0, 30);
  SmartPtr<LightObj> far_light = ContextPoint(2, 0, 0, 80);
  SmartPtr<LightObj> near_light = ContextPoint(3, 0, 0, 20);
  SmartPtr<LightObj> tie = ContextPoint(4, 0, 0, 80);
  SmartPtr<LightObj> behind = ContextPoint(5, 0, 0, -100);
  SmartPtr<LightObj> hidden = ContextPoint(6, 0, 0, 40);
  hidden->SetState(kLightHidden);
  SmartPtr<LightObj> spot = MakeSmart<LightObj>(kLightSpot);
  spot->SetId(7);
  spot->SetWorldPosition(0, 0, 60);
  ASSERT_TRUE(context_->GetConfiguredLights()->Add(configured.Get()));
  for (auto* l : {far_light.Get(), near_light.Get(), tie.Get(), behind.Get(), hidden.Get(), spot.Get()}) {
    ASSERT_TRUE(context_->GetContentLights()->Add(l));
  }
  context_->Layout(&camera_);
  EXPECT_FALSE(context_->IsClusterLighting());
  // The configured light is updated and visible but not sorted.
  EXPECT_EQ(configured->IsVisible(), 1);
  EXPECT_EQ(configured->GetDirty(), 0u);
  const std::vector<SmartPtr<LightObj>>& sorted = context_->GetSortedLights();
  // An assertion that stops the test, because the next lines index four entries.
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].Get(), near_light.Get());
  EXPECT_EQ(sorted[1].Get(), spot.Get());
  EXPECT_EQ(sorted[2].Get(), tie.Get());  // equal distance: the later light first
  EXPECT_EQ(sorted[3].Get(), far_light.Get());
  EXPECT_EQ(behind->IsVisible(), 0);
  EXPECT_EQ(hidden->IsVisible(), 0);

  // Spot lights switched off by the frame flags drop out; the sorted list
  // is rebuilt and releases its references.
  EXPECT_EQ(near_light->GetRefCount(), kRefCountBias + 3);  // creator, list, grid cell, sorted list
  context_->Settings().frame_flags = 0x10 | 0x40;
  // Lays out again with no EndLayout in between. The list must be rebuilt, not extended: dropping
  // the spot light gives 4 - 1 = 3, while appending would give 7.
  context_->Layout(&camera_);
  EXPECT_EQ(context_->GetSortedLights().size(), 3u);
  EXPECT_EQ(spot->IsVisible(), 0);
}

// Clustering needs one renderer that is both lit and full-light. Each of the first two meets half
// of that: `phong` has the lit flag but the wrong lighting model, `full_unlit` the right model but
// flag 0x1.
TEST_F(PipelineContextTest, ClusteredLightingNeedsAFullLightRenderer) {
  SmartPtr<LightObj> point = ContextPoint(1, 0, 0, 50);
  context_->GetConfiguredLights()->Add(point.Get());
  SmartPtr<Renderer> phong = ContextRenderer(0x2, 0x7000 | kLightingPhong, ContextBox(0, 0, 50, 1));
  SmartPtr<Renderer> full_unlit = ContextRenderer(0x1, 0x7000 | kLightingFullBit40, ContextBox(0, 0, 50, 1));
  SmartPtr<Renderer> full = ContextRenderer(0x2, 0x7000 | kLightingFullBit41, ContextBox(0, 0, 50, 1));
  // Only a request: Layout decides, from the device and the renderers, whether clustering is
  // really on.
  context_->Settings().cluster_lighting = 1;

  // The evaluation runs and finds no lit full-light renderer: off.
  context_->GetRendererList(1)->Push(phong.Get());
  context_->GetRendererList(1)->Push(full_unlit.Get());
  context_->Layout(&camera_);
  EXPECT_FALSE(context_->IsClusterLighting());
  EXPECT_EQ(context_->GetGridLightCount(), 0);

  // With one: on, and the grid's lights are sorted.
  context_->GetRendererList(1)->Push(full.Get());
  // The two earlier renderers are still in the list, so the added one alone turns the result
  // around.
  context_->Layout(&camera_);
  EXPECT_TRUE(context_->IsClusterLighting());
  EXPECT_EQ(context_->GetGridLightCount(), 1);
  // The configured light is sorted here, unlike on the per-light path, where configured lights
  // stay out of the list.
  ASSERT_EQ(context_->GetSortedLights().size(), 1u);
  EXPECT_EQ(context_->GetSortedLights()[0].Get(), point.Get());

  // When the evaluation does not run the request stands.
  context_->EndLayout();
  // This limit together with the switch at 0 keeps the evaluation from running. EndLayout has also
  // emptied the renderer lists, so the positive result below can come only from the request.
  context_->Settings().renderer_feature_limit = 10.0f;
  context_->Settings().renderer_feature_switch = 0;
  context_->Layout(&camera_);
  EXPECT_TRUE(context_->IsClusterLighting());

  // A device without the feature never clusters.
  rs_.cluster = false;
  // SetRenderContext is not called again, so this also shows that Layout notices a changed answer
  // from the device.
  context_->Layout(&camera_);
  EXPECT_FALSE(context_->IsClusterLighting());
}

// A requested effect enters the word only if the frame's renderers together carry the flags it
// needs: 0x2 needs 0x10, and 0x800 needs 0x100 and 0x200, which may come from different renderers.
// Bits 0x10 to 0x80 pass straight through, while 0x1 does not.
TEST_F(PipelineContextTest, FeatureWordCombinesRendererFlags) {
  struct Row {
    uint32_t frame_flags;
    std::vector<uint32_t> renderer_flags;
    uint32_t word;
  };
  const Row rows[] = {
      {0x2, {0x10}, 0x2},
      {0x0, {0x10}, 0x0},              // not asked for
      {0x800, {0x100}, 0x0},           // casts but nobody receives
      {0x800, {0x100, 0x200}, 0x800},  // from two renderers
      {0x400, {0x400 | 0x800}, 0x400},
      {0x8000, {0x10000 | 0x20000}, 0x8000},
      {0x8000 | 0x2, {0x10000}, 0x0},
      {0x10 | 0x20 | 0x40 | 0x80 | 0x1, {}, 0xF0},  // copied from the frame flags
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frame_flags);
    // Owns the row's renderers until EndLayout has emptied the list.
    std::vector<SmartPtr<Renderer>> held;
    for (uint32_t f : row.renderer_flags) {
      held.push_back(ContextRenderer(f, 0x7000, ContextBox(0, 0, 50, 1)));
      context_->GetRendererList(1)->Push(held.back().Get());
    }
    context_->Settings().frame_flags = row.frame_flags;
    context_->Layout(&camera_);
    EXPECT_EQ(*context_->GetFeatureWord(), row.word);
    // Keeps the rows apart. If the first row's 0x10 renderer stayed in the list, the row asking
    // for 0x8000 and 0x2 would yield 0x2 instead of 0.
    context_->EndLayout();
    EXPECT_EQ(context_->GetRendererList(1)->Size(), 0u);
  }
}

// An empty or inverted box (max below min, as with x from 0 to -1) is never culled, even behind
// the camera, but a flat one is still tested. In the 100-pixel-high view the 0.02 box at 500
// covers about 0.005 pixels and the 10-unit box at 50 about 24, far to either side of the limit 4.
TEST_F(PipelineContextTest, CullingByFrustumAndScreenSize) {
  struct Row {
    const char* name;
    AABBox3d box;
    float min_size;
    uint8_t culled;
  };
  const Row rows[] = {
      {"inside", ContextBox(0, 0, 50, 1), 0.0f, 0},
      {"behind", ContextBox(0, 0, -50, 1), 0.0f, 1},
      {"empty box", AABBox3d(), 0.0f, 0},
      {"flat box behind", AABBox3d(Vector3d(0, 0, -50), Vector3d(0, 1, -50)), 0.0f, 1},
      {"inverted box behind", AABBox3d(Vector3d(0, 0, -50), Vector3d(-1, 1, -50)), 0.0f, 0},
      {"small with no size test", ContextBox(0, 0, 500, 0.01), 0.0f, 0},
      {"small with a size test", ContextBox(0, 0, 500, 0.01), 4.0f, 1},
      {"large with a size test", ContextBox(0, 0, 50, 5), 4.0f, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SmartPtr<Renderer> r = ContextRenderer(0x1, 0x7000, row.box);
    // Starts from the opposite of the expected value, so the row passes only if Layout really
    // writes the byte.
    r->PipelineState().culled = 1 - row.culled;
    context_->GetRendererList(1)->Push(r.Get());
    context_->Settings().min_screen_size = row.min_size;
    context_->Layout(&camera_);
    EXPECT_EQ(r->PipelineState().culled, row.culled);
    context_->EndLayout();
  }
  // A disabled renderer keeps its byte.
  SmartPtr<Renderer> off = ContextRenderer(0x1, 0x7000, ContextBox(0, 0, -50, 1));
  off->PipelineState().enabled = 0;
  context_->GetRendererList(1)->Push(off.Get());
  context_->Layout(&camera_);
  // The box lies behind the camera, so a tested renderer would get 1 here, as in the "behind" row.
  EXPECT_EQ(off->PipelineState().culled, 0);
}

// Follows one frame through Layout, Publish and Prepare, in that order. Prepare fills the light's
// render record and turns the fake light directions into view space.
TEST_F(PipelineContextTest, PublishAndPrepareCarryLightsAndFakeLights) {
  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(false);
  sun->SetId(1);
  sun->SetColor(0.5f, 0.25f, 1.0f);
  context_->GetDirectionalLights()->Add(sun.Get());
  const FakeLightValues defaults;
  EXPECT_FLOAT_EQ(defaults.values[0], -0.83205f);
  EXPECT_FLOAT_EQ(defaults.values[27], 1.0f);
  context_->Layout(&camera_);
  context_->Publish();

  RenderParameter parameter;
  parameter.render_system = &rs_;
  // A view that swaps x and y.
  parameter.view_matrix = Matrix4x4f::Identity();
  // The swap is symmetric, so it reads the same by rows or by columns. It takes the first
  // direction's (x, y) from (-0.83205, 0) to (0, -0.83205).
  parameter.view_matrix.m[0] = 0.0f;
  parameter.view_matrix.m[1] = 1.0f;
  parameter.view_matrix.m[4] = 1.0f;
  parameter.view_matrix.m[5] = 0.0f;
  context_->Prepare(&parameter);
  EXPECT_EQ(sun->RenderRecord().color[1], 0.25f);
  const FakeLightValues& fake = context_->GetFakeLightParameters()->GetRenderValues();
  EXPECT_FLOAT_EQ(fake.values[0], 0.0f);
  EXPECT_FLOAT_EQ(fake.values[1], -0.83205f);
  EXPECT_FLOAT_EQ(fake.values[4], -0.252982f);
  EXPECT_FLOAT_EQ(fake.values[12], 0.135f);  // colours untouched
  // A frame with nothing new keeps the view-space copy as it is.
  context_->Prepare(&parameter);
  // The swap undoes itself, so transforming the stored copy a second time would put 0 back here.
  EXPECT_FLOAT_EQ(context_->GetFakeLightParameters()->GetRenderValues().values[1], -0.83205f);
}

TEST_F(PipelineContextTest, BuiltinLibraryIsAddedOncePerRenderSystem) {
  RenderManager* manager = rs_.GetRenderManager();
  // Counted after SetUp has already attached the context to rs_, so the library is included and
  // attaching again must add nothing. The null call must leave both the count and the current
  // render system as they were.
  const size_t count = manager->GetTechniqueLibraryCount();
  context_->SetRenderContext(&rs_);
  context_->SetRenderContext(nullptr);
  EXPECT_EQ(manager->GetTechniqueLibraryCount(), count);
  EXPECT_EQ(context_->GetRenderSystem(), &rs_);
  ContextFakeRenderSystem other;
  const size_t other_count = other.GetRenderManager()->GetTechniqueLibraryCount();
  context_->SetRenderContext(&other);
  EXPECT_EQ(other.GetRenderManager()->GetTechniqueLibraryCount(), other_count + 1);
}

// Runs the same steps on a real GLES 3 context and reads the uniform buffers back, to check the
// bytes that shaders would see.
TEST(PipelineContextGlTest, LightingBlocksUploadOnMesa) {
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, 8, &rs));
  {
    // The inner scope releases the context, the light and their references to GL buffers before
    // rs->Destroy() runs.
    SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context->SetRenderContext(rs.Get());
    // The lit technique libraries register the direct-light layout; none is
    // loaded here, so register it the way they would.
    ASSERT_TRUE(rs->GetRenderManager()->CreateUniformBlock("PipelineDirectLight", MakeDirectLightBlockDesc()));
    SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
    sun->SetId(1);
    sun->SetColor(0.5f, 0.25f, 1.0f);
    sun->SetIntensity(2.0f);
    sun->SetShadowFactor(1.0f);
    context->GetDirectionalLights()->Add(sun.Get());
    Camera camera;
    camera.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    context->Settings().frame_flags = 0x10;
    context->Layout(&camera);
    context->Publish();
    RenderParameter parameter;
    parameter.render_system = rs.Get();
    context->Prepare(&parameter);

    // Must stop the test on null, since read_block uses the buffer without checking it.
    ASSERT_NE(sun->GetDirectLightBuffer(), nullptr);
    EXPECT_NE(sun->GetShadowBuffer(), nullptr);
    EXPECT_NE(context->GetFogParameters()->GetBuffer(), nullptr);
    UniformBuffer* fallback = context->GetDefaultDirectLightBuffer();
    ASSERT_NE(fallback, nullptr);
    // A second call must return the same buffer, not create another.
    EXPECT_EQ(context->GetDefaultDirectLightBuffer(), fallback);

    // The main light's block holds its record: colour x intensity, pi, the
    // shadow factor; the default block a shadow factor of -1.
    auto read_block = [](UniformBuffer* buffer, float out[16]) {
      glBindBuffer(GL_UNIFORM_BUFFER, static_cast<OGLUniformBuffer*>(buffer)->GetGLName());
      // 64 bytes are exactly the 16 floats of `out`. They are copied before the unmap, after which
      // the mapped pointer is no longer valid.
      void* mapped = glMapBufferRange(GL_UNIFORM_BUFFER, 0, 64, GL_MAP_READ_BIT);
      ASSERT_NE(mapped, nullptr);
      memcpy(out, mapped, 64);
      glUnmapBuffer(GL_UNIFORM_BUFFER);
      glBindBuffer(GL_UNIFORM_BUFFER, 0);
    };
    float words[16];
    read_block(sun->GetDirectLightBuffer(), words);
    // Colour times intensity: 0.5 x 2 = 1 for red, and 0.25 x 2 = 0.5 for green in the next word.
    EXPECT_FLOAT_EQ(words[8], 1.0f);
    EXPECT_FLOAT_EQ(words[9], 0.5f);
    EXPECT_FLOAT_EQ(words[11], 3.14159274f);
    EXPECT_FLOAT_EQ(words[15], 1.0f);
    read_block(fallback, words);
    EXPECT_FLOAT_EQ(words[2], 0.5f);
    EXPECT_FLOAT_EQ(words[15], -1.0f);
    // GL keeps an error until it is asked for, so this also covers the uploads and the read-backs
    // above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
