// Ids of the per-view states in the framework's state tables (see
// state_machine.h), one block per table. The map framework sets up
// kBoolStateCount boolean, kIntStateCount integer, kFloatStateCount float and
// kValueStateCount value entries; the ids below are the ones the engine's own
// code reads or writes. Where the meaning of a state is only known from the
// configuration item that feeds it, the name says that item.
#pragma once

#include <stdint.h>

namespace vitrel {

// --- boolean table ------------------------------------------------------------------

inline constexpr int32_t kBoolStateBuildingAnimateAlphaB = 0;      // second flag of the building fade query
inline constexpr int32_t kBoolStateBuildingAnimateAlphaA = 1;      // first flag of the building fade query
inline constexpr int32_t kBoolStateFirstFrame = 9;
inline constexpr int32_t kBoolStateTransitionRuns = 10;            // a map-mode transition is running
inline constexpr int32_t kBoolStateTransitionDone = 11;
inline constexpr int32_t kBoolStateDebugItem2 = 16;                // debug configuration item 2
inline constexpr int32_t kBoolStateLabelLog = 24;
inline constexpr int32_t kBoolStateLabelRefresh = 26;              // label refresh requested (observed)
inline constexpr int32_t kBoolStateScenicHDMap = 29;
inline constexpr int32_t kBoolStateDebugItem1 = 30;                // debug configuration item 1
inline constexpr int32_t kBoolStateLogicProducedFrame = 37;         // the view's logic step produced a frame
inline constexpr int32_t kBoolStateStiMode = 40;
// The view's start-up finished: frames count, camera borders apply, label
// frame counting stops.
inline constexpr int32_t kBoolStateStartFinished = 41;
inline constexpr int32_t kBoolStateViewTransitionRuns = 42;         // the base view's transition runs
inline constexpr int32_t kBoolStateExternalTextScale = 43;         // the host sets the text scale
inline constexpr int32_t kBoolStateRoadFade = 45;
inline constexpr int32_t kBoolStateGlobe = 55;                     // the current camera control is the globe
inline constexpr int32_t kBoolStateNoDispatch = 56;
inline constexpr int32_t kBoolStateNakedEye = 57;                  // naked-eye 3D
inline constexpr int32_t kBoolStateProfileFlag = 70;
inline constexpr int32_t kBoolStateGlobeAllowed = 122;
inline constexpr int32_t kBoolStateLight = 130;
inline constexpr int32_t kBoolStateSsao = 131;
inline constexpr int32_t kBoolStateSketch = 132;
inline constexpr int32_t kBoolStateModeRuleSwitch = 145;           // the switched mode-rule list applies
inline constexpr int32_t kBoolStateModeRules = 195;                // mode rules are on
inline constexpr int32_t kBoolStateViewTable = 200;
inline constexpr int32_t kBoolStateUserParamsApplied = 201;        // set when the configuration is applied
inline constexpr int32_t kBoolStateProfileConfig = 208;
inline constexpr int32_t kBoolStateCameraAtRest = 209;
inline constexpr int32_t kBoolStateCloudLoaded = 216;
inline constexpr int32_t kBoolStateLighting = 228;
inline constexpr int32_t kBoolStateBackgroundScale = 229;
inline constexpr int32_t kBoolStateCloudState = 235;
inline constexpr int32_t kBoolStateTouchTap = 241;                 // a touch may resolve to a tap
inline constexpr int32_t kBoolStateInStateList = 242;              // counts as listed in the state list
inline constexpr int32_t kBoolStateLockRotate = 243;
inline constexpr int32_t kBoolStateLockHover = 244;
inline constexpr int32_t kBoolStateMapRunning = 245;
inline constexpr int32_t kBoolStateShowMask = 246;
inline constexpr int32_t kBoolStateFeatureGate = 250;              // gate of features with flag 0x2
inline constexpr int32_t kBoolStatePlatformItem17 = 253;           // platform configuration item 17
inline constexpr int32_t kBoolStateDebugItem2Copy = 255;           // debug configuration item 2, second reader
inline constexpr int32_t kBoolStateMainMap = 258;
inline constexpr int32_t kBoolStateLabelRecollect = 260;           // labels are collected again
inline constexpr int32_t kBoolStateZoomLevelChanged = 261;
inline constexpr int32_t kBoolStateBusinessType89 = 266;           // flag of business-data type 89
inline constexpr int32_t kBoolStateCentredGlobe = 272;             // globe projection centred
inline constexpr int32_t kBoolStateBusinessType1015 = 275;         // flag of business-data type 1015
inline constexpr int32_t kBoolStateBothA = 279;                    // read together with kBoolStateBothB
inline constexpr int32_t kBoolStateExcludesGlobe = 281;            // switches features off like the globe
inline constexpr int32_t kBoolStateBothB = 282;
inline constexpr int32_t kBoolStateCarplayLight = 288;
inline constexpr int32_t kBoolStateSmartMap = 289;
inline constexpr int32_t kBoolStatePostureApplyWhileBusy = 293;    // posture messages apply in operation state 1 or 4
inline constexpr int32_t kBoolStatePlatformItem2 = 298;            // platform configuration item 2
inline constexpr int32_t kBoolStatePlatformItem3 = 299;            // platform configuration item 3
inline constexpr int32_t kBoolStateSceneOption = 301;              // scene option; enables the pre-process node
inline constexpr int32_t kBoolStateShowEarth = 305;                 // earth shown; counts as not in the state list
inline constexpr int32_t kBoolStateDynamicPitch = 307;             // dynamic-scale pitch tables
inline constexpr int32_t kBoolStateCustomCallBackRender = 323;
inline constexpr int32_t kBoolStatePitchAutoFit = 331;
inline constexpr int32_t kBoolStateCulled = 336;                    // the view was culled this frame
inline constexpr int32_t kBoolStateConfigFlag = 337;
inline constexpr int32_t kBoolStatePoiLocLang = 339;
inline constexpr int32_t kBoolStateScreenShotUpload = 340;
inline constexpr int32_t kBoolStateTranslateFps = 341;
inline constexpr int32_t kBoolStateStyleSpm = 343;
// The view border is half the view width (kIntStateDpiPercent holds it).
inline constexpr int32_t kBoolStateHalfWidthBorder = 347;

// --- integer table ------------------------------------------------------------------

inline constexpr int32_t kIntStateContentMask = 1;
inline constexpr int32_t kIntStateFramesSinceChange = 8;           // frames since the camera last changed
inline constexpr int32_t kIntStateFrameCounter = 9;                // frames since the last change, from 1
inline constexpr int32_t kIntStatePitchMode = 10;                  // 2: pitch from the table at every level
inline constexpr int32_t kIntStatePlatformState = 16;
inline constexpr int32_t kIntStateLowMemory = 18;                  // low-memory mode (platform item 13)
inline constexpr int32_t kIntStateMapMode = 19;
inline constexpr int32_t kIntStateMapState = 20;
inline constexpr int32_t kIntStateRoadFade = 22;
inline constexpr int32_t kIntStateMapTime = 23;
inline constexpr int32_t kIntStateFogType = 36;
inline constexpr int32_t kIntStateStarCount = 37;
inline constexpr int32_t kIntStateLanguage = 44;
// (mode & 0xFF) << 16 | (time & 0xFF) << 8 | (state & 0xFF)
inline constexpr int32_t kIntStateMapModeTimeState = 45;
// (mode & 0xFF) << 16 | (state & 0xFF)
inline constexpr int32_t kIntStateMapModeState = 46;
inline constexpr int32_t kIntStateCacheMode = 49;                  // 3: the tile caches use their small sizes
inline constexpr int32_t kIntStateBmdStyle = 56;
inline constexpr int32_t kIntStateOptionMask = 65;
inline constexpr int32_t kIntStateFrameLog = 66;
inline constexpr int32_t kIntStateChangedFrames = 68;
inline constexpr int32_t kIntStateSameStateFrames = 69;            // frames at rest before labels refresh
inline constexpr int32_t kIntStateCaptureInterval = 77;             // milliseconds between debug captures
inline constexpr int32_t kIntStateMaxFps = 78;
// Debug configuration items 3, 4, 5, 10, 11, 13, 14 and 15 in the eight
// states from 87 on.
inline constexpr int32_t kIntStateDebugItemFirst = 87;
// Engine id whose frames are captured for debugging (debug item 4); debug
// pictures are on while it is above 0.
inline constexpr int32_t kIntStateCaptureEngine = 88;
inline constexpr int32_t kIntStateSkyBusy = 92;                    // non-zero: the sky types are refused (item 13)
inline constexpr int32_t kIntStateTextureBusy = 94;                // non-zero: the internal texture is refused (item 15)
inline constexpr int32_t kIntStateMinZoom = 99;
inline constexpr int32_t kIntStateMaxZoom = 100;
// Dpi x 100 of the view, or half the view width when
// kBoolStateHalfWidthBorder is set: the camera's x border.
inline constexpr int32_t kIntStateDpiPercent = 103;
inline constexpr int32_t kIntStateBorderY = 104;                   // the camera's y border
inline constexpr int32_t kIntStateFrameRequest = 107;

// --- float table --------------------------------------------------------------------

inline constexpr int32_t kFloatStateTextScale = 0;
inline constexpr int32_t kFloatStateGlobalZoomScale = 2;           // 256 / units per pixel at level 12 / 2.8
inline constexpr int32_t kFloatStateLevel19UnitsPerPixel = 3;
inline constexpr int32_t kFloatStateBuildingAnimateAlpha = 4;
inline constexpr int32_t kFloatStateTransition = 5;                // progress of a map-mode transition
inline constexpr int32_t kFloatStateViewDpi = 10;                  // the screen's logical scale
inline constexpr int32_t kFloatStateDensity = 11;
inline constexpr int32_t kFloatStateSkyHeight = 12;                // sky row published by the camera
inline constexpr int32_t kFloatStateCacheFactor = 18;              // tile cache size factor
inline constexpr int32_t kFloatStateLabelScale = 27;               // 2.5 once the configuration is applied
inline constexpr int32_t kFloatStateCenterRate = 53;
inline constexpr int32_t kFloatStateGlobeDistance = 83;            // globe distance factor
inline constexpr int32_t kFloatStateGlobeLatLimit = 85;            // globe latitude limit
inline constexpr int32_t kFloatStateTextScaleBase = 86;
inline constexpr int32_t kFloatStateZoom = 87;
inline constexpr int32_t kFloatStateTransitionDuration = 89;
inline constexpr int32_t kFloatStateDpi = 91;
inline constexpr int32_t kFloatStateRuleZoom = 99;
inline constexpr int32_t kFloatStateZoomDelta = 104;

// --- value table --------------------------------------------------------------------

inline constexpr int32_t kValueStateScreenPoints = 1;              // two world points for getValue1ScreenRect
inline constexpr int32_t kValueStateTransitionStart = 16;
inline constexpr int32_t kValueStateBackgroundColor = 17;
inline constexpr int32_t kValueStateLevelScales = 20;              // float per level (dpi scales)
inline constexpr int32_t kValueStateCamerasLandscape = 21;         // (max pitch, fov, far) per level
inline constexpr int32_t kValueStateCamerasPortrait = 22;
inline constexpr int32_t kValueStateGrid = 23;
inline constexpr int32_t kValueStateDem = 24;
inline constexpr int32_t kValueStateSpmPageId = 31;
inline constexpr int32_t kValueStateGLThread = 32;
inline constexpr int32_t kValueStateLogicThread = 33;
inline constexpr int32_t kValueStateDynamicLandscape = 35;
inline constexpr int32_t kValueStateDynamicPortrait = 36;
inline constexpr int32_t kValueStatePoiName = 39;
inline constexpr int32_t kValueStateFreeViewport = 45;

}  // namespace vitrel
