// The custom-model effects over a hand-made model resource: which items
// the objects and groups become by day and at night, their colours,
// textures, blend presets and flags, and the refusal of group ranges that
// do not fit the index data.
#include "map_base/models/custom_model_effects.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/mesh/color_argb.h"
#include "map_base/models/custom_model_groups.h"
#include "map_base/models/custom_model_resource.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_render_effect.h"
#include "map_base/models/model_renderers.h"
#include "map_base/models/model_style_state.h"
#include "map_base/models/mqo_model_resource.h"
#include "model/gltf_entity_batches.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"
#include "techniques/materials/material_renderer.h"

namespace {

using vitrel::SmartPtr;

constexpr uint32_t kCustomRed = 0xFFFF0000u;
constexpr uint32_t kCustomGreen = 0xFF00FF00u;
// Texture ids travel in the same group words as colours. When the texture cannot be used the word
// is read as an ARGB colour instead, so id 8 becomes a faint blue with the other channels at 0.
constexpr uint32_t kCustomTextureReady = 7;
constexpr uint32_t kCustomTextureLoading = 8;
// The day kind sits in the low four bits and the night kind in the high four, so CustomKinds(2, 1)
// is 0x12. In these tests 0 stands for nothing, 1 for a colour and 2 for a texture.
constexpr uint8_t CustomKinds(uint8_t day, uint8_t night) { return static_cast<uint8_t>(day | (night << 4)); }

// Collects the renderers that an effect commits, in commit order, instead of passing them on.
// Holding them in smart pointers lets a test inspect them after Layout has returned.
class CustomTestCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit CustomTestCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

// Night time on demand (query 1 of the render-request component).
class CustomTestClock : public vitrel::RegistryObject, public maco::RenderRequestComponent {
 public:
  void RequireRender(int32_t) override {}
  void RequireFrameRate(int32_t, int32_t) override {}
  // Any query other than the night one is answered with false, whatever the flag says.
  bool Query(int32_t which) override { return which == kQueryNightTime && night; }
  bool night = false;
};

// Builds the least a custom-model effect needs to lay itself out: a framework with its services,
// an entity with a ready resource, and a layout parameter that carries the fields. A test
// describes its objects with SetModel, runs LayOut, and checks the items that the committer
// collected.
class CustomEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    user_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    framework_.GetUserSlots()[maco::kCoreUserParameterUserSlot] = user_.Get();
    clock_ = vitrel::MakeSmart<CustomTestClock>();
    // The effects find the clock through this table, so flipping its night member between two
    // layouts is enough to change the time of day.
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kRenderRequestComponentKey, clock_.Get()));
    committer_.reset(new CustomTestCommitter(&framework_));
    fields_.framework = &framework_;
    fields_.render_system = &rs_;
    fields_.committer = committer_.get();
    fields_.record = &record_;
    fields_.current_item = &item_;
    entity_ = vitrel::MakeSmart<maco::CustomModelEntity>();
    item_.entity = entity_.Get();
    SmartPtr<vitrel::GraphicsResource> made = entity_->CreateResource();
    // CreateResource returns the base type. A resource of another class would turn into null here
    // and stop the set-up at the next assertion.
    resource_ = SmartPtr<maco::CustomModelResource>(dynamic_cast<maco::CustomModelResource*>(made.Get()));
    ASSERT_TRUE(resource_);
    resource_->SetState(maco::kModelStateReady);
    entity_->SetResource(resource_.Get());
    model_ = resource_->EnsureModelResource();
    ASSERT_NE(model_, nullptr);
    // One texture ready, one still loading.
    model_->Textures()[kCustomTextureReady].texture =
        SmartPtr<vitrel::Texture>::Adopt(new vitrel::geometry_fakes::FakeTexture());
    // The subscript alone inserts a default entry. Its texture pointer is null, which is how an
    // image still loading looks to the effects.
    model_->Textures()[kCustomTextureLoading];
    lp_.reset(new vitrel::LayoutParameter(&framework_));
    maco::SetEffectLayoutFields(lp_.get(), &fields_);
  }
  void TearDown() override {
    // The fields are detached while the layout parameter still exists. The service and the user
    // slot are emptied next, and the framework is shut down last because the other steps still use
    // it.
    maco::SetEffectLayoutFields(lp_.get(), nullptr);
    lp_.reset();
    vitrel::ServiceTable(&framework_).Remove(maco::kRenderRequestComponentKey);
    framework_.GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
    user_->DetachFramework();
    framework_.Uninit();
  }

  // An object of `vertices` vertices (32 bytes each, texture coordinates
  // included) with `groups`; the vertex and index sizes follow.
  void SetModel(std::vector<std::vector<md::GModelGroup>> objects, int32_t vertices = 4, int32_t index_bytes = 48) {
    // Starting from an empty map lets a test describe a new model without keeping objects of the
    // last one.
    model_->Objects().clear();
    for (size_t i = 0; i < objects.size(); ++i) {
      md::GModelObject object;
      object.vertex_count = vertices;
      object.max[0] = object.max[1] = object.max[2] = 1.0f;
      object.groups = objects[i];
      model_->Objects()[static_cast<int32_t>(i)] = object;
    }
    md::GModelVertexDesc& desc = model_->VertexDesc();
    // Objects lie one after another in the vertex data: three objects of 4 vertices take 3 * 4 *
    // 32 = 384 bytes. The default 48 index bytes hold 24 two-byte indexes.
    desc.vertex_size = static_cast<int32_t>(objects.size()) * vertices * 32;
    desc.index_size = index_bytes;
    // The GPU buffers, made once (the sizes stay in the description).
    if (model_->GetVertexBuffer() == nullptr) {
      desc.vertex_data.reset(new uint8_t[static_cast<size_t>(desc.vertex_size)]());
      desc.index_data.reset(new uint8_t[static_cast<size_t>(desc.index_size)]());
      vitrel::MemoryUsageParameter usage;
      usage.framework = &framework_;
      usage.render_system = &rs_;
      // Create frees the CPU arrays but leaves both sizes, which later tests rely on and change.
      // The ready texture set by hand survives because its entry has no pixels, and Create skips
      // such entries.
      ASSERT_TRUE(model_->Create(&usage));
      ASSERT_NE(model_->GetVertexBuffer(), nullptr);
      ASSERT_NE(model_->GetIndexBuffer(), nullptr);
    }
  }
  // The offset is in bytes and the count in indexes. An offset of 12 with a count of 6 therefore
  // starts at index 6 and covers two triangles. Each value is a colour or a texture id, depending
  // on its kind.
  static md::GModelGroup Group(uint8_t kinds, uint32_t day, uint32_t night, int32_t offset = 0, int32_t count = 6) {
    md::GModelGroup g;
    g.flags = kinds;
    g.day_value = day;
    g.night_value = night;
    g.index_offset = offset;
    g.index_count = count;
    return g;
  }
  // The reference returned is to the committer's one list, which the next call clears and refills.
  // Check the results of one layout before starting another, since older references then show the
  // new items.
  const std::vector<SmartPtr<vitrel::Renderer>>& LayOut(maco::RenderEffectBase* effect) {
    committer_->items.clear();
    effect->Layout(lp_.get());
    return committer_->items;
  }
  // The cast is unchecked, so pass only items that the light effect committed. The plain effect
  // commits other renderer types.
  static maco::ModelQuantMaterial* LightState(vitrel::Renderer* r) {
    return static_cast<maco::CustomModelLightRenderer*>(r)->GetQuantState();
  }
  static vitrel::RenderGeometry* GeometryOf(vitrel::Renderer* r) { return r->GetRenderCommand()->GetRenderGeometry(); }

  // Declared first and so destroyed last, because the user parameter, the committer and the layout
  // parameter are all built with its address.
  vitrel::Framework framework_;
  vitrel::geometry_fakes::FakeBufferRenderSystem rs_;
  SmartPtr<CoreUserParameter> user_;
  SmartPtr<CustomTestClock> clock_;
  std::unique_ptr<CustomTestCommitter> committer_;
  maco::TileBatchRecord record_;
  maco::EffectLayoutFields fields_;
  maco::ModelLayoutItem item_;
  SmartPtr<maco::CustomModelEntity> entity_;
  SmartPtr<maco::CustomModelResource> resource_;
  CZvMqoModelResource* model_ = nullptr;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
};

// The first half describes a complete object but never calls Create, so both GPU buffers are null
// and neither effect commits anything. SetModel then makes the buffers, and the same kind of group
// yields an item.
TEST_F(CustomEffectTest, NothingIsDrawnBeforeTheGpuBuffersExist) {
  md::GModelObject object;
  object.vertex_count = 4;
  object.groups.push_back(Group(CustomKinds(1, 1), kCustomRed, kCustomRed));
  model_->Objects()[0] = object;
  model_->VertexDesc().vertex_size = 4 * 32;
  // 12 bytes hold the 6 indexes the group asks for, and the vertex size fits 4 vertices. The
  // description is valid, so the empty result can only come from the missing buffers.
  model_->VertexDesc().index_size = 12;
  EXPECT_TRUE(LayOut(maco::CreateCustomModelRenderEffect(1).Get()).empty());
  EXPECT_TRUE(LayOut(maco::CreateCustomModelRenderEffect(2).Get()).empty());
  SetModel({{Group(CustomKinds(1, 1), kCustomRed, kCustomRed)}});
  EXPECT_EQ(LayOut(maco::CreateCustomModelRenderEffect(2).Get()).size(), 1u);
}

// Kind 1 gives the light effect and kind 2 the plain one. The values on either side, 0 and 3, give
// null, so a caller has to check the result.
TEST_F(CustomEffectTest, CreatorKinds) {
  EXPECT_NE(dynamic_cast<maco::ModelLightRenderEffect*>(maco::CreateCustomModelRenderEffect(1).Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::CustomModelRenderEffect*>(maco::CreateCustomModelRenderEffect(2).Get()), nullptr);
  EXPECT_EQ(maco::CreateCustomModelRenderEffect(0).Get(), nullptr);
  EXPECT_EQ(maco::CreateCustomModelRenderEffect(3).Get(), nullptr);
}

// Item order differs from group order: the untextured groups come first and the textured item
// last. That is why group 2 is found at index 1 and group 1 at index 2.
TEST_F(CustomEffectTest, LightEffectDrawsGroupsByDayAndNight) {
  // Group 0: colour by day, nothing at night. Group 1: a ready texture by
  // day, colour at night (its day texture still names the texture then).
  // Group 2: a texture that is not ready yet. Group 3: nothing by day,
  // colour at night.
  SetModel(
      {{Group(CustomKinds(1, 0), kCustomRed, 0, 0, 6),
        Group(CustomKinds(2, 1), kCustomTextureReady, kCustomGreen, 12, 6),
        Group(CustomKinds(2, 0), kCustomTextureLoading, 0, 24, 6), Group(CustomKinds(0, 1), 0, kCustomGreen, 36, 6)}});
  auto effect = maco::CreateCustomModelRenderEffect(maco::kCustomModelLightEffectKind);

  // By day: groups 0 and 2 untextured (2 in the colour its day word
  // gives), group 1 in the textured item, group 3 not at all.
  clock_->night = false;
  const auto& day = LayOut(effect.Get());
  ASSERT_EQ(day.size(), 3u);
  EXPECT_EQ(day[0]->GetOrder(), maco::kOrderLightModelGroup);
  // The factor 0.00392 is slightly less than 1/255, so a full byte becomes 0.9996 and a comparison
  // with 1.0 would fail.
  EXPECT_NEAR(LightState(day[0].Get())->color[0], 255 * 0.00392f, 1e-6f) << "red day colour";
  EXPECT_EQ(day[1]->GetOrder(), maco::kOrderLightModelGroup);
  float loading[4];
  veld::ColorARGBToFloat4(kCustomTextureLoading, loading);
  EXPECT_FLOAT_EQ(LightState(day[1].Get())->color[2], loading[2]) << "not ready: drawn in its word's colour";
  // Group 2 starts at byte 24, and two bytes per index make that index 12.
  EXPECT_EQ(GeometryOf(day[1].Get())->Part(0).first_index, 12u);
  EXPECT_EQ(day[2]->GetOrder(), maco::kOrderLightModelTextured);
  vitrel::RenderGeometry* textured = GeometryOf(day[2].Get());
  ASSERT_EQ(textured->PartCount(), 1);
  EXPECT_EQ(textured->Part(0).first_index, 6u);
  EXPECT_EQ(textured->Part(0).primitive_count, 2u);
  // An object's vertices are stored as blocks: all positions, then all normals, at 12 bytes per
  // vertex each, then the texture coordinates. With 4 vertices the normals start at byte 48 and
  // the texture coordinates at byte 96.
  EXPECT_EQ(textured->Streams().Get(1).offset, 4u * 24u) << "texture coordinates after positions and normals";
  EXPECT_EQ(GeometryOf(day[0].Get())->Streams().Get(6).offset, 4u * 12u);
  // Group items carry the box of what the effect has drawn, not an empty
  // one.
  const vitrel::AABBox3d& box = day[0]->GetBoundingBox();
  EXPECT_LE(box.minimum.x, 0.0);
  EXPECT_GE(box.maximum.z, 1.0);

  // At night: groups 0 and 2 (no night kind) are not drawn, group 3 is
  // drawn in its night colour, group 1 keeps its ready texture.
  clock_->night = true;
  const auto& night = LayOut(effect.Get());
  ASSERT_EQ(night.size(), 2u);
  EXPECT_EQ(night[0]->GetOrder(), maco::kOrderLightModelGroup);
  EXPECT_NEAR(LightState(night[0].Get())->color[1], 255 * 0.00392f, 1e-6f) << "green night colour";
  // Byte offset 36 is index 18, which identifies the item as group 3.
  EXPECT_EQ(GeometryOf(night[0].Get())->Part(0).first_index, 18u);
  EXPECT_EQ(night[1]->GetOrder(), maco::kOrderLightModelTextured);

  // The colour override draws every group, in the style colour.
  entity_->GetStyleState()->color_override = 1;
  entity_->GetStyleState()->color[0] = 0.25f;
  const auto& overridden = LayOut(effect.Get());
  ASSERT_EQ(overridden.size(), 4u);
  EXPECT_FLOAT_EQ(LightState(overridden[0].Get())->color[0], 0.25f);
}

// Both boolean states are on for the two layouts, so the opacity alone accounts for the
// differences between the opaque and the faded items.
TEST_F(CustomEffectTest, TranslucentLightItemsBlendAndLoseFlagBits) {
  SetModel({{Group(CustomKinds(1, 0), kCustomRed, 0), Group(CustomKinds(2, 0), kCustomTextureReady, 0, 12)}});
  auto effect = maco::CreateCustomModelRenderEffect(maco::kCustomModelLightEffectKind);
  framework_.GetStateMachine()->SetBool(maco::kBoolStateModelBit16, true);
  framework_.GetStateMachine()->SetBool(maco::kBoolStateModelClearBelowHalf, true);

  const auto& opaque = LayOut(effect.Get());
  ASSERT_EQ(opaque.size(), 2u);
  for (const auto& item : opaque) {
    EXPECT_EQ(item->GetStateDescr().GetBlendPreset(), 0);
    EXPECT_NE(item->GetFlagWord() & maco::kModelFlagBit16, 0u) << "state 165 with a record flag of 0";
  }

  entity_->SetOpacity(0.4f);
  const auto& faded = LayOut(effect.Get());
  ASSERT_EQ(faded.size(), 2u);
  for (const auto& item : faded) {
    EXPECT_EQ(item->GetStateDescr().GetBlendPreset(), 2);
    // Bit 16 was set in the opaque pass and is gone here although its state is still on.
    // Translucency removes it from the colour item, while the textured item loses it together with
    // bit 8 through state 226.
    EXPECT_EQ(item->GetFlagWord() & (maco::kModelFlagBit4 | maco::kModelFlagBit16), 0u);
  }
  EXPECT_EQ(faded[1]->GetFlagWord() & maco::kModelFlagBit8, 0u) << "alpha 0.4 with boolean state 226";
  EXPECT_FLOAT_EQ(LightState(faded[1].Get())->color[3], 0.4f);
  EXPECT_EQ(faded[0]->GetStateDescr().GetRasterizerPreset(), 3);
  EXPECT_EQ(faded[1]->GetStateDescr().GetRasterizerPreset(), 0);
  EXPECT_EQ(faded[0]->GetStateDescr().GetDepthStencilPreset(), 6);
}

// The entity keeps full opacity throughout, so the blending seen here comes from the material's
// alpha. The textured group, in the same layout, shows that the material's colour reaches colour
// groups only.
TEST_F(CustomEffectTest, AModelMaterialColoursTheLightEffectsColourGroups) {
  SetModel({{Group(CustomKinds(1, 0), kCustomRed, 0), Group(CustomKinds(2, 0), kCustomTextureReady, 0, 12)}});
  auto effect = maco::CreateCustomModelRenderEffect(maco::kCustomModelLightEffectKind);
  auto material = vitrel::MakeSmart<renderer::ModelMaterial>();
  const float colour[4] = {0.2f, 0.4f, 0.6f, 0.5f};
  memcpy(material->color, colour, sizeof colour);
  ASSERT_TRUE(entity_->SetMeshMaterial("", material.Get()));

  const auto& items = LayOut(effect.Get());
  ASSERT_EQ(items.size(), 2u);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(LightState(items[0].Get())->color[i], colour[i]) << i;
  EXPECT_EQ(items[0]->GetStateDescr().GetBlendPreset(), 2) << "the material's alpha 0.5 blends at full opacity";
  EXPECT_FLOAT_EQ(LightState(items[1].Get())->color[0], 1.0f) << "textured groups keep their texture's colour";

  // Another kind of object as material changes nothing.
  ASSERT_TRUE(entity_->SetMeshMaterial("", vitrel::MakeSmart<vitrel::RefCounted>().Get()));
  const auto& plain = LayOut(effect.Get());
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_FLOAT_EQ(LightState(plain[0].Get())->color[3], 1.0f);
  EXPECT_EQ(plain[0]->GetStateDescr().GetBlendPreset(), 0);
}

// Group 1 starts at byte 40, which is index 20, and 20 + 6 = 26 exceeds the 24 indexes available.
// The light effect commits no item for a refused group, whereas the plain effect keeps an empty
// part for it.
TEST_F(CustomEffectTest, GroupRangesOutsideTheIndexDataAreLeftOut) {
  // 48 index bytes: 24 indexes. Group 1 runs past them, group 2 starts at
  // an odd byte.
  SetModel(
      {{Group(CustomKinds(1, 1), kCustomRed, kCustomRed, 0, 6), Group(CustomKinds(1, 1), kCustomRed, kCustomRed, 40, 6),
        Group(CustomKinds(1, 1), kCustomRed, kCustomRed, 3, 3)}});
  auto light = maco::CreateCustomModelRenderEffect(maco::kCustomModelLightEffectKind);
  EXPECT_EQ(LayOut(light.Get()).size(), 1u);
  EXPECT_EQ(static_cast<maco::ModelLightRenderEffect*>(light.Get())->GetRefusedRanges(), 2);

  auto plain = maco::CreateCustomModelRenderEffect(maco::kCustomModelPlainEffectKind);
  const auto& items = LayOut(plain.Get());
  ASSERT_EQ(items.size(), 1u);
  vitrel::RenderGeometry* geometry = GeometryOf(items[0].Get());
  // Refused groups still take up a part, so part numbers go on matching group numbers.
  ASSERT_EQ(geometry->PartCount(), 3);
  EXPECT_EQ(geometry->Part(0).primitive_count, 2u);
  EXPECT_EQ(geometry->Part(1).primitive_count, 0u) << "refused: draws nothing";
  EXPECT_EQ(geometry->Part(2).primitive_count, 0u);
  EXPECT_EQ(static_cast<maco::CustomModelRenderEffect*>(plain.Get())->GetRefusedRanges(), 2);

  // Vertex data shorter than the objects' vertices: nothing is drawn.
  model_->VertexDesc().vertex_size = 100;
  EXPECT_TRUE(LayOut(plain.Get()).empty());
  EXPECT_TRUE(LayOut(light.Get()).empty());
}

// The first group chooses the renderer for the whole object, and the other groups become parts of
// that one item. An object without groups has nothing to decide by and is passed over.
TEST_F(CustomEffectTest, PlainEffectDrawsEachObjectOnceDecidedByItsFirstGroup) {
  // Object 0: first group textured (ready) -> one textured item with all
  // three groups. Object 1: first group untextured -> one colour item.
  // Object 2: no groups -> nothing.
  SetModel({{Group(CustomKinds(2, 0), kCustomTextureReady, 0, 0), Group(CustomKinds(1, 0), kCustomRed, 0, 12),
             Group(CustomKinds(2, 0), kCustomTextureLoading, 0, 24)},
            {Group(CustomKinds(1, 0), kCustomGreen, 0, 0), Group(CustomKinds(2, 0), kCustomTextureReady, 0, 12)},
            {}});
  entity_->SetOpacity(0.5f);
  framework_.GetStateMachine()->SetBool(maco::kBoolStateModelBit16, true);
  auto effect = maco::CreateCustomModelRenderEffect(maco::kCustomModelPlainEffectKind);
  const auto& items = LayOut(effect.Get());
  ASSERT_EQ(items.size(), 2u);

  auto* textured = dynamic_cast<maco::CustomModelTexturedRenderer*>(items[0].Get());
  ASSERT_NE(textured, nullptr);
  EXPECT_EQ(textured->GetOrder(), maco::kOrderCustomModelTextured);
  vitrel::RenderGeometry* geometry = GeometryOf(textured);
  ASSERT_EQ(geometry->PartCount(), 3);
  EXPECT_EQ(geometry->Part(1).first_index, 6u);
  // The last group's texture is not ready: its word's colour, at the
  // object's opacity.
  float last[4];
  veld::ColorARGBToFloat4(kCustomTextureLoading, last);
  EXPECT_FLOAT_EQ(textured->GetColorState()->color[2], last[2]);
  // The top byte of the word 8 is 0, so its own alpha would be 0. The 0.5 can only come from the
  // entity's opacity.
  EXPECT_FLOAT_EQ(textured->GetColorState()->color[3], 0.5f);
  EXPECT_EQ(textured->GetStateDescr().GetDepthStencilPreset(), 7);
  EXPECT_EQ(textured->GetStateDescr().GetBlendPreset(), 0) << "integer state 2 is 0";
  EXPECT_NE(textured->GetFlagWord() & maco::kModelFlagBit16, 0u);

  auto* color = dynamic_cast<vitrel::MaterialRenderer*>(items[1].Get());
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->GetOrder(), maco::kOrderCustomModelColor);
  // The second group names a ready texture, yet it stays a part of the colour item because the
  // first group is untextured.
  EXPECT_EQ(GeometryOf(color)->PartCount(), 2);
  // The second object's data starts after the first object's 4 vertices of 32 bytes, at byte 128.
  EXPECT_EQ(GeometryOf(color)->Streams().Get(0).offset, 4u * 32u) << "the second object's vertices";
  EXPECT_FLOAT_EQ(color->GetColorParam()->color[3], 0.5f);

  // A tile record with its flag byte set gives bit 4 instead of bit 16;
  // with integer state 2 set the blend preset stays the renderer's.
  record_.flag = 1;
  framework_.GetStateMachine()->SetInt(maco::kIntStateBlendMode, 1);
  // This layout clears the list behind items, so the raw pointers textured and color must not be
  // used from here on.
  const auto& flagged = LayOut(effect.Get());
  ASSERT_EQ(flagged.size(), 2u);
  EXPECT_NE(flagged[0]->GetFlagWord() & maco::kModelFlagBit4, 0u);
  EXPECT_EQ(flagged[0]->GetStateDescr().GetBlendPreset(), vitrel::RenderStateDescr::kNoBlendPreset);
  // The effect's box only grows: it holds both drawn objects.
  const double* box = static_cast<maco::CustomModelRenderEffect*>(effect.Get())->GetBox();
  EXPECT_LE(box[0], 0.0);
  EXPECT_GE(box[3], 1.0);
}

}  // namespace
