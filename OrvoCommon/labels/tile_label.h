// The SDK's own POI labels of a map tile: the TileLabel record, the
// collector that builds the labels of one tile from the tile's point
// features or its decoded label lists, the admin-code filter of POIs
// without an id and the region rules that adjust a few labels.
//
// A collector serves one tile on one thread (the label loader's worker);
// labels are immutable once appended and are shared by the tile's list, the
// loader's cache and the renderer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_data/adcode/adcode_types.h"
#include "map_data/tile/poi_label_list.h"
#include "qtk/grid_key.h"

namespace orvo_common {

struct StyleRuleFile;

struct TileLabel {
  // (x & 0x0FFFFFFF) << 28 | (y & 0x0FFFFFFF), of the truncated P20 position.
  uint64_t positionKey = 0;
  int64_t poiId = 0;  // 0 when the data has none
  double x = 0.0;     // P20
  double y = 0.0;
  float weight = 0.0f;
  std::string name;
  int32_t mainKey = -1;
  int32_t subKey = 0;
  // Label lists only: the pair with the smallest first value.
  int32_t pairFirst = -1;
  int32_t pairSecond = 0;
  uint64_t carriedValue = 0;
  float displayLevel = 0.0f;
  uint32_t carriedWord = 0;
};

using TileLabelPtr = std::shared_ptr<const TileLabel>;
using TileLabelList = std::vector<TileLabelPtr>;

// The chapter kind of POI points.
inline constexpr int32_t kTileLabelPointChapter = 6;
// The language whose name a label shows.
inline constexpr char kTileLabelLanguage[] = "zh-Hans";
inline constexpr uint32_t kTileLabelPositionBits = 28;

// The header of a points chapter: the chapter's style tag (looked up in the
// style-rule file's card rules) and the precision of its coordinates.
struct TileLabelChapterHeader {
  uint32_t styleTag = 0;
  uint8_t precision = 0;
};

// One POI point of a points chapter.
struct TileLabelFeature {
  int64_t poiId = 0;
  int32_t mainKey = 0;  // 0 = not set: the chapter's default applies
  int32_t subKey = 0;
  uint64_t carriedValue = 0;
  float displayLevel = 0.0f;
  uint32_t carriedWord = 0;
  int16_t weight = 0;
  std::map<std::string, std::string> names;  // language -> text
  int32_t x = 0;                             // inside the tile, in units of the precision
  int32_t y = 0;
};

// A decoded label list (the data engine's): groups of items of one
// category.
using TileLabelListItem = veld::PoiLabelItem;
using TileLabelListGroup = veld::PoiLabelGroup;
using TileLabelListData = veld::PoiLabelList;

// The admin-code look-up of the data engine (fills the count and up to four
// entries; the answer is the look-up's status).
class TileLabelAdminCodes {
 public:
  virtual ~TileLabelAdminCodes() = default;
  virtual int32_t getAdmincodes(const veld::AdMapPoint& point, veld::AdminCodeArray& array) = 0;
};

// The region rules, first match wins: two POIs get a fixed display level;
// a label inside the jurisdiction polygon gets the jurisdiction note once;
// two POIs get a fixed name.
void applyRegionNameRules(TileLabel* label);

class TileLabelCollector {
 public:
  // `rules` (the style-rule file's card rules) outlives the collector.
  // `adminCodes` may be null: POIs without an id are then all left out.
  TileLabelCollector(qtk::GridKey key, const StyleRuleFile& rules, TileLabelAdminCodes* adminCodes);
  TileLabelCollector(const TileLabelCollector&) = delete;
  TileLabelCollector& operator=(const TileLabelCollector&) = delete;

  // A points chapter begins: its card rule (if any) gives the default
  // category of its features; its precision applies to what follows.
  void onChapterHeader(int32_t chapter, const TileLabelChapterHeader& header);
  // A point of a points chapter with at least one name.
  void onFeature(int32_t chapter, const TileLabelFeature& feature);
  void collectLabelList(const TileLabelListData& list);

  const TileLabelList& labels() const { return labels_; }
  TileLabelList takeLabels() { return std::move(labels_); }

  int32_t tileX() const { return tileX_; }
  int32_t tileY() const { return tileY_; }
  int32_t tileLevel() const { return tileLevel_; }
  qtk::GridKey key() const { return key_; }

 private:
  // P20 position of a point inside the tile; false (with a log line) when
  // the precision does not fit the tile's level.
  struct Position {
    double lon = 0.0;
    double lat = 0.0;
    double x = 0.0;
    double y = 0.0;
  };
  // Takes a chapter's or group's precision; one that does not fit the
  // tile's level (the grid shift would leave 0..31) skips what follows,
  // with a log line.
  void setPrecision(int32_t precision);
  bool positionOf(int32_t px, int32_t py, Position* out) const;
  bool keptByAdminCodes(double lon, double lat) const;
  void append(TileLabel label);

  TileLabelList labels_;
  int32_t defaultMainKey_ = -1;
  int32_t defaultSubKey_ = 0;
  int32_t precision_ = 1;
  bool precisionFits_ = true;
  int32_t tileX_ = 0;
  int32_t tileY_ = 0;
  int32_t tileLevel_ = 0;
  qtk::GridKey key_;
  const StyleRuleFile& rules_;
  TileLabelAdminCodes* adminCodes_;
};

// The position key of a P20 position.
uint64_t tileLabelPositionKey(double x, double y);

}  // namespace orvo_common
