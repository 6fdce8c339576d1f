#include "overlay/line/status_line_builder.h"

#include <math.h>

#include <limits>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {
constexpr char kStatusBuilderLogTag[] = "overlay.route";
}  // namespace

uint32_t RouteDistanceToUnsigned(float distance) {
  if (!(distance > 0.0f)) return 0;  // negative, zero or not a number
  if (distance >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(distance);
}

StatusLineBuilder::StatusLineBuilder() : m_mesh(std::make_unique<maco::StatusLineMeshBuilder>()) {}

StatusLineBuilder::~StatusLineBuilder() = default;

void StatusLineBuilder::reset() {
  if (m_mesh) m_mesh->Reset();
}

bool StatusLineBuilder::finish() {
  if (!m_mesh) return false;
  const bool built = m_mesh->Build();
  if (m_mesh->TooLarge()) {
    VELD_LOGW(kStatusBuilderLogTag, "[this=%p]status line mesh over %d vertices, not built", static_cast<void*>(this),
              maco::kStatusMeshMaxVertices);
  }
  return built;
}

void StatusLineBuilder::setSplitSharpTurns(bool on) {
  if (m_mesh) m_mesh->split_sharp_turns = on ? 1 : 0;
}

void StatusLineBuilder::setRoundJoins(bool on) {
  if (m_mesh) m_mesh->round_joins = on ? 1 : 0;
}

void StatusLineBuilder::setWidth(float width) {
  if (!m_mesh) return;
  const float half = width * 0.5f;
  m_mesh->half_width = half;
  m_mesh->half_width_left = half;
  m_mesh->half_width_right = half;
  m_mesh->join_width = half;
}

void StatusLineBuilder::enableBorderTexture(int32_t on) {
  if (m_mesh) m_mesh->cap_style = on == 1 ? kLineCapStyleEnds : 0;
}

void StatusLineBuilder::setVertexMode(int32_t mode) {
  if (m_mesh)
    m_mesh->SetVertexMode(mode == kRouteVertexModeRequestSolid ? maco::kStatusVertexModeSolid
                                                               : maco::kStatusVertexModeFlat);
}

void StatusLineBuilder::setTextureLayout(float uA, float vA, float uB, float vB, float length) {
  if (m_mesh) m_mesh->distance.setTextureRange(uA, vA, uB, vB, length);
}

void StatusLineBuilder::setBorderTextureLayout(float uA, float vA, float uB, float vB) {
  if (m_mesh) m_mesh->distance.setCapRect(uA, vA, uB, vB);
}

bool StatusLineBuilder::hasMesh() const { return m_mesh && m_mesh->HasMesh(); }

const uint8_t* StatusLineBuilder::getStream(int32_t type, int32_t& bytes, int32_t mesh) const {
  if (!m_mesh || mesh != 0) return nullptr;
  int32_t offset = 0;
  switch (type) {
    case kRouteStreamPosition:
      offset = maco::kStatusOffsetPosition;
      break;
    case kRouteStreamAttributes:
      offset = maco::kStatusOffsetExtrusion;
      break;
    case kRouteStreamTexcoord:
      offset = maco::kStatusOffsetTexcoord;
      break;
    case kRouteStreamStatus:
      offset = maco::kStatusOffsetStatus;
      break;
    case kRouteStreamValue:
      offset = maco::kStatusOffsetDistance;
      break;
    default:
      return nullptr;
  }
  const MeshIndexArray& m = m_mesh->GetMesh();
  if (m.vertices == nullptr || m.vertex_count <= 0) return nullptr;
  bytes = m.vertex_count * kStatusLineStride - offset;
  return m.vertices + offset;
}

const uint16_t* StatusLineBuilder::getIndexes(int32_t& bytes, int32_t mesh) const {
  if (!m_mesh || mesh != 0) return nullptr;
  const MeshIndexArray& m = m_mesh->GetMesh();
  bytes = m.index_count * kRouteIndexSize;
  return m.indexes;
}

int32_t StatusLineBuilder::getVertexCount(int32_t mesh) const {
  return m_mesh && mesh == 0 ? m_mesh->GetMesh().vertex_count : 0;
}

int32_t StatusLineBuilder::getIndexCount(int32_t mesh) const {
  return m_mesh && mesh == 0 ? m_mesh->GetMesh().index_count : 0;
}

void StatusLineBuilder::moveTo(bool startCap, float x, float y, float z) {
  if (m_mesh) m_mesh->MoveTo(startCap, 0, 0, x, y, z);
}

void StatusLineBuilder::lineTo(float x, float y, float z) {
  if (m_mesh) m_mesh->LineTo(0, 0, x, y, z);
}

void StatusLineBuilder::clear() {
  if (m_mesh) m_mesh->GetMesh().clear();
}

void StatusLineBuilder::setModeSwitch(bool mode3D) {
  if (m_mesh) m_mesh->SetMode3D(mode3D);
}

void StatusLineBuilder::moveTo(bool first, int32_t status, float distance, double x, double y, double z) {
  if (m_mesh)
    m_mesh->MoveTo(first, status, RouteDistanceToUnsigned(distance), static_cast<float>(x), static_cast<float>(y),
                   static_cast<float>(z));
}

void StatusLineBuilder::lineTo(int32_t status, float distance, double x, double y, double z) {
  if (m_mesh)
    m_mesh->LineTo(status, RouteDistanceToUnsigned(distance), static_cast<float>(x), static_cast<float>(y),
                   static_cast<float>(z));
}

}  // namespace veld
