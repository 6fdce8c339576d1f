// Numbers shared by the business-data consumer, the per-view map operations
// and the cache and glyph-database controllers: the scene ids of the map
// configuration document they address, the change codes they send to the
// scenes, and the fixed values and defaults of the business commands.
#pragma once

#include <stdint.h>

namespace veld {

// Scene ids of the map configuration document.
inline constexpr int32_t kBizSceneAll = -1;
inline constexpr int32_t kBizSceneCommon = 0;
inline constexpr int32_t kBizSceneStandard = 1;
inline constexpr int32_t kBizSceneRoad = 2;
inline constexpr int32_t kBizScenePoi = 3;
inline constexpr int32_t kBizSceneDom = 8;
// The main lane scene (its low-level variant shares id 31 with the smart
// map scene).
inline constexpr int32_t kBizSceneLane = 15;
inline constexpr int32_t kBizSceneLabel = 16;
inline constexpr int32_t kBizSceneTraffic = 21;
inline constexpr int32_t kBizSceneIndoorParking = 24;
inline constexpr int32_t kBizSceneSeniorIndoor = 27;
inline constexpr int32_t kBizSceneDem = 28;
inline constexpr int32_t kBizSceneSubway = 30;
inline constexpr int32_t kBizSceneSmart = 31;

// Change codes the scenes take (their handling belongs to the map core).
inline constexpr int32_t kSceneOpDropLoadedData = 2;
inline constexpr int32_t kSceneOpClearGpuCache = 5;  // with argument 3 on the label scene: its text too
inline constexpr int32_t kSceneOpResetVisibleGrid = 10;
inline constexpr int32_t kSceneOpResetAll = 11;
inline constexpr int32_t kSceneOpTextureChanged = 15;
inline constexpr int32_t kSceneOpSetCacheCountFactor = 21;
inline constexpr int32_t kSceneOpDeactivateIndoor = 22;
inline constexpr int32_t kSceneOpActivateIndoor = 23;
inline constexpr int32_t kSceneOpScaleChanged = 28;
inline constexpr int32_t kSceneOpNetworkType = 34;
inline constexpr int32_t kSceneOpRoadFadeIn = 37;
inline constexpr int32_t kSceneOpRoadFadeOut = 38;
inline constexpr int32_t kSceneOpMapModeStateChanged = 41;
inline constexpr int32_t kSceneOpIndoorExtraData = 48;
inline constexpr int32_t kSceneOpForceUpdateBatch = 54;
// The argument of kSceneOpClearGpuCache that also drops the label texts.
inline constexpr int32_t kSceneClearTextArgument = 3;

// Business-data types without a name of their own: the map cache reset,
// and the by-type reset with and without the extra data.
inline constexpr int32_t kBizTypeResetMapCache = 73;
inline constexpr int32_t kBizTypeResetCacheByType = 100;
inline constexpr int32_t kBizTypeResetCacheByTypeKeepExtra = 124;

// Frame requests: the frame-buffer control's still count drops to at most
// this many frames.
inline constexpr int32_t kBizFrameRequestOne = 1;
inline constexpr int32_t kBizFrameRequestSatellite = -20;
inline constexpr int32_t kBizFrameRequestRefresh = -10;
inline constexpr int32_t kBizFrameRequestIndoor = -1;

// Business values are scaled by these factors.
inline constexpr float kBizMilli = 0.001f;
inline constexpr float kBizMicro = 0.000001f;
inline constexpr float kBizCenti = 0.01f;

// Text scale: the smallest host text scale taken.
inline constexpr float kBizMinTextScale = 0.05f;
// Building fade alpha floor.
inline constexpr float kBizMinBuildingAlpha = 0.01f;
// Viewport clip factors taken for values not above 0.
inline constexpr int32_t kBizClipFactorCount = 4;
inline constexpr float kBizDefaultClipFactors[kBizClipFactorCount] = {1.0f, 1.8f, 1.3f, 1.3f};
// Road fade: the duration of a negative request, in milliseconds.
inline constexpr int32_t kBizDefaultRoadFadeMs = 600;
// Line-of-sight building collision: the zoom levels taken, and the level
// used otherwise.
inline constexpr int32_t kBizInsightMinLevel = 16;
inline constexpr int32_t kBizInsightMaxLevel = 20;
inline constexpr float kBizInsightDefaultLevel = 19.0f;
// Gesture mask: the bit a negative request keeps.
inline constexpr uint32_t kBizGestureKeepBit = 0x80000000u;
// Answer of type 95: this bit is cleared while the earth is shown.
inline constexpr int32_t kBizGestureEarthBit = 0x80;
// Navigation label refresh: the interval that means "never" (100 years),
// the largest interval that still counts as periodic, the unit of the
// host's value (tenths of a second) and the interval a value <= 0 gives.
inline constexpr int64_t kBizNaviLabelNeverMicros = 3155760000000000LL;
inline constexpr int64_t kBizNaviLabelPeriodicMaxMicros = 3155759999999999LL;
inline constexpr int64_t kBizNaviLabelUnitMicros = 100000;
inline constexpr int64_t kBizNaviLabelDefaultMicros = 3000000;
// The lite-database command (type 72) acts on the database only with this
// number in its third value; the database arguments it passes.
inline constexpr int32_t kBizLiteDbGuard = 0x4C495445;  // "LITE"
inline constexpr int32_t kBizLiteDbOpenArgs[4] = {3, 3, 0, 1};
inline constexpr int32_t kBizLiteDbCloseArgs[2] = {3, 3};
// Sources of immediate label refreshes.
inline constexpr int32_t kBizRefreshSourceNavi = 3;
inline constexpr int32_t kBizRefreshSourceCache = 6;
inline constexpr int32_t kBizRefreshSourceLanguage = 7;
inline constexpr int32_t kBizRefreshSourceViewport = 13;

// Map modes and states the subway command looks at.
inline constexpr int32_t kBizSubwayModeA = 0;
inline constexpr int32_t kBizSubwayModeB = 3;
inline constexpr int32_t kBizSubwayStateA = 0;
inline constexpr int32_t kBizSubwayStateB = 10;
inline constexpr int32_t kBizStateRangeFirst = 1001;
inline constexpr int32_t kBizStateRangeLast = 1998;

// Base label collision values (and label margins) per zoom level 0..22.
inline constexpr int32_t kBizLabelLevels = 23;

}  // namespace veld
