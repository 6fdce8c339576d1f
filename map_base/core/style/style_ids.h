// Named values of the style records, the record registry, the style rules,
// the light-shadow style and the renderer pool records.
#pragma once

#include <stdint.h>

namespace maco {

// Row index answered for an unknown key, a row that is not valid, or a
// refused insertion.
inline constexpr int32_t kStyleNoIndex = 2147483647;

// Style record fields at construction.
inline constexpr uint64_t kStyleRecordNoId = 0x00000000FFFFFFFFull;
inline constexpr int32_t kStyleRecordNoType = static_cast<int32_t>(0xEFEFEFEFu);
// The initial range is empty (lowest above highest).
inline constexpr int16_t kStyleRecordInitialMinLevel = 20;
inline constexpr int16_t kStyleRecordInitialMaxLevel = 3;
// The type the light style parser gives its records.
inline constexpr int32_t kStyleRecordTypeLightStyle = 6;

// Zoom levels of the per-mode level tables: 0 to 22.
inline constexpr int16_t kStyleLowestLevel = 0;
inline constexpr int16_t kStyleHighestLevel = 22;
inline constexpr int32_t kStyleLevelCount = 23;
// Level range of a style item whose file gives none, and of the record the
// configuration builder wraps a layer's light-shadow style in.
inline constexpr int16_t kStyleDefaultMinLevel = 3;
inline constexpr int16_t kStyleDefaultMaxLevel = 20;

// Resource id of a style item without resource.
inline constexpr int32_t kStyleNoResource = -1;
// Texture slots of a textured style item.
inline constexpr int32_t kStyleTextureSlots = 3;

// Record slots of the record registry.
inline constexpr int32_t kStyleRegistrySlots = 2;

// Kinds of style rules.
inline constexpr int32_t kStyleRuleKindKeyed = 0;
inline constexpr int32_t kStyleRuleKindId1 = 1;
inline constexpr int32_t kStyleRuleKindId2 = 2;
inline constexpr int32_t kStyleRuleKindId7 = 7;

// Style-name hash seed.
inline constexpr uint32_t kStyleNameHashSeed = 5381;
// Style keys.
inline constexpr int32_t kStyleKeyTypeLow = 1;
inline constexpr int32_t kStyleKeyTypeHigh = 128;
inline constexpr uint64_t kStyleKeyPrefixLow = 0x100000000ull;
inline constexpr uint64_t kStyleKeyPrefixHigh = 0x800000000000ull;
inline constexpr uint64_t kStyleKeyPrefixA = 0x100000000ull;
inline constexpr uint64_t kStyleKeyPrefixB = 0x2000000000ull;

// The default style id of the record look-ups.
inline constexpr int32_t kDefaultStyleId = 11000;
// A wanted id of -1 disables the wanted-id path of the cached look-ups.
inline constexpr int32_t kNoWantedStyleId = -1;

// Light-shadow style flags.
inline constexpr uint32_t kLightShadowFlagBase = 0x1;
inline constexpr uint32_t kLightShadowShadowProduce = 0x100;
inline constexpr uint32_t kLightShadowShadowReceive = 0x200;
inline constexpr uint32_t kLightShadowReflectionProduce = 0x400;
inline constexpr uint32_t kLightShadowReflectionReceive = 0x800;
inline constexpr uint32_t kLightShadowEnvironment = 0x1000;
inline constexpr uint32_t kLightShadowDirectional = 0x2000;
inline constexpr uint32_t kLightShadowPoint = 0x4000;
inline constexpr uint32_t kLightShadowSpot = 0x8000;
inline constexpr uint32_t kLightShadowAoProduce = 0x10000;
inline constexpr uint32_t kLightShadowAoReceive = 0x20000;
// Names of the light-shadow style's switch pairs.
inline constexpr char kStyleShadowProduce[] = "shadowProduce";
inline constexpr char kStyleShadowReceive[] = "shadowRecive";
inline constexpr char kStyleAoProduce[] = "ssaoProduce";
inline constexpr char kStyleAoReceive[] = "ssaoRecive";
// The style name the plugins answer with a light-shadow style.
inline constexpr char kLightShadowStyleName[] = "LightShadowStyle";

// Renderer pool records.
inline constexpr int32_t kRendererPoolNoId = -1;
inline constexpr int32_t kRendererPoolLimit = 10000;

}  // namespace maco
