// The glTF model effects on a recording render system: which items a batch
// of the entity becomes under each kind, opacity and light style, the
// quantised layouts they get, the glTF batch effects' renderers of the other
// kinds, and the reflection pass.
#include "map_base/models/gltf_model_effects.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_effect_creators.h"
#include "map_base/models/model_renderers.h"
#include "map_base/models/model_style_state.h"
#include "map_base/pick/pick_controler.h"
#include "model/gltf_resource.h"
#include "model/model_entity.h"
#include "model/model_half_resolution_pass.h"
#include "model/model_render_effects.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/tests/recording_render_system.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

using vitrel::SmartPtr;

class GltfTestCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit GltfTestCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

class GltfTestStyles : public maco::ModelLightStyleSource {
 public:
  maco::LightShadowStyle* GetPickResult(int32_t id, int32_t level) override {
    asked.emplace_back(id, level);
    return style.Get();
  }
  SmartPtr<maco::LightShadowStyle> style;
  std::vector<std::pair<int32_t, int32_t>> asked;
};

// One batch: a quad of 4 vertices (position, normal and, when `textured`,
// texture coordinates, interleaved) and 6 indexes.
md::GLTFRenderBatch GltfTestBatch(bool textured, uint32_t normal_format) {
  md::GLTFRenderBatch batch;
  batch.stride = textured ? 32 : 24;
  batch.vertex_count = 4;
  batch.vertex_data.assign(batch.stride * 4, 0);
  batch.semantics =
      maco::kModelSemanticPosition | maco::kModelSemanticNormal | (textured ? maco::kModelSemanticTexcoord : 0);
  batch.elements.push_back({static_cast<uint32_t>(maco::kModelSemanticPosition), maco::kPackedFloat3, 0});
  batch.elements.push_back({static_cast<uint32_t>(maco::kModelSemanticNormal), normal_format, 12});
  if (textured)
    batch.elements.push_back({static_cast<uint32_t>(maco::kModelSemanticTexcoord), maco::kPackedFloat2, 24});
  batch.indexes = {0, 1, 2, 2, 3, 0};
  batch.index_count = 6;
  batch.base_color[0] = 0.5f;
  batch.base_color[3] = 0.8f;
  return batch;
}

class GltfEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(&rs_);
    framework_.GetStateMachine()->SetupEntries();
    committer_.reset(new GltfTestCommitter(&framework_));
    fields_.framework = &framework_;
    fields_.render_system = &rs_;
    fields_.committer = committer_.get();
    fields_.record = &record_;
    fields_.current_item = &item_;
    record_.id = 77;
    item_.light_styles = &styles_;
    item_.view_value = 1;
    item_.view_float = 16.5f;
    item_.view_width = 200;
    item_.view_height = 100;
    entity_ = vitrel::MakeSmart<maco::MapGLTFEntity>();
    item_.entity = entity_.Get();
    resource_ = vitrel::MakeSmart<md::GLTFResource>();
    resource_->SetState(maco::kModelStateReady);
    entity_->SetResource(resource_.Get());
    // The view's camera: its viewport is the size the half-resolution
    // step halves.
    camera_ = vitrel::MakeSmart<vitrel::Camera>();
    vitrel::CameraViewport viewport;
    viewport.width = 200;
    viewport.height = 100;
    camera_->SetViewport(viewport);
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
    lp_.reset(new vitrel::LayoutParameter(&framework_));
    lp_->BeginFrame();
    maco::SetEffectLayoutFields(lp_.get(), &fields_);
  }
  void TearDown() override {
    maco::SetEffectLayoutFields(lp_.get(), nullptr);
    lp_.reset();
    entity_ = nullptr;
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  void AddBatch(bool textured, uint32_t normal_format = maco::kPackedFloat3) {
    resource_->GetBatches().push_back(GltfTestBatch(textured, normal_format));
    uint32_t semantics = 0xFFFFFFFFu;
    for (const auto& b : resource_->GetBatches()) semantics &= b.semantics;
    resource_->SetVertexSemantics(semantics);
    Resync();
  }
  // The entity copies the model's materials into its batches once per
  // model: a fresh entity (with the old one's opacity and placement) after
  // the model's batches changed.
  void Resync() {
    auto entity = vitrel::MakeSmart<maco::MapGLTFEntity>();
    entity->SetOpacity(entity_->GetOpacity());
    if (entity_->HasOverrideMatrix()) entity->SetOverrideMatrix(entity_->GetOverrideMatrix());
    entity->SetResource(resource_.Get());
    entity->Update(nullptr);
    entity_ = entity;
    item_.entity = entity_.Get();
  }
  // A light style whose flags carry bits 8 and 16 (and 0x400 with
  // `reflect`).
  void PickWithStyle(bool reflect) {
    styles_.style = vitrel::MakeSmart<maco::LightShadowStyle>();
    styles_.style->SetFlags(maco::kModelFlagBit8 | maco::kModelFlagBit16,
                            reflect ? maco::kLightStyleReflectionBit : 0u);
    styles_.style->SetReflectionIntensity(0.5f);
    styles_.style->SetReflectionHeight(3.0f);
  }
  const std::vector<SmartPtr<vitrel::Renderer>>& LayOut(vitrel::RefCounted* effect) {
    committer_->items.clear();
    maco::ModelBatchEffect* map_part = maco::ModelBatchEffectOf(effect);
    EXPECT_NE(map_part, nullptr);
    if (map_part != nullptr) map_part->LayoutItem(lp_.get());
    return committer_->items;
  }
  static maco::ModelBatchEffect* MapPart(vitrel::RefCounted* effect) { return maco::ModelBatchEffectOf(effect); }
  void SetRenderEffectWord(int32_t value) { framework_.GetStateMachine()->SetInt(maco::kStateRenderEffectWord, value); }

  static maco::ModelQuantMaterial* StateOf(vitrel::Renderer* renderer) {
    return static_cast<maco::ModelQuantRenderer*>(renderer)->GetQuantState();
  }
  static vitrel::RenderGeometry* GeometryOf(vitrel::Renderer* renderer) {
    return renderer->GetRenderCommand()->GetRenderGeometry();
  }

  vitrel::Framework framework_;
  vitrel::technique_test::GtRenderSystem rs_{vitrel::kRenderSystemGLES3};
  std::unique_ptr<GltfTestCommitter> committer_;
  maco::TileBatchRecord record_;
  maco::EffectLayoutFields fields_;
  maco::ModelLayoutItem item_;
  GltfTestStyles styles_;
  SmartPtr<maco::MapGLTFEntity> entity_;
  SmartPtr<md::GLTFResource> resource_;
  SmartPtr<vitrel::Camera> camera_;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
};

TEST_F(GltfEffectTest, CreatorMakesTheFourKindsAndNothingElse) {
  EXPECT_NE(dynamic_cast<maco::MapModelPBRRenderEffect*>(maco::CreateModelRenderEffect(0).Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::MapModelHighlightRenderEffect*>(maco::CreateModelRenderEffect(1).Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::MapModelRenderEffect*>(maco::CreateModelRenderEffect(2).Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::MapModelToonRenderEffect*>(maco::CreateModelRenderEffect(3).Get()), nullptr);
  EXPECT_EQ(maco::CreateModelRenderEffect(4).Get(), nullptr);
  EXPECT_EQ(maco::CreateModelRenderEffect(-1).Get(), nullptr);
  // The creator table makes them by (type, kind, 0), as the entities ask.
  maco::EffectCreatorTable table;
  maco::AddModelEffectCreators(&table);
  ASSERT_EQ(table.count(maco::kGltfModelEffectKey), 1u);
  ASSERT_EQ(table.count(maco::kCustomModelEffectKey), 1u);
  EXPECT_NE(dynamic_cast<maco::MapModelToonRenderEffect*>(table[maco::kGltfModelEffectKey](1200, 3, 0).Get()), nullptr);
  EXPECT_EQ(table[maco::kGltfModelEffectKey](1200, 7, 0).Get(), nullptr);
  EXPECT_NE(table[maco::kCustomModelEffectKey](1201, 2, 0).Get(), nullptr);
  auto pbr = maco::CreateModelRenderEffect(0);
  EXPECT_EQ(MapPart(pbr.Get())->GetPbrMode(), 2);
  EXPECT_NE(MapPart(pbr.Get())->GetStyleState(), nullptr);
  EXPECT_FLOAT_EQ(MapPart(pbr.Get())->GetRenderStateDesc().intensity_factor, 1.0f);
}

TEST_F(GltfEffectTest, TexturedBatchIsQueuedTwiceBelowFullOpacityAndLosesBitsEightAndSixteenBelowHalf) {
  AddBatch(true);
  PickWithStyle(false);
  SetRenderEffectWord(maco::kRenderEffectLitBit);
  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  struct Case {
    float opacity;
    size_t items;
    bool bits_kept;
    float alpha;
  };
  const Case cases[] = {{1.0f, 1, true, 0.8f}, {0.3f, 2, false, 0.24f}, {0.6f, 2, true, 0.48f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opacity);
    entity_->SetOpacity(c.opacity);
    const auto& items = LayOut(effect.Get());
    ASSERT_EQ(items.size(), c.items);
    for (const auto& item : items) {
      const uint32_t bits = item->GetFlagWord() & (maco::kModelFlagBit8 | maco::kModelFlagBit16);
      EXPECT_EQ(bits, c.bits_kept ? (maco::kModelFlagBit8 | maco::kModelFlagBit16) : 0u);
      EXPECT_NEAR(StateOf(item.Get())->color[3], c.alpha, 1e-6f);
      EXPECT_EQ(item->GetOrder(), maco::kOrderGltfQuantTextured);
      // The light values of the style reach the item (its mask with bit 31).
      EXPECT_EQ(static_cast<uint32_t>(item->PipelineState().light_mask), 0xFFFFFFFFu);
      EXPECT_FLOAT_EQ(item->PipelineState().reflection_strength, 0.5f);
    }
  }
  // The pick controller was asked for the record's id at the view float.
  ASSERT_FALSE(styles_.asked.empty());
  EXPECT_EQ(styles_.asked.back(), std::make_pair(77, 16));
}

TEST_F(GltfEffectTest, TexturedLayoutFollowsTheBatchFormatsAndStreams) {
  AddBatch(true);
  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  auto* highlight = static_cast<maco::MapModelHighlightRenderEffect*>(effect.Get());
  const auto& items = LayOut(effect.Get());
  ASSERT_EQ(items.size(), 1u);
  vitrel::VertexLayout* first = highlight->TexturedLayout().Get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), "INDEXP_GLTF_TEX_LAYOUT_QUANT" + std::to_string(0x200203) + std::to_string(0x200203) +
                                  std::to_string(0x300202));
  vitrel::RenderGeometry* geometry = GeometryOf(items[0].Get());
  EXPECT_EQ(geometry->GetVertexLayout(), first);
  EXPECT_EQ(geometry->Streams().Get(maco::kQuantStreamNormal).offset, 12u);
  EXPECT_EQ(geometry->Streams().Get(maco::kQuantStreamTexcoord).offset, 24u);
  EXPECT_EQ(geometry->Streams().Get(maco::kQuantStreamPosition).stride, 32u);
  EXPECT_EQ(geometry->Part(0).primitive_count, 2u);
  // Alpha mode 1 gives the cutoff 0.5, every other mode 0.01.
  EXPECT_FLOAT_EQ(StateOf(items[0].Get())->alpha_cutoff, 0.01f);
  resource_->GetBatches()[0].alpha_mode = 1;
  Resync();
  EXPECT_FLOAT_EQ(StateOf(LayOut(effect.Get())[0].Get())->alpha_cutoff, 0.5f);

  // The normal becomes three normalised shorts: a new layout with a new
  // name; the old one is released.
  SmartPtr<vitrel::VertexLayout> watch(first);
  resource_->GetBatches()[0].elements[1].format = 0x200713;
  LayOut(effect.Get());
  vitrel::VertexLayout* second = highlight->TexturedLayout().Get();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetName(), watch->GetName());
  EXPECT_EQ(watch->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(rs_.layouts_created, 2);
}

TEST_F(GltfEffectTest, BatchesWithoutTextureCoordinatesTakeTheColourLayout) {
  AddBatch(false);
  entity_->SetOpacity(0.3f);
  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  auto* highlight = static_cast<maco::MapModelHighlightRenderEffect*>(effect.Get());
  const auto& items = LayOut(effect.Get());
  ASSERT_EQ(items.size(), 1u) << "one pass whatever the opacity";
  EXPECT_EQ(items[0]->GetOrder(), maco::kOrderGltfQuantColor);
  EXPECT_FLOAT_EQ(StateOf(items[0].Get())->color[3], 0.3f) << "opacity below 1 replaces the alpha";
  ASSERT_NE(highlight->ColorLayout().Get(), nullptr);
  EXPECT_EQ(highlight->ColorLayout().Get()->GetName(),
            "GLTF_COLOR_LIGHT_LAYOUT_QUANT" + std::to_string(0x200203) + std::to_string(0x200203));
  EXPECT_EQ(highlight->TexturedLayout().Get(), nullptr);
  // Hidden batches and quantised positions under a restricted mode value
  // give nothing.
  resource_->GetBatches()[0].visible = false;
  EXPECT_TRUE(LayOut(effect.Get()).empty());
  resource_->GetBatches()[0].visible = true;
  resource_->GetBatches()[0].elements[0].format = maco::kPackedUInt1;
  item_.mode_value = 2;
  EXPECT_TRUE(LayOut(effect.Get()).empty());
  item_.mode_value = 1;
  EXPECT_EQ(LayOut(effect.Get()).size(), 1u);
}

// The view's texture object: only its flag byte is asked for here.
class FlaggedTextures : public maco::TextureManagerComponent {
 public:
  vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t, const maco::TextureRequest&) override { return nullptr; }
  bool HasSourceData(const vitrel::RefCounted*) override { return true; }
  bool GetTextureObjectFlag() const override { return flag; }
  bool flag = false;
};

TEST_F(GltfEffectTest, QuantisedLayoutsPassTheViewsTextureObjectFlag) {
  AddBatch(true);
  resource_->GetBatches().push_back(GltfTestBatch(false, maco::kPackedFloat3));
  Resync();
  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  auto flags = [&] {
    std::vector<float> out;
    for (const auto& item : LayOut(effect.Get())) out.push_back(StateOf(item.Get())->texture_flag);
    return out;
  };
  // Without a texture component the flag counts as clear.
  EXPECT_EQ(flags(), (std::vector<float>{0.0f, 0.0f}));
  auto textures = vitrel::MakeSmart<FlaggedTextures>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kTextureManagerComponentKey, textures.Get()));
  EXPECT_EQ(flags(), (std::vector<float>{0.0f, 0.0f}));
  textures->flag = true;
  EXPECT_EQ(flags(), (std::vector<float>{1.0f, 1.0f})) << "the textured and the colour layout alike";
  vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
}

TEST_F(GltfEffectTest, ReflectionPassRunsOnlyForAReflectingStyleOutsideTheExcludedViews) {
  AddBatch(true);
  AddBatch(true);
  resource_->GetBatches()[1].alpha_mode = 2;  // blended: the second list
  resource_->GetBatches()[1].material = 0;
  const float placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
  entity_->SetOverrideMatrix(placed);
  Resync();
  struct Case {
    const char* what;
    int32_t render_effect;
    bool reflect_bit;
    int32_t view_value;
    bool pass;
  };
  const Case cases[] = {
      {"reflecting style", maco::kRenderEffectLitBit, true, 1, true},
      {"effects switched off (state 25 = 1)", maco::kRenderEffectsOff, true, 1, false},
      {"style without the reflection bit", maco::kRenderEffectLitBit, false, 1, false},
      {"view value 2", maco::kRenderEffectLitBit, true, 2, false},
      {"view value 7", maco::kRenderEffectLitBit, true, 7, false},
  };
  for (int32_t kind = 0; kind < 4; ++kind) {
    auto effect = maco::CreateModelRenderEffect(kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ": " << c.what);
      SetRenderEffectWord(c.render_effect);
      PickWithStyle(c.reflect_bit);
      item_.view_value = c.view_value;
      const auto& items = LayOut(effect.Get());
      EXPECT_EQ(items.size(), 2u) << "the ordinary layout follows in every case";
      renderer::ReflectionPass* pass = MapPart(effect.Get())->GetReflectionPass();
      EXPECT_EQ(pass != nullptr && pass->IsEnabled(), c.pass);
      // The reflection is drawn by the batch effect's half-resolution pass:
      // into a half-size target cleared transparent, blended over the view.
      renderer::ModelHalfResolutionPass* half = MapPart(effect.Get())->GetBatchEffect()->GetHalfResolutionPass();
      EXPECT_EQ(half != nullptr && half->IsEnabled(), c.pass);
      if (!c.pass) continue;
      ASSERT_NE(half, nullptr);
      ASSERT_NE(half->GetColorTarget(), nullptr);
      EXPECT_EQ(half->GetColorTarget()->GetWidth(), 100);
      EXPECT_EQ(half->GetColorTarget()->GetHeight(), 50);
      EXPECT_EQ(memcmp(half->GetClearColor(), maco::kReflectionClear, sizeof maco::kReflectionClear), 0);
      EXPECT_TRUE(half->GetCompositeBlend());
      // Begin, viewport, clear, the two mirrored batches, end; the
      // composite's viewport and draw.
      ASSERT_NE(half->GetLastFrame(), nullptr);
      EXPECT_EQ(half->GetLastFrame()->CommandCount(), 8u);
      EXPECT_EQ(pass->GetWidth(), 100);
      EXPECT_EQ(pass->GetHeight(), 50);
      ASSERT_EQ(pass->Items().size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        vitrel::Renderer* mirrored = pass->Items()[i].Get();
        const maco::ModelQuantMaterial* state = StateOf(mirrored);
        // z = 2 above the model's height 10 lands 2 below it.
        vitrel::Vector4f out;
        vitrel::Matrix4x4f m;
        memcpy(m.m, state->world_matrix, sizeof m.m);
        vitrel::Matrix4x4f::MultiplyVector4f(out, m, vitrel::Vector4f{0, 0, 2, 1});
        EXPECT_NEAR(out.z, 8.0f, 1e-5f);
        EXPECT_FLOAT_EQ(state->reflection_factor, 0.5f);
        EXPECT_FLOAT_EQ(state->reflection_pair[0], 10.0f);
        EXPECT_FLOAT_EQ(state->reflection_pair[1], 3.0f);
        const vitrel::RenderStateDescr& descr = mirrored->GetStateDescr();
        EXPECT_EQ(descr.GetRasterizerPreset(), 1);
        EXPECT_EQ(descr.GetBlendPreset(), vitrel::RenderStateDescr::kNoBlendPreset);
        EXPECT_EQ(descr.GetBlendDesc().enable, i == 0 ? 0u : 1u) << "the second list blends";
        EXPECT_EQ(descr.GetDepthStencilDesc().depth_compare, 2u);
      }
      // The ordinary items are not mirrored and keep their presets.
      EXPECT_EQ(items[0]->GetStateDescr().GetRasterizerPreset(), vitrel::RenderStateDescr::kNoRasterizerPreset);
      EXPECT_EQ(MapPart(effect.Get())->GetRenderStateDesc().reflection_active, 0);
      EXPECT_EQ(MapPart(effect.Get())->GetRenderStateDesc().use_custom_states, 0);
    }
  }
  // A low-class device skips the half-resolution step, and with it the
  // reflection; the ordinary layout stays.
  rs_.SetContextVersion(vitrel::kRenderSystemGLES2, 0);
  SetRenderEffectWord(maco::kRenderEffectLitBit);
  PickWithStyle(true);
  item_.view_value = 1;
  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  EXPECT_EQ(LayOut(effect.Get()).size(), 2u);
  ASSERT_NE(MapPart(effect.Get())->GetReflectionPass(), nullptr);
  EXPECT_TRUE(MapPart(effect.Get())->GetReflectionPass()->Items().empty());
  EXPECT_EQ(MapPart(effect.Get())->GetBatchEffect()->GetHalfResolutionPass(), nullptr);
  EXPECT_EQ(MapPart(effect.Get())->GetLastItemCount(), 2);
  rs_.SetContextVersion(vitrel::kRenderSystemGLES3, 0);
}

// Kind 0 lays its reflection batches out in PBR mode 0 and goes back to 2;
// kind 3 draws its reflection with the plain model layout.
class GltfPbrModeProbe : public maco::MapModelPBRRenderEffect {
 public:
  void LayoutQuantBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity, md::GLTFResource* resource,
                        const renderer::SceneBatch& batch) override {
    modes.push_back(GetPbrMode());
    MapModelPBRRenderEffect::LayoutQuantBatch(parameter, entity, resource, batch);
  }
  void LayoutModelBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity, md::GLTFResource* resource,
                        const renderer::SceneBatch& batch) override {
    modes.push_back(GetPbrMode());
    MapModelPBRRenderEffect::LayoutModelBatch(parameter, entity, resource, batch);
  }
  std::vector<int32_t> modes;
};

// The quantised layouts keep one renderer per batch and pass between
// frames: a renderer the last frame let go is laid out again, reset (no
// light style left over from an earlier frame); one still held is not
// touched, a new one takes its place.
TEST_F(GltfEffectTest, QuantisedRenderersAreKeptPerBatchAndReusedOnceLetGo) {
  AddBatch(true);
  AddBatch(false);
  SetRenderEffectWord(maco::kRenderEffectLitBit);
  PickWithStyle(false);
  styles_.style->SetMetallic(0.75f);
  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  std::vector<vitrel::Renderer*> first;
  for (const auto& item : LayOut(effect.Get())) first.push_back(item.Get());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(StateOf(first[0])->light_material[0], 0.75f);
  EXPECT_NE(first[0]->GetFlagWord() & maco::kModelFlagBit8, 0u);
  EXPECT_EQ(MapPart(effect.Get())->GetQuantSlotCount(), 2u);

  // The committer let the frame go: the same renderers, without the style
  // the pick no longer gives.
  styles_.style = nullptr;
  std::vector<SmartPtr<vitrel::Renderer>> held = LayOut(effect.Get());
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].Get(), first[0]);
  EXPECT_EQ(held[1].Get(), first[1]);
  EXPECT_EQ(StateOf(held[0].Get())->light_material[0], 0.0f);
  EXPECT_EQ(held[0]->GetFlagWord() & maco::kModelFlagBit8, 0u);
  EXPECT_EQ(held[0]->PipelineState().light_mask, -1);

  // Still held (a frame in flight): other renderers; the held ones keep
  // what they were drawn with.
  PickWithStyle(false);
  StateOf(held[0].Get())->color[3] = 0.25f;
  std::vector<SmartPtr<vitrel::Renderer>> next = LayOut(effect.Get());
  ASSERT_EQ(next.size(), 2u);
  for (const auto& item : next) {
    EXPECT_NE(item.Get(), held[0].Get());
    EXPECT_NE(item.Get(), held[1].Get());
  }
  EXPECT_EQ(StateOf(held[0].Get())->color[3], 0.25f);
  EXPECT_EQ(held[0]->GetFlagWord() & maco::kModelFlagBit8, 0u);
  EXPECT_EQ(MapPart(effect.Get())->GetQuantSlotCount(), 2u);
  // Once both frames are let go, the slots' first renderers come back.
  held.clear();
  next.clear();
  const auto& again = LayOut(effect.Get());
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].Get(), first[0]);
  EXPECT_EQ(again[1].Get(), first[1]);
}

TEST_F(GltfEffectTest, QuantisedItemsAreTheMapEntitysPooledMaterialEffects) {
  // Only the map entity makes the material effect.
  auto plain_entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  EXPECT_FALSE(plain_entity->CreateRenderEffect(renderer::kRenderEffectMaterial));
  SmartPtr<renderer::PooledModelRenderEffect> made = entity_->CreateRenderEffect(renderer::kRenderEffectMaterial);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetEffectType(), renderer::kRenderEffectMaterial);
  EXPECT_EQ(made->GetPool(), entity_->GetRenderEffectPool());
  EXPECT_NE(dynamic_cast<maco::ModelQuantRenderer*>(made.Get()), nullptr);
  made = nullptr;
  EXPECT_EQ(entity_->GetRenderEffectPool()->IdleCount(renderer::kRenderEffectMaterial), 1u) << "released into the pool";

  AddBatch(true);
  SetRenderEffectWord(maco::kRenderEffectLitBit);
  PickWithStyle(false);
  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  renderer::RenderEffectPool* pool = entity_->GetRenderEffectPool();
  // Every generation of the slot held by a frame in flight.
  std::vector<SmartPtr<vitrel::Renderer>> frames;
  for (size_t i = 0; i < maco::ModelBatchEffect::kQuantRendererGenerations; ++i) {
    const auto& items = LayOut(effect.Get());
    ASSERT_EQ(items.size(), 1u);
    auto* pooled = dynamic_cast<renderer::PooledModelRenderEffect*>(items[0].Get());
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->GetEffectType(), renderer::kRenderEffectMaterial);
    EXPECT_EQ(pooled->GetPool(), pool);
    frames.push_back(items[0]);
  }
  // One more that no slot keeps: it goes back to the entity's pool once its
  // frame lets it go, and the next such frame takes it from there.
  SmartPtr<vitrel::Renderer> extra = LayOut(effect.Get()).at(0);
  committer_->items.clear();
  vitrel::Renderer* extra_raw = extra.Get();
  extra = nullptr;
  EXPECT_EQ(pool->IdleCount(renderer::kRenderEffectMaterial), 1u);
  const auto& again = LayOut(effect.Get());
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].Get(), extra_raw);
  EXPECT_EQ(pool->IdleCount(renderer::kRenderEffectMaterial), 0u);
  EXPECT_NE(StateOf(again[0].Get())->color[3], 0.0f);
  committer_->items.clear();

  // Without texture coordinates the batch takes the colour layout: the
  // slot's key changes and its three renderers return to the pool, which
  // gives the slot its new one.
  frames.clear();
  resource_->SetVertexSemantics(maco::kModelSemanticPosition | maco::kModelSemanticNormal);
  EXPECT_EQ(LayOut(effect.Get()).size(), 1u);
  committer_->items.clear();
  EXPECT_EQ(pool->IdleCount(renderer::kRenderEffectMaterial), 3u);

  // An entity that makes no material effect gets no quantised items.
  plain_entity->SetResource(resource_.Get());
  plain_entity->Update(nullptr);
  item_.entity = plain_entity.Get();
  auto other = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  EXPECT_TRUE(LayOut(other.Get()).empty());

  // A frame that outlives its entity and the effect: the renderer is
  // deleted at its last release (the sanitiser sees a leak or a stale
  // pool).
  item_.entity = entity_.Get();
  SmartPtr<vitrel::Renderer> outliving = LayOut(effect.Get()).at(0);
  committer_->items.clear();
  effect = nullptr;
  entity_ = nullptr;
  item_.entity = nullptr;
  outliving = nullptr;
}

TEST_F(GltfEffectTest, PbrModeAndToonReflectionLayouts) {
  AddBatch(true);
  SetRenderEffectWord(maco::kRenderEffectLitBit);
  PickWithStyle(true);
  auto probe = vitrel::MakeSmart<GltfPbrModeProbe>();
  LayOut(probe.Get());
  EXPECT_EQ(probe->modes, (std::vector<int32_t>{0, 2})) << "reflection batch, then the ordinary one";
  EXPECT_EQ(probe->GetPbrMode(), 2);
  EXPECT_EQ(MapPart(probe.Get())->GetLastItemCount(), 2) << "one reflected, one ordinary";

  auto toon = maco::CreateModelRenderEffect(maco::kGltfToonEffectKind);
  LayOut(toon.Get());
  EXPECT_EQ(static_cast<maco::MapModelToonRenderEffect*>(toon.Get())->GetPlainReflectionBatches(), 1);
}

TEST_F(GltfEffectTest, WithoutASourceTheViewsPickControllerGivesTheStyle) {
  AddBatch(true);
  item_.light_styles = nullptr;
  SetRenderEffectWord(maco::kRenderEffectLitBit);
  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  LayOut(effect.Get());
  EXPECT_EQ(MapPart(effect.Get())->GetStyleState()->GetLightStyle(), nullptr) << "no controller";

  auto picker = vitrel::MakeSmart<maco::PickControler>(&framework_, [] { return int64_t{0}; });
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kPickControlerService, picker.Get()));
  PickWithStyle(true);
  picker->SetPickResult(77, styles_.style.Get());
  LayOut(effect.Get());
  EXPECT_EQ(MapPart(effect.Get())->GetStyleState()->GetLightStyle(), styles_.style.Get());
  EXPECT_TRUE(MapPart(effect.Get())->NeedsReflection());
  record_.id = 78;
  LayOut(effect.Get());
  EXPECT_EQ(MapPart(effect.Get())->GetStyleState()->GetLightStyle(), nullptr) << "another model is not picked";
  vitrel::ServiceTable(&framework_).Remove(maco::kPickControlerService);
}

TEST_F(GltfEffectTest, PlainKindTakesItsStyleOnlyUnderTheLitEffectsAtTheZoomLevel) {
  AddBatch(true);
  PickWithStyle(true);
  framework_.GetStateMachine()->SetInt(maco::kIntStateZoomLevel, 15);
  auto plain = maco::CreateModelRenderEffect(maco::kGltfPlainEffectKind);
  SetRenderEffectWord(0);
  LayOut(plain.Get());
  EXPECT_EQ(MapPart(plain.Get())->GetStyleState()->GetLightStyle(), nullptr);
  EXPECT_FALSE(MapPart(plain.Get())->GetReflectionPass() != nullptr &&
               MapPart(plain.Get())->GetReflectionPass()->IsEnabled());
  SetRenderEffectWord(maco::kRenderEffectLitBit);
  const auto& items = LayOut(plain.Get());
  EXPECT_EQ(MapPart(plain.Get())->GetStyleState()->GetLightStyle(), styles_.style.Get());
  EXPECT_EQ(styles_.asked.back(), std::make_pair(77, 15));
  ASSERT_EQ(items.size(), 1u);
  // Kind 2 carries no light values onto its items.
  EXPECT_EQ(items[0]->PipelineState().light_mask, -1);
  // A resource that is not ready lays nothing out.
  resource_->SetState(maco::kModelStateParsed);
  EXPECT_TRUE(LayOut(plain.Get()).empty());
}

// Kinds 0, 2 and 3 draw through the glTF entity's batch effects: their
// ordinary items are the model render effects of the batch effect (the PBR
// one in its image-based-light kind only while the entity has a light), and
// every item of the frame reaches the layout's committer.
TEST_F(GltfEffectTest, KindsDrawTheEntityThroughTheBatchEffectsOfTheModel) {
  AddBatch(true);
  struct Case {
    int32_t kind;
    bool image_based_light;
    uint32_t effect_type;
    int32_t pbr_variant;  // -1: not a PBR effect
  };
  const Case cases[] = {
      {maco::kGltfPbrEffectKind, false, renderer::kRenderEffectPbr, renderer::kPbrVariantPlain},
      {maco::kGltfPbrEffectKind, true, renderer::kRenderEffectPbr, renderer::kPbrVariantIbl},
      {maco::kGltfPlainEffectKind, false, renderer::kRenderEffectUnlit, -1},
      {maco::kGltfToonEffectKind, false, renderer::kRenderEffectToon, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.image_based_light ? " with a light" : ""));
    Resync();
    if (c.image_based_light) {
      entity_->SetImageBasedLight(vitrel::MakeSmart<vitrel::RefCounted>().Get());
      entity_->Update(nullptr);
    }
    auto effect = maco::CreateModelRenderEffect(c.kind);
    const auto& items = LayOut(effect.Get());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(MapPart(effect.Get())->GetLastItemCount(), 1);
    auto* drawn = dynamic_cast<renderer::PooledModelRenderEffect*>(items[0].Get());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->GetEffectType(), c.effect_type);
    if (c.pbr_variant >= 0) {
      EXPECT_EQ(static_cast<renderer::ModelSkeletonPbrRenderEffect*>(drawn)->GetTechniqueVariant(), c.pbr_variant);
    }
    EXPECT_FLOAT_EQ(drawn->GetParams()->base_color[0], 0.5f) << "the batch's material";
  }
  // The highlight kind keeps the quantised layouts, and a translucent
  // entity gets no extra depth pass from the batch effect.
  entity_->SetOpacity(0.6f);
  auto highlight = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  const auto& items = LayOut(highlight.Get());
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) EXPECT_NE(dynamic_cast<maco::ModelQuantRenderer*>(item.Get()), nullptr);
}

// The quantised layouts draw the entity's batches, not the model's list:
// a custom material's texture replaces the model's, the entity's scene
// filter applies, and blend batches follow the opaque ones.
TEST_F(GltfEffectTest, QuantisedLayoutsDrawTheEntitysBatches) {
  AddBatch(true);
  AddBatch(true);
  resource_->GetBatches()[0].alpha_mode = 2;  // blended: drawn after batch 1
  resource_->GetBatches()[0].material = 0;
  resource_->GetBatches()[0].mesh_name = "glass";
  resource_->GetBatches()[1].material = 1;
  resource_->GetBatches()[1].mesh_name = "wall";
  resource_->GetBatches()[1].base_color[0] = 0.25f;
  Resync();
  SmartPtr<vitrel::Texture> texture = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  auto material = vitrel::MakeSmart<renderer::ModelMaterial>();
  material->textures[renderer::kMaterialTextureBaseColor] = texture;
  ASSERT_TRUE(entity_->SetCustomMeshMaterial("wall", material.Get()));
  entity_->Update(nullptr);

  auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
  const auto& items = LayOut(effect.Get());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FLOAT_EQ(StateOf(items[0].Get())->color[0], 0.25f) << "the opaque wall first";
  EXPECT_EQ(GeometryOf(items[0].Get())->Part(0).textures[0].Get(), texture.Get()) << "the custom material's";
  EXPECT_FLOAT_EQ(StateOf(items[1].Get())->color[0], 0.5f);
  EXPECT_NE(GeometryOf(items[1].Get())->Part(0).textures[0].Get(), texture.Get());

  entity_->SetVisibleScenes({"another scene"});
  EXPECT_TRUE(LayOut(effect.Get()).empty());
}

}  // namespace
