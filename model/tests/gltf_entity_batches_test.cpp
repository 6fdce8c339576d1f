// The glTF entity's draw batches: grouping by alpha mode, far-to-near order
// of the blend batches, custom materials by mesh and by material name, and
// settings given during a model replacement travelling with the new model.
#include "model/gltf_entity_batches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/gltf_resource.h"
#include "model/model_entity.h"
#include "model/model_parser.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

// Builds small in-memory models from primitive descriptions, gives them to a GLTFEntity and reads
// back the batches that its Update produces. Nothing is drawn: the textures are fakes compared by
// address. Custom materials are set before an update and looked for in the scene batches after it.
// Model state steers the replacement tests: a model set over a current one stays pending while it
// is only parsed, and takes over in the update after it becomes ready.
constexpr int32_t kNoMaterial = -1;

struct PrimitiveDesc {
  const char* mesh;
  const char* material;  // null: the primitive has no material
  int32_t alpha_mode;
  float z;  // translation of the primitive's node along z
};

// A ready model (state 9) of one primitive per desc.
vitrel::SmartPtr<md::GLTFResource> MakeModel(const std::vector<PrimitiveDesc>& descs) {
  auto model = vitrel::MakeSmart<md::GLTFResource>();
  int32_t material = 0;
  for (const PrimitiveDesc& desc : descs) {
    md::GLTFRenderBatch batch;
    batch.mesh_name = desc.mesh;
    if (desc.material != nullptr) {
      // Indices count only the primitives that have a material: for m0, none, m1 they are 0, -1
      // and 1.
      batch.material = material++;
      batch.material_name = desc.material;
    } else {
      batch.material = kNoMaterial;
    }
    batch.alpha_mode = desc.alpha_mode;
    // Element 14 is the z translation of a column-major 4 by 4 matrix.
    batch.world_matrix[14] = desc.z;
    model->GetBatches().push_back(std::move(batch));
  }
  // Tests that need another state overwrite this one after the call.
  model->SetState(renderer::kModelResourceReady);
  return model;
}

// Mesh names of a batch list, in draw order.
std::vector<std::string> Meshes(const md::GLTFResource& model, const std::vector<renderer::SceneBatch>& batches) {
  std::vector<std::string> names;
  // The primitive field indexes the model's own batch list, so names stay right after grouping and
  // sorting. The model passed must be the one the batches were built from.
  for (const renderer::SceneBatch& batch : batches) names.push_back(model.GetBatches()[batch.primitive].mesh_name);
  return names;
}

// Callers pass on the raw pointer of the returned temporary, which is released at the end of that
// statement. The entity therefore has to hold on to the material itself until the later update
// applies it.
vitrel::SmartPtr<renderer::ModelMaterial> MaterialWithBaseColor(vitrel::Texture* texture) {
  auto material = vitrel::MakeSmart<renderer::ModelMaterial>();
  material->textures[renderer::kMaterialTextureBaseColor] = texture;
  return material;
}

TEST(GltfEntityBatchesTest, PrimitivesGroupByAlphaModeAndBlendBatchesDrawFarToNear) {
  struct Case {
    const char* what;
    std::vector<PrimitiveDesc> primitives;
    std::vector<std::string> opaque;
    std::vector<std::string> blend;  // draw order
  };
  // Near and far are listed in both input orders, so a list merely kept in input order would fail
  // one of them. In the last case z = 5 and z = -20 lie 5 and 20 away from the origin, so the
  // second draws first. A primitive without a material lands in the opaque list even though its
  // alpha mode says blend.
  const Case cases[] = {
      {"opaque, mask, blend",
       {{"a", "m0", md::kGltfAlphaOpaque, -1.0f},
        {"b", "m1", md::kGltfAlphaMask, -1.0f},
        {"c", "m2", md::kGltfAlphaBlend, -1.0f}},
       {"a", "b"},
       {"c"}},
      {"no material draws opaque", {{"a", nullptr, md::kGltfAlphaBlend, -1.0f}}, {"a"}, {}},
      {"near given first",
       {{"near", "m0", md::kGltfAlphaBlend, -5.0f}, {"far", "m1", md::kGltfAlphaBlend, -20.0f}},
       {},
       {"far", "near"}},
      {"far given first",
       {{"far", "m0", md::kGltfAlphaBlend, -20.0f}, {"near", "m1", md::kGltfAlphaBlend, -5.0f}},
       {},
       {"far", "near"}},
      {"behind the eye counts by distance",
       {{"near", "m0", md::kGltfAlphaBlend, 5.0f}, {"far", "m1", md::kGltfAlphaBlend, -20.0f}},
       {},
       {"far", "near"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = MakeModel(c.primitives);
    auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
    entity->SetResource(model.Get());
    entity->Update(nullptr);
    entity->Update(nullptr);  // built once: a second update keeps one group
    // Fatal on purpose, as the next line indexes element 0.
    ASSERT_EQ(1u, entity->GetSceneBatches().size());
    const renderer::SceneBatchInfo& group = *entity->GetSceneBatches()[0];
    EXPECT_EQ(c.opaque, Meshes(*model, group.opaque));
    EXPECT_EQ(c.blend, Meshes(*model, group.blend));
  }
}

// The mesh "wood" can be reached by its own name and by its material's name "m0". The mesh "roof"
// is not addressed in any case and must stay without a texture, which shows that a custom material
// does not spread to other batches.
TEST(GltfEntityBatchesTest, MeshNameMaterialWinsOverMaterialName) {
  vitrel::SmartPtr<vitrel::Texture> by_mesh = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  vitrel::SmartPtr<vitrel::Texture> by_name = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  struct Case {
    const char* what;
    bool set_mesh;
    bool set_name;
    bool null_mesh_entry;
    const vitrel::Texture* wood;  // base-colour texture of mesh "wood" (material "m0")
    const vitrel::Texture* roof;  // of mesh "roof" (material "m1")
  };
  // The last row gives "wood" a null mesh entry and "m0" a real material. The expected texture is
  // null, not by_name: a null entry still counts as the mesh's choice and hides the one made by
  // material name.
  const Case cases[] = {
      {"mesh name only", true, false, false, by_mesh.Get(), nullptr},
      {"material name only", false, true, false, by_name.Get(), nullptr},
      {"both: the mesh name wins", true, true, false, by_mesh.Get(), nullptr},
      {"a null mesh entry keeps the model's", true, true, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = MakeModel({{"wood", "m0", md::kGltfAlphaOpaque, 0.0f}, {"roof", "m1", md::kGltfAlphaOpaque, 0.0f}});
    auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
    entity->SetResource(model.Get());
    // The mesh material is set first, so the row with both also shows that the later call does not
    // simply win.
    if (c.set_mesh) {
      ASSERT_TRUE(entity->SetCustomMeshMaterial(
          "wood", c.null_mesh_entry ? nullptr : MaterialWithBaseColor(by_mesh.Get()).Get()));
    }
    if (c.set_name) ASSERT_TRUE(entity->SetCustomMaterial("m0", MaterialWithBaseColor(by_name.Get()).Get()));
    entity->Update(nullptr);
    const renderer::SceneBatchInfo& group = *entity->GetSceneBatches()[0];
    ASSERT_EQ(2u, group.opaque.size());
    // Opaque batches keep the order of the model's primitives, so index 0 is "wood" and index 1 is
    // "roof".
    EXPECT_EQ(c.wood, group.opaque[0].material.textures[renderer::kMaterialTextureBaseColor].Get());
    EXPECT_EQ(c.roof, group.opaque[1].material.textures[renderer::kMaterialTextureBaseColor].Get());
  }
}

// One entity goes through three settings in turn: a normal texture alone, an emissive texture
// added, then no custom material. The batch is fetched again after each update, so no check reads
// a reference taken before a rebuild.
TEST(GltfEntityBatchesTest, CustomMaterialWithOneTextureKeepsTheOtherSlots) {
  vitrel::SmartPtr<vitrel::Texture> normal = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  vitrel::SmartPtr<vitrel::Texture> glow = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  auto model = MakeModel({{"wood", "m0", md::kGltfAlphaOpaque, 0.0f}});
  // Differs from the custom value 0.75, so the batch shows which of the two was used.
  model->GetBatches()[0].emissive[0] = 0.25f;
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  entity->SetResource(model.Get());
  auto custom = vitrel::MakeSmart<renderer::ModelMaterial>();
  custom->textures[renderer::kMaterialTextureNormal] = normal;
  custom->emissive_value = 0.75f;
  ASSERT_TRUE(entity->SetCustomMaterial("m0", custom.Get()));
  entity->Update(nullptr);
  const renderer::BatchMaterial& applied = entity->GetSceneBatches()[0]->opaque[0].material;
  for (size_t slot = 0; slot < renderer::kMaterialTextureSlots; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(slot == renderer::kMaterialTextureNormal ? normal.Get() : nullptr, applied.textures[slot].Get());
  }
  EXPECT_FLOAT_EQ(0.25f, applied.emissive[0]);  // no emissive texture: the model's factor

  // With an emissive texture every emissive component becomes the value.
  custom->textures[renderer::kMaterialTextureEmissive] = glow;
  // The changed material is handed over again, so the test does not depend on the entity noticing
  // a change inside an object it already has.
  ASSERT_TRUE(entity->SetCustomMaterial("m0", custom.Get()));
  entity->Update(nullptr);
  const renderer::BatchMaterial& glowing = entity->GetSceneBatches()[0]->opaque[0].material;
  EXPECT_EQ(glow.Get(), glowing.textures[renderer::kMaterialTextureEmissive].Get());
  for (float value : glowing.emissive) EXPECT_FLOAT_EQ(0.75f, value);

  // Removing every material restores the model's at the next update.
  entity->RemoveAllMaterial();
  entity->Update(nullptr);
  const renderer::BatchMaterial& restored = entity->GetSceneBatches()[0]->opaque[0].material;
  for (size_t slot = 0; slot < renderer::kMaterialTextureSlots; ++slot) EXPECT_FALSE(restored.textures[slot]);
  EXPECT_FLOAT_EQ(0.25f, restored.emissive[0]);
}

// The base colour slot of "wood" is followed through the whole replacement: the old texture before
// it and while the new model is pending, the new texture after the swap, and null once the custom
// material is taken off.
TEST(GltfEntityBatchesTest, MaterialGivenDuringAReplacementShowsAfterTheSwapOnly) {
  vitrel::SmartPtr<vitrel::Texture> old_texture = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  vitrel::SmartPtr<vitrel::Texture> new_texture = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  auto old_model = MakeModel({{"wood", "m0", md::kGltfAlphaOpaque, 0.0f}});
  auto new_model = MakeModel({{"wood", "m0", md::kGltfAlphaOpaque, 0.0f}});
  new_model->SetState(renderer::kModelResourceParsed);  // not uploaded yet
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  entity->SetResource(old_model.Get());
  ASSERT_TRUE(entity->SetCustomMeshMaterial("wood", MaterialWithBaseColor(old_texture.Get()).Get()));
  entity->Update(nullptr);
  // Looks the batch up on each call, because an update can replace the batches. It needs an update
  // to have built a group with an opaque batch first.
  auto shown = [&]() -> const vitrel::Texture* {
    return entity->GetSceneBatches()[0]->opaque[0].material.textures[renderer::kMaterialTextureBaseColor].Get();
  };
  ASSERT_EQ(old_texture.Get(), shown());

  // The new model is only parsed, so this call leaves it pending beside the current one. From here
  // the setters write the pending model's settings, and the same key "wood" does not touch the old
  // model's entry.
  entity->SetResource(new_model.Get());
  ASSERT_TRUE(entity->SetCustomMeshMaterial("wood", MaterialWithBaseColor(new_texture.Get()).Get()));
  entity->Update(nullptr);
  EXPECT_EQ(old_model.Get(), entity->GetResource().Get());
  EXPECT_EQ(old_texture.Get(), shown());  // the old model never shows it

  // Ready is the state the pending model waits for; the next update makes the swap and applies the
  // settings that came with it.
  new_model->SetState(renderer::kModelResourceReady);
  entity->Update(nullptr);
  EXPECT_EQ(new_model.Get(), entity->GetResource().Get());
  EXPECT_EQ(nullptr, entity->GetPendingResource());
  EXPECT_EQ(new_texture.Get(), shown());  // from the swap on
  // The old model's material did not travel: only the pending one is kept.
  ASSERT_EQ(1u, entity->GetCurrentSettings().mesh_materials.size());
  EXPECT_EQ(
      new_texture.Get(),
      entity->GetCurrentSettings().mesh_materials.at("wood")->textures[renderer::kMaterialTextureBaseColor].Get());

  // After the swap setters write the current settings again.
  ASSERT_TRUE(entity->SetCustomMeshMaterial("wood", nullptr));
  entity->Update(nullptr);
  EXPECT_EQ(nullptr, shown());
}

TEST(GltfEntityBatchesTest, AWithdrawnReplacementSendsTheSettersBackToTheCurrentModel) {
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  auto model = MakeModel({{"wood", "m0", md::kGltfAlphaOpaque, 0.0f}});
  auto replacement = MakeModel({{"wood", "m0", md::kGltfAlphaOpaque, 0.0f}});
  replacement->SetState(renderer::kModelResourceParsed);
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  entity->SetResource(model.Get());
  entity->SetResource(replacement.Get());
  // Written to the pending settings, which are dropped together with the replacement below.
  ASSERT_TRUE(entity->SetCustomMaterial("m0", MaterialWithBaseColor(texture.Get()).Get()));
  // With a replacement pending, null withdraws only that replacement. The current model stays, and
  // the update below still builds its batches.
  entity->SetResource(nullptr);
  EXPECT_EQ(nullptr, entity->GetPendingResource());
  EXPECT_TRUE(entity->GetCurrentSettings().materials.empty());  // written for the withdrawn model
  ASSERT_TRUE(entity->SetCustomMeshMaterial("wood", MaterialWithBaseColor(texture.Get()).Get()));
  entity->Update(nullptr);
  EXPECT_EQ(texture.Get(),
            entity->GetSceneBatches()[0]->opaque[0].material.textures[renderer::kMaterialTextureBaseColor].Get());
}

// Both setters must answer alike: they refuse without a model or before a successful parse, and
// accept a parsed or ready one. A caller has to look at the result, since a refused material is
// not applied later by itself.
TEST(GltfEntityBatchesTest, CustomMaterialsNeedAParsedModel) {
  struct Case {
    const char* what;
    bool with_model;
    int32_t state;
    bool accepted;
  };
  const Case cases[] = {
      {"no model", false, 0, false},
      {"waiting for its bytes", true, renderer::kModelResourceDataReady, false},
      {"parse failed", true, renderer::kModelResourceParseFailed, false},
      {"parsed", true, renderer::kModelResourceParsed, true},
      {"ready", true, renderer::kModelResourceReady, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
    auto model = MakeModel({{"wood", "m0", md::kGltfAlphaOpaque, 0.0f}});
    // Replaces the ready state from MakeModel before the entity sees the model. In the first row
    // the state plays no part, because the entity is not given the model.
    model->SetState(c.state);
    if (c.with_model) entity->SetResource(model.Get());
    auto material = vitrel::MakeSmart<renderer::ModelMaterial>();
    EXPECT_EQ(c.accepted, entity->SetCustomMeshMaterial("wood", material.Get()));
    EXPECT_EQ(c.accepted, entity->SetCustomMaterial("m0", material.Get()));
  }
}

// A track id means something only to the entity that gave it out: the second entity neither finds
// it nor plays it. No model is set here, so adding and starting a track must work without one.
TEST(GltfEntityBatchesTest, EachEntityOwnsItsTracks) {
  // Declared before the entity whose clock reads it by reference, so it outlives that clock.
  int64_t now_ms = 1000;
  auto first = vitrel::MakeSmart<renderer::GLTFEntity>([&now_ms]() { return now_ms; });
  auto second = vitrel::MakeSmart<renderer::GLTFEntity>();
  renderer::GltfTrackInfo info;
  info.items.push_back({"walk", renderer::kAnimationItemGltf, 0, 1});
  const int32_t id = first->GetTracks().AddTrack(info);
  EXPECT_EQ(renderer::kAnimationOk, first->GetTracks().PlayTrack(id));
  EXPECT_NE(nullptr, first->GetTracks().FindTrack(id));
  EXPECT_EQ(nullptr, second->GetTracks().FindTrack(id));
  EXPECT_EQ(renderer::kAnimationNoTrack, second->GetTracks().PlayTrack(id));
}

}  // namespace
