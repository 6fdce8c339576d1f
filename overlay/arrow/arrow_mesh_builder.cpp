/*
 * Puts a plain interface in front of one arrow mesh generator, which does the geometry and holds
 * the finished parts. Settings and path points are passed down, with booleans and modes turned
 * into the generator's own fields and doubles narrowed to floats. After a build, the readers look
 * a part up by id and hand out pointers straight into the generator's memory, with sizes worked
 * out from stride and count. The build origin is only kept here for the caller; no step applies it
 * to the points.
 */
#include "overlay/arrow/arrow_mesh_builder.h"

#include "map_base/mesh/mesh_constants.h"
#include "overlay/arrow/arrow_mesh_generator.h"
#include "overlay/arrow/arrow_mesh_parts.h"

namespace veld {

namespace {

// Lets a caller pass null for a size it does not want.
void SetSize(int32_t* out, int32_t value) {
  if (out != nullptr) *out = value;
}

// The byte offset of an attribute in a vertex of `stride` bytes; -1 when the
// vertices lack it.
int32_t AttributeOffset(int32_t attribute_id, int32_t stride) {
  // The stride alone tells the two vertex layouts apart, so a further layout must not share a
  // stride with either of them.
  const bool colored = stride == kArrowColoredVertexBytes;
  switch (attribute_id) {
    case kArrowAttributeCentre:
      return kArrowCentreOffset;
    case kArrowAttributeExtrusion:
      return kArrowExtrusionOffset;
    case kArrowAttributeTexCoord:
      return kArrowTexCoordOffset;
    case kArrowAttributeColorA:
      // Only the coloured layout has this attribute; -1 makes getPartAttribute answer null.
      return colored ? kArrowColorAOffset : -1;
    case kArrowAttributeProgress:
      // Both layouts carry progress but at different offsets, so the stride has to be known before
      // it can be read.
      return colored ? kArrowColoredProgressOffset : kArrowExtrudedProgressOffset;
    default:
      return -1;
  }
}

}  // namespace

std::unique_ptr<IArrow3DMeshBuilder> IArrow3DMeshBuilder::create() {
  return std::make_unique<Arrow3DMeshBuilderImpl>();
}

// Deletes through the interface's virtual destructor and leaves the caller's pointer empty, so a
// second call does nothing.
void IArrow3DMeshBuilder::destroy(std::unique_ptr<IArrow3DMeshBuilder>& builder) { builder.reset(); }

Arrow3DMeshBuilderImpl::Arrow3DMeshBuilderImpl() : generator_(std::make_unique<Arrow3DMeshGenerator>()) {}

// Defaulted here and not in the header, where the generator is only forward declared: unique_ptr
// needs the complete type to delete it.
Arrow3DMeshBuilderImpl::~Arrow3DMeshBuilderImpl() = default;

void Arrow3DMeshBuilderImpl::reset() {
  if (generator_) generator_->Reset();
}

bool Arrow3DMeshBuilderImpl::build() { return generator_ && generator_->build(); }

void Arrow3DMeshBuilderImpl::setSplitSharpTurns(bool on) {
  if (generator_) generator_->split_sharp_turns = on ? 1 : 0;
}

void Arrow3DMeshBuilderImpl::setAltStyle(bool on) {
  if (generator_) generator_->round_joins = on ? 1 : 0;
}

void Arrow3DMeshBuilderImpl::setLineWidth(float width) {
  if (generator_) generator_->setLineWidth(width);
}

void Arrow3DMeshBuilderImpl::setLineFlag(int32_t flag) {
  // Only the exact value 1 turns the option on; 2 or -1 turn it off like 0.
  if (generator_) generator_->always_cap_start = flag == 1 ? 1 : 0;
}

void Arrow3DMeshBuilderImpl::setLineMode(int32_t mode) {
  if (generator_) {
    generator_->SetVertexLayoutId(mode == 1 ? maco::kVertexLayout3dExtrusionUv
                                            : maco::kVertexLayoutPositionExtrusionUv);
  }
}

void Arrow3DMeshBuilderImpl::setTextureMappingA(const ArrowTextureRect& r) {
  if (generator_) generator_->distance.setTextureRange(r.left_u, r.top_v, r.right_u, r.bottom_v, r.repeat_length);
}

void Arrow3DMeshBuilderImpl::setCapRectA(float x0, float y0, float x1, float y1) {
  if (generator_) generator_->distance.setCapRect(x0, y0, x1, y1);
}

bool Arrow3DMeshBuilderImpl::hasMesh() const {
  if (!generator_) return false;
  const MeshIndexArray& m = generator_->GetMesh();
  return m.vertices != nullptr && m.vertex_count > 0;
}

const uint8_t* Arrow3DMeshBuilderImpl::getVertices(int32_t* byte_size) const {
  // The size is zeroed first, so an early return never leaves the caller with an old value.
  SetSize(byte_size, 0);
  if (!generator_) return nullptr;
  const MeshIndexArray& m = generator_->GetMesh();
  // The stride is fixed here, unlike in the part readers, which ask for it by part id: 100
  // vertices of 36 bytes give 3,600.
  SetSize(byte_size, kArrowExtrudedVertexBytes * m.vertex_count);
  return m.vertices;
}

const uint16_t* Arrow3DMeshBuilderImpl::getIndexes(int32_t* byte_size) const {
  SetSize(byte_size, 0);
  if (!generator_) return nullptr;
  const MeshIndexArray& m = generator_->GetMesh();
  SetSize(byte_size, kArrowIndexBytes * m.index_count);
  return m.indexes;
}

int32_t Arrow3DMeshBuilderImpl::vertexStride() const { return kArrowExtrudedVertexBytes; }

int32_t Arrow3DMeshBuilderImpl::vertexCount() const { return generator_->GetMesh().vertex_count; }

int32_t Arrow3DMeshBuilderImpl::indexSize() const { return kArrowIndexBytes; }

int32_t Arrow3DMeshBuilderImpl::indexCount() const { return generator_->GetMesh().index_count; }

void Arrow3DMeshBuilderImpl::beginLine(bool flag, double x, double y, double z) {
  if (generator_) {
    // Coordinates lose precision in the cast to float, so the caller must subtract the origin
    // while they are still doubles.
    generator_->BeginLine(flag ? 1 : 0, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
}

void Arrow3DMeshBuilderImpl::addPointEx(double x, double y, double z) {
  // The names cross over: addPointEx goes to AddPoint, the strict append, and addPoint goes to
  // AddPointLoose.
  if (generator_) generator_->AddPoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void Arrow3DMeshBuilderImpl::addPoint(double x, double y, double z) {
  if (generator_) generator_->AddPointLoose(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void Arrow3DMeshBuilderImpl::setHeadRectA(float x0, float y0, float x1, float y1) {
  if (generator_) generator_->distance.setHeadRect(x0, y0, x1, y1);
}

void Arrow3DMeshBuilderImpl::getHeadBounds(const double origin[3], double box[4]) {
  // Without a generator or a box the call returns early and writes nothing, so the caller's four
  // values stay as they were.
  if (!generator_ || box == nullptr) return;
  static constexpr double kNoOrigin[3] = {0, 0, 0};
  ArrowHeadBox b;
  // A null origin counts as zero, which gives the box in build coordinates.
  generator_->headBounds(origin != nullptr ? origin : kNoOrigin, &b);
  box[0] = b.min_x;
  box[1] = b.min_y;
  box[2] = b.max_x;
  box[3] = b.max_y;
}

void Arrow3DMeshBuilderImpl::getHeadPoints(const double origin[3], std::vector<vitrel::Vector3d>* out) const {
  // Unlike getHeadBounds, a null origin is not read as zero here: nothing is appended.
  if (!generator_ || origin == nullptr) return;
  generator_->headPoints(origin, out);
}

void Arrow3DMeshBuilderImpl::setArrowParams(const Arrow3DMeshParams& p) {
  Arrow3DMeshGenerator& g = *generator_;
  g.head_width_rate = p.head_width_rate;
  // The width goes through the generator's setter, as in setLineWidth, while the other parameters
  // are written straight to their fields. Each call replaces the whole record, so a field the
  // caller left alone puts its default back, such as 80 degrees for the head angle.
  g.setLineWidth(p.line_width);
  g.height = p.height;
  g.extent = p.extent;
  g.border_width = p.border_width;
  g.band_height = p.band_height;
  g.ribbon_width = p.ribbon_width;
  g.head_angle = p.head_angle;
  g.head_rounding = p.head_rounding;
  g.edge_offset = static_cast<float>(p.edge_offset);
  g.bottom_edges_on = p.bottom_edges_on;
  g.corner_features_on = p.corner_features_on;
  g.top_edges_on = p.top_edges_on;
  g.progress_on = p.progress_on;
}

const uint8_t* Arrow3DMeshBuilderImpl::partBytes(int32_t part_id, int32_t offset, int32_t* byte_size) const {
  SetSize(byte_size, 0);
  if (!generator_) return nullptr;
  const MeshIndexArray* m = generator_->part(part_id);
  // An unknown id gives a null part. Testing the data and the count before adding the offset also
  // keeps an empty part from yielding a non-null pointer.
  if (m == nullptr || m->vertices == nullptr || m->vertex_count <= 0) return nullptr;
  SetSize(byte_size, ArrowPartVertexStride(part_id) * m->vertex_count);
  return m->vertices + offset;
}

const uint8_t* Arrow3DMeshBuilderImpl::getPartAttribute(int32_t part_id, int32_t attribute_id,
                                                        int32_t* byte_length) const {
  SetSize(byte_length, 0);
  const int32_t offset = AttributeOffset(attribute_id, ArrowPartVertexStride(part_id));
  // A lacking attribute must stop here, since a negative offset would move the pointer to before
  // the vertex data.
  if (offset < 0) return nullptr;
  int32_t size = 0;
  const uint8_t* data = partBytes(part_id, offset, &size);
  if (data == nullptr) return nullptr;
  // partBytes reports the size of whole vertices, but the data starts offset bytes into the first
  // one, so that much less remains: 10 vertices of 36 bytes at offset 24 leave 336 bytes.
  SetSize(byte_length, size - offset);
  return data;
}

const uint16_t* Arrow3DMeshBuilderImpl::getPartIndexes(int32_t part_id, int32_t* byte_size) const {
  SetSize(byte_size, 0);
  if (!generator_) return nullptr;
  const MeshIndexArray* m = generator_->part(part_id);
  if (m == nullptr) return nullptr;
  // An existing part without indexes still returns its pointer with size 0, so callers should go
  // by the size and not by null alone.
  SetSize(byte_size, kArrowIndexBytes * m->index_count);
  return m->indexes;
}

const uint8_t* Arrow3DMeshBuilderImpl::getPartExtrusions(int32_t part_id, int32_t* byte_size) const {
  // This offset is the same in both vertex layouts, so no attribute lookup by stride is needed;
  // the same holds for the texture coordinates below.
  return partBytes(part_id, kArrowExtrusionOffset, byte_size);
}

const uint8_t* Arrow3DMeshBuilderImpl::getPartTexCoords(int32_t part_id, int32_t* byte_size) const {
  return partBytes(part_id, kArrowTexCoordOffset, byte_size);
}

int32_t Arrow3DMeshBuilderImpl::partVertexStride(int32_t part_id) const { return ArrowPartVertexStride(part_id); }

int32_t Arrow3DMeshBuilderImpl::partVertexCount(int32_t part_id) const {
  const MeshIndexArray* m = generator_ ? generator_->part(part_id) : nullptr;
  return m != nullptr ? m->vertex_count : 0;
}

int32_t Arrow3DMeshBuilderImpl::partIndexSize(int32_t) const { return kArrowIndexBytes; }

int32_t Arrow3DMeshBuilderImpl::partIndexCount(int32_t part_id) const {
  const MeshIndexArray* m = generator_ ? generator_->part(part_id) : nullptr;
  return m != nullptr ? m->index_count : 0;
}

void Arrow3DMeshBuilderImpl::getOrigin(double* x, double* y) const {
  if (x != nullptr) *x = origin_x_;
  if (y != nullptr) *y = origin_y_;
}

// Stored only: changing it does not move points already added, and reset leaves it alone. Set it
// before the first point of each arrow, so that getOrigin matches the coordinates the mesh was
// built from.
void Arrow3DMeshBuilderImpl::setOrigin(double x, double y) {
  origin_x_ = x;
  origin_y_ = y;
}

void Arrow3DMeshBuilderImpl::setTextureMappingB(const ArrowTextureRect& r) {
  // Mapping B is held apart from mapping A (the generator's distance member), so setting one
  // leaves the other unchanged.
  if (generator_) generator_->mapping_b.setTextureRange(r.left_u, r.top_v, r.right_u, r.bottom_v, r.repeat_length);
}

void Arrow3DMeshBuilderImpl::setCapRectB(float x0, float y0, float x1, float y1) {
  if (generator_) generator_->mapping_b.setCapRect(x0, y0, x1, y1);
}

void Arrow3DMeshBuilderImpl::setHeadRectB(float x0, float y0, float x1, float y1) {
  if (generator_) generator_->mapping_b.setHeadRect(x0, y0, x1, y1);
}

}  // namespace veld
