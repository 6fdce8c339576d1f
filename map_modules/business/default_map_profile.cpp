/*
 * Fills a view's state machine with its starting values: constant tables of booleans, integers and
 * floats, plus values taken from the view's init parameters, the clock and small local arrays.
 * ApplyDefaultMapProfile walks the tables through one ParameterTable built on the state machine,
 * picking the Define call that matches the value's type. Larger or typed values, such as vectors,
 * strings and 64-bit numbers, are first packed into a tagged vitrel::Value by the two Dmp helpers.
 * The profile's name goes to the environment last, after the definitions have been issued.
 */
#include "map_modules/business/default_map_profile.h"

#include <stddef.h>

#include "map_modules/base_api/i_map_inner_env.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "qtk/clock.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

// World units per metre: 2^28 over the equator's length.
constexpr double kDmpWorldUnitsPerMetre = 268435456.0 / 40075016.686;

// Ids of the boolean states that start as true. An id belongs in this list or in kDmpFalseBools,
// not both: the false list is walked second, so a shared id would be defined twice, the last time
// as false. States that depend on the init parameters are in neither list by name.
constexpr int32_t kDmpTrueBools[] = {
    vitrel::kBoolStateFeatureSpotIcon,
    vitrel::kBoolStateFirstFrame,
    vitrel::kBoolStateBuildingModel,
    vitrel::kBoolStateBuildingSideline,
    vitrel::kBoolStateIndoor,
    vitrel::kBoolStatePoiLabel,
    vitrel::kBoolStateRoadNameLabel,
    vitrel::kBoolStatePoi,
    vitrel::kBoolStateRegion,
    vitrel::kBoolStateRenderCompleteRequested,
    vitrel::kBoolStateRoadArrow,
    vitrel::kBoolStateRoadShown,
    vitrel::kBoolStateFeatureAttributes,
    vitrel::kBoolStateWaterWave,
    vitrel::kBoolStateResetVisibleGrid,
    vitrel::kBoolStateLogicProducedFrame,
    vitrel::kBoolStateRoadFade,
    vitrel::kBoolStateEstimateKeyGroup,
    vitrel::kBoolStatePreZ,
    vitrel::kBoolStateMsaa,
    vitrel::kBoolStateMountainLabel,
    vitrel::kBoolStateBuildingNoRoundLod,
    vitrel::kBoolStateBuildingCollision,
    vitrel::kBoolStateRaiseBuilding2D,
    vitrel::kBoolStateQuadTree,
    vitrel::kBoolStateIndexModel,
    vitrel::kBoolStateStyleMergeMode,
    vitrel::kBoolStateGpuDequant,
    vitrel::kBoolStateIndoorParking,
    vitrel::kBoolStateArrowBloom,
    vitrel::kBoolStateIndoorDisplayState,
    vitrel::kBoolStateMapRunning,
    vitrel::kBoolStateLabelFadeOut,
    vitrel::kBoolStateLabelFadeIn,
    vitrel::kBoolStateScrollSky,
    vitrel::kBoolStateStyleChangeGradual,
    vitrel::kBoolStateTmcDeepGreen,
    vitrel::kBoolStateCentredGlobe,
    vitrel::kBoolStateDynamicLight,
    vitrel::kBoolStateSkyMix,
    vitrel::kBoolStateGlyphRefreshWindow,
    vitrel::kBoolStateSmartMap,
    vitrel::kBoolStateRoadLabelAlwaysLayout,
    vitrel::kBoolStateStaticMapStates,
    vitrel::kBoolStateDeferStyleRequirement,
    vitrel::kBoolStateAsyncDecode,
    vitrel::kBoolStateI18nTypeAppend,
    vitrel::kBoolStateTranslateFps,
    vitrel::kBoolStateHalfWidthBorder,
    // Not named yet: no meaning is established for these ids.
    2,
    3,
    4,
    6,
    15,
    20,
    27,
    31,
    32,
    39,
    64,
    74,
    75,
    76,
    82,
    92,
    93,
    179,
    221,
    240,
    273,
    276,
    308,
    311,
    333,
    349,
};

// Ids that are defined explicitly as false, so that they get an entry of their own rather than
// relying on whatever an undefined state reads as.
constexpr int32_t kDmpFalseBools[] = {
    vitrel::kBoolStateCameraAtRest,
    vitrel::kBoolStateBuildingRoofBorder,
    vitrel::kBoolStateLighting,
    vitrel::kBoolStateFboControl,
    vitrel::kBoolStateGlobePicking,
    vitrel::kBoolStateDepthInfoShown,
    vitrel::kBoolStateComponentLayout,
    vitrel::kBoolStateDynamicTraffic,
    vitrel::kBoolStateCustomCallBackRender,
    vitrel::kBoolStatePoiLocLang,
    vitrel::kBoolStateCardPerspectiveScale,
    // Not named yet: no meaning is established for these ids.
    96,
    211,
    212,
    213,
    222,
    223,
    263,
    312,
    324,
    325,
    326,
};

// One integer default. Ids are counted separately for each value type: id 3 is true in the boolean
// list and 500 in the integer table, so an entry must not be moved between tables by its number
// alone.
struct DmpInt {
  int32_t id;
  int32_t value;
};

// Defaults that are the same for every view. Where a value is used as a bit mask, -1 has all 32
// bits set and 4095 the low twelve; 2147483647 is the largest int32_t, so adding to it would
// overflow.
constexpr DmpInt kDmpInts[] = {
    {vitrel::kIntStatePlatformState, 8},
    {vitrel::kIntStateComponentTable, 2147483647},
    {vitrel::kIntStateNetworkType, 4},
    {vitrel::kIntStatePerfGrade, 3},
    {vitrel::kIntStatePerfLevel, 0},
    {vitrel::kIntStateFogType, -1},
    {vitrel::kIntStateStarCount, 30},
    {vitrel::kIntStateBmdStyle, 0},
    {vitrel::kIntStateMinValidLevel, 16},
    {vitrel::kIntStateOptionMask, -1},
    {vitrel::kIntStateGestureMask, 4095},
    {vitrel::kIntStateSameStateFrames, 1},
    {vitrel::kIntStateRescaleOnResize, 0},
    {vitrel::kIntStateMaxFps, 50},
    {vitrel::kIntStateMinZoom, 3},
    {vitrel::kIntStateMaxZoom, 20},
    {vitrel::kIntStateStyleResourceReady, -1},
    {vitrel::kIntStateMapAnimationFlag, 17},
    // Not named yet: no meaning is established for these ids.
    {0, 1},
    {2, 1},
    {3, 500},
    {5, 1},
    {11, 16},
    {13, 1},
    {14, 1},
    {25, 1},
    {28, 1},
    {29, 4},
    {34, 30},
    {35, 400},
    {39, 3},
    {43, 5000},
    {47, 3},
    {48, 9},
    {54, 1},
    {57, 3},
    {58, 15},
    {60, 0},
    {62, 0},
    {70, 3},
    {71, 20},
    {72, 16},
    {81, 2},
    {108, 0},
};

// One float default, kept apart from DmpInt so that each value reaches DefineFloat without a
// conversion from integer. Id 58 shows the split: 15 among the integers, 1.0 here.
struct DmpFloat {
  int32_t id;
  float value;
};

// Only constants belong here. The cache factor and the middle and far LOD heights are defined
// after this table is walked, because they come from the init parameters or from a unit
// conversion.
constexpr DmpFloat kDmpFloats[] = {
    {vitrel::kFloatStateTextScale, 2.0f},
    {vitrel::kFloatStateGlobalZoomScale, 1.0f},
    {vitrel::kFloatStateLevel19UnitsPerPixel, 1.0f},
    {vitrel::kFloatStateBuildingAnimateAlpha, 0.067f},
    {vitrel::kFloatStateTransition, 1.0f},
    {vitrel::kFloatStateViewDpi, 1.0f},
    {vitrel::kFloatStateDensity, 1.0f},
    {vitrel::kFloatStateSkyHeight, 1.0f},
    {vitrel::kFloatStateRoundCornerFactorA, 0.15f},
    {vitrel::kFloatStateRoundCornerFactorB, 0.15f},
    {vitrel::kFloatStateRoundCornerParam4, 15.0f},
    {vitrel::kFloatStateRoofPitchRange, 15.0f},
    {vitrel::kFloatStateMaxHeightScale, 1.0f},
    {vitrel::kFloatStateMinHeightScale, 0.5f},
    {vitrel::kFloatStateDay2DColorScale, 1.02f},
    {vitrel::kFloatStateDay3DColorScale, 1.0f},
    {vitrel::kFloatStateNight2DColorScale, 0.8f},
    {vitrel::kFloatStateNight3DColorScale, 1.0f},
    {vitrel::kFloatStateMax2DHeight, 80.0f},
    {vitrel::kFloatStateMin2DHeight, 48.0f},
    {vitrel::kFloatStateLodNearMinHeight, 0.0f},
    {vitrel::kFloatStateHeatMap3DTo2DPitch, 15.0f},
    {vitrel::kFloatStateHeatMapHeightScale, 0.8f},
    {vitrel::kFloatStateUnifiedLineRatio, 0.45f},
    {vitrel::kFloatStateGlobeDistance, 0.134f},
    {vitrel::kFloatStateGlobeLatLimit, 66.5f},
    {vitrel::kFloatStateTextScaleBase, 1.0f},
    {vitrel::kFloatStateUserTextScale, 1.0f},
    {vitrel::kFloatStateTransitionDuration, 300.0f},
    {vitrel::kFloatStateRuleZoom, 15.0f},
    // Not named yet: no meaning is established for these ids.
    {6, 1.0f},
    {7, 0.5f},
    {8, 0.2f},
    {9, 0.8f},
    {13, 0.5f},
    {17, 0.125f},
    {19, 19.0f},
    {23, 1.0f},
    {24, 1.0f},
    {25, 1.0f},
    {28, 1.0f},
    {29, 1.0f},
    {39, 1.0f},
    {40, 60.0f},
    {44, 0.9f},
    {45, 0.9f},
    {48, 1.0f},
    {49, 1.0f},
    {50, 1.0f},
    {51, 900.0f},
    {52, 1.5f},
    {57, 3.0f},
    {58, 1.0f},
    {59, 1.0f},
    {60, 1.0f},
    {65, 1.0f},
    {68, 1.0f},
    {69, 1.0f},
    {71, 1.0f},
    {75, 1.0f},
    {76, 1.0f},
    {84, 1.34f},
    {88, 1.0f},
    {92, 0.1f},
    {94, 1000.0f},
    {95, 0.5f},
    {96, 1.0f},
    {97, 1.0f},
    {98, 1.0f},
    {100, 1.0f},
    {101, 1.0f},
    {102, 1.0f},
    {103, 1.0f},
};

// Packs raw memory under a type tag. Nothing here checks that `size` fits `kind`, so the caller
// must pass a matching pair: three doubles are 24 bytes for kValueVec3d, four floats 16 bytes for
// kValueVec4f.
vitrel::Value DmpBytes(const void* bytes, uint32_t size, uint32_t kind) {
  vitrel::Value value;
  value.SetBytes(bytes, size, kind);
  return value;
}

// The value has no bytes but still carries the string tag, so a state defined with it has a string
// type from the start.
vitrel::Value DmpEmptyString() {
  vitrel::Value value;
  value.SetBytes(nullptr, 0, vitrel::kValueString);
  return value;
}

}  // namespace

// `states` and `initParam` are required, `env` is optional: without it the states are still
// defined and only the name report is skipped.
void ApplyDefaultMapProfile(vitrel::StateMachine* states, const MapViewInitParam* initParam, IMapInnerEnv* env) {
  // Returning before the table is built means a null argument defines no state at all and reports
  // no profile name, so there is no half-applied profile.
  if (states == nullptr || initParam == nullptr) return;
  vitrel::ParameterTable table(states);

  // Booleans.
  for (int32_t id : kDmpTrueBools) table.DefineBool(id, true);
  for (int32_t id : kDmpFalseBools) table.DefineBool(id, false);
  // These six follow the init parameters, and the pairs do not match by name: mainView feeds the
  // self-size state, while the main-map state takes laterFlag1. Check both sides before changing a
  // pair.
  table.DefineBool(vitrel::kBoolStateAdvanceFadeTransition, initParam->supportIrregularShape);
  table.DefineBool(vitrel::kBoolStateSelfSizeAdaptive, initParam->mainView);
  table.DefineBool(vitrel::kBoolStateOnlyClickGesture, initParam->reportInitTime);
  table.DefineBool(vitrel::kBoolStateMainMap, initParam->laterFlag1);
  table.DefineBool(vitrel::kBoolStateInitLaterFlag2, initParam->laterFlag2);
  table.DefineBool(vitrel::kBoolStateFirstFrameEvents, initParam->laterFlag3);

  // Integers.
  for (const DmpInt& entry : kDmpInts) table.DefineInt(entry.id, entry.value);

  // Floats.
  for (const DmpFloat& entry : kDmpFloats) table.DefineFloat(entry.id, entry.value);
  // Passed on as the caller gave it, with no range check here.
  table.DefineFloat(vitrel::kFloatStateCacheFactor, initParam->cachecount);
  // 48 metres become about 321.5 world units (48 * 6.698). The product is computed in double and
  // narrowed to float only at the end.
  table.DefineFloat(vitrel::kFloatStateLodMidMinHeight, static_cast<float>(48.0 * kDmpWorldUnitsPerMetre));
  // 108 metres become about 723.4 world units, which keeps the thresholds rising: near 0, middle
  // 321.5, far 723.4.
  table.DefineFloat(vitrel::kFloatStateLodFarMinHeight, static_cast<float>(108.0 * kDmpWorldUnitsPerMetre));

  // Tagged values.
  const int64_t zero64 = 0;
  // A separate unsigned zero, so that the variable's type agrees with the kValueUint64 tag it is
  // stored under; zero64 serves the signed one.
  const uint64_t zeroU64 = 0;
  const double zeros3d[3] = {0.0, 0.0, 0.0};
  const float colour[4] = {0.47f, 0.48f, 0.52f, 0.6f};
  const int32_t grid[5] = {0, 0, 289, 441, 169};
  const int32_t rect[4] = {0, 0, 0, 0};
  // Read from the clock on each call, so this state differs between two otherwise equal
  // applications of the profile.
  const int64_t now = qtk::WallClockMillis();
  table.DefineValue(vitrel::kValueStateTransitionStart, DmpBytes(&zero64, sizeof zero64, vitrel::kValueInt64));
  table.DefineValue(vitrel::kValueStateBackgroundColor, DmpBytes(colour, sizeof colour, vitrel::kValueVec4f));
  table.DefineValue(vitrel::kValueStateProfileVec3d, DmpBytes(zeros3d, sizeof zeros3d, vitrel::kValueVec3d));
  table.DefineValue(vitrel::kValueStateSpmPageId, DmpEmptyString());
  // The five integers go in as 20 untyped bytes, so a reader has to know the element type and
  // count itself.
  table.DefineValue(vitrel::kValueStateGrid, DmpBytes(grid, sizeof grid, vitrel::kValueBytes));
  table.DefineValue(vitrel::kValueStateLabelAnchor, DmpBytes(zeros3d, sizeof zeros3d, vitrel::kValueVec3d));
  // The braced list compiles only while these constants share one type, since the loop deduces a
  // single element type from them.
  for (int32_t id : {vitrel::kValueStatePoiName, vitrel::kValueStatePoiId, vitrel::kValueStateFadeInPoiId,
                     vitrel::kValueStateActiveFloorName}) {
    table.DefineValue(id, DmpEmptyString());
  }
  table.DefineValue(vitrel::kValueStateActiveBuildingId, DmpBytes(&zeroU64, sizeof zeroU64, vitrel::kValueUint64));
  table.DefineValue(vitrel::kValueStateProfileTime, DmpBytes(&now, sizeof now, vitrel::kValueInt64));
  table.DefineValue(vitrel::kValueStateFreeViewport, DmpBytes(rect, sizeof rect, vitrel::kValueRecti));

  // Comes last, so the name is announced only once every definition above has been made.
  if (env != nullptr) env->setMapProfileName(kDefaultMapProfileName);
}

}  // namespace veld
