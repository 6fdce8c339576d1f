// The glTF entity's effects: the batch effect it picks per render mode and
// device, the pool of model render effects it lends out, and what a batch
// effect queues per batch (layout variant by joints, device and texture
// coordinates; the depth pre-pass and blending of a translucent entity).
#include "model/model_batch_effects.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "model/gltf_resource.h"
#include "model/model_entity.h"
#include "model/model_half_resolution_pass.h"
#include "model/model_parser.h"
#include "model/model_render_effects.h"
#include "render/framework/frame_pipeline.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"
#include "render/system/texture.h"

namespace {

using vitrel::SmartPtr;

constexpr uint32_t kTexturedNormals = md::kGltfSemanticPosition | md::kGltfSemanticTexcoord | md::kGltfSemanticNormal;
constexpr uint32_t kNormalsOnly = md::kGltfSemanticPosition | md::kGltfSemanticNormal;

// A ready model of one primitive; with `joints` > 0 a skin of that many
// joints and per-vertex joints.
SmartPtr<md::GLTFResource> MakeModel(uint32_t semantics, size_t joints, bool double_sided = false, bool unlit = false) {
  auto model = vitrel::MakeSmart<md::GLTFResource>();
  md::GLTFRenderBatch batch;
  batch.double_sided = double_sided;
  batch.unlit = unlit;
  batch.mesh_name = "body";
  batch.material = 0;
  batch.material_name = "skin";
  batch.vertex_count = 3;
  batch.semantics = semantics;
  if (joints > 0) {
    md::GLTFSkin skin;
    skin.joints.assign(joints, 0);
    skin.inverse_bind.assign(joints * 16, 0.0f);
    model->GetSkins().push_back(skin);
    batch.skin = 0;
    batch.joints.assign(3 * md::kGltfJointsPerVertex, 0);
    batch.weights.assign(3 * md::kGltfJointsPerVertex, 0.25f);
    batch.rest_joint_matrices.assign(joints * 16, 0.0f);
    for (size_t j = 0; j < joints; ++j) {
      for (int d = 0; d < 4; ++d) batch.rest_joint_matrices[j * 16 + d * 5] = 1.0f;
    }
  }
  model->GetBatches().push_back(std::move(batch));
  model->SetVertexSemantics(semantics);
  model->SetState(renderer::kModelResourceReady);
  return model;
}

class ModelEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Initialised for its resource queue (the effects' white texture).
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(&rs_);
    lp_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    lp_->SetQueues(&plain_, &blended_);
  }
  void TearDown() override {
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  SmartPtr<renderer::GLTFEntity> MakeEntity(uint32_t semantics, size_t joints, bool double_sided = false,
                                            bool unlit = false) {
    auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
    entity->SetResource(MakeModel(semantics, joints, double_sided, unlit).Get());
    entity->Update(nullptr);
    return entity;
  }

  // Every renderer queued by one layout, in queue order (plain, then
  // blended).
  std::vector<renderer::PooledModelRenderEffect*> LayOut(renderer::GLTFEntity* entity) {
    plain_.Clear();
    blended_.Clear();
    entity->GetModelRenderer(&framework_)->Layout(lp_.get(), entity);
    std::vector<renderer::PooledModelRenderEffect*> out;
    for (vitrel::RefQueue<vitrel::Renderer>* queue : {&plain_, &blended_}) {
      for (size_t i = 0; i < queue->Size(); ++i) {
        out.push_back(dynamic_cast<renderer::PooledModelRenderEffect*>(queue->GetAt(i)));
      }
    }
    return out;
  }

  vitrel::geometry_fakes::FakeBufferRenderSystem rs_;
  vitrel::Framework framework_;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
  vitrel::RefQueue<vitrel::Renderer> plain_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
};

TEST_F(ModelEffectsTest, UnknownTypeGivesNullAndAReleasedEffectIsLentOutAgain) {
  auto entity = MakeEntity(kTexturedNormals, 0);
  EXPECT_FALSE(entity->CreateRenderEffect(renderer::kRenderEffectTypeCount));
  EXPECT_FALSE(entity->AcquireRenderEffect(renderer::kRenderEffectTypeCount));

  SmartPtr<renderer::PooledModelRenderEffect> first = entity->AcquireRenderEffect(renderer::kRenderEffectUnlit);
  ASSERT_TRUE(first);
  renderer::PooledModelRenderEffect* seen = first.Get();
  first->SetFlagWord(first->GetFlagWord() | renderer::kRenderEffectResetFlags);
  auto light = vitrel::MakeSmart<vitrel::RefCounted>();
  first->SetIblObject(light.Get());
  first = nullptr;  // the last reference: back to the pool, not deleted
  EXPECT_EQ(1u, entity->GetRenderEffectPool()->IdleCount(renderer::kRenderEffectUnlit));

  SmartPtr<renderer::PooledModelRenderEffect> again = entity->AcquireRenderEffect(renderer::kRenderEffectUnlit);
  EXPECT_EQ(seen, again.Get());
  EXPECT_EQ(0u, again->GetFlagWord() & renderer::kRenderEffectResetFlags);
  EXPECT_EQ(nullptr, again->GetIblObject());
  // Another type is not served from this type's list.
  SmartPtr<renderer::PooledModelRenderEffect> other = entity->AcquireRenderEffect(renderer::kRenderEffectAnim);
  EXPECT_NE(seen, other.Get());
  EXPECT_EQ(renderer::kRenderEffectAnim, other->GetEffectType());
}

TEST_F(ModelEffectsTest, EffectsOutliveTheirEntityOnlyWhileBorrowed) {
  auto entity = MakeEntity(kTexturedNormals, 0);
  SmartPtr<renderer::PooledModelRenderEffect> borrowed = entity->AcquireRenderEffect(renderer::kRenderEffectPbr);
  SmartPtr<renderer::RenderEffectPool> pool(entity->GetRenderEffectPool());
  entity->AcquireRenderEffect(renderer::kRenderEffectToon);  // released at once: idle
  EXPECT_EQ(1u, pool->IdleCount(renderer::kRenderEffectToon));
  entity = nullptr;
  // The idle effect was deleted with the entity; the borrowed one deletes
  // itself at its last release (the sanitizer build reports a leak or a use
  // after free otherwise).
  EXPECT_FALSE(pool->IsAttached());
  EXPECT_EQ(0u, pool->IdleCount(renderer::kRenderEffectToon));
  borrowed = nullptr;
  EXPECT_EQ(0u, pool->IdleCount(renderer::kRenderEffectPbr));
}

TEST_F(ModelEffectsTest, PbrTechniqueFamilyFollowsTheVariant) {
  renderer::ModelSkeletonPbrRenderEffect effect;
  ASSERT_TRUE(effect.PrepareTechnique(&rs_));
  const uint64_t plain = effect.GetStateDescr().GetTechniqueId();
  EXPECT_TRUE(effect.SetTechniqueVariant(renderer::kPbrVariantSh));
  EXPECT_FALSE(effect.SetTechniqueVariant(3));
  EXPECT_EQ(renderer::kPbrVariantSh, effect.GetTechniqueVariant());
  ASSERT_TRUE(effect.PrepareTechnique(&rs_));
  EXPECT_NE(plain, effect.GetStateDescr().GetTechniqueId());
  EXPECT_EQ(effect.GetTechniqueKey(), effect.GetStateDescr().GetTechniqueId());
}

TEST_F(ModelEffectsTest, LayoutVariantFollowsJointsDeviceAndTextureCoordinates) {
  struct Case {
    const char* what;
    uint32_t semantics;
    size_t joints;
    vitrel::RenderSystemVersion version;
    uint32_t type;     // the queued render effect type
    uint32_t palette;  // joint matrices written
    int64_t order;     // draw order
  };
  const Case cases[] = {
      {"250 joints: skinned", kTexturedNormals, 250, vitrel::kRenderSystemGLES3, renderer::kRenderEffectUnlit, 250,
       renderer::kDrawOrderFullLayout},
      {"251 joints: variant 1", kTexturedNormals, 251, vitrel::kRenderSystemGLES3, renderer::kRenderEffectUnlit, 1,
       renderer::kDrawOrderFullLayout},
      {"33 joints, low class: skinned", kTexturedNormals, 33, vitrel::kRenderSystemGLES2, renderer::kRenderEffectAnim,
       33, renderer::kDrawOrderLowLayout},
      {"34 joints, low class: unskinned", kTexturedNormals, 34, vitrel::kRenderSystemGLES2, renderer::kRenderEffectAnim,
       1, renderer::kDrawOrderLowLayout},
      {"no texture coordinates: variant 3", kNormalsOnly, 10, vitrel::kRenderSystemGLES3, renderer::kRenderEffectUnlit,
       1, renderer::kDrawOrderFullLayout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rs_.SetContextVersion(c.version, 0);
    auto entity = MakeEntity(c.semantics, c.joints);
    // The default effect on a limited device and for a model without
    // texture coordinates.
    entity->SetRenderMode(renderer::kRenderModeToon);
    renderer::ModelGLTFRenderEffect* effect = entity->GetModelRenderer(&framework_);
    const bool toon = dynamic_cast<renderer::ModelGLTFToonRenderEffect*>(effect) != nullptr;
    EXPECT_EQ(c.version == vitrel::kRenderSystemGLES3 && c.semantics == kTexturedNormals, toon);
    entity->SetRenderMode(renderer::kRenderModeDefault);
    std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
    ASSERT_EQ(1u, queued.size());
    ASSERT_NE(nullptr, queued[0]);
    EXPECT_EQ(c.type, queued[0]->GetEffectType());
    EXPECT_EQ(c.palette, queued[0]->GetParams()->palette_count);
    EXPECT_EQ(c.order, queued[0]->GetCommandToken().order);
  }
  rs_.SetContextVersion(vitrel::kRenderSystemGLES3, 0);
}

TEST_F(ModelEffectsTest, SelectLayoutVariantRulesOfTheFamily) {
  struct Case {
    const char* what;
    uint32_t semantics;
    size_t joints;
    bool low;
    int32_t base;
    int32_t pbr;
    int32_t toon;
  };
  const Case cases[] = {
      {"unskinned", kTexturedNormals, 0, false, 1, 1, 1},
      {"skinned", kTexturedNormals, 20, false, 0, 0, 0},
      {"251 joints", kTexturedNormals, 251, false, 1, 1, 1},
      {"34 joints on a low-class device", kTexturedNormals, 34, true, 1, 0, 0},
      {"no texture coordinates", kNormalsOnly, 20, false, 3, 3, 0},
  };
  renderer::ModelGLTFRenderEffect base;
  renderer::ModelGLTFPbrRenderEffect pbr;
  renderer::ModelGLTFToonRenderEffect toon;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rs_.SetContextVersion(c.low ? vitrel::kRenderSystemGLES2 : vitrel::kRenderSystemGLES3, 0);
    auto model = MakeModel(c.semantics, c.joints);
    const md::GLTFRenderBatch& batch = model->GetBatches()[0];
    EXPECT_EQ(c.base, base.SelectLayoutVariant(*model, batch, &rs_));
    EXPECT_EQ(c.pbr, pbr.SelectLayoutVariant(*model, batch, &rs_));
    EXPECT_EQ(c.toon, toon.SelectLayoutVariant(*model, batch, &rs_));
  }
  rs_.SetContextVersion(vitrel::kRenderSystemGLES3, 0);
}

TEST_F(ModelEffectsTest, TranslucentEntityGetsADepthPrePassAndBlending) {
  auto entity = MakeEntity(kTexturedNormals, 0);
  std::vector<renderer::PooledModelRenderEffect*> opaque = LayOut(entity.Get());
  ASSERT_EQ(1u, opaque.size());
  EXPECT_EQ(0u, opaque[0]->GetStateDescr().GetBlendDesc().enable);
  EXPECT_FALSE(opaque[0]->IsBlended());

  entity->SetOpacity(0.5f);
  std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
  ASSERT_EQ(2u, queued.size());
  // The pre-pass: depth only, no colour, no blending.
  const renderer::PooledModelRenderEffect* pre = queued[0];
  EXPECT_EQ(0u, pre->GetStateDescr().GetBlendDesc().enable);
  EXPECT_EQ(0u, pre->GetStateDescr().GetBlendDesc().write_red);
  EXPECT_EQ(1u, pre->GetStateDescr().GetDepthStencilDesc().depth_write);
  EXPECT_EQ(vitrel::kCompareLess, pre->GetStateDescr().GetDepthStencilDesc().depth_compare);
  EXPECT_FLOAT_EQ(renderer::kDepthOnlyOffset, queued[0]->GetParams()->depth_offset);
  // The main pass blends at the entity's alpha.
  renderer::PooledModelRenderEffect* main = queued[1];
  EXPECT_NE(pre, main);
  EXPECT_EQ(1u, main->GetStateDescr().GetBlendDesc().enable);
  EXPECT_EQ(1u, main->GetStateDescr().GetBlendDesc().write_red);
  EXPECT_TRUE(main->IsBlended());
  EXPECT_FLOAT_EQ(0.5f, main->GetParams()->alpha);
  EXPECT_FLOAT_EQ(0.0f, main->GetParams()->depth_offset);
}

// Back faces are culled, except for batches of a double-sided material.
TEST_F(ModelEffectsTest, DoubleSidedMaterialsAreNotCulled) {
  for (bool double_sided : {false, true}) {
    SCOPED_TRACE(double_sided ? "double-sided" : "single-sided");
    auto entity = MakeEntity(kTexturedNormals, 0, double_sided);
    std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(double_sided ? renderer::kBatchCullNone : renderer::kBatchCullMode,
              queued[0]->GetStateDescr().GetRasterizerDesc().cull_mode);
  }
}

// glTF front faces wind counter-clockwise in the model's frame; a
// left-handed camera (the engine's) or a mirroring world matrix turns them
// clockwise on screen, both together keep them counter-clockwise. A batch
// culling the other winding would draw its model inside out.
TEST_F(ModelEffectsTest, FrontFaceWindingFollowsCameraHandednessAndMirroring) {
  vitrel::Matrix4x4f mirrored = vitrel::Matrix4x4f::Identity();
  mirrored.m[0] = -1.0f;
  struct Case {
    const char* what;
    int32_t camera_mode;  // -1: no camera
    bool mirror;
    bool counter_clockwise;
  };
  const Case cases[] = {
      {"left-handed camera", vitrel::Camera::kModeLeftHanded, false, false},
      {"right-handed camera", 1, false, true},
      {"left-handed camera, mirrored", vitrel::Camera::kModeLeftHanded, true, true},
      {"right-handed camera, mirrored", 1, true, false},
      {"no camera", -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmartPtr<vitrel::Camera> camera;
    if (c.camera_mode >= 0) camera = vitrel::MakeSmart<vitrel::Camera>(c.camera_mode);
    EXPECT_EQ(c.counter_clockwise,
              renderer::FrontFacesCounterClockwise(c.mirror ? mirrored : vitrel::Matrix4x4f::Identity(), camera.Get()));
  }

  // What a laid-out batch records, in the toon and the default render modes.
  auto camera = vitrel::MakeSmart<vitrel::Camera>(vitrel::Camera::kModeLeftHanded);
  framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);
  lp_->BeginFrame();
  ASSERT_EQ(camera.Get(), lp_->GetCamera());
  for (int32_t mode : {renderer::kRenderModeToon, renderer::kRenderModeDefault}) {
    SCOPED_TRACE(mode);
    auto entity = MakeEntity(kTexturedNormals, 0);
    entity->SetRenderMode(mode);
    std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
    ASSERT_EQ(1u, queued.size());
    const vitrel::RasterizerDesc& rasterizer = queued[0]->GetStateDescr().GetRasterizerDesc();
    EXPECT_EQ(renderer::kBatchCullMode, rasterizer.cull_mode);
    EXPECT_EQ(renderer::kBatchFrontClockwise, rasterizer.front_face);
  }
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
}

// A PBR effect hands a batch of an unlit material to the default layout;
// the SH kind lays it out itself.
TEST_F(ModelEffectsTest, UnlitMaterialsGoToTheDefaultLayoutExceptInTheShKind) {
  auto light = vitrel::MakeSmart<vitrel::RefCounted>();
  const struct {
    const char* what;
    bool unlit;
    bool sh;
    uint32_t type;
  } cases[] = {
      {"lit material, image-based light", false, false, renderer::kRenderEffectPbr},
      {"unlit material, image-based light", true, false, renderer::kRenderEffectUnlit},
      {"unlit material, SH", true, true, renderer::kRenderEffectPbr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto entity = MakeEntity(kTexturedNormals, 0, false, c.unlit);
    if (c.sh) {
      entity->SetRenderMode(renderer::kRenderModePbrSh);
    } else {
      entity->SetImageBasedLight(light.Get());
    }
    std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(c.type, queued[0]->GetEffectType());
  }
}

// Each layout hands one texture per sampler of its pixel stage (a missing
// one makes the draw path refuse the draw): 2 for the default layout, 5 for
// PBR, 3 for toon; the base colour sits in its own slot, white elsewhere.
TEST_F(ModelEffectsTest, EachLayoutHandsATextureForEverySampler) {
  struct Case {
    int32_t mode;
    size_t textures;
    size_t base_slot;
  };
  for (const Case& c : {Case{renderer::kRenderModeDefault, 2, 0}, Case{renderer::kRenderModePbr, 5, 3},
                        Case{renderer::kRenderModeToon, 3, 0}}) {
    SCOPED_TRACE(c.mode);
    auto entity = MakeEntity(kTexturedNormals, 0);
    auto base = SmartPtr<vitrel::Texture>::Adopt(
        vitrel::CreateTextureResource(&rs_, nullptr, vitrel::TextureDesc(1, 1, vitrel::TextureDesc::kDefaultFormat)));
    auto custom = vitrel::MakeSmart<renderer::ModelMaterial>();
    custom->textures[renderer::kMaterialTextureBaseColor] = base;
    ASSERT_TRUE(entity->SetCustomMaterial("skin", custom.Get()));
    entity->Update(nullptr);
    entity->SetRenderMode(c.mode);
    std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
    ASSERT_EQ(1u, queued.size());
    vitrel::RenderGeometry* geometry = queued[0]->GetRenderCommand()->GetRenderGeometry();
    ASSERT_NE(nullptr, geometry);
    const std::vector<SmartPtr<vitrel::Texture>>& textures = geometry->Part(0).textures;
    ASSERT_EQ(c.textures, textures.size());
    vitrel::Texture* white = entity->GetModelRenderer(&framework_)->GetWhiteTexture();
    ASSERT_NE(nullptr, white);
    for (size_t i = 0; i < textures.size(); ++i) {
      if (i == c.base_slot) {
        EXPECT_EQ(base.Get(), textures[i].Get()) << i;
      } else {
        EXPECT_EQ(white, textures[i].Get()) << i;
      }
    }
  }
}

// The white texture is the render system's empty texture, made once per
// effect and created by the framework's resource queue (its render half),
// not where the layout runs.
TEST_F(ModelEffectsTest, TheWhiteTextureIsUploadedByTheResourceQueue) {
  auto entity = MakeEntity(kTexturedNormals, 0);
  ASSERT_EQ(1u, LayOut(entity.Get()).size());
  renderer::ModelGLTFRenderEffect* effect = entity->GetModelRenderer(&framework_);
  ASSERT_EQ(1u, rs_.textures.size());
  EXPECT_EQ(rs_.textures[0], effect->GetWhiteTexture());
  // Not uploaded by the layout.
  EXPECT_EQ(uint16_t{0}, rs_.textures[0]->GetDesc().width);
  ASSERT_EQ(1u, LayOut(entity.Get()).size());
  EXPECT_EQ(1u, rs_.textures.size());

  // The render half creates it (the GL suite's draws show its white).
  EXPECT_TRUE(framework_.GetResourceQueue()->Process(0));
  EXPECT_EQ(1u, rs_.textures.size());
}

TEST_F(ModelEffectsTest, EachRenderModeKeepsItsOwnBatchEffect) {
  auto entity = MakeEntity(kTexturedNormals, 0);
  entity->SetRenderMode(renderer::kRenderModePbrSh);
  renderer::ModelGLTFRenderEffect* sh = entity->GetModelRenderer(&framework_);
  EXPECT_NE(nullptr, dynamic_cast<renderer::ModelGLTFPbrShRenderEffect*>(sh));

  entity->SetRenderMode(renderer::kRenderModeDefault);
  EXPECT_EQ(nullptr, dynamic_cast<renderer::ModelGLTFPbrIblRenderEffect*>(entity->GetModelRenderer(&framework_)));
  auto light = vitrel::MakeSmart<vitrel::RefCounted>();
  entity->SetImageBasedLight(light.Get());
  renderer::ModelGLTFRenderEffect* ibl = entity->GetModelRenderer(&framework_);
  // Each effect has its own cache member: the SH effect is not handed out
  // for the image-based light, nor the other way round.
  EXPECT_NE(nullptr, dynamic_cast<renderer::ModelGLTFPbrIblRenderEffect*>(ibl));
  EXPECT_NE(sh, ibl);
  entity->SetRenderMode(renderer::kRenderModePbrSh);
  EXPECT_EQ(sh, entity->GetModelRenderer(&framework_));
  entity->SetRenderMode(renderer::kRenderModeDefault);
  EXPECT_EQ(ibl, entity->GetModelRenderer(&framework_));

  // The image-based-light effect hands the light to its renderers.
  std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
  ASSERT_EQ(1u, queued.size());
  EXPECT_EQ(renderer::kRenderEffectPbr, queued[0]->GetEffectType());
  EXPECT_EQ(light.Get(), queued[0]->GetIblObject());
  EXPECT_EQ(renderer::kDrawOrderPbrLayout, queued[0]->GetCommandToken().order);

  // Limited devices and models without normals draw with the default one.
  rs_.SetContextVersion(vitrel::kRenderSystemGLES2, 0);
  entity->SetRenderMode(renderer::kRenderModeToon);
  renderer::ModelGLTFRenderEffect* limited = entity->GetModelRenderer(&framework_);
  EXPECT_EQ(typeid(renderer::ModelGLTFRenderEffect), typeid(*limited));
  rs_.SetContextVersion(vitrel::kRenderSystemGLES3, 0);
  auto flat = MakeEntity(md::kGltfSemanticPosition | md::kGltfSemanticTexcoord, 0);
  flat->SetRenderMode(renderer::kRenderModeToon);
  renderer::ModelGLTFRenderEffect* plain = flat->GetModelRenderer(&framework_);
  EXPECT_EQ(typeid(renderer::ModelGLTFRenderEffect), typeid(*plain));
}

// A derived effect that draws through the half-resolution pass.
class HalfResolutionEffect : public renderer::ModelGLTFRenderEffect {
 public:
  bool UsesHalfResolutionPass() const override { return true; }
};

// The view's main pipeline, counting the render objects laid out into it.
class MainPipelineProbe : public vitrel::RenderPipelineBase {
 public:
  MainPipelineProbe() : vitrel::RenderPipelineBase(nullptr) {}
  void SetRenderSystem(vitrel::RenderSystem*) override {}
  void Setup() override {}
  void Layout(vitrel::Camera*) override {}
  void Prepare() override {}
  void Render() override {}
  void AddRenderer(vitrel::Renderer*) override {}
  void AddRenderObject(vitrel::RenderObj* object) override { objects.emplace_back(object); }
  std::vector<SmartPtr<vitrel::RenderObj>> objects;
};

TEST_F(ModelEffectsTest, HalfResolutionStepRecordsIntoThePassOnCapableDevicesOnly) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.SetRenderSystem(&rs_);
  auto camera = vitrel::MakeSmart<vitrel::Camera>();
  vitrel::CameraViewport viewport;
  viewport.width = 40;
  viewport.height = 30;
  camera->SetViewport(viewport);
  framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
  // The layout runs on the logic thread, where no pipeline is rendering:
  // the frames go to the view's main pipeline.
  auto main_pipeline = vitrel::MakeSmart<MainPipelineProbe>();
  framework.GetRenderView()->SetMainPipeline(main_pipeline.Get());
  ASSERT_EQ(nullptr, framework.GetCurrentPipeline());
  vitrel::LayoutParameter lp(&framework);
  lp.BeginFrame();
  lp.SetQueues(&plain_, &blended_);
  auto entity = MakeEntity(kTexturedNormals, 0);
  auto effect = vitrel::MakeSmart<HalfResolutionEffect>();

  effect->Layout(&lp, entity.Get());
  renderer::ModelHalfResolutionPass* pass = effect->GetHalfResolutionPass();
  ASSERT_NE(nullptr, pass);
  EXPECT_TRUE(pass->IsEnabled());
  ASSERT_NE(nullptr, pass->GetColorTarget());
  EXPECT_EQ(20, pass->GetColorTarget()->GetWidth());
  EXPECT_EQ(15, pass->GetColorTarget()->GetHeight());
  // Begin, viewport, clear, the batch, end; then the composite's viewport
  // and copy. The main pass still goes to the layout.
  ASSERT_NE(nullptr, pass->GetLastFrame());
  EXPECT_EQ(7u, pass->GetLastFrame()->CommandCount());
  EXPECT_EQ(1u, plain_.Size() + blended_.Size());
  ASSERT_EQ(1u, main_pipeline->objects.size());
  EXPECT_EQ(pass->GetLastFrame(), main_pipeline->objects[0].Get());

  // While the pipeline holds a frame, the next is another object; once it
  // lets them go, a kept frame is recorded again, emptied first, with the
  // same target commands.
  renderer::HalfResolutionFrame* first = pass->GetLastFrame();
  vitrel::RenderObj* begin = first->At(0);
  effect->Layout(&lp, entity.Get());
  ASSERT_EQ(2u, main_pipeline->objects.size());
  EXPECT_NE(first, pass->GetLastFrame());
  EXPECT_EQ(7u, first->CommandCount()) << "a held frame is not touched";
  main_pipeline->objects.clear();
  plain_.Clear();
  blended_.Clear();
  effect->Layout(&lp, entity.Get());
  EXPECT_EQ(first, pass->GetLastFrame());
  EXPECT_EQ(7u, pass->GetLastFrame()->CommandCount());
  EXPECT_EQ(begin, pass->GetLastFrame()->At(0));
  main_pipeline->objects.clear();
  plain_.Clear();
  blended_.Clear();

  // A low-class device turns the pass off.
  rs_.SetContextVersion(vitrel::kRenderSystemGLES2, 0);
  effect->Layout(&lp, entity.Get());
  EXPECT_FALSE(pass->IsEnabled());
  rs_.SetContextVersion(vitrel::kRenderSystemGLES3, 0);
  effect.Reset();
  framework.GetRenderView()->SetMainPipeline(nullptr);
  framework.SetRenderSystem(nullptr);
  framework.Uninit();
}

}  // namespace

namespace {

// A render-system version of the low class that the entity does not count
// as limited: it keeps the PBR render modes.
constexpr auto kLowClassUnlimitedVersion = static_cast<vitrel::RenderSystemVersion>(8);

}  // namespace

// On such a device every PBR kind lays its batches out with the low layout
// (render effect type 3): the PBR families read uniform blocks, which a
// low-class device's programs lack.
TEST_F(ModelEffectsTest, PbrKindsUseTheLowLayoutOnALowClassDevice) {
  rs_.SetContextVersion(kLowClassUnlimitedVersion, 0);
  auto light = vitrel::MakeSmart<vitrel::RefCounted>();
  struct Case {
    int32_t mode;
    bool image_based_light;
  };
  for (const Case& c : {Case{renderer::kRenderModePbr, false}, Case{renderer::kRenderModePbrSh, false},
                        Case{renderer::kRenderModeDefault, true}}) {
    SCOPED_TRACE(c.mode);
    auto entity = MakeEntity(kTexturedNormals, 0);
    if (c.image_based_light) entity->SetImageBasedLight(light.Get());
    entity->SetRenderMode(c.mode);
    ASSERT_NE(nullptr, dynamic_cast<renderer::ModelGLTFPbrRenderEffect*>(entity->GetModelRenderer(&framework_)));
    std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(renderer::kRenderEffectAnim, queued[0]->GetEffectType());
    EXPECT_EQ(renderer::kDrawOrderLowLayout, queued[0]->GetCommandToken().order);
  }
  rs_.SetContextVersion(vitrel::kRenderSystemGLES3, 0);
}

// The plain PBR kind takes the layout's stencil record: the record's flag
// bits above its own four join the renderer's, and with its switch on its
// four values go into the parameter block and its test (marked set) onto
// both faces, reading the buffer only. The next frame without a record
// lends the same renderer out with none of it; the other kinds ignore the
// record.
TEST_F(ModelEffectsTest, ThePlainPbrKindTakesTheLayoutsStencilRecord) {
  vitrel::LayoutStencilRecord on;
  on.flags = 0x30000u | 0xFu;
  on.enabled = true;
  const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  memcpy(on.values, values, sizeof values);
  on.reference = 3;
  on.mask = 0x0F;
  on.function = vitrel::kCompareEqual;
  vitrel::LayoutStencilRecord off = on;
  off.enabled = false;
  const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  auto light = vitrel::MakeSmart<vitrel::RefCounted>();

  struct Case {
    const char* what;
    int32_t mode;
    bool image_based_light;
    const vitrel::LayoutStencilRecord* record;
    bool flags_added;
    bool test_set;
  };
  const Case cases[] = {
      {"plain kind, switch on", renderer::kRenderModePbr, false, &on, true, true},
      {"plain kind, switch off", renderer::kRenderModePbr, false, &off, true, false},
      {"plain kind, no record", renderer::kRenderModePbr, false, nullptr, false, false},
      {"SH kind", renderer::kRenderModePbrSh, false, &on, false, false},
      {"image-based light kind", renderer::kRenderModeDefault, true, &on, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto entity = MakeEntity(kTexturedNormals, 0);
    entity->SetRenderMode(c.mode);
    if (c.image_based_light) entity->SetImageBasedLight(light.Get());
    lp_->SetStencilRecord(c.record);
    std::vector<renderer::PooledModelRenderEffect*> queued = LayOut(entity.Get());
    ASSERT_EQ(1u, queued.size());
    renderer::PooledModelRenderEffect* drawn = queued[0];
    ASSERT_EQ(renderer::kRenderEffectPbr, drawn->GetEffectType());
    const uint32_t flags = drawn->GetFlagWord();
    EXPECT_EQ(c.flags_added, (flags & 0x30000u) == 0x30000u);
    const vitrel::DepthStencilDesc& depth = drawn->GetStateDescr().GetDepthStencilDesc();
    if (c.test_set) {
      EXPECT_EQ(0, memcmp(values, drawn->GetParams()->stencil_values, sizeof values));
      EXPECT_EQ(3u, drawn->GetStencilReference());
      EXPECT_EQ(0x0Fu, drawn->GetStencilMask());
      EXPECT_EQ(vitrel::kCompareEqual | renderer::kStencilFunctionSet, drawn->GetStencilFunctionWord());
      for (const vitrel::StencilFaceDesc* face : {&depth.front, &depth.back}) {
        EXPECT_EQ(1u, face->enable);
        EXPECT_EQ(3u, face->reference);
        EXPECT_EQ(0x0Fu, face->read_mask);
        EXPECT_EQ(static_cast<uint32_t>(vitrel::kCompareEqual), face->compare);
        EXPECT_EQ(static_cast<uint32_t>(vitrel::kStencilOpKeep), face->pass_op);
      }
      // The entity's depth test stays.
      EXPECT_EQ(entity->GetDepthStencilDesc().depth_compare, depth.depth_compare);
    } else {
      EXPECT_EQ(0, memcmp(zeros, drawn->GetParams()->stencil_values, sizeof zeros));
      EXPECT_EQ(0u, drawn->GetStencilFunctionWord());
      EXPECT_EQ(0u, depth.front.enable);
      EXPECT_EQ(0u, depth.back.enable);
    }

    // The next frame without a record: the same renderer, nothing of the
    // record left.
    lp_->SetStencilRecord(nullptr);
    std::vector<renderer::PooledModelRenderEffect*> again = LayOut(entity.Get());
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(drawn, again[0]);
    EXPECT_EQ(0u, again[0]->GetFlagWord() & 0x30000u);
    EXPECT_EQ(0u, again[0]->GetStencilFunctionWord());
    EXPECT_EQ(0u, again[0]->GetStateDescr().GetDepthStencilDesc().front.enable);
    EXPECT_EQ(0, memcmp(zeros, again[0]->GetParams()->stencil_values, sizeof zeros));
  }
}
