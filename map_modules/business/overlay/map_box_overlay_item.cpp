/*
 * Turns box parameters and a geometry template into a coloured, scaled vertex list for drawing.
 * setBoxParam stores the input and marks it pending; recalculate resolves the template through the
 * owning overlay and passes sizes and face colours to the geometry; collectDraw then prepares the
 * mesh, builds the vertices and adds a draw record. The pending input and the scale factors are
 * read and written under the item lock, while the geometry is worked on outside it. Meshes have
 * unit size, so boxes with equal cell counts share one through the overlay's resource cache.
 */
#include "map_modules/business/overlay/map_box_overlay_item.h"

#include <algorithm>
#include <string>

#include "map_modules/business/overlay/map_overlay_type_codes.h"
#include "map_modules/components/map_draw_batches.h"

namespace veld {

namespace {

// Face k: its two in-face axes, the axis of its normal and the normal's sign,
// with (cols, rows) taken from the cells of the in-face axes.
struct FaceFrame {
  int32_t u;
  int32_t v;
  int32_t n;
  float sign;
};
// Axes are 0 = x, 1 = y, 2 = z. The second row, for example, runs its columns along z and its rows
// along x, and lies at y = -0.5.
constexpr FaceFrame kFaceFrames[kBoxFaces] = {
    {0, 1, 2, 1.0f},   // top: (nx, ny)
    {2, 0, 1, -1.0f},  // front: (nz, nx)
    {2, 1, 0, 1.0f},   // right: (nz, ny)
    {2, 0, 1, 1.0f},   // back: (nz, nx)
    {2, 1, 0, -1.0f},  // left: (nz, ny)
    {0, 1, 2, -1.0f},  // bottom: (nx, ny)
};

// The mask of extra scale factors by axis.
constexpr uint32_t kScaleAxisMask[4] = {7, 1, 2, 4};

float Channel(uint32_t argb, int32_t shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; }

}  // namespace

// The lock lasts until the enclosing scope ends, which is why recalculate and collectDraw wrap
// their copying in inner braces.
#define BOX_LOCKED() ItemLock itemLock_(this, __LINE__)

std::string BoxMeshKey(int32_t nx, int32_t ny, int32_t nz) {
  return "box_" + std::to_string(nx) + "_" + std::to_string(ny) + "_" + std::to_string(nz);
}

void BoxUnitMesh::Build(int32_t nx, int32_t ny, int32_t nz) {
  positions.clear();
  uvs.clear();
  indices.clear();
  const int32_t cells[3] = {nx, ny, nz};
  for (const FaceFrame& face : kFaceFrames) {
    const int32_t cols = cells[face.u];
    const int32_t rows = cells[face.v];
    const uint16_t first = static_cast<uint16_t>(positions.size() / 3);
    for (int32_t i = 0; i <= rows; ++i) {
      for (int32_t j = 0; j <= cols; ++j) {
        float p[3] = {0.0f, 0.0f, 0.0f};
        // Columns and rows include both edges: 2 cells give -0.5, 0 and 0.5. Neighbouring faces do
        // not share vertices, so each can carry its own colour.
        p[face.u] = -0.5f + static_cast<float>(j) / static_cast<float>(cols);
        p[face.v] = -0.5f + static_cast<float>(i) / static_cast<float>(rows);
        p[face.n] = 0.5f * face.sign;
        positions.insert(positions.end(), p, p + 3);
        uvs.push_back(static_cast<float>(j) / static_cast<float>(cols));
        uvs.push_back(1.0f - static_cast<float>(i) / static_cast<float>(rows));
      }
    }
    for (int32_t i = 0; i < rows; ++i) {
      for (int32_t j = 0; j < cols; ++j) {
        // Each cell becomes two triangles. With 2 columns a row holds 3 vertices, so the cell at i
        // = 1, j = 0 has v = first + 3 and up = first + 6, giving the triangles 3, 6, 4 and 6, 7,
        // 4 relative to first.
        const uint16_t v = static_cast<uint16_t>(first + i * (cols + 1) + j);
        const uint16_t up = static_cast<uint16_t>(v + cols + 1);
        indices.insert(indices.end(), {v, up, static_cast<uint16_t>(v + 1)});
        indices.insert(indices.end(), {up, static_cast<uint16_t>(up + 1), static_cast<uint16_t>(v + 1)});
      }
    }
  }
}

void BoxGeometry::PrepareMesh(Map3DGeometryOverlay::ResourceCache* cache) {
  // Emptying the base list makes the next BuildVertices apply the new size, anchor and colours, so
  // this has to run before it.
  if (dirty) base_.clear();
  if (!mesh_) {
    if (cache != nullptr) {
      const std::string key = BoxMeshKey(cells[0], cells[1], cells[2]);
      auto it = cache->find(key);
      // A cache entry of another type casts to null and is then replaced by a new mesh below.
      if (it != cache->end()) mesh_ = vitrel::SmartPtr<BoxUnitMesh>(dynamic_cast<BoxUnitMesh*>(it->second.Get()));
      if (!mesh_) {
        mesh_ = vitrel::MakeSmart<BoxUnitMesh>();
        (*cache)[key] = vitrel::SmartPtr<vitrel::RefCounted>(mesh_.Get());
      }
    } else {
      mesh_ = vitrel::MakeSmart<BoxUnitMesh>();
    }
  }
  // A mesh from the cache may already have been filled by another box with the same cells.
  if (!mesh_->IsBuilt()) mesh_->Build(cells[0], cells[1], cells[2]);
  dirty = false;
}

const std::vector<float>& BoxGeometry::BuildVertices(const float scale[3]) {
  out_.clear();
  // At least one vertex per face is required, which also keeps per_face below from being zero as a
  // divisor.
  if (!mesh_ || mesh_->positions.size() < static_cast<size_t>(3 * kBoxFaces)) return out_;
  const size_t count = mesh_->positions.size() / 3;
  if (base_.empty()) {
    base_.reserve(count * kBoxVertexFloats);
    const size_t per_face = count / kBoxFaces;
    for (size_t k = 0; k < count; ++k) {
      const float* p = &mesh_->positions[k * 3];
      // The unit position is shifted to 0..1 before the anchor is taken off. A size of 4 with
      // anchor 0.5 spans -2 to 2 metres, with anchor 0 it spans 0 to 4, before the conversion to
      // world units.
      for (int32_t axis = 0; axis < 3; ++axis)
        base_.push_back((p[axis] + 0.5f - anchor[axis]) * size[axis] * kBoxWorldUnitsPerMetre);
      const uint32_t colour = faces[std::min<size_t>(k / per_face, kBoxFaces - 1)];
      // The packed colour has alpha in its top byte, but the vertex takes red, green, blue, alpha:
      // 0x80FF0000 becomes 1, 0, 0 and about 0.5.
      base_.insert(base_.end(), {Channel(colour, 16), Channel(colour, 8), Channel(colour, 0), Channel(colour, 24)});
    }
  }
  // Scaling works on a fresh copy, so factors from earlier frames do not build up in the base
  // list.
  out_ = base_;
  for (size_t k = 0; k < count; ++k)
    for (int32_t axis = 0; axis < 3; ++axis) out_[k * kBoxVertexFloats + axis] *= scale[axis];
  return out_;
}

const std::vector<uint16_t>& BoxGeometry::Indices() const {
  static const std::vector<uint16_t> kNone;
  return mesh_ ? mesh_->indices : kNone;
}

// --- item -------------------------------------------------------------------------------

MapBoxOverlayItem::MapBoxOverlayItem(int32_t priority, bool lock) : MapBaseOverlayItem(priority, lock) {
  addItemType(kMapOverlayItemTypeBox);
}

MapBoxOverlayItem::~MapBoxOverlayItem() = default;

void MapBoxOverlayItem::setBoxParam(const MapBoxParam& param, const double position[3], int32_t coordType) {
  BOX_LOCKED();
  m_param = param;
  for (int32_t i = 0; i < 3; ++i) m_position[i] = position[i];
  m_coordType = coordType;
  m_pending = true;
}

bool MapBoxOverlayItem::isPending() const {
  BOX_LOCKED();
  return m_pending;
}

void MapBoxOverlayItem::setBoxScale(int32_t axis, double value) {
  if (axis < 0 || axis > 3) return;
  // Taken under the item's lock: collectDraw reads the factors on the
  // layout thread while the host sets them.
  BOX_LOCKED();
  // Axis 0 sets all three factors and 1 to 3 set x, y or z alone; axis 2 has mask 2, so just
  // m_scale[1] changes.
  for (int32_t i = 0; i < 3; ++i)
    if ((kScaleAxisMask[axis] & (1u << i)) != 0) m_scale[i] = static_cast<float>(value);
}

bool MapBoxOverlayItem::recalculate(IMapView* view, bool force) {
  (void)view;
  (void)force;
  MapBoxParam param;
  double position[3];
  {
    BOX_LOCKED();
    if (!m_pending) return false;
    param = m_param;
    for (int32_t i = 0; i < 3; ++i) position[i] = m_position[i];
  }
  auto* overlay = dynamic_cast<Map3DGeometryOverlay*>(getOwner());
  // The early returns leave the item pending, so a later call tries again once the owner or
  // template is there.
  if (overlay == nullptr || param.templateA < 0 || param.templateB < 0) return false;
  // This shared pointer keeps the template alive while box points into it.
  std::shared_ptr<const GeometryTemplate> found =
      overlay->getGeometryTemplate(GeometryTemplateKey(param.templateA, param.templateB));
  const auto* box = dynamic_cast<const MapBoxGeometryTemplate*>(found.get());
  if (box == nullptr) return false;
  // The first two sizes change places: s2 runs along x, s1 along y.
  m_geometry.size[0] = param.sizes[1];
  // Sizes of {2, 5, 1} therefore give 5 along x, 2 along y and 1 along z.
  m_geometry.size[1] = param.sizes[0];
  m_geometry.size[2] = param.sizes[2];
  for (int32_t k = 0; k < kBoxFaces; ++k) m_geometry.faces[k] = box->faces[k];
  m_geometry.dirty = true;
  for (int32_t i = 0; i < 3; ++i) m_componentPosition[i] = static_cast<float>(position[i]);
  m_cache = &overlay->getResourceCache();
  BOX_LOCKED();
  m_pending = false;
  return true;
}

void MapBoxOverlayItem::collectDraw(DrawList* list) {
  if (list == nullptr) return;
  // Nothing was ever handed over: no template, nothing drawn.
  if (m_cache == nullptr) return;
  m_geometry.PrepareMesh(m_cache);
  float scale[3];
  {
    BOX_LOCKED();
    for (int32_t i = 0; i < 3; ++i) scale[i] = m_scale[i];
  }
  m_vertices = m_geometry.BuildVertices(scale);
  if (m_vertices.empty()) return;
  DrawRecord record;
  record.source = this;
  record.kind = kBoxDrawKind;
  list->add(record);
}

#undef BOX_LOCKED

}  // namespace veld
