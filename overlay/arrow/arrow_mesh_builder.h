// The builder interface of solid 3D turn-arrow meshes: what the turn-arrow
// items use to build an arrow and read its parts (arrow_mesh_parts.h) for
// the arrow part renderers. The implementation owns one
// Arrow3DMeshGenerator and the origin the caller subtracts from its world
// coordinates.
//
// A typical layout: setArrowParams, the texture mappings and rectangles,
// reset, setOrigin, beginLine with the first point minus the origin (z 0),
// addPoint for the others, build; when it returns true, read each part by
// id. The part pointers stay valid until the next reset or build.
//
// One thread at a time (the owning item's logic thread).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/math/math.h"

namespace veld {

class Arrow3DMeshGenerator;

// The generator's parameters, as one record.
struct Arrow3DMeshParams {
  float head_width_rate = 3.0f;
  float line_width = 0;  // the half widths are line width x 0.5
  float height = 0;
  float extent = 5.0f;  // stored, not read
  float border_width = 0;
  float band_height = 0;
  float ribbon_width = 0;
  float head_angle = 80.0f;  // degrees
  float head_rounding = 0;
  double edge_offset = 0;
  bool bottom_edges_on = true;
  bool corner_features_on = true;
  bool top_edges_on = true;
  bool progress_on = false;
};

// The side texture coordinates and the repeat length of a mapping. v runs
// with the length along the line when bottom v and top v differ by more
// than 1e-8 (repeat length per v span), else it is fixed.
struct ArrowTextureRect {
  float left_u = 0;
  float top_v = 0;
  float right_u = 0;
  float bottom_v = 0;
  float repeat_length = 0;
};

class IArrow3DMeshBuilder {
 public:
  // A builder with a new generator.
  static std::unique_ptr<IArrow3DMeshBuilder> create();
  // Releases the builder; nothing for an empty pointer.
  static void destroy(std::unique_ptr<IArrow3DMeshBuilder>& builder);

  virtual ~IArrow3DMeshBuilder() = default;

  virtual void reset() = 0;
  // True when part 5/8 holds a vertex.
  virtual bool build() = 0;
  // Split lines at sharp reversals (default on).
  virtual void setSplitSharpTurns(bool on) = 0;
  // The base line builder's round joins (default off); the arrow build does
  // not read it.
  virtual void setAltStyle(bool on) = 0;
  virtual void setLineWidth(float width) = 0;
  // The base line builder's start-cap option: on for 1; not read by the
  // arrow build.
  virtual void setLineFlag(int32_t flag) = 0;
  // The base line builder's vertex layout: 3D extruded for 1, else flat;
  // not read by the arrow build.
  virtual void setLineMode(int32_t mode) = 0;
  virtual void setTextureMappingA(const ArrowTextureRect& rect) = 0;
  // Tail and head rectangles of mapping A.
  virtual void setCapRectA(float x0, float y0, float x1, float y1) = 0;
  virtual bool hasMesh() const = 0;
  // Part 5/8: its vertices (byte_size = 36 x vertex count) and indexes
  // (byte_size = 2 x index count); nullptr and 0 without a generator.
  virtual const uint8_t* getVertices(int32_t* byte_size) const = 0;
  virtual const uint16_t* getIndexes(int32_t* byte_size) const = 0;
  virtual int32_t vertexStride() const = 0;
  virtual int32_t vertexCount() const = 0;
  virtual int32_t indexSize() const = 0;
  virtual int32_t indexCount() const = 0;
  virtual void beginLine(bool flag, double x, double y, double z) = 0;
  // The base builder's stricter append (1e-6 duplicates, split below a turn
  // cosine of 0.1).
  virtual void addPointEx(double x, double y, double z) = 0;
  // Appends a point: duplicates within 1e-8 dropped, sharp reversals split.
  virtual void addPoint(double x, double y, double z) = 0;
  // Head rectangle of mapping A alone (after setCapRectA when they differ).
  virtual void setHeadRectA(float x0, float y0, float x1, float y1) = 0;
  // The head's bounding box with the origin added: min x, min y, max x,
  // max y.
  virtual void getHeadBounds(const double origin[3], double box[4]) = 0;
  // The head's vertices with the origin added (x, y; z 0), appended to
  // `out`; none without a built head.
  virtual void getHeadPoints(const double origin[3], std::vector<vitrel::Vector3d>* out) const = 0;
  virtual void setArrowParams(const Arrow3DMeshParams& params) = 0;
  // The attribute (arrow_mesh_parts.h ids) in the first vertex of a part;
  // byte_length = stride x vertex count - offset. nullptr and 0 for an
  // empty or unknown part or an attribute its vertices lack.
  virtual const uint8_t* getPartAttribute(int32_t part_id, int32_t attribute_id, int32_t* byte_length) const = 0;
  virtual const uint16_t* getPartIndexes(int32_t part_id, int32_t* byte_size) const = 0;
  // Vertex data + 12 and + 24; byte_size = stride x vertex count.
  virtual const uint8_t* getPartExtrusions(int32_t part_id, int32_t* byte_size) const = 0;
  virtual const uint8_t* getPartTexCoords(int32_t part_id, int32_t* byte_size) const = 0;
  // 68 for parts 9 and 10, else 36 (for any id).
  virtual int32_t partVertexStride(int32_t part_id) const = 0;
  virtual int32_t partVertexCount(int32_t part_id) const = 0;
  virtual int32_t partIndexSize(int32_t part_id) const = 0;
  virtual int32_t partIndexCount(int32_t part_id) const = 0;
  virtual void getOrigin(double* x, double* y) const = 0;
  virtual void setOrigin(double x, double y) = 0;
  virtual void setTextureMappingB(const ArrowTextureRect& rect) = 0;
  virtual void setCapRectB(float x0, float y0, float x1, float y1) = 0;
  virtual void setHeadRectB(float x0, float y0, float x1, float y1) = 0;
};

class Arrow3DMeshBuilderImpl : public IArrow3DMeshBuilder {
 public:
  Arrow3DMeshBuilderImpl();
  ~Arrow3DMeshBuilderImpl() override;

  void reset() override;
  bool build() override;
  void setSplitSharpTurns(bool on) override;
  void setAltStyle(bool on) override;
  void setLineWidth(float width) override;
  void setLineFlag(int32_t flag) override;
  void setLineMode(int32_t mode) override;
  void setTextureMappingA(const ArrowTextureRect& rect) override;
  void setCapRectA(float x0, float y0, float x1, float y1) override;
  bool hasMesh() const override;
  const uint8_t* getVertices(int32_t* byte_size) const override;
  const uint16_t* getIndexes(int32_t* byte_size) const override;
  int32_t vertexStride() const override;
  int32_t vertexCount() const override;
  int32_t indexSize() const override;
  int32_t indexCount() const override;
  void beginLine(bool flag, double x, double y, double z) override;
  void addPointEx(double x, double y, double z) override;
  void addPoint(double x, double y, double z) override;
  void setHeadRectA(float x0, float y0, float x1, float y1) override;
  void getHeadBounds(const double origin[3], double box[4]) override;
  void getHeadPoints(const double origin[3], std::vector<vitrel::Vector3d>* out) const override;
  void setArrowParams(const Arrow3DMeshParams& params) override;
  const uint8_t* getPartAttribute(int32_t part_id, int32_t attribute_id, int32_t* byte_length) const override;
  const uint16_t* getPartIndexes(int32_t part_id, int32_t* byte_size) const override;
  const uint8_t* getPartExtrusions(int32_t part_id, int32_t* byte_size) const override;
  const uint8_t* getPartTexCoords(int32_t part_id, int32_t* byte_size) const override;
  int32_t partVertexStride(int32_t part_id) const override;
  int32_t partVertexCount(int32_t part_id) const override;
  int32_t partIndexSize(int32_t part_id) const override;
  int32_t partIndexCount(int32_t part_id) const override;
  void getOrigin(double* x, double* y) const override;
  void setOrigin(double x, double y) override;
  void setTextureMappingB(const ArrowTextureRect& rect) override;
  void setCapRectB(float x0, float y0, float x1, float y1) override;
  void setHeadRectB(float x0, float y0, float x1, float y1) override;

  // The generator, for its owner's tests.
  Arrow3DMeshGenerator* generator() { return generator_.get(); }

 private:
  // The vertex data of a part plus `offset`, byte_size = stride x count;
  // nullptr and 0 when the part is unknown or empty.
  const uint8_t* partBytes(int32_t part_id, int32_t offset, int32_t* byte_size) const;

  std::unique_ptr<Arrow3DMeshGenerator> generator_;
  double origin_x_ = 0;
  double origin_y_ = 0;
};

}  // namespace veld
