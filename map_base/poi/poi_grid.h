// The POI grid, its resource, the POI point expander and the POI tile
// parser.
//
// PoiGrid takes a POI tile record from the loader's data cache and
// entrusts its expansion; PoiTileParser runs the point chapter through a
// BmdPointObserver over a PoiPointExpand, which hands each finished label
// item to the PoiGridResource. Below level 17 the resource keeps its labels
// in a list; from level 17 on in a PoiLabelIndex, from which QueryLabels
// answers the labels of a world rectangle.
//
// Threads: grid and queries on the logic thread; the parse (and AddLabel)
// on the expand task's worker, while the resource is held by the task.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/poi/poi_label_index.h"
#include "map_base/poi/point_label_expander.h"
#include "render/framework/layout/visitor.h"

class CZvCommonGridData;

namespace maco {

class PoiGridResource : public CZvCommonGridResource {
 public:
  explicit PoiGridResource(Clock clock = nullptr);
  // Clears the label list and deletes the index.
  ~PoiGridResource() override;

  // No GPU objects: ready at once.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // The key without style level and data type.
  uint64_t GetGuid() const override { return GetFullKey() & qtk::kBareGridKeyMask; }

  // Adds a label: to the list below level 17 (or to an index that exists),
  // to the index from level 17 on (made with the first label).
  void AddLabel(veld::BaseLabelItem* item);
  // The labels of a world rectangle (minimum x, minimum y, maximum x,
  // maximum y): the list as it is without an index or for an empty
  // rectangle; otherwise the list is refilled from the index.
  PointLabelList* QueryLabels(double min_x, double min_y, double max_x, double max_y);
  PointLabelList* GetLabelList() { return &labels_; }
  const PoiLabelIndex* GetIndex() const { return index_.get(); }
  // The tile's level: the key's style level when set, else its level.
  int32_t TileLevel() const;

  bool IsHeaderParsed() const { return header_parsed_; }
  void SetHeaderParsed(bool parsed) { header_parsed_ = parsed; }
  float GetStyleLevelValue() const { return style_level_; }
  void SetStyleLevelValue(float level) { style_level_ = level; }
  // The tile's world rectangle, smaller corner first (the grid's bounds;
  // zero without a grid).
  GridRect Bounds() const;

 private:
  PointLabelList labels_;
  std::unique_ptr<PoiLabelIndex> index_;
  bool header_parsed_ = false;
  float style_level_ = 0.0f;
};

class PoiGrid : public CZvCommonGrid {
 public:
  explicit PoiGrid(TileSource* source);
  ~PoiGrid() override;

  // A grid that keeps its data (version exempt) never expires; otherwise it
  // expires when its bmd version is not 0, the attributes' version of data
  // type 3 is above 0 and the two differ.
  bool IsDataExpired() override;
  PointLabelList* GetLabels();

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;
  // The POI gate, the hand-over of a cached record (state 4) to an
  // expansion, then the common step.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;

 private:
  void TakeFromCache(CZvCommonGridResource* resource);
  // Entrusts the expansion; a refused one sends the resource back to 0.
  void Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record);
};

// The point expander of POI tiles: labels go to the POI grid resource.
class PoiPointExpand : public CZvBmdCommonPointExpand {
 public:
  PoiPointExpand(vitrel::Framework* framework, PoiGridResource* resource, const PointTileInfo& tile);
  ~PoiPointExpand() override;

  void AddToGrid(const LabelRecord& record, veld::BaseLabelItem* item) override;
  int32_t LabelKindBase() const override;
  PointLabelList* LabelList() override;
  bool NeedsLowDeviceStyle() const override { return false; }
  bool IsHeaderParsed() const;
  bool keep = false;

 private:
  PoiGridResource* resource_;
};

// The tile parser of POI tiles. `value_d` of the parameter is the full
// flag (1 a full parse, 0 a pre-parse of the header).
class PoiTileParser : public vitrel::Parser {
 public:
  void* DoParse(vitrel::ParserParameter* param) override;
  // The point chapter through a POI expander (with engine parameter 107),
  // or through no observer; true when the parse returned data.
  static bool Parse(vitrel::Framework* framework, PoiGridResource* resource, CZvCommonGridData* record, bool full);
};

}  // namespace maco
