// Named numbers of the style service: style types, asset types, cloud
// bundle types, business data kinds, engine parameters and limits.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace style_service {

// Style types (the style framework's numbering).
inline constexpr int32_t kStyleTypeLight = 2;
inline constexpr int32_t kStyleTypeTotal = 4;
inline constexpr int32_t kStyleTypeBase = 5;
inline constexpr int32_t kStyleTypeHigh = 7;
inline constexpr int32_t kStyleTypeRule = 12;
inline constexpr int32_t kStyleTypeMaterial = 13;
inline constexpr int32_t kStyleTypeLandMerge = 14;
inline constexpr int32_t kStyleTypeGroup = 15;

// Asset types: what a resource is.
inline constexpr int32_t kAssetSkinConfig = 1;
inline constexpr int32_t kAssetStyleFile = 4;
inline constexpr int32_t kAssetIconSet = 5;
inline constexpr int32_t kAssetProfile = 7;
inline constexpr int32_t kAssetStyleRule = 9;
inline constexpr int32_t kAssetStyleMaterial = 10;
inline constexpr int32_t kAssetStyleIconList = 11;
inline constexpr int32_t kAssetStyleGroup = 12;
inline constexpr int32_t kAssetIconSetRefresh = 13;
inline constexpr int32_t kAssetTypeMax = 13;

// Cloud bundle types; custom style resources use key + kCloudCustomBase.
inline constexpr int32_t kCloudMain = 1;
inline constexpr int32_t kCloudStatic = 2;
inline constexpr int32_t kCloudEarth = 3;
inline constexpr int32_t kCloudShader = 4;
inline constexpr int32_t kCloudCustomBase = 100;

// Theme selection (in and out).
inline constexpr int8_t kThemeAuto = -1;
inline constexpr int8_t kThemeDefault = 0;
inline constexpr int8_t kThemeCurrent = 1;
// Runtime theme state and restore flag: not decided yet.
inline constexpr uint8_t kThemeUndecided = 0xFF;

// Business data kinds the service posts or queries.
inline constexpr int32_t kBusinessStyleData = 8;
inline constexpr int32_t kBusinessStyleBuffer = 9;
inline constexpr int32_t kBusinessCardInUse = 20;
inline constexpr int32_t kBusinessLastModeState = 27;
inline constexpr int32_t kBusinessNightTime = 61;
inline constexpr int32_t kBusinessStaticMode = 62;
inline constexpr int32_t kBusinessTmcChanged = 77;

// Engine parameters of the map environment.
inline constexpr int32_t kParamMapLight = 66;
inline constexpr int32_t kParamLightStylesActive = 188;
inline constexpr int32_t kParamDynamicLight = 275;
inline constexpr int32_t kParamStaticByName = 306;
inline constexpr int32_t kParamStyleSwitched = 333;
inline constexpr int32_t kParamSkipLightFile = 337;
inline constexpr int32_t kParamUsageReport = 343;
inline constexpr int32_t kParamStaticMode = 40;
inline constexpr int32_t kParamHighStyleLevel = 26;  // integer
// Hold style requirements back until the view's first frame.
inline constexpr int32_t kParamDeferStyleRequirements = 319;

// Map event sent when the static-mode flag changes.
inline constexpr int32_t kMapEventStaticMode = 10001;
// Render reasons and frame requests of a switch.
inline constexpr int32_t kRenderReasonStyleSwitch = 2006;
inline constexpr int32_t kRenderFramesStatic = -20;
// Task categories of the view's task proxy.
inline constexpr int32_t kTaskCategoryStyleLoad = 4;
inline constexpr int32_t kTaskCategoryBaseReload = 6;

// Style requirements: the scenes and states of state-bound styles and the
// parts of style cache keys.
inline constexpr int32_t kSceneOwn = 0;
inline constexpr int32_t kSceneLand = 15;
inline constexpr int32_t kSceneBound = 26;
inline constexpr int32_t kMapStateLand = 22;
inline constexpr int32_t kMapStateSceneBound = 39;
// Built-in style files of every mode.
inline constexpr char kBuiltinBaseStyle[] = "style_0_25";
inline constexpr char kBuiltinStyleRule[] = "style_rule_25";
inline constexpr char kBuiltinStyleMaterial[] = "style_material_25";

// Style error notification codes.
inline constexpr int32_t kStyleErrorNotFound = 1;
inline constexpr int32_t kStyleErrorBadData = 5;
inline constexpr int32_t kStyleErrorMax = 10;

// Map modes, times and states the service treats specially.
inline constexpr int32_t kMapModeStandard = 1;
inline constexpr int32_t kMapModeNavigation = 2;
inline constexpr int32_t kMapTimeNight = 1;
inline constexpr int32_t kMapStateStaticAlt = 10;

// djb2 seed.
inline constexpr uint32_t kDjb2Seed = 5381;

// Light style levels: integer parameter 26 clamped to [0, kLightLevelMax];
// level 3 counts as 2.
inline constexpr int32_t kLightLevelMax = 2;

// Style icon list: entries of 64 bytes (63 characters and a zero).
inline constexpr size_t kIconListEntrySize = 64;
// Upper bound of the list's count token (a file of names cannot reasonably
// hold more; the count must also lie within the names present).
inline constexpr int32_t kIconListMaxCount = 65536;

// Decompression caps per asset type (bytes of inflated output). A stream
// that inflates beyond its cap is refused.
inline constexpr size_t kInflateCapStyle = 64u << 20;    // style files, rules, materials, groups
inline constexpr size_t kInflateCapIcons = 128u << 20;   // icon sets
inline constexpr size_t kInflateCapConfig = 16u << 20;   // skin configuration, profiles, lists
inline constexpr size_t kInflateCapDefault = 16u << 20;  // anything else

// Usage report.
inline constexpr int32_t kUsageReportBudget = 3;
inline constexpr size_t kUsageReportMaxKeys = 50;
inline constexpr int64_t kUsageReportPeriodMs = 1800000;
inline constexpr size_t kUsageKeyMinName = 10;  // names of 9 characters or fewer are not counted
inline constexpr size_t kUsageKeyHead = 6;
inline constexpr size_t kUsageKeyTail = 3;

// Host buffers shorter than this are a failed load.
inline constexpr int32_t kHostMinLength = 3;
inline constexpr int32_t kHostPadding = 2;

// Resource kinds of the custom directories.
inline constexpr int32_t kCustomResModels = 1;

// Icon request kinds with special handling.
inline constexpr int32_t kIconKindCustom40 = 35;
inline constexpr int32_t kIconKindCustom42 = 38;
// Model resource kinds.
inline constexpr int32_t kModelKindVector = 86;    // 'V'
inline constexpr int32_t kModelKindCustom3D = 34;  // '"'
inline constexpr int32_t kModelKindCard = 33;      // '!'

}  // namespace style_service
