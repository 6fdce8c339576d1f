// Line geometry groups: the road lines of one geometry kind that a line
// batch collects, and the vertex data built from them within the 16-bit
// index budget. They hold geometry only; styles and layout live in the
// batch's render state.
//
// A group is filled and built on the pool thread that expands its tile, then
// read by the layout; it is never used by two threads at once.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/layout/line_group_modes.h"
#include "map_base/geometry/batch/line_batch_constants.h"
#include "map_base/geometry/contour/road_line.h"
#include "render/base/ref_counted.h"

namespace maco {

class LineGeometry;
class RoadLineRenderer;
struct StagingBuffer;
class VertexBatchBuffer;

// One vertex record with its index record.
struct LineVertexSet {
  std::unique_ptr<uint8_t[]> vertices;
  uint32_t vertexCount = 0;
  // Where AppendToMesh placed the data in the mesh, in bytes.
  uint32_t vertexOffset = 0;
  uint32_t vertexSize = 0;
  std::unique_ptr<uint16_t[]> indices;
  uint32_t indexCount = 0;
  uint32_t indexOffset = 0;

  void Free();
};

// Bounds of a group's vertices (tile-local, moved to world units by the
// builders).
struct LineGroupBounds {
  double minX = 0.0;
  double minY = 0.0;
  double minZ = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  double maxZ = 0.0;
};

// One road handed to a group.
struct LineGroupRoad {
  // The points and, optionally, the run of them to take.
  const LineGeometry* points = nullptr;
  const CZvPointListSegment* segment = nullptr;
  // The road's name (may be null).
  RoadName* name = nullptr;
  int32_t kind = 0;
  int32_t level = 0;
  // The grid origin, as integers and as doubles.
  int32_t originX = 0;
  int32_t originY = 0;
  double originXd = 0.0;
  double originYd = 0.0;
  // Clear the first flag byte of a new road line.
  bool clearFirstFlag = false;
};

// The map-core geometry group: road lines, a vertex counter, one vertex
// record, a type, a tag and a 3D flag. The 3D line batches use it as it is;
// the typed groups below refine it.
class LineGeometryGroup {
 public:
  explicit LineGeometryGroup(int32_t type);
  virtual ~LineGeometryGroup();
  LineGeometryGroup(const LineGeometryGroup&) = delete;
  LineGeometryGroup& operator=(const LineGeometryGroup&) = delete;

  // Copies the vertex bytes and the 16-bit index entries of the group's
  // records to the tile's staging buffers at their running offsets, records
  // those offsets and frees the records. Only a record with both arrays and
  // both counts is appended; a copy that would pass a buffer's end writes
  // nothing but still advances the offsets, so that later records land where
  // AddCounts placed them. True when a record was appended.
  virtual bool AppendToMesh(StagingBuffer* meshVertices, StagingBuffer* meshIndices);
  // Adds the bytes the group's records will take in the mesh.
  virtual void AddCounts(uint32_t* vertexBytes, uint32_t* indexBytes) const;
  // Whether `pointCount` more points fit in the group's budget.
  virtual bool HasRoom(uint32_t pointCount) const;
  // The most points one group ever takes (a longer road is split).
  virtual uint32_t MaxPoints() const;
  virtual uint32_t VertexSize() const { return set0_.vertexSize; }
  // Hands one road to the group: appended to the first of its road lines
  // (last to first) that continues into it, else a new road line. Returns
  // the new road line, or null when the points were appended or refused.
  virtual CZvRoad* AddRoad(const LineGroupRoad& road);

  // Drops the road lines whose first flag byte is set.
  void DropMarkedRoadLines();
  // Frees the record's arrays and takes the buffer's vertices and indices.
  static void TakeBuffers(LineVertexSet* set, const VertexBatchBuffer& buffer);
  // Minimum and maximum x, y (and z) over the vertices of set 0.
  void Bounds2D();
  void Bounds3D();
  // Moves the bounds by an origin.
  void OffsetBounds(double x, double y, double z);

  int32_t Type() const { return type_; }
  uint32_t VertexCounter() const { return vertexCounter_; }
  void SetVertexCounter(uint32_t counter) { vertexCounter_ = counter; }
  uintptr_t Tag() const { return tag_; }
  void SetTag(uintptr_t tag) { tag_ = tag; }
  uint8_t Flag3D() const { return flag3D_; }
  void SetFlag3D(uint8_t flag) { flag3D_ = flag; }
  int32_t Mode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  const std::vector<vitrel::SmartPtr<CZvRoad>>& RoadLines() const { return roads_; }
  LineVertexSet& Set0() { return set0_; }
  const LineVertexSet& Set0() const { return set0_; }
  const LineGroupBounds& Bounds() const { return bounds_; }

 protected:
  // Records what a road added: `receiver` got `pointCount` points (a new
  // road line or one that was appended to).
  virtual void CountRoad(CZvRoad* receiver, uint32_t pointCount);
  // Sets up a new road line.
  virtual void SetupNewLine(CZvRoad* line, const LineGroupRoad& road);
  // Appends one record to the mesh (both arrays must exist); true when it
  // did.
  static bool AppendSet(LineVertexSet* set, StagingBuffer* meshVertices, StagingBuffer* meshIndices);
  // Adds one road line's strip to a buffer through the renderer.
  static void AddStrips(const std::vector<vitrel::SmartPtr<CZvRoad>>& roads, RoadLineRenderer* renderer,
                        VertexBatchBuffer* buffer);
  // Grows the bounds over one record's vertices.
  void ExtendBounds(const LineVertexSet& set, bool withZ);
  virtual void ComputeBounds(bool withZ);

  std::vector<vitrel::SmartPtr<CZvRoad>> roads_;
  uint32_t vertexCounter_ = 0;
  LineVertexSet set0_;
  int32_t type_;
  uintptr_t tag_ = kNoGroupTag;
  uint8_t flag3D_ = 0;
  // The group mode (kLineGroupMode*); strip groups and 3D batch groups set it.
  int32_t mode_ = kLineGroupModeDefault;
  LineGroupBounds bounds_;
};

// Type 1: simple lines. Each road counts its points as vertices and
// 2 x points - 2 index entries, and advances the vertex counter so that the
// group stays within the 16-bit budget.
class PlainLineGroup : public LineGeometryGroup {
 public:
  PlainLineGroup();
  void AddCounts(uint32_t* vertexBytes, uint32_t* indexBytes) const override;
  bool HasRoom(uint32_t pointCount) const override;
  uint32_t MaxPoints() const override;
  uint32_t VertexSize() const override;

 protected:
  void CountRoad(CZvRoad* receiver, uint32_t pointCount) override;
  // A plain line takes the name alone.
  void SetupNewLine(CZvRoad* line, const LineGroupRoad& road) override;
};

// Type 3: road strips built by a road line renderer into set 0.
class StripLineGroup : public LineGeometryGroup {
 public:
  StripLineGroup();
  bool HasRoom(uint32_t pointCount) const override;
  uint32_t MaxPoints() const override;

  // Sets the line parameters (value 2 x the 3D flag) and builds every road
  // line of 2 or more points into a vertex buffer of the renderer's vertex
  // size, which set 0 then takes.
  virtual void BuildVertices(RoadLineRenderer* renderer);
  // The fixed line parameters of road strips, by the group's mode.
  void SetLineParameters(RoadLineRenderer* renderer, float value) const;
};

// Type 4: two line kinds, one vertex record each.
class PatternLineGroup : public LineGeometryGroup {
 public:
  PatternLineGroup();
  ~PatternLineGroup() override;

  bool AppendToMesh(StagingBuffer* meshVertices, StagingBuffer* meshIndices) override;
  void AddCounts(uint32_t* vertexBytes, uint32_t* indexBytes) const override;
  bool HasRoom(uint32_t pointCount) const override;
  uint32_t MaxPoints() const override;

  // Builds set 0 with the first code, then set 1 with the second.
  virtual void BuildVertices(RoadLineRenderer* renderer);
  // Builds one set (0 or 1) with its line-kind code.
  void BuildVertexSet(RoadLineRenderer* renderer, int32_t setIndex);
  // The line parameters of one set.
  void SetLineParameters(RoadLineRenderer* renderer, uint32_t code) const;

 protected:
  // Over both sets, so that a group whose effect built only the second set
  // still has bounds around its vertices.
  void ComputeBounds(bool withZ) override;

 public:

  void SetCodes(uint32_t firstCode, uint32_t secondCode) {
    firstCode_ = firstCode;
    secondCode_ = secondCode;
  }
  uint32_t FirstCode() const { return firstCode_; }
  uint32_t SecondCode() const { return secondCode_; }
  float PatternValue() const { return pattern_; }
  void SetPatternValue(float value) { pattern_ = value; }
  LineVertexSet& Set1() { return set1_; }
  const LineVertexSet& Set1() const { return set1_; }

 private:
  LineVertexSet set1_;
  uint32_t firstCode_ = 0;
  uint32_t secondCode_ = 0;
  float pattern_ = 0.0f;
};

// A new group of a type (1, 3 or 4); null for any other type.
std::unique_ptr<LineGeometryGroup> MakeLineGeometryGroup(int32_t type);

}  // namespace maco
