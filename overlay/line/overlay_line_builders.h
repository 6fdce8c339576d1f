// The line builders of the line-shaped overlay items. An item feeds its
// clipped, camera-relative points to a builder with moveTo/lineTo, lets it
// finish, and draws straight from the builder's arrays: interleaved
// vertices read as streams at fixed offsets, and 16-bit triangle-list
// indexes.
//
// Both adapters drive the engine's one line-builder root,
// maco::LineMeshBuilder, by its own operations (BeginLine, AddPoint,
// cap_style, BuildJoined); joins, caps, widths and texture distances are
// its. A build whose vertices do not fit 16-bit indexes is cut into
// several meshes (strip by strip, a strip into overlapping halves when it
// alone is too long), each with at most kLineMeshMaxVertices vertices;
// callers draw meshes 0 .. getMeshCount() - 1 in turn.
//
// A line width of 0 or less builds nothing: finish answers false.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/geometry/line/line_mesh_builder.h"
#include "overlay/line/polyline_constants.h"

namespace veld {

// A world rectangle min x, min y, max x, max y.
struct LineWorldBound {
  double minX = kPolylineBoundEmptyMin;
  double minY = kPolylineBoundEmptyMin;
  double maxX = kPolylineBoundEmptyMax;
  double maxY = kPolylineBoundEmptyMax;
  bool isEmpty() const { return !(minX <= maxX) || !(minY <= maxY); }
};

// The interface the line items drive. Every operation does nothing (or
// answers none) when the builder holds no mesh builder.
class OverlayLineBuilder {
 public:
  virtual ~OverlayLineBuilder() = default;

  virtual void reset() = 0;
  // Builds the mesh(es); true when vertices exist.
  virtual bool finish() = 0;
  // The two flag bytes of the mesh builder: the turn-split switch and the
  // round-join switch.
  virtual void setSplitSharpTurns(bool on) = 0;
  virtual void setRoundJoins(bool on) = 0;
  // Width in world units; the three half widths are half of it.
  virtual void setWidth(float width) = 0;
  // End caps on for 1, off otherwise.
  virtual void enableBorderTexture(int32_t on) = 0;
  // 1: 32-byte vertices with line attributes; else 24-byte vertices.
  virtual void setVertexMode(int32_t mode) = 0;
  // Texture of the line; `length` in world units.
  virtual void setTextureLayout(float uA, float vA, float uB, float vB, float length) = 0;
  // Texture rectangle of the end caps.
  virtual void setBorderTextureLayout(float uA, float vA, float uB, float vB) = 0;
  // Repeat step of a textured line's pattern, world units.
  virtual void setPatternStep(int32_t step) = 0;
  virtual bool hasMesh() const = 0;
  // Number of meshes of the last build (0 without vertices).
  virtual int32_t getMeshCount() const = 0;
  // The stream of `type` (kLineStream*) of mesh `mesh`: the vertex bytes
  // from the stream's offset; `bytes` = stride x vertex count - offset.
  // Null (bytes 0) for a type the vertex mode lacks or a mesh out of range.
  virtual const uint8_t* getStream(int32_t type, int32_t& bytes, int32_t mesh = 0) const = 0;
  // The index array of mesh `mesh` and its size in bytes.
  virtual const uint16_t* getIndexes(int32_t& bytes, int32_t mesh = 0) const = 0;
  virtual int32_t getStride() const = 0;
  virtual int32_t getVertexCount(int32_t mesh = 0) const = 0;
  virtual int32_t getIndexSize() const { return kLineIndexSize; }
  virtual int32_t getIndexCount(int32_t mesh = 0) const = 0;
  // Border width ratio.
  virtual void setBorderRatio(float ratio) = 0;
  // Starts a strip at the point (the start-cap flag of the strip).
  virtual void moveTo(bool startCap, float x, float y, float z) = 0;
  virtual void lineTo(float x, float y, float z) = 0;
  // Empties the vertex and index arrays.
  virtual void clear() = 0;
  // The coordinate mode of the next build: on the globe the points come
  // relative to the level-20 world point (originX, originY) and the mesh is
  // earth-centred (metres); off, the plane as the points come. False when
  // the builder's mesh has no globe mode (it stays in the plane).
  virtual bool setGlobeMode(bool on, double /*originX*/, double /*originY*/) { return !on; }
};

// The line mesh builder whose end pieces (in the 32-byte vertex mode) are
// flat quads: with h1, h2, h3 the three half widths (half_width_left,
// half_width_right, half_width) and r the border ratio, the corners are
// -d*h1 and +d*h2 along the direction, each moved sideways by the
// perpendicular times r*h3; indexes 0, 1, 2, 1, 3, 2.
class FlatLineMeshBuilder : public maco::LineMeshBuilder {
 public:
  FlatLineMeshBuilder();
  void BuildCapQuad3D(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start, bool line_flag,
                      int32_t line_index, int32_t point_index, float factor) override;
  // The flat end piece for an attribute record, a direction (x, y) with
  // height z, and a side.
  void AddFlatEndPiece(const vitrel::Vector3f& attributes, const vitrel::Vector3f& direction, bool side);

  float border_ratio = 1.0f;
};

// The line mesh builder of the arrow-shaped lines: the end cap of the last
// strip is a textured arrow-head quad, whose world bound the builder
// tracks.
class PolylineMeshBuilder : public maco::LineMeshBuilder {
 public:
  PolylineMeshBuilder();
  void Reset() override;
  void BuildCapQuad3D(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start, bool line_flag,
                      int32_t line_index, int32_t point_index, float factor) override;
  void BuildCap(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start, bool line_flag,
                int32_t line_index, float factor) override;

  void setArrowHeadTexRect(float uA, float vA, float uB, float vB);
  // Computes the tip bound when it is empty and four head vertices exist
  // (position + line attribute + origin, single precision), then appends
  // it to `out`. A computed bound stays until Reset.
  void appendTipBound(double originX, double originY, double originZ, std::vector<LineWorldBound>* out);

  int32_t arrowHeadVertex() const { return m_arrowHeadVertex; }
  const LineWorldBound& tipBound() const { return m_tipBound; }
  const float* arrowHeadTexRect() const { return m_headRect; }

  // The head replaces the end cap of the last strip only while this is
  // set (a split build clears it for the pieces before the line's end).
  bool arrow_head_enabled = true;

 private:
  // The head quad at the end of the last strip, when (point, direction)
  // ends it; false for any other cap.
  bool emitArrowHead(const vitrel::Vector3f& point, int32_t line_index, bool at_start);

  int32_t m_arrowHeadVertex = 0;
  // A head quad was emitted since the last Reset.
  bool m_headEmitted = false;
  LineWorldBound m_tipBound;
  float m_headRect[4] = {0, 0, 0, 0};
};

// The one built mesh of a split build.
struct LineBuiltMesh {
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indexes;
  int32_t vertexCount = 0;
};

// What the two adapters share: the strips fed to the mesh builder and the
// split of oversized builds.
class LineBuilderAdapter : public OverlayLineBuilder {
 public:
  ~LineBuilderAdapter() override;

  void reset() override;
  bool finish() override;
  void setSplitSharpTurns(bool on) override;
  void setRoundJoins(bool on) override;
  void setWidth(float width) override;
  void enableBorderTexture(int32_t on) override;
  void setVertexMode(int32_t mode) override;
  void setTextureLayout(float uA, float vA, float uB, float vB, float length) override;
  void setPatternStep(int32_t step) override { m_patternStep = step; }
  bool hasMesh() const override;
  int32_t getMeshCount() const override;
  const uint8_t* getStream(int32_t type, int32_t& bytes, int32_t mesh = 0) const override;
  const uint16_t* getIndexes(int32_t& bytes, int32_t mesh = 0) const override;
  int32_t getVertexCount(int32_t mesh = 0) const override;
  int32_t getIndexCount(int32_t mesh = 0) const override;
  void moveTo(bool startCap, float x, float y, float z) override;
  void lineTo(float x, float y, float z) override;
  void clear() override;

  int32_t patternStep() const { return m_patternStep; }
  float width() const { return m_width; }
  int32_t vertexMode() const;
  maco::LineMeshBuilder* meshBuilder() const { return m_builder.get(); }

 protected:
  explicit LineBuilderAdapter(std::unique_ptr<maco::LineMeshBuilder> builder);
  // The offset of stream `type` in the current vertex mode (-1: none).
  virtual int32_t streamOffset(int32_t type) const = 0;
  // Before each build of the mesh builder: whether the build holds the
  // end of the line's last strip.
  virtual void prepareBuild(bool /*lastEnd*/) {}
  // The vertex bytes of built mesh `mesh` for a subclass that reshapes
  // them after the build (null for a mesh that does not exist).
  uint8_t* mutableVertices(int32_t mesh);

 private:
  struct Strip {
    int32_t start = 0;
    int32_t count = 0;
    bool startCap = false;
  };
  // Feeds strips [first, last) (points [from, to) of a single strip when
  // from >= 0) to the mesh builder and builds; true when it holds vertices.
  bool buildRange(size_t first, size_t last, int32_t from, int32_t to, bool lastEnd);
  // Builds strip by strip into meshes of at most kLineMeshMaxVertices.
  void buildSplit();
  void appendStripPieces(size_t strip, int32_t from, int32_t to);
  void appendBuiltMesh();

  std::unique_ptr<maco::LineMeshBuilder> m_builder;
  std::vector<vitrel::Vector3f> m_points;
  std::vector<Strip> m_strips;
  std::vector<LineBuiltMesh> m_split;
  bool m_useSplit = false;
  float m_width = 0.0f;
  int32_t m_patternStep = 0;
};

// The builder the polyline item creates: 32-byte vertices (stride 32),
// streams at 0, 12 and 24; the flat variant uses FlatLineMeshBuilder
// without the 0.6 vertex factor.
class PolylineLineBuilder : public LineBuilderAdapter {
 public:
  explicit PolylineLineBuilder(bool flat);
  void setBorderTextureLayout(float uA, float vA, float uB, float vB) override;
  int32_t getStride() const override { return kLineVertexStride; }
  void setBorderRatio(float ratio) override;
  bool isFlat() const { return m_flat; }
  float borderRatio() const { return m_borderRatio; }

 protected:
  int32_t streamOffset(int32_t type) const override;

 private:
  bool m_flat;
  float m_borderRatio = 1.0f;
};

// The builder of the flat arrow items: a PolylineMeshBuilder; its stride
// and streams follow the vertex mode (24-byte: positions and texture
// coordinates at 16; 32-byte: 0, 12, 24). setBorderTextureLayout also
// overwrites the arrow-head rectangle, so set the head after it.
class ArrowLineBuilder : public LineBuilderAdapter {
 public:
  ArrowLineBuilder();
  void setBorderTextureLayout(float uA, float vA, float uB, float vB) override;
  int32_t getStride() const override;
  void setBorderRatio(float /*ratio*/) override {}
  void clear() override {}
  void setArrowHeadTexRect(float uA, float vA, float uB, float vB);
  // The tip bound of the head quad for `origin`, appended to `out`.
  void appendTipBound(double originX, double originY, double originZ, std::vector<LineWorldBound>* out);
  PolylineMeshBuilder* arrowBuilder() const;

 protected:
  int32_t streamOffset(int32_t type) const override;
  void prepareBuild(bool lastEnd) override;
};

}  // namespace veld
