// The road plugin's observer of the bmd road chapter: turns the chapter's
// tile-local points into tile-relative world units, decodes delta-coded
// points and hands everything to a line expander (the road line expander of
// the road parse, the traffic line expander of the traffic parse). It lives
// for one tile parse on one tile task.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "map_base/core/load/bmd_data_parser.h"
#include "map_base/roads/road/bmd_line_expand.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

class RoadVisibility;

// The way a road's traffic flows from its direction byte: forward and
// backward as they are, anything else (both ways, or a value this reader
// does not know) both ways.
uint8_t RoadDirectionOf(uint8_t direction);

class CZvRoadBmdObserver final : public bmd::BmdChapterObserver, public BmdLineBuilderHost {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  // Owns `expander`. `gridKey` gives the tile (level, column, row) whose
  // origin the points are relative to; `keepPoints` keeps collinear points
  // (3D roads). Reads engine boolean 81 (roads of pair E1 shown) once.
  CZvRoadBmdObserver(vitrel::Framework* framework, std::unique_ptr<CZvBmdLineExpand> expander,
                     RoadVisibility* visibility, uint64_t gridKey, bool keepPoints);
  ~CZvRoadBmdObserver() override;

  // True when chapter kinds 0 and 1 both reported an error.
  bool IsFailed() const override;
  void OnParseDone() override {}
  void OnHeaderInfo(uint32_t /*high_nibble*/) override {}
  // Code -1 marks kind 0 or 1 as failed.
  void OnError(int chapter, int code) override;
  void OnMultiNames(const bmd::MultiLangNamesMapVec& names) override;
  // The expander's BeginBuilder, then the chapter's failure mark is cleared.
  void OnChapterBegin(int chapter, const uint8_t* body, size_t length) override;
  void OnChapterEnd(int /*chapter*/) override {}
  void OnChapterData(int /*chapter*/) override {}
  bool OnStyleCount(int /*chapter*/, uint32_t /*count*/) override { return true; }
  // Keeps the style record, its feature code and its level (extent and
  // coordinate scale).
  bool OnStyleBegin(int chapter, const bmd::StyleRecord& style) override;
  bool OnStyleEnd(int /*chapter*/) override { return true; }
  // Refuses roads of pair E1 unless boolean 81 is set; else the expander's
  // BeginRoad with the road (a plain kind and the road's direction), and on
  // success the previous point is reset.
  bool OnFeatureBegin(int chapter, const bmd::Feature& feature) override;
  // A road of 2 or more points: SetPointTotal, AddPoint for each point
  // (delta points made absolute, coordinates converted), EndRoad.
  void OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) override;
  // The traffic-mapping chapter's bytes go to the expander.
  void OnChapterBytes(int flag, const uint8_t* bytes, size_t length) override;

  // The expander's FinishTile, once the parse has ended (the road parse's
  // reader calls it through FinishLineBuilder).
  void FinishTile();
  void FinishLineBuilder(int32_t /*flag*/) override { FinishTile(); }

  CZvBmdLineExpand* Expander() const { return expander_.get(); }
  // Tile-local coordinates (bmd::kTileExtent a side) to tile-relative world
  // units along x (axis 0) or y (axis 1): the tile's world rectangle in the
  // grid of the key's data type spans the extent on each axis.
  int32_t ToWorld(int32_t coordinate, int axis = 0) const;

 private:
  std::unique_ptr<CZvBmdLineExpand> expander_;
  vitrel::SmartPtr<RoadVisibility> visibility_;
  uint64_t gridKey_;
  bool failed_[kTrackedChapterKinds] = {false, false};
  bool keepPoints_;
  double tileSpan_ = 1.0;
  // The tile's world spans along x and y.
  double spans_[2] = {1.0, 1.0};
  int32_t previousX_ = kResetPointX;
  int32_t previousY_ = kResetPointY;
  bool showHiddenPair_ = false;
  // The current style and road.
  bmd::StyleRecord style_;
  uint32_t featureCode_ = 0;
  BmdRoadRecord road_;
  int roadIndex_ = 0;
};

}  // namespace maco
