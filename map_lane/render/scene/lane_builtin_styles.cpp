/*
 * Builds one lane style table for each pair of main key and sub key in the built-in range, with
 * fill and stroke in a single colour chosen from the keys. The set is made on first request, then
 * kept and shared read-only, and the style entries are derived once from those same tables. Style
 * records supplied by a caller can be turned into the same kind of list, which refers to the
 * records themselves instead of building new ones.
 */
#include "map_lane/render/scene/lane_builtin_styles.h"

#include <utility>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_lane/render/lane_style_painter.h"
#include "map_lane/render/scene/lane_style_entries.h"

namespace lane {

namespace {

constexpr uint32_t kSurfaceColor = 0xFF5A5F66u;
constexpr uint32_t kPaintColor = 0xFFF2F2F2u;
constexpr uint32_t kObjectColor = 0xFFB8BCC2u;
constexpr uint32_t kOtherColor = 0xFF8A9099u;

enum : int32_t {
  kMainSurface = 71012,
  kMainSurfaceAlias = 71013,
  kMainArrow = 71014,
  kMainArrowAlias = 71015,
  kMainMarking = 71016,
  kMainObjects = 71017,
};

// The sub keys of the surface keys that are painted line kinds (solid,
// dashed, double and edge lines).
constexpr int32_t kFirstLineSubKey = 3;
constexpr int32_t kLastLineSubKey = 19;

}  // namespace

// The sub key matters only under the two surface keys: (71012, 3) and (71012, 19) are paint,
// (71012, 20) falls through to the surface colour, and (71017, 5) gets the object colour.
uint32_t LaneBuiltInFillColor(int32_t mainKey, int32_t subKey) {
  const bool surface = mainKey == kMainSurface || mainKey == kMainSurfaceAlias;
  if (surface && subKey >= kFirstLineSubKey && subKey <= kLastLineSubKey) return kPaintColor;
  return LaneBuiltInFillColor(mainKey);
}

uint32_t LaneBuiltInFillColor(int32_t mainKey) {
  switch (mainKey) {
    case kMainSurface:
    case kMainSurfaceAlias:
      return kSurfaceColor;
    case kMainArrow:
    case kMainArrowAlias:
    case kMainMarking:
      return kPaintColor;
    case kMainObjects:
      return kObjectColor;
    default:
      return kOtherColor;
  }
}

namespace {

LaneStyleRecordTables BuildBuiltInLaneStyleTables() {
  LaneStyleRecordTables tables;
  // The main key range includes its last key, hence the + 1, while the sub keys stop before their
  // count. One ref is pushed per pair, so the vector never grows during the loops.
  tables.reserve(static_cast<size_t>(kLaneBuiltInMainKeyLast - kLaneBuiltInMainKeyFirst + 1) *
                 static_cast<size_t>(kLaneBuiltInSubKeyCount));
  for (int32_t mainKey = kLaneBuiltInMainKeyFirst; mainKey <= kLaneBuiltInMainKeyLast; ++mainKey) {
    for (int32_t subKey = 0; subKey < kLaneBuiltInSubKeyCount; ++subKey) {
      const uint32_t fill = LaneBuiltInFillColor(mainKey, subKey);
      auto style = vitrel::MakeSmart<maco::CMapLaneRenderStyle>();
      style->SetLevels(static_cast<int16_t>(kLaneStyleFirstLevel), static_cast<int16_t>(kLaneStyleLastLevel));
      style->fillColor = fill;
      style->strokeColor = fill;
      style->grade = kLaneBuiltInGrade;
      auto table = vitrel::MakeSmart<maco::StyleFileRecord>();
      table->MergeRecordForMode(style.Get(), 0, 0);
      LaneStyleRecordTableRef ref;
      ref.type = maco::kStyleKindLaneRender;
      ref.mainKey = mainKey;
      ref.subKey = subKey;
      // The ref needs its own SmartPtr, because the local one ends with this pass of the loop.
      ref.table = vitrel::SmartPtr<maco::StyleRecordTable>(table.Get());
      tables.push_back(std::move(ref));
    }
  }
  return tables;
}

}  // namespace

LaneStyleRecordTables LaneStyleRecordTablesOf(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records) {
  LaneStyleRecordTables tables;
  for (const vitrel::SmartPtr<maco::StyleRecord>& record : records) {
    if (!record || record->GetType() != maco::kStyleKindLaneRender) continue;
    // The kind alone does not prove that a record is a table, so one that fails the cast is
    // skipped. Input order and duplicate keys are kept.
    auto* table = dynamic_cast<maco::StyleRecordTable*>(record.Get());
    if (table == nullptr) continue;
    LaneStyleRecordTableRef ref;
    ref.type = maco::kStyleKindLaneRender;
    ref.mainKey = record->GetStyleId();
    ref.subKey = record->GetSubId();
    ref.table = vitrel::SmartPtr<maco::StyleRecordTable>(table);
    tables.push_back(std::move(ref));
  }
  return tables;
}

const std::shared_ptr<const LaneStyleRecordTables>& BuiltInLaneStyleTables() {
  static const std::shared_ptr<const LaneStyleRecordTables> tables =
      std::make_shared<const LaneStyleRecordTables>(BuildBuiltInLaneStyleTables());
  return tables;
}

// The initializer calls BuiltInLaneStyleTables, so the tables are complete before the entries are
// made and, as statics, are destroyed after them.
const std::shared_ptr<const std::vector<LaneStyleEntry>>& BuiltInLaneStyleEntries() {
  static const std::shared_ptr<const std::vector<LaneStyleEntry>> entries =
      std::make_shared<const std::vector<LaneStyleEntry>>(LaneStyleEntriesOf(*BuiltInLaneStyleTables()));
  return entries;
}

}  // namespace lane
