#include "map_base/plugins/tile_stencil_node.h"

#include <map>
#include <mutex>

#include "map_base/camera/map_core_camera.h"
#include "map_base/grid/data_level.h"
#include "map_base/grid/grid_base.h"
#include "map_base/grid/grid_key.h"
#include "map_base/grid/grid_resource.h"
#include "map_base/grid/tile_group.h"
#include "render/base/class_registry.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout_parameter.h"
#include "render/base/state_machine.h"
#include "render/math/camera.h"
#include "render/scene/renderer.h"
#include "render/system/render_states.h"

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

bool IsFlatDataType(int32_t type) {
  for (int32_t flat : kStencilFlatDataTypes) {
    if (flat == type) return true;
  }
  return false;
}

CZvCommonGridResource* ShownResource(GridBase* grid) {
  if (grid == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
  auto* common = dynamic_cast<CZvCommonGridResource*>(resource.Get());
  if (common == nullptr) return nullptr;
  if (common->IsReady() || common->GetState() == kStencilShownLoadState) return common;
  return nullptr;
}

struct ShownGrid {
  GridBase* grid;
  CZvCommonGridResource* resource;
};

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

void TileStencilNode::SetTileGroup(TileGroup* group) { group_ = group; }

TileGroup* TileStencilNode::GetTileGroup() const { return group_.Get(); }

void TileStencilNode::DoLayout(vitrel::LayoutParameter* parameter) {
  Layout(parameter);
  vitrel::LayoutNode::DoLayout(parameter);
}

void TileStencilNode::Layout(vitrel::LayoutParameter* parameter) {
  if (parameter == nullptr || !group_) return;
  vitrel::Framework* framework = framework_ != nullptr ? framework_ : parameter->GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  const float zoom = states != nullptr ? states->GetFloat(kFloatStateStencilZoom) : 0.0f;
  const int32_t wanted = GetDataLevel(static_cast<uint32_t>(data_type_), static_cast<uint32_t>(zoom));

  // Level -> shown grids of that level, ascending; the group holds the
  // grids for the whole frame.
  std::map<int32_t, std::vector<ShownGrid>> levels;
  bool coarser = false;
  std::vector<vitrel::SmartPtr<GridBase>> held;
  const size_t count = group_->Count();
  held.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> grid = group_->GetAt(i);
    CZvCommonGridResource* resource = ShownResource(grid.Get());
    if (resource == nullptr) continue;
    const int32_t level = GridKeyLevel(grid->GetGuid());
    levels[level].push_back({grid.Get(), resource});
    if (level < wanted) coarser = true;
    held.push_back(grid);
  }
  if (!coarser) return;

  double eye[3] = {0.0, 0.0, 0.0};
  vitrel::Camera* camera = parameter->GetCamera();
  if (auto* core = dynamic_cast<MapCoreCamera*>(camera)) {
    const vitrel::Vector3d& world = core->GetEyeWorld();
    eye[0] = world.x;
    eye[1] = world.y;
    eye[2] = world.z;
  } else if (camera != nullptr) {
    eye[0] = camera->GetEyePosition().x;
    eye[1] = camera->GetEyePosition().y;
    eye[2] = camera->GetEyePosition().z;
  }
  const float z = IsFlatDataType(data_type_) ? 0.0f : static_cast<float>(-eye[2]);

  vertices_.clear();
  indices_.clear();
  uint16_t number = 0;
  for (auto& entry : levels) {
    ++number;
    for (const ShownGrid& shown : entry.second) {
      shown.resource->SetStencilNumber(number);
      GridRect rect{};
      if (!GetGridKeyBounds(rect, shown.grid->GetGuid(), false)) continue;
      // The index buffer is 16-bit: footprints beyond its reach are left
      // out (their tiles keep their number).
      if (vertices_.size() + kQuadVertexCount > kMaxStencilVertices) continue;
      const uint16_t first = static_cast<uint16_t>(vertices_.size());
      const double xs[4] = {static_cast<double>(rect.left), static_cast<double>(rect.right),
                            static_cast<double>(rect.right), static_cast<double>(rect.left)};
      const double ys[4] = {static_cast<double>(rect.top), static_cast<double>(rect.top),
                            static_cast<double>(rect.bottom), static_cast<double>(rect.bottom)};
      for (int corner = 0; corner < 4; ++corner) {
        vertices_.push_back({static_cast<float>(xs[corner] - eye[0]), static_cast<float>(ys[corner] - eye[1]), z});
      }
      for (uint16_t index : kQuadIndexes) indices_.push_back(static_cast<uint16_t>(first + index));
    }
  }
  if (vertices_.empty() || indices_.empty()) return;

  // Placeholder: the two renderers carry their depth-stencil states, colour
  // and command tokens; the shared vertex and index buffers of the
  // footprints (kept on the node) are not yet made into GPU buffers here.
  const int32_t orders[2] = {kStencilClearOrder, kStencilMarkOrder};
  for (int32_t i = 0; i < 2; ++i) {
    vitrel::SmartPtr<vitrel::Renderer> renderer = vitrel::MakeSmart<vitrel::Renderer>();
    renderer->GetStateDescr().SetDepthStencilDesc(StencilDescription(i == 1));
    renderer->SetCommandToken(vitrel::CommandToken(orders[i]));
    parameter->AddRenderer(renderer.Get());
  }
}

void RegisterTileStencilNodeClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(
        kTileStencilNodeClassName, []() -> vitrel::RefCounted* { return new TileStencilNode(); });
  });
}

}  // namespace maco
