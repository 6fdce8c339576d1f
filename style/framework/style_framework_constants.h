// Numbers of the style framework's entry points: style data types, scene
// ids and operations, eager-kind masks, manager keys and engine parameters.
#pragma once

#include <stdint.h>

namespace style_framework {

// Style data types.
inline constexpr int32_t kStyleTypeStaticLight = 2;  // static base style, light variant
inline constexpr int32_t kStyleTypeTotal = 4;        // "style_0"
inline constexpr int32_t kStyleTypeStaticBase = 5;
inline constexpr int32_t kStyleTypeLightStyle = 7;  // fog, shadows, lights
inline constexpr int32_t kStyleTypeRule = 12;
inline constexpr int32_t kStyleTypeMaterial = 13;
inline constexpr int32_t kStyleTypeLandMerge = 14;
inline constexpr int32_t kStyleTypeGroup = 15;

// Scene ids.
inline constexpr int32_t kSceneAll = -1;
inline constexpr int32_t kSceneLand = 15;
inline constexpr int32_t kSceneLabel = 16;
inline constexpr int32_t kSceneOverlay = 23;
inline constexpr int32_t kSceneImmersive = 26;
inline constexpr int32_t kSceneStaticSpecial = 31;
inline constexpr int32_t kSceneKind4Flag = 10;  // told whether base data held style kind 4

// Scene operations.
inline constexpr int32_t kOpRefresh = 2;
inline constexpr int32_t kOpClearGpuCache = 5;
inline constexpr int32_t kOpClearGpuCacheByStatus = 7;
inline constexpr int32_t kOpResetVisibleGrid = 10;
inline constexpr int32_t kOpClearSoft = 14;
inline constexpr int32_t kOpStyleChanged = 15;

// The scenes told of a new static style, and of a style change, in order.
inline constexpr int32_t kStaticStyleScenes[] = {0, 1, 2, 27, 24, 30, 31, 15, 25, 33, 37, 43, 32, 35, 36, 40, 19, 20};
inline constexpr int32_t kStyleChangedScenes[] = {16, 0,  1,  2,  27, 24, 30, 15, 31, 21,
                                                  22, 25, 33, 37, 43, 32, 35, 36, 40, 23};
// The scenes refreshed by a mode change, in order.
inline constexpr int32_t kModeRefreshScenes[] = {8, 12, 9};

// Map states whose static special records go to the land consumer.
inline constexpr int32_t kMapStateLandSpecialA = 22;
inline constexpr int32_t kMapStateLandSpecialB = 58;
// Low byte of a cache key under which a land style is cached.
inline constexpr uint64_t kLandCacheState = 22;

// Eager-kind masks of the parser.
inline constexpr uint32_t kMaskBaseAndGroup = 0x420;  // kinds 5 and 10
inline constexpr uint32_t kMaskTotal = 0;
inline constexpr uint32_t kMaskLand = 0x20;  // kind 5
inline constexpr uint32_t kMaskAll = 0xFFFFFFFFu;
// Style kind of the card container (label text styles and card styles).
inline constexpr int32_t kStyleKindCard = 0;
// Style kind whose presence base data reports to scene 10.
inline constexpr int32_t kStyleKindLabel = 4;
// Every kind of a manager's kind mask.
inline constexpr int32_t kStyleKindAll = 11;

// Style manager keys.
inline constexpr uint64_t kStaticStyleManagerKey = 0x100000000ull;
inline constexpr uint64_t kSceneStyleManagerKeyBase = 0x800000000000ull;
inline constexpr uint64_t kImmersiveStyleManagerKey = 0x2000000000ull;
inline constexpr char kImmersiveStyleManagerName[] = "immersive";
inline constexpr char kSceneStyleManagerPrefix[] = "scene_";
inline constexpr char kCustomStyleManagerName[] = "s";
// Record set of a manager that the total style fills.
inline constexpr int32_t kTotalStyleRecordSet = 1;

// Cache key: (type << 32) | the map state key (veld::MapModeTimeStateKey).
inline constexpr uint32_t kCacheKeyTypeShift = 32;
// The map state in the low byte of a cache key.
inline constexpr uint32_t kByteMask = 0xFFu;

// The group file request key and the group file suffix's version.
inline constexpr int32_t kGroupFileKey = 15;
inline constexpr int32_t kStyleFileVersionSuffix = 25;

// Label scene maps: the flag of a rule group change (key 0) and of a
// label style refresh.
inline constexpr int32_t kLabelRuleMapKey = 30;
inline constexpr int32_t kLabelRuleMapValue = 0x8000;
inline constexpr int32_t kLabelRefreshKeyA = 3;
inline constexpr int32_t kLabelRefreshKeyB = 1;
inline constexpr int32_t kLabelRefreshKind4Value = 0x8002;
inline constexpr int32_t kLabelRefreshOtherValue = 0x8000;

// Engine parameters.
inline constexpr int32_t kBoolParamLabelFirstFrame = 9;
inline constexpr int32_t kBoolParamModeChanged = 265;
inline constexpr int32_t kBoolParamKeepFirstFrame = 266;
inline constexpr int32_t kIntParamLabelFrameCounter = 8;
inline constexpr int32_t kIntParamLabelStyleRefresh = 56;
// Source of the label refresh a mode change asks for.
inline constexpr int32_t kLabelRefreshSourceModeChange = 4;

// The default theme id.
inline constexpr char kDefaultThemeId[] = "f_standard";

// Log module and tags.
inline constexpr char kLogModule[] = "map";
inline constexpr char kLogTagUpdate[] = "style.update";
inline constexpr char kLogTagMaps[] = "maps";

}  // namespace style_framework
