// Numbers of the label scene: its scene type, the render queues its layout
// nodes are linked to, the show groups, the state operations, and the
// engine parameters that the label scene, its cull visitor and its layout
// nodes read (by table; ids named elsewhere keep their names there).
#pragma once

#include <stdint.h>

#include "map_base/core/grid/grid_state_ids.h"
#include "render/base/state_ids.h"

namespace label_scene {

// The scene type (scene id of the map configuration) and its name.
inline constexpr int32_t kSceneTypeLabel = 16;
inline constexpr char kSceneTypeName[] = "label";
// The graph trace name and its trace kind.
inline constexpr char kGraphTraceName[] = "map.text";
inline constexpr int32_t kTraceKindGraph = 24;
// The road scene and the change code that tells it labels were refreshed.
inline constexpr int32_t kSceneTypeRoad = 2;
inline constexpr int32_t kChangeLabelsRefreshed = 30;

// Layout node slots and queue slots (0..7).
inline constexpr int32_t kSlotCount = 8;
// Render queue ids of the layout tree.
inline constexpr int32_t kQueueLabel = 400;       // child of queue 60
inline constexpr int32_t kQueueLabelClick = 401;  // child of queue 60
inline constexpr int32_t kQueueRoadLabel = 316;   // child of queue 40
inline constexpr int32_t kQueueImmersive = 808;
inline constexpr int32_t kQueueEarthLabel = 607;  // child of queue 600
inline constexpr int32_t kQueueEarthBatch = 611;  // child of queue 600
inline constexpr int32_t kQueueLabelBatch = 405;

// Node order values and ids.
inline constexpr int32_t kOrderSingleGroup = 390;
inline constexpr int32_t kOrderGroup = 400;
inline constexpr int32_t kOrder3DGroup = 401;
inline constexpr int32_t kOrderEarthGroup = 607;
inline constexpr int32_t kIdCardNode = 290;
inline constexpr int32_t kIdGroupNode = 400;
inline constexpr int32_t kIdSingleGroupAlpha = 409;
inline constexpr int32_t kIdCardBatchNode = 405;
inline constexpr int32_t kId3DGroupNode = 900;
// The route-name node: laid out with the 3D group node at the label-click
// queue, and named by that queue's id.
inline constexpr int32_t kOrderRouteNames = kOrder3DGroup;
inline constexpr int32_t kIdRouteNameNode = kQueueLabelClick;

// Show groups drawn by their own nodes.
inline constexpr uint16_t kGroupSingle = 51;
inline constexpr uint16_t kGroup3D = 900;

// State operations (UpdateState).
inline constexpr int32_t kOpEnable = 1;
inline constexpr int32_t kOpClear = 5;
inline constexpr int32_t kOpClearAll = 11;
inline constexpr int32_t kOpStyleChanged = 15;
inline constexpr int32_t kOpSmartMapData = 55;
// Clear kinds of kOpClear.
inline constexpr int32_t kClearLabels = 1;
inline constexpr int32_t kClearExternalA = 2;
inline constexpr int32_t kClearNothing = 3;
inline constexpr int32_t kClearExternalB = 4;

// Bits of the refresh-reason word.
inline constexpr uint64_t kReasonBit1 = 1;
inline constexpr uint64_t kReasonBit2 = 2;
inline constexpr uint64_t kReasonFullRecollect = 4;
inline constexpr uint64_t kReasonBit8 = 8;
inline constexpr uint64_t kReasonProviders = 16;

// Labels without a fade of their own (alpha 1 at once).
inline constexpr uint32_t kNoFadeTypes[] = {0x10080, 0x10400, 0x20010, 0x800000, 0x200001};
// The label type the POI filter always hides, and the counted special type.
inline constexpr uint32_t kTypeAlwaysFiltered = 0x10100;
inline constexpr uint32_t kTypeSpecialCounted = 0x11000;
// An alpha this close to 1 no longer changes.
inline constexpr float kAlphaSettled = 1e-8f;
// Frame statistics of the layout.
inline constexpr int32_t kStatLaidOut = 507;
inline constexpr int32_t kStatFading = 508;
// Frame request kind of the layout and its argument.
inline constexpr int32_t kRenderRequestKind = 7;
inline constexpr int32_t kRenderRequestArgument = -1;

// Orientation changes that request a refresh.
inline constexpr double kOrientationFirstLimit = 22.5;
inline constexpr double kOrientationSecondLimit = 5.0;
// Zoom change of a refresh that counts as a new refresh zoom.
inline constexpr float kRefreshZoomStep = 0.15f;

// --- engine parameters ------------------------------------------------------------
// Boolean table.
inline constexpr int32_t kBoolFirstFrame = vitrel::kBoolStateFirstFrame;                    // 9
inline constexpr int32_t kBoolOrientationCheck = vitrel::kBoolStateGlobe;                   // 55
inline constexpr int32_t kBoolNakedEye = vitrel::kBoolStateNakedEye;                        // 57
inline constexpr int32_t kBoolInStateList = vitrel::kBoolStateInStateList;                  // 242
inline constexpr int32_t kBoolSmartMap = vitrel::kBoolStateSmartMap;                        // 289
inline constexpr int32_t kBoolLabelRecollect = vitrel::kBoolStateLabelRecollect;            // 260
inline constexpr int32_t kBoolZoomLevelChanged = vitrel::kBoolStateZoomLevelChanged;        // 261
inline constexpr int32_t kBoolKeepOnZoomOut = vitrel::kBoolStateLabelFadeOut;               // 253
inline constexpr int32_t kBoolFadeIn = vitrel::kBoolStateLabelFadeIn;                       // 254
inline constexpr int32_t kBoolSecondQueueSet = vitrel::kBoolStateExcludesGlobe;             // 281
inline constexpr int32_t kBoolBuildingPoiAlpha = vitrel::kBoolStateBuildingPoiTransparent;  // 222
inline constexpr int32_t kBoolShowEarth = vitrel::kBoolStateShowEarth;                      // 305
inline constexpr int32_t kBoolEarthPicking = vitrel::kBoolStateGlobePicking;                // 313
inline constexpr int32_t kBoolRuntimePoi = vitrel::kBoolStateRuntimePoi;                    // 138
inline constexpr int32_t kBoolNaviStyleReset = 265;
inline constexpr int32_t kBoolOrientationReference = 304;
inline constexpr int32_t kBoolRefreshOnLevelChange = 312;
inline constexpr int32_t kBoolLabelQueueOff = 332;
inline constexpr int32_t kBoolCardBatchDrawn = 334;
// Integer table.
inline constexpr int32_t kIntLabelFrames = vitrel::kIntStateFramesSinceChange;  // 8
inline constexpr int32_t kIntNakedEyeMode = 53;
inline constexpr int32_t kIntMarginX = vitrel::kIntStateDpiPercent;  // 103
inline constexpr int32_t kIntMarginY = vitrel::kIntStateBorderY;     // 104
// Float table.
inline constexpr int32_t kFloatSingleGroupAlpha = 46;
inline constexpr int32_t kFloatHighFlight = maco::kFloatStateHighFlight;  // 53
inline constexpr int32_t kFloatFadeDuration = 90;
// The high-flight value above which nothing is collected.
inline constexpr float kHighFlightNoCollect = 0.999f;

}  // namespace label_scene
