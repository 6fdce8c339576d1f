// Named numbers of live traffic: blob layouts, expiry times, category style
// keys, the category table of road feature codes and the depth-label texts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/roads/road/traffic_layer_levels.h"

namespace maco {

// --- Blobs ---
// Keys of the traffic message's payloads: the state, state-ex and
// depth-info blobs.
inline constexpr int32_t kTrafficPayloadState = 5;
inline constexpr int32_t kTrafficPayloadStateEx = 6;
inline constexpr int32_t kTrafficPayloadDepthInfo = 7;
// A state blob must be longer than its leading 32-bit header.
inline constexpr uint32_t kTrafficStateHeaderBytes = 4;
// Positions along a road run from 0 to this (units of 1/255 of its length).
inline constexpr uint32_t kTrafficPositionScale = 255;
// Direction codes of a mapping range.
inline constexpr uint32_t kTrafficDirectionForward = 0;
inline constexpr uint32_t kTrafficDirectionBackward = 1;
inline constexpr uint32_t kTrafficDirectionBoth = 2;
// Depth-info item word: bits 0-28 the value, bits 29-31 the type.
inline constexpr uint32_t kDepthValueMask = (1u << 29) - 1;
inline constexpr uint32_t kDepthTypeShift = 29;
// Depth-info block header: bits 24-31 the item count, bits 0-23 the base
// index.
inline constexpr uint32_t kDepthItemCountShift = 24;
inline constexpr uint32_t kDepthBaseIndexMask = (1u << 24) - 1;
// Depth-info key texts ("%d-%u-%u-%u") are at most this long.
inline constexpr size_t kDepthKeyTextMax = 63;

// --- Segment states ---
// The state of a filler segment (no traffic data for the stretch).
inline constexpr uint32_t kTrafficStateFiller = 1;
// Segments of these states get a depth-info label.
inline constexpr uint32_t kTrafficStateDepthFirst = 3;
inline constexpr uint32_t kTrafficStateDepthLast = 4;
// Segments above this state are not drawn.
inline constexpr uint32_t kTrafficStateMaxDrawn = 6;

// --- Cutting ---
// A cut within this distance of a vertex starts or ends at the vertex.
inline constexpr float kTrafficCutSnap = 0.9f;
// Piece types handed to AddRoadWithPointList2D.
inline constexpr uint8_t kTrafficPieceExtra = 0;
inline constexpr uint8_t kTrafficPieceForward = 1;
inline constexpr uint8_t kTrafficPieceBackward = 2;
// Engine boolean: clear a new road line's first flag byte.
inline constexpr int32_t kTrafficBoolClearRoadFlag = 98;

// --- Lines and categories ---
inline constexpr int32_t kTrafficCategoryCount = 8;
// The extra list follows the eight categories.
inline constexpr int32_t kTrafficExtraCategory = 9;
inline constexpr int32_t kTrafficZLevelCount = 16;
// The order in which BuildBatches meshes the category lists (that of the
// road plugin's traffic layers).
inline constexpr int32_t kTrafficBuildOrder[] = {1, 2, 3, 4, 5, 6, 8, 7, 9};
// Style keys: categories (category << 32) + 130001; the extra line
// (9 << 32) + 101402; z-level z (11 << 32) + (z << 24) + 101402.
inline constexpr uint64_t kTrafficCategoryStyleBase = 130001;
inline constexpr uint64_t kTrafficExtraStyleBase = 101402;
inline constexpr uint64_t kTrafficZLevelStyleGroup = 11;
inline constexpr uint32_t kTrafficStyleGroupShift = 32;
inline constexpr uint32_t kTrafficZLevelStyleShift = 24;
// Traffic vertices: u in the middle of the band texture's band columns
// (0.75 to 0.875 across), the band-to-road ratio of a band as wide as its
// road, and no end scale.
inline constexpr float kTrafficBandU = 0.8125f;
inline constexpr float kTrafficBandToRoad = 1.0f;
inline constexpr float kTrafficNoEndScale = 0.0f;
// A road piece's style width is planned on both sides of its line.
inline constexpr float kTrafficBandSides = 2.0f;
// The width factor a road's line record style draws its fill with (above
// 0: a fill narrower than its casing); the band follows that fill.
inline constexpr float kTrafficRoadWidthFactor = 1.0f;
// Band colours (ARGB) of the states 1 to 6: no data (grey), free (green),
// slow (yellow), congested (red), jammed (dark red), closed (purple-red).
inline constexpr uint32_t kTrafficBandColors[6] = {0xFFB0B0B0u, 0xFF1AC733u, 0xFFFFCC00u,
                                                   0xFFE52E2Eu, 0xFF991A1Au, 0xFF6B1F4Du};
// A batch holds fewer vertices than this.
inline constexpr uint32_t kTrafficBatchVertexLimit = 65536;
// Render id of the traffic resource's vertex batch set.
inline constexpr int32_t kTrafficBatchSetRenderId = 100601;
// Vertex and index counts of the batch set round up to a multiple of this.
inline constexpr int32_t kTrafficBufferRounding = 4;

// Feature codes of the category table: group in bits 20-27, the low 20 bits
// as class = low / 10000 (rows 5-7 compare group and class only).
inline constexpr uint32_t kTrafficGroupShift = 20;
inline constexpr uint32_t kTrafficGroupMask = 0xFF;
inline constexpr uint32_t kTrafficLowMask = (1u << 20) - 1;
inline constexpr uint32_t kTrafficClassDivisor = 10000;
inline constexpr uint32_t kTrafficCodesCategory7[] = {605058452u, 605059052u};
inline constexpr uint32_t kTrafficCodesCategory6[] = {605048452u, 605049052u};
inline constexpr uint32_t kTrafficCodesCategory4[] = {605068452u, 605069052u};
inline constexpr uint32_t kTrafficCodesCategory3[] = {605078452u, 605079052u, 605108452u, 605108552u, 605108652u,
                                                      605108752u, 605108852u, 605109052u, 605118452u, 605118552u,
                                                      605118652u, 605118752u, 605118852u, 605119052u};
inline constexpr uint32_t kTrafficClassCodesCategory5[] = {605038352u, 605048352u, 605058352u};
inline constexpr uint32_t kTrafficClassCodesCategory1[] = {605068352u, 605078352u, 605108352u, 605118352u};
// The style-lookup levels at which the level-limited rows apply.
inline constexpr int32_t kTrafficCategoryLevelLow = 15;
inline constexpr int32_t kTrafficCategoryLevelHigh = 16;

// --- Style of the traffic expander ---
inline constexpr uint32_t kTrafficFallbackStyleId = 20026;
inline constexpr float kTrafficWidthEpsilon = 1e-8f;
inline constexpr float kTrafficGrowthMinWidth = 0.001f;
// F(w, s) of the level growth: r = min(s / w x 1/8, 3/4).
inline constexpr float kTrafficBandRatio = 0.125f;
inline constexpr float kTrafficBandRatioMax = 0.75f;
inline constexpr float kTrafficBandGapBase = 0.75f;
inline constexpr float kTrafficBandEdge = 0.125f;

// --- Expiry ---
// A traffic tile is expired this many seconds after its stamp.
inline constexpr uint32_t kTrafficExpirySeconds = 121;
// Its GPU data is dropped this many seconds after its stamp.
inline constexpr uint32_t kTrafficDropSeconds = 241;
// The time the drop log line names (twice the data's life).
inline constexpr int32_t kTrafficDropLogSeconds = 240;
// ForceExpire moves a stamp that is at most this old.
inline constexpr int64_t kTrafficForceExpireWindow = 119;
inline constexpr int64_t kTrafficMillisPerSecond = 1000;
// Engine states: 185 and 186 together keep offline render data; 52 the
// traffic data version; integer 8 the map state (0 = dirty).
inline constexpr int32_t kTrafficBoolOfflineA = 185;
inline constexpr int32_t kTrafficBoolOfflineB = 186;
inline constexpr int32_t kTrafficIntDataVersion = 52;
inline constexpr int32_t kTrafficIntMapState = 8;
// UpdateImp: a version lead above this sends a waiting task back to 0.
inline constexpr int64_t kTrafficVersionLeadMax = 500;
// Float engine parameter 57: the zoom.
inline constexpr int32_t kTrafficFloatZoom = 57;
// World period of the layout's x wrap (2^28 units).
inline constexpr int64_t kTrafficWorldPeriod = int64_t{1} << 28;

// --- Depth-info labels ---
inline constexpr uint32_t kDepthLabelKind = 40002;
inline constexpr uint64_t kDepthLabelStyleKey = (uint64_t{kDepthLabelKind} << 32) | 1;
inline constexpr uint32_t kDepthLabelFlags = 0x200004;
inline constexpr int32_t kDepthLabelValue = 50;
// Labels a depth-info label request asks for.
inline constexpr int32_t kDepthLabelCount = 1;
inline constexpr uint32_t kDepthItemDistance = 1;
inline constexpr uint32_t kDepthItemDuration = 2;
inline constexpr uint32_t kDepthItemSpeed = 3;
// Distances up to this many metres are written in metres.
inline constexpr uint32_t kDepthMetresMax = 1000;
inline constexpr double kDepthKilometresPerMetre = 0.001;
// Text item kind of the label's text items.
inline constexpr int32_t kDepthTextItemKind = 1;
// UTF-8 units of the texts.
inline constexpr char kDepthUnitMetres[] = "\xE7\xB1\xB3";                  // metres
inline constexpr char kDepthUnitKilometres[] = "\xE5\x85\xAC\xE9\x87\x8C";  // kilometres
inline constexpr char kDepthUnitMinutes[] = "\xE5\x88\x86\xE9\x92\x9F";     // minutes
inline constexpr char kDepthSpeedPrefix[] = "\xE6\x97\xB6\xE9\x80\x9F";     // speed

// Logging.
inline constexpr char kTrafficLogModule[] = "mapcore";
inline constexpr char kTrafficLogTagMaps[] = "maps";
inline constexpr char kTrafficLogTagTmc[] = "tmc";
inline constexpr char kTrafficLogTagDepth[] = "label.deepinfo";

}  // namespace maco
