// Point chapters of a bmd tile become label items of the tile's grid
// resource:
//
//  - BmdPointObserver, the point observer of the tile parse, follows the
//    chapter's styles and hands every point feature to the expander;
//  - CZvBmdCommonPointExpand creates the feature's label item through the
//    label component, positions it, chooses the names it shows and hands
//    the finished item to the resource's label list. Plugins derive their
//    expanders from it.
//
// Names: the feature's own name is its inline name, in the tile's language;
// the tile name table is the tile's multi-language names, whose row for a
// name index holds the names of that id in every language.
//
// Runs on the expand task's worker; the labels reach the logic thread with
// the grid resource. The view's values the expansion reads (integer zoom,
// map-core flag, feature spot icons) come from the map state of the last
// published frame context, loaded whole from the view's cull services'
// snapshot, never from the state machine the logic thread writes.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/keys/grid_key.h"
#include "map_base/poi/point_label_services.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

// Label kinds.
inline constexpr int32_t kPointLabelKindBase = 65537;
inline constexpr int32_t kSubwayLabelKindBase = 65538;
inline constexpr int32_t kPointLabelKindCategory = 65544;
// The category of style code 356565840: byte 84 of bits 20-27, group 5.
inline constexpr uint8_t kPointLabelCategoryByte = 84;
inline constexpr int32_t kPointLabelCategoryGroup = 5;
// The priority the label component is given with every point label it
// makes (the label's own order comes from the feature's priority in its
// label parameters).
inline constexpr int32_t kPointLabelPriority = 50;
inline constexpr char kPointLabelMetricCode[] = "QXT100002";
// Styles whose minimum level floors to this or less show at any zoom below.
inline constexpr int32_t kPointLabelAnyZoomLevel = 3;
inline constexpr float kPointLabelValueScale = 100.0f;
// Below this zoom the own-language name wins.
inline constexpr int32_t kPointLabelOwnNameZoom = 6;
inline constexpr char kTraditionalChinese[] = "zh-Hant";
inline constexpr char kDefaultLabelLanguage[] = "zh-Hans";
inline constexpr size_t kPointLabelLogNameBytes = 64;
inline constexpr uint32_t kPointLabelLogLevel = 256;

// The tile's multi-language names by name id: the row of an id holds its
// names in every language (in language order).
class TileNameTable {
 public:
  TileNameTable() = default;
  explicit TileNameTable(const bmd::MultiLangNamesMapVec& names);
  // From the table as the reader hands it over (the texts are copied).
  explicit TileNameTable(const bmd::MultiLangNameViews& names);
  // The row of `index`; null when the table has none.
  const std::vector<LabelName>* Row(int32_t index) const;

 private:
  std::unordered_map<uint32_t, std::vector<LabelName>> rows_;
};

struct NameSelectionContext {
  // The view's language (L), integer zoom (M) and the state-flag-off test
  // (F).
  std::string language = kDefaultLabelLanguage;
  int32_t zoom = 0;
  bool state_flag_off = false;
  bool default_foreign = false;
};

struct NameSelection {
  std::vector<LabelName> names;
  bool foreign = false;
};

// The names a point label shows (see the file comment): the own-language
// name at low zooms, the tile name, and one name of the feature's map
// (traditional Chinese views prefer "zh-Hant" names), the tile name never
// twice.
NameSelection SelectPointNames(const std::vector<LabelName>* feature_names, int32_t name_index,
                               const TileNameTable& table, const NameSelectionContext& context);

// What the expander knows of its tile.
struct PointTileInfo {
  int32_t label_number = 0;
  uint64_t resource_key = 0;
  int32_t label_level = 0;
  int32_t zoom = 0;
  // Language of the tile's inline names.
  std::string language = kDefaultLabelLanguage;
};

// The finished labels of a tile.
struct PointLabelList {
  std::vector<vitrel::SmartPtr<veld::BaseLabelItem>> items;
  std::vector<LabelRecord> records;
};

class CZvBmdCommonPointExpand {
 public:
  CZvBmdCommonPointExpand(vitrel::Framework* framework, const PointTileInfo& tile);
  virtual ~CZvBmdCommonPointExpand();
  CZvBmdCommonPointExpand(const CZvBmdCommonPointExpand&) = delete;
  CZvBmdCommonPointExpand& operator=(const CZvBmdCommonPointExpand&) = delete;

  // Makes the current label item when the style's level range holds the
  // tile's zoom and the label style table has an unsuppressed style for
  // (id1, id2); true when an item was made.
  virtual bool CreateLabel(uint16_t id1, uint16_t id2, const PointLabelParameters& parameters);
  // Positions the current item, names or finishes it, then lets it go.
  virtual void PlaceLabel(const bmd::PointFeature& feature, const TileNameTable& table, double x, double y);
  // Serialises the current item and hands it to AddToGrid.
  virtual void FinishLabel(int32_t kind, uint32_t flags);
  // Appends the record and the item to LabelList.
  virtual void AddToGrid(const LabelRecord& record, veld::BaseLabelItem* item);
  virtual int32_t LabelKindBase() const = 0;
  virtual PointLabelList* LabelList() = 0;
  virtual bool NeedsLowDeviceStyle() const = 0;
  // The priority of the current feature in its tile (greater wins): the
  // finished label record's priority.
  virtual int32_t LabelPriority() const { return feature_priority_; }
  // The category kind for the style code of 356565840's category, else
  // LabelKindBase.
  virtual int32_t LabelKind() const;

  // Names the current item and finishes it.
  void AddGridLabelItemsWithName(const bmd::PointFeature* feature, const TileNameTable& table);
  // The feature's own names (its inline name in the tile's language).
  std::vector<LabelName> FeatureNames(const bmd::PointFeature& feature) const;
  // The name selection inputs of the view: its language and the last
  // published frame's zoom and map-core flag.
  NameSelectionContext SelectionContext() const;

  // Set by the observer for each style and feature.
  void SetStyleCode(const StyleCode& code) { style_code_ = code; }
  void SetStyleRange(float minimum, float maximum) {
    style_min_ = minimum;
    style_max_ = maximum;
  }
  void SetLevelWord(int16_t level) { level_word_ = level; }
  void SetVisibility(uint8_t visibility) { visibility_ = visibility; }
  void SetStyleEntry(int32_t entry) { style_entry_ = entry; }

  veld::BaseLabelItem* GetCurrentItem() const { return item_.Get(); }
  // The label component of the view; null when the view offers none.
  MapCoreLabelComponent* GetLabelComponent() const;
  PointLabelStyle* GetCurrentStyle() const { return style_.Get(); }
  const PointTileInfo& GetTile() const { return tile_; }
  vitrel::Framework* GetFramework() const { return framework_; }

 protected:
  // Creates the current item through the label component (step 5 of
  // CreateLabel); true when one was made.
  bool MakeItem(uint16_t id1, uint16_t id2, const PointLabelParameters& parameters);
  void ClearItem() { item_.Reset(); }

  vitrel::Framework* framework_;
  PointTileInfo tile_;
  vitrel::SmartPtr<PointLabelStyle> style_;
  vitrel::SmartPtr<veld::BaseLabelItem> item_;
  uint8_t visibility_ = 1;
  StyleCode style_code_;
  int16_t level_word_ = 0;
  bool default_foreign_ = false;
  float style_min_ = 0.0f;
  float style_max_ = 0.0f;
  int32_t style_entry_ = 0;
  // The current feature's priority in its tile, taken with its label
  // parameters when its item is made.
  uint16_t feature_priority_ = 0;
};

// The point observer of a tile parse.
class BmdPointObserver final : public bmd::BmdChapterObserver {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  // `tile_key` gives the tile's level and numbers; `bounds` its world
  // rectangle.
  BmdPointObserver(vitrel::Framework* framework, CZvBmdCommonPointExpand* expander, uint64_t tile_key,
                   const GridRect& bounds);
  ~BmdPointObserver() override;

  bool IsFailed() const override { return failed_; }
  // Code -1 fails the chapter.
  void OnError(int chapter, int code) override;
  void OnMultiNames(const bmd::MultiLangNamesMapVec& names) override;
  // The rows are made from the texts where the reader found them.
  void OnMultiNameViews(const bmd::MultiLangNameViews& names) override;
  bool OnStyleCount(int chapter, uint32_t count) override;
  bool OnStyleBegin(int chapter, const bmd::StyleRecord& style) override;
  bool OnStyleEnd(int chapter) override;
  bool OnPointFeature(int chapter, const bmd::PointFeature& feature) override;

  // The feature's world position: its coordinate pair (or the alternative
  // pair when that is not all zero) from tile-local units to world units.
  void WorldPosition(const bmd::PointFeature& feature, double* x, double* y) const;
  uint8_t GetStyleLevel() const { return level_; }
  uint32_t GetLevelMask() const { return level_mask_; }
  const int32_t* GetTileNumbers() const { return tile_numbers_; }

 private:
  CZvBmdCommonPointExpand* expander_;
  vitrel::Framework* framework_;
  uint64_t tile_key_;
  GridRect bounds_;
  bool failed_ = false;
  uint8_t level_ = 0;
  uint32_t level_mask_ = 1;
  int32_t tile_numbers_[3] = {0, 0, 0};
  StyleCode style_code_;
  int16_t level_word_ = 0;
  bmd::StyleRecord style_;
  int32_t style_index_ = -1;
  TileNameTable names_;
};

}  // namespace maco
