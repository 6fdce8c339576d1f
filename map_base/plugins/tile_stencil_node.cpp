/*
 * Finds out whether a layer is still showing tiles coarser than the zoom asks for and, if so,
 * marks the shown tiles level by level. Layout collects the shown grids, sorts them from coarse to
 * fine, stores a running level number in each grid's resource and builds one quad per grid
 * relative to the camera origin. The quads go into one vertex and one index buffer, which two
 * renderers share; their stencil states differ in a single operation. The vertex and index vectors
 * persist between calls, so after a frame that stops early for want of coarser tiles they still
 * describe an older one.
 */
#include "map_base/plugins/tile_stencil_node.h"

#include <string.h>

#include <algorithm>

#include "map_base/common/common_class_names.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/scene/material_param.h"
#include "render/scene/renderer.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"

namespace maco {

namespace {

// Float state of the zoom the wanted level follows.
constexpr int32_t kFloatStateStencilZoom = 57;
// Grid resources at this load state count as shown.
constexpr int32_t kStencilShownLoadState = 10;
// Footprint indexes of one grid and its vertex count.
constexpr uint16_t kQuadIndexes[] = {0, 1, 2, 0, 2, 3};
constexpr uint32_t kQuadVertexCount = 4;
// Highest vertex count a 16-bit index buffer addresses.
constexpr size_t kMaxStencilVertices = 65536;
// Stencil operation codes of the marking renderer's fail operation.
constexpr uint32_t kStencilIncrement = 3;
// Depth compare of both renderers.
constexpr uint32_t kStencilDepthCompare = 1;
constexpr uint16_t kStencilReadMask = 255;
constexpr uint16_t kStencilWriteMask = 65535;

// A linear scan is enough for the short list; the answer decides the z that Layout gives every
// footprint.
bool IsFlatDataType(int32_t type) {
  for (int32_t flat : kStencilFlatDataTypes) {
    if (flat == type) return true;
  }
  return false;
}

// Gives null for a null grid, for a resource of another type and for one that is neither ready nor
// at the shown load state, so Layout can skip all these cases with one test.
CZvCommonGridResource* ShownResource(GridBase* grid) {
  if (grid == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
  auto* common = dynamic_cast<CZvCommonGridResource*>(resource.Get());
  if (common == nullptr) return nullptr;
  if (common->IsReady() || common->GetState() == kStencilShownLoadState) return common;
  return nullptr;
}

// A plain renderer over the footprints' shared buffers.
class StencilRenderer : public vitrel::Renderer {
 public:
  void SetGeometry(vitrel::RenderSystem* render_system, vitrel::VertexBuffer* vertices, vitrel::IndexBuffer* indices,
                   uint32_t index_count) {
    // The render object has to be set first, because the command and its geometry are fetched from
    // it. If either is missing, the renderer stays without geometry.
    SetRenderCommand(render_system->CreateRenderObject());
    vitrel::RenderCommand* command = GetRenderCommand();
    vitrel::RenderGeometry* geometry = command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
    if (geometry == nullptr) return;
    vitrel::VertexBuffer* buffers[1] = {vertices};
    const uint32_t strides[1] = {sizeof(TileStencilNode::Vertex)};
    geometry->SetPartCount(1);
    geometry->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    geometry->Indices().SetIndexBuffer(indices);
    // The range is counted in triangles, not indexes: one footprint has 6 indexes and so gives 2.
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, index_count / 3, 0);
  }
};

// Depth test and depth write are off, so footprints neither depend on depth nor change it. Front
// and back faces get equal settings, which makes the winding of a quad irrelevant. The two
// variants differ only in the stencil fail operation.
vitrel::DepthStencilDesc StencilDescription(bool mark) {
  vitrel::DepthStencilDesc desc;
  desc.depth_test = 0;
  desc.depth_write = 0;
  desc.depth_compare = kStencilDepthCompare;
  for (vitrel::StencilFaceDesc* face : {&desc.front, &desc.back}) {
    face->enable = 1;
    face->reference = 0;
    face->read_mask = kStencilReadMask;
    face->write_mask = kStencilWriteMask;
    face->compare = 0;
    face->stencil_fail_op = mark ? kStencilIncrement : 0;
    face->depth_fail_op = 0;
    face->pass_op = 0;
  }
  return desc;
}

}  // namespace

TileStencilNode::TileStencilNode() = default;

TileStencilNode::~TileStencilNode() = default;

void TileStencilNode::Layout(vitrel::LayoutParameter* parameter) {
  TileGroup* group = GetLayerInput().group.Get();
  if (parameter == nullptr || group == nullptr) return;
  // A framework set on the node takes precedence over the one of the layout parameter.
  vitrel::Framework* framework = framework_ != nullptr ? framework_ : parameter->GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  const float zoom = states != nullptr ? states->GetFloat(kFloatStateStencilZoom) : 0.0f;
  // The cast drops the fraction, so a zoom of 16.7 asks for the data level of 16. Without a state
  // machine the zoom is 0.
  const int32_t wanted = GetDataLevel(static_cast<uint32_t>(data_type_), static_cast<uint32_t>(zoom));

  // The shown grids by level, ascending, each level's in group order; the
  // group holds the grids for the whole frame. The list keeps its storage
  // from frame to frame.
  shown_.clear();
  bool coarser = false;
  TileSource* first_source = nullptr;
  // The grids are held while they are laid out; the list keeps its storage
  // and lets them go on every way out.
  struct LetGo {
    // Declared ahead of the loop so that its destructor runs on the early returns too. The raw
    // grid pointers in the shown list rely on these references.
    std::vector<vitrel::SmartPtr<GridBase>>* grids;
    ~LetGo() { grids->clear(); }
  } let_go{&held_};
  const size_t count = group->Count();
  held_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    CZvCommonGridResource* resource = ShownResource(grid.Get());
    if (resource == nullptr) continue;
    const int32_t level = GridKeyLevel(grid->GetGuid());
    // The order value is the place among the shown grids, since skipped ones do not count.
    shown_.push_back({level, static_cast<uint32_t>(shown_.size()), grid.Get(), resource});
    if (first_source == nullptr) first_source = grid->GetSource();
    if (level < wanted) coarser = true;
    held_.push_back(grid);
  }
  // With nothing coarser on screen there is nothing to keep apart: no number is stored and no
  // renderer is queued.
  if (!coarser) {
    shown_.clear();
    return;
  }
  // std::sort is not stable, so the order value breaks ties and keeps the grids of a level in
  // group order.
  std::sort(shown_.begin(), shown_.end(), [](const ShownGrid& a, const ShownGrid& b) {
    return a.level != b.level ? a.level < b.level : a.order < b.order;
  });

  // Footprints are relative to the camera's local origin (the map-core
  // camera's target), as its view matrix is.
  double eye[3] = {0.0, 0.0, 0.0};
  vitrel::Camera* camera = parameter->GetCamera();
  if (camera != nullptr) {
    const vitrel::Vector3d local = camera->GetOrigin();
    eye[0] = local.x;
    eye[1] = local.y;
    eye[2] = local.z;
  }
  // The plane z = 0 lies at minus the origin's height once coordinates are relative to the origin;
  // flat types skip that shift.
  const float z = IsFlatDataType(data_type_) ? 0.0f : static_cast<float>(-eye[2]);

  vertices_.clear();
  indices_.clear();
  uint16_t number = 0;
  for (size_t i = 0; i < shown_.size(); ++i) {
    const ShownGrid& shown = shown_[i];
    // Counts distinct levels, not level differences: sorted levels 14, 14, 16 get the numbers 1,
    // 1, 2. This works only because the list is sorted.
    if (i == 0 || shown.level != shown_[i - 1].level) ++number;
    // Stored before the bounds and capacity checks, so a grid without a footprint is numbered as
    // well.
    shown.resource->SetStencilNumber(number);
    GridRect rect{};
    if (!GetGridKeyBounds(rect, shown.grid->GetGuid(), false)) continue;
    // The index buffer is 16-bit: footprints beyond its reach are left
    // out (their tiles keep their number).
    if (vertices_.size() + kQuadVertexCount > kMaxStencilVertices) continue;
    // The check above lets 16384 footprints in; the last one starts at 65532 and ends at index
    // 65535, which still fits.
    const uint16_t first = static_cast<uint16_t>(vertices_.size());
    const double xs[4] = {static_cast<double>(rect.left), static_cast<double>(rect.right),
                          static_cast<double>(rect.right), static_cast<double>(rect.left)};
    const double ys[4] = {static_cast<double>(rect.top), static_cast<double>(rect.top),
                          static_cast<double>(rect.bottom), static_cast<double>(rect.bottom)};
    for (int corner = 0; corner < 4; ++corner) {
      // Subtracts in double and narrows afterwards. Near 200000000 neighbouring floats are 16
      // apart, so narrowing first would lose the tile's exact edges.
      vertices_.push_back({static_cast<float>(xs[corner] - eye[0]), static_cast<float>(ys[corner] - eye[1]), z});
    }
    // The second footprint starts at vertex 4 and adds 4, 5, 6, 4, 6, 7.
    for (uint16_t index : kQuadIndexes) indices_.push_back(static_cast<uint16_t>(first + index));
  }
  shown_.clear();
  if (vertices_.empty() || indices_.empty()) return;

  // Both renderers share one vertex and one index buffer of the footprints.
  vitrel::RenderSystem* render_system = parameter->GetRenderSystem();
  const int32_t trace_id = first_source != nullptr ? static_cast<int32_t>(first_source->GetTraceId()) : 0;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertex_buffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer;
  if (render_system != nullptr) {
    vertex_buffer = vitrel::SmartPtr<vitrel::VertexBuffer>(
        vitrel::CreateVertexBufferResource(render_system, vertices_.data(),
                                           static_cast<uint32_t>(vertices_.size() * sizeof(Vertex)),
                                           kStencilBufferUsage, trace_id),
        vitrel::AdoptRef());
    index_buffer = vitrel::SmartPtr<vitrel::IndexBuffer>(
        vitrel::CreateIndexBufferResource(render_system, indices_.data(),
                                          static_cast<uint32_t>(indices_.size() * sizeof(uint16_t)),
                                          kStencilBufferUsage, sizeof(uint16_t), trace_id),
        vitrel::AdoptRef());
  }
  float view_projection[16];
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  // Brings the matrices up to date before the product is copied below.
  if (camera != nullptr) camera->UpdateMatrices();
  memcpy(view_projection, camera != nullptr ? camera->GetViewProjMatrix().m : identity.m, sizeof view_projection);

  // The position in this array selects the stencil state: the second entry is the marking one and
  // has the higher order.
  const int32_t orders[2] = {kStencilClearOrder, kStencilMarkOrder};
  for (int32_t i = 0; i < 2; ++i) {
    vitrel::SmartPtr<StencilRenderer> renderer = vitrel::MakeSmart<StencilRenderer>();
    // Without buffers the renderer is still queued, only with no geometry.
    if (render_system != nullptr && vertex_buffer && index_buffer) {
      renderer->SetGeometry(render_system, vertex_buffer.Get(), index_buffer.Get(),
                            static_cast<uint32_t>(indices_.size()));
    }
    if (MaterialParam* state = renderer->GetOrCreateRenderState()) {
      memcpy(state->mvp_matrix, view_projection, sizeof view_projection);
    }
    renderer->GetStateDescr().SetDepthStencilDesc(StencilDescription(i == 1));
    renderer->SetCommandToken(vitrel::CommandToken(orders[i]));
    parameter->AddRenderer(renderer.Get());
  }
}

void RegisterTileStencilNodeClass() {
  // The lambda captures nothing and makes a new node on each call, handed out as a raw pointer.
  SetStencilNodeCreator([]() -> vitrel::RefCounted* { return new TileStencilNode(); });
  RegisterCommonClassNames();
}

}  // namespace maco
