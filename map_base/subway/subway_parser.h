// The subway tile parser and its line side: the parser that a subway tile's
// expansion task runs, the line observer of the subway parse and the subway
// line expander that sorts a tile's lines into line batches of list 1 of the
// subway grid resource and makes the line-name labels. The station areas
// have their own observer (subway_polygon_expand.h).
//
// A parse runs on the tile's expansion worker and touches only the record,
// the observers and the resource of that task.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/keys/tile_frame.h"
#include "map_base/core/load/bmd_data_parser.h"
#include "map_base/poi/point_label_expander.h"
#include "map_base/roads/road/bmd_line_expand.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

namespace vitrel {
class Framework;
}

namespace maco {

class LineBatchLayoutNode;
class SubwayGridResource;
class SubwayLayerFlags;

// The line expander of the subway parse.
class SubwayLineExpand : public CZvBmdLineExpand {
 public:
  // `layers` (the source's flag word, which outlives the expander) gives the
  // layer switches (may be null: every chapter off); `styles` the line
  // styles (may be null: no style, every road refused).
  SubwayLineExpand(vitrel::Framework* framework, SubwayGridResource* resource, const SubwayLayerFlags* layers,
                   RoadLineStyleLookup* styles);
  ~SubwayLineExpand() override;

  // A new point builder (three components per point).
  void BeginBuilder(int chapter) override;
  // The road-name labels, then every line batch of list 1 is built with the
  // 2D line builder (builder word 0).
  void FinishTile() override;
  // Refused when the chapter's layer switch is off and engine boolean 55 is
  // false, or when SetupStyle fails; otherwise the batch takes the road's
  // sort value and feature code and the road state is reset.
  bool BeginRoad(const BmdRoadRecord& road, int index) override;
  // Adds the road's points to its batch with its line-name labels.
  void EndRoad(int index) override;
  // The style of the road's two style words and the batch of list 1 for it
  // (found or made). False without style, record or batch.
  bool SetupStyle(const BmdRoadRecord& road, int index) override;
  // A dual-style line rule from entry 2, type 1, of the layout-rule
  // factory.
  vitrel::SmartPtr<LayoutRule> CreateLayoutRule() override;
  // Keeps the tile's multi-language names.
  void OnMultiNames(const bmd::MultiLangNamesMapVec& names) override;

  // Whether a chapter type's layer is switched on in the source's flag
  // word (lines 2, polygons 4, points 1; no flag word: off).
  bool IsChapterOn(int chapter) const;
  // The language of the tile's inline names.
  void SetLanguage(const std::string& language) { language_ = language; }
  LineBatchLayoutNode* CurrentBatch() const { return batch_; }
  // The line-name labels made for the tile so far.
  size_t LineLabelCount() const { return label_count_; }

 private:
  // The line-name label of the current road, made through the view's label
  // component (none without a name or a label component).
  // The line-name labels of the current line, at the middle point of
  // `line` (the road line its points made).
  void MakeLineLabels(const CZvRoad* line);
  // One line-name label with `flags` into the resource's label list; null
  // when the component makes none.
  vitrel::SmartPtr<veld::BaseLabelItem> MakeLineLabel(MapCoreLabelComponent* labels, const PointLabelRequest& request,
                                                      uint32_t flags, const std::vector<LabelName>& names, double x,
                                                      double y);
  // The current road's names: its row of the tile's names, else its inline
  // name.
  std::vector<LabelName> LineNames() const;

  SubwayGridResource* resource_;
  const SubwayLayerFlags* layers_;
  RoadLineStyleLookup* styles_;
  int32_t style_index_ = -1;
  RoadExpandStyle style_;
  // The label style of the current line's style words.
  vitrel::SmartPtr<PointLabelStyle> label_style_;
  LineBatchLayoutNode* batch_ = nullptr;
  const BmdRoadRecord* current_ = nullptr;
  bmd::MultiLangNamesMapVec names_;
  std::string language_ = kDefaultLabelLanguage;
  size_t label_count_ = 0;
};

// The line observer of the subway parse: built like the road observer
// (tile-local points to tile-relative world units, delta points made
// absolute), with one failure flag, no feature-code refusal and no
// traffic-mapping bytes.
class SubwayLineObserver final : public bmd::BmdChapterObserver, public BmdLineBuilderHost {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  // Owns `expander`; `gridKey` gives the tile the points are relative to.
  SubwayLineObserver(std::unique_ptr<SubwayLineExpand> expander, uint64_t gridKey);
  ~SubwayLineObserver() override;

  bool IsFailed() const override { return failed_; }
  // Code -1 sets the failure flag.
  void OnError(int chapter, int code) override;
  void OnMultiNames(const bmd::MultiLangNamesMapVec& names) override;
  // The expander's BeginBuilder; the failure flag is cleared.
  void OnChapterBegin(int chapter, const uint8_t* body, size_t length) override;
  bool OnStyleBegin(int chapter, const bmd::StyleRecord& style) override;
  // The expander's BeginRoad; on success the previous point is reset.
  bool OnFeatureBegin(int chapter, const bmd::Feature& feature) override;
  void OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) override;
  // Nothing: subway tiles carry no traffic mapping.
  void OnChapterBytes(int /*flag*/, const uint8_t* /*bytes*/, size_t /*length*/) override {}
  void FinishLineBuilder(int32_t /*flag*/) override;

  SubwayLineExpand* Expander() const { return expander_.get(); }
  // A tile-local coordinate (bmd::kTileExtent a side) on the x (axis 0) or
  // y axis (axis 1) to world units relative to the tile's origin.
  int32_t ToWorld(int32_t coordinate, int axis) const;

 private:
  std::unique_ptr<SubwayLineExpand> expander_;
  bool failed_ = false;
  TileFrame frame_;
  int32_t previousX_;
  int32_t previousY_;
  bmd::StyleRecord style_;
  BmdRoadRecord road_;
  int roadIndex_ = 0;
};

// The point expander of the subway parse: station names become label items
// of the resource's label list.
class SubwayPointExpand : public CZvBmdCommonPointExpand {
 public:
  SubwayPointExpand(vitrel::Framework* framework, SubwayGridResource* resource, const PointTileInfo& tile);
  ~SubwayPointExpand() override;

  // Subway labels (65538).
  int32_t LabelKindBase() const override;
  PointLabelList* LabelList() override;
  bool NeedsLowDeviceStyle() const override { return false; }

 private:
  SubwayGridResource* resource_;
};

// The parser of subway tiles (data type 38).
class SubwayParser : public vitrel::Parser {
 public:
  SubwayParser();
  ~SubwayParser() override;

  // The parameter's resource (a subway grid resource) and data (the tile's
  // record): copies the record's version into the resource; with content,
  // parses it (line observer always, station areas with engine boolean
  // 106, point labels with 107); the parse-failed flag is set unless the
  // parse returned the buffer. Answers the resource, or null when it is not
  // a subway grid resource.
  void* DoParse(vitrel::ParserParameter* param) override;

  // The observer slots while a parse runs; all empty between parses.
  const bmd::ObserverList& Observers() const { return observers_; }

 private:
  bmd::ObserverList observers_;
};

}  // namespace maco
