// The vector-component effects: which member and renderer a batch gets,
// its streams, textures, ranges, model matrix, flags, far-fade set and draw
// order, and what is skipped.
#include "map_base/buildings/vector_component_effects.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"
#include "render/system/tests/render_system_stub.h"
#include "render/system/texture.h"

namespace {

using vitrel::SmartPtr;

// Stands in for the view's committer: it stores what a layout commits, so a test can inspect the
// finished renderers afterwards.
class VectorTestCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit VectorTestCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    // The stored smart pointer keeps the renderer alive once the layout's own pointer goes out of
    // scope; the tests read it after LayoutFields has returned.
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

// A texture component whose placeholder a test can swap or empty. `asked` counts the placeholder
// requests, which lets a test tell a kept placeholder from one requested again on each layout.
class VectorTestTextures : public maco::TextureManagerComponent {
 public:
  SmartPtr<vitrel::RefCounted> RequestTexture(int32_t, const maco::TextureRequest&) override { return nullptr; }
  bool HasSourceData(const vitrel::RefCounted*) override { return true; }
  SmartPtr<vitrel::RefCounted> GetPlaceholderTexture(int32_t) override {
    ++asked;
    return placeholder;
  }
  SmartPtr<vitrel::RefCounted> placeholder = vitrel::MakeSmart<vitrel::RefCounted>();
  int asked = 0;
};

// Scale 2 with translation (5, 6, 7). Entry 10 is 2, which differs from the height scale 0.5 and
// the material matrix value 3 used below, so a check of entry 10 tells which source filled the
// model matrix.
const float kVectorTestTransform[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};

// Builds one complete batch with its material, streams and draw range. Each test then changes the
// few inputs it is about and calls LayOut.
class VectorEffectTest : public ::testing::Test {
 protected:
  // The framework is initialised first because the state machine, the user parameter and the
  // service table are all reached through it. `fields_` then takes plain pointers to the fixture's
  // members, which therefore have to stay in place for the whole test.
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    user_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    ASSERT_TRUE(user_->InstallCullServices());
    textures_ = vitrel::MakeSmart<VectorTestTextures>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kTextureManagerComponentKey, textures_.Get()));
    committer_.reset(new VectorTestCommitter(&framework_));
    set_.reset(new maco::RenderBatchSet(&rs_, 1));
    record_.buffer_set = set_.get();
    fields_.framework = &framework_;
    fields_.render_system = &rs_;
    fields_.committer = committer_.get();
    fields_.record = &record_;
    fields_.current_item = &batch_;
    // Streams: position at 0 (stride 12), normal at 1000, colour index at
    // 2000, texture coordinate at 3000, tangent at 4000 (their own strides
    // 8 and 16 for the last two).
    batch_.batch = vitrel::MakeSmart<maco::RenderBatch>();
    batch_.batch->ResizeStreams(5);
    // The offsets are all different, so a check on an offset also proves which record a vertex
    // input was bound to.
    const uint32_t offsets[5] = {0, 1000, 2000, 3000, 4000};
    const uint32_t strides[5] = {12, 12, 4, 8, 16};
    for (size_t i = 0; i < 5; ++i) {
      batch_.batch->streams[i].offset = offsets[i];
      batch_.batch->streams[i].stride = strides[i];
    }
    // Maps each attribute code to an index in `streams`. The layout goes through this map and
    // never assumes that a code equals its position.
    batch_.attributes = {{maco::kVectorAttrPosition, 0},
                         {maco::kVectorAttrNormal, 1},
                         {maco::kVectorAttrColorIndex, 2},
                         {maco::kVectorAttrTexcoord, 3},
                         {maco::kVectorAttrTangent, 4}};
    // First index 30, then 90 indexes, which make 90 / 3 = 30 triangles. The two values of 30 in
    // later checks are therefore different things: a first index and a primitive count.
    batch_.batch->ranges.push_back({vitrel::kPrimitiveTriangles, 30, 90});
    // Region sizes are in bytes. The 25 is deliberately no multiple of 12, so that the rounding
    // down of a region is covered: its last byte adds no triangle.
    batch_.index_sizes[0] = 120;
    batch_.index_sizes[1] = 60;
    batch_.index_sizes[2] = 25;
    batch_.index_sizes[3] = 12;
    batch_.material = vitrel::MakeSmart<maco::VectorComponentMaterial>();
    batch_.material->opacity = 0.8f;
    batch_.box[3] = batch_.box[4] = batch_.box[5] = 10.0;
  }
  // Undoes SetUp from the outside in. The framework is shut down last because the service table
  // and the user parameter still use it in the lines before.
  void TearDown() override {
    vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    user_->UninstallCullServices();
    user_->DetachFramework();
    framework_.Uninit();
  }

  // Lays the batch out with `effect` under `style` and returns the items.
  const std::vector<SmartPtr<vitrel::Renderer>>& LayOut(maco::RenderEffectBase* effect, maco::RenderStyle* style) {
    // The returned reference is to the committer's own vector, so the next LayOut call also
    // changes what an earlier result shows. Clearing it here keeps the item counts to a single
    // layout.
    committer_->items.clear();
    record_.render_style = style;
    // Enters at LayoutFields, so no LayoutParameter is needed. The cast relies on the effect
    // coming from one of the two vector-component creators.
    static_cast<maco::VectorComponentEffectBase*>(effect)->LayoutFields(&fields_);
    return committer_->items;
  }

  // Needs a renderer that has been laid out: neither the render command nor the geometry is
  // checked for null.
  static const vitrel::VertexStreamList& Streams(vitrel::Renderer* renderer) {
    return renderer->GetRenderCommand()->GetRenderGeometry()->Streams();
  }

  vitrel::Framework framework_;
  vitrel::testing_support::BareRenderSystem rs_;
  SmartPtr<CoreUserParameter> user_;
  SmartPtr<VectorTestTextures> textures_;
  std::unique_ptr<VectorTestCommitter> committer_;
  std::unique_ptr<maco::RenderBatchSet> set_;
  maco::TileBatchRecord record_;
  maco::EffectLayoutFields fields_;
  maco::VectorComponentBatch batch_;
};

// A textured focus mesh is drawn when the style has both of its textures. With either one missing,
// the layout returns before it commits anything.
TEST_F(VectorEffectTest, FocusBatchWithBothTexturesGetsTheFocusRenderer) {
  SmartPtr<maco::VectorComponentFocusRenderStyle> style = vitrel::MakeSmart<maco::VectorComponentFocusRenderStyle>();
  // The low byte of 0x1234, 0x34, is expected in bits 24 to 31 of the token's order, and the 9 in
  // its upper 32 bits.
  style->SetSortKey(0x1234, 9);
  style->stripe_height = 2.0f;
  style->stripe_index = 3;
  style->stripe_switch = 1;
  style->stripe_color = {0.1f, 0.2f, 0.3f, 0.9f};
  style->stripe_ratio = 0.25f;
  style->bottom_ratio = 0.5f;
  batch_.mesh_kind = maco::kVectorMeshTextured;
  batch_.material->has_model_matrix = true;
  batch_.material->model_matrix[10] = 3.0f;
  fields_.transform = kVectorTestTransform;
  const struct {
    const char* name;
    bool color;
    bool normal;
    size_t items;
  } cases[] = {
      {"both textures", true, true, 1}, {"no normal texture", true, false, 0}, {"no colour texture", false, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    style->color_texture = c.color ? vitrel::MakeSmart<vitrel::RefCounted>() : nullptr;
    style->normal_texture = c.normal ? vitrel::MakeSmart<vitrel::RefCounted>() : nullptr;
    // The creator returns a plain pointer to a new effect, and the smart pointer takes over that
    // reference. A new effect per case also means that no placeholder carries over.
    SmartPtr<maco::RenderEffectBase> effect(maco::CreateVectorComponentEffect(maco::kVectorComponentFocusSubtype),
                                            vitrel::AdoptRef());
    const auto& items = LayOut(effect.Get(), style.Get());
    ASSERT_EQ(items.size(), c.items);
    if (items.empty()) continue;
    auto* focus = dynamic_cast<maco::FocusHighlightRenderer*>(items[0].Get());
    ASSERT_NE(focus, nullptr);
    const vitrel::CommandToken& token = focus->GetCommandToken();
    // 124001 is below 1 << 24, so the key byte and the plan's order share the low word without
    // overlapping.
    EXPECT_EQ(token.order & 0xFFFFFFFF, (0x34ll << 24) | 124001);
    EXPECT_EQ(token.order >> 32, 9);
    EXPECT_EQ(static_cast<uint64_t>(token.key), style->GetSortKey());
    // Five bound streams: position (12), packed normal (8), colour index
    // (4), texture coordinate and tangent at their records' strides.
    const vitrel::VertexStreamList& streams = Streams(focus);
    ASSERT_EQ(streams.Count(), 5);
    const uint32_t offsets[5] = {0, 1000, 2000, 3000, 4000};
    // The normal has stride 8 here although its record says 12: the focus layout uses its own
    // packed-normal stride and takes just the offset from the record.
    const uint32_t strides[5] = {12, 8, 4, 8, 16};
    for (uint8_t i = 0; i < 5; ++i) {
      EXPECT_EQ(streams.Get(i).offset, offsets[i]) << int(i);
      EXPECT_EQ(streams.Get(i).stride, strides[i]) << int(i);
      EXPECT_EQ(streams.Get(i).buffer, set_->GetVertexBuffer()) << int(i);
    }
    // Draw part 0 from the first range; material matrix as model, the tile
    // transform as matrix B.
    const vitrel::DrawPart& part = focus->GetRenderCommand()->GetRenderGeometry()->Part(0);
    // The part holds a primitive count, so the 90 indexes of the range appear as 30.
    EXPECT_EQ(part.primitive_count, 30u);
    maco::FocusRendererState* state = focus->GetFocusState();
    EXPECT_FLOAT_EQ(state->height_scale_matrix[10], 3.0f);
    // The layout stores the tile transform unchanged in the MVP slot; the product with the view's
    // matrices is left to the renderer's Refresh.
    EXPECT_EQ(memcmp(state->mvp_matrix, kVectorTestTransform, sizeof kVectorTestTransform), 0);
    EXPECT_FLOAT_EQ(state->alpha_ratio, 0.8f);
    // The style gives the height in metres and the state holds world units: 2 * 6.698324 =
    // 13.396648.
    EXPECT_FLOAT_EQ(state->stripe_height, 2.0f * 6.698324f);
    EXPECT_FLOAT_EQ(state->stripe_index, 3.0f);
    EXPECT_FLOAT_EQ(state->stripe_color[2], 0.3f);
    // The style's stripe alpha of 0.9 does not reach the state, because the layout replaces it
    // with 0.
    EXPECT_FLOAT_EQ(state->stripe_color[3], 0.0f);
    EXPECT_FLOAT_EQ(state->bottom_ratio, 0.5f);
    // The focus plan leaves far fade off, so the set id keeps the value -1 that means none.
    EXPECT_EQ(focus->GetFarFadeSetId(), -1);
  }
  // No batch at all: the focus member does not even ask for the
  // placeholder.
  fields_.current_item = nullptr;
  // A new effect starts without a placeholder, so a null one after the layout shows that none was
  // acquired.
  SmartPtr<maco::RenderEffectBase> effect(maco::CreateVectorComponentEffect(maco::kVectorComponentFocusSubtype),
                                          vitrel::AdoptRef());
  EXPECT_TRUE(LayOut(effect.Get(), style.Get()).empty());
  EXPECT_EQ(static_cast<maco::VectorComponentEffectBase*>(effect.Get())->GetPlaceholder(), nullptr);
}

// A view whose texture component hands out no placeholder, or that has no
// texture component at all: the members make their own placeholder (one
// texel) and bind it in every texture slot of their technique, so that the
// draw is not refused for an empty slot. The texture is made once and kept.
TEST_F(VectorEffectTest, MembersWithoutAPlaceholderFromTheViewMakeTheirOwn) {
  SmartPtr<maco::VectorComponentRenderStyle> style = vitrel::MakeSmart<maco::VectorComponentRenderStyle>();
  // The number of textures that a placeholder plan binds. The focus plan, with its two textures,
  // is not covered here.
  constexpr size_t kPlaceholderSlots = 3;
  const struct {
    const char* name;
    bool component;
    bool lit_table;
  } cases[] = {
      {"component hands out none, plain", true, false},
      {"component hands out none, light", true, true},
      {"no texture component, plain", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake system for each case, so its texture list starts empty and a size of 1 means
    // exactly one texture made in this case.
    vitrel::geometry_fakes::FakeBufferRenderSystem textured;
    fields_.render_system = &textured;
    textures_->placeholder.Reset();
    if (!c.component) vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    SmartPtr<maco::RenderEffectBase> effect(
        c.lit_table ? maco::CreateVectorComponentLightEffect(300) : maco::CreateVectorComponentEffect(300),
        vitrel::AdoptRef());
    // The second layout uses the same effect, so the count of one texture also shows that the
    // first layout's placeholder is reused.
    for (int layout = 0; layout < 2; ++layout) {
      const auto& items = LayOut(effect.Get(), style.Get());
      ASSERT_EQ(items.size(), 1u);
      const std::vector<SmartPtr<vitrel::Texture>>& bound =
          items[0]->GetRenderCommand()->GetRenderGeometry()->Part(0).textures;
      ASSERT_EQ(bound.size(), kPlaceholderSlots);
      ASSERT_EQ(textured.textures.size(), 1u) << "made once, on the first layout";
      for (const auto& texture : bound) EXPECT_EQ(texture.Get(), textured.textures[0]);
    }
    auto* own = dynamic_cast<vitrel::TextureResource*>(
        static_cast<maco::VectorComponentEffectBase*>(effect.Get())->GetPlaceholder());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetTexture().Get(), textured.textures[0]);
    // The effect lets go of its placeholder while the system that made the texture still exists.
    // The fields then return to the shared system, since `textured` ends with this pass of the
    // loop.
    effect.Reset();
    fields_.render_system = &rs_;
    if (!c.component) {
      // Put back for the next case and for TearDown, which removes the component again.
      ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kTextureManagerComponentKey, textures_.Get()));
    }
  }
}

// One row per member and situation. Subtype 300 matches no special case in either creator and
// gives the default member, and 302 in the plain table does the same, because that table singles
// out the focus subtype alone.
TEST_F(VectorEffectTest, MembersChooseRendererOrderAndModelMatrix) {
  SmartPtr<maco::VectorComponentRenderStyle> style = vitrel::MakeSmart<maco::VectorComponentRenderStyle>();
  style->SetHeightScale(0.5f);
  const struct {
    const char* name;
    bool lit_table;
    int32_t subtype;
    uint8_t unlit;
    bool transform;
    bool lit_renderer;
    int32_t order;
    // 0.5 is the style's height scale, 2 is entry 10 of the tile transform, and 1 is the identity
    // that remains when a member uses the material's matrix and the material has none.
    float model_z;  // model matrix [10]
  } cases[] = {
      {"plain ignores the transform", false, 300, 0, true, false, 132002, 0.5f},
      {"plain", false, 302, 0, false, false, 132002, 0.5f},
      {"light with transform", true, 300, 0, true, true, 132001, 2.0f},
      {"light without transform", true, 300, 0, false, true, 132001, 0.5f},
      {"light, unlit material", true, 300, 1, false, false, 132001, 0.5f},
      {"focus, plain mesh", false, 301, 0, false, false, 124001, 1.0f},
      {"focus light, plain mesh", true, 301, 0, false, true, 124002, 1.0f},
      {"window, plain mesh", true, 302, 0, false, true, 123002, 0.5f},
      {"multi-colour, plain mesh", true, 303, 0, true, true, 132003, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    batch_.material->unlit = c.unlit;
    fields_.transform = c.transform ? kVectorTestTransform : nullptr;
    SmartPtr<maco::RenderEffectBase> effect(
        c.lit_table ? maco::CreateVectorComponentLightEffect(c.subtype) : maco::CreateVectorComponentEffect(c.subtype),
        vitrel::AdoptRef());
    const auto& items = LayOut(effect.Get(), style.Get());
    ASSERT_EQ(items.size(), 1u);
    vitrel::Renderer* item = items[0].Get();
    EXPECT_EQ(dynamic_cast<maco::LitBatchRenderer*>(item) != nullptr, c.lit_renderer);
    // No sort key is set on this style, so the low word is expected to hold the plan's order
    // alone.
    EXPECT_EQ(item->GetCommandToken().order & 0xFFFFFFFF, c.order);
    const float* model = c.lit_renderer
                             ? static_cast<maco::LitBatchRenderer*>(item)->GetBatchState()->height_scale_matrix
                             : static_cast<maco::BatchRenderer*>(item)->GetBatchState()->height_scale_matrix;
    EXPECT_FLOAT_EQ(model[10], c.model_z);
    // Constant texture coordinate and tangent streams; the batch renderer's
    // one range covers the index regions: (120 + 60) / 12 + 25 / 12 + 12 /
    // 12 = 18 triangles from the first range's first index.
    const vitrel::VertexStreamList& streams = Streams(item);
    // A null buffer marks an input fed by a constant, whose value is then read from the stream's
    // element.
    EXPECT_EQ(streams.Get(3).buffer, nullptr);
    float tangent[4];
    memcpy(tangent, streams.Get(4).element, sizeof tangent);
    EXPECT_FLOAT_EQ(tangent[0], 1.0f);
    auto* carrier = dynamic_cast<maco::BatchRangeCarrier*>(item);
    ASSERT_NE(carrier, nullptr);
    ASSERT_EQ(carrier->RangeLists().size(), 1u);
    EXPECT_EQ(carrier->RangeLists()[0][0].first, 30u);
    // 18 triangles give 54 indexes, not the 90 of the batch's first range: the range list takes
    // its count from the index regions and just its start from that range.
    EXPECT_EQ(carrier->RangeLists()[0][0].count, 18u * 3);
  }
}

TEST_F(VectorEffectTest, MultiColourWallsGiveNoItemAndSeeThroughClearsBits) {
  SmartPtr<maco::VectorComponentMultiColorRenderStyle> style =
      vitrel::MakeSmart<maco::VectorComponentMultiColorRenderStyle>();
  // 0x100 and 0x10000 are the bits that see-through clears. 0x1000 is there to show that the
  // clearing leaves other style bits alone.
  style->SetFlags(0x100 | 0x10000 | 0x1000);
  SmartPtr<maco::RenderEffectBase> effect(
      maco::CreateVectorComponentLightEffect(maco::kVectorComponentMultiColorSubtype), vitrel::AdoptRef());
  batch_.mesh_kind = maco::kVectorMeshTextured;
  // A textured mesh takes the wall path, where the member has no renderer to offer, so nothing is
  // committed.
  EXPECT_TRUE(LayOut(effect.Get(), style.Get()).empty());

  batch_.mesh_kind = maco::kVectorMeshPlain;
  const struct {
    bool b226;
    float opacity;
    // Both conditions are needed for clearing: see-through has to be on and the opacity below the
    // limit. 0.4 is below it and 0.5 is not; with see-through off, even 0.4 keeps the bits.
    uint32_t kept;
  } cases[] = {{true, 0.4f, 0u}, {true, 0.5f, 0x10100u}, {false, 0.4f, 0x10100u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b226 << " " << c.opacity);
    framework_.GetStateMachine()->SetBool(maco::kVectorBoolSeeThrough, c.b226);
    batch_.material->opacity = c.opacity;
    const auto& items = LayOut(effect.Get(), style.Get());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetFlagWord() & 0x10100u, c.kept);
    EXPECT_NE(items[0]->GetFlagWord() & 0x1000u, 0u) << "other style bits stay";
  }
}

TEST_F(VectorEffectTest, WindowWallsBindThreeWindowTextures) {
  SmartPtr<maco::VectorComponentWindowRenderStyle> style = vitrel::MakeSmart<maco::VectorComponentWindowRenderStyle>();
  style->window_scale = 4.0f;
  style->window_color = {0.9f, 0.8f, 0.7f, 1.0f};
  SmartPtr<maco::RenderEffectBase> effect(maco::CreateVectorComponentLightEffect(maco::kVectorComponentWindowSubtype),
                                          vitrel::AdoptRef());
  // A kind that is neither plain nor named here: the window member sends everything except the
  // plain kind to its wall path.
  batch_.mesh_kind = 2;
  batch_.emissive = 1;
  for (bool third : {true, false}) {
    SCOPED_TRACE(third);
    for (int i = 0; i < 3; ++i) style->window_textures[i] = vitrel::MakeSmart<vitrel::RefCounted>();
    // The wall is still drawn without its third texture. The last entry of the vector parameter
    // reports the absence.
    if (!third) style->window_textures[2].Reset();
    const auto& items = LayOut(effect.Get(), style.Get());
    ASSERT_EQ(items.size(), 1u);
    auto* wall = dynamic_cast<maco::VectorWindowWallRenderer*>(items[0].Get());
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->GetCommandToken().order & 0xFFFFFFFF, 123001);
    EXPECT_FLOAT_EQ(wall->vec_param[0], 2.5f);
    EXPECT_FLOAT_EQ(wall->vec_param[1], 4.0f);
    EXPECT_FLOAT_EQ(wall->vec_param[2], 20.0f);
    EXPECT_FLOAT_EQ(wall->vec_param[3], third ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(wall->color[0], 0.9f);
    EXPECT_FLOAT_EQ(wall->emission, 1.0f);
    EXPECT_NE(wall->GetFlagWord() & maco::kVectorFlagEmissive, 0u);
    // Position (12), texture coordinate (8), tangent (12), packed normal (8).
    const vitrel::VertexStreamList& streams = Streams(wall);
    // The wall layout numbers its inputs differently from the standard one, with the normal last.
    // The offsets still follow the records, while the tangent stride is 12 and not the record's
    // 16.
    const uint32_t offsets[4] = {0, 3000, 4000, 1000};
    const uint32_t strides[4] = {12, 8, 12, 8};
    for (uint8_t i = 0; i < 4; ++i) {
      EXPECT_EQ(streams.Get(i).offset, offsets[i]) << int(i);
      EXPECT_EQ(streams.Get(i).stride, strides[i]) << int(i);
    }
  }
  // A plain mesh of the window member: the window colour takes colours 0
  // to 3.
  batch_.mesh_kind = maco::kVectorMeshPlain;
  batch_.material->has_window_color = true;
  batch_.material->window_color = {0.1f, 0.2f, 0.3f, 0.4f};
  const auto& items = LayOut(effect.Get(), style.Get());
  ASSERT_EQ(items.size(), 1u);
  const maco::LitBatchRendererState* state = static_cast<maco::LitBatchRenderer*>(items[0].Get())->GetBatchState();
  // Entry 3 is the last one the window colour replaces. Entry 4 keeps the style's own colour,
  // which is 0 here.
  EXPECT_FLOAT_EQ(state->sub_key_colors[3][2], 0.3f);
  EXPECT_FLOAT_EQ(state->sub_key_colors[4][2], 0.0f);
}

TEST_F(VectorEffectTest, FarFadeSetAndMissingInputs) {
  SmartPtr<maco::VectorComponentRenderStyle> style = vitrel::MakeSmart<maco::VectorComponentRenderStyle>();
  KeyedRecordB keyed;
  // The far-fade lookup takes two steps: content type 4 leads to 40, and 40 leads to set 7.
  keyed.firstStep[4] = 40;
  keyed.secondStep[40] = 7;
  user_->GetViewTables().SetKeyedRecordB(keyed);
  record_.content_type = 4;
  SmartPtr<maco::RenderEffectBase> effect(maco::CreateVectorComponentEffect(300), vitrel::AdoptRef());
  // The second case has a content type without an entry, and the third switches the lookup off
  // through the record's flag. Both give -1.
  const struct {
    uint8_t flag;
    int32_t content;
    int32_t set;
  } cases[] = {{1, 4, 7}, {1, 5, -1}, {0, 4, -1}};
  for (const auto& c : cases) {
    record_.content_type_flag = c.flag;
    record_.content_type = c.content;
    const auto& items = LayOut(effect.Get(), style.Get());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(static_cast<maco::EffectRenderer*>(items[0].Get())->GetFarFadeSetId(), c.set);
  }
  // A missing attribute code is entered with index 0 (the position
  // record).
  batch_.attributes.erase(maco::kVectorAttrColorIndex);
  const auto& items = LayOut(effect.Get(), style.Get());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(batch_.attributes.at(maco::kVectorAttrColorIndex), 0u);
  EXPECT_EQ(Streams(items[0].Get()).Get(2).offset, 0u);
  // Four layouts have run with the same effect by now, yet the component was asked once.
  EXPECT_EQ(textures_->asked, 1) << "the placeholder is kept";
  // No material, no batch, or no draw range: nothing.
  batch_.material.Reset();
  EXPECT_TRUE(LayOut(effect.Get(), style.Get()).empty());
  // The material is restored before the ranges are cleared, so that each check has a single
  // missing input to blame.
  batch_.material = vitrel::MakeSmart<maco::VectorComponentMaterial>();
  batch_.batch->ranges.clear();
  EXPECT_TRUE(LayOut(effect.Get(), style.Get()).empty());
  fields_.current_item = nullptr;
  EXPECT_TRUE(LayOut(effect.Get(), style.Get()).empty());
}

}  // namespace
