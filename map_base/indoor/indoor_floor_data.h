// The floor data of an indoor floor mesh: its CPU index blocks (fill,
// second set, lines, areas) and their first indexes in the tile's shared
// index buffer, one draw record per merged piece, and the floor records
// through which the indoor building effects draw: groups of pieces, by
// colour key or shop style, whose indexes are contiguous in every block.
//
// Logic thread: regroups run between layouts; the write-back goes through
// the tile's buffer set.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "map_base/core/effect/render_style.h"
#include "map_base/indoor/indoor_constants.h"
#include "render/base/ref_counted.h"

namespace maco {

class RenderBatchIndexData;
class RenderBatchSet;

// djb2 hash (seed 5381) of "%.6f-%.6f-%.6f" of the three components: the
// colour key of a piece.
uint32_t IndoorColorKey(float r, float g, float b);

// A shop style: its key (0 = none) and five packed colours.
struct IndoorShopStyle {
  uint64_t style_key = 0;
  PackedColor colors[kIndoorColorEntries];
};

// A group of pieces drawn together; first indexes are relative to their
// block's first index, one entry per level.
struct IndoorFloorRecord {
  std::vector<int32_t> fill_first;
  std::vector<int32_t> fill_count;
  std::vector<int32_t> second_first;
  std::vector<int32_t> second_count;
  std::vector<int32_t> line_first;
  std::vector<int32_t> line_count;
  int32_t area_first = 0;
  int32_t area_count = 0;
  // Entries 1 to 5 (index 0 is entry 1).
  RgbaColor colors[kIndoorColorEntries];
};

// One merged piece.
struct IndoorFloorDrawRecord {
  int64_t piece_id = 0;
  int64_t group_value = kIndoorNoGroup;
  uint32_t item_id = 0;
  int32_t fill_first = 0;
  int32_t fill_count = 0;
  int32_t second_first = 0;
  int32_t second_count = 0;
  int32_t line_first = 0;
  int32_t line_count = 0;
  int32_t area_first = 0;
  int32_t area_count = 0;
  uint32_t override_key = 0;
  uint32_t base_key = 0;
  RgbaColor override_color;
  IndoorShopStyle shop;
  // Maximum corner (x, y, z), then the minimum corner.
  int32_t box[6] = {0, 0, 0, 0, 0, 0};
};

// The colours (mode 1) or shop styles (modes 2 and 3) of a style request.
struct IndoorStyleSet {
  uint32_t version = 0;
  std::unordered_map<int64_t, RgbaColor> colors;
  std::unordered_map<int64_t, IndoorShopStyle> shop_styles;
};

struct IndoorStyleRequest {
  int32_t mode = kIndoorStyleModeColor;
  const IndoorStyleSet* set = nullptr;
};

// Where a regroup writes the reordered blocks back (no set: nowhere).
struct IndoorWriteBack {
  RenderBatchSet* buffer_set = nullptr;
  bool immediate = false;
};

class IndoorFloorData {
 public:
  IndoorFloorData();
  ~IndoorFloorData();
  IndoorFloorData(const IndoorFloorData&) = delete;
  IndoorFloorData& operator=(const IndoorFloorData&) = delete;

  int32_t GetFloorCount() const { return static_cast<int32_t>(floors_.size()); }
  // Entry 1..5 of a floor record into out[4] when present; false, writing
  // nothing, for a floor outside the records or an entry not present.
  bool GetFloorColor(int32_t entry, int32_t floor, float out[4]) const;
  // Absolute first index and count (triangles, or segments for the line
  // block) of a floor at level 0; false with no output for a floor outside
  // the records or a block not in the shared buffer. True for count != 0.
  bool GetRange(int32_t block, int32_t floor, int32_t* first, int32_t* count) const;
  bool GetAreaRange(int32_t floor, int32_t* first, int32_t* count) const;

  // The blocks (kIndoorBlockFill ..), made empty at construction.
  RenderBatchIndexData* Block(int32_t block) const;
  int32_t FirstIndex(int32_t block) const;
  void SetFirstIndex(int32_t block, int32_t first);
  // The first floor record's area triangle count (nothing without records).
  void SetAreaTriangleCount(int32_t count);
  std::vector<IndoorFloorDrawRecord>& DrawRecords() { return draw_records_; }
  const std::vector<IndoorFloorDrawRecord>& DrawRecords() const { return draw_records_; }
  const std::vector<IndoorFloorRecord>& FloorRecords() const { return floors_; }
  int32_t LevelCount() const { return level_count_; }
  uint32_t StyleVersion() const { return style_version_; }

  // Applies the request's set, groups the draw records when that changed
  // something or there are no floor records yet, reorders the blocks so
  // that each group is contiguous, and writes them back when uploaded.
  // False for a mode other than 1, 2 or 3 and when nothing was regrouped.
  bool Regroup(const IndoorStyleRequest& request, const IndoorWriteBack& write_back);
  // Mode 1: the colour overrides of the set (none: clear them). True when
  // something changed.
  bool ApplyColorOverrides(const IndoorStyleSet* set);
  // Modes 2 and 3: the shop styles of the set by piece id or group value.
  bool ApplyShopStyles(const IndoorStyleSet* set, int32_t mode);

 private:
  void Rebuild(int32_t mode);
  void WriteBack(const IndoorWriteBack& write_back) const;

  vitrel::SmartPtr<RenderBatchIndexData> blocks_[kIndoorBlockCount];
  int32_t first_indexes_[kIndoorBlockCount] = {kIndoorNotUploaded, kIndoorNotUploaded, kIndoorNotUploaded,
                                               kIndoorNotUploaded};
  std::vector<IndoorFloorRecord> floors_;
  std::vector<IndoorFloorDrawRecord> draw_records_;
  int32_t level_count_ = 0;
  uint32_t style_version_ = 0;
};

}  // namespace maco
