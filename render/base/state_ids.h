// Ids of the per-view states in the framework's state tables (see
// state_machine.h), one block per table. The map framework sets up
// kBoolStateCount boolean, kIntStateCount integer, kFloatStateCount float and
// kValueStateCount value entries; the ids below are the ones the engine's own
// code reads or writes, the default map profile included. Where the meaning of
// a state is only known from the configuration item that feeds it, the name
// says that item.
#pragma once

#include <stdint.h>

namespace vitrel {

// --- boolean table ------------------------------------------------------------------

inline constexpr int32_t kBoolStateBuildingAnimateAlphaB = 0;  // second flag of the building fade query
inline constexpr int32_t kBoolStateBuildingAnimateAlphaA = 1;  // first flag of the building fade query
inline constexpr int32_t kBoolStateFeatureSpotIcon = 7;        // feature spot icons shown
inline constexpr int32_t kBoolStateFirstFrameEvents = 8;       // first-frame duration and GLES records are sent
inline constexpr int32_t kBoolStateFirstFrame = 9;
inline constexpr int32_t kBoolStateTransitionRuns = 10;  // a map-mode transition is running
inline constexpr int32_t kBoolStateTransitionDone = 11;
inline constexpr int32_t kBoolStateSubwaySelected = 12;    // subways are selected (business-data type 63)
inline constexpr int32_t kBoolStateBuildingModel = 13;     // 3D building models shown
inline constexpr int32_t kBoolStateBuildingSideline = 14;  // building side lines drawn
// POI bounds are drawn (debug configuration item 2).
inline constexpr int32_t kBoolStateDrawPoiBound = 16;
inline constexpr int32_t kBoolStateIndoor = 17;         // indoor maps shown
inline constexpr int32_t kBoolStatePoiLabel = 18;       // POI labels shown
inline constexpr int32_t kBoolStateRoadNameLabel = 19;  // road-name labels shown
inline constexpr int32_t kBoolStatePoi = 21;            // POIs shown
inline constexpr int32_t kBoolStatePolygonFill = 22;    // polygon fill control
inline constexpr int32_t kBoolStateRegion = 23;         // regions shown
inline constexpr int32_t kBoolStateRenderCompleteRequested = 24;
inline constexpr int32_t kBoolStateRoadArrow = 25;  // road arrows shown
// Roads are shown; labels refresh when it changes.
inline constexpr int32_t kBoolStateRoadShown = 26;
inline constexpr int32_t kBoolStateFeatureAttributes = 28;  // tiles fill their feature attribute records
inline constexpr int32_t kBoolStateScenicHDMap = 29;
// Grid lines are drawn (debug configuration item 1).
inline constexpr int32_t kBoolStateShowGridLine = 30;
inline constexpr int32_t kBoolStateTraffic = 33;             // traffic shown
inline constexpr int32_t kBoolStateWaterWave = 34;           // water waves drawn
inline constexpr int32_t kBoolStateWaterWavePerturb = 35;    // water-wave perturbation
inline constexpr int32_t kBoolStateResetVisibleGrid = 36;    // one-shot: the scenes reset their visible grids
inline constexpr int32_t kBoolStateLogicProducedFrame = 37;  // the view's logic step produced a frame
inline constexpr int32_t kBoolStateStiMode = 40;
// The view's start-up finished: frames count, camera borders apply, label
// frame counting stops.
inline constexpr int32_t kBoolStateStartFinished = 41;
// The view's fade transition advances every logic frame; set from the init
// parameter supportIrregularShape, so only irregular-shape views fade.
inline constexpr int32_t kBoolStateAdvanceFadeTransition = 42;
inline constexpr int32_t kBoolStateExternalTextScale = 43;  // the host sets the text scale
inline constexpr int32_t kBoolStateRoadFade = 45;
inline constexpr int32_t kBoolStateEstimateKeyGroup = 51;  // the main key group's capacity is re-estimated
inline constexpr int32_t kBoolStateGlobe = 55;             // the current camera control is the globe
inline constexpr int32_t kBoolStateNoDispatch = 56;
inline constexpr int32_t kBoolStateNakedEye = 57;      // naked-eye 3D
inline constexpr int32_t kBoolStateProjectedSky = 62;  // the projected sky replaces the plain sky band
inline constexpr int32_t kBoolStateAnimatedSky = 63;   // the animated projected sky replaces it
inline constexpr int32_t kBoolStatePreZ = 65;          // depth pre-pass (light configuration "prez")
inline constexpr int32_t kBoolStateProfileFlag = 70;
inline constexpr int32_t kBoolStateMsaa = 71;                // multisampling (performance configuration "msaa")
inline constexpr int32_t kBoolStateMountainLabel = 81;       // mountain labels shown
inline constexpr int32_t kBoolStateSkyGroundPlane = 85;      // the sky's ground plane under buildings
inline constexpr int32_t kBoolStateBuildingNoRoundLod = 88;  // building LODs are not rounded
inline constexpr int32_t kBoolStateBuildingCollision = 111;  // building collision layer of the show option
inline constexpr int32_t kBoolStateGlobeAllowed = 122;
inline constexpr int32_t kBoolStateLight = 130;
inline constexpr int32_t kBoolStateSsao = 131;
inline constexpr int32_t kBoolStateSketch = 132;
inline constexpr int32_t kBoolStateModeRuleSwitch = 145;     // the switched mode-rule list applies
inline constexpr int32_t kBoolStateTerrainData = 185;        // terrain (elevation) data enabled
inline constexpr int32_t kBoolStateOfflineRenderData = 186;  // render data comes from offline stores
inline constexpr int32_t kBoolStateRaiseBuilding2D = 189;    // 2D buildings are raised
inline constexpr int32_t kBoolStateQuadTree = 194;           // quad-tree preload of ancestor tiles
inline constexpr int32_t kBoolStateModeRules = 195;          // mode rules are on
inline constexpr int32_t kBoolStateIndexModel = 196;         // indexed building models
inline constexpr int32_t kBoolStateViewTable = 200;
inline constexpr int32_t kBoolStateUserParamsApplied = 201;  // set when the configuration is applied
inline constexpr int32_t kBoolStateStyleMergeMode = 207;     // style records of a tile are merged
inline constexpr int32_t kBoolStateProfileConfig = 208;
inline constexpr int32_t kBoolStateCameraAtRest = 209;
inline constexpr int32_t kBoolStateGpuDequant = 214;       // vertices are dequantised on the GPU
inline constexpr int32_t kBoolStateCloudStyleReady = 215;  // the main cloud resource bundle is usable
inline constexpr int32_t kBoolStateLaneFadeOut = 211;      // lane-level roads fade out
inline constexpr int32_t kBoolStateLaneFadeIn = 212;       // lane-level roads fade in
inline constexpr int32_t kBoolStateCloudLoaded = 216;
inline constexpr int32_t kBoolStateIndoorParking = 217;       // indoor car parks shown
inline constexpr int32_t kBoolStateArrowBloom = 220;          // the twisted turn arrow blooms (with int 25 bit 0x200)
inline constexpr int32_t kBoolStateBuildingRoofBorder = 224;  // building roof borders drawn
inline constexpr int32_t kBoolStateLighting = 228;
inline constexpr int32_t kBoolStateBackgroundScale = 229;
inline constexpr int32_t kBoolStateIndoorDisplayState = 234;  // display state reported with indoor activity
inline constexpr int32_t kBoolStateCloudState = 235;
inline constexpr int32_t kBoolStateTouchTap = 241;     // a touch may resolve to a tap
inline constexpr int32_t kBoolStateInStateList = 242;  // counts as listed in the state list
inline constexpr int32_t kBoolStateLockRotate = 243;
inline constexpr int32_t kBoolStateLockHover = 244;
inline constexpr int32_t kBoolStateMapRunning = 245;
inline constexpr int32_t kBoolStateShowMask = 246;
inline constexpr int32_t kBoolStateSelfSizeAdaptive = 247;  // the view adapts to its own size
inline constexpr int32_t kBoolStateOnlyClickGesture = 248;  // the view answers click gestures only
// The runtime state "TMC": traffic lines are shown. The state machine
// controller reports its changes; road and area effects and the zoom colour
// store (the values of style table (20021, 1)) follow it.
inline constexpr int32_t kBoolStateTmc = 136;
inline constexpr int32_t kBoolStateTrafficRefresh = 249;  // traffic is refreshed at once, then cleared
// Frame-buffer control: follows the low-memory mode; also gates the features
// with flag 0x2.
inline constexpr int32_t kBoolStateFboControl = 250;
inline constexpr int32_t kBoolStateVectorCrossShown = 252;  // a vector junction view is shown
// Labels fade out (platform configuration item 17).
inline constexpr int32_t kBoolStateLabelFadeOut = 253;
inline constexpr int32_t kBoolStateLabelFadeIn = 254;  // labels fade in
// The POI filter is shown (debug configuration item 2 as well).
inline constexpr int32_t kBoolStateShowPoiFilter = 255;
inline constexpr int32_t kBoolStateTrafficHighlight = 256;   // traffic highlighted
inline constexpr int32_t kBoolStateTrafficColorBlind = 257;  // colour-blind traffic colours
inline constexpr int32_t kBoolStateMainMap = 258;
// no reader; named after the init parameter laterFlag2 that fills it
inline constexpr int32_t kBoolStateInitLaterFlag2 = 259;
inline constexpr int32_t kBoolStateLabelRecollect = 260;  // labels are collected again
inline constexpr int32_t kBoolStateZoomLevelChanged = 261;
inline constexpr int32_t kBoolStateScrollSky = 262;  // the scrolling sky may be used
// The indoor scenes drop their data (business-data type 74, cache resets).
inline constexpr int32_t kBoolStateCleanIndoorData = 264;
// Labels are laid out anew after a language or viewport change.
inline constexpr int32_t kBoolStateLabelsRelayout = 265;
// Style changes fade gradually (business-data type 89).
inline constexpr int32_t kBoolStateStyleChangeGradual = 266;
inline constexpr int32_t kBoolStateTmcDeepGreen = 269;  // deep-green free-flow traffic
inline constexpr int32_t kBoolStateDynamicScale = 270;  // the camera control's dynamic-scale flag
inline constexpr int32_t kBoolStateCentredGlobe = 272;  // globe projection centred
inline constexpr int32_t kBoolStateHdModeShow = 274;    // HD mode display
// Dynamic light of the style (business-data type 1015).
inline constexpr int32_t kBoolStateDynamicLight = 275;
inline constexpr int32_t kBoolStateFogPlane = 277;  // the sky fog plane is drawn this frame
inline constexpr int32_t kBoolStateSkyMix = 278;    // sky types may cross-fade
// The immersive display is switched on by the view's configuration; the
// immersive entrance needs it together with kBoolStateImmersiveCloudEnabled.
inline constexpr int32_t kBoolStateImmersive = 279;
inline constexpr int32_t kBoolStateExcludesGlobe = 281;  // switches features off like the globe
// The cloud configuration enables the immersive display.
inline constexpr int32_t kBoolStateImmersiveCloudEnabled = 282;
inline constexpr int32_t kBoolStateGlyphRefreshWindow = 287;  // the glyph-cache refresh window is open
inline constexpr int32_t kBoolStateCarplayLight = 288;
inline constexpr int32_t kBoolStateSmartMap = 289;
inline constexpr int32_t kBoolStatePostureApplyWhileBusy = 293;  // posture messages apply in operation state 1 or 4
// The junction view draws the car (platform configuration item 2).
inline constexpr int32_t kBoolStateJunctionViewCar = 298;
// The junction view is drawn as a capture and its overlay priority is zero
// (platform configuration item 3).
inline constexpr int32_t kBoolStateJunctionViewCapture = 299;
inline constexpr int32_t kBoolStateSceneOption = 301;  // scene option; enables the pre-process node
// road labels lay out whatever their box distance
inline constexpr int32_t kBoolStateRoadLabelAlwaysLayout = 302;
// The plain sky band shows its texture at the texture's own scale.
inline constexpr int32_t kBoolStateSkyTextureScale = 303;
inline constexpr int32_t kBoolStateShowEarth = 305;        // earth shown; counts as not in the state list
inline constexpr int32_t kBoolStateStaticMapStates = 306;  // map states other than mode 1 may be static
inline constexpr int32_t kBoolStateDynamicPitch = 307;     // dynamic-scale pitch tables
inline constexpr int32_t kBoolStateGlobePicking = 313;     // picking works on the globe
inline constexpr int32_t kBoolStateDepthInfoShown = 314;   // depth information shown (written during layout)
inline constexpr int32_t kBoolStateComponentLayout = 315;  // on while map components lay out
inline constexpr int32_t kBoolStateDynamicTraffic = 316;   // dynamic traffic shown
// Overlay textures are saved (business-data type 1041).
inline constexpr int32_t kBoolStateSaveOverlayTexture = 318;
// style requests wait for the main map's first frame
inline constexpr int32_t kBoolStateDeferStyleRequirement = 319;
inline constexpr int32_t kBoolStateAsyncDecode = 321;  // images decode asynchronously after start-up
inline constexpr int32_t kBoolStateCustomCallBackRender = 323;
inline constexpr int32_t kBoolStateLaneRoad = 329;  // lane-level roads shown
inline constexpr int32_t kBoolStatePitchAutoFit = 331;
inline constexpr int32_t kBoolStateCulled = 336;  // the view was culled this frame
inline constexpr int32_t kBoolStateConfigFlag = 337;
inline constexpr int32_t kBoolStateI18nTypeAppend = 338;  // the label language type is appended
inline constexpr int32_t kBoolStatePoiLocLang = 339;
inline constexpr int32_t kBoolStateScreenShotUpload = 340;
inline constexpr int32_t kBoolStateTranslateFps = 341;
inline constexpr int32_t kBoolStateStyleSpm = 343;
// The view border is half the view width (kIntStateDpiPercent holds it).
inline constexpr int32_t kBoolStateHalfWidthBorder = 347;
inline constexpr int32_t kBoolStateCardPerspectiveScale = 348;  // cards scale with perspective
// Switches of the cloud configuration.
inline constexpr int32_t kBoolStateIndoorParkingOffline = 83;  // indoor car parks from offline data
inline constexpr int32_t kBoolStateLocalModel = 233;           // local 3D models enabled
inline constexpr int32_t kBoolStateImmersiveGaussian = 280;    // the immersive display blurs (gaussian)
inline constexpr int32_t kBoolStateSdBuildingCollision = 327;  // SD buildings take part in collision

// Runtime state: the switches that the host and the style set and the
// controller of the runtime state combines, and the runtime-state outputs
// it writes once per frame. Ids that already carry a name above (or in the
// map core's id headers) keep it.
inline constexpr int32_t kBoolStateSubwayLabel = 20;            // subway labels shown
inline constexpr int32_t kBoolStateRouteContent = 27;           // feeds runtime bool 135
inline constexpr int32_t kBoolStateTopography = 32;             // topography shown
inline constexpr int32_t kBoolStateHeightAnimationLinked = 46;  // the height animation follows bool 191
inline constexpr int32_t kBoolStateCustomModelSwitch = 53;      // feeds runtime bool 182
inline constexpr int32_t kBoolStateBuildingScaleSwitch = 54;
inline constexpr int32_t kBoolStateRaindrop = 72;  // raindrop post effect requested
inline constexpr int32_t kBoolStateSsaoSwitch = 73;
inline constexpr int32_t kBoolStateTreeSwitch = 74;
inline constexpr int32_t kBoolStateIndexModelSwitch = 75;
inline constexpr int32_t kBoolStateLaneModelSwitch = 76;
inline constexpr int32_t kBoolStateDemSwitch = 80;
inline constexpr int32_t kBoolStateDemFade = 82;
inline constexpr int32_t kBoolStateShowRoadArrow = 112;
inline constexpr int32_t kBoolStateShowBuildingSideLine = 113;
inline constexpr int32_t kBoolStateShowBackGrid = 115;
inline constexpr int32_t kBoolStateShowWaterWave = 119;
inline constexpr int32_t kBoolStateShowTopography = 120;
inline constexpr int32_t kBoolStateShowDem = 123;
inline constexpr int32_t kBoolStateRuntime135 = 135;
inline constexpr int32_t kBoolStateRuntimeScenicHdMap = 137;
inline constexpr int32_t kBoolStateRuntimePoi = 138;
inline constexpr int32_t kBoolStateRuntimePoiLabel = 139;
inline constexpr int32_t kBoolStateRuntimeRoadLabel = 140;
inline constexpr int32_t kBoolStateRuntimeSubwayLabel = 141;
// Answered for business-data type 62.
inline constexpr int32_t kBoolStateSatelliteShown = 142;
inline constexpr int32_t kBoolStateRuntimeBuildingCollision = 146;
inline constexpr int32_t kBoolStateRuntimeBuildingSideLine = 147;
inline constexpr int32_t kBoolStateRuntimeBackGrid = 149;
inline constexpr int32_t kBoolStateRuntimeIndoor = 151;
inline constexpr int32_t kBoolStateRuntimeWaterWave = 152;
inline constexpr int32_t kBoolStateRuntimeWaterWavePerturb = 153;
inline constexpr int32_t kBoolStateRuntimeIndexModel = 154;
inline constexpr int32_t kBoolStateIndexModelLod3 = 155;
inline constexpr int32_t kBoolStateIndexModelLod4 = 156;
inline constexpr int32_t kBoolStateIndexModelThird = 157;
inline constexpr int32_t kBoolStateRuntimeTree = 158;
inline constexpr int32_t kBoolStateRuntimeSketch = 159;
inline constexpr int32_t kBoolStateRuntimeLaneModel = 160;
inline constexpr int32_t kBoolStateCustomModel = 163;  // logged with the runtime state
inline constexpr int32_t kBoolStateSsaoRunning = 165;
// Far fade active, one per content type of the far fade (map core's
// far_fade.h maps the types to these ids).
inline constexpr int32_t kBoolStateFarFadeBuilding = 168;
inline constexpr int32_t kBoolStateFarFadeTree = 169;
inline constexpr int32_t kBoolStateFarFadeRegion = 170;
inline constexpr int32_t kBoolStateFarFadeIndexModel = 171;
inline constexpr int32_t kBoolStateFarFadeIndoor = 172;
inline constexpr int32_t kBoolStateFarFadeType3 = 173;
inline constexpr int32_t kBoolStateFarFadePoi = 174;
inline constexpr int32_t kBoolStateFarFadeType7 = 175;
inline constexpr int32_t kBoolStateFarFadeType8 = 176;
inline constexpr int32_t kBoolStateModelStyle = 177;      // the model style record is enabled
inline constexpr int32_t kBoolStateRefreshRequest = 180;  // observed: one redraw per frame while set
inline constexpr int32_t kBoolStateTreeAnimation = 181;
inline constexpr int32_t kBoolStateRuntime182 = 182;
inline constexpr int32_t kBoolStateIndoorParkingMapMode = 183;
inline constexpr int32_t kBoolStateIndoorParkingLevel = 184;
inline constexpr int32_t kBoolStateLandscapeViewport = 187;  // the viewport is wider than high
inline constexpr int32_t kBoolStateBuildHAnimationSwitch = 190;
inline constexpr int32_t kBoolStateHeightAnimationAlt = 191;
inline constexpr int32_t kBoolStateCustomModelAllowed = 192;  // feeds runtime bool 182
inline constexpr int32_t kBoolStateTrafficScaleSwitch = 198;
inline constexpr int32_t kBoolStateTrafficScaled = 203;
inline constexpr int32_t kBoolStateBuildingPoiTransparentSwitch = 221;
inline constexpr int32_t kBoolStateBuildingPoiTransparent = 222;  // observed: a change notifies the label targets
inline constexpr int32_t kBoolStateBuildingPoiTransparentKey = 223;
inline constexpr int32_t kBoolStateTimeOfDay47 = 225;  // mode 0 with time 47
inline constexpr int32_t kBoolStateTimeOfDayPoiLabel = 226;
inline constexpr int32_t kBoolStateRuntimeShowPoi = 227;
inline constexpr int32_t kBoolStateFarFadeContentA = 230;  // far-fade content types 7 and 8
inline constexpr int32_t kBoolStateFarFadeContentB = 231;
inline constexpr int32_t kBoolStateColorGradingRequest = 238;
inline constexpr int32_t kBoolStateColorGradingHandshake = 239;
// Written from a device performance configuration.
inline constexpr int32_t kBoolStatePointLight = 67;                // light configuration "point"
inline constexpr int32_t kBoolStateSpotLight = 68;                 // light configuration "spot"
inline constexpr int32_t kBoolStateBloom = 69;                     // light configuration "bloom"
inline constexpr int32_t kBoolStatePbr = 193;                      // performance configuration "pbr"
inline constexpr int32_t kBoolStateImmersiveCompress = 283;        // immersive "compress_texture"
inline constexpr int32_t kBoolStateImmersiveGaussianEnable = 284;  // immersive "gaussian_enable"
inline constexpr int32_t kBoolStatePerfConfigArrived = 328;        // a device performance configuration was applied
inline constexpr int32_t kBoolStateLightConfigEnable = 344;        // light configuration "enable"
inline constexpr int32_t kBoolStateCloudShaderReady = 345;         // the cloud shader resources are ready
inline constexpr int32_t kBoolStateLightShaderSwitch = 346;        // the render engine's light-shader switch

// The view controllers' switches: states the state machine controller
// observes and the render controller reads to enable scenes.
inline constexpr int32_t kBoolStateBuildAnimateA = 3;        // building animation switch (observed)
inline constexpr int32_t kBoolStateBuildAnimateB = 4;        // building animation switch (observed)
inline constexpr int32_t kBoolStateContentSwitch15 = 15;     // map-state type 53
inline constexpr int32_t kBoolStateViewportExist2D = 44;     // a 2D viewport exists: the road scene drops GPU caches
inline constexpr int32_t kBoolStateCheckRenderAlways = 94;   // completeness is checked every frame
inline constexpr int32_t kBoolStateRuntimeRoad = 134;        // road scene content
inline constexpr int32_t kBoolStateRuntimeDom = 142;         // dom scene content
inline constexpr int32_t kBoolStateRuntimeBuilding = 145;    // building scene content (same id as the mode-rule switch)
inline constexpr int32_t kBoolStateRuntimeTopography = 148;  // topography scene content
inline constexpr int32_t kBoolStateStyleRefreshPending = 213;    // style refresh of scene 31; cleared: a style change
inline constexpr int32_t kBoolStateClearWidgetIndoorData = 264;  // one-shot: indoor widget data is cleared
inline constexpr int32_t kBoolStateGlobeLayer20 = 304;           // scene 20 on the globe
inline constexpr int32_t kBoolStateScene31HighGradeOff = 328;    // scene 31 off on device grade 3 and above

// --- integer table ------------------------------------------------------------------

inline constexpr int32_t kIntStateContentMask = 1;
inline constexpr int32_t kIntStateFramesSinceChange = 8;  // frames since the camera last changed
inline constexpr int32_t kIntStateFrameCounter = 9;       // frames since the last change, from 1
inline constexpr int32_t kIntStatePitchMode = 10;         // 2: pitch from the table at every level
inline constexpr int32_t kIntStatePlatformState = 16;
inline constexpr int32_t kIntStateNetworkType = 17;
inline constexpr int32_t kIntStateLaneGridShow = 59;     // "INT_LANERENDER_GRID_SHOW": lane grids shown
inline constexpr int32_t kIntStateLaneRenderState = 60;  // lane rendering: network and offline lane data
inline constexpr int32_t kIntStateLowMemory = 18;        // low-memory mode (platform item 13)
inline constexpr int32_t kIntStateMapMode = 19;
inline constexpr int32_t kIntStateMapState = 20;
// the current component table; INT32_MAX while there is none
inline constexpr int32_t kIntStateComponentTable = 21;
inline constexpr int32_t kIntStateRoadFade = 22;
inline constexpr int32_t kIntStateMapTime = 23;
inline constexpr int32_t kIntStatePerfGrade = 26;  // device grade: 0 high, 1 middle, 2 low, 3 none
inline constexpr int32_t kIntStatePerfLevel = 27;  // performance level 0 to 2
// observed by the overlay scene: its changes reach the point-style overlays
inline constexpr int32_t kIntStateOverlayParameter = 30;
inline constexpr int32_t kIntStateFogType = 36;
inline constexpr int32_t kIntStateStarCount = 37;
inline constexpr int32_t kIntStateLanguage = 44;
// (mode & 0xFF) << 16 | (time & 0xFF) << 8 | (state & 0xFF)
inline constexpr int32_t kIntStateMapModeTimeState = 45;
// (mode & 0xFF) << 16 | (state & 0xFF)
inline constexpr int32_t kIntStateMapModeState = 46;
inline constexpr int32_t kIntStateCacheMode = 49;  // 3: the tile caches use their small sizes
inline constexpr int32_t kIntStateBmdStyle = 56;
inline constexpr int32_t kIntStateMinValidLevel = 64;
inline constexpr int32_t kIntStateOptionMask = 65;
inline constexpr int32_t kIntStateFrameLog = 66;
inline constexpr int32_t kIntStateGestureMask = 67;  // gestures that are on
inline constexpr int32_t kIntStateChangedFrames = 68;
inline constexpr int32_t kIntStateSameStateFrames = 69;  // frames at rest before labels refresh
inline constexpr int32_t kIntStateRescaleOnResize = 73;  // non-zero: a resize recomputes map and text scale
inline constexpr int32_t kIntStateCaptureInterval = 77;  // milliseconds between debug captures
inline constexpr int32_t kIntStateMaxFps = 78;
// Business-data type 96's value.
inline constexpr int32_t kIntStateBusiness76 = 76;
// Card builds counted while the glyph-cache refresh window is open.
inline constexpr int32_t kIntStateGlyphRefreshCount = 96;
// Debug configuration items 3, 4, 5, 10, 11, 13, 14 and 15 in the eight
// states from 87 on.
inline constexpr int32_t kIntStateDebugItemFirst = 87;
// Engine id whose frames are captured for debugging (debug item 4); debug
// pictures are on while it is above 0.
inline constexpr int32_t kIntStateCaptureEngine = 88;
// The scene id that owns the indoor activation (0: none).
inline constexpr int32_t kIntStateIndoorActiveScene = 79;
inline constexpr int32_t kIntStateFogPlaneTexture = 80;  // texture id of the sky fog plane
inline constexpr int32_t kIntStateSkyBusy = 92;          // non-zero: the sky types are refused (item 13)
inline constexpr int32_t kIntStateTextureBusy = 94;      // non-zero: the internal texture is refused (item 15)
inline constexpr int32_t kIntStateMinZoom = 99;
inline constexpr int32_t kIntStateMaxZoom = 100;
// Dpi x 100 of the view, or half the view width when
// kBoolStateHalfWidthBorder is set: the camera's x border.
inline constexpr int32_t kIntStateDpiPercent = 103;
inline constexpr int32_t kIntStateLabelShowMaterial = 105;   // label material of the immersive display
inline constexpr int32_t kIntStateBorderY = 104;             // the camera's y border
inline constexpr int32_t kIntStateStyleResourceReady = 106;  // 1 once the style resource is ready
inline constexpr int32_t kIntStateFrameRequest = 107;
// The map's animation flag byte the cards read (17: cards animate).
inline constexpr int32_t kIntStateMapAnimationFlag = 101;

// Runtime state (see the boolean table).
inline constexpr int32_t kIntStateBuildingZoom = 11;       // lowest zoom of 3D buildings
inline constexpr int32_t kIntStateBuildingScaleMode = 13;  // non-zero: buildings may be scaled
inline constexpr int32_t kIntStateCollisionInsightLine = 31;
inline constexpr int32_t kIntStateHeightAnimationMs = 35;  // duration of the building-height animation
inline constexpr int32_t kIntStateRuntimeCollisionInsightLine = 38;
inline constexpr int32_t kIntStateDemMinZoom = 47;
inline constexpr int32_t kIntStateDemMaxZoom = 48;
inline constexpr int32_t kIntStateFeatureProfileLoads = 55;  // counts feature-profile loads
inline constexpr int32_t kIntStateIndoorParkingFloor = 61;

// The view controllers' integer states.
inline constexpr int32_t kIntStateFrameStep7 = 7;         // cleared after every render-complete check
inline constexpr int32_t kIntStateLayoutSwitchMode = 54;  // 10 while the layout switch (bool 56) is set, else 1

// --- float table --------------------------------------------------------------------

inline constexpr int32_t kFloatStateTextScale = 0;
inline constexpr int32_t kFloatStateGlobalZoomScale = 2;  // 256 / units per pixel at level 12 / 2.8
inline constexpr int32_t kFloatStateLevel19UnitsPerPixel = 3;
inline constexpr int32_t kFloatStateBuildingAnimateAlpha = 4;
inline constexpr int32_t kFloatStateTransition = 5;  // progress of a map-mode transition
inline constexpr int32_t kFloatStateViewDpi = 10;    // the screen's logical scale
inline constexpr int32_t kFloatStateDensity = 11;
inline constexpr int32_t kFloatStateSkyHeight = 12;           // sky row published by the camera
inline constexpr int32_t kFloatStateCacheFactor = 18;         // tile cache size factor
inline constexpr int32_t kFloatStateRoundCornerFactorA = 20;  // building round corner
inline constexpr int32_t kFloatStateRoundCornerFactorB = 21;  // building round corner
inline constexpr int32_t kFloatStateRoundCornerParam4 = 22;   // building round corner
inline constexpr int32_t kFloatStateLabelScale = 27;          // 2.5 once the configuration is applied
inline constexpr int32_t kFloatStateRoofPitchRange = 30;      // 2D roof optimisation
inline constexpr int32_t kFloatStateMaxHeightScale = 31;      // building height scale
inline constexpr int32_t kFloatStateMinHeightScale = 32;      // building height scale
inline constexpr int32_t kFloatStateDay2DColorScale = 33;     // building colour scale
inline constexpr int32_t kFloatStateDay3DColorScale = 34;     // building colour scale
inline constexpr int32_t kFloatStateNight2DColorScale = 35;   // building colour scale
inline constexpr int32_t kFloatStateNight3DColorScale = 36;   // building colour scale
inline constexpr int32_t kFloatStateMax2DHeight = 37;         // world units
inline constexpr int32_t kFloatStateMin2DHeight = 38;         // world units
inline constexpr int32_t kFloatStateLodNearMinHeight = 41;    // building LOD, world units
inline constexpr int32_t kFloatStateLodMidMinHeight = 42;     // building LOD, world units
inline constexpr int32_t kFloatStateLodFarMinHeight = 43;     // building LOD, world units
// The map's zoom level.
inline constexpr int32_t kFloatStateZoom = 57;
inline constexpr int32_t kFloatStateCenterRate = 53;
inline constexpr int32_t kFloatStateHeatMap3DTo2DPitch = 66;
inline constexpr int32_t kFloatStateHeatMapHeightScale = 67;  // 3D heat map height scale percent
// First of four per-view values, one per family of data types (0-3).
inline constexpr int32_t kFloatStateViewFamilyValue = 77;
inline constexpr int32_t kFloatStateUnifiedLineRatio = 82;
inline constexpr int32_t kFloatStateGlobeDistance = 83;  // globe distance factor
inline constexpr int32_t kFloatStateGlobeLatLimit = 85;  // globe latitude limit
inline constexpr int32_t kFloatStateTextScaleBase = 86;
inline constexpr int32_t kFloatStateTransitionDuration = 89;
inline constexpr int32_t kFloatStateDpi = 91;
inline constexpr int32_t kFloatStateFogPlaneDistance = 94;  // sky fog plane distance factor
inline constexpr int32_t kFloatStateFogPlaneOpacity = 95;   // sky fog plane opacity
inline constexpr int32_t kFloatStateRuleZoom = 99;
inline constexpr int32_t kFloatStateZoomDelta = 104;
// Four text units of the GL text (business-data type 69), from this id on.
inline constexpr int32_t kFloatStateTextGlUnitFirst = 6;
// The host's text scale (business-data type 68), the view's text zoom.
inline constexpr int32_t kFloatStateUserTextScale = 87;
// The text scale factor on top of the host's.
inline constexpr int32_t kFloatStateTextEnlargeScale = 97;

// Runtime state (see the boolean table).
inline constexpr int32_t kFloatStateCollisionInsightZoom = 19;
inline constexpr int32_t kFloatStateBuildingScaleX = 23;
inline constexpr int32_t kFloatStateBuildingScaleY = 24;
inline constexpr int32_t kFloatStateBuildingScaleZ = 25;
inline constexpr int32_t kFloatStateBuildingHeightScale = 28;
inline constexpr int32_t kFloatStateBuildingColorScale = 29;
inline constexpr int32_t kFloatStateBuildingScaleRatio = 39;
inline constexpr int32_t kFloatStateBuilding2DHeight = 40;
inline constexpr int32_t kFloatStateBuildingPoiTransparentFirst = 44;  // 44 to 47
inline constexpr int32_t kFloatStateBuildingPoiTransparentKey = 48;
inline constexpr int32_t kFloatStateCameraElevation = 54;   // degrees
inline constexpr int32_t kFloatStateCameraPitch = 55;       // degrees
inline constexpr int32_t kFloatStateCameraThirdAngle = 56;  // degrees
inline constexpr int32_t kFloatStateExposureGain = 65;
inline constexpr int32_t kFloatStateTrafficScaleA = 68;
inline constexpr int32_t kFloatStateTrafficScaleB = 69;
inline constexpr int32_t kFloatStateDemFade = 70;
inline constexpr int32_t kFloatStateDemValue = 71;
inline constexpr int32_t kFloatStateDemFadeRange = 72;
inline constexpr int32_t kFloatStatePixelIgnoreObject = 73;
inline constexpr int32_t kFloatStateFarFadeScale = 81;
inline constexpr int32_t kFloatStateFarPlane = 93;  // performance configuration "far_plane"

// The view controllers' float states: the six light-style values that go
// to the post effects (while kBoolStateRaindrop is set), and the value
// written once when the view first counts as completely drawn.
inline constexpr int32_t kFloatStateLightStyleFirst = 59;
inline constexpr int32_t kFloatStateLightStyleCount = 6;
inline constexpr int32_t kFloatStateRenderCompleteValue = 90;

// --- value table --------------------------------------------------------------------

// The view on the ground, one entry per family of data types (0-3) from each
// first id: the view's bounding rectangle in world units (four doubles x0, y0,
// x1, y1), in degrees (four doubles west, south, east, north), the view
// quadrilateral (four points of two doubles in world units; the edge from the
// third to the fourth point is the one nearest to the camera) and an
// alternate quadrilateral of the same layout.
inline constexpr int32_t kValueStateViewWorldRect = 0;
inline constexpr int32_t kValueStateViewLonLatRect = 4;
inline constexpr int32_t kValueStateViewQuad = 8;
inline constexpr int32_t kValueStateViewQuadAlt = 12;
inline constexpr int32_t kValueStateScreenPoints = 1;  // two world points for getValue1ScreenRect
inline constexpr int32_t kValueStateTransitionStart = 16;
inline constexpr int32_t kValueStateBackgroundColor = 17;
inline constexpr int32_t kValueStateLevelScales = 20;       // float per level (dpi scales)
inline constexpr int32_t kValueStateCamerasLandscape = 21;  // (max pitch, fov, far) per level
inline constexpr int32_t kValueStateCamerasPortrait = 22;
inline constexpr int32_t kValueStateGrid = 23;
inline constexpr int32_t kValueStateDem = 24;
// Runtime state: the post-processing settings record (payload kind 12).
inline constexpr int32_t kValueStatePostProcessSettings = 25;
// no reader; a vec3d that only the default profile sets (to zero)
inline constexpr int32_t kValueStateProfileVec3d = 29;
inline constexpr int32_t kValueStateSpmPageId = 31;
inline constexpr int32_t kValueStateGLThread = 32;
inline constexpr int32_t kValueStateLogicThread = 33;
inline constexpr int32_t kValueStateDynamicLandscape = 35;
inline constexpr int32_t kValueStateDynamicPortrait = 36;
inline constexpr int32_t kValueStateLabelAnchor = 38;  // vec3d longitude, latitude, height of a clicked label
inline constexpr int32_t kValueStatePoiName = 39;
inline constexpr int32_t kValueStatePoiId = 40;             // POI id text of a clicked label
inline constexpr int32_t kValueStateFadeInPoiId = 41;       // POI id of the custom fade-in
inline constexpr int32_t kValueStateActiveFloorName = 42;   // indoor: name of the active floor
inline constexpr int32_t kValueStateActiveBuildingId = 43;  // indoor: id of the active building (uint64)
inline constexpr int32_t kValueStateProfileTime = 44;       // wall-clock milliseconds when the profile was set up
inline constexpr int32_t kValueStateFreeViewport = 45;

}  // namespace vitrel
