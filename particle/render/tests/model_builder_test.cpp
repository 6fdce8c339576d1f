// The model builder: instance matrices by billboard type, the technique of
// a node, and a model effect's mesh frames drawn into a render target and
// read back.
#include "particle/render/model_builder.h"

#include <math.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "particle/render/buffer_commands.h"
#include "particle/render/effect_renderer.h"
#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_techniques.h"
#include "particle/render/sprite_builder.h"
#include "particle/render/tests/particle_gl_support.h"
#include "particle/runtime/effect.h"
#include "particle/runtime/effect_settings.h"
#include "particle/runtime/particle_model.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/render_target.h"
#include "tools/particle_fixture/effect_file_writer.h"
#include "tools/particle_fixture/model_file_writer.h"

namespace particle {
namespace test {
namespace {

// Serves the same bytes for every path. They belong to the loader, so the pointer it hands out is
// good only while the loader lives, and Unload has nothing to free.
class FixedModelFile : public ModelLoader {
 public:
  explicit FixedModelFile(std::string bytes) : bytes_(std::move(bytes)) {}
  const void* Load(const char16_t* path, int32_t* size) override {
    (void)path;
    *size = static_cast<int32_t>(bytes_.size());
    return bytes_.data();
  }
  void Unload(const char16_t* path) override { (void)path; }

 private:
  std::string bytes_;
};

// An effect whose model table holds `model` as its only entry.
EffectRef SingleModelEffect(const std::string& model) {
  EffectSettingsRef settings = CreateEffectSettings();
  // The loader has to be in place before LoadEffect, which fetches the effect's models through the
  // settings. The settings take ownership of it.
  settings->SetModelLoader(std::make_unique<FixedModelFile>(model));
  EffectFile f;
  f.layers = 0;
  f.backLayers = 0;
  // The name is arbitrary because the loader ignores the path; the single entry makes 0 the only
  // valid model index.
  f.models = {u"quad.efkmodel"};
  const std::string bytes = WriteEffect(f);
  return LoadEffect(settings, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 1.0f, 0);
}

// The queues are set before the renderer is created with the parameter. r is declared last and so
// destroyed first, while the queue and the parameter still exist.
struct ModelFrame {
  explicit ModelFrame(ParticleGl* gl) {
    lp.SetQueues(&queue, &queue);
    r = CreateEffectRenderer(1000, &gl->framework, &lp);
  }
  vitrel::LayoutParameter lp;
  vitrel::RefQueue<vitrel::Renderer> queue;
  EffectRendererRef r;
};

// The plainest node: no textures, no blending, no culling and a fixed billboard, so each test
// changes only what it checks. The effect may be null as long as the build is never ended, as in
// the matrix test.
ModelNodeParams UnlitModelNode(const Effect* effect) {
  ModelNodeParams p;
  p.effect = effect;
  p.textureIndex = -1;
  p.normalTextureIndex = -1;
  p.alphaBlend = kAlphaOpaque;
  p.billboard = kBillboardFixed;
  p.rightHanded = 1;
  p.culling = kCullNone;
  p.modelIndex = 0;
  return p;
}

TEST(ModelBuilderTest, InstanceMatricesFollowTheBillboardMagnificationAndHandedness) {
  ModelFrame f(Gl());
  ModelRenderer b(f.r.Get());
  ModelNodeParams p = UnlitModelNode(nullptr);
  // Magnification scales the three axes but not the translation: the expected matrices have 2 on
  // the diagonal and still 1, 2, 3 in the last row.
  p.magnification = 2.0f;
  ModelInstanceParams fixed;
  fixed.world.m[3][0] = 1.0f;
  fixed.world.m[3][1] = 2.0f;
  fixed.world.m[3][2] = 3.0f;
  b.BeginBuild(&f.lp, p, 3, nullptr);
  b.BuildInstance(p, fixed, nullptr);
  // Leaving right-handed mode negates the Z axis, which turns element 10 from 2 into -2.
  p.rightHanded = 0;
  b.BuildInstance(p, fixed, nullptr);
  // An unknown billboard type stays at the origin, unrotated.
  p.billboard = 7;
  b.BuildInstance(p, fixed, nullptr);
  ASSERT_EQ(b.GetMatrices().size(), 3u);
  // Matrices are compared as 16 floats row by row, with the translation in elements 12 to 14.
  const ModelRenderer::Matrix want0{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  const ModelRenderer::Matrix want1{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -2, 0, 1, 2, 3, 1};
  // The unknown type loses its translation but keeps the magnification and the reversed Z axis.
  const ModelRenderer::Matrix want2{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1};
  EXPECT_EQ(b.GetMatrices()[0], want0);
  EXPECT_EQ(b.GetMatrices()[1], want1);
  EXPECT_EQ(b.GetMatrices()[2], want2);
  // A facing model's z axis is the reverse of the camera front (0, 0, 1)
  // that this view matrix gives; the translation stays.
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
  f.r->SetCameraMatrix(camera);
  p.billboard = kBillboardFacing;
  p.rightHanded = 1;
  p.magnification = 1.0f;
  // A new build starts with an empty list, so one matrix is expected here and not four.
  b.BeginBuild(&f.lp, p, 1, nullptr);
  b.BuildInstance(p, fixed, nullptr);
  ASSERT_EQ(b.GetMatrices().size(), 1u);
  EXPECT_NEAR(b.GetMatrices()[0][10], -1.0f, 1e-6f);
  // Only the size of the X axis is checked; its sign is left open.
  EXPECT_NEAR(fabsf(b.GetMatrices()[0][0]), 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(b.GetMatrices()[0][12], 1.0f);
}

TEST(ModelBuilderTest, NodesChooseTheirTechnique) {
  struct Case {
    bool distortion, lit, colour, normal;
    uint64_t want;
  };
  // With lighting, the normal and colour textures choose among four techniques. Without lighting
  // the normal flag changes nothing, and with distortion only the colour flag counts, even when
  // the node is lit.
  const Case cases[] = {
      {false, true, true, true, MODEL_TECH_LTN},   {false, true, false, true, MODEL_TECH_LN},
      {false, true, true, false, MODEL_TECH_LT},   {false, true, false, false, MODEL_TECH_L},
      {false, false, true, true, MODEL_TECH_T},    {false, false, false, true, MODEL_TECH},
      {true, true, true, true, MODEL_TECH_DIST_T}, {true, true, false, false, MODEL_TECH_DIST},
  };
  for (const Case& c : cases) {
    // The four flags are printed on failure because the loop would otherwise not show which case
    // broke.
    EXPECT_EQ(ModelTechniqueFor(c.distortion, c.lit, c.colour, c.normal), c.want)
        << c.distortion << c.lit << c.colour << c.normal;
  }
}

TEST(ModelBuilderTest, AModelEffectsFramesAreDrawnPerInstance) {
  ParticleGl* gl = Gl();
  ASSERT_NE(gl, nullptr);
  // Three frames: white, blue, green.
  const std::string model = particle_fixture::WriteMeshModel(
      5, 0,
      {particle_fixture::QuadFrame(0.0f, 0xFFFFFFFFu), particle_fixture::QuadFrame(0.0f, 0xFFFF0000u),
       particle_fixture::QuadFrame(0.0f, 0xFF00FF00u)});
  EffectRef effect = SingleModelEffect(model);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->GetModelCount(), 1);
  ASSERT_NE(effect->GetModel(0), nullptr);

  ModelFrame f(gl);
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
  // The factor 0.1 maps world -10..10 to the full width and height of the target, so x = -5 lands
  // a quarter of the way across.
  const float projection[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 1};
  f.r->SetCameraMatrix(camera);
  f.r->SetProjectionMatrix(projection);
  f.r->BeginBuild(&f.lp);
  ModelRenderer b(f.r.Get());
  ModelNodeParams p = UnlitModelNode(effect.Get());
  p.magnification = 4.0f;
  // Left: frame 0 tinted red; right: time 5 of 3 frames draws frame 2.
  ModelInstanceParams left;
  // No time is set here, so the white first frame is drawn and the tint alone decides the colour.
  left.world.m[3][0] = -5.0f;
  left.colour = 0xFF0000FFu;
  ModelInstanceParams right;
  right.world.m[3][0] = 5.0f;
  // Time wraps by the frame count: 5 modulo 3 is 2, the green frame.
  right.time = 5;
  b.BeginBuild(&f.lp, p, 2, nullptr);
  b.BuildInstance(p, left, nullptr);
  b.BuildInstance(p, right, nullptr);
  b.EndBuild(&f.lp, p, nullptr);
  EXPECT_EQ(b.GetLastFrame(), 2);
  EXPECT_EQ(b.GetLastTechnique(), MODEL_TECH);
  // Each instance is a draw call of its own, because instances can show different frames.
  EXPECT_EQ(f.r->GetDrawCallCount(), 2);
  // The frames were uploaded once: a second node draws without new buffers.
  size_t creates = 0;
  // Buffer creation is a queued command, so counting those commands before and after the next
  // builds shows whether anything was uploaded again.
  for (size_t i = 0; i < f.queue.Size(); ++i) {
    if (dynamic_cast<VertexBufferCreateCommand*>(f.queue.GetAt(i)) != nullptr) ++creates;
  }
  // A distortion node without a background and a node past the model table
  // draw nothing.
  ModelNodeParams none = p;
  none.distortion = 1;
  b.BeginBuild(&f.lp, none, 1, nullptr);
  b.BuildInstance(none, left, nullptr);
  b.EndBuild(&f.lp, none, nullptr);
  // Starting again from p clears the distortion flag, so only the model index is out of order
  // here.
  none = p;
  none.modelIndex = 1;
  b.BeginBuild(&f.lp, none, 1, nullptr);
  b.BuildInstance(none, left, nullptr);
  b.EndBuild(&f.lp, none, nullptr);
  // The count is still the 2 of the first node; neither of the two nodes since then added a draw.
  EXPECT_EQ(f.r->GetDrawCallCount(), 2);
  size_t createsAfter = 0;
  for (size_t i = 0; i < f.queue.Size(); ++i) {
    if (dynamic_cast<VertexBufferCreateCommand*>(f.queue.GetAt(i)) != nullptr) ++createsAfter;
  }
  EXPECT_EQ(creates, createsAfter);
  f.r->EndBuild(&f.lp);

  auto target = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(gl->rs->CreateRenderTarget());
  ASSERT_NE(target, nullptr);
  vitrel::RenderTargetAttach attach;
  attach.width = kGlSurface;
  attach.height = kGlSurface;
  // The queue is drawn into an offscreen target so that the pixels can be read back.
  ASSERT_EQ(target->Create(&attach, 1, 10), 0);
  ASSERT_TRUE(gl->rs->PushRenderTarget(target.Get()));
  vitrel::Viewport vp;
  vp.width = kGlSurface;
  vp.height = kGlSurface;
  gl->rs->SetViewport(vp);
  // The clear gives 0.1 x 255 = 25.5, stored as 26, the background value the checks below expect.
  gl->rs->Clear(vitrel::kClearColor | vitrel::kClearDepth, vitrel::Vector4f{0.1f, 0.1f, 0.1f, 1.0f}, 0, 1.0f);
  vitrel::RenderDrawParameter draw{gl->rs.Get(), 0, nullptr};
  // The commands run in the order they were queued, which puts the buffer creations before the
  // draws that use them.
  for (size_t i = 0; i < f.queue.Size(); ++i) f.queue.GetAt(i)->Render(&draw);
  vitrel::ReadPixelResult pixels;
  ASSERT_TRUE(target->ReadPixels(pixels, 0, 0, kGlSurface, kGlSurface, 0, vitrel::kPixelFormatRGBA8));
  gl->rs->PopRenderTarget(target.Get());
  ASSERT_GE(pixels.pixels.size(), static_cast<size_t>(kGlSurface * kGlSurface * 4));
  const auto at = [&](int x, int y) {
    const uint8_t* q = &pixels.pixels[static_cast<size_t>((y * kGlSurface + x) * 4)];
    return std::vector<int>{q[0], q[1], q[2]};
  };
  // World x -5 and 5 at y 0 are pixels 64 and 192 of row 128; each quad is
  // 4 units (51 pixels) wide.
  const auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
    for (size_t i = 0; i < 3; ++i) {
      // Allows 8 steps of difference per channel, so rounding does not fail the test while a wrong
      // frame or tint does.
      if (std::abs(got[i] - want[i]) > 8) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(at(64, 128), {255, 0, 0})) << at(64, 128)[0] << "," << at(64, 128)[1] << "," << at(64, 128)[2];
  // A quad reaches about 25 pixels from its centre, so (80, 140), off by 16 and 12, is still
  // inside the left one.
  EXPECT_TRUE(near(at(80, 140), {255, 0, 0}));
  EXPECT_TRUE(near(at(192, 128), {0, 255, 0})) << at(192, 128)[0] << "," << at(192, 128)[1];
  // Halfway between the quads the background must show through.
  EXPECT_TRUE(near(at(128, 128), {26, 26, 26}));
  // 42 pixels from the quad's centre row is outside it, which bounds its height.
  EXPECT_TRUE(near(at(64, 170), {26, 26, 26}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace test
}  // namespace particle
