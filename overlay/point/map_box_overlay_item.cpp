/*
 * Turns a size, a template key and a position into coloured cuboid triangles in a draw list.
 * setBoxParam only parks the caller's values under the item's lock; recalculate looks up the box
 * template in the owning overlay and copies the values into m_geometry; collectDraw then places
 * the vertices against the list's camera. Mesh data runs in stages: a unit cube shared through the
 * overlay's cache, base vertices kept per placement, and an output buffer refilled by each build.
 * Nothing is drawn until recalculate has succeeded once, since that sets m_cache.
 */
#include "overlay/point/map_box_overlay_item.h"

#include <math.h>

#include <algorithm>
#include <string>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/components/map_draw_batches.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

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

// Gives one 8-bit channel as 0 to 1: for 0x80FF0000, shift 24 gives 128 / 255, about 0.5, and
// shift 16 gives 1.
float Channel(uint32_t argb, int32_t shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; }

}  // namespace

// The lock lasts to the end of the enclosing block, so the braces in recalculate and collectDraw
// bound how long it is held.
#define BOX_LOCKED() ItemLock itemLock_(this, __LINE__)
#define BOX_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

std::string BoxMeshKey(int32_t nx, int32_t ny, int32_t nz) {
  return "box_" + std::to_string(nx) + "_" + std::to_string(ny) + "_" + std::to_string(nz);
}

// Each count must be at least 1, as the counts are divisors below. Faces share no vertices, so
// each can carry its own colour: 1, 1, 1 gives 6 x 4 = 24 vertices and 36 indices. Indices are 16
// bits wide, so the vertex total has to stay within 65536.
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
        // With one column and one row on the first face, v is 0 and up is 2, giving the triangles
        // (0, 2, 1) and (2, 3, 1).
        const uint16_t v = static_cast<uint16_t>(first + i * (cols + 1) + j);
        const uint16_t up = static_cast<uint16_t>(v + cols + 1);
        indices.insert(indices.end(), {v, up, static_cast<uint16_t>(v + 1)});
        indices.insert(indices.end(), {up, static_cast<uint16_t>(up + 1), static_cast<uint16_t>(v + 1)});
      }
    }
  }
}

void BoxGeometry::PrepareMesh(Map3DGeometryOverlay::ResourceCache* cache) {
  // New sizes or colours make both cached placements stale; the unit cube depends on neither and
  // is kept.
  if (dirty) {
    base_map_.clear();
    base_globe_.clear();
  }
  if (!mesh_) {
    if (cache != nullptr) {
      const std::string key = BoxMeshKey(cells[0], cells[1], cells[2]);
      auto it = cache->find(key);
      if (it != cache->end()) mesh_ = vitrel::SmartPtr<BoxUnitMesh>(dynamic_cast<BoxUnitMesh*>(it->second.Get()));
      if (!mesh_) {
        mesh_ = vitrel::MakeSmart<BoxUnitMesh>();
        (*cache)[key] = vitrel::SmartPtr<vitrel::RefCounted>(mesh_.Get());
      }
    } else {
      mesh_ = vitrel::MakeSmart<BoxUnitMesh>();
    }
  }
  // A cube found in the cache may have been built for another box already, so only an empty one is
  // filled.
  if (!mesh_->IsBuilt()) mesh_->Build(cells[0], cells[1], cells[2]);
  dirty = false;
}

// Caches the sized and coloured cube per placement, so a frame only has to scale and move it.
// PrepareMesh must have run first, to supply the mesh and to drop stale data.
const std::vector<float>& BoxGeometry::Base(bool globe) {
  std::vector<float>& base = globe ? base_globe_ : base_map_;
  if (!base.empty()) return base;
  const size_t count = mesh_->positions.size() / 3;
  base.reserve(count * kBoxVertexFloats);
  // Vertices lie face by face, so the index divided by this gives the face. That needs the same
  // vertex count on all faces, as equal cell counts give; with 24 vertices, vertex 9 belongs to
  // face 9 / 4 = 2.
  const size_t per_face = count / kBoxFaces;
  // Map placement in world units; globe placement in metres, its y axis
  // pointing north (world y grows southward).
  const float unit = globe ? 1.0f : kBoxWorldUnitsPerMetre;
  for (size_t k = 0; k < count; ++k) {
    const float* p = &mesh_->positions[k * 3];
    float q[3];
    // The anchor is the fraction of the cube that lands on the position. With anchor 0.5 and size
    // 10 the axis runs from -5 to 5 before the unit factor; with anchor 0 it runs from 0 to 10, so
    // the box stands on its point.
    for (int32_t axis = 0; axis < 3; ++axis) q[axis] = (p[axis] + 0.5f - anchor[axis]) * size[axis] * unit;
    if (globe) q[1] = -q[1];
    base.insert(base.end(), q, q + 3);
    const uint32_t colour = faces[std::min<size_t>(k / per_face, kBoxFaces - 1)];
    base.insert(base.end(), {Channel(colour, 16), Channel(colour, 8), Channel(colour, 0), Channel(colour, 24)});
  }
  return base;
}

const std::vector<float>& BoxGeometry::BuildVertices(const float scale[3], const BoxPlacement& at) {
  out_.clear();
  if (!mesh_ || mesh_->positions.size() < static_cast<size_t>(3 * kBoxFaces)) return out_;
  const std::vector<float>& base = Base(at.globe);
  const size_t count = base.size() / kBoxVertexFloats;
  // The base is copied because the loops below change positions in place, and the cached base must
  // survive for the next frame.
  out_ = base;
  if (!at.globe) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    LonLatToP20(at.position[0], at.position[1], at.position[2], 20, x, y, z);
    // Subtracted in double and narrowed afterwards: near 200,000,000 a float moves in steps of 16,
    // too coarse for a position, while the difference to the origin is small close to the camera.
    const float t[3] = {static_cast<float>(x - at.origin[0]), static_cast<float>(y - at.origin[1]),
                        static_cast<float>(z - at.origin[2])};
    for (size_t k = 0; k < count; ++k) {
      float* v = &out_[k * kBoxVertexFloats];
      for (int32_t axis = 0; axis < 3; ++axis) v[axis] = v[axis] * scale[axis] + t[axis];
    }
    return out_;
  }
  // The local frame at the position: east, north and up on the sphere
  // whose points are r (cos lat sin lon, cos lat cos lon, sin lat).
  const double lon = at.position[0] * kBoxDegreesToRadians;
  const double lat = at.position[1] * kBoxDegreesToRadians;
  // At longitude 0 and latitude 0 these come to east (1, 0, 0), north (0, 0, 1) and up (0, 1, 0).
  const double east[3] = {cos(lon), -sin(lon), 0.0};
  const double north[3] = {-sin(lat) * sin(lon), -sin(lat) * cos(lon), cos(lat)};
  const double up[3] = {cos(lat) * sin(lon), cos(lat) * cos(lon), sin(lat)};
  double centre[3];
  LonLatToSphere(at.position[0], at.position[1], at.position[2], kBoxEarthRadius, centre[0], centre[1], centre[2]);
  for (int32_t axis = 0; axis < 3; ++axis) centre[axis] -= at.origin[axis];
  for (size_t k = 0; k < count; ++k) {
    float* v = &out_[k * kBoxVertexFloats];
    const double b[3] = {static_cast<double>(v[0]) * scale[0], static_cast<double>(v[1]) * scale[1],
                         static_cast<double>(v[2]) * scale[2]};
    for (int32_t axis = 0; axis < 3; ++axis)
      v[axis] = static_cast<float>(centre[axis] + b[0] * east[axis] + b[1] * north[axis] + b[2] * up[axis]);
  }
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
  BOX_LOCKED_READ();
  return m_pending;
}

void MapBoxOverlayItem::setBoxScale(int32_t axis, double value) {
  if (axis < 0 || axis > 3) return;
  // Taken under the item's lock: collectDraw reads the factors on the
  // layout thread while the host sets them.
  BOX_LOCKED();
  // Axis 0 has mask 7, so all three factors change; axis 2 has mask 2, which is bit 1, so only y
  // does.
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
  // The early returns leave m_pending set, so a later call tries the hand-over again, for instance
  // once the overlay holds the template. A box handed over before keeps its old geometry
  // meanwhile.
  if (overlay == nullptr || param.templateA < 0 || param.templateB < 0) return false;
  std::shared_ptr<const GeometryTemplate> found =
      overlay->getGeometryTemplate(GeometryTemplateKey(param.templateA, param.templateB));
  const auto* box = dynamic_cast<const MapBoxGeometryTemplate*>(found.get());
  if (box == nullptr) return false;
  // The first two sizes change places: s2 runs along x, s1 along y.
  m_geometry.size[0] = param.sizes[1];
  m_geometry.size[1] = param.sizes[0];
  m_geometry.size[2] = param.sizes[2];
  for (int32_t k = 0; k < kBoxFaces; ++k) m_geometry.faces[k] = box->faces[k];
  m_geometry.dirty = true;
  for (int32_t i = 0; i < 3; ++i) m_componentPosition[i] = static_cast<float>(position[i]);
  // Borrowed from the overlay, not owned, and set only on success, which is what collectDraw
  // tests.
  m_cache = &overlay->getResourceCache();
  BOX_LOCKED();
  m_pending = false;
  return true;
}

void MapBoxOverlayItem::collectDraw(DrawList* list) {
  // No list or no camera to place against, or nothing ever handed over (no
  // template): nothing drawn.
  if (list == nullptr || !list->hasCamera() || m_cache == nullptr) return;
  m_geometry.PrepareMesh(m_cache);
  float scale[3];
  {
    BOX_LOCKED();
    for (int32_t i = 0; i < 3; ++i) scale[i] = m_scale[i];
  }
  BoxPlacement at;
  for (int32_t i = 0; i < 3; ++i) {
    at.position[i] = m_componentPosition[i];
    at.origin[i] = list->getOrigin()[i];
  }
  MapBaseOverlay* owner = getOwner();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  at.globe = states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateGlobe) &&
             states->GetBool(vitrel::kBoolStateGlobe);
  const std::vector<float>& vertices = m_geometry.BuildVertices(scale, at);
  const std::vector<uint16_t>& indexes = m_geometry.Indices();
  if (vertices.empty() || indexes.empty()) return;
  const uint32_t count = static_cast<uint32_t>(vertices.size() / kBoxVertexFloats);
  if (!list->addMesh(vertices.data(), count, kBoxVertexStride, indexes.data(), static_cast<uint32_t>(indexes.size())))
    return;
  DrawRecord record;
  record.source = this;
  record.kind = kBoxDrawKind;
  list->add(record);
}

#undef BOX_LOCKED
#undef BOX_LOCKED_READ

}  // namespace veld
