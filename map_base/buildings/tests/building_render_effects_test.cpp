// The building render effects over a real batch mesh: layout attempts per
// hide state, presets, flags, colours, the draw order, the material table
// and the unlit effect's pass kind.
#include "map_base/buildings/building_render_effects.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <vector>

#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_creators.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/core/style/style_object.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/system/render_geometry.h"

namespace {

using batch_mesh_test::Fan;
using batch_mesh_test::MakeRecord;
using maco::BuildingTileBatchMesh;
using vitrel::SmartPtr;

// Stands in for the render queue. It keeps one reference per committed renderer, in commit order,
// so a test can look at what a layout gave. While a renderer sits in items it counts as held,
// which is why tests clear items before they expect an effect to lay the same renderer out again.
class EffectTestCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit EffectTestCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

// A style record with nothing below it: each sub-style lookup answers null, so the mesh is styled
// from the record alone.
class EffectTestStyleRecord : public maco::StyleObject {
 public:
  maco::StyleObject* LookupSubStyle(int32_t) override { return nullptr; }
};

// Answers each lookup with the same record, whatever is asked, so MakeMesh can style any mesh kind
// without style data.
class EffectTestStyles : public maco::BuildingStyleService {
 public:
  SmartPtr<maco::StyleObject> FindRecord(int32_t, int32_t level, int32_t, int32_t* own) override {
    *own = level;
    return record;
  }
  int32_t GetValue(int32_t) override { return 0; }
  SmartPtr<maco::StyleObject> record = vitrel::MakeSmart<EffectTestStyleRecord>();
};

// Loads no textures: a request gives null, and a placeholder request gives one shared object and
// notes its index. The asked list therefore shows both which placeholder an effect wanted and how
// many times it asked.
class EffectTestTextures : public maco::TextureManagerComponent {
 public:
  SmartPtr<vitrel::RefCounted> RequestTexture(int32_t, const maco::TextureRequest&) override { return nullptr; }
  bool HasSourceData(const vitrel::RefCounted*) override { return true; }
  SmartPtr<vitrel::RefCounted> GetPlaceholderTexture(int32_t n) override {
    asked.push_back(n);
    return placeholder;
  }
  SmartPtr<vitrel::RefCounted> placeholder = vitrel::MakeSmart<vitrel::RefCounted>();
  std::vector<int32_t> asked;
};

// Holds one batch entry and the parameter block that points at it. A test fills records_, calls
// MakeMesh, changes the style, scene, record or entry, then runs LayoutFields on an effect and
// reads the committer's items. The fields hold addresses of members, so a change made between two
// layouts is seen by the second without refilling anything.
class BuildingEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    textures_ = vitrel::MakeSmart<EffectTestTextures>();
    // The effects find the texture manager through the framework's service table. It is added by
    // raw pointer here while textures_ holds the reference, and TearDown takes it out before the
    // framework is shut down.
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kTextureManagerComponentKey, textures_.Get()));
    committer_.reset(new EffectTestCommitter(&framework_));
    style_ = vitrel::MakeSmart<maco::BuildingRenderStyle>();
    // Normal colours are 0.5 and fade colours 0.25, so a single red value in a renderer tells
    // which of the two arrays the layout read.
    for (maco::RgbaColor& color : style_->colors) color = {0.5f, 0.5f, 0.5f, 1.0f};
    for (maco::RgbaColor& color : style_->fade_colors) color = {0.25f, 0.25f, 0.25f, 1.0f};
    // Both numbers come back in the draw order test: the low byte of 0x1234 and the whole of 77
    // end up in the command token's order.
    style_->SetSortKey(0x1234, 77);
    scene_.SetDetailFlag(true);
    record_.render_style = style_.Get();
    record_.grid_key = 0x0001000200030004ull;
    record_.scene_state = &scene_;
    fields_.framework = &framework_;
    fields_.render_system = &rs_;
    fields_.committer = committer_.get();
    fields_.record = &record_;
    fields_.current_item = &entry_;
    // With these values a fade out runs from alpha 1 down to 0.2 over 400 ms, a drop of 0.8. A
    // quarter of the time, 100 ms, takes off 0.2.
    fade_.hidden_alpha = 0.2f;
    fade_.fade_out_ms = 400;
    fade_.fade_in_ms = 400;
    fade_.fade_in_delay_ms = 200;
  }
  void TearDown() override {
    vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    framework_.Uninit();
  }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  // A mesh of `kind` over the records in a tile buffer set, styled, in the
  // batch entry.
  void MakeMesh(int32_t kind) {
    // The steps depend on one another: the kind picks the part sets, the records fill the mesh,
    // parsing makes the data whose size sets the buffers, and only then can geometry be created in
    // them and styled. records_ must be filled before the call, as the mesh is built from what it
    // holds at that moment.
    auto mesh = vitrel::MakeSmart<BuildingTileBatchMesh>();
    mesh->SetRenderBatch(vitrel::MakeSmart<maco::RenderBatch>().Get());
    mesh->SetKind(kind);
    BuildingTileBatchMesh::PartSetsOfKind(kind, &primary_, &secondary_);
    mesh->SetPartSets(&primary_, &secondary_);
    std::vector<maco::BuildingTileRecord*> group;
    for (auto& record : records_) group.push_back(record.Get());
    mesh->FillFromRecords(nullptr, group);
    // A failed ASSERT returns from this helper only, not from the test that called it. entry_.mesh
    // is set on the last line, so after a failure here the entry still has the mesh it had before.
    ASSERT_TRUE(mesh->ParserBatch());
    set_.reset(new maco::RenderBatchSet(&rs_, 1));
    // Both sizes start at zero and are filled in by the mesh, so the two buffers are made just
    // large enough for this mesh. A test that needs more geometry adds records and needs no change
    // here.
    uint32_t vertex_bytes = 0;
    uint32_t index_bytes = 0;
    mesh->AddMemoryUsage(&vertex_bytes, &index_bytes);
    ASSERT_TRUE(set_->BuildVertexBuffers({vertex_bytes, vitrel::kBufferUsageGpuStatic, 1}, true));
    ASSERT_TRUE(set_->BuildIndexBuffers({index_bytes, vitrel::kBufferUsageGpuStatic, 4, 1}, true));
    maco::BuildingCreateParam create;
    create.buffer_set = set_.get();
    create.immediate = true;
    mesh->CreateGeometry(create);
    maco::BuildingStyleParam style;
    style.styles = &styles_;
    ASSERT_TRUE(mesh->ApplyStyle(style));
    record_.buffer_set = set_.get();
    // The entry takes its own reference, so the mesh outlives this function's local pointer.
    // Layouts reach it through fields_.current_item.
    entry_.mesh = mesh;
  }

  // Three roofs (kind 0 mesh); buildings 0 and 1 fade out from 1000 and
  // 1200 ms (two hide states; at 1400 ms alphas 0.2 and 0.6).
  void ThreeRoofsTwoFading() {
    for (int32_t i = 0; i < 3; ++i) records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, static_cast<float>(i)));
    MakeMesh(maco::kBuildingMeshRoofs);
    // One frame with all three roofs visible comes first, so the fades written below start from
    // buildings that were already shown.
    Frame(1000);
    for (uint32_t m = 0; m < 2; ++m) {
      maco::BuildingBatchModel* model = entry_.mesh->GetModels()[m];
      model->hidden = true;
      model->fade_state = maco::kBuildingFadeStateFade;
      // Building 0 starts at 1000 and has used its full 400 ms at 1400, so it stands at the hidden
      // alpha 0.2. Building 1 starts at 1200 and is halfway at 1400: 1 - 0.5 * 0.8 = 0.6. The
      // different starts are what give two hide states and not one.
      model->fade_start_ms = 1000 + 200 * m;
      model->change_time_ms = model->fade_start_ms;
    }
    Frame(1200);
    Frame(1400);
    ASSERT_EQ(entry_.mesh->GetHideStates().size(), 2u);
  }

  // Moves the mesh to time `now`, target first and then the visibility that follows it. The fade
  // settings are copied in on each call, so a test can change fade_ and have the next frame use
  // the new values.
  void Frame(int64_t now) {
    maco::BuildingVisibilityParam param;
    param.states = states();
    param.render_system = &rs_;
    param.fade = fade_;
    param.scene_state = &scene_;
    param.now_ms = now;
    param.immediate = true;
    entry_.mesh->UpdateTargetVisibility();
    entry_.mesh->UpdateVisibility(param);
  }

  // Gives null when the item is not a lit renderer. The index is not checked, so callers assert
  // the item count first. The pointer is raw and holds no reference, so it is good only while the
  // committer, the entry or the test still holds the renderer.
  maco::LitBatchRenderer* Lit(size_t i) { return dynamic_cast<maco::LitBatchRenderer*>(committer_->items[i].Get()); }

  // Declared before the members that take its address, and so destroyed after them, because
  // members are destroyed in reverse order. Keep it ahead of committer_, which is built on a
  // pointer to it.
  vitrel::Framework framework_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  SmartPtr<EffectTestTextures> textures_;
  std::unique_ptr<EffectTestCommitter> committer_;
  SmartPtr<maco::BuildingRenderStyle> style_;
  maco::BuildingSceneState scene_;
  maco::TileBatchRecord record_;
  maco::EffectLayoutFields fields_;
  maco::BuildingBatchEntry entry_;
  std::vector<SmartPtr<maco::BuildingTileRecord>> records_;
  maco::BuildingPartSet primary_;
  maco::BuildingPartSet secondary_;
  std::unique_ptr<maco::RenderBatchSet> set_;
  EffectTestStyles styles_;
  maco::BuildingFadeSettings fade_;
};

TEST_F(BuildingEffectTest, TwoHideStatesGiveElevenAttemptsAndOneItemPerDrawnPart) {
  ThreeRoofsTwoFading();
  SmartPtr<maco::BuildingLightRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
  effect->LayoutFields(&fields_);
  // Attempts are counted whether or not they give an item: 11 attempts leave three items here, and
  // the next test has the same 11 with a single item.
  EXPECT_EQ(effect->GetLastAttemptCount(), 11);
  // The batch and the roof part of each fading building: parts without
  // bytes give none.
  ASSERT_EQ(committer_->items.size(), 3u);
  EXPECT_EQ(effect->GetPlaceholder(), textures_->placeholder.Get());
  // The whole list is compared, so this also checks that the placeholder was asked for once in the
  // layout and not once per attempt.
  EXPECT_EQ(textures_->asked, std::vector<int32_t>{0});

  maco::LitBatchRenderer* batch = Lit(0);
  ASSERT_NE(batch, nullptr);
  // The batch is the third, visible roof. SetUp turned the detail flag on, which gives the detail
  // depth preset, and its colours have alpha 1, so it stays opaque.
  EXPECT_EQ(batch->GetStateDescr().GetDepthStencilPreset(), maco::kBuildingDepthDetail);
  EXPECT_EQ(batch->GetStateDescr().GetBlendPreset(), maco::kBuildingBlendOpaque);
  EXPECT_EQ(batch->GetStateDescr().GetRasterizerPreset(), maco::kBuildingRasterizerPreset);
  EXPECT_FLOAT_EQ(batch->GetBatchState()->sub_key_colors[0][0], 0.5f);
  // The batch draws with the index buffer of the shared set, while the fading buildings below draw
  // from the mesh's full copy. Their ranges are offsets into that copy and would pick other
  // triangles in the shared buffer.
  EXPECT_EQ(batch->GetRenderCommand()->GetRenderGeometry()->Indices().GetBuffer(), set_->GetIndexBuffer());

  // Each fading building: its own range in the full copy, blended, with
  // the fade colours and its alpha in colours 0 to 3.
  const float alphas[2] = {0.2f, 0.6f};
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    maco::LitBatchRenderer* fading = Lit(i);
    ASSERT_NE(fading, nullptr);
    // Fading buildings get depth preset 1 even though the detail flag is on, unlike the batch
    // above.
    EXPECT_EQ(fading->GetStateDescr().GetDepthStencilPreset(), 1);
    EXPECT_EQ(fading->GetStateDescr().GetBlendPreset(), maco::kBuildingBlendAlpha);
    const maco::LitBatchRendererState* state = fading->GetBatchState();
    // Red 0.25 can come only from the fade colours, since the normal ones are 0.5.
    EXPECT_FLOAT_EQ(state->sub_key_colors[0][0], 0.25f);
    // Hash-map order: match the alpha to the range's model.
    const uint32_t first = fading->RangeLists()[0][0].first;
    EXPECT_EQ(fading->RangeLists()[0][0].count, 3u);
    // Each roof has three indices, so building 0 starts at 0 and building 1 at 3. Dividing by 3
    // gives the model number: 0 / 3 picks alpha 0.2 and 3 / 3 picks 0.6.
    EXPECT_FLOAT_EQ(state->sub_key_colors[1][3], alphas[first / 3]);
    EXPECT_FLOAT_EQ(state->sub_key_colors[3][3], alphas[first / 3]);
    // Colour 4 lies past the four that take the building's alpha, so it keeps the style's own 1.0.
    EXPECT_FLOAT_EQ(state->sub_key_colors[4][3], 1.0f);
    EXPECT_EQ(fading->GetRenderCommand()->GetRenderGeometry()->Indices().GetBuffer(),
              entry_.mesh->GetFullCopy()->GetIndexBuffer());
  }
}

TEST_F(BuildingEffectTest, ANearlyTransparentFadingBuildingIsNotDrawn) {
  ThreeRoofsTwoFading();
  // The helper ended its frames with hidden alpha 0.2, so the lower value needs a new frame to
  // take hold. At 5000 ms both fades, due to end at 1400 and 1600, are long over, and both
  // buildings stand at 0.005. Only the batch is left to commit.
  fade_.hidden_alpha = 0.005f;
  Frame(5000);
  SmartPtr<maco::BuildingLightRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
  effect->LayoutFields(&fields_);
  EXPECT_EQ(effect->GetLastAttemptCount(), 11);
  EXPECT_EQ(committer_->items.size(), 1u);
}

TEST_F(BuildingEffectTest, DepthPresetsFollowDetailPassAndHideState) {
  // Walls (kind 1) so that the pass byte still lays the batch out.
  records_.push_back(MakeRecord(0, {Fan(0, 4)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshWalls);
  // Each row gives the detail flag and pass byte, then the expected presets. Detail moves the
  // depth preset (7 or 6 against 0) and leaves the blend alone. The pass byte moves the blend from
  // 0 to 1, and the depth only when detail is on.
  const struct {
    bool detail;
    uint8_t pass;
    int32_t depth;
    int32_t blend;
  } cases[] = {{true, 0, 7, 0}, {true, 1, 6, 1}, {false, 0, 0, 0}, {false, 1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "detail " << c.detail << " pass " << int(c.pass));
    // Without this the items of the last case would stay in the list, the count below would be
    // wrong, and Lit(0) would still read the first case.
    committer_->items.clear();
    scene_.SetDetailFlag(c.detail);
    record_.pass = c.pass;
    SmartPtr<maco::BuildingLightRenderEffectGeneral> effect =
        vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    EXPECT_EQ(Lit(0)->GetStateDescr().GetDepthStencilPreset(), c.depth);
    EXPECT_EQ(Lit(0)->GetStateDescr().GetBlendPreset(), c.blend);
  }
  // The unlit effect: with the detail flag its batch writes depth as the
  // lit batch does (7: less-or-equal, write on), else 0.
  for (bool detail : {true, false}) {
    // record_.pass is still 1 from the last row above, so the unlit presets checked here are those
    // of a record with the pass byte set. The lit effect would give 6 for that pass with detail
    // on, where the unlit one gives the same 7 as pass 0.
    committer_->items.clear();
    scene_.SetDetailFlag(detail);
    SmartPtr<maco::BuildingRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingRenderEffectGeneral>();
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    EXPECT_EQ(committer_->items[0]->GetStateDescr().GetDepthStencilPreset(), detail ? maco::kBuildingDepthDetail : 0);
  }
}

TEST_F(BuildingEffectTest, ThePassByteLaysOutOnlyTheWallsMesh) {
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshRoofs);
  // A roofs mesh with the pass byte set yields no item, where the walls mesh of the test before
  // yields one for the same byte.
  record_.pass = 1;
  SmartPtr<maco::BuildingLightRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
  effect->LayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
  // No mesh at all: nothing either.
  entry_.mesh.Reset();
  // The same effect runs again after the entry has lost its mesh, so this also covers an effect
  // that still has state from an earlier layout.
  effect->LayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
}

TEST_F(BuildingEffectTest, LowOpacityClearsTheLightBitsAndTheItemIsStillCommitted) {
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshRoofs);
  style_->SetFlags(maco::kBuildingFlagsCleared | 0x3);
  // The cut lies above 0.04 and no higher than 0.05: the first loses its light bits and the second
  // keeps them. Blending is a separate question, as both still blend, and only the full opacity of
  // the last row is drawn opaque.
  const struct {
    float opacity;
    uint32_t bits;
    int32_t blend;
  } cases[] = {{0.04f, 0u, maco::kBuildingBlendAlpha},
               {0.05f, maco::kBuildingFlagsCleared, maco::kBuildingBlendAlpha},
               {1.0f, maco::kBuildingFlagsCleared, maco::kBuildingBlendOpaque}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    committer_->items.clear();
    style_->opacity = c.opacity;
    SmartPtr<maco::BuildingLightRenderEffectGeneral> effect =
        vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    EXPECT_EQ(Lit(0)->GetFlagWord() & maco::kBuildingFlagsCleared, c.bits);
    EXPECT_FLOAT_EQ(Lit(0)->GetBatchState()->alpha_ratio, c.opacity);
    EXPECT_EQ(Lit(0)->GetStateDescr().GetBlendPreset(), c.blend);
  }
}

// What a layout leaves in a lit renderer, field by field.
void ExpectSameLayout(maco::LitBatchRenderer* kept, maco::LitBatchRenderer* fresh) {
  EXPECT_EQ(kept->GetFlagWord(), fresh->GetFlagWord());
  const vitrel::RendererPipelineState& a = kept->PipelineState();
  const vitrel::RendererPipelineState& b = fresh->PipelineState();
  EXPECT_EQ(a.lighting, b.lighting);
  EXPECT_EQ(a.enabled, b.enabled);
  EXPECT_EQ(a.culled, b.culled);
  EXPECT_EQ(a.light_mask, b.light_mask);
  EXPECT_EQ(a.fog_index, b.fog_index);
  EXPECT_FLOAT_EQ(a.reflection_strength, b.reflection_strength);
  EXPECT_FLOAT_EQ(a.reflection_height, b.reflection_height);
  EXPECT_FLOAT_EQ(a.light_value, b.light_value);
  EXPECT_EQ(kept->GetStateDescr().GetTechniqueId(), fresh->GetStateDescr().GetTechniqueId());
  EXPECT_EQ(kept->GetStateDescr().GetBlendPreset(), fresh->GetStateDescr().GetBlendPreset());
  EXPECT_EQ(kept->GetStateDescr().GetDepthStencilPreset(), fresh->GetStateDescr().GetDepthStencilPreset());
  EXPECT_EQ(kept->GetSelectionWord(), fresh->GetSelectionWord());
  EXPECT_EQ(kept->GetCommandToken().order, fresh->GetCommandToken().order);
  const auto& lists = kept->RangeLists();
  // These are ASSERTs because the loops below index both sides by the kept renderer's sizes. With
  // unequal sizes they would read past the end of the fresh lists.
  ASSERT_EQ(lists.size(), fresh->RangeLists().size());
  for (size_t i = 0; i < lists.size(); ++i) {
    ASSERT_EQ(lists[i].size(), fresh->RangeLists()[i].size()) << "list " << i;
    for (size_t j = 0; j < lists[i].size(); ++j) {
      EXPECT_EQ(lists[i][j].first, fresh->RangeLists()[i][j].first);
      EXPECT_EQ(lists[i][j].count, fresh->RangeLists()[i][j].count);
    }
  }
  // Two coordinates stand for the box, one from each corner, so a stale minimum or a stale maximum
  // shows up.
  const vitrel::AABBox3d& box = kept->GetBoundingBox();
  EXPECT_EQ(box.minimum.x, fresh->GetBoundingBox().minimum.x);
  EXPECT_EQ(box.maximum.z, fresh->GetBoundingBox().maximum.z);
  const vitrel::RenderGeometry* geometry = kept->GetRenderCommand()->GetRenderGeometry();
  const vitrel::RenderGeometry* fresh_geometry = fresh->GetRenderCommand()->GetRenderGeometry();
  EXPECT_EQ(geometry->Indices().GetBuffer(), fresh_geometry->Indices().GetBuffer());
  EXPECT_EQ(geometry->Part(0).textures.size(), fresh_geometry->Part(0).textures.size());
  // Checks whether a texture coordinate buffer is bound, not which one.
  EXPECT_EQ(geometry->Streams().Get(3).buffer != nullptr, fresh_geometry->Streams().Get(3).buffer != nullptr);
  const maco::LitBatchRendererState* x = kept->GetBatchState();
  const maco::LitBatchRendererState* y = fresh->GetBatchState();
  // The arrays are compared as bytes, which is stricter than a float comparison: 0.0 and -0.0
  // would count as different. Both renderers are laid out from the same input, so exact equality
  // is expected.
  EXPECT_EQ(memcmp(x->world_matrix, y->world_matrix, sizeof x->world_matrix), 0);
  EXPECT_EQ(memcmp(x->mvp_matrix, y->mvp_matrix, sizeof x->mvp_matrix), 0);
  EXPECT_EQ(memcmp(x->light_material, y->light_material, sizeof x->light_material), 0);
  EXPECT_EQ(memcmp(x->sub_key_colors, y->sub_key_colors, sizeof x->sub_key_colors), 0);
  EXPECT_EQ(memcmp(x->height_scale_matrix, y->height_scale_matrix, sizeof x->height_scale_matrix), 0);
  EXPECT_EQ(memcmp(x->rim_color, y->rim_color, sizeof x->rim_color), 0);
  EXPECT_FLOAT_EQ(x->alpha_ratio, y->alpha_ratio);
  EXPECT_FLOAT_EQ(x->normal_map_switch, y->normal_map_switch);
  EXPECT_FLOAT_EQ(x->wall_color_texture_switch, y->wall_color_texture_switch);
  EXPECT_FLOAT_EQ(x->normal_z, y->normal_z);
}

// The effect keeps each draw's renderer for the next layout once nothing
// else holds it, and lays it out again over what its last layout and its
// draw (the pipeline's pass in the technique key, its culling, the
// selection) left: after each change it holds what a new renderer of a
// fresh effect holds.
TEST_F(BuildingEffectTest, AKeptRendererFollowsEachChangeAsANewRendererDoes) {
  records_.push_back(MakeRecord(0, {Fan(0, 4)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshWalls);
  SmartPtr<maco::LightShadowStyle> light = vitrel::MakeSmart<maco::LightShadowStyle>();
  light->SetLightLayerMask(0x6);
  light->SetReflectionIntensity(0.7f);
  light->SetMetallic(0.3f);
  float transform[16] = {};
  // Elements 0, 5, 10 and 15 form the diagonal, so this is an identity matrix times 2, and it
  // differs from the layout without a transform. fields_ keeps only its address, so the array must
  // live through the layouts that use it.
  for (int i = 0; i < 4; ++i) transform[i * 5] = 2.0f;
  const uint32_t kStyleFlags = maco::kBuildingFlagsCleared | 0x3;
  // In each case `before` switches something on for the first layout and `after` takes it away for
  // the second. A layout that writes a field only when its source is present would leave the old
  // value in the kept renderer, and the comparison with a fresh one would show it.
  const struct {
    const char* name;
    std::function<void()> before;
    std::function<void()> after;
  } cases[] = {
      {"style flags dropped", [&] { style_->SetFlags(kStyleFlags | 0x200); }, [&] { style_->SetFlags(kStyleFlags); }},
      {"light style removed",
       [&] {
         style_->SetLightStyle(light.Get());
         style_->SetFlags(kStyleFlags);
       },
       [&] {
         style_->SetLightStyle(nullptr);
         // The flags are written after the light style in both steps, so the flag word starts from
         // kStyleFlags whatever setting or removing the light style does to it.
         style_->SetFlags(kStyleFlags);
       }},
      {"pass byte cleared", [&] { record_.pass = 1; }, [&] { record_.pass = 0; }},
      {"nearly transparent, then opaque", [&] { style_->opacity = 0.01f; }, [&] { style_->opacity = 1.0f; }},
      {"wall textures removed",
       [&] {
         style_->texture_mode = 1;
         style_->textures[0] = vitrel::MakeSmart<vitrel::RefCounted>();
         style_->color_texture_flag = 1;
       },
       [&] {
         style_->texture_mode = 0;
         style_->textures[0] = nullptr;
       }},
      {"own ranges dropped",
       [&] {
         entry_.ranges = {{{vitrel::kPrimitiveTriangles, 0, 3}}, {}};
       },
       [&] { entry_.ranges.clear(); }},
      {"own bounds dropped",
       [&] {
         entry_.has_bounds = true;
         // The first three values are the minimum corner and the last three the maximum, giving a
         // cube from -5 to 5 that differs from the mesh's own bounds.
         for (int i = 0; i < 6; ++i) entry_.bounds[i] = i < 3 ? -5.0 : 5.0;
       },
       [&] { entry_.has_bounds = false; }},
      {"transform dropped", [&] { fields_.transform = transform; }, [&] { fields_.transform = nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back everything the cases touch, so each starts from the same state and the rows can be
    // reordered or removed freely. A new case that changes another field needs a line here too.
    style_->SetLightStyle(nullptr);
    style_->SetFlags(kStyleFlags);
    style_->opacity = 1.0f;
    style_->texture_mode = 0;
    style_->textures[0] = nullptr;
    record_.pass = 0;
    entry_.ranges.clear();
    entry_.has_bounds = false;
    fields_.transform = nullptr;
    c.before();
    SmartPtr<maco::BuildingLightRenderEffectGeneral> effect =
        vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    maco::LitBatchRenderer* drawn = Lit(0);
    // What the render side writes while it draws.
    drawn->GetStateDescr().SetTechniqueId(drawn->GetStateDescr().GetTechniqueId() + 1);
    drawn->PipelineState().culled = 1;
    drawn->SetSelectionWord(0xFC);
    // Drops the committer's reference. If it stayed, the renderer would count as held, the next
    // layout would use another, and the check that the same one comes back would fail.
    committer_->items.clear();

    c.after();
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    EXPECT_EQ(Lit(0), drawn) << "the kept renderer is laid out again";
    // This reference does two jobs: it keeps the raw pointer `drawn` valid, and it marks the
    // renderer as held, so the fresh effect below has to use another one. Without it the
    // comparison could set a renderer against itself.
    SmartPtr<vitrel::Renderer> kept = committer_->items[0];
    committer_->items.clear();
    SmartPtr<maco::BuildingLightRenderEffectGeneral> fresh =
        vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    fresh->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    ASSERT_NE(Lit(0), drawn);
    ExpectSameLayout(drawn, Lit(0));
    committer_->items.clear();
  }
}

// A renderer still held elsewhere (a frame that has not let it go) is not
// laid out again: the draw gets another, and the held one keeps what its
// frame draws.
TEST_F(BuildingEffectTest, AHeldRendererIsLeftAloneAndAnotherDrawsInItsPlace) {
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshRoofs);
  SmartPtr<maco::BuildingLightRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
  std::vector<SmartPtr<vitrel::Renderer>> frames;
  // The style keeps the last opacity, 0.0625, after the loop. The layout made once the frames are
  // gone must show that value, while the first frame's renderer must still show 1.0.
  for (float opacity : {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f}) {
    style_->opacity = opacity;
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    frames.push_back(committer_->items[0]);
    committer_->items.clear();
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    // Compares each pair and not just neighbours, so a renderer coming back after a few frames,
    // while its frame still holds it, would be caught too.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(frames[i].Get(), frames[j].Get()) << i << " " << j;
  }
  EXPECT_FLOAT_EQ(dynamic_cast<maco::LitBatchRenderer*>(frames[0].Get())->GetBatchState()->alpha_ratio, 1.0f);
  // Once the frames let go, the next layout takes a kept one.
  frames.clear();
  effect->LayoutFields(&fields_);
  ASSERT_EQ(committer_->items.size(), 1u);
  // One place in kept_draws for the single draw of this entry, and that place can list several
  // renderers. Which one is taken is left open; the test asks only that the new item is among
  // them.
  ASSERT_EQ(entry_.kept_draws.size(), 1u);
  bool kept = false;
  for (const auto& place : entry_.kept_draws[0].renderers) kept = kept || place.renderer.Get() == Lit(0);
  EXPECT_TRUE(kept);
  EXPECT_FLOAT_EQ(Lit(0)->GetBatchState()->alpha_ratio, 0.0625f);
}

// The unlit effect keeps its draw's renderer as the lit one does: one a
// frame still holds is left alone; let go, it is laid out again over what
// its draw left and holds what a fresh effect's new renderer holds. An
// entry the lit effect laid out last hands the unlit one none of its lit
// renderers.
TEST_F(BuildingEffectTest, TheUnlitEffectKeepsItsRendererAsTheLitOneDoes) {
  records_.push_back(MakeRecord(0, {Fan(0, 4)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshWalls);
  // The lit effect lays the entry out first, so the entry already has lit renderers when the unlit
  // effect starts.
  SmartPtr<maco::BuildingLightRenderEffectGeneral> lit = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
  lit->LayoutFields(&fields_);
  ASSERT_EQ(committer_->items.size(), 1u);
  committer_->items.clear();

  auto layout = [this](maco::BuildingRenderEffectGeneral* effect) {
    // LayoutFields of the unlit effect raises pass_kind by one, and the pass goes into the token's
    // order and flags. Resetting it gives each layout pass 0; otherwise the later comparison of
    // tokens would differ by pass alone.
    fields_.pass_kind = 0;
    effect->LayoutFields(&fields_);
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. An
    // empty list gives a null pointer, which the callers test with ASSERT_TRUE.
    EXPECT_EQ(committer_->items.size(), 1u);
    SmartPtr<vitrel::Renderer> made = committer_->items.empty() ? nullptr : committer_->items[0];
    committer_->items.clear();
    return SmartPtr<maco::BatchRenderer>(dynamic_cast<maco::BatchRenderer*>(made.Get()));
  };
  // What the render side writes while it draws.
  auto draw = [](maco::BatchRenderer* renderer) {
    renderer->GetStateDescr().SetTechniqueId(renderer->GetStateDescr().GetTechniqueId() + 1);
    renderer->PipelineState().culled = 1;
    renderer->SetSelectionWord(0xFC);
    renderer->SetFarFadeSetId(3);
  };
  SmartPtr<maco::BuildingRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingRenderEffectGeneral>();
  SmartPtr<maco::BatchRenderer> first = layout(effect.Get());
  ASSERT_TRUE(first);
  draw(first.Get());
  const uint64_t drawn_technique = first->GetStateDescr().GetTechniqueId();
  style_->opacity = 0.5f;
  SmartPtr<maco::BatchRenderer> second = layout(effect.Get());
  ASSERT_TRUE(second);
  EXPECT_NE(second.Get(), first.Get()) << "a held renderer is left alone";
  // The technique and selection written by the draw are still there, so the second layout did not
  // touch the renderer that `first` holds.
  EXPECT_EQ(first->GetStateDescr().GetTechniqueId(), drawn_technique);
  EXPECT_EQ(first->GetSelectionWord(), 0xFCu);
  draw(second.Get());
  // Raw pointers hold no reference, so after the two resets below the renderers are free for use.
  // They are only compared, never followed.
  const maco::BatchRenderer* kept[2] = {first.Get(), second.Get()};
  first.Reset();
  second.Reset();

  style_->opacity = 0.25f;
  entry_.ranges = {{{vitrel::kPrimitiveTriangles, 0, 3}}};
  SmartPtr<maco::BatchRenderer> again = layout(effect.Get());
  ASSERT_TRUE(again);
  // Either renderer will do, since both were let go and the order in which they are picked is not
  // part of the rule.
  EXPECT_TRUE(again.Get() == kept[0] || again.Get() == kept[1]) << "a kept renderer is laid out again";
  SmartPtr<maco::BuildingRenderEffectGeneral> fresh_effect = vitrel::MakeSmart<maco::BuildingRenderEffectGeneral>();
  SmartPtr<maco::BatchRenderer> fresh = layout(fresh_effect.Get());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(again->GetFlagWord(), fresh->GetFlagWord());
  EXPECT_EQ(again->PipelineState().culled, fresh->PipelineState().culled);
  EXPECT_EQ(again->GetStateDescr().GetTechniqueId(), fresh->GetStateDescr().GetTechniqueId());
  EXPECT_EQ(again->GetStateDescr().GetBlendPreset(), fresh->GetStateDescr().GetBlendPreset());
  EXPECT_EQ(again->GetSelectionWord(), fresh->GetSelectionWord());
  EXPECT_EQ(again->GetFarFadeSetId(), fresh->GetFarFadeSetId());
  EXPECT_EQ(again->GetCommandToken().order, fresh->GetCommandToken().order);
  EXPECT_EQ(again->GetCommandToken().flags, fresh->GetCommandToken().flags);
  EXPECT_FLOAT_EQ(again->GetBatchState()->alpha_ratio, 0.25f);
  EXPECT_EQ(memcmp(again->GetBatchState()->sub_key_colors, fresh->GetBatchState()->sub_key_colors,
                   sizeof again->GetBatchState()->sub_key_colors),
            0);
  ASSERT_EQ(again->RangeLists().size(), 1u);
  ASSERT_EQ(again->RangeLists()[0].size(), 1u);
  EXPECT_EQ(again->RangeLists()[0][0].count, 3u);
}

TEST_F(BuildingEffectTest, ColourScaleOfBooleans222And223) {
  records_.push_back(MakeRecord(0, {Fan(0, 4)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshWalls);
  // With red factor 2 and alpha factor 0.5, a style colour of (0.5, alpha 1) becomes red 0.5 * 2 =
  // 1.0 and alpha 1 * 0.5 = 0.5.
  states()->SetFloat(maco::kBuildingFloatColorFactor, 2.0f);
  states()->SetFloat(maco::kBuildingFloatAlphaFactor, 0.5f);
  // b222 gates the whole scale: without it neither factor applies. With it alpha is halved, which
  // turns on blending (2). Red doubles only when b223 and b165 are set as well, and the wall light
  // flag follows the same three.
  const struct {
    bool b222, b223, b165;
    float red;
    float alpha;
    bool wall_light;
    int32_t blend;
  } cases[] = {
      {false, true, true, 0.5f, 1.0f, false, 0},
      {true, false, true, 0.5f, 0.5f, false, 2},
      {true, true, false, 0.5f, 0.5f, false, 2},
      {true, true, true, 1.0f, 0.5f, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b222 << c.b223 << c.b165);
    committer_->items.clear();
    states()->SetBool(maco::kBuildingBoolColorScale, c.b222);
    states()->SetBool(maco::kBuildingBoolColorScaleRgb, c.b223);
    states()->SetBool(maco::kBuildingBoolLight, c.b165);
    SmartPtr<maco::BuildingLightRenderEffectGeneral> effect =
        vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    const maco::LitBatchRendererState* state = Lit(0)->GetBatchState();
    EXPECT_FLOAT_EQ(state->sub_key_colors[0][0], c.red);
    EXPECT_FLOAT_EQ(state->sub_key_colors[0][3], c.alpha);
    EXPECT_FLOAT_EQ(state->sub_key_colors[1][0], 0.5f) << "only colour 0 scales";
    EXPECT_EQ((Lit(0)->GetFlagWord() & maco::kBuildingFlagWallLight) != 0, c.wall_light);
    EXPECT_EQ(Lit(0)->GetStateDescr().GetBlendPreset(), c.blend);
  }
}

TEST_F(BuildingEffectTest, DrawOrderKeyAndLevel) {
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshRoofs);
  SmartPtr<maco::BuildingLightRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
  effect->LayoutFields(&fields_);
  ASSERT_EQ(committer_->items.size(), 1u);
  const vitrel::CommandToken& token = committer_->items[0]->GetCommandToken();
  EXPECT_EQ(static_cast<uint64_t>(token.key), record_.grid_key);
  // The low half is the low byte of the sort key shifted up 24 bits, with 104001 beneath it: 0x12
  // of 0x1234 is dropped and 0x34 stays, giving 872415232 + 104001 = 872519233. The constant is
  // below 2^24, so the two never overlap.
  EXPECT_EQ(token.order & 0xFFFFFFFF, (0x34ll << 24) | 104001);
  // The style's second sort value fills the high half, so when orders are compared as numbers it
  // outweighs everything in the low half.
  EXPECT_EQ(token.order >> 32, 77);
  EXPECT_EQ(token.flags, 0);
  EXPECT_FLOAT_EQ(Lit(0)->GetBatchState()->height_scale_matrix[10], 1.0f);
}

TEST_F(BuildingEffectTest, MaterialTableByTextureMode) {
  records_.push_back(MakeRecord(0, {Fan(0, 4)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshWalls);
  // The stream records of texture coordinates and tangents the mesh lacks
  // are bound at offset 0; constants leave the stream without a buffer.
  const struct {
    const char* name;
    uint32_t mode;
    bool tex0, tex1;
    bool texcoord_stream, tangent_stream;
    float normal_map;
    float wall_color;
  } cases[] = {
      {"both", 3, true, true, true, true, 1.0f, 1.0f},
      {"first", 1, true, false, true, true, 1.0f, 1.0f},
      {"second", 2, false, true, true, false, 0.0f, 1.0f},
      {"none", 0, true, true, false, false, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    committer_->items.clear();
    style_->texture_mode = c.mode;
    style_->textures[0] = c.tex0 ? vitrel::MakeSmart<vitrel::RefCounted>() : nullptr;
    style_->textures[1] = c.tex1 ? vitrel::MakeSmart<vitrel::RefCounted>() : nullptr;
    style_->color_texture_flag = 1;
    SmartPtr<maco::BuildingLightRenderEffectGeneral> effect =
        vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    effect->LayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 1u);
    const vitrel::VertexStreamList& streams = Lit(0)->GetRenderCommand()->GetRenderGeometry()->Streams();
    ASSERT_EQ(streams.Count(), 5);
    EXPECT_EQ(streams.Get(3).buffer != nullptr, c.texcoord_stream);
    EXPECT_EQ(streams.Get(4).buffer != nullptr, c.tangent_stream);
    if (!c.tangent_stream) {
      float tangent[4];
      // With no tangent buffer the stream carries a constant element, which is copied out as four
      // floats; its x must be 1.
      memcpy(tangent, streams.Get(4).element, sizeof tangent);
      EXPECT_FLOAT_EQ(tangent[0], 1.0f);
    }
    const maco::LitBatchRendererState* state = Lit(0)->GetBatchState();
    EXPECT_FLOAT_EQ(state->normal_map_switch, c.normal_map);
    EXPECT_FLOAT_EQ(state->wall_color_texture_switch, c.wall_color);
    EXPECT_FLOAT_EQ(state->normal_z, 0.0f) << "walls";
  }
}

TEST_F(BuildingEffectTest, UnlitEffectAdvancesThePassKindOfItsOwnFields) {
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1.0f));
  MakeMesh(maco::kBuildingMeshRoofs);
  record_.layout_flags = 0x6;  // low two bits: 2
  // Starts at 3 and not 0, so the test shows that the effect adds to the value it is given and
  // does not count for itself.
  fields_.pass_kind = 3;
  SmartPtr<maco::BuildingRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingRenderEffectGeneral>();
  for (int32_t pass = 3; pass < 6; ++pass) {
    SCOPED_TRACE(pass);
    committer_->items.clear();
    effect->LayoutFields(&fields_);
    EXPECT_EQ(fields_.pass_kind, pass + 1);
    ASSERT_EQ(committer_->items.size(), 1u);
    auto* item = dynamic_cast<maco::BatchRenderer*>(committer_->items[0].Get());
    ASSERT_NE(item, nullptr);
    const vitrel::CommandToken& token = item->GetCommandToken();
    // The pass stands where the lit effect puts the style's sort byte. For pass 3 this is 50331648
    // + 104002 = 50435650. The high half is the fixed 55555, not the style's 77.
    EXPECT_EQ(token.order & 0xFFFFFFFF, (static_cast<int64_t>(pass) << 24) | 104002);
    EXPECT_EQ(token.order >> 32, 55555);
    // The low two bits of layout_flags, 0x6 & 3 = 2, go in at bit 4, and the pass goes in at the
    // bottom. Pass 3 gives 0x1000040 | 0x20 | 3 = 0x1000063, and the next two passes end in 64 and
    // 65.
    EXPECT_EQ(token.flags, 0x1000040 | (2 << 4) | pass);
    // Fixed strides 12, 12, 4.
    const vitrel::VertexStreamList& streams = item->GetRenderCommand()->GetRenderGeometry()->Streams();
    EXPECT_EQ(streams.Get(0).stride, 12u);
    EXPECT_EQ(streams.Get(1).stride, 12u);
    EXPECT_EQ(streams.Get(2).stride, 4u);
  }
}

TEST(BuildingEffectBlendingTest, StyleNeedsBlendingWithinTolerance) {
  // The tolerance lies between the rows: 0.0005 short of full still counts as opaque, while 0.002
  // short blends. Opacity and colour alpha are varied one at a time, so each is shown to be enough
  // on its own.
  const struct {
    float opacity;
    float alpha;
    bool blends;
  } cases[] = {{1.0f, 1.0f, false}, {0.9995f, 1.0f, false}, {0.99f, 1.0f, true}, {1.0f, 0.998f, true}};
  for (const auto& c : cases) {
    SmartPtr<maco::BuildingRenderStyle> style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
    style->opacity = c.opacity;
    for (maco::RgbaColor& color : style->colors) color.a = 1.0f;
    // Just one colour is changed after the others are set to 1, so a single translucent colour
    // must turn blending on.
    style->colors[4].a = c.alpha;
    EXPECT_EQ(maco::StyleNeedsBlending(*style), c.blends) << c.opacity << " " << c.alpha;
  }
}

TEST(BuildingEffectCreatorTest, EffectsAndParserAnswerOnlyKindTwo) {
  for (int32_t kind : {0, 1, 2, 3}) {
    SmartPtr<maco::RenderEffectBase> lit(maco::CreateBuildingLightRenderEffect(kind), vitrel::AdoptRef());
    SmartPtr<maco::RenderEffectBase> unlit(maco::CreateBuildingRenderEffect(kind), vitrel::AdoptRef());
    SmartPtr<vitrel::Parser> parser(maco::CreateBuildingMeshParser(kind), vitrel::AdoptRef());
    // Kinds 0, 1 and 3 must give null from all three creators, so a caller has to check the result
    // before using it.
    EXPECT_EQ(lit != nullptr, kind == 2);
    EXPECT_EQ(unlit != nullptr, kind == 2);
    EXPECT_EQ(parser != nullptr, kind == 2);
    if (kind == 2) {
      EXPECT_NE(dynamic_cast<maco::BuildingLightRenderEffectGeneral*>(lit.Get()), nullptr);
      EXPECT_NE(dynamic_cast<maco::BuildingRenderEffectGeneral*>(unlit.Get()), nullptr);
    }
  }
}

}  // namespace
