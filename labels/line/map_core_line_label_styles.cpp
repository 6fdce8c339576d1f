/*
 * Answers style look-ups of line labels by copying the levels of a map core style record into a
 * style set. LookUp gets the record from the finder or the style manager, and the set reads it
 * whole in its constructor, so it needs the record no longer afterwards.
 */
#include "labels/line/map_core_line_label_styles.h"

#include <algorithm>
#include <map>

#include "map_base/core/param/core_state_queries.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"

namespace veld {

namespace {

// The levels of a style record as line label level styles, read once.
class RecordStyleSet : public veld::LineLabelStyleSet {
 public:
  RecordStyleSet(maco::StyleRecordTable* record, int32_t table) {
    type = table;
    const int32_t lo = std::max<int32_t>(record->GetMinLevel(), 0);
    const int32_t hi = record->GetMaxLevel();
    value1 = static_cast<uint16_t>(lo);
    // Never below value1: a record with levels 5 to 3 gives the range 5 to 5 and an empty style
    // map. Levels without a usable font are left out of the map but stay within the range.
    value2 = static_cast<uint16_t>(std::max(hi, lo));
    for (int32_t level = lo; level <= hi; ++level) {
      const auto* item = dynamic_cast<const maco::StyleLevelItem*>(record->GetRecord(level));
      if (item == nullptr || !item->font || !(item->font->size > 0.0f)) continue;
      veld::LineLabelLevelStyle style;
      style.fontSize = item->font->size;
      style.fillColor = item->fillColor;
      style.borderColor = item->strokeColor;
      style.borderWidth = item->strokeWidth;
      styles_[level] = style;
    }
  }
  // The pointer leads into this set's map, so it is good only while the caller holds the set.
  const veld::LineLabelLevelStyle* LevelStyle(int32_t level, int32_t mode) const override {
    if (mode != kLineLabelStyleModeNormal) return nullptr;
    auto found = styles_.find(level);
    return found == styles_.end() ? nullptr : &found->second;
  }

 private:
  std::map<int32_t, veld::LineLabelLevelStyle> styles_;
};

}  // namespace

veld::LineLabelStyleSetRef MapCoreLineLabelStyles::LookUp(int32_t sourceA, int32_t sourceB, int32_t table) {
  if (table != kLineLabelStyleTableText && table != kLineLabelStyleTable3DRoad) return veld::LineLabelStyleSetRef();
  vitrel::SmartPtr<maco::StyleRecord> record;
  if (finder_) {
    vitrel::SmartPtr<maco::StyleRecordTable> found = finder_(sourceB, sourceA);
    record = vitrel::SmartPtr<maco::StyleRecord>(found.Get());
  } else {
    record = maco::GetStyleRecordRef(framework_, sourceB, sourceA, 0, false, 0);
  }
  // `levels` is borrowed from `record`, which must live until the set is built. A missing record
  // and one without levels both end in the null return.
  auto* levels = dynamic_cast<maco::StyleRecordTable*>(record.Get());
  if (levels == nullptr) return veld::LineLabelStyleSetRef();
  return veld::LineLabelStyleSetRef(vitrel::MakeSmart<RecordStyleSet>(levels, table).Get());
}

bool MapCoreLineLabelStyles::Is3DRoadMode() const { return CoreStateQueries(framework_).IsLowDeviceMode(); }

}  // namespace veld
