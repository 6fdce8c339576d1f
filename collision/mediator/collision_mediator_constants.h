// The numbers of the view side's collision mediators, item proxies and
// overlay definition templates.
#pragma once

#include <stdint.h>

namespace veld {

// Mediator kinds (the controller keeps its mediators by kind).
inline constexpr int32_t kCollisionMediatorKindUnset = -1;
inline constexpr int32_t kCollisionMediatorKindOverlay = 0;
inline constexpr int32_t kCollisionMediatorKindSmart = 1;
inline constexpr int32_t kCollisionMediatorKindLabel = 2;
inline constexpr int32_t kCollisionMediatorKindGridLine = 3;
inline constexpr int32_t kCollisionMediatorKindLane = 5;

// The render request a result delivery makes.
inline constexpr int32_t kCollisionResultRenderReason = 202;
// Map states in which a delivery asks for a render: 0, 10 and 1001..1998.
inline constexpr int32_t kCollisionRenderStateDefault = 0;
inline constexpr int32_t kCollisionRenderStateTen = 10;
inline constexpr int32_t kCollisionRenderStateRangeFirst = 1001;
inline constexpr int32_t kCollisionRenderStateRangeLast = 1998;

// Item proxies: an overlay's collision level without one of its own, and
// the priority offsets of low (up to 119) and high levels.
inline constexpr int32_t kCollisionDefaultOverlayLevel = 120;
inline constexpr int32_t kCollisionLowLevelLast = 119;
inline constexpr int32_t kCollisionLowLevelPriorityOffset = 299;
inline constexpr int32_t kCollisionHighLevelPriorityOffset = 290;
// Items of collision item type 8 go ahead of every other item of their
// layer by this much.
inline constexpr uint32_t kCollisionBoostedItemType = 8;
inline constexpr float kCollisionBoostedItemPriority = 65535.0f;
// A stored priority at most this far from 0 counts as not yet computed.
inline constexpr double kCollisionPriorityEpsilon = 1e-8;
// The secondary integer of an overlay adds to its priority in thousandths.
inline constexpr double kCollisionSecondaryDivisor = 1000.0;
// Definition modes whose items stay registered while their overlay stops
// taking part in collision.
inline constexpr int32_t kCollisionModeKeepItemsA = 32;
inline constexpr int32_t kCollisionModeKeepItemsB = 128;
// Rectangle mode that marks every anchor slot of an overlay point item.
inline constexpr int32_t kCollisionRectModeMarkSlots = 1;
// Overlay point items: the collision core's template 3 with item type 1.
inline constexpr int32_t kCollisionOverlayPointTemplate = 3;
inline constexpr uint32_t kCollisionOverlayPointItemType = 1;
// The marker index and item category of the items the proxies create, and
// the two trailing words of their removal records.
inline constexpr int32_t kCollisionProxyMarkerIndex = -1;
inline constexpr uint32_t kCollisionProxyItemCategory = 0;

// Overlay definition templates: definition types, animation subtypes, and
// the per-key float table every template carries.
inline constexpr int32_t kOverlayTemplateTypeFirst = 1001;
inline constexpr int32_t kOverlayTemplateTypeLast = 1013;
inline constexpr int32_t kOverlayAnimationSubtypeFirst = 2001;
inline constexpr int32_t kOverlayAnimationSubtypeLast = 2012;
inline constexpr uint32_t kOverlayTemplateFloatKeyA = 64;
inline constexpr float kOverlayTemplateFloatA = 0.2f;
inline constexpr uint32_t kOverlayTemplateFloatKeyB = 512;
inline constexpr float kOverlayTemplateFloatB = 0.3f;
// The data type that selects a definition's animation block.
inline constexpr int32_t kCollisionDataTypeAnimated = 2;

}  // namespace veld
