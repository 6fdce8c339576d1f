// What a glTF entity draws from: per scene an opaque and a blend list of
// batches, each with its own copy of the model's material so that custom
// materials replace textures per batch without touching the model; and the
// settings a caller may change on the model (held twice by the entity:
// current, and pending while a replacement model is on its way).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace renderer {

// Texture slots of a batch material and of a custom material.
inline constexpr size_t kMaterialTextureBaseColor = 0;
inline constexpr size_t kMaterialTextureNormal = 1;
inline constexpr size_t kMaterialTextureMetallicRoughness = 2;
inline constexpr size_t kMaterialTextureEmissive = 3;
inline constexpr size_t kMaterialTextureOcclusion = 4;
inline constexpr size_t kMaterialTextureSlots = 5;
// The decoded model's slot (md::kGltfSlot*: base colour, metallic-
// roughness, normal, occlusion, emissive) of each slot above.
inline constexpr size_t kModelSlotOfMaterialSlot[kMaterialTextureSlots] = {0, 2, 1, 4, 3};
constexpr size_t ModelSlotOfMaterialSlot(size_t slot) {
  return slot < kMaterialTextureSlots ? kModelSlotOfMaterialSlot[slot] : 0;
}

// A custom material a caller sets by mesh name or by material name: the
// textures it sets replace the model's in their slots; with an emissive
// texture every component of the emissive factor becomes emissive_value.
// The colour is kept for the skeleton entity; glTF batches do not apply it.
class ModelMaterial : public vitrel::RefCounted {
 public:
  ModelMaterial() = default;
  ~ModelMaterial() override = default;
  vitrel::SmartPtr<vitrel::Texture> textures[kMaterialTextureSlots];
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float emissive_value = 0.0f;
};

// A batch's material: the model's factors, and per slot the texture a
// custom material put there (null: the model's own texture of the slot).
struct BatchMaterial {
  float base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t alpha_mode = 0;
  bool double_sided = false;
  bool unlit = false;
  vitrel::SmartPtr<vitrel::Texture> textures[kMaterialTextureSlots];
};

// One draw batch of the entity: a primitive of the model (index into the
// resource's batches), its material copy and its sort depth.
struct SceneBatch {
  size_t primitive = 0;
  BatchMaterial material;
  bool has_material = false;
  // Distance along the view axis of the primitive's centre.
  float depth = 0.0f;
  // The alpha of the batch's mesh part, when a part description sets one.
  bool has_part_alpha = false;
  float part_alpha = 1.0f;
  // Skinned batches: the joint matrices of the animated pose (16 floats per
  // joint of the skin, column-major); empty: the rest pose's.
  std::vector<float> joint_matrices;
};

// The batches of one scene: opaque (alpha modes opaque and mask, and
// primitives without a material) and blend, the blend list kept far to near.
class SceneBatchInfo : public vitrel::RefCounted {
 public:
  SceneBatchInfo() = default;
  ~SceneBatchInfo() override = default;
  // The scene the batches come from (empty: the model's only scene).
  std::string scene_name;
  std::vector<SceneBatch> opaque;
  std::vector<SceneBatch> blend;
};

// Lights a glTF entity hands its PBR renderers.
inline constexpr size_t kModelUniLightCount = 3;

// One light of a model: direction (w: the light's type value), colour, two
// further vectors and the cone angle. The defaults are the PBR renderers'.
struct UniLight {
  float direction[4] = {-0.7399f, -0.6428f, -0.1983f, -1.0f};
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float attenuation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float angle = 0.7854f;
};

using ModelMaterialMap = std::unordered_map<std::string, vitrel::SmartPtr<ModelMaterial>>;

// The settings of a glTF entity that travel with its model.
struct GLTFEntitySettings {
  // Custom materials by mesh name and by material name; a null entry
  // matches but leaves the model's material in place.
  ModelMaterialMap mesh_materials;
  ModelMaterialMap materials;
  bool materials_dirty = false;
  // The image-based light the PBR effects hand to the light passes, or null.
  vitrel::SmartPtr<vitrel::RefCounted> image_based_light;
  // The lights set by SetUniLight (the first light_count are set).
  UniLight lights[kModelUniLightCount];
  uint32_t light_count = 0;
};

}  // namespace renderer
