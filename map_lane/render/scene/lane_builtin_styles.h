// The built-in lane style record tables: one lane render record table per
// lane style key (main keys 71012 to 71022, sub keys 0 to 159), each with
// one record for style levels 17 to 20 in the fill colour of its main key
// (road surfaces dark grey, arrows, markings and the surfaces' painted lines
// white, kerbs and walls light grey, the rest mid grey), of kLaneBuiltInGrade: a record is drawn
// on a device whose lane grade is at most the record's, so the built-in
// records carry the default device grade and are drawn at it.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/style/style_record.h"
#include "map_lane/render/lane_style_painter.h"
#include "map_lane/render/scene/lane_style_entries.h"
#include "render/base/ref_counted.h"

namespace lane {

class CZvLaneRenderScene;

inline constexpr int32_t kLaneBuiltInMainKeyFirst = 71012;
inline constexpr int32_t kLaneBuiltInMainKeyLast = 71022;
inline constexpr int32_t kLaneBuiltInSubKeyCount = 160;
inline constexpr uint8_t kLaneBuiltInGrade = 2;

// The fill colour (ARGB) of a main key's built-in records; with a sub key,
// the painted line kinds of the surface keys (sub keys 3 to 19) in the
// markings' colour.
uint32_t LaneBuiltInFillColor(int32_t mainKey);
uint32_t LaneBuiltInFillColor(int32_t mainKey, int32_t subKey);

// The tables of the built-in lane style, built once per process on first
// use and shared read-only by every view's lane scenes (nothing changes a
// table after the build, so threads read them without locks).
const std::shared_ptr<const LaneStyleRecordTables>& BuiltInLaneStyleTables();
// The style entries of the built-in tables (LaneStyleEntriesOf), built
// once with them and shared the same way.
const std::shared_ptr<const std::vector<LaneStyleEntry>>& BuiltInLaneStyleEntries();

// The lane render records (kind 5) among `records` as the lane scene lists
// them: one table per record that is a record table, its style id the main
// key and its sub id the sub key, in the records' order. Other kinds,
// records that are no tables and ids outside 32-bit keys are left out.
LaneStyleRecordTables LaneStyleRecordTablesOf(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records);

// Gives `scene` the lane render records of a style: their tables, then the
// built-in tables of the keys the style has no record for (the built-in
// set itself, shared, when it has none). False without a scene. Defined
// with the scene (lane_render_scene.cpp).
bool ApplyLaneStyleRecords(CZvLaneRenderScene* scene, const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records);

}  // namespace lane
