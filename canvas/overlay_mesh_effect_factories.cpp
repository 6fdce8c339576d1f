#include "canvas/overlay_mesh_effect_factories.h"

#include <unordered_map>

#include "render/system/technique.h"

namespace canvas_2d {
namespace {

using FactoryFn = vitrel::SmartPtr<vitrel::RefCounted> (*)(int32_t factory);

vitrel::SmartPtr<vitrel::RefCounted> MakeNone(int32_t) { return vitrel::SmartPtr<vitrel::RefCounted>(); }
template <char kFunction>
vitrel::SmartPtr<vitrel::RefCounted> MakeEffect(int32_t factory) {
  return vitrel::MakeSmart<OverlayMeshEffect>(factory, kFunction);
}

struct FactoryTable {
  int32_t effectId;
  std::unordered_map<int32_t, FactoryFn> functions;
};

// Codes 1 to 8 of each table, in order.
constexpr int32_t kOverlayMeshFirstCode = 1;
constexpr int32_t kOverlayMeshCodeCount = 8;
constexpr FactoryFn kOverlayMeshTables[kOverlayMeshFactoryCount][kOverlayMeshCodeCount] = {
    {MakeNone, MakeNone, MakeEffect<'a'>, MakeEffect<'b'>, MakeEffect<'a'>, MakeEffect<'c'>, MakeEffect<'d'>,
     MakeEffect<'e'>},
    {MakeNone, MakeNone, MakeEffect<'a'>, MakeEffect<'a'>, MakeEffect<'a'>, MakeEffect<'a'>, MakeEffect<'b'>,
     MakeEffect<'b'>},
    {MakeNone, MakeNone, MakeEffect<'a'>, MakeEffect<'b'>, MakeEffect<'c'>, MakeEffect<'a'>, MakeEffect<'d'>,
     MakeEffect<'e'>},
};

FactoryTable BuildTable(int32_t factory) {
  FactoryTable table;
  table.effectId = static_cast<int32_t>(vitrel::NextUniqueId());
  for (int32_t i = 0; i < kOverlayMeshCodeCount; ++i) {
    table.functions.emplace(kOverlayMeshFirstCode + i, kOverlayMeshTables[factory][i]);
  }
  return table;
}

const FactoryTable g_overlayMeshTables[kOverlayMeshFactoryCount] = {
    BuildTable(kOverlayMeshFactoryA), BuildTable(kOverlayMeshFactoryB), BuildTable(kOverlayMeshFactoryC)};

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
  for (int32_t factory : {kOverlayMeshFactoryB, kOverlayMeshFactoryC, kOverlayMeshFactoryA}) {
    vitrel::SmartPtr<OverlayMeshEffectCreator> creator = vitrel::MakeSmart<OverlayMeshEffectCreator>();
    DescribeOverlayMeshCreator(factory, creator.Get());
    ok = table->Add(OverlayMeshEffectId(factory), creator.Get()) && ok;
  }
  return ok;
}

OverlayMeshEffectCreator* LookupOverlayMeshCreator(vitrel::ComponentTable* table, int32_t factory) {
  if (table == nullptr || !ValidFactory(factory)) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(OverlayMeshEffectId(factory));
  return dynamic_cast<OverlayMeshEffectCreator*>(host.Get());
}

}  // namespace canvas_2d
