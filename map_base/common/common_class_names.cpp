#include "map_base/common/common_class_names.h"

#include <atomic>

#include "map_base/common/common_scene.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/index_lonlat_cull_visitor.h"
#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/cull/preload_cull_visitor.h"
#include "map_base/core/cull/quad_cull_visitor.h"
#include "map_base/core/cull/sort_cull_visitor.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/node/background_layout_node.h"
#include "map_base/core/node/color_pick_layout_node.h"
#include "map_base/core/node/render2d_layout_nodes.h"
#include "render/base/class_registry.h"
#include "render/framework/layout/layout_node.h"

namespace maco {

namespace {

template <class T>
vitrel::RefCounted* New() {
  return new T();
}

// "layout_stencil" makes the stencil node that the plugin library installs,
// else a plain map-core layout node.
std::atomic<vitrel::ClassCreator> g_stencilCreator{nullptr};

vitrel::RefCounted* NewStencilNode() {
  vitrel::ClassCreator creator = g_stencilCreator.load(std::memory_order_acquire);
  return creator != nullptr ? creator() : new MapCoreLayoutNode();
}

struct ClassRow {
  const char* name;
  vitrel::ClassCreator creator;
};

// Registration order.
const ClassRow kRows[] = {
    {"common", &New<CommonScene>},
    {"render2d_begin", &New<Render2DBeginNode>},
    {"render2d", &New<Render2DLayoutNode>},
    {"render2d_end", &New<Render2DEndNode>},
    {"fbo_capture", &New<FboCaptureNode>},
    {"fbo_render", &New<FboRenderNode>},
    {"tile_source_attr", &New<TileSourceAttr>},
    {"layout_node", &New<vitrel::LayoutNode>},
    {"layout_stencil", &NewStencilNode},
    {"layout_background", &New<BackgroundLayoutNode>},
    {"color_pick_node", &New<ColorPickLayoutNode>},
    {"screen_cull", &New<ScreenCullVisitor>},
    {"world_cull", &New<WorldCullVisitor>},
    {"quad_cull", &New<QuadCullVisitor>},
    {"preload_cull", &New<PreloadCullVisitor>},
    {"lonlat_cull", &New<LonlatCullVisitor>},
    {"fill_cull", &New<FillCullVisitor>},
    {"sort_cull", &New<SortCullVisitor>},
    {"index_lonlat_cull", &New<IndexLonlatCullVisitor>},
    // The document's lane-model cull (shared filter 16) has no class of its
    // own: it is the base cull visitor, whose data-type test is all it does.
    {"lanemodel_cull", &New<CZvMapBaseCullVisitor>},
};

constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

// Registers the names while the library loads.
struct LoadTimeRegistrar {
  LoadTimeRegistrar() { RegisterCommonClassNames(); }
};
const LoadTimeRegistrar kLoadTimeRegistrar;

}  // namespace

size_t CommonClassNameCount() { return kRowCount; }

const char* CommonClassName(size_t index) { return index < kRowCount ? kRows[index].name : nullptr; }

void SetStencilNodeCreator(vitrel::ClassCreator creator) { g_stencilCreator.store(creator, std::memory_order_release); }

void RegisterCommonClassNames() {
  vitrel::ClassRegistry* registry = vitrel::ClassRegistry::Get();
  // A name registered before keeps its first class.
  for (const ClassRow& row : kRows) registry->RegisterLayoutNodeCreator(row.name, row.creator);
}

}  // namespace maco
