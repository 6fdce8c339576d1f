// What the engine object computes for its named overlays, tile keys and
// traffic texture without a view: the view's quadtree tile list decoded
// into 64-bit tile keys (OrvoCommon/core/gl_tile_keys.h), process-unique
// names of named overlays, and the colour bands painted into a traffic
// texture.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "OrvoCommon/core/gl_engine_line_params.h"
#include "OrvoCommon/core/gl_tile_keys.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/overlay_facade.h"

// Name prefixes of the named engine overlays.
inline constexpr char kArrowOverlayNamePrefix[] = "MapArrowOverlay";
inline constexpr char kPolylineOverlayNamePrefix[] = "MapPolylineOverlay";
// Overlay types of the named overlays (as their wrappers report them).
inline constexpr int32_t kNamedOverlayPolyline = 1;
inline constexpr int32_t kNamedOverlayArrow = 4;
// Bytes of the buffer the view writes its tile list into.
inline constexpr size_t kTileListBufferBytes = 4096;
// getCurTileIds mode of the visible tiles whose items getCurrentTileItems
// answers.
inline constexpr int32_t kTileItemKeysMode = 1;

// The keys of a tile list: a count byte, then per key a skipped byte, a
// length byte L and L quadtree digits. Keys with a character outside "0" to
// "9", and keys running past `size`, are dropped.
std::vector<uint64_t> DecodeTileList(const uint8_t* buffer, size_t size);

// `prefix` followed by the process-wide counter after an increment, plus 1
// (the first name of the process ends in 2).
std::string NextNamedOverlayName(const char* prefix);

// Paints the five colour bands into the texture (a PVR version 3 file of
// RGBA pixels) in place: columns 8 to 11 of rows 0-23 c3, 24-43 c4, 44-59
// c2, 60-71 c1, 80-87 c5, each only when its alpha is not 0. Writes that
// would fall outside `length` bytes are skipped; false when the header
// does not fit.
bool PaintTrafficBands(uint8_t* bytes, int32_t length, const OrvoColor4f& c1, const OrvoColor4f& c2,
                       const OrvoColor4f& c3, const OrvoColor4f& c4, const OrvoColor4f& c5);

// The host's arrow record as the SDK overlay engine sends it (width; top,
// side, reserved and three texture values; points; visible) and as the
// arrow wrapper takes it.
OrvoArrowOverlayOptions ArrowRecordOf(const EngineArrowParams& params);
orvo_app::ArrowOptions ArrowOptionsOf(const OrvoArrowOverlayOptions& record);
// The overlay engine's polyline record as the polyline wrapper takes it.
orvo_app::PolylineOptions PolylineOptionsOf(const EnginePolylineParams& params);
