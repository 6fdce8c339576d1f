// The collision ids, item settings and timings of the label collision
// mediator and its label proxies: one table, read by the mediator, the
// proxies and their tests.
#pragma once

#include <stdint.h>

#include "collision/core/collision_records.h"

namespace veld {

// Name of the label mediator (its kind is kCollisionMediatorKindLabel).
inline constexpr const char* kLabelMediatorName = "labelMediator";

// The label group and its definition.
inline constexpr uint32_t kLabelCollisionGroupId = 0xEFFFFFFFu;
inline constexpr uint32_t kLabelGroupSecondWord = 0x7FFFFFBFu;
inline constexpr uint32_t kLabelGroupThirdWord = 0;
inline constexpr uint8_t kLabelGroupFlag = 1;

// Layers: the label layer, the layer of point labels with style type 5 and
// the layer of the second item of navigation line labels.
inline constexpr uint32_t kLabelLayerId = 0xDFFFFFFFu;
inline constexpr uint32_t kLabelOwnStyleLayerId = 0xEFFFFFFFu;
inline constexpr uint32_t kNaviLineSecondLayerId = 0xCFFFFFFFu;

// The label layer's definition. Its collision sets leave out the in-bounds
// bit; the labels' own items carry it (kLabelItemCollisionMask).
inline constexpr uint32_t kLabelLayerItemType = 0x830;
inline constexpr uint32_t kLabelLayerCollisionSets = 0x7FFFFFBFu;
inline constexpr int32_t kLabelLayerCollisionRule = 0;
inline constexpr float kLabelLayerPriority = 400.0f;
inline constexpr float kLabelLayerSecondFloat = 0.1f;
inline constexpr uint8_t kLabelLayerResultType = 1;
// Key of the per-type size table for a mask whose low 31 bits are all set,
// and the key for a mask with bit 0 set.
inline constexpr int32_t kLabelSizeKeyAll = 0x7FFFFFFF;
inline constexpr int32_t kLabelSizeKeyFirst = 1;
inline constexpr uint32_t kLabelSizeMaskAll = 0x7FFFFFFFu;
// The attribute state that stores a size.
inline constexpr int32_t kLabelAttributeStateStore = 2;

// Entry marks.
inline constexpr int32_t kLabelEntryUnmarked = 0;
inline constexpr int32_t kLabelEntryKeep = 1;
inline constexpr int32_t kLabelEntryRemove = 2;

// Above this many label entries the controller waits for results before
// its next periodic pass.
inline constexpr size_t kLabelEntryBacklog = 1000;
// Places reserved in the value batch of one fill.
inline constexpr size_t kLabelValueBatchReserve = 128;

// Fades of labels that lose their place (milliseconds): the usual one and
// the one after the camera zoomed out by more than kLabelZoomOutLevels.
inline constexpr int32_t kLabelFadeMs = 330;
inline constexpr int32_t kLabelZoomOutFadeMs = 200;
inline constexpr float kLabelZoomOutLevels = 0.5f;
// A level change of more than this many levels out fades nothing.
inline constexpr float kLabelLargeZoomOutLevels = 1.5f;

// Collision items of labels.
inline constexpr int32_t kLabelItemUpdateMode = 2;
inline constexpr int32_t kLabelItemUpdateModeFree = 3;
inline constexpr int32_t kLabelItemUpdateModeFixed = 0;
inline constexpr int32_t kLabelItemPriority = 400;
inline constexpr int32_t kLabelItemOwnStylePriority = 899;
inline constexpr int32_t kLabelItemTopPriority = 1000;
inline constexpr int32_t kLabelItemSubPriority = -1;
inline constexpr int32_t kLabelItemLimit = 0x7FFFFFFF;
// Collision mask of a label's own items: the label layer's sets and the
// in-bounds bit, so that a box that does not fit inside the view (a point
// label's card in one of its placements, a road name's run of glyphs) is
// not placed there: the item tries its next placement or stays hidden, and
// leaves its room to labels that fit. A navigation line label's line item
// has its own mask (kNaviLineCollisionMask).
inline constexpr uint32_t kLabelItemCollisionMask = kLabelLayerCollisionSets | collision::kCollisionMaskInBounds;
// Point labels: template, item types and mode.
inline constexpr int32_t kPointLabelTemplate = 3;
inline constexpr uint32_t kPointLabelItemType = 16;
inline constexpr uint32_t kPointLabelOwnStyleItemType = 2;
inline constexpr int32_t kPointLabelItemMode = 3;
// A label type whose item is limited to one.
inline constexpr uint32_t kLabelTypeLimitOne = 65600;
// Line labels: template, item type and mode.
inline constexpr int32_t kLineLabelTemplate = 35;
inline constexpr uint32_t kLineLabelItemType = 16;
inline constexpr int32_t kLineLabelItemMode = 1;
// Road label types whose items carry the label's name hash.
inline constexpr uint32_t kRoadLabelTypeA = 0x20020;
inline constexpr uint32_t kRoadLabelTypeB = 0x20001;
// The point-set item of navigation line labels.
inline constexpr int32_t kNaviPointSetTemplate = 8;
inline constexpr uint32_t kNaviPointSetItemType = 4096;
inline constexpr int32_t kNaviPointSetItemMode = 1;
// Collision mask of a navigation line label's line item: a route's names
// lie on route lines (item types 0x4000 and 0x2000 of the route-aware
// offset) and beside bubbles (0x80), so these bits stay clear...
inline constexpr uint32_t kNaviLineBaseCollisionMask = 0x7FFF9D3Fu;
// ...but the turn arrow's items (item type 0x2000 too) are met: a route
// name gives way to the arrow a driver follows, as every other label does.
inline constexpr uint32_t kNaviLineMeetsTurnArrow = 0x2000u;
inline constexpr uint32_t kNaviLineCollisionMask = kNaviLineBaseCollisionMask | kNaviLineMeetsTurnArrow;

// Label items follow the camera from their world positions (the core's
// projection mode 3).
inline constexpr int32_t kLabelItemProjectionWorld = 3;

// Hint of a point label without a previous result.
inline constexpr int32_t kPointHintFirst = 1;
inline constexpr int32_t kPointHintNone = -1;

// Results: layer of a result to skip; the value of a hidden result.
inline constexpr int32_t kSkippedResultLayer = -1;
inline constexpr int64_t kHiddenResultValue = -1;

}  // namespace veld
