/*
 * Maps a pair of factory and mesh kind to a function that makes a reference-counted strategy
 * object, or null. The constant function grid is copied at static initialisation into one hash map
 * per factory, each with its own process-unique id. A view registers one creator per id. A builder
 * then finds its creator with LookupOverlayMeshCreator and calls Create, which goes through Invoke
 * to DispatchOverlayMeshCreate and so to the grid's function.
 */
#include "canvas/overlay_mesh_effect_factories.h"

#include <unordered_map>

#include "canvas/overlay_mesh_geometry.h"
#include "canvas/overlay_mesh_renderers.h"
#include "canvas/overlay_mesh_styles.h"
#include "render/system/technique.h"

namespace canvas_2d {
namespace {

using FactoryFn = vitrel::SmartPtr<vitrel::RefCounted> (*)(int32_t factory);

vitrel::SmartPtr<vitrel::RefCounted> MakeNone(int32_t) { return vitrel::SmartPtr<vitrel::RefCounted>(); }
template <typename T>
vitrel::SmartPtr<vitrel::RefCounted> Make(int32_t) {
  // The temporary from MakeSmart lives until the end of the full expression, so the new object is
  // still owned while the base-class pointer is constructed from its raw address.
  return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<T>().Get());
}

struct FactoryTable {
  int32_t effectId;
  std::unordered_map<int32_t, FactoryFn> functions;
};

// Codes 1 to 8 of each table, in order.
constexpr int32_t kOverlayMeshFirstCode = 1;
// Each row must spell out this many entries, with MakeNone for an empty one. A shorter row would
// be padded with null pointers, which BuildTable would store and the dispatch would then call.
constexpr int32_t kOverlayMeshCodeCount = 8;
// Rows are indexed by OverlayMeshFactory, so their order must follow that enum. Kind k sits at
// column k - 1: for kind 4, the renderer row gives column 3, TexturedFillMeshRenderer.
constexpr FactoryFn kOverlayMeshTables[kOverlayMeshFactoryCount][kOverlayMeshCodeCount] = {
    // Renderer strategies.
    {MakeNone, MakeNone, Make<FillMeshRenderer>, Make<TexturedFillMeshRenderer>, Make<FillMeshRenderer>,
     Make<NullMeshRenderer>, Make<ImageQuadRenderer>, Make<IndexedImageQuadRenderer>},
    // Style records (the image quads have none).
    {MakeNone, MakeNone, Make<MeshStyle>, Make<MeshStyle>, Make<MeshStyle>, Make<MeshStyle>, MakeNone, MakeNone},
    // Geometry strategies.
    {MakeNone, MakeNone, Make<PathFillGeometry>, Make<TexturedPathFillGeometry>, Make<RibbonGeometry>,
     Make<PathFillGeometry>, Make<ImageQuadGeometry>, Make<IndexedImageQuadGeometry>},
};

FactoryTable BuildTable(int32_t factory) {
  FactoryTable table;
  table.effectId = static_cast<int32_t>(vitrel::NextUniqueId());
  for (int32_t i = 0; i < kOverlayMeshCodeCount; ++i) {
    table.functions.emplace(kOverlayMeshFirstCode + i, kOverlayMeshTables[factory][i]);
  }
  return table;
}

// Same order as the enum, because the factory value indexes this array directly.
const FactoryTable g_overlayMeshTables[kOverlayMeshFactoryCount] = {
    BuildTable(kOverlayMeshRenderers), BuildTable(kOverlayMeshStyles), BuildTable(kOverlayMeshGeometries)};

bool ValidFactory(int32_t factory) { return factory >= 0 && factory < kOverlayMeshFactoryCount; }

vitrel::SmartPtr<vitrel::RefCounted> Invoke(int32_t factory, int32_t code) {
  return DispatchOverlayMeshCreate(factory, code);
}

}  // namespace

vitrel::SmartPtr<vitrel::RefCounted> OverlayMeshEffectCreator::Create(int32_t code) const {
  return create != nullptr ? create(factory, code) : vitrel::SmartPtr<vitrel::RefCounted>();
}

int32_t OverlayMeshEffectId(int32_t factory) {
  return ValidFactory(factory) ? g_overlayMeshTables[factory].effectId : 0;
}

vitrel::SmartPtr<vitrel::RefCounted> DispatchOverlayMeshCreate(int32_t factory, int32_t code) {
  if (!ValidFactory(factory)) return vitrel::SmartPtr<vitrel::RefCounted>();
  const auto& functions = g_overlayMeshTables[factory].functions;
  auto it = functions.find(code);
  // A missing code and a code mapped to MakeNone both end in null, so callers can't tell them
  // apart.
  if (it == functions.end()) return vitrel::SmartPtr<vitrel::RefCounted>();
  return it->second(factory);
}

void DescribeOverlayMeshCreator(int32_t factory, OverlayMeshEffectCreator* creator) {
  if (creator == nullptr) return;
  creator->factory = factory;
  creator->create = &Invoke;
  creator->user = nullptr;
}

bool RegisterOverlayMeshEffectCreators(vitrel::ComponentTable* table) {
  if (table == nullptr) return false;
  bool ok = true;
  for (int32_t factory : {kOverlayMeshStyles, kOverlayMeshGeometries, kOverlayMeshRenderers}) {
    vitrel::SmartPtr<OverlayMeshEffectCreator> creator = vitrel::MakeSmart<OverlayMeshEffectCreator>();
    DescribeOverlayMeshCreator(factory, creator.Get());
    // Add stands before ok so that it still runs after an earlier refusal; the other order would
    // short-circuit and skip the remaining creators.
    ok = table->Add(OverlayMeshEffectId(factory), creator.Get()) && ok;
  }
  return ok;
}

OverlayMeshEffectCreator* LookupOverlayMeshCreator(vitrel::ComponentTable* table, int32_t factory) {
  if (table == nullptr || !ValidFactory(factory)) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(OverlayMeshEffectId(factory));
  // The local reference ends on return, so the raw pointer is good only while the table keeps its
  // own. A null host or one of another type gives null.
  return dynamic_cast<OverlayMeshEffectCreator*>(host.Get());
}

}  // namespace canvas_2d
