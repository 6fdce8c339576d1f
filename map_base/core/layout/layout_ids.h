// Numbers of the layout rules, the level-of-detail controller and the
// render-effect creator tables: controller ids, engine-parameter ids, effect
// types and level-of-detail bits.
#pragma once

#include <stdint.h>

#include "map_base/core/effect/feature_code.h"
#include "render/base/state_ids.h"
#include "render/framework/framework_service_keys.h"

namespace maco {

class EffectCreatorSelector;
class EffectDispatcher;
class LayoutRuleFactoryControler;
class LodDistanceControler;
class ParserCreatorTable;

// --- framework controllers (service table keys) ------------------------------------

inline constexpr vitrel::ServiceKey<LayoutRuleFactoryControler> kLayoutRuleFactoryService{
    vitrel::ServiceSlot::kLayoutRuleFactory};
inline constexpr vitrel::ServiceKey<EffectCreatorSelector> kEffectCreatorSelectorService{
    vitrel::ServiceSlot::kEffectCreatorSelector};
// The parser table is the kind-8 creator table (creator_tables.h).
inline constexpr vitrel::ServiceKey<ParserCreatorTable> kParserCreatorTableService{
    vitrel::ServiceSlot::kCreatorTableKind8};
inline constexpr vitrel::ServiceKey<EffectDispatcher> kEffectDispatcherService{vitrel::ServiceSlot::kEffectDispatcher};
inline constexpr vitrel::ServiceKey<LodDistanceControler> kLodDistanceControlerService{
    vitrel::ServiceSlot::kLodDistances};

// --- engine parameters ------------------------------------------------------------

// Boolean table.
// The fade of the second value of the tag rule runs.
inline constexpr int32_t kBoolStateSecondFade = 0;
// Argument of the readiness test of the line rules.
inline constexpr int32_t kBoolStateStyleChangeTest = 10;
// Camera tilted by more than 5 degrees.
inline constexpr int32_t kBoolStateCameraTilted = 133;
// The fade of the first value of the tag rule runs.
inline constexpr int32_t kBoolStateFirstFade = 162;
// Keeps the tag rule's fade state while the camera is not tilted.
inline constexpr int32_t kBoolStateFadeHold = 164;
// The last item kind (roof borders) of a tag-rule batch is drawn.
inline constexpr int32_t kBoolStateRoofBorder = 224;
// The kind of a tag-ruled batch's item drawn only while kBoolStateRoofBorder
// is set.
inline constexpr int32_t kTagItemKindRoofBorder = 2;
// The reason of the frame a running level-of-detail fade asks for.
inline constexpr int32_t kLodFadeRenderReason = 217;

// Integer table.
// Style mode; 2 is the highlighted mode.
inline constexpr int32_t kIntStateStyleMode = 7;
inline constexpr int32_t kStyleModeHighlight = 2;
// A layout parameter without a style mode of its own.
inline constexpr int32_t kStyleModeFromEngine = -1;
// Creator family chosen by the selector: 1 basic, 0 advanced.
inline constexpr int32_t kIntStateCreatorFamily = 15;
// Draw direction of the road layout nodes.
inline constexpr int32_t kIntStateDrawDirection = 63;

// Float table.
// The zoom level (the state table's entry).
using vitrel::kFloatStateZoom;
// Fade step of the tag rule.
inline constexpr int32_t kFloatStateFadeStep = 4;
// Lowest screen row of the level-of-detail rows.
inline constexpr int32_t kFloatStateLodTopRow = 12;

// --- pipeline level (integer engine parameter 25) ------------------------------------

// The basic creator table serves this level.
inline constexpr int32_t kPipelineLevelBasic = 1;
// Levels with this bit use the advanced creator table (and light styles).
inline constexpr int32_t kPipelineLevelAdvancedBit = 0x10;

// --- effect types ------------------------------------------------------------------

inline constexpr int32_t kEffectTypeUnset = -1;
// A record of this effect type is refused as a style error.
inline constexpr int32_t kEffectTypeStyleError = 508;
// The effect types of data type 18 by line category.
inline constexpr int32_t kEffectTypeOrdinary3DRoad = 511;
inline constexpr int32_t kEffectTypeCategory1 = 512;
inline constexpr int32_t kEffectTypeCategory3 = 513;
inline constexpr int32_t kEffectTypeCategory4 = 515;
// The data type whose effect type follows the line category.
inline constexpr int32_t kDataTypeLineCategory = 18;

// Arguments of the effect creator: line rules ask with 0, the tag rule
// with 2; the tag rule's dispatch passes 2 as well.
inline constexpr int32_t kEffectArgumentLine = 0;
inline constexpr int32_t kEffectArgumentTag = 2;

// Fallback style id of the style table look-ups of the line rules.
inline constexpr int32_t kFallbackStyleId = 20026;
// The id that no style slot carries: light-style look-ups by key only.
inline constexpr int32_t kNoLightStyleId = 2147483647;
// Width and second width closer to 0 than this make no line style.
inline constexpr float kLineWidthEpsilon = 0.001f;
// Style kind of a line style part.
inline constexpr int32_t kStyleKindLine = 4;
// Render-style flag word bit set by the layout state's light flag.
inline constexpr uint32_t kRenderStyleLightFlag = 0x10;
// The bits of a light-shadow style's flags word that a render style carries
// onto its renderers: shadow, reflection and ambient-occlusion produce and
// receive, and the environment light (the renderer flag bits of the same
// meaning).
inline constexpr uint32_t kRenderStyleLightEffectFlags = 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x10000 | 0x20000;
// Render-style flag word of the two special feature codes of the 3D rule.
inline constexpr uint32_t kRenderStyleSpecialFeature = 64;

// Feature codes: bits 20-27 category, the low 20 bits the decimal CCSSTT
// (class CC).
inline constexpr uint32_t kFeatureCategoryShift = 20;
inline constexpr uint32_t kFeatureCategoryMask = 0xFF;
// kFeatureNumberMask comes with the feature codes (map_base/core/effect/feature_code.h).
inline constexpr uint32_t kFeatureClassDivisor = 10000;
// Category of the elevated road features kept as flat lines in 3D.
inline constexpr uint32_t kFeatureCategoryElevated = 67;

// --- level of detail -----------------------------------------------------------------

inline constexpr int32_t kLodLevelNear = 0;
inline constexpr int32_t kLodLevelMiddle = 1;
inline constexpr int32_t kLodLevelFar = 2;
inline constexpr int32_t kLodLevelCount = 3;
inline constexpr int32_t kLodSetCount = 2;
// The distance set of the tag rule and of the filters.
inline constexpr int32_t kLodSetTag = 0;
inline constexpr int32_t kLodSetFilter = 1;
// Bits of a render item's flag word read by the filters.
inline constexpr uint32_t kLodFilterMask = 0xE0;
// Bits 2 to 7 of a render item's flag word (tag bits 2-5 and 0x20).
inline constexpr uint32_t kLodBitsMask = 0xFC;
// Tag of each level (bits 2-5) and the mark every tag carries.
inline constexpr uint32_t kLodTag[kLodLevelCount] = {0x04, 0x08, 0x10};
inline constexpr uint32_t kLodTagMark = 0x20;
// The filter's limit per level: an item passes when the limit is below its
// flags AND kLodFilterMask.
inline constexpr uint32_t kLodFilterLimit[kLodLevelCount] = {0x20, 0x40, 0x80};

}  // namespace maco
