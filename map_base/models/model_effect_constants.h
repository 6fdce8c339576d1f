// Named values of the model render effects: creator keys and kinds, base
// orders of the render items, packed vertex format words, engine states and
// flag bits they read or write.
#pragma once

#include <stdint.h>

// Creator keys and kinds (kGltfModelEffectKey, kGltfPbrEffectKind, ...),
// resource states and the render-effect word are the model entities'.
#include "map_base/models/model_constants.h"

namespace maco {

// Base orders of the items' command tokens.
inline constexpr int64_t kOrderLightModelGroup = 121003;
inline constexpr int64_t kOrderLightModelTextured = 121004;
inline constexpr int64_t kOrderCustomModelTextured = 121005;
inline constexpr int64_t kOrderCustomModelColor = 121006;
inline constexpr int64_t kOrderGltfQuantColor = 121009;
inline constexpr int64_t kOrderGltfQuantTextured = 121010;

// Packed vertex format words: component count in bits 0-3, normalised flag
// in bits 4-7, component type in bits 8-15, shape in bits 16-23.
inline constexpr uint32_t kPackedComponentMask = 0xFu;
inline constexpr uint32_t kPackedNormalizedMask = 0xF0u;
inline constexpr uint32_t kPackedTypeShift = 8;
inline constexpr uint32_t kPackedTypeMask = 0xFFu;
inline constexpr uint32_t kPackedShapeShift = 16;
inline constexpr uint32_t kPackedShapeMask = 0xFFu;
// Component types.
inline constexpr uint32_t kPackedTypeBool = 1;
inline constexpr uint32_t kPackedTypeFloat = 2;
inline constexpr uint32_t kPackedTypeHalf = 3;
inline constexpr uint32_t kPackedTypeUInt = 4;
inline constexpr uint32_t kPackedTypeInt = 5;
inline constexpr uint32_t kPackedTypeUShort = 6;
inline constexpr uint32_t kPackedTypeShort = 7;
inline constexpr uint32_t kPackedTypeUByte = 8;
inline constexpr uint32_t kPackedTypeByte = 9;
// Shapes.
inline constexpr uint32_t kPackedShapeVec4 = 0x10;
inline constexpr uint32_t kPackedShapeVec3 = 0x20;
inline constexpr uint32_t kPackedShapeVec2 = 0x30;
inline constexpr uint32_t kPackedShapeScalar = 0x40;
// The words in use.
inline constexpr uint32_t kPackedFloat4 = 0x100204;
inline constexpr uint32_t kPackedFloat3 = 0x200203;
inline constexpr uint32_t kPackedFloat2 = 0x300202;
inline constexpr uint32_t kPackedFloat1 = 0x400201;
inline constexpr uint32_t kPackedUInt1 = 0x400401;

// Vertex semantic codes of a glTF vertex description.
inline constexpr int32_t kModelSemanticPosition = 1;
inline constexpr int32_t kModelSemanticTexcoord = 256;
inline constexpr int32_t kModelSemanticNormal = 4096;
inline constexpr int32_t kModelSemanticBoneIndex = 0x200000;

// Semantic codes of a vertex attribute record.
inline constexpr int32_t kAttributeSemanticNone = -1;
inline constexpr int32_t kAttributeSemanticColor = 4;

// Engine states (integer state 25 is kStateRenderEffectWord).
inline constexpr int32_t kIntStateZoomLevel = 39;
inline constexpr int32_t kIntStateBlendMode = 2;
inline constexpr int32_t kBoolStateModelBit16 = 165;
inline constexpr int32_t kBoolStateModelClearBelowHalf = 226;
// Integer state 25 while the render effects are switched off.
inline constexpr int32_t kRenderEffectsOff = 1;

// Bit of a light style's flags word that asks for the reflection pass.
inline constexpr uint32_t kLightStyleReflectionBit = 0x400;

// Renderer flag bits the model effects set or clear.
inline constexpr uint32_t kModelFlagGlow = 1u << 7;
inline constexpr uint32_t kModelFlagBit4 = 1u << 4;
inline constexpr uint32_t kModelFlagBit8 = 1u << 8;
inline constexpr uint32_t kModelFlagBit16 = 1u << 16;

// Opacity and colour tolerances.
inline constexpr float kModelOpacityEpsilon = 1e-8f;
inline constexpr float kModelHalfOpacity = 0.5f;
inline constexpr float kAlphaCutoffMask = 0.5f;
inline constexpr float kAlphaCutoffDefault = 0.01f;
// glTF alpha mode "mask".
inline constexpr int32_t kGltfAlphaModeMask = 1;

// The texture component's placeholder texture.
inline constexpr int32_t kModelPlaceholderTexture = 2;
// Skins holding more joint data than this take the textured layout.
inline constexpr uint32_t kSkinnedLayoutJointBytes = 1003;

// Render-state presets of the custom-model items.
inline constexpr int32_t kCustomRasterizerPreset = 3;
inline constexpr int32_t kCustomTexturedRasterizerPreset = 0;
inline constexpr int32_t kLightModelDepthPreset = 6;
inline constexpr int32_t kCustomModelDepthPreset = 7;
inline constexpr int32_t kBlendPresetOpaque = 0;
inline constexpr int32_t kBlendPresetTranslucent = 2;

// A custom model group's texture id when it has none (seven hexadecimal
// digits).
inline constexpr uint32_t kNoGroupTexture = 0xFFFFFFFu;
// Custom-model group kinds (low four bits by day, high four bits at night).
inline constexpr uint8_t kGroupKindNone = 0;
inline constexpr uint8_t kGroupKindColor = 1;
inline constexpr uint8_t kGroupKindTexture = 2;
// Custom-model index values are 16 bits wide.
inline constexpr uint32_t kCustomModelIndexBytes = 2;

// Reflection pass target: half the view, cleared to this colour.
inline constexpr float kReflectionClear[4] = {0.5f, 0.5f, 0.5f, 0.0f};

// glTF node hierarchies deeper than this are refused.
inline constexpr int32_t kMaxNodeDepth = 64;

}  // namespace maco
