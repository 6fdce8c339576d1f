// The road line record: one road line of the road plugin's traffic parser
// and of the lane rendering, taken from a run of one contour of a decoded
// point list (LineGeometry), with its bounding rectangle, a length, its
// kind, a name, a width and a draw style. Road pieces of the same kind and
// name that meet end to start are joined into one record, so that a road
// split over tile data becomes one line.
//
// A 2D record holds two floats per point, a 3D record three; a 3D record
// also keeps its points in parts (one per copied contour).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

class LineGeometry;

// Bounds of a record without points.
inline constexpr double kRoadEmptyMin = 2147483647.0;
inline constexpr double kRoadEmptyMax = -2147483647.0;
// Most points a record holds (its point count is 16 bits wide).
inline constexpr uint32_t kRoadMaxPoints = 65535;
// Kind of a new or reset record.
inline constexpr uint8_t kRoadDefaultKind = 4;
// SetKind clears the first flag for another kind from this count on.
inline constexpr int32_t kRoadKindFlagCount = 17;
// The fixed second value of a style record.
inline constexpr uint8_t kRoadStyleTag = 16;
// Floats per point of a 3D record.
inline constexpr uint8_t kRoadStride3D = 3;
// Last index of a segment that runs to the end of its contour.
inline constexpr int32_t kRoadSegmentToEnd = -1;

// Where a candidate piece meets a record.
enum RoadJoinDirection : int32_t {
  kRoadJoinNone = 0,
  // The piece's last point is the record's first: it goes in front.
  kRoadJoinBefore = 1,
  // The piece's first point is the record's last: it goes after.
  kRoadJoinAfter = 2,
};

// A run of one contour of a point list: points first .. last of the
// contour, last = kRoadSegmentToEnd for the contour's last point.
struct CZvPointListSegment {
  int32_t contour = 0;
  uint32_t first = 0;
  int32_t last = kRoadSegmentToEnd;
};

// The counted name of a road: UTF-16 text.
class RoadName : public vitrel::RefCounted {
 public:
  explicit RoadName(std::u16string text) : text_(std::move(text)) {}
  // The text, terminated by a zero.
  const char16_t* Text() const { return text_.c_str(); }
  // True when `other` is a name of the same text.
  virtual bool Equals(const RoadName* other) const;

 private:
  std::u16string text_;
};

// The values a style record copies from its source.
struct RoadStyleSource {
  int32_t values[4] = {0, 0, 0, 0};
};

// A record's draw style.
struct RoadStyle {
  uint8_t flag = 0;
  uint8_t tag = kRoadStyleTag;
  float valueA = 0.0f;
  float valueB = 0.0f;
  // The source's third, second and fourth values.
  int32_t sourceValues[3] = {0, 0, 0};
};

class CZvRoad : public vitrel::RefCounted {
 public:
  // A new record of the point list's point size (3D for three floats per
  // point, else 2D) filled from it; null when there is no point list or
  // Fill refuses it.
  static vitrel::SmartPtr<CZvRoad> Create(const LineGeometry* pointList, const CZvPointListSegment* segment);

  explicit CZvRoad(bool threeD);
  ~CZvRoad() override;

  CZvRoad(const CZvRoad&) = delete;
  CZvRoad& operator=(const CZvRoad&) = delete;

  // Clears the name, the points (and parts), the further values, the width
  // and the point count; kind 4 and flags 1, 0 again.
  virtual void Reset();

  // Adds a piece of `count` points that shares one end point with the
  // record: kRoadJoinAfter appends all but the first given point,
  // kRoadJoinBefore puts all but the last in front. The bounds grow, the
  // length stays. False, changing nothing, for another direction, no points,
  // fewer than two points, a record without points, or when the record
  // would exceed kRoadMaxPoints.
  virtual bool AppendPoints(const float* points, uint32_t count, int32_t direction);

  // Replaces the points with the segment's run of its contour (to the
  // contour's end for last = kRoadSegmentToEnd); without a segment, a 2D
  // record takes the first contour and a 3D record every contour, one part
  // each. At most kRoadMaxPoints points are taken. Bounds and length are
  // measured anew. False, leaving the record without points, when there is
  // no point list, its point size is not the record's, or the segment names
  // no run of the list.
  virtual bool Fill(const LineGeometry* pointList, const CZvPointListSegment* segment);

  // Whether a piece of `pointList` (the segment's run, or its only contour
  // without a segment) meets this record: kRoadJoinAfter when the record's
  // last point is the piece's first, kRoadJoinBefore when the record's first
  // point is the piece's last, else kRoadJoinNone. The piece's first point
  // and count go to the outs. None as well without a point list, for
  // another kind, another point size, a piece of fewer than two points, a
  // named record when `requireUnnamed`, a list of several contours without a
  // segment, or a segment that names no run of the list.
  int32_t CheckJoin(int32_t kind, const LineGeometry* pointList, const CZvPointListSegment* segment,
                    const float** outFirst, uint32_t* outCount, bool requireUnnamed) const;
  // CheckJoin for a named record whose name equals `otherName`; none
  // otherwise.
  int32_t CheckJoinByName(int32_t kind, const RoadName* otherName, const LineGeometry* pointList,
                          const CZvPointListSegment* segment, const float** outFirst, uint32_t* outCount) const;
  // Joins the piece when CheckJoinByName finds that it meets the record.
  bool TryJoin(int32_t kind, const LineGeometry* pointList, const CZvPointListSegment* segment,
               const RoadName* otherName);

  void SetName(RoadName* name);
  void SetWidth(float width) { width_ = width; }
  // Stores the kind (8 bits); another kind than 4 with a count of 17 or more clears
  // the first flag.
  void SetKind(int32_t kind, int32_t count);
  // With an object present: first flag 0, second 1.
  void SetFlags(bool objectPresent);
  // Replaces the style record; none without a source.
  void SetStyle(uint8_t flag, const RoadStyleSource* source, float valueA, float valueB);

  bool Is3D() const { return stride_ == kRoadStride3D; }
  uint8_t Stride() const { return stride_; }
  uint16_t PointCount() const { return pointCount_; }
  const float* Points() const { return points_.empty() ? nullptr : points_.data(); }
  double MinX() const { return minX_; }
  double MinY() const { return minY_; }
  double MaxX() const { return maxX_; }
  double MaxY() const { return maxY_; }
  // Sum of the segment lengths of the filled run (-1 before any Fill);
  // joins leave it unchanged.
  double Length() const { return length_; }
  float Width() const { return width_; }
  uint8_t Kind() const { return kind_; }
  uint8_t FirstFlag() const { return flags_[0]; }
  uint8_t SecondFlag() const { return flags_[1]; }
  float Factor() const { return factor_; }
  void SetFactor(float factor) { factor_ = factor; }
  int64_t NameLength() const { return nameLength_; }
  const RoadName* Name() const { return name_.Get(); }
  const RoadStyle* Style() const { return style_.get(); }
  // Values kept for the road plugin; cleared by Reset.
  uint16_t PluginValue16() const { return pluginValue16_; }
  uint32_t PluginValue32() const { return pluginValue32_; }
  void SetPluginValues(uint16_t value16, uint32_t value32) {
    pluginValue16_ = value16;
    pluginValue32_ = value32;
  }
  // Clears the first flag alone (a line kept when marked lines are dropped).
  void ClearFirstFlag() { flags_[0] = 0; }
  void SetSecondFlag(uint8_t value) { flags_[1] = value; }

  // What the line batches keep on a record: the origin of the tile it lies
  // in (integers and doubles), its level bytes, the lowest level at which it
  // carries traffic, a flag byte of the batch, and the traffic ids of the
  // roads joined into it.
  void SetOrigin(int32_t x, int32_t y, double xd, double yd) {
    originX_ = x;
    originY_ = y;
    originXd_ = xd;
    originYd_ = yd;
  }
  int32_t OriginX() const { return originX_; }
  int32_t OriginY() const { return originY_; }
  double OriginXd() const { return originXd_; }
  double OriginYd() const { return originYd_; }
  void SetLevelBytes(uint8_t minLevel, uint8_t maxLevel) {
    minLevel_ = minLevel;
    maxLevel_ = maxLevel;
  }
  uint8_t MinLevelByte() const { return minLevel_; }
  uint8_t MaxLevelByte() const { return maxLevel_; }
  void SetTrafficMinLevel(uint8_t level) { trafficMinLevel_ = level; }
  uint8_t TrafficMinLevel() const { return trafficMinLevel_; }
  void SetPieceFlag(uint8_t flag) { pieceFlag_ = flag; }
  uint8_t PieceFlag() const { return pieceFlag_; }
  void AddTrafficId(uint32_t tpid) { trafficIds_.insert(tpid); }
  const std::set<uint32_t>& TrafficIds() const { return trafficIds_; }

  // Parts of a 3D record: their number, and each one's first point and count.
  uint16_t PartCount() const { return static_cast<uint16_t>(partCounts_.size()); }
  uint16_t PartPointCount(uint16_t part) const { return part < partCounts_.size() ? partCounts_[part] : 0; }
  uint32_t PartFirstPoint(uint16_t part) const { return part < partStarts_.size() ? partStarts_[part] : 0; }

 private:
  void ResetBounds();
  void ExpandBounds(const float* point);
  void ClearPoints();
  // Appends up to `count` points of `from` (of this record's point size),
  // within kRoadMaxPoints, as a new part of a 3D record. Returns how many
  // it took.
  uint32_t CopyRun(const float* from, uint32_t count);
  void MeasureLength();

  double minX_ = kRoadEmptyMin;
  double minY_ = kRoadEmptyMin;
  double maxX_ = kRoadEmptyMax;
  double maxY_ = kRoadEmptyMax;
  double length_ = -1.0;
  uint16_t pluginValue16_ = 0;
  uint32_t pluginValue32_ = 0;
  std::vector<float> points_;
  float width_ = 0.0f;
  std::unique_ptr<RoadStyle> style_;
  uint16_t pointCount_ = 0;
  uint8_t kind_ = kRoadDefaultKind;
  uint8_t stride_;
  uint8_t flags_[2] = {1, 0};
  float factor_ = 1.0f;
  int64_t nameLength_ = 0;
  vitrel::SmartPtr<RoadName> name_;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  double originXd_ = 0.0;
  double originYd_ = 0.0;
  uint8_t minLevel_ = 0;
  uint8_t maxLevel_ = 0;
  uint8_t trafficMinLevel_ = 0;
  uint8_t pieceFlag_ = 0;
  std::set<uint32_t> trafficIds_;
  // 3D records only.
  std::vector<uint16_t> partCounts_;
  std::vector<uint32_t> partStarts_;
};

}  // namespace maco
