// The numbers of the highlighted route names: the groups' defaults, the
// box search and glyph placement limits, and the engine parameters read.
#pragma once

#include <stdint.h>

namespace veld {

// --- groups
// Zoom level of a new group; count limit of every level without one.
inline constexpr double kRouteNameInitialZoom = 13.0;
inline constexpr int32_t kRouteNameNoLimit = 65535;
// Integer zoom levels that carry a count limit (0..23).
inline constexpr int32_t kRouteNameLimitLevels = 24;
// Frames the names settle after a change of zoom or projection centre.
inline constexpr int32_t kRouteNameSettleFrames = 5;
// Recompute beyond these changes of zoom and projection-centre factor.
inline constexpr double kRouteNameZoomTolerance = 0.1;
inline constexpr float kRouteNameFactorTolerance = 0.01f;
// Short-name mode below this zoom level.
inline constexpr double kRouteNameShortNameZoom = 15.0;
// Box size = (2b + font size) x w x kRouteNameBoxStretch x (p / 100) +
// kRouteNameBoxExtra world units.
inline constexpr double kRouteNameBoxStretch = 1.1;
inline constexpr double kRouteNameBoxExtra = 2.0;
inline constexpr double kRouteNamePercent = 100.0;
// A style that gives no word spacing (0) spaces route names plainly: with 0
// the boxes and glyphs of a name would all fall on one spot.
inline constexpr float kRouteNamePlainSpacingPercent = 100.0f;
// A segment shorter than box size / kRouteNameShortSegmentDivisor is not
// interpolated; a box step is final once its error is below box size /
// the same divisor.
inline constexpr double kRouteNameShortSegmentDivisor = 20.0;
// Style key of the navigation road style: class 20022, sub-id 1 for the
// selected route and 2 for the others.
inline constexpr int32_t kRouteNameStyleClass = 20022;
inline constexpr int32_t kRouteNameStyleSelected = 1;
inline constexpr int32_t kRouteNameStyleOther = 2;
// Rank less this for routes that are not the selected one.
inline constexpr float kRouteNameOtherRouteRankPenalty = 0.05f;
// Two Ranks closer than this compare equal.
inline constexpr double kRouteNameRankEpsilon = 1e-8;
// Boxes reserved per road.
inline constexpr size_t kRouteNameBoxReserve = 8;
// Names of this many glyphs or more are not printed in the log.
inline constexpr int32_t kRouteNameLogMaxGlyphs = 57;

// --- box kinds and states
inline constexpr int32_t kNameRectOnRoad = 1;
inline constexpr int32_t kNameRectBend = 2;
inline constexpr int32_t kNameRectBeyond = 4;
inline constexpr int32_t kNameRectUnchecked = 0;
inline constexpr int32_t kNameRectOnScreen = 1;
inline constexpr int32_t kNameRectOffScreen = 2;
// A turn whose cosine is below this makes a bend (more than 60 degrees).
inline constexpr double kNameRectBendCosine = 0.5;
// Below this product of squared lengths the turn counts as straight.
inline constexpr double kNameRectDegenerate = 1e-8;
// Half side of a box on the screen: font size x this.
inline constexpr float kNameRectHalfScale = 0.8f;

// --- search states of a road
inline constexpr int32_t kRouteSearchReachedEnd = 0;
inline constexpr int32_t kRouteSearchForward = 1;
inline constexpr int32_t kRouteSearchExpanded = 3;
inline constexpr int32_t kRouteSearchNoBackward = 4;
// No name position.
inline constexpr int32_t kRouteNoShowFrom = -1;

// --- glyph placement
// The spacing check passes for mean spacings within [low, high] x e.
inline constexpr double kRouteSpacingLow = 0.98;
inline constexpr double kRouteSpacingHigh = 1.1;
// Re-spreading stops once the screen length is short by less than this
// many pixels; a name short by more than this share of its target fails.
inline constexpr double kRouteRespreadDone = 2.0;
inline constexpr double kRouteRespreadMaxShort = 0.6;
// The room a name placed by its own advances asks of its road: its text
// width and the halo of each glyph, with this share to spare.
inline constexpr double kRouteI18nStretch = 1.1;

// --- navigation line labels
inline constexpr uint32_t kNaviRoadNameLabelType = 0x800000;
inline constexpr float kNaviLabelMinDisplayLevel = 3.0f;
inline constexpr float kNaviLabelMaxDisplayLevel = 20.0f;
// Feature ids: this tag in the top byte plus Rank x kNaviFeatureRankScale.
inline constexpr uint64_t kNaviFeatureTag = 0xE6ull << 56;
inline constexpr float kNaviFeatureRankScale = 1000000.0f;
// The label key text: at most this many text units, then the numbers;
// the clock part is the wall clock in microseconds modulo this.
inline constexpr size_t kNaviKeyMaxTextUnits = 375;
inline constexpr int64_t kNaviKeyClockModulo = 800000;
// The language whose font size is scaled by the English text factor.
inline constexpr char kNaviEnglishLanguage[] = "en";

// --- engine parameters
inline constexpr int32_t kRouteFloatParamTextScale = 0;
inline constexpr int32_t kRouteFloatParamDensity = 10;
inline constexpr int32_t kRouteFloatParamTextScale2 = 96;
inline constexpr int32_t kRouteFloatParamMinLastBox = 105;
inline constexpr int32_t kRouteBoolParamTextScaleFlag = 43;
inline constexpr int32_t kRouteBoolParamGlobe = 55;
inline constexpr int32_t kRouteBoolParamAlwaysLayout = 302;
inline constexpr int32_t kRouteBoolParamBoldByNumber = 311;
// Font styles that make a name bold, by the rule of bool parameter 311.
inline constexpr int32_t kRouteBoldStyleAbove = 5;
inline constexpr int32_t kRouteBoldStyleEqual = 1;
// The view state that tells whether 3D roads are shown: (value & mask) ==
// shown.
inline constexpr int32_t kRouteIntState3DRoad = 59;
inline constexpr int32_t kRoute3DRoadMask = 0x14;
inline constexpr int32_t kRoute3DRoadShown = 0x10;

// --- refresh
// The immediate label refresh source of route names.
inline constexpr int32_t kRouteNameRefreshSource = 3;

}  // namespace veld

namespace veld {
// The log tag of the route names.
inline constexpr char kRouteNameLogTag[] = "highlight";
}  // namespace veld
