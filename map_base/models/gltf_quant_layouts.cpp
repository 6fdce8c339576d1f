/*
 * Describes, creates and caches the vertex layouts for quantised glTF batches, and makes the small
 * per-batch choices that go with them. An Acquire function asks its cache first; on a miss it
 * builds the attribute list and name, creates the layout and stores it, so the cache owns what the
 * caller gets. The remaining functions hold no state and derive mode, pass count, cutoff, flags
 * and colour from their arguments.
 */
#include "map_base/models/gltf_quant_layouts.h"

#include <math.h>

#include "map_base/models/model_effect_constants.h"
#include "render/system/render_system.h"

namespace maco {

uint32_t PackedComponentCount(uint32_t format) { return format & kPackedComponentMask; }
bool PackedIsNormalized(uint32_t format) { return (format & kPackedNormalizedMask) != 0; }
uint32_t PackedComponentType(uint32_t format) { return (format >> kPackedTypeShift) & kPackedTypeMask; }
uint32_t PackedShape(uint32_t format) { return (format >> kPackedShapeShift) & kPackedShapeMask; }

namespace {

// Both layouts share this list, so names and streams agree between them and just the formats
// differ. The matrix rows take the consecutive streams 2, 3, 4 and 5.
QuantAttributeList QuantAttributes(uint32_t position, uint32_t normal, uint32_t texcoord) {
  return QuantAttributeList{{
      {"vertex_attrib", kAttributeSemanticNone, position, kQuantStreamPosition},
      {"m_texcoord", kAttributeSemanticNone, texcoord, kQuantStreamTexcoord},
      {"m_matrixRow1", kAttributeSemanticNone, kPackedFloat4, kQuantStreamMatrixRow1},
      {"m_matrixRow2", kAttributeSemanticNone, kPackedFloat4, kQuantStreamMatrixRow1 + 1},
      {"m_matrixRow3", kAttributeSemanticNone, kPackedFloat4, kQuantStreamMatrixRow1 + 2},
      {"m_matrixRow4", kAttributeSemanticNone, kPackedFloat4, kQuantStreamMatrixRow4},
      {"m_normal", kAttributeSemanticNone, normal, kQuantStreamNormal},
      {"m_insAlpha", kAttributeSemanticNone, kPackedFloat1, kQuantStreamInstanceAlpha},
      {"m_color", kAttributeSemanticColor, kPackedFloat4, kQuantStreamColor},
  }};
}

}  // namespace

QuantAttributeList TexturedQuantAttributes(uint32_t position, uint32_t normal, uint32_t texcoord) {
  return QuantAttributes(position, normal, texcoord);
}

QuantAttributeList ColorQuantAttributes(uint32_t position, uint32_t normal) {
  // The texture coordinate format is fixed here, which is why the colour cache key needs two words
  // and not three.
  return QuantAttributes(position, normal, kPackedFloat2);
}

std::string TexturedQuantLayoutName(uint32_t position, uint32_t normal, uint32_t texcoord) {
  // The words are joined without a separator. The cache compares the key words and not this name.
  return std::string(kTexturedQuantLayoutPrefix) + std::to_string(position) + std::to_string(normal) +
         std::to_string(texcoord);
}

std::string ColorQuantLayoutName(uint32_t position, uint32_t normal) {
  return std::string(kColorQuantLayoutPrefix) + std::to_string(position) + std::to_string(normal);
}

vitrel::SmartPtr<vitrel::VertexLayout> CreateQuantLayout(vitrel::RenderSystem* render_system,
                                                         const QuantAttributeList& attributes,
                                                         const std::string& name) {
  if (render_system == nullptr) return nullptr;
  vitrel::VertexInputElement elements[kQuantAttributeCount];
  for (size_t i = 0; i < kQuantAttributeCount; ++i) {
    elements[i].name = attributes[i].name;
    elements[i].semantic = static_cast<uint32_t>(attributes[i].semantic);
    elements[i].format = attributes[i].format;
    elements[i].stream = static_cast<uint32_t>(attributes[i].location);
    // Each attribute has a stream to itself, so it starts at the beginning of its element.
    elements[i].offset = 0;
  }
  vitrel::SmartPtr<vitrel::VertexLayout> layout(
      render_system->CreateVertexLayout(elements, static_cast<uint32_t>(kQuantAttributeCount)), vitrel::AdoptRef());
  // Creation may give null; that null is passed on for the caller to handle.
  if (layout) layout->SetName(name);
  return layout;
}

vitrel::VertexLayout* AcquireTexturedQuantLayout(TexturedQuantLayoutCache* cache, vitrel::RenderSystem* render_system,
                                                 uint32_t position, uint32_t normal, uint32_t texcoord) {
  if (cache == nullptr) return nullptr;
  // Lookup has already put the new formats in the key when it returns null, so the Store below
  // must be given a layout for these same formats. If creation fails, null is stored and the next
  // call with these formats tries again.
  vitrel::VertexLayout* layout = cache->Lookup({position, normal, texcoord});
  if (layout != nullptr) return layout;
  cache->Store(CreateQuantLayout(render_system, TexturedQuantAttributes(position, normal, texcoord),
                                 TexturedQuantLayoutName(position, normal, texcoord)));
  return cache->Get();
}

vitrel::VertexLayout* AcquireColorQuantLayout(ColorQuantLayoutCache* cache, vitrel::RenderSystem* render_system,
                                              uint32_t position, uint32_t normal) {
  if (cache == nullptr) return nullptr;
  // As with the textured cache, the returned pointer is borrowed: a later call with other formats
  // drops the cache's reference to it.
  vitrel::VertexLayout* layout = cache->Lookup({position, normal});
  if (layout != nullptr) return layout;
  cache->Store(
      CreateQuantLayout(render_system, ColorQuantAttributes(position, normal), ColorQuantLayoutName(position, normal)));
  return cache->Get();
}

bool IsRestrictedModeValue(int32_t mode_value) {
  return mode_value == 0 || mode_value == 2 || mode_value == 7 || mode_value == 8;
}

bool PassesQuantFormatTest(int32_t mode_value, uint32_t position_format) {
  return !(IsRestrictedModeValue(mode_value) && position_format == kPackedUInt1);
}

int32_t SelectBatchMode(int32_t resource_semantics, int32_t batch_semantics, bool has_skin, uint32_t skin_joint_bytes) {
  // Tested before the bones: a resource without texture coordinates gets the colour mode even when
  // the batch is skinned.
  if ((resource_semantics & kModelSemanticTexcoord) == 0) return kBatchModeColor;
  if ((batch_semantics & kModelSemanticBoneIndex) != 0) {
    // The limit is inclusive: 1003 bytes of joint data still select the skinned mode, 1004 fall
    // back to textured.
    if (has_skin && skin_joint_bytes <= kSkinnedLayoutJointBytes) return kBatchModeSkinned;
    return kBatchModeTextured;
  }
  return kBatchModeTextured;
}

// Opacity above 1 counts as well, because the distance from 1 is what is compared.
bool IsTranslucentOpacity(float opacity) { return fabsf(1.0f - opacity) > kModelOpacityEpsilon; }

int32_t TexturedPassCount(float opacity) { return IsTranslucentOpacity(opacity) ? 2 : 1; }

float AlphaCutoffFor(int32_t alpha_mode) {
  return alpha_mode == kGltfAlphaModeMask ? kAlphaCutoffMask : kAlphaCutoffDefault;
}

// The fourth component counts like the others: (0, 0, 0, 1) sums to 1 and is reported as emissive.
bool HasEmissiveColor(const float emissive[4]) {
  const float sum =
      emissive[0] * emissive[0] + emissive[1] * emissive[1] + emissive[2] * emissive[2] + emissive[3] * emissive[3];
  return sum > kModelOpacityEpsilon;
}

uint32_t QuantBatchFlags(uint32_t flags, bool emissive_switch, float opacity) {
  // The glow bit is overwritten in both directions, so its incoming value has no effect.
  flags = emissive_switch ? (flags | kModelFlagGlow) : (flags & ~kModelFlagGlow);
  // The comparison is strict: an opacity of 0.5 keeps both bits, 0.4 clears them.
  if (opacity < kModelHalfOpacity) flags &= ~(kModelFlagBit8 | kModelFlagBit16);
  return flags;
}

void ColorLayoutColor(const float base_color[4], bool alpha_override_set, float alpha_override, float opacity,
                      float out[4]) {
  out[0] = base_color[0];
  out[1] = base_color[1];
  out[2] = base_color[2];
  out[3] = base_color[3];
  // The override wins over opacity. With base alpha 0.8, override 0.5 and opacity 0.3 the result
  // is 0.4; without the override it is 0.3, and at opacity 1 it stays 0.8.
  if (alpha_override_set) {
    out[3] *= alpha_override;
  } else if (opacity < 1.0f) {
    out[3] = opacity;
  }
}

}  // namespace maco
